// The recording view a change is applied through: each kind of change gives
// the patch expected, that patch turns the document before into the one
// after (checked with an independent RFC 6902 application), and undo puts
// back the values and the very same objects.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { boot } from './app-boot.mjs';
import { applyJsonPatch } from './storage-fakes.mjs';
import { applyPatch } from '../../web/src/core/apply-patch.js';
import { findRecord, patchText, recordChange, recordIndex } from '../../web/src/core/recorder.js';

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
