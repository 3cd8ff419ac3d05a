// The tape's tally: the quarter-girth figure of a log, a row's figure by
// method and deduction, the totals as the supplier's calculator adds them,
// and the rows refused with their reason. Plain rules, no page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { girthInches, girthParts, lengthParts, logCft, readTally, rowCft, rowLogCft, tallyTotals } from '../../web/src/rules/tally.js';

test('one log by the quarter-girth rule, two decimals', () => {
  const cases = [
    // girth in, length ft, cft
    [120, 17, 106.25],
    [girthInches('feet', 10, 0), 17, 106.25],
    [60, 10, 15.63], // 15.625 rounds up
    [48, 12, 12],
    [girthInches('suta', 46, 3), 17, 15.87], // 46⅜ in: 15.868…
    [girthInches('feet', 3, 10), 14.5, 13.32], // 46 in × 14 ft 6 in: 13.317…
  ];
  for (const [g, l, want] of cases) assert.equal(logCft(g, l), want, `${g} in × ${l} ft`);
});

test('a row by method and deduction, and the tally summed from rounded figures', () => {
  const cases = [
    // what, method, row, one log, the row
    ['middle girth, 3 logs', 'middle', { girthIn: [60], lengthIn: 120, count: 3 }, 15.63, 46.89],
    ['three girths averaged', 'three', { girthIn: [66, 60, 54], lengthIn: 120, count: 1 }, 15.63, 15.63],
    ['three girths with an average not whole', 'three', { girthIn: [50, 49, 48], lengthIn: 144, count: 2 }, 12.51, 25.02],
    ['a deduction of an inch per foot of girth', 'middle', { girthIn: [60], lengthIn: 120, count: 1, deductIn: 5 }, 13.13, 13.13],
    ['length in feet and inches', 'middle', { girthIn: [48], lengthIn: 12 * 12 + 6, count: 4 }, 12.5, 50],
  ];
  for (const [what, method, row, one, all] of cases) {
    assert.equal(rowLogCft(row, method), one, what);
    assert.equal(rowCft(row, method), all, what);
  }
  // 15.625 three times: 46.89 from the rounded 15.63, never 46.88 from 46.875.
  const t = tallyTotals({ method: 'middle', rows: [{ girthIn: [60], lengthIn: 120, count: 3 }, { girthIn: [120], lengthIn: 204, count: 1 }, { girthIn: [61], lengthIn: 121, count: 7 }] });
  // 61 in × 10 ft 1 in is 16.2847…: seven of them count as 7 × 16.28.
  assert.deepEqual([t.logs, t.cft], [11, 267.1]);
  // Thirty logs of 5.99 (5.9913…) add to 179.7 exactly, and ten of 3.34 (3.3368…) to 33.4, with no binary tail.
  assert.equal(String(tallyTotals({ rows: Array.from({ length: 30 }, () => ({ girthIn: [37], lengthIn: 121, count: 1 })) }).cft), '179.7');
  assert.equal(String(tallyTotals({ rows: Array.from({ length: 10 }, () => ({ girthIn: [31], lengthIn: 96, count: 1 })) }).cft), '33.4');
});

test('the tape parts back from inches', () => {
  assert.deepEqual(girthParts('suta', 46.375), [46, 3]);
  assert.deepEqual(girthParts('feet', 46), [3, 10]);
  assert.deepEqual(lengthParts(174), [14, 6]);
});

test('rows refused with the reason, an empty tally leaves the typed total', () => {
  const refused = [
    [{ girthIn: [10], lengthIn: 120, count: 1, deductIn: 10 }, /সারি ১: বাদ দেওয়ার পর বেড় শূন্য/],
    [{ girthIn: [10], lengthIn: 120, count: 1, deductIn: 12 }, /বেড় শূন্য বা তার কম/],
    [{ girthIn: [40], lengthIn: 0, count: 1 }, /লম্বা শূন্য/],
    [{ girthIn: [40], lengthIn: 120, count: 1.5 }, /পূর্ণ সংখ্যা/],
    [{ girthIn: [40], lengthIn: 120, count: 0 }, /পূর্ণ সংখ্যা/],
    [{ girthIn: [0], lengthIn: 120, count: 1 }, /বেড় দিন/],
    [{ girthIn: [40], lengthIn: -12, count: 1 }, /ঋণাত্মক/],
  ];
  for (const [row, reason] of refused) assert.throws(() => readTally({ rows: [{ girthIn: [40], lengthIn: 120, count: 1 }, row].reverse() }), reason, JSON.stringify(row));
  assert.throws(() => readTally({ method: 'three', rows: [{ girthIn: [40, 40, 40], lengthIn: 120, count: 1 }, { girthIn: [40, 41], lengthIn: 120, count: 1 }] }), /সারি ২: তিনটি বেড়ই দিন/);
  assert.equal(readTally(''), null);
  assert.equal(readTally({ rows: [] }), null);
  assert.throws(() => readTally('{'), /পড়া যায়নি/);
  assert.deepEqual(readTally(JSON.stringify({ method: 'x', unit: 'feet', rows: [{ girthIn: ['48'], lengthIn: '144', count: '2', extra: 1 }] })), { method: 'middle', unit: 'feet', rows: [{ girthIn: [48], lengthIn: 144, count: 2, deductIn: 0 }] });
});
