// The recording view a change is applied through: each kind of change gives
// the patch expected, that patch turns the document before into the one
// after (checked with an independent RFC 6902 application), and undo puts
// back the values and the very same objects.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { boot } from './app-boot.mjs';
import { applyJsonPatch } from './storage-fakes.mjs';
import { applyPatch, findRecord, patchText, recordChange, recordIndex } from '../../web/src/core/recorder.js';

const books = () => ({
  version: 2,
  settings: { businessName: 'মিল', owner: 'করিম', 'a/b~c': 1 },
  products: [
    { id: 'w1', name: 'সেগুন', cft: 40, image: '' },
    { id: 'w2', name: 'মেহগনি', cft: 30, image: '' },
  ],
  sales: [
    { id: 's2', total: 200, lines: [{ cft: 2 }] },
    { id: 's1', total: 100, lines: [] },
  ],
  expenses: [{ id: 'e1', amount: 5 }],
});

// [name, change (s is the view), expected ops or null to check only the
// result, whether the whole document must be written instead]
const CASES = [
  ['a field of a record', (s) => (s.products[1].cft = 25), [{ op: 'replace', path: '/products/1/cft', value: 25 }]],
  ['a new key and a removed one', (s) => ((s.settings.phone = '017'), delete s.settings.owner), [
    { op: 'add', path: '/settings/phone', value: '017' },
    { op: 'remove', path: '/settings/owner' },
  ]],
  ['keys with / and ~ are escaped', (s) => (s.settings['a/b~c'] = 2), [{ op: 'replace', path: '/settings/a~1b~0c', value: 2 }]],
  [
    'a sale: one record first, one item and its list changed',
    (s) => {
      const item = s.products.find((p) => p.id === 'w2');
      item.cft -= 5;
      s.sales.unshift({ id: 's3', total: 300 });
      s.sales[1].lines.push({ cft: 1 });
    },
    [
      { op: 'replace', path: '/products/1/cft', value: 25 },
      { op: 'add', path: '/sales/0', value: { id: 's3', total: 300 } },
      { op: 'add', path: '/sales/1/lines/1', value: { cft: 1 } },
    ],
  ],
  [
    'a record reached before an unshift is found at its new index',
    (s) => {
      const old = s.sales[1];
      s.sales.unshift({ id: 's3' });
      old.total = 0;
    },
    [
      { op: 'add', path: '/sales/0', value: { id: 's3' } },
      { op: 'replace', path: '/sales/2/total', value: 0 },
    ],
  ],
  [
    'a new record changed after it went in is sent once, as it ended up',
    (s) => {
      const rec = { id: 's3', total: 1, lines: [] };
      s.sales.unshift(rec);
      s.sales[0].total = 2;
      s.sales[0].lines.push({ cft: 9 });
      rec.paid = 2; // through the caller's own object
    },
    [{ op: 'add', path: '/sales/0', value: { id: 's3', total: 2, lines: [{ cft: 9 }], paid: 2 } }],
  ],
  ['a record replaced where it stands', (s) => (s.products[0] = { ...s.products[0], cft: 1 }), [
    { op: 'replace', path: '/products/0', value: { id: 'w1', name: 'সেগুন', cft: 1, image: '' } },
  ]],
  ['splice, pop and shift remove at the index they had', (s) => (s.sales.splice(1, 1), s.products.pop(), s.products.shift()), [
    { op: 'remove', path: '/sales/1' },
    { op: 'remove', path: '/products/1' },
    { op: 'remove', path: '/products/0' },
  ]],
  ['splice that removes and inserts', (s) => s.products.splice(0, 1, { id: 'w3' }, { id: 'w4' }), [
    { op: 'remove', path: '/products/0' },
    { op: 'add', path: '/products/0', value: { id: 'w3' } },
    { op: 'add', path: '/products/1', value: { id: 'w4' } },
  ]],
  ['a whole list replaced, then added to', (s) => ((s.expenses = []), s.expenses.push({ id: 'e2' })), [
    { op: 'replace', path: '/expenses', value: [{ id: 'e2' }] },
  ]],
  ['a filtered list keeps its records', (s) => (s.sales = s.sales.filter((x) => x.id !== 's2')), null],
  ['a list sorted in place goes whole', (s) => s.products.sort((a, b) => a.cft - b.cft), [
    { op: 'replace', path: '/products', value: [{ id: 'w2', name: 'মেহগনি', cft: 30, image: '' }, { id: 'w1', name: 'সেগুন', cft: 40, image: '' }] },
  ]],
  ['a record moved to the end of its list', (s) => s.sales.push(s.sales.shift()), null],
  [
    'a record read, moved within its list, then changed',
    (s) => {
      const x = s.sales[0];
      s.sales.push(s.sales.shift());
      x.total = 7;
    },
    [
      { op: 'remove', path: '/sales/0' },
      { op: 'add', path: '/sales/1', value: { id: 's2', total: 7, lines: [{ cft: 2 }] } },
    ],
  ],
  [
    'a record looked up over the real records and then changed is recorded',
    (s) => {
      findRecord(s.products, (p) => p.id === 'w2').cft = 1;
      s.sales[recordIndex(s.sales, (x) => x.id === 's1')] = { id: 's1', total: 0 };
    },
    [
      { op: 'replace', path: '/products/1/cft', value: 1 },
      { op: 'replace', path: '/sales/1', value: { id: 's1', total: 0 } },
    ],
  ],
  ['a length cut', (s) => (s.sales.length = 1), [{ op: 'remove', path: '/sales/1' }]],
  ['nothing changed, only read', (s) => s.sales.map((x) => x.total).reduce((a, b) => a + b), []],
  ['one object at two places', (s) => (s.settings.best = s.products[0]), null, true],
  ['a hole in a list', (s) => (s.expenses[5] = { id: 'e9' }), null, true],
];

