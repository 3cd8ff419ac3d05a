// Where the money is: each account's balance and a day's opening and closing
// from the records that moved money, transfers, cheques, drawer counts,
// and the cancel and edit of each kind of movement giving the balances back
// exactly. Plain modules, no page; the kept figures are checked against
// figures made anew after each change.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bumpBooksVersion, setBooks } from '../../web/src/core/app-state.js';
import { normalize } from '../../web/src/core/document.js';
import { applyPatch } from '../../web/src/core/apply-patch.js';
import { patchOps, recordChange } from '../../web/src/core/recorder.js';
import { CASH, needsBookStart, paidByText } from '../../web/src/rules/accounts.js';
import { accountBalances, balanceAfter, balanceBefore, cashBook, followMoney, moneyBook, moneyByKind, moneySummary, staleCount, cashBookPaper } from '../../web/src/rules/cashbook.js';
import { cancelRecord } from '../../web/src/rules/corrections.js';
import { dashboardFigures, followChange } from '../../web/src/rules/dashboard.js';
import { cashBookCSV, csvOf, csvRecords } from '../../web/src/rules/exports.js';
import { applyBookStart, applyDrawerCount, applyMoneyAccount, applyMoneyMove, clearCheque, countNotes, depositCheque, editMoneyMove, returnCheque } from '../../web/src/rules/money.js';
import { applyExpense, applyLogPurchase } from '../../web/src/rules/operations.js';
import { reportFigures } from '../../web/src/rules/reports.js';
import { emptyAndClose } from './rule-fixtures.mjs';
import { applyPayment, applyWage, editPayment, editWage } from '../../web/src/rules/people.js';
import { applySale, editSale } from '../../web/src/rules/trade.js';
import { NEGATIVE, copy, freezeClock } from './rule-fixtures.mjs';

const D1 = '2026-12-01';
const D2 = '2026-12-02';
const D3 = '2026-12-03';

// Books of before the accounts: no account on any record, no money lists.
function oldBooks() {
  const doc = {
    version: 2,
    settings: {},
    yards: [],
    customers: [{ id: 'c1', name: 'রহিম', totalBuy: 0, due: 5000, lastBuy: '' }],
    suppliers: [{ id: 'sp1', name: 'বন ভাণ্ডার', totalPurchase: 0, due: 8000 }],
    workers: [{ id: 'wk1', name: 'রফিক', rate: 900, due: 2000 }],
    products: [{ id: 'w1', name: 'সেগুন', cft: 100, pieces: 50, saleRate: 1000, image: '' }],
    production: [],
    sales: [
      { id: 's2', invoice: 'INV-2', date: D2, customer: 'রহিম', productId: 'w1', product: 'সেগুন', pieces: 1, cft: 2, rate: 1000, total: 2000, paid: 2000, due: 0 },
      { id: 's1', invoice: 'INV-1', date: D1, customer: 'রহিম', productId: 'w1', product: 'সেগুন', pieces: 1, cft: 3, rate: 1000, total: 3000, paid: 1000, due: 2000 },
    ],
    logs: [{ id: 'l1', invoice: 'LOG-1', date: D1, supplier: 'বন ভাণ্ডার', cft: 10, rate: 100, total: 1000, paid: 400, due: 600, image: '' }],
    wages: [{ id: 'wg1', date: D2, worker: 'রফিক', days: 1, amount: 900, paid: 300, due: 600 }],
    payments: [
      { id: 'pm1', type: 'customer', party: 'রহিম', date: D1, amount: 700, note: '' },
      { id: 'pm2', type: 'supplier', party: 'বন ভাণ্ডার', date: D2, amount: 250, note: '' },
      { id: 'pm3', type: 'customer', party: 'রহিম', date: D2, amount: 99, note: '', cancelled: D2 },
    ],
    expenses: [{ id: 'e1', date: D2, category: 'পরিবহন', title: 'ট্রাক', amount: 150, note: '' }],
  };
  normalize(doc);
  return doc;
}

// A fresh walk of the books, not the kept figures.
function fresh(doc) {
  setBooks(doc);
  bumpBooksVersion();
  return moneyBook(doc);
}

test('books saved before the accounts read as cash, their cash book the cash of their records', () => {
  const doc = oldBooks();
  const before = JSON.stringify(doc);
  const made = fresh(doc);
  // In: sales paid 1000 (D1) + 2000 (D2), collection 700 (D1); the cancelled collection counts nowhere.
  // Out: purchase 400 (D1), supplier 250, wage 300, expense 150 (D2).
  const cases = [
    [D1, 0, 1300],
    [D2, 1300, 1300 + 2000 - 250 - 300 - 150],
    [D3, 2600, 2600],
  ];
  for (const [day, opening, closing] of cases) {
    assert.equal(balanceBefore(made, CASH, day), opening, `${day} opening`);
    assert.equal(balanceAfter(made, CASH, day), closing, `${day} closing`);
    const book = cashBook(made, CASH, { from: day, to: day });
    assert.equal(book.opening, opening);
    assert.equal(book.closing, closing);
    assert.equal(book.rows.length ? book.rows[book.rows.length - 1].balance : opening, closing);
  }
  const d2 = cashBook(made, null, { from: D2, to: D2 });
  assert.deepEqual(d2.totals, { sale: { in: 2000, out: 0 }, supplier: { in: 0, out: 250 }, wage: { in: 0, out: 300 }, expense: { in: 0, out: 150 } });
  // The reports' totals, made without the rows, are the cash book's.
  for (const range of [{ from: D2, to: D2 }, { from: D1, to: null }, {}]) {
    const { totals, totalIn, totalOut, apart } = cashBook(made, null, range);
    assert.deepEqual(moneyByKind(made, range), { totals, totalIn, totalOut, apart }, JSON.stringify(range));
  }
  assert.equal(JSON.stringify(doc), before, 'nothing rewritten');
});

