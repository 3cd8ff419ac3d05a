// Every rule that changes the books, run on a recording view as the store
// runs it: the patch it records, applied to the books from before, gives
// the books after; and the dashboard's figures and the whole lists' totals,
// following the change, equal those made anew over the books after. Plain
// modules, no page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bumpBooksVersion, setBooks } from '../../web/src/core/app-state.js';
import { normalize, seed } from '../../web/src/core/document.js';
import { applyPatch } from '../../web/src/core/apply-patch.js';
import { patchOps, recordChange } from '../../web/src/core/recorder.js';
import { accountBalances, cashBook, followMoney, moneyBook, moneySummary } from '../../web/src/rules/cashbook.js';
import { cancelRecord } from '../../web/src/rules/corrections.js';
import { dashboardFigures, followChange } from '../../web/src/rules/dashboard.js';
import { LIST_KINDS } from '../../web/src/rules/list-kinds.js';
import { chosenTotals, followListChange, listTotals } from '../../web/src/rules/list-totals.js';
import { selectRows } from '../../web/src/rules/lists.js';
import { applyBookStart, applyDrawerCount, applyMoneyAccount, applyMoneyMove, clearCheque, depositCheque, editMoneyMove, returnCheque } from '../../web/src/rules/money.js';
import { applyBatch, applyExpense, applyLogPurchase, applyProduct, applyYard } from '../../web/src/rules/operations.js';
import { applyYardStart, closeLot } from '../../web/src/rules/yard.js';
import { applyAdvance, applyCustomer, applyPayment, applySupplier, applyWage, applyWorker, editPayment, editWage } from '../../web/src/rules/people.js';
import { placeRecord, upsert } from '../../web/src/rules/records.js';
import { applySettingsForm } from '../../web/src/rules/settings.js';
import { applySale, editSale } from '../../web/src/rules/trade.js';
import { copy, emptyAndClose } from './rule-fixtures.mjs';

const DAY = new Date().toISOString().slice(0, 10);

// The demo books with a sale of today and a batch, so that today's figures
// and the stock move too.
function books() {
  const doc = seed();
  normalize(doc);
  applySale(doc, { date: DAY, customer: doc.customers[0].name, product: doc.products[0].name, pieces: '1', cft: '2', rate: '3000', paid: '1000' });
  applyMoneyAccount(doc, { kind: 'bank', name: 'সোনালী', number: '0012', opening: '9000', openingDate: DAY });
  applyMoneyAccount(doc, { kind: 'wallet', name: 'বিকাশ', number: '017', opening: '500', openingDate: DAY });
  applyPayment(doc, 'customer', doc.customers[1].id, { date: DAY, amount: '1000', account: 'cheque', chequeNo: '9', chequeDate: DAY });
  applyMoneyMove(doc, { type: 'transfer', date: DAY, amount: '300', from: 'cash', to: doc.moneyAccounts[0].id });
  // Three lots of the yard, the oldest drawn from by a batch; the two
  // newest lead the list, where the rows above edit and cancel.
  applyLogPurchase(doc, { invoice: 'LOT-A', date: DAY, supplier: doc.suppliers[0].name, wood: 'সেগুন', logs: '6', cft: '60', rate: '1500', paid: '0', image: '' }, '');
  applyBatch(doc, { batch: 'BATCH-LOT', date: DAY, wood: 'সেগুন', outputCft: '12', product: doc.products[0].name, pieces: '4', draws: [{ lot: doc.logs[0].id, logs: 2, cft: 20 }] }, '');
  applyLogPurchase(doc, { invoice: 'LOT-B', date: DAY, supplier: doc.suppliers[1].name, wood: 'সেগুন', logs: '4', cft: '40', rate: '1600', paid: '0', image: '' }, '');
  applyLogPurchase(doc, { invoice: 'LOT-C', date: DAY, supplier: doc.suppliers[1].name, wood: 'সেগুন', logs: '5', cft: '45', rate: '1600', paid: '0', image: '' }, '');
  return doc;
}

const bankOf = (doc) => doc.moneyAccounts.find((a) => a.kind === 'bank').id;

const sale = (doc) => ({ date: DAY, customer: doc.customers[1].name, product: doc.products[1].name, pieces: '2', cft: '4.5', rate: '1900', paid: '500' });

