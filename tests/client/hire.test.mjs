// Sawing for hire as plain functions of the books: the charge from a
// tally of the customer's logs (or a typed cft), the extras, the due on
// the customer and the money in its account, no stock and no lot moved,
// cancel and edit exact, the statement's "চেরাই" row, and books saved
// before the jobs existed read as they were.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { normalize, seed } from '../../web/src/core/document.js';
import { cancelRecord } from '../../web/src/rules/corrections.js';
import { HIRE_INPUT_ERROR, WALK_IN_DUE_ERROR, applyHireJob, defaultHireRate, editHireJob, figureHireJob, hireTotals } from '../../web/src/rules/hire.js';
import { movementsOf } from '../../web/src/rules/accounts.js';
import { buildStatement } from '../../web/src/rules/statements.js';

const copy = (v) => JSON.parse(JSON.stringify(v));
const DAY = '2026-10-05';

// Five logs: two of 48″ × 10′ and three of 60″ × 12′.
// 48² × 10 ÷ 2304 = 10.00 each; 60² × 12 ÷ 2304 = 18.75 each; 20 + 56.25 = 76.25.
const TALLY = { method: 'middle', rows: [{ girthIn: [48], lengthIn: 120, count: 2 }, { girthIn: [60], lengthIn: 144, count: 3 }] };

function books() {
  const b = seed();
  normalize(b);
  b.settings.hireRate = 40;
  return b;
}

const job = (b, more = {}) => ({ date: DAY, customer: b.customers[0].name, wood: 'আম', tally: JSON.stringify(TALLY), rate: '45', blade: '250', loading: '100', carrying: '50', paid: '2000', account: 'cash', ...more });

describe('a hire job', () => {
  test('is charged per cft of the tally, with the extras, and its due goes on the customer', () => {
    const cases = [
      // [what, values, cft, logs, charge, total, paid, due]
      ['the five-log tally', {}, 76.25, 5, 3431.25, 3831.25, 2000, 1831.25],
      ['a typed cft with no tally', { tally: '', cft: '12.345', logs: '3' }, 12.35, 3, 555.75, 955.75, 955.75, 0],
      ['paid above the charge', { paid: '99999' }, 76.25, 5, 3431.25, 3831.25, 3831.25, 0],
    ];
    for (const [what, more, cft, logs, charge, total, paid, due] of cases) {
      const b = books();
      const f = figureHireJob(b, job(b, more));
      assert.deepEqual([f.cft, f.logs, f.charge, f.total, f.paid, f.due], [cft, logs, charge, total, paid, due], what);
    }
  });

  test('moves no stock and no lot; the due and the money follow it, and cancel gives them back exactly', () => {
    const b = books();
    const before = copy(b);
    const j = applyHireJob(b, job(b));
    assert.equal(j.invoice, `SAW-${new Date().getFullYear()}-101`);
    assert.deepEqual(copy(b.products), before.products);
    assert.deepEqual(copy(b.logs), before.logs);
    assert.deepEqual(copy(b.production), before.production);
    assert.deepEqual(copy(b.sales), before.sales);
    assert.equal(b.customers[0].due, before.customers[0].due + 1831.25);
    assert.equal(b.customers[0].totalBuy, before.customers[0].totalBuy, 'not a timber purchase');
    assert.deepEqual(movementsOf('hireJobs', j), [{ account: 'cash', cents: 200000, amount: 2000, kind: 'sawing', date: DAY }]);
    cancelRecord(b, 'hireJobs', j.id, DAY);
    assert.deepEqual(movementsOf('hireJobs', j), []);
    const after = copy(b);
    after.hireJobs = [];
    assert.deepEqual(after, before);
  });

  test('edited, the old due comes off before the new goes on, and to another customer', () => {
    const b = books();
    const due0 = b.customers[0].due;
    const due1 = b.customers[1].due;
    const j = applyHireJob(b, job(b));
    editHireJob(b, j.id, job(b, { tally: '', cft: '20', paid: '0', blade: '0', loading: '0', carrying: '0', invoice: '' }));
    assert.deepEqual([b.customers[0].due, b.hireJobs[0].total, b.hireJobs[0].tally], [due0 + 900, 900, null]);
    editHireJob(b, j.id, job(b, { customer: b.customers[1].name, invoice: 'SAW-X' }));
    assert.deepEqual([b.customers[0].due, b.customers[1].due, b.hireJobs[0].invoice, b.hireJobs.length], [due0, due1 + 1831.25, 'SAW-X', 1]);
  });

  test('is refused with nothing changed: no customer, no cft, a walk-in left owing', () => {
    const cases = [
      [{ customer: '', walkInName: '' }, HIRE_INPUT_ERROR],
      [{ tally: '', cft: '0' }, HIRE_INPUT_ERROR],
      [{ customer: '', walkInName: 'পথিক', paid: '100' }, WALK_IN_DUE_ERROR],
      [{ rate: '-1' }, 'ঋণাত্মক সংখ্যা দেওয়া যাবে না'],
      [{ tally: JSON.stringify({ rows: [{ girthIn: [0], lengthIn: 120, count: 1 }] }) }, /সারি ১/],
    ];
    for (const [more, message] of cases) {
      const b = books();
      const before = copy(b);
      assert.throws(() => applyHireJob(b, job(b, more)), message instanceof RegExp ? message : { message }, JSON.stringify(more));
      assert.deepEqual(copy(b), before);
    }
  });

  test('a walk-in who pays in full is kept by name and phone, charging no customer', () => {
    const b = books();
    const dues = b.customers.map((c) => c.due);
    const j = applyHireJob(b, job(b, { customer: '', walkInName: 'পথিক', walkInPhone: '01900000000', paid: '3831.25' }));
    assert.deepEqual([j.customer, j.walkIn, j.phone, j.due], ['পথিক', true, '01900000000', 0]);
    assert.deepEqual(b.customers.map((c) => c.due), dues);
  });

  test("shows in the customer's statement as a row of its own and in the sawing totals, apart from the sales", () => {
    const b = books();
    const j = applyHireJob(b, job(b));
    const st = buildStatement(b, 'customer', b.customers[0].id, { kind: 'all', from: null, to: null });
    const row = st.rows.find((r) => r.record === j);
    assert.match(row.text, /^চেরাই SAW-\d{4}-101 — আম, /);
    assert.deepEqual([row.charge, row.settle, st.closing], [3831.25, 2000, b.customers[0].due]);
    assert.deepEqual(hireTotals(b.hireJobs), { count: 1, cft: 76.25, total: 3831.25, paid: 2000, due: 1831.25 });
    assert.equal(defaultHireRate(b), 40);
  });
});