// Books with a bank and a bKash wallet beside the drawer.
function books() {
  const doc = oldBooks();
  applyMoneyAccount(doc, { kind: 'bank', name: 'সোনালী ব্যাংক', branch: 'টাঙ্গাইল', number: '0012', opening: '10000', openingDate: D1 });
  applyMoneyAccount(doc, { kind: 'wallet', name: 'বিকাশ', number: '01711000000', opening: '0', openingDate: D1 });
  return doc;
}
const bank = (doc) => doc.moneyAccounts.find((a) => a.kind === 'bank').id;
const wallet = (doc) => doc.moneyAccounts.find((a) => a.kind === 'wallet').id;
const balances = (doc, day = D3) => Object.fromEntries(accountBalances(doc, day).map(({ account, balance }) => [account.id, balance]));
const total = (b) => Object.values(b).reduce((s, v) => s + v, 0);

test('movements land in the account they name, and a transfer changes no total', () => {
  const cases = [
    ['a sale paid by wallet', (b) => applySale(b, { date: D3, customer: 'রহিম', product: 'সেগুন', pieces: '1', cft: '1', rate: '1000', paid: '600', account: wallet(b), ref: 'TRX9' }), { wallet: 600 }],
    ['a purchase paid from the bank', (b) => applyLogPurchase(b, { date: D3, supplier: 'বন ভাণ্ডার', cft: '1', rate: '500', paid: '500', account: bank(b), ref: 'SLIP1' }, ''), { bank: -500 }],
    ['a wage paid by wallet', (b) => applyWage(b, { date: D3, worker: 'রফিক', days: '1', amount: '900', paid: '900', account: wallet(b) }), { wallet: -900 }],
    ['a collection into the bank', (b) => applyPayment(b, 'customer', 'c1', { date: D3, amount: '1000', note: '', account: bank(b) }), { bank: 1000 }],
    ['an expense from cash', (b) => applyExpense(b, { date: D3, category: 'পরিবহন', title: 'ট্রাক', amount: '120', account: CASH }), { cash: -120 }],
    ['the owner puts money in the bank', (b) => applyMoneyMove(b, { type: 'ownerIn', date: D3, amount: '5000', account: bank(b) }), { bank: 5000 }],
    ['the owner takes cash out', (b) => applyMoneyMove(b, { type: 'ownerOut', date: D3, amount: '300', account: CASH }), { cash: -300 }],
    ['sawdust sold for cash', (b) => applyMoneyMove(b, { type: 'income', date: D3, amount: '80', account: CASH }), { cash: 80 }],
    ['cash deposited in the bank', (b) => applyMoneyMove(b, { type: 'transfer', date: D3, amount: '1000', from: CASH, to: bank(b) }), { cash: -1000, bank: 1000 }],
    ['cash out of the wallet with its fee', (b) => applyMoneyMove(b, { type: 'transfer', date: D3, amount: '200', fee: '4', from: wallet(b), to: CASH }), { wallet: -204, cash: 200 }],
  ];
  for (const [what, rule, moved] of cases) {
    const doc = books();
    const start = balances(doc);
    rule(doc);
    const after = balances(fresh(doc) && doc);
    const ids = { cash: CASH, bank: bank(doc), wallet: wallet(doc) };
    for (const [name, id] of Object.entries(ids)) assert.equal(after[id] - start[id], moved[name] || 0, `${what}: ${name}`);
    if (what.startsWith('cash deposited')) assert.equal(total(after), total(start), 'a transfer moves no total');
  }
});

test('a refused movement changes nothing', () => {
  const cases = [
    ['a transfer to the same account', (b) => applyMoneyMove(b, { type: 'transfer', date: D3, amount: '10', from: CASH, to: CASH })],
    ['an account that is not there', (b) => applySale(b, { date: D3, customer: 'রহিম', product: 'সেগুন', pieces: '1', cft: '1', rate: '1000', paid: '1', account: 'AC-none' })],
    ['a closed account', (b) => applyExpense(b, { date: D3, category: 'x', title: 'y', amount: '1', account: wallet(b) }), (b) => emptyAndClose(b, wallet(b), D3)],
    ['no amount', (b) => applyMoneyMove(b, { type: 'income', date: D3, amount: '0', account: CASH })],
    ['a wallet closed while it holds money', (b) => applyMoneyAccount(b, { ...b.moneyAccounts.find((a) => a.kind === 'wallet'), closed: true }, wallet(b)), (b) => applyMoneyMove(b, { type: 'income', date: D3, amount: '500', account: wallet(b) })],
    ['a bank closed while it is overdrawn', (b) => applyMoneyAccount(b, { ...b.moneyAccounts.find((a) => a.kind === 'bank'), closed: true }, bank(b)), (b) => {
      emptyAndClose(b, bank(b), D3);
      applyMoneyAccount(b, { ...b.moneyAccounts.find((a) => a.kind === 'bank'), closed: false }, bank(b));
      applyExpense(b, { date: D3, category: 'x', title: 'y', amount: '5', account: bank(b) });
    }],
  ];
  for (const [what, rule, first] of cases) {
    const doc = books();
    if (first) first(doc);
    const start = balances(doc);
    assert.throws(() => rule(doc), Error, what);
    assert.deepEqual(balances(fresh(doc) && doc), start, what);
  }
});

