// The log yard as rules of the books, no page: lots and what they have
// left after each draw, over-draws refused with nothing changed, cancel and
// edit of batches and purchases giving back exactly, a batch of two lots
// sharing its output, a lot's cost per sawn cft, and old books whose yard
// starts on the day it is counted.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { normalize } from '../../web/src/core/document.js';
import { cancelRecord } from '../../web/src/rules/corrections.js';
import { applyBatch, applyExpense, applyLogPurchase, nextBatch, passShortfall } from '../../web/src/rules/operations.js';
import { licenceReminder } from '../../web/src/rules/settings.js';
import { applyWage } from '../../web/src/rules/people.js';
import { applyMoneyMove } from '../../web/src/rules/money.js';
import { applyYardStart, closeLot, lotYield, lotsToDraw, needsYardStart, yardView, yieldBy } from '../../web/src/rules/yard.js';

import { ENTRY_BOOKS, copy } from './rule-fixtures.mjs';

// The shared small books with no purchase yet, and a second supplier.
function books() {
  const doc = copy(ENTRY_BOOKS);
  normalize(doc);
  doc.suppliers.push({ id: 'sp2', name: 'রহিম', totalPurchase: 0, due: 0 });
  return doc;
}

const buy = (doc, v) => applyLogPurchase(doc, { date: '2026-10-01', supplier: 'বন ভাণ্ডার', wood: 'সেগুন', rate: '1200', paid: '0', image: '', ...v }, '');
const saw = (doc, draws, v = {}, id = '') => applyBatch(doc, { batch: nextBatch(doc.production), date: '2026-10-05', wood: 'সেগুন', outputCft: '0', product: 'সেগুন', pieces: '0', draws: JSON.stringify(draws), ...v }, id);
const left = (doc) => Object.fromEntries(yardView(doc).lots.map((l) => [l.invoice, [l.waitingLogs, l.waitingCft]]));

describe('lots and draws', () => {
  test('each draw lowers what its lot has waiting; an over-draw is refused naming what is left, nothing changed', () => {
    const doc = books();
    const a = buy(doc, { invoice: 'A', date: '2026-09-01', logs: '10', cft: '100' });
    const b = buy(doc, { invoice: 'B', logs: '5', cft: '60' });
    buy(doc, { invoice: 'C', wood: 'শাল', logs: '2', cft: '20' });
    assert.deepEqual(lotsToDraw(doc, 'সেগুন').map((l) => l.invoice), ['A', 'B'], 'the batch\'s wood, oldest first');
    const steps = [
      // draws, what is left after, or the refusal
      [[{ lot: a.id, logs: 4, cft: 38.5 }], { A: [6, 61.5], B: [5, 60], C: [2, 20] }],
      [[{ lot: a.id, logs: 6, cft: 61.5 }, { lot: b.id, logs: 1, cft: 11 }], { B: [4, 49], C: [2, 20] }],
      [[{ lot: b.id, logs: 5, cft: 10 }], /লট B-এ বাকি আছে ৪ লগ, ৪৯ ঘনফুট/],
      [[{ lot: b.id, logs: 1, cft: 49.01 }], /বাকি আছে ৪ লগ/],
      [[{ lot: b.id, logs: 1.5, cft: 5 }], /পূর্ণ সংখ্যা/],
      [[{ lot: b.id, logs: 1, cft: 0 }], /কত ঘনফুট/],
      [[{ lot: 'nope', logs: 1, cft: 1 }], /আর নেই/],
    ];
    for (const [draws, after] of steps) {
      const before = copy(doc);
      if (after instanceof RegExp) {
        assert.throws(() => saw(doc, draws), after);
        assert.deepEqual(doc, before, 'a refused draw changes nothing');
      } else {
        const batch = saw(doc, draws, { outputCft: '10' });
        assert.equal(batch.inputCft, draws.reduce((t, d) => t + d.cft, 0), 'the input is the cft drawn');
        assert.deepEqual(left(doc), after);
      }
    }
    assert.equal(yardView(doc).total.value, 49 * 1200 + 20 * 1200);
  });

  test('cancelling or editing a batch gives its logs back exactly; a drawn purchase waits for its batches', () => {
    const doc = books();
    const a = buy(doc, { invoice: 'A', logs: '10', cft: '100' });
    const b = buy(doc, { invoice: 'B', logs: '5', cft: '60' });
    const first = saw(doc, [{ lot: a.id, logs: 3, cft: 31.25 }]);
    const second = saw(doc, [{ lot: a.id, logs: 2, cft: 20 }, { lot: b.id, logs: 5, cft: 60 }]);
    assert.deepEqual(left(doc), { A: [5, 48.75] }, 'B is used up and leaves the yard');
    assert.throws(() => cancelRecord(doc, 'logs', b.id, '2026-10-09'), /BATCH-002.*আগে ব্যাচগুলো বাতিল করুন/);
    assert.throws(() => applyLogPurchase(doc, { invoice: 'A', date: '2026-10-01', supplier: 'বন ভাণ্ডার', wood: 'সেগুন', logs: '4', cft: '100', rate: '1200', paid: '0', image: '' }, a.id), /৫ লগ/);
    // The edit takes its own draws back before the new ones are checked: all of A's ten can go to it.
    saw(doc, [{ lot: a.id, logs: 7, cft: 68.75 }], { batch: second.batch }, second.id);
    assert.deepEqual(left(doc), { B: [5, 60] });
    cancelRecord(doc, 'production', first.id, '2026-10-09');
    assert.deepEqual(left(doc), { A: [3, 31.25], B: [5, 60] });
    cancelRecord(doc, 'production', second.id, '2026-10-09');
    assert.deepEqual(left(doc), { A: [10, 100], B: [5, 60] });
    cancelRecord(doc, 'logs', b.id, '2026-10-09');
    assert.deepEqual(left(doc), { A: [10, 100] });
  });

  test('a closed lot leaves the yard, its rest counted as waste, and can be opened again', () => {
    const doc = books();
    const a = buy(doc, { invoice: 'A', logs: '10', cft: '100' });
    saw(doc, [{ lot: a.id, logs: 10, cft: 97 }]);
    assert.deepEqual(left(doc), {}, 'the last logs drawn: nothing waits');
    const b = buy(doc, { invoice: 'B', logs: '3', cft: '30' });
    saw(doc, [{ lot: b.id, logs: 2, cft: 27 }]);
    closeLot(doc, b.id, false, '2026-10-10');
    assert.deepEqual(left(doc), {});
    assert.equal(lotYield(doc, b.id).lot.closedWaste, 3);
    assert.throws(() => saw(doc, [{ lot: b.id, logs: 1, cft: 3 }]), /আর নেই|বন্ধ/);
    closeLot(doc, b.id, true);
    assert.deepEqual(left(doc), { B: [1, 3] });
  });
});