// Runs one case: the ops, the document after, whether it went whole, and
// whether undo restored values and objects.
function runCase(doc, fn) {
  const objects = (d) => {
    const out = [];
    const walk = (v) => {
      if (v && typeof v === 'object') {
        out.push(v);
        Object.values(v).forEach(walk);
      }
    };
    walk(d);
    return out;
  };
  const beforeText = JSON.stringify(doc);
  const held = objects(doc);
  const change = recordChange(doc);
  fn(change.view);
  change.finish();
  const ops = JSON.parse(patchText(change.ops));
  const afterDoc = JSON.parse(JSON.stringify(doc));
  const whole = change.whole;
  const applied = whole ? null : applyPatch(JSON.parse(beforeText), ops);
  change.undo();
  const back = objects(doc);
  return { ops, afterDoc, whole, applied, undone: JSON.stringify(doc) === beforeText, same: back.length === held.length && back.every((o, i) => o === held[i]) };
}

describe('the recording view', () => {
  for (const [name, fn, expected, whole = false] of CASES) {
    test(name, () => {
      const r = runCase(books(), fn);
      assert.equal(r.whole, whole, 'written whole');
      if (expected) assert.deepEqual(r.ops, expected);
      if (!whole) assert.deepEqual(applyJsonPatch(books(), r.ops), r.afterDoc, 'the patch gives the document after');
      if (!whole) assert.deepEqual(r.applied, r.afterDoc, "the app's own application gives it too");
      assert.ok(r.undone, 'undo gives the values before');
      assert.ok(r.same, 'undo keeps the very same objects');
    });
  }
});

// The window's `state` while a change runs: code that reaches the books by
// that name records what it writes, and reads the real books afterwards.
describe('the books by name in the page', () => {
  let app;
  before(async () => {
    app = await boot();
  });
  after(() => app.close());

  test('only the apply sees the view; afterwards the global is the real document', async () => {
    app.run('state = ' + JSON.stringify(books()));
    const during = await app.run(`(async () => {
      let seen;
      await commitChange(async () => {
        await null;
        state.products[0].cft = 1;
        seen = unwrapped(state) !== state;
      });
      return seen;
    })()`);
    assert.equal(during, true);
    assert.equal(app.run('unwrapped(state) === state && unwrapped(state.products[0]) === state.products[0]'), true);
    assert.equal(app.run('state.products[0].cft'), 1);
  });
});