// Each kind of movement saved, then cancelled or edited back: the balances
// come back exactly; the kept figures, followed through each change, equal
// a fresh walk.
test('cancel and edit of each kind of movement give back the balances exactly', () => {
  const cases = [
    ['sale', (b) => applySale(b, { date: D3, customer: 'রহিম', product: 'সেগুন', pieces: '1', cft: '1', rate: '1000', paid: '700', account: wallet(b) }),
      (b, r) => cancelRecord(b, 'sales', r.id, D3),
      (b, r) => editSale(b, r.id, { date: D3, customer: 'রহিম', product: 'সেগুন', pieces: '1', cft: '1', rate: '1000', paid: '0', account: CASH, invoice: '' })],
    ['log purchase', (b) => applyLogPurchase(b, { date: D3, supplier: 'বন ভাণ্ডার', cft: '1', rate: '500', paid: '500', account: bank(b) }, ''),
      (b, r) => cancelRecord(b, 'logs', r.id, D3),
      (b, r) => applyLogPurchase(b, { date: D3, supplier: 'বন ভাণ্ডার', cft: '1', rate: '500', paid: '0', account: CASH }, r.id)],
    ['wage', (b) => applyWage(b, { date: D3, worker: 'রফিক', days: '1', amount: '900', paid: '900', account: wallet(b) }),
      (b, r) => cancelRecord(b, 'wages', r.id, D3),
      (b, r) => editWage(b, r.id, { date: D3, worker: 'রফিক', days: '1', amount: '900', paid: '0', account: CASH })],
    ['payment', (b) => applyPayment(b, 'customer', 'c1', { date: D3, amount: '1000', account: bank(b) }),
      (b, r) => cancelRecord(b, 'payments', r.id, D3),
      null],
    ['owner withdrawal', (b) => applyMoneyMove(b, { type: 'ownerOut', date: D3, amount: '300', account: bank(b) }),
      (b, r) => cancelRecord(b, 'moneyMoves', r.id, D3),
      (b, r) => applyMoneyMove(b, { date: D3, amount: '0.01', account: bank(b), ref: '' }, r.id)],
    ['transfer', (b) => applyMoneyMove(b, { type: 'transfer', date: D3, amount: '1000', fee: '5', from: CASH, to: wallet(b) }),
      (b, r) => cancelRecord(b, 'moneyMoves', r.id, D3),
      null],
    ['drawer count', (b) => applyDrawerCount(b, { date: D3, counted: '50' }),
      (b, r) => cancelRecord(b, 'moneyMoves', r.id, D3),
      null],
  ];
  for (const [what, save, cancel, editBack] of cases) {
    for (const [how, undo] of [['cancelled', cancel], ['edited', editBack]]) {
      if (!undo) continue;
      const doc = books();
      const start = balances(doc);
      fresh(doc);
      // Each step runs as the store runs it, the kept figures following.
      const step = (rule) => {
        const change = recordChange(doc);
        const out = rule(change.view);
        change.finish();
        bumpBooksVersion();
        followMoney(change);
        return out;
      };
      const record = step(save);
      const id = record.id;
      const kept = () => Object.fromEntries(accountBalances(doc, D3).map(({ account, balance }) => [account.id, balance]));
      const moved = kept();
      assert.notDeepEqual(moved, start, `${what}: moved money`);
      step((b) => undo(b, { id }));
      const followed = kept();
      bumpBooksVersion();
      const anew = kept();
      assert.deepEqual(followed, anew, `${what} ${how}: followed as a fresh walk`);
      if (how === 'cancelled') assert.deepEqual(anew, start, `${what} ${how}: balances back`);
    }
  }
});

const D4 = '2026-12-04';
const D5 = '2026-12-05';

// A cheque as the bank handles it, step by step: [step, rule(doc, id), the
// customer's due, the bank's balance by day (D1..D5), cheques waiting].
// Due at the start 5000, bank 10000. The cheque of 1500 is dated D3.
test('a cheque received: deposited, cleared, returned after clearing with the charge; the due and the bank at each step', () => {
  const doc = books();
  const b = bank(doc);
  const p = applyPayment(doc, 'customer', 'c1', { date: D1, amount: '1500', account: 'cheque', chequeBank: 'ডাচ-বাংলা', chequeNo: '778812', chequeDate: D3 });
  const steps = [
    ['recorded', () => {}, 3500, [10000, 10000, 10000, 10000, 10000], 1],
    ['deposited (জমা দেওয়া হয়েছে)', () => depositCheque(doc, p.id, { date: D2, account: b }), 3500, [10000, 10000, 10000, 10000, 10000], 1],
    ['cleared into the bank it went to', () => clearCheque(doc, p.id, { date: D3 }), 3500, [10000, 10000, 11500, 11500, 11500], 0],
    ['returned two days later, charge 115', () => returnCheque(doc, p.id, { date: D5, charge: '115', reason: 'তহবিল নেই' }), 5000, [10000, 10000, 11500, 11500, 9885], 0],
  ];
  for (const [step, rule, due, bankByDay, waiting] of steps) {
    rule();
    fresh(doc);
    assert.equal(doc.customers[0].due, due, `${step}: due`);
    assert.deepEqual([D1, D2, D3, D4, D5].map((d) => balances(doc, d)[b]), bankByDay, `${step}: the bank by day`);
    assert.equal(moneySummary(doc, D5).chequesWaiting, waiting, `${step}: waiting`);
  }
  assert.equal(doc.payments[0].deposited, undefined);
  assert.ok(!doc.payments[0].cancelled, 'a return is no বাতিল');
  // The clearing day reads as it did; the return is a movement of its own on its own day.
  const d3 = cashBook(moneyBook(doc), b, { from: D3, to: D3 });
  assert.deepEqual(d3.rows.map((r) => [r.kind, r.amount]), [['collection', 1500]]);
  const d5 = cashBook(moneyBook(doc), b, { from: D5, to: D5 });
  assert.deepEqual(d5.rows.map((r) => [r.kind, r.amount]), [['chequeReturn', -1500], ['expense', -115]]);
  // The charge is an expense of the mill wherever expenses are summed.
  assert.ok(csvRecords(doc, 'expenses').some((e) => e.amount === 115 && e.date === D5), 'in the expenses file');
  // Cancelling the returned cheque's record gives back all it did: the due
  // stays where the return put it, the bank loses nothing.
  const cancelled = JSON.parse(JSON.stringify(doc));
  cancelRecord(cancelled, 'payments', p.id, D5);
  fresh(cancelled);
  assert.equal(cancelled.customers[0].due, 5000);
  assert.equal(balances(cancelled, D5)[b], 10000);
});