// [what, rule(books)]: each runs on the recording view.
const RULES = [
  ['a sale', (b) => applySale(b, sale(b))],
  ['a sale edited to another item and customer', (b) => editSale(b, b.sales[0].id, { ...sale(b), invoice: '' })],
  ['a sale given a new চালান number', (b) => editSale(b, b.sales[0].id, { ...sale(b), invoice: 'INV-NEW-1' })],
  ['a log purchase', (b) => applyLogPurchase(b, { date: DAY, supplier: b.suppliers[0].name, wood: 'সেগুন', logs: '3', cft: '40', rate: '2000', paid: '50000', image: '' }, '')],
  ['a log purchase edited', (b) => applyLogPurchase(b, { date: DAY, supplier: b.suppliers[2].name, wood: 'গামারি', logs: '1', cft: '10', rate: '900', paid: '0', image: '' }, b.logs[1].id)],
  ['a sawing batch into stock', (b) => applyBatch(b, { date: DAY, wood: 'সেগুন', inputCft: '20', outputCft: '15', product: b.products[2].name, pieces: '9' }, '')],
  ['a yard', (b) => applyYard(b, { name: 'নতুন গুদাম', location: 'পূর্ব', capacity: '100', status: 'চালু' }, '')],
  ['a timber item edited', (b) => applyProduct(b, { ...b.products[0], cft: '300', pieces: '90', image: '' }, b.products[0].id)],
  ['a customer', (b) => applyCustomer(b, '', { name: 'নতুন ক্রেতা', phone: '01711000000', due: '500' })],
  ['a supplier edited', (b) => applySupplier(b, b.suppliers[1].id, { name: b.suppliers[1].name, due: '1200' })],
  ['a collection', (b) => applyPayment(b, 'customer', b.customers[0].id, { date: DAY, amount: '700', note: '' })],
  ['a supplier payment edited', (b) => editPayment(b, b.payments[1].id, { date: DAY, amount: '100', note: 'কম' })],
  ['a worker', (b) => applyWorker(b, { name: 'নতুন শ্রমিক', rate: '600', due: '0' })],
  ['a wage line', (b) => applyWage(b, { date: DAY, worker: b.workers[0].name, days: '1', amount: '900', paid: '400', note: '' })],
  ['a wage line edited', (b) => editWage(b, b.wages[0].id, { date: DAY, worker: b.workers[1].name, days: '2', amount: '1400', paid: '0', note: '' })],
  ['an expense', (b) => applyExpense(b, { date: DAY, category: 'পরিবহন', title: 'ট্রাক', amount: '2500', note: '' })],
  ['the settings', (b) => applySettingsForm(b, { businessName: 'মিল', lowStock: '20' }, '')],
  ['the settings with an account per kind of entry', (b) => applySettingsForm(b, { businessName: 'মিল', lowStock: '20', moneyDefault_sale: b.moneyAccounts[0].id, moneyDefault_expense: 'cash' }, '')],
  ['a sale cancelled', (b) => cancelRecord(b, 'sales', b.sales[0].id, DAY)],
  ['a log purchase cancelled', (b) => cancelRecord(b, 'logs', b.logs[0].id, DAY)],
  ['a batch cancelled', (b) => cancelRecord(b, 'production', b.production[0].id, DAY)],
  ['a wage line cancelled', (b) => cancelRecord(b, 'wages', b.wages[0].id, DAY)],
  ['a payment cancelled', (b) => cancelRecord(b, 'payments', b.payments[0].id, DAY)],
  ['a record deleted', (b) => b.sales.splice(1, 1)],
  ['a record put in place', (b) => placeRecord(b, 'expenses', { ...b.expenses[0], amount: 99 })],
  ['a sale paid by wallet', (b) => applySale(b, { ...sale(b), account: b.moneyAccounts[0].id, ref: 'TRX1' })],
  ['a wage line paid by wallet', (b) => applyWage(b, { date: DAY, worker: b.workers[0].name, days: '1', amount: '900', paid: '400', note: '', account: b.moneyAccounts[0].id })],
  ['a money account', (b) => applyMoneyAccount(b, { kind: 'bank', name: 'ব্যাংক', number: '1', opening: '9000', openingDate: DAY })],
  ['a wallet emptied by a transfer and closed', (b) => emptyAndClose(b, b.moneyAccounts[0].id, DAY)],
  ['the drawer given an opening balance', (b) => applyMoneyAccount(b, { opening: '2000', openingDate: DAY }, 'cash')],
  ['a transfer', (b) => applyMoneyMove(b, { type: 'transfer', date: DAY, amount: '100', fee: '2', from: b.moneyAccounts[0].id, to: 'cash' })],
  ['the owner\'s investment', (b) => applyMoneyMove(b, { type: 'ownerIn', date: DAY, amount: '5000', account: 'cash' })],
  ['a transfer edited', (b) => applyMoneyMove(b, { date: DAY, amount: '50', from: 'cash', to: b.moneyAccounts[0].id }, b.moneyMoves[0].id)],
  ['a transfer edited through its dialog\'s rule, given a fee', (b) => editMoneyMove(b, b.moneyMoves[0].id, { date: DAY, amount: '250', fee: '7', from: b.moneyAccounts[0].id, to: 'cash', ref: 'TRX2' })],
  ['a transfer cancelled', (b) => cancelRecord(b, 'moneyMoves', b.moneyMoves[0].id, DAY)],
  ['the drawer counted', (b) => applyDrawerCount(b, { date: DAY, note500: '3' })],
  ['the cash book started today with a new bank', (b) => applyBookStart(b, { start: DAY, cash: '5000', ['acct' + b.moneyAccounts[0].id]: '100', newName1: 'ব্যাংক', newAmount1: '7000' })],
  ['a cheque deposited', (b) => depositCheque(b, b.payments[0].id, { date: DAY, account: bankOf(b) })],
  ['a cheque cleared', (b) => clearCheque(b, b.payments[0].id, { date: DAY, account: bankOf(b) })],
  ['a cheque returned while waiting', (b) => returnCheque(b, b.payments[0].id, { date: DAY, reason: 'তহবিল নেই' })],
  ['a cheque returned after clearing, with the bank\'s charge', (b) => (clearCheque(b, b.payments[0].id, { date: DAY, account: bankOf(b) }), returnCheque(b, b.payments[0].id, { date: DAY, charge: '115' }))],
  ['a returned cheque\'s payment cancelled', (b) => (returnCheque(b, b.payments[0].id, { date: DAY }), cancelRecord(b, 'payments', b.payments[0].id, DAY))],
  ['a sale paid by cheque', (b) => applySale(b, { ...sale(b), account: 'cheque', chequeNo: '31', chequeDate: DAY })],
  ['a sale\'s cheque returned after clearing', (b) => {
    const s = applySale(b, { ...sale(b), account: 'cheque', chequeNo: '31', chequeDate: DAY });
    clearCheque(b, s.id, { date: DAY, account: bankOf(b) });
    returnCheque(b, s.id, { date: DAY, charge: '40' });
  }],
  ['a sale paid by cheque edited to cash', (b) => {
    const s = applySale(b, { ...sale(b), account: 'cheque', chequeNo: '31', chequeDate: DAY });
    editSale(b, s.id, { ...sale(b), invoice: '', account: 'cash' });
  }],
  ['an advance to a worker', (b) => applyAdvance(b, 'worker', b.workers[0].id, { date: DAY, amount: '5000', account: 'cash' })],
  ['a wage line taking back an advance', (b) => (applyAdvance(b, 'worker', b.workers[0].id, { date: DAY, amount: '99000', account: 'cash' }), applyWage(b, { date: DAY, worker: b.workers[0].name, days: '1', amount: '900', paid: '0', note: '' }))],
  ['a collection above the due, its rest an advance', (b) => applyPayment(b, 'customer', b.customers[0].id, { date: DAY, amount: String(b.customers[0].due + 700), note: '', account: 'cash', restAsAdvance: '1' })],
  ['an advance edited', (b) => editPayment(b, applyAdvance(b, 'supplier', b.suppliers[0].id, { date: DAY, amount: '3000', account: 'cash' }).id, { date: DAY, amount: '2500', note: '', account: 'cash' })],
  ['an advance cancelled', (b) => cancelRecord(b, 'payments', applyAdvance(b, 'customer', b.customers[0].id, { date: DAY, amount: '800', account: 'cash' }).id, DAY)],
  ['a cheque to a supplier passed', (b) => clearCheque(b, applyPayment(b, 'supplier', b.suppliers[0].id, { date: DAY, amount: '100', account: 'cheque', chequeNo: '7' }).id, { date: DAY, account: bankOf(b) })],
  ['a cheque payment edited to cash', (b) => editPayment(b, b.payments[0].id, { date: DAY, amount: '900', note: '', account: 'cash' })],
  ['a log purchase with its tally and transit pass', (b) => applyLogPurchase(b, { date: DAY, supplier: b.suppliers[0].name, wood: 'সেগুন', rate: '2000', paid: '0', image: '', tally: { method: 'three', rows: [{ girthIn: [50, 48, 46], lengthIn: 150, count: 2, deductIn: 1 }] }, passNo: 'TP-7', passCft: '10', passImage: '' }, '')],
  ['a batch drawing from two lots', (b) => applyBatch(b, { date: DAY, wood: 'সেগুন', outputCft: '30', product: b.products[0].name, pieces: '9', draws: [{ lot: b.logs[0].id, logs: 2, cft: 19.5 }, { lot: b.logs[1].id, logs: 4, cft: 40 }] }, '')],
  ['a batch edited to draw from the other lot', (b) => applyBatch(b, { batch: 'BATCH-LOT', date: DAY, wood: 'সেগুন', outputCft: '12', product: b.products[0].name, pieces: '4', draws: [{ lot: b.logs[0].id, logs: 4, cft: 40 }] }, b.production.find((p) => p.batch === 'BATCH-LOT').id)],
  ['a lot closed', (b) => closeLot(b, b.logs[2].id, false, DAY)],
  ['the yard counted on the day it starts', (b) => applyYardStart(b, { date: DAY, woods: [{ wood: 'শাল', logs: '5', cft: '44', rate: '900' }], lots: [{ lot: b.logs[3].id, logs: '2', cft: '30' }] })],
  ['an expense tied to a lot', (b) => applyExpense(b, { date: DAY, category: 'পরিবহন', title: 'ট্রাক', amount: '6000', lot: b.logs[0].id })],
  ['a wage line tied to a lot', (b) => applyWage(b, { date: DAY, worker: b.workers[0].name, days: '1', amount: '900', paid: '0', lot: b.logs[0].id })],
  ['sawdust sold as income of a lot', (b) => applyMoneyMove(b, { type: 'income', date: DAY, amount: '1500', account: 'cash', note: 'ভুসি', lot: b.logs[0].id })],
  ['a record upserted by name', (b) => upsert('customers', { id: 'c9', name: 'নাম', due: 10 }, b)],
];

