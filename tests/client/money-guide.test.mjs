// What a money dialog starts on and says before it saves: the account per
// kind of entry, where the money goes, the warning before an account goes
// below zero; a cheque only with its number; closing an account that holds
// money.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { normalize } from '../../web/src/core/document.js';
import { CASH, accountName } from '../../web/src/rules/accounts.js';
import { CHEQUE_NO_ERROR, applyMoneyAccount, applyMoneyMove } from '../../web/src/rules/money.js';
import { accountBalanceNow, belowZeroWarning, defaultAccount, moneyGuide, readMoneyDefaults, whereMoneyGoes } from '../../web/src/rules/money-guide.js';
import { applyExpense } from '../../web/src/rules/operations.js';
import { applyPayment } from '../../web/src/rules/people.js';
import { applySettingsForm } from '../../web/src/rules/settings.js';
import { copy } from './rule-fixtures.mjs';

const D1 = '2027-01-03';
const D2 = '2027-01-04';

// The drawer holds 5,000 from D1; a bKash wallet 1,200; a নগদ wallet and a
// bank closed at zero.
function books() {
  const doc = { version: 2, settings: {}, customers: [{ id: 'c1', name: 'রহিম', due: 9000 }], suppliers: [{ id: 'sp1', name: 'বন ভাণ্ডার', due: 8000 }], expenses: [] };
  normalize(doc);
  applyMoneyAccount(doc, { opening: '5000', openingDate: D1 }, CASH);
  applyMoneyAccount(doc, { kind: 'wallet', name: 'বিকাশ', number: '', opening: '1200', openingDate: D1 });
  applyMoneyAccount(doc, { kind: 'wallet', name: 'নগদ', number: '01811', opening: '0', openingDate: D1 });
  const bank = applyMoneyAccount(doc, { kind: 'bank', name: 'সোনালী ব্যাংক', number: '', opening: '0', openingDate: D1 });
  applyMoneyAccount(doc, { ...bank, closed: true }, bank.id);
  return doc;
}
const id = (doc, name) => doc.moneyAccounts.find((a) => a.name === name).id;

test('each kind of entry starts on the drawer or the open account the owner set for it, never a cheque', () => {
  const doc = books();
  const bkash = id(doc, 'বিকাশ');
  assert.equal(defaultAccount(doc, 'sale'), CASH, 'nothing set');
  const form = { moneyDefault_sale: bkash, moneyDefault_collection: 'cheque', moneyDefault_supplier: id(doc, 'সোনালী ব্যাংক'), moneyDefault_wage: 'AC-gone', moneyDefault_expense: '' };
  applySettingsForm(doc, form, '');
  // [kind, account it starts on]: a cheque, a closed account, one not there
  // and an empty choice all start on the drawer.
  const cases = [['sale', bkash], ['collection', CASH], ['supplier', CASH], ['wage', CASH], ['expense', CASH], ['log', CASH]];
  for (const [kind, want] of cases) assert.equal(defaultAccount(doc, kind), want, kind);
  // A set account closed later sends its kind back to the drawer.
  doc.moneyAccounts.find((a) => a.id === bkash).closed = true;
  assert.equal(defaultAccount(doc, 'sale'), CASH);
  // A settings form without the choices keeps them.
  const kept = copy(doc.settings.moneyDefaults);
  applySettingsForm(doc, { businessName: 'মিল' }, '');
  assert.deepEqual(doc.settings.moneyDefaults, kept);
  assert.deepEqual(readMoneyDefaults(doc, {}), { sale: CASH, collection: CASH, supplier: CASH, wage: CASH, expense: CASH, log: CASH });
});

test('the line and the toast say where money goes when it is not the drawer', () => {
  const doc = books();
  // [account, amount (in positive), text]
  const cases = [
    [CASH, 23058, ''],
    [id(doc, 'বিকাশ'), 23058, 'বিকাশে জমা ২৩,০৫৮ ৳'],
    [id(doc, 'বিকাশ'), -500, 'বিকাশ থেকে পরিশোধ ৫০০ ৳'],
    [id(doc, 'নগদ'), 700, 'নগদ (ওয়ালেট)-এ জমা ৭০০ ৳ (01811)'],
    [id(doc, 'বিকাশ'), 0, ''],
  ];
  for (const [account, amount, want] of cases) assert.equal(whereMoneyGoes(doc, account, amount), want, want);
  // নগদ the wallet never reads as cash, wherever its name is written.
  assert.equal(accountName(doc, id(doc, 'নগদ')), 'নগদ (ওয়ালেট) 01811');
  assert.equal(accountName(doc, CASH), 'ক্যাশ');
  assert.equal(doc.moneyAccounts.find((a) => a.name === 'নগদ').name, 'নগদ', 'the stored name stays');
  // A cheque moves nothing now, so it says nothing.
  assert.equal(moneyGuide(doc, { kind: 'collection', account: 'cheque', cheque: true, amount: 900, date: D2 }).where, '');
});