test('cheque refusals: the drawer or a wallet, a day before clearing, a cheque without its number, a return twice', () => {
  const cases = [
    ['cleared into the drawer', (d, id) => clearCheque(d, id, { date: D3, account: CASH }), 'চেক শুধু ব্যাংক হিসাবে জমা বা পাস হয়'],
    ['deposited in a wallet', (d, id) => depositCheque(d, id, { date: D3, account: wallet(d) }), 'চেক শুধু ব্যাংক হিসাবে জমা বা পাস হয়'],
    ['returned before the day it cleared', (d, id) => (clearCheque(d, id, { date: D3, account: bank(d) }), returnCheque(d, id, { date: D2 })), 'চেক ফেরতের তারিখ জমা বা ক্লিয়ারের দিনের আগে হতে পারে না'],
    ['returned twice', (d, id) => (returnCheque(d, id, { date: D3 }), returnCheque(d, id, { date: D4 })), 'চেকটি অপেক্ষমাণ নেই'],
    ['a charge on a cheque never deposited', (d, id) => returnCheque(d, id, { date: D3, charge: '50' }), 'জমা না দেওয়া চেকে ব্যাংকের চার্জ হয় না'],
    ['a returned cheque edited', (d, id) => (returnCheque(d, id, { date: D3 }), editPayment(d, id, { date: D1, amount: '100', account: CASH })), 'ফেরত আসা চেকের এন্ট্রি সম্পাদনা করা যায় না: বাতিল করে নতুন এন্ট্রি দিন'],
  ];
  for (const [what, rule, message] of cases) {
    const doc = books();
    const p = applyPayment(doc, 'customer', 'c1', { date: D1, amount: '1500', account: 'cheque', chequeNo: '5', chequeDate: D3 });
    assert.throws(() => rule(doc, p.id), { message }, what);
  }
  const doc = books();
  assert.throws(() => applyPayment(doc, 'customer', 'c1', { date: D1, amount: '100', account: 'cheque', chequeNo: ' ' }), { message: 'চেক নম্বর দিন' });
  assert.equal(doc.customers[0].due, 5000, 'refused: nothing changed');
});

test('a sale paid by cheque, and a cheque the mill writes that passes from its bank and comes back', () => {
  const doc = books();
  const b = bank(doc);
  const s = applySale(doc, { date: D1, customer: 'রহিম', product: 'সেগুন', pieces: '1', cft: '2', rate: '1000', paid: '2000', account: 'cheque', chequeNo: '4411', chequeBank: 'ইসলামী ব্যাংক', chequeDate: D1 });
  fresh(doc);
  assert.equal(doc.customers[0].due, 5000, 'paid in full by the cheque');
  assert.equal(balances(doc, D3)[CASH], balances(books(), D3)[CASH], 'no cash moved');
  assert.equal(moneySummary(doc, D3).chequesWaiting, 1);
  depositCheque(doc, s.id, { date: D2, account: b });
  clearCheque(doc, s.id, { date: D3 });
  fresh(doc);
  assert.equal(balances(doc, D3)[b], 12000);
  returnCheque(doc, s.id, { date: D4, charge: '50' });
  fresh(doc);
  assert.equal(doc.customers[0].due, 7000, 'the cheque is owed again');
  assert.equal(balances(doc, D4)[b], 9950);
  cancelRecord(doc, 'sales', s.id, D4);
  fresh(doc);
  assert.equal(doc.customers[0].due, 5000, 'the sale cancelled: all of it given back');
  assert.equal(balances(doc, D4)[b], 10000);
  assert.throws(() => applySale(books(), { date: D1, customer: 'রহিম', product: 'সেগুন', pieces: '1', cft: '1', rate: '1000', paid: '0', account: 'cheque', chequeNo: '1' }), { message: 'চেকে পরিশোধের পরিমাণ দিন' });

  const sup = books();
  const q = applyPayment(sup, 'supplier', 'sp1', { date: D2, amount: '3000', account: 'cheque', chequeNo: '1', chequeDate: D3 });
  assert.throws(() => depositCheque(sup, q.id, { date: D2, account: bank(sup) }), Error, 'the mill deposits no cheque of its own');
  clearCheque(sup, q.id, { date: D3, account: bank(sup) });
  fresh(sup);
  assert.equal(balances(sup)[bank(sup)], 7000, 'passed from the bank');
  assert.equal(sup.suppliers[0].due, 5000);
  returnCheque(sup, q.id, { date: D4, charge: '20' });
  fresh(sup);
  assert.equal(sup.suppliers[0].due, 8000, 'the supplier is owed again');
  assert.equal(balances(sup, D4)[bank(sup)], 9980);
});

