import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { applyPatch } from '../../web/src/core/apply-patch.js';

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
