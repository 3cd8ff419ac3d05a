// Advances (অগ্রিম) as plain rules of the books: given to a worker and taken
// back from his later wage lines, never more than is left; paid to a
// supplier before the logs come and taken from a customer before delivery;
// a payment above the due refused, its rest saved as an advance on purpose;
// the balance on the other side written as an advance everywhere it is read;
// no reminder to a party who holds one; cancel and edit exact.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bumpBooksVersion, setBooks } from '../../web/src/core/app-state.js';
import { normalize } from '../../web/src/core/document.js';
import { CASH } from '../../web/src/rules/accounts.js';
import { balanceAfter, cashBook, moneyBook } from '../../web/src/rules/cashbook.js';
import { cancelRecord } from '../../web/src/rules/corrections.js';
import { applyLogPurchase } from '../../web/src/rules/operations.js';
import { applyAdvance, applyPayment, applyWage, editPayment, editWage } from '../../web/src/rules/people.js';
import { dueText } from '../../web/src/rules/records.js';
import { buildStatement, dueReminders, reminderText } from '../../web/src/rules/statements.js';
import { applySale } from '../../web/src/rules/trade.js';
import { BAD_AMOUNT } from './rule-fixtures.mjs';

const D = '2026-12-01';

function books() {
  const doc = {
    version: 2,
    settings: { businessName: 'মিল' },
    customers: [{ id: 'c1', name: 'রহিম', totalBuy: 0, due: 5000, lastBuy: '' }],
    suppliers: [{ id: 'sp1', name: 'বন ভাণ্ডার', totalPurchase: 0, due: 0 }],
    workers: [{ id: 'wk1', name: 'রফিক', rate: 1800, due: 0 }],
    products: [{ id: 'w1', name: 'সেগুন', cft: 100, pieces: 50, saleRate: 1000, image: '' }],
    sales: [], logs: [], wages: [], payments: [], expenses: [], production: [], yards: [],
  };
  normalize(doc);
  return doc;
}
const cashNow = (doc) => {
  setBooks(doc);
  bumpBooksVersion();
  return balanceAfter(moneyBook(doc), CASH, '9999-12-31');
};
const wage = (doc, amount, paid) => applyWage(doc, { date: D, worker: 'রফিক', days: '1', amount: String(amount), paid: String(paid), note: '', account: CASH });

test('an advance to a worker, taken back over three wage lines, never more than is left', () => {
  const doc = books();
  const adv = applyAdvance(doc, 'worker', 'wk1', { date: D, amount: '5000', account: CASH, note: 'ঈদের আগে' });
  assert.equal(adv.advance, true);
  assert.equal(doc.workers[0].due, -5000);
  assert.equal(dueText(doc.workers[0].due), 'অগ্রিম ৫,০০০ ৳');
  assert.equal(cashNow(doc), -5000, 'through the drawer');
  assert.deepEqual(cashBook(moneyBook(doc), CASH, {}).rows.map((r) => r.kind), ['advance']);
  // [wage, paid at once, what went to the advance, the worker's balance after]
  const lines = [
    [1800, 0, 1800, -3200],
    [1800, 300, 1500, -1700],
    [2500, 0, 1700, 800],
  ];
  const saved = [];
  for (const [amount, paid, toAdvance, after] of lines) {
    const g = wage(doc, amount, paid);
    saved.push(g);
    assert.equal(g.toAdvance || 0, toAdvance, `${amount}/${paid}: to the advance`);
    assert.equal(doc.workers[0].due, after, `${amount}/${paid}: balance`);
  }
  // A line after the advance is gone takes nothing for it.
  assert.equal(wage(doc, 1000, 0).toAdvance, undefined);
  // Cancel and edit give back exactly.
  cancelRecord(doc, 'wages', saved[1].id, D);
  assert.equal(doc.workers[0].due, 1800 - 1500);
  editWage(doc, saved[0].id, { date: D, worker: 'রফিক', days: '1', amount: '1000', paid: '0', note: '', account: CASH });
  assert.equal(doc.workers[0].due, 300 - 800);
  editPayment(doc, adv.id, { date: D, amount: '4000', note: '', account: CASH });
  assert.equal(doc.workers[0].due, -500 + 1000);
  assert.equal(cashNow(doc), -4000, "the cancelled line paid nothing");
  cancelRecord(doc, 'payments', adv.id, D);
  assert.equal(doc.workers[0].due, 500 + 4000);
  assert.equal(cashNow(doc), 0);
});