// Books of before returns were movements: a bounced cheque is cancelled, the due already back.
test('a cheque bounced in books of before still reads as it did', () => {
  const doc = books();
  const p = applyPayment(doc, 'customer', 'c1', { date: D1, amount: '1500', account: 'cheque', chequeNo: '9', chequeDate: D3 });
  Object.assign(p, { chequeState: 'bounced', bouncedOn: D3, bounceReason: 'তহবিল নেই', cancelled: D3 });
  doc.customers[0].due = 5000;
  fresh(doc);
  assert.equal(balances(doc)[bank(doc)], 10000);
  assert.equal(moneySummary(doc, D3).chequesWaiting, 0);
  assert.throws(() => returnCheque(doc, p.id, { date: D4 }), Error);
});

test('a drawer count records the difference and the next day opens on the counted figure', () => {
  assert.deepEqual(countNotes({ note1000: '2', note500: '1', note20: '3', note1: '7', note5: '' }), { total: 2567, pieces: { 1000: 2, 500: 1, 20: 3, 1: 7 } });
  const cases = [
    ['short, typed', { counted: '2500' }, 2500, -100],
    ['over, by notes', { note1000: '2', note500: '1', note100: '2' }, 2700, 100],
    ['matching', { counted: '2600' }, 2600, 0],
  ];
  for (const [what, values, counted, difference] of cases) {
    const doc = books();
    fresh(doc);
    const m = applyDrawerCount(doc, { date: D2, note: 'সন্ধ্যা', ...values });
    assert.equal(m.book, 2600, what);
    assert.equal(m.counted, counted, what);
    assert.equal(m.amount, difference, what);
    const made = fresh(doc);
    assert.equal(balanceAfter(made, CASH, D2), counted, `${what}: the day closes on the count`);
    assert.equal(cashBook(made, CASH, { from: D3, to: D3 }).opening, counted, `${what}: the next day opens on it`);
  }
});

test('a cash book printed or exported keeps hostile texts as texts', () => {
  const doc = books();
  const evil = '=HYPERLINK("x")<img src=x onerror=alert(1)>"';
  applyMoneyMove(doc, { type: 'income', date: D3, amount: '10', account: wallet(doc), ref: evil, note: evil });
  const made = fresh(doc);
  const csv = cashBookCSV(doc, cashBook(made, null, { from: D3, to: D3 }));
  const cell = `"'=HYPERLINK(""x"")<img src=x onerror=alert(1)>"""`;
  assert.equal(csv.split(cell).length - 1, 2, csv);
});

test('books from before the accounts are not repaired by normalize; the first money rule adds its list as a patch', () => {
  const doc = oldBooks();
  assert.equal('moneyAccounts' in doc || 'moneyMoves' in doc, false, 'normalize leaves the later lists out');
  assert.equal(normalize(doc), false, 'so the first save is not a whole one');
  for (const rule of [
    (b) => applyMoneyAccount(b, { kind: 'wallet', name: 'নগদ', opening: '0' }),
    (b) => applyMoneyMove(b, { type: 'ownerIn', date: D3, amount: '100', account: CASH }),
    (b) => applyDrawerCount(b, { date: D3, counted: '10' }),
  ]) {
    const books = oldBooks();
    const before = JSON.parse(JSON.stringify(books));
    const change = recordChange(books);
    rule(change.view);
    change.finish();
    assert.equal(change.whole, false);
    assert.deepEqual(applyPatch(before, JSON.parse(JSON.stringify(patchOps(change.ops)))), JSON.parse(JSON.stringify(books)));
  }
});

// The edit of a transfer, the owner's money and other income is one change
// that ends where cancelling the record and saving the edited one would:
// every account's balance at the end of each day the same, the record under
// its id and in its place.
test('an edit of a transfer, the owner\'s money or other income equals a cancel and then a save', () => {
  const cases = [
    ['transfer: other accounts, day and fee', { type: 'transfer', date: D2, amount: '1000', fee: '10', from: CASH, to: 'bank' }, { date: D3, amount: '400', fee: '4', from: 'wallet', to: CASH, ref: 'TRX7' }],
    ['owner\'s investment: another account', { type: 'ownerIn', date: D2, amount: '5000', account: CASH }, { date: D2, amount: '4500', account: 'bank' }],
    ['owner\'s withdrawal: another day', { type: 'ownerOut', date: D3, amount: '300', account: 'bank' }, { date: D1, amount: '300', account: 'bank', note: 'বাজার' }],
    ['other income: the amount', { type: 'income', date: D2, amount: '80', account: 'wallet' }, { date: D2, amount: '120.5', account: 'wallet' }],
  ];
  const ids = (b, v) => Object.fromEntries(Object.entries(v).map(([k, x]) => [k, x === 'bank' ? bank(b) : x === 'wallet' ? wallet(b) : x]));
  const all = (doc) => {
    fresh(doc);
    return [D1, D2, D3].map((day) => balances(doc, day));
  };
  for (const [what, saved, edited] of cases) {
    const doc = books();
    applyMoneyMove(doc, { type: 'income', date: D1, amount: '1', account: CASH });
    const m = applyMoneyMove(doc, ids(doc, saved));
    applyMoneyMove(doc, { type: 'income', date: D1, amount: '2', account: CASH });
    const place = doc.moneyMoves.indexOf(m);
    const twin = JSON.parse(JSON.stringify(doc));

    const e = editMoneyMove(doc, m.id, ids(doc, edited));
    assert.equal(e.id, m.id, what);
    assert.equal(doc.moneyMoves.indexOf(e), place, `${what}: in its place`);
    assert.equal(doc.moneyMoves.length, 3, `${what}: no record added`);

    cancelRecord(twin, 'moneyMoves', m.id, D3);
    applyMoneyMove(twin, { ...ids(twin, edited), type: saved.type });
    assert.deepEqual(all(doc), all(twin), `${what}: balances as a cancel and a save`);
    assert.equal(fresh(doc) && dashboardFigures().expenses, fresh(twin) && dashboardFigures().expenses, `${what}: expenses as a cancel and a save`);
  }
});