// The app's own application of a patch (browser mode replays its journal
// with it), on the cases a recorded change does not make: each operation,
// pointer escapes, the end of a list, and what must not apply.
describe('applying a patch', () => {
  const doc = () => ({ a: { 'x/y': 1, 'm~n': 2 }, list: [1, 2, 3], deep: { inner: [{ k: 'v' }] } });
  // [name, ops, the document after, or an Error pattern]
  const CASES = [
    ['add into an object and at the end of a list', [{ op: 'add', path: '/a/new', value: 0 }, { op: 'add', path: '/list/-', value: 4 }],
      { a: { 'x/y': 1, 'm~n': 2, new: 0 }, list: [1, 2, 3, 4], deep: { inner: [{ k: 'v' }] } }],
    ['add inserts at an index', [{ op: 'add', path: '/list/1', value: 9 }], { a: { 'x/y': 1, 'm~n': 2 }, list: [1, 9, 2, 3], deep: { inner: [{ k: 'v' }] } }],
    ['~1 and ~0 name / and ~', [{ op: 'replace', path: '/a/x~1y', value: 5 }, { op: 'remove', path: '/a/m~0n' }],
      { a: { 'x/y': 5 }, list: [1, 2, 3], deep: { inner: [{ k: 'v' }] } }],
    ['move and copy', [{ op: 'copy', from: '/deep/inner/0', path: '/a/c' }, { op: 'move', from: '/list/0', path: '/list/2' }, { op: 'replace', path: '/a/c/k', value: 'w' }],
      { a: { 'x/y': 1, 'm~n': 2, c: { k: 'w' } }, list: [2, 3, 1], deep: { inner: [{ k: 'v' }] } }],
    ['a test that holds, then the whole replaced', [{ op: 'test', path: '/deep', value: { inner: [{ k: 'v' }] } }, { op: 'replace', path: '', value: { b: 1 } }], { b: 1 }],
    ['a key named __proto__ is data', [{ op: 'add', path: '/a/__proto__', value: { polluted: true } }], 'proto'],
    ['a missing member', [{ op: 'replace', path: '/a/none', value: 1 }], /no such member/],
    ['an index past the end', [{ op: 'add', path: '/list/5', value: 1 }], /no such element/],
    ['a remove past the end', [{ op: 'remove', path: '/list/3' }], /no such element/],
    ['an index that is not a number', [{ op: 'replace', path: '/list/01', value: 1 }], /not an index/],
    ['a path through a value', [{ op: 'add', path: '/list/0/x', value: 1 }], /no such member/],
    ['a failed test', [{ op: 'test', path: '/list/0', value: 2 }], /a test that failed/],
    ['a move into itself', [{ op: 'move', from: '/deep', path: '/deep/inner/x' }], /moved into itself/],
    ['an unknown operation', [{ op: 'merge', path: '/a', value: {} }], /unknown operation/],
    ['a path that is no pointer', [{ op: 'add', path: 'a', value: 1 }], /not a JSON Pointer/],
  ];
  for (const [name, ops, expected] of CASES) {
    test(name, () => {
      let r;
      try {
        const d = applyPatch(doc(), JSON.parse(JSON.stringify(ops)));
        r = JSON.parse(JSON.stringify({ doc: d, own: d.a ? Object.keys(d.a) : [], proto: d.a ? Object.getPrototypeOf(d.a) === Object.prototype : true }));
      } catch (e) {
        r = { error: e.message };
      }
      if (expected instanceof RegExp) assert.match(r.error || '', expected);
      else if (expected === 'proto') {
        assert.equal(r.error, undefined);
        assert.ok(r.own.includes('__proto__') && r.proto, 'an own member; the prototype is untouched');
      } else assert.deepEqual(r.doc, expected);
    });
  }
});
