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
import { CASH } from '../../web/src/rules/accounts.js';
import { accountBalances, balanceAfter, balanceBefore, cashBook, followMoney, moneyBook, moneyByKind, moneySummary } from '../../web/src/rules/cashbook.js';
import { cancelRecord } from '../../web/src/rules/corrections.js';
import { dashboardFigures, followChange } from '../../web/src/rules/dashboard.js';
import { cashBookCSV, csvOf, csvRecords } from '../../web/src/rules/exports.js';
import { applyDrawerCount, applyMoneyAccount, applyMoneyMove, bounceCheque, clearCheque, countNotes, editMoneyMove } from '../../web/src/rules/money.js';
import { applyExpense, applyLogPurchase } from '../../web/src/rules/operations.js';
import { reportFigures } from '../../web/src/rules/reports.js';
import { applyPayment, applyWage, editPayment, editWage } from '../../web/src/rules/people.js';
import { applySale, editSale } from '../../web/src/rules/trade.js';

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
    const { totals, totalIn, totalOut } = cashBook(made, null, range);
    assert.deepEqual(moneyByKind(made, range), { totals, totalIn, totalOut }, JSON.stringify(range));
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
    ['a closed account', (b) => {
      applyMoneyAccount(b, { ...b.moneyAccounts.find((a) => a.kind === 'wallet'), closed: true }, wallet(b));
      applyExpense(b, { date: D3, category: 'x', title: 'y', amount: '1', account: wallet(b) });
    }],
    ['no amount', (b) => applyMoneyMove(b, { type: 'income', date: D3, amount: '0', account: CASH })],
  ];
  for (const [what, rule] of cases) {
    const doc = books();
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

test('a cheque received, cleared and bounced: the due and the bank at each step', () => {
  const doc = books();
  const due = () => doc.customers[0].due;
  const bankNow = () => balances(doc)[bank(doc)];
  const [due0, bank0] = [due(), bankNow()];
  const p = applyPayment(doc, 'customer', 'c1', { date: D1, amount: '1500', account: 'cheque', chequeBank: 'ডাচ-বাংলা', chequeNo: '778812', chequeDate: D3 });
  fresh(doc);
  assert.equal(due(), due0 - 1500, 'the due falls when the cheque is recorded');
  assert.equal(bankNow(), bank0, 'the cheque is in no account yet');
  assert.equal(moneySummary(doc, D3).chequesWaiting, 1);
  assert.equal(moneySummary(doc, D3).chequesDue, 1);
  assert.equal(moneySummary(doc, D2).chequesDue, 0, 'dated ahead: not due yet');

  const cleared = JSON.parse(JSON.stringify(doc));
  clearCheque(cleared, p.id, { date: D3, account: bank(cleared) });
  fresh(cleared);
  assert.equal(balances(cleared)[bank(cleared)], bank0 + 1500, 'cleared: in the bank');
  assert.equal(balances(cleared, D2)[bank(cleared)], bank0, 'on the day it cleared, not before');
  assert.equal(moneySummary(cleared, D3).chequesWaiting, 0);
  assert.throws(() => bounceCheque(cleared, p.id, { date: D3, reason: 'x' }), Error, 'a cleared cheque cannot bounce');

  bounceCheque(doc, p.id, { date: D3, reason: 'তহবিল নেই' });
  fresh(doc);
  assert.equal(due(), due0, 'bounced: the due is back');
  assert.equal(bankNow(), bank0);
  assert.equal(doc.payments[0].bounceReason, 'তহবিল নেই');
  assert.ok(doc.payments[0].cancelled, 'kept, struck through');
  assert.equal(moneySummary(doc, D3).chequesWaiting, 0);

  // From the other side: a cheque given to a supplier leaves the bank when cleared.
  const sup = books();
  const q = applyPayment(sup, 'supplier', 'sp1', { date: D2, amount: '3000', account: 'cheque', chequeNo: '1', chequeDate: D3 });
  clearCheque(sup, q.id, { date: D3, account: bank(sup) });
  fresh(sup);
  assert.equal(balances(sup)[bank(sup)], bank0 - 3000);
  assert.equal(sup.suppliers[0].due, 8000 - 3000);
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
  const closeWallet = (b) => applyMoneyAccount(b, { ...b.moneyAccounts.find((a) => a.kind === 'wallet'), closed: true }, wallet(b));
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
  applyMoneyAccount(doc, { ...doc.moneyAccounts.find((a) => a.kind === 'wallet'), closed: true }, wallet(doc));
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