test('a refused edit says why and changes nothing', () => {
  const closeWallet = (b) => emptyAndClose(b, wallet(b), D3);
  // [what, what is done first, the edit refused]
  const cases = [
    ['to the same account', null, (b, t) => editMoneyMove(b, t.id, { date: D3, amount: '10', from: CASH, to: CASH })],
    ['no amount', null, (b, t) => editMoneyMove(b, t.id, { date: D3, amount: '0', from: CASH, to: bank(b) })],
    ['a negative fee', null, (b, t) => editMoneyMove(b, t.id, { date: D3, amount: '10', fee: '-1', from: CASH, to: bank(b) })],
    ['an account that is not there', null, (b, t, o) => editMoneyMove(b, o.id, { date: D3, amount: '10', account: 'AC-none' })],
    ['a closed account it did not use', closeWallet, (b, t, o) => editMoneyMove(b, o.id, { date: D3, amount: '10', account: wallet(b) })],
    ['a cancelled record', (b, t) => cancelRecord(b, 'moneyMoves', t.id, D3), (b, t) => editMoneyMove(b, t.id, { date: D3, amount: '10', from: CASH, to: bank(b) })],
    ['a drawer count', (b) => applyDrawerCount(b, { date: D3, counted: '10' }), (b) => editMoneyMove(b, b.moneyMoves[0].id, { date: D3, amount: '10' })],
    ['a record that is not there', null, (b) => editMoneyMove(b, 'MV-none', { date: D3, amount: '10' })],
  ];
  for (const [what, first, edit] of cases) {
    const doc = books();
    const t = applyMoneyMove(doc, { type: 'transfer', date: D2, amount: '100', fee: '2', from: CASH, to: bank(doc) });
    const o = applyMoneyMove(doc, { type: 'ownerIn', date: D2, amount: '100', account: CASH });
    if (first) first(doc, t, o);
    const before = JSON.stringify(doc);
    assert.throws(() => edit(doc, t, o), (err) => err instanceof Error && err.message.length > 0, what);
    assert.equal(JSON.stringify(doc), before, what);
  }
  // A transfer from an account since closed can still be edited, keeping it.
  const doc = books();
  const t = applyMoneyMove(doc, { type: 'transfer', date: D2, amount: '100', from: wallet(doc), to: CASH });
  emptyAndClose(doc, wallet(doc), D3);
  assert.equal(editMoneyMove(doc, t.id, { date: D2, amount: '90', from: wallet(doc), to: CASH }).amount, 90);
});

// A transfer's fee is an expense wherever expenses are summed, once: the
// dashboard (following the change), the reports, the expenses file; the
// cash book shows it leaving the account it came from. Edit and cancel take
// it back.
test('a transfer\'s fee counts as an expense once, and its edit and cancel take it back', () => {
  const doc = books();
  setBooks(doc);
  const expenses = () => ({ dashboard: dashboardFigures().expenses, reports: reportFigures(doc).expenses, file: csvOf('expenses', csvRecords(doc, 'expenses'), { from: null, to: null }).split('\n').length - 1 });
  const step = (rule) => {
    const change = recordChange(doc);
    const out = rule(change.view);
    change.finish();
    bumpBooksVersion();
    followChange(change);
    return out;
  };
  bumpBooksVersion();
  const base = expenses();
  assert.deepEqual(base, { dashboard: 150, reports: 150, file: 1 });
  const t = step((b) => applyMoneyMove(b, { type: 'transfer', date: D3, amount: '1000', fee: '18.5', from: wallet(b), to: CASH, note: 'ক্যাশ আউট' }));
  assert.deepEqual(expenses(), { dashboard: 168.5, reports: 168.5, file: 2 }, 'saved');
  const csv = csvOf('expenses', csvRecords(doc, 'expenses'), { from: D3, to: D3 });
  assert.match(csv, /"2026-12-03","ট্রান্সফার চার্জ","বিকাশ 01711000000 → ক্যাশ","18.5","ক্যাশ আউট"/);
  const day = cashBook(fresh(doc), null, { from: D3, to: D3 });
  assert.deepEqual(day.totals.expense, { in: 0, out: 18.5 }, 'the cash book shows the fee once');
  assert.deepEqual(day.totals.transfer, { in: 1000, out: 1000 });

  step((b) => editMoneyMove(b, t.id, { date: D3, amount: '1000', fee: '5', from: wallet(b), to: CASH }));
  assert.deepEqual(expenses(), { dashboard: 155, reports: 155, file: 2 }, 'edited');
  step((b) => cancelRecord(b, 'moneyMoves', t.id, D3));
  assert.deepEqual(expenses(), base, 'cancelled');
  const margin = dashboardFigures().margin;
  bumpBooksVersion();
  assert.equal(dashboardFigures().margin, margin, 'followed as made anew');
});