describe('what a lot yielded and cost', () => {
  test('the worked case: 100 cft at 1,200 with truck, unloading and sawing, then sawdust sold', () => {
    const doc = books();
    const lot = buy(doc, { invoice: 'A', logs: '8', cft: '100' });
    saw(doc, [{ lot: lot.id, logs: 8, cft: 100 }], { outputCft: '62', wasteCft: '38' });
    applyExpense(doc, { date: '2026-10-01', category: 'পরিবহন', title: 'ট্রাক', amount: '6000', lot: lot.id });
    applyExpense(doc, { date: '2026-10-01', category: 'অন্যান্য', title: 'আনলোড', amount: '1000', lot: lot.id });
    applyExpense(doc, { date: '2026-10-01', category: 'অন্যান্য', title: 'অন্য লটের নয়', amount: '9999' });
    applyWage(doc, { date: '2026-10-05', worker: 'রফিক', days: '1', amount: '5000', paid: '5000', lot: lot.id });
    let y = lotYield(doc, lot.id);
    assert.deepEqual([y.amount, y.tied.cost, y.net, y.output, y.recovery, y.costPerCft], [120000, 12000, 132000, 62, 62, 2129.03]);
    applyMoneyMove(doc, { type: 'income', date: '2026-10-06', amount: '1500', account: 'cash', note: 'ভুসি', lot: lot.id });
    y = lotYield(doc, lot.id);
    assert.deepEqual([y.tied.earned, y.costPerCft], [1500, 2104.84]);
    assert.throws(() => applyExpense(doc, { date: '2026-10-01', category: 'অন্যান্য', amount: '1', lot: 'L-none' }), /লটটি পাওয়া যায়নি/);
  });

  test('a batch from two lots shares its output and waste by the cft taken from each; reports by wood and supplier', () => {
    const doc = books();
    const a = buy(doc, { invoice: 'A', logs: '4', cft: '30', rate: '1000' });
    const b = buy(doc, { invoice: 'B', supplier: 'রহিম', logs: '6', cft: '90', rate: '2000' });
    saw(doc, [{ lot: a.id, logs: 4, cft: 30 }, { lot: b.id, logs: 6, cft: 90 }], { outputCft: '80', wasteCft: '40' });
    const ya = lotYield(doc, a.id);
    const yb = lotYield(doc, b.id);
    assert.deepEqual([ya.output, ya.waste, yb.output, yb.waste], [20, 10, 60, 30]);
    assert.deepEqual([ya.recovery, ya.costPerCft, yb.costPerCft], [66.7, 1500, 3000]);
    assert.deepEqual(yieldBy(doc, 'supplier').map((g) => [g.name, g.sawn, g.output, g.recovery, g.costPerCft]), [['বন ভাণ্ডার', 30, 20, 66.7, 1500], ['রহিম', 90, 60, 66.7, 3000]]);
    assert.deepEqual(yieldBy(doc, 'wood').map((g) => [g.name, g.output, g.costPerCft]), [['সেগুন', 80, 2625]]);
    assert.deepEqual(yieldBy(doc, 'wood', '2026-11-01', '2026-11-30'), [], 'no batch in the period');
  });
});