test('books saved before the jobs existed read as they were: no list is added, nothing to write', () => {
  const old = seed();
  delete old.hireJobs;
  const b = copy(old);
  const changed = normalize(b);
  assert.equal(changed, false);
  assert.equal('hireJobs' in b, false);
  assert.deepEqual(hireTotals(b.hireJobs), { count: 0, cft: 0, total: 0, paid: 0, due: 0 });
  assert.equal(defaultHireRate(b), 0);
});

test('the reports count sawing apart from the sales, in the figures and a chart column of its own; a sale of several lines ranks each item', async () => {
  const { reportData } = await import('../../web/src/rules/reports.js');
  const { applySale } = await import('../../web/src/rules/trade.js');
  const b = books();
  const range = { kind: 'custom', from: DAY, to: DAY };
  const before = reportData(b, range, DAY);
  applyHireJob(b, job(b));
  applySale(b, {
    date: DAY, customer: b.customers[2].name, product: b.products[0].name, pieces: '3', cft: '0', rate: '2850', paid: '0',
    lines: [{ product: b.products[2].name, pieces: '6', rate: '1450', unit: 'cft' }], transport: '500',
  });
  const after = reportData(b, range, DAY);
  assert.deepEqual([after.figures.hire, after.figures.hireCount, after.figures.hireCft], [3831.25, 1, 76.25]);
  // 1.67 × 2850 = 4759.50; 2 × 1450 = 2900; with the van 8159.50
  assert.equal(after.figures.sales, roundTo2(before.figures.sales + 8159.5));
  assert.equal(after.figures.result, roundTo2(before.figures.result + 8159.5 + 3831.25));
  const month = after.months.find((m) => m.key === DAY.slice(0, 7));
  assert.equal(month.hire, 3831.25);
  const items = Object.fromEntries(after.items.rows.map((r) => [r.name, [r.cft, r.pieces, r.amount]]));
  assert.deepEqual(items[b.products[0].name], [1.67, 3, 4759.5]);
  assert.deepEqual(items[b.products[2].name], [2, 6, 2900]);
});

function roundTo2(v) {
  return Math.round(v * 100) / 100;
}