// Days the kept figures had not seen before go into their place in the
// order, so the balances of every day, read after the change, are those of
// figures made anew.
test('a change on a day not seen before keeps the days in order', () => {
  const days = ['2026-11-30', '2026-12-01', '2026-12-02', '2026-12-05'];
  for (const date of ['2026-11-29', '2026-12-01', '2026-12-04', '2026-12-09']) {
    const doc = books();
    applyMoneyMove(doc, { type: 'income', date: D2, amount: '5', account: CASH });
    const made = fresh(doc);
    balanceAfter(made, CASH, D3); // the days put in order before the change
    const change = recordChange(doc);
    applyMoneyMove(change.view, { type: 'ownerIn', date, amount: '700', account: bank(doc) });
    change.finish();
    bumpBooksVersion();
    followMoney(change);
    assert.equal(moneyBook(doc), made, `${date}: followed, not made anew`);
    const seen = () => [...days, date].map((d) => [balanceBefore(moneyBook(doc), null, d), balanceAfter(moneyBook(doc), bank(doc), d), cashBook(moneyBook(doc), null, { from: d, to: '2026-12-31' }).rows.length]);
    const followed = seen();
    bumpBooksVersion();
    assert.deepEqual(followed, seen(), date);
  }
});

test('how a record was paid, as paper says it', () => {
  const doc = books();
  const cases = [
    [{}, 'ক্যাশ'],
    [{ account: wallet(doc), ref: '9AB3KX21' }, 'বিকাশ 01711000000 (TrxID 9AB3KX21)'],
    [{ account: bank(doc), ref: 'SL-77' }, 'সোনালী ব্যাংক 0012 (স্লিপ SL-77)'],
    [{ method: 'cheque', chequeNo: '778812', chequeBank: 'ডাচ-বাংলা' }, 'চেক 778812, ডাচ-বাংলা'],
  ];
  for (const [record, words] of cases) assert.equal(paidByText(doc, record), words, JSON.stringify(record));
});

// Old books started on D2 with what is there "today" (D3): the drawer holds
// 5000 and a new bank 20000. The D1 records stay in their lists and count
// nowhere; the drawer's opening on D2 is 5000 less D2's net of 1300.
test('old books started on a day: the balances before and after it, the records before it kept', () => {
  const restore = freezeClock(D3 + 'T10:00:00');
  try {
    const doc = oldBooks();
    assert.equal(needsBookStart(doc), true);
    const change = recordChange(doc);
    applyBookStart(change.view, { start: D2, cash: '5000', newKind1: 'bank', newName1: 'সোনালী ব্যাংক', newNumber1: '0012', newAmount1: '20000', newName2: '  ', newAmount2: '99' });
    change.finish();
    assert.equal(needsBookStart(doc), false, 'asked once');
    assert.equal(doc.sales.length, 2, 'the records before the start stay');
    const made = fresh(doc);
    const bankId = doc.moneyAccounts.find((a) => a.kind === 'bank').id;
    const cases = [
      [CASH, D1, 0, 0],
      [CASH, D2, 0, 5000],
      [CASH, D3, 5000, 5000],
      [bankId, D1, 0, 0],
      [bankId, D2, 0, 20000],
    ];
    for (const [account, day, opening, closing] of cases) {
      assert.equal(balanceBefore(made, account, day), opening, `${account} ${day} opening`);
      assert.equal(balanceAfter(made, account, day), closing, `${account} ${day} closing`);
    }
    assert.equal(doc.moneyAccounts.length, 2, 'a blank name makes no account');
    assert.deepEqual(cashBook(made, CASH, { from: D1, to: D1 }).rows, []);
    assert.deepEqual(moneySummary(doc, D3), { cash: 5000, bank: 20000, wallet: 0, chequesWaiting: 0, chequesDue: 0 });
    // An edit or a cancel of a record before the start moves no balance.
    const edit = recordChange(doc);
    editSale(edit.view, 's1', { date: D1, customer: 'রহিম', product: 'সেগুন', pieces: '1', cft: '3', rate: '1000', paid: '3000', invoice: 'INV-1' });
    cancelRecord(edit.view, 'logs', 'l1', D3);
    edit.finish();
    bumpBooksVersion();
    followMoney(edit);
    assert.deepEqual(moneySummary(doc, D3), { cash: 5000, bank: 20000, wallet: 0, chequesWaiting: 0, chequesDue: 0 });
    // A record dated on or after the start counts from its day.
    applyExpense(doc, { date: D3, category: 'পরিবহন', title: 'ভ্যান', amount: '500', note: '' });
    assert.equal(balanceAfter(fresh(doc), CASH, D3), 4500);
  } finally {
    restore();
  }
});

test('a start refused: a day after today, a negative amount; nothing changes', () => {
  const restore = freezeClock(D2 + 'T10:00:00');
  try {
    const cases = [
      [{ start: D3, cash: '10' }, 'শুরুর দিন আজকের পরে হতে পারে না'],
      [{ start: 'কাল', cash: '10' }, 'শুরুর দিন আজকের পরে হতে পারে না'],
      [{ start: D1, cash: '-1' }, NEGATIVE],
      [{ start: D1, cash: '1', newName1: 'বিকাশ', newKind1: 'wallet', newAmount1: '-5' }, NEGATIVE],
    ];
    for (const [values, message] of cases) {
      const doc = oldBooks();
      const before = copy(doc);
      assert.throws(() => applyBookStart(doc, values), { message }, JSON.stringify(values));
      assert.deepEqual(copy(doc), before);
    }
  } finally {
    restore();
  }
});