test('the patch each rule records, applied to the books before, gives the books after', () => {
  for (const [what, rule] of RULES) {
    const doc = books();
    const before = copy(doc);
    const change = recordChange(doc);
    rule(change.view);
    change.finish();
    assert.equal(change.whole, false, `${what}: said as a patch`);
    assert.ok(change.ops.length > 0, `${what}: changed something`);
    assert.deepEqual(applyPatch(copy(before), copy(patchOps(change.ops))), copy(doc), what);
  }
});

test('the dashboard figures follow each change as a walk of the books after would make them', () => {
  for (const [what, rule] of RULES) {
    const doc = books();
    setBooks(doc);
    bumpBooksVersion();
    const kept = dashboardFigures();
    const change = recordChange(doc);
    rule(change.view);
    change.finish();
    bumpBooksVersion();
    followChange(change);
    assert.equal(dashboardFigures(), kept, `${what}: followed, not made anew`);
    const followed = copy(dashboardFigures());
    bumpBooksVersion(); // the kept figures no longer count: made anew
    const fresh = copy(dashboardFigures());
    for (const key of Object.keys(fresh)) assert.ok(Math.abs(followed[key] - fresh[key]) < 1e-6, `${what}: ${key} ${followed[key]} against ${fresh[key]}`);
  }
});