test('a save that would take an account below zero warns, and only then', () => {
  const doc = books();
  const bkash = id(doc, 'বিকাশ');
  const expense = applyExpense(doc, { date: D2, category: 'x', title: 'তেল', amount: '1000', account: bkash });
  // bKash holds 200 after the expense; the drawer 5,000.
  // [what, entry, warns]
  const cases = [
    ['an expense within the drawer', { kind: 'expense', account: CASH, amount: 5000, date: D2 }, false],
    ['an expense above the drawer', { kind: 'expense', account: CASH, amount: 5000.5, date: D2 }, true],
    ['a payment above the wallet', { kind: 'supplier', account: bkash, amount: 201, date: D2 }, true],
    ['a sale into the wallet', { kind: 'sale', account: bkash, amount: 99999, date: D2 }, false],
    ['the expense edited down', { kind: 'expense', account: bkash, amount: 1200, date: D2, old: expense }, false],
    ['the expense edited up past the wallet', { kind: 'expense', account: bkash, amount: 1201, date: D2, old: expense }, true],
    ['a cheque written above the drawer', { kind: 'supplier', account: 'cheque', cheque: true, amount: 8000, date: D2 }, false],
    // Backdated before the opening: the drawer held nothing that day.
    ['an expense before the drawer opened', { kind: 'expense', account: CASH, amount: 10, date: '2027-01-01' }, true],
  ];
  for (const [what, entry, warns] of cases) {
    const { warning } = moneyGuide(doc, entry);
    assert.equal(warning !== '', warns, what);
    if (warns) assert.match(warning, /শূন্যের নিচে নামবে .*তবুও সংরক্ষণ করা যাবে/, what);
  }
  assert.match(belowZeroWarning(doc, bkash, -300, D2), /বিকাশ শূন্যের নিচে নামবে \(-১০০ ৳\)/);
});

test('a cheque needs its number', () => {
  const doc = books();
  const before = JSON.stringify(doc);
  const cheque = { date: D2, amount: '900', note: '', account: 'cheque', chequeBank: 'সোনালী', chequeDate: D2 };
  assert.throws(() => applyPayment(doc, 'customer', 'c1', { ...cheque, chequeNo: '  ' }), new RegExp(CHEQUE_NO_ERROR));
  assert.equal(JSON.stringify(doc), before);
  assert.equal(applyPayment(doc, 'customer', 'c1', { ...cheque, chequeNo: '004512' }) !== undefined, true);
});

test('an account that holds money closes only once its money is moved', () => {
  const doc = books();
  const bkash = id(doc, 'বিকাশ');
  const wallet = () => doc.moneyAccounts.find((a) => a.id === bkash);
  const before = JSON.stringify(doc);
  assert.throws(() => applyMoneyAccount(doc, { ...wallet(), closed: true }, bkash), /এখনো ১,২০০ ৳ আছে — বন্ধ করার আগে টাকাটা অন্য হিসাবে ট্রান্সফার করুন/);
  assert.equal(JSON.stringify(doc), before, 'refused, nothing changed');
  // The same edit that brings the opening to zero may close it.
  assert.equal(applyMoneyAccount(doc, { ...wallet(), opening: '0', closed: true }, bkash).closed, true);
  applyMoneyAccount(doc, { ...wallet(), opening: '1200', closed: false }, bkash);
  applyMoneyMove(doc, { type: 'transfer', date: D2, amount: '1200', from: bkash, to: CASH });
  assert.equal(accountBalanceNow(doc, bkash), 0);
  assert.equal(applyMoneyAccount(doc, { ...wallet(), closed: true }, bkash).closed, true);
  // A closed account edited again (its name) is not asked again.
  assert.equal(applyMoneyAccount(doc, { ...wallet(), name: 'বিকাশ ২', closed: true }, bkash).name, 'বিকাশ ২');
});

test('money dated before the cash book starts is held by no account, for closing and for the warning', () => {
  const doc = books();
  const bkash = id(doc, 'বিকাশ');
  const old = applyExpense(doc, { date: '2026-06-01', category: 'x', title: 'পুরনো', amount: '1200', account: bkash });
  assert.equal(accountBalanceNow(doc, bkash), 0, 'before the start: the old expense counts');
  doc.moneyAccounts.find((a) => a.id === CASH).start = D1;
  assert.equal(accountBalanceNow(doc, bkash), 1200, 'after the start is set: it counts nowhere');
  // Editing the old record up takes nothing it had given back.
  assert.equal(moneyGuide(doc, { kind: 'expense', account: bkash, amount: 1300, date: '2026-06-01', old }).warning, '');
});