// D1: the bank opens with 10000; a sale paid 1000 and a collection of 700
// come in, a purchase pays 400; 500 go from the drawer to the bank with a
// fee of 5. Across all accounts the transfer and the opening are no money in.
test('totals without own transfers and openings; an account opened on the first day opens the range', () => {
  const doc = books();
  applyMoneyMove(doc, { type: 'transfer', date: D1, amount: '500', fee: '5', from: 'cash', to: bank(doc) });
  const made = fresh(doc);
  const cases = [
    ['all, D1', null, D1, { opening: 10000, totalIn: 1700, totalOut: 405, closing: 11295, apart: { opening: { in: 10000, out: 0 }, transfer: { in: 500, out: 500 } } }],
    ['bank, D1', bank(doc), D1, { opening: 10000, totalIn: 500, totalOut: 0, closing: 10500, apart: { opening: { in: 10000, out: 0 } } }],
    ['drawer, D1', CASH, D1, { opening: 0, totalIn: 1700, totalOut: 905, closing: 795, apart: {} }],
    ['all, D2', null, D2, { opening: 11295, totalIn: 2000, totalOut: 700, closing: 12595, apart: {} }],
    ['all, whole books', null, null, { opening: 10000, totalIn: 3700, totalOut: 1105, closing: 12595, apart: { opening: { in: 10000, out: 0 }, transfer: { in: 500, out: 500 } } }],
  ];
  for (const [what, account, day, want] of cases) {
    const book = cashBook(made, account, { from: day, to: day });
    const { opening, totalIn, totalOut, closing, apart } = book;
    assert.deepEqual({ opening, totalIn, totalOut, closing, apart }, want, what);
    assert.ok(!book.rows.some((r) => r.kind === 'opening'), `${what}: the opening is no row`);
    assert.equal(book.rows.length ? book.rows[book.rows.length - 1].balance : opening, closing, what);
  }
  // An account opened after the range's first day shows its opening as a row, apart from money in.
  const later = cashBook(made, null, { from: '2026-11-30', to: D1 });
  assert.equal(later.opening, 0);
  assert.deepEqual(later.rows.filter((r) => r.kind === 'opening').map((r) => r.amount), [10000]);
  assert.equal(later.totalIn, 1700);
  assert.deepEqual(moneyByKind(made, { from: D1, to: D1 }).apart, cases[0][3].apart);
  // The file's closing line sums as the page does; the own money follows it apart.
  const csv = cashBookCSV(doc, cashBook(made, null, { from: D1, to: D1 })).trim().split('\r\n');
  assert.match(csv.find((l) => l.includes('Closing')), /,1700,405,11295$/);
  assert.ok(csv.includes('"","","ট্রান্সফার (not in the totals)","","","",500,500,""'), csv.join('\n'));
});

// The drawer counted on D2 (book 2600); then an expense of 100 on D1 and a
// sale on D3. Only the change on or before the count's day makes it stale.
test('a drawer count whose day changed afterwards is stale, with the book as it is now', () => {
  const doc = oldBooks();
  const count = applyDrawerCount(doc, { date: D2, counted: '2500', at: '2026-12-02T18:00:00Z' });
  assert.equal(count.book, 2600);
  assert.equal(staleCount(fresh(doc), count), null, 'fresh count');
  applyExpense(doc, { date: D3, category: 'পরিবহন', title: 'পরের দিন', amount: '70', note: '' });
  assert.equal(staleCount(fresh(doc), count), null, 'a later day changes nothing');
  const second = applyDrawerCount(doc, { date: D2, counted: '2500', at: '2026-12-02T19:00:00Z' });
  assert.equal(staleCount(fresh(doc), count), null, 'a second count the same day');
  assert.equal(staleCount(fresh(doc), second), null);
  applyExpense(doc, { date: D1, category: 'পরিবহন', title: 'ভুলে যাওয়া', amount: '100', note: '' });
  const made = fresh(doc);
  assert.deepEqual(staleCount(made, count), { bookNow: 2500 });
  assert.deepEqual(staleCount(made, second), { bookNow: 2400 });
  cancelRecord(doc, 'moneyMoves', count.id, D3);
  assert.equal(staleCount(fresh(doc), count), null, 'a cancelled count');
});

// The paper book of the whole books over all accounts: each day opens on
// the balances the day before closed on and closes on the book's balances;
// the transfer is one row of two cells; a count on a day that moved nothing
// else is a day of its own.
test('the cash book on paper: per day and per account, as the balances are', () => {
  const doc = books();
  applyMoneyMove(doc, { type: 'transfer', date: D2, amount: '500', fee: '5', from: 'cash', to: bank(doc) });
  applyDrawerCount(doc, { date: D3, counted: '2095', note500: '4', note50: '1' });
  const made = fresh(doc);
  // A day that moved nothing in the account is not printed.
  for (const [account, dates] of [[null, [D1, D2, D3]], [CASH, [D1, D2, D3]], [bank(doc), [D2]]]) {
    const book = cashBook(made, account, {});
    const paper = cashBookPaper(made, doc, book);
    assert.deepEqual(paper.days.map((d) => d.date), dates, String(account));
    // The first day opens with the accounts opened on it.
    const first = { cash: 0, [bank(doc)]: 10000, [wallet(doc)]: 0 };
    if (dates[0] === D1) assert.deepEqual(paper.days[0].opening, account ? { [account]: first[account] } : first);
    for (const [k, d] of paper.days.entries()) {
      for (const id of paper.accounts) {
        if (k) assert.equal(d.opening[id], balanceBefore(made, id, d.date), `${account} ${d.date} ${id} opening`);
        assert.equal(d.closing[id], balanceAfter(made, id, d.date), `${account} ${d.date} ${id} closing`);
      }
    }
    const transfer = paper.days.find((d) => d.date === D2).rows.filter((r) => r.kind === 'transfer');
    assert.equal(transfer.length, 1);
    if (!account) assert.deepEqual(transfer[0].cells, { cash: -500, [bank(doc)]: 500 });
    if (account === bank(doc)) assert.equal(transfer[0].party, '← ক্যাশ');
  }
  const count = cashBookPaper(made, doc, cashBook(made, CASH, { from: D3, to: D3 })).days[0].rows[0];
  assert.deepEqual(count.count, { notes: [[500, 4], [50, 1]], counted: 2050, book: 2095, difference: -45 });
});