test("the whole lists' totals follow each change as a sum over the list after would make them", () => {
  const kinds = Object.keys(LIST_KINDS).filter((k) => LIST_KINDS[k].totals);
  const whole = (doc, kind) => selectRows(kind, doc[kind], {}, DAY, doc);
  for (const [what, rule] of RULES) {
    const doc = books();
    setBooks(doc);
    bumpBooksVersion();
    const kept = Object.fromEntries(kinds.map((kind) => [kind, chosenTotals(kind, whole(doc, kind), true)]));
    const change = recordChange(doc);
    rule(change.view);
    change.finish();
    bumpBooksVersion();
    followListChange(change);
    for (const kind of kinds) {
      const followed = chosenTotals(kind, whole(doc, kind), true);
      assert.equal(followed, kept[kind], `${what}: ${kind} followed, not summed anew`);
      assert.deepEqual(copy(followed), copy(listTotals(kind, whole(doc, kind))), `${what}: ${kind}`);
    }
  }
});

test('a change the figures cannot follow leaves them to be made anew', () => {
  const cases = [
    ['a list written whole', (b) => (b.sales = [])],
    ['a list refilled in place', (b) => b.expenses.fill(b.expenses[0])],
  ];
  for (const [what, rule] of cases) {
    const doc = books();
    setBooks(doc);
    bumpBooksVersion();
    dashboardFigures();
    const change = recordChange(doc);
    rule(change.view);
    change.finish();
    bumpBooksVersion();
    followChange(change);
    const after = copy(dashboardFigures());
    const sales = doc.sales.filter((s) => !s.cancelled).reduce((t, s) => t + Number(s.total), 0);
    const expenses = doc.expenses.reduce((t, e) => t + Number(e.amount), 0);
    assert.equal(after.sales, sales, what);
    assert.equal(after.expenses, expenses, what);
  }
});

test('the money figures follow each change as a walk of the books after would make them', () => {
  for (const [what, rule] of RULES) {
    const doc = books();
    setBooks(doc);
    bumpBooksVersion();
    moneyBook(doc);
    const change = recordChange(doc);
    rule(change.view);
    change.finish();
    bumpBooksVersion();
    followMoney(change);
    const seen = () => copy({ balances: accountBalances(doc, DAY).map((a) => a.balance), summary: moneySummary(doc, DAY), day: cashBook(moneyBook(doc), null, { from: DAY, to: DAY }).rows.map((r) => [r.kind, r.amount, r.balance]) });
    const followed = seen();
    bumpBooksVersion();
    assert.deepEqual(followed, seen(), what);
  }
});