test('a payment above the due is refused; on purpose its rest is an advance, a record of its own', () => {
  const cases = [
    // [who, party id, due before, amount, records saved [advance?, amount], balance after]
    ['customer', 'c1', 5000, 7000, [[false, 5000], [true, 2000]], -2000],
    ['supplier', 'sp1', 0, 3000, [[true, 3000]], -3000],
  ];
  for (const [type, id, due, amount, records, after] of cases) {
    const doc = books();
    assert.throws(() => applyPayment(doc, type, id, { date: D, amount: String(amount), note: '', account: CASH }), { message: BAD_AMOUNT }, `${type}: refused without the choice`);
    assert.equal(doc[type === 'customer' ? 'customers' : 'suppliers'][0].due, due, 'refused: nothing changed');
    applyPayment(doc, type, id, { date: D, amount: String(amount), note: '', account: CASH, restAsAdvance: '1' });
    assert.deepEqual(doc.payments.slice().reverse().map((p) => [p.advance === true, p.amount]), records, type);
    assert.equal(doc[type === 'customer' ? 'customers' : 'suppliers'][0].due, after, `${type}: balance`);
    assert.equal(cashNow(doc), type === 'customer' ? amount : -amount);
    for (const p of doc.payments.slice()) cancelRecord(doc, 'payments', p.id, D);
    assert.equal(doc[type === 'customer' ? 'customers' : 'suppliers'][0].due, due, `${type}: cancelled, all back`);
    assert.equal(cashNow(doc), 0);
  }
  const doc = books();
  assert.throws(() => applyPayment(doc, 'customer', 'c1', { date: D, amount: '7000', account: 'cheque', chequeNo: '1', restAsAdvance: '1' }), Error, 'an advance goes through an account, not a cheque');
  assert.deepEqual([doc.customers[0].due, doc.payments.length], [5000, 0], 'refused whole');
});

test('advances before the logs and before delivery are taken by the purchase and the sale', () => {
  const doc = books();
  applyAdvance(doc, 'supplier', 'sp1', { date: D, amount: '20000', account: CASH });
  applyLogPurchase(doc, { date: D, supplier: 'বন ভাণ্ডার', wood: 'সেগুন', logs: '2', cft: '10', rate: '1500', paid: '0', image: '', account: CASH }, '');
  assert.equal(doc.suppliers[0].due, -5000, 'the supplier still holds 5000 of it');
  applyPayment(doc, 'customer', 'c1', { date: D, amount: '9000', note: '', account: CASH, restAsAdvance: '1' });
  assert.equal(doc.customers[0].due, -4000);
  applySale(doc, { date: D, customer: 'রহিম', product: 'সেগুন', pieces: '1', cft: '3', rate: '1000', paid: '0', account: CASH });
  assert.equal(doc.customers[0].due, -1000);
});

test('the balance on the other side reads as an advance on the statement and the reminder; no reminder to a party who holds one', () => {
  const doc = books();
  applyPayment(doc, 'customer', 'c1', { date: D, amount: '6500', note: '', account: CASH, restAsAdvance: '1' });
  const st = buildStatement(doc, 'customer', 'c1', null);
  assert.equal(st.closing, -1500);
  assert.equal(dueText(st.closing), 'অগ্রিম ১,৫০০ ৳');
  assert.ok(st.rows.some((r) => /^অগ্রিম — ক্যাশ/.test(r.text)), 'the advance is a row of its own');
  assert.match(reminderText(st, doc.settings), /আমাদের কাছে আপনার জমা: অগ্রিম ১,৫০০ ৳/);
  assert.doesNotMatch(reminderText(st, doc.settings), /বাকি: /);
  assert.equal(dueReminders(doc, D).length, 0, 'no reminder');
});