describe('books from before lots', () => {
  test('the yard starts on the day it is counted: by wood or by lot, older purchases counted as sawn, nothing old rewritten', () => {
    const doc = books();
    doc.logs.push({ id: 'old1', invoice: 'OLD-1', date: '2025-01-01', supplier: 'বন ভাণ্ডার', wood: 'সেগুন', logs: 10, cft: 100, rate: 1000, total: 100000 });
    doc.logs.push({ id: 'old2', invoice: 'OLD-2', date: '2025-02-01', supplier: 'বন ভাণ্ডার', wood: 'গামারি', logs: 10, cft: 80, rate: 900, total: 72000 });
    doc.production.push({ id: 'oldb', batch: 'BATCH-001', date: '2025-02-02', wood: 'সেগুন', inputCft: 50, outputCft: 30 });
    const oldRecords = copy({ logs: doc.logs, production: doc.production });
    assert.equal(needsYardStart(doc), true);
    assert.deepEqual(yardView(doc).lots, [], 'before the count, old purchases are no lots');
    assert.throws(() => applyYardStart(copy(doc), { date: '2026-09-30', lots: [{ lot: 'old2', logs: 11, cft: 10 }] }), /কেনা হয়েছিল ১০ লগ/);
    applyYardStart(doc, { date: '2026-09-30', woods: [{ wood: 'সেগুন', logs: '7', cft: '55.5', rate: '1100' }, { wood: 'শাল', logs: '', cft: '' }], lots: [{ lot: 'old2', logs: '3', cft: '20' }] });
    assert.equal(needsYardStart(doc), false);
    assert.throws(() => applyYardStart(doc, { woods: [] }), /আগেই/);
    const view = yardView(doc);
    assert.deepEqual(view.lots.map((l) => [l.invoice, l.wood, l.waitingLogs, l.waitingCft, l.value]), [['OLD-2', 'গামারি', 3, 20, 18000], ['শুরুর গণনা', 'সেগুন', 7, 55.5, 61050]]);
    const counted = view.lots[1];
    buy(doc, { invoice: 'NEW', logs: '2', cft: '20' });
    saw(doc, [{ lot: counted.id, logs: 7, cft: 55.5 }]);
    assert.deepEqual(left(doc), { 'OLD-2': [3, 20], NEW: [2, 20] });
    assert.deepEqual({ logs: doc.logs.filter((l) => l.id.startsWith('old')), production: doc.production.filter((b) => b.id === 'oldb') }, oldRecords);
    // Books with no old purchase have nothing to count.
    const fresh = books();
    buy(fresh, { invoice: 'N', logs: '1', cft: '5' });
    assert.equal(needsYardStart(fresh), false);
  });
});

describe('the papers of the yard', () => {
  test('the licence is recalled from 30 days before its expiry; the pass warns when the tally is above it', () => {
    const cases = [
      // expiry, today, reminder
      ['2027-03-31', '2027-02-28', null],
      ['2027-03-31', '2027-03-01', { days: 30, expired: false }],
      ['2027-03-31', '2027-03-31', { days: 0, expired: false }],
      ['2027-03-31', '2027-04-02', { days: -2, expired: true }],
      ['', '2027-03-01', null],
      ['বাজে তারিখ', '2027-03-01', null],
    ];
    for (const [expiry, day, want] of cases) {
      const got = licenceReminder({ licenceExpiry: expiry }, day);
      assert.deepEqual(got && { days: got.days, expired: got.expired }, want, `${expiry} on ${day}`);
    }
    assert.equal(passShortfall({ cft: 121.88, pass: { cft: 20 } }), 101.88);
    assert.equal(passShortfall({ cft: 20, pass: { cft: 20 } }), 0);
    assert.equal(passShortfall({ cft: 20, pass: { cft: 0 } }), 0, 'a pass without a quantity warns of nothing');
    assert.equal(passShortfall({ cft: 20 }), 0);
  });
});
