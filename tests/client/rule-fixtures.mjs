// What the rule tests share: the small books they start from, the texts of
// the refusals they expect, and three ways to run a rule: on the client's
// own modules as code over `state` (rulesScope), in a booted page
// (inPage), and with the process's clock held (freezeClock); and the saves
// and cancels of each kind of entry over ENTRY_BOOKS.
import assert from 'node:assert/strict';
import { normalize } from '../../web/src/core/document.js';
import { applyMoneyAccount, applyMoneyMove } from '../../web/src/rules/money.js';
import { accountBalanceNow } from '../../web/src/rules/money-guide.js';

export const copy = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

export const NEGATIVE = 'ঋণাত্মক সংখ্যা দেওয়া যাবে না';
export const BAD_SALE = 'সঠিক বিক্রয় তথ্য দিন';
export const NO_STOCK = 'স্টক পর্যাপ্ত নয়';
export const BAD_AMOUNT = 'সঠিক পরিমাণ দিন';

// A customer with a due and a sale behind it, one with none, two kinds of
// wood, a supplier owed and two workers: entries saved and put right.
export const ENTRY_BOOKS = {
  version: 2,
  settings: { lowStock: 5 },
  customers: [
    { id: 'c1', name: 'রহিম', phone: '01711-223344', totalBuy: 1000, due: 100, lastBuy: '2026-09-22' },
    { id: 'c2', name: 'করিম', phone: '01899887766', totalBuy: 0, due: 0, lastBuy: '' },
  ],
  products: [
    { id: 'w1', name: 'সেগুন', code: 'SEG', cft: 10, pieces: 5, saleRate: 2850, image: '' },
    { id: 'w2', name: 'গামারি', code: 'GAM', cft: 100.1, pieces: 50, saleRate: 1450, image: '' },
  ],
  suppliers: [{ id: 'sp1', name: 'বন ভাণ্ডার', totalPurchase: 5000, due: 300.3 }],
  workers: [
    { id: 'wk1', name: 'রফিক', rate: 900, due: 1800, status: 'কর্মরত' },
    { id: 'wk2', name: 'সুমন', rate: 700, due: 0, status: 'কর্মরত' },
  ],
  sales: [
    { id: 's0', invoice: 'INV-2026-101', date: '2026-09-22', customer: 'রহিম', productId: 'w1', product: 'সেগুন', pieces: 1, cft: 1, rate: 1000, total: 1000, paid: 900, due: 100 },
  ],
  logs: [],
  production: [],
  wages: [],
  payments: [],
  expenses: [],
};

// The save of each kind of entry over ENTRY_BOOKS as code over `state`,
// with the form's values of a usual entry; `v` changes any of them.
const values = (v) => JSON.stringify(v);
export const ENTRY_SAVES = {
  sale: (v = {}) => `applySale(state, ${values({ date: '2026-10-01', customer: 'করিম', product: 'গামারি', pieces: '3', cft: '12.5', rate: '1450', paid: '5000', ...v })})`,
  purchase: (v = {}) => `applyLogPurchase(state, ${values({ invoice: 'LOG-1', date: '2026-10-01', supplier: 'বন ভাণ্ডার', wood: 'রেইনট্রি', logs: '4', cft: '40', rate: '1200', paid: '10000', ...v })}, "")`,
  batch: (v = {}) => `applyBatch(state, ${values({ batch: 'BATCH-009', date: '2026-10-01', wood: 'সেগুন', inputCft: '20', outputCft: '14.2', wasteCft: '5.8', product: 'সেগুন', pieces: '9', ...v })}, "")`,
  wage: (v = {}) => `applyWage(state, ${values({ date: '2026-10-01', worker: 'সুমন', days: '2', amount: '1400', paid: '400', note: '', ...v })})`,
  payment: (v = {}) => `applyPayment(state, "customer", "c1", ${values({ date: '2026-10-01', amount: '60', note: '', ...v })})`,
  workerPayment: (v = {}) => `applyPayment(state, "worker", "wk1", ${values({ date: '2026-10-01', amount: '500', note: 'নগদ', ...v })})`,
};
export const ENTRY_KEYS = { sale: 'sales', purchase: 'logs', batch: 'production', wage: 'wages', payment: 'payments', workerPayment: 'payments' };

// Saving and cancelling entries through a runner's `attempt`; a cancel is
// dated `day` unless told.
export function entryRules(attempt, day) {
  return {
    values,
    cancel: (key, id, when = day) => attempt(`cancelRecord(state, ${values(key)}, ${values(id)}, ${values(when)})`),
    // Saves one record and gives its id.
    save(kind, v) {
      const r = attempt(ENTRY_SAVES[kind](v));
      assert.equal(r.error, undefined, kind);
      return r.result.id;
    },
  };
}

// Two customers share a name (the first is charged); one was saved with a
// trailing space, as a phone keyboard leaves it.
export const TRADE_BOOKS = {
  version: 2,
  settings: {},
  customers: [
    { id: 'c1', name: 'রহিম', phone: '017', type: 'ডিলার', totalBuy: 1000, due: 100, lastBuy: '2026-09-22', extra: 'kept' },
    { id: 'c2', name: 'রহিম', totalBuy: 0, due: 0, lastBuy: '' },
    { id: 'c3', name: 'করিম ', totalBuy: 0.1, due: 0.2, lastBuy: '' },
  ],
  products: [
    { id: 'w1', name: 'সেগুন', cft: 10, pieces: 5, saleRate: 2850, image: '' },
    { id: 'w2', name: 'মেহগনি', cft: 100.1, pieces: 50, saleRate: 1900, image: '' },
  ],
  suppliers: [
    { id: 'sp1', name: 'বন ভাণ্ডার', totalPurchase: 5000, due: 300.3 },
    { id: 'sp2', name: 'শূন্য', totalPurchase: 0, due: 0 },
  ],
  sales: [],
  payments: [],
};

// Rules written as code over `state`, run on the client's own modules
// without a page: `state` is the test's copy of the books, and the names
// given are in scope. What a rule returns comes back as plain data.
export function rulesScope(names) {
  let books = null;
  const call = (body) => new Function('state', ...Object.keys(names), body)(books, ...Object.values(names));
  return {
    // Takes a copy of `doc` as the books, repaired as start-up would.
    load(doc) {
      books = copy(doc);
      normalize(books);
    },
    doc: () => copy(books),
    books: () => books,
    // Statements; gives nothing back.
    run(code) {
      call(code);
    },
    // An expression's value, as plain data.
    expr(code) {
      return copy(call(`return (${code});`));
    },
    // An expression run as a rule; a refusal comes back as { error }.
    attempt(code) {
      try {
        const r = call(`return (${code});`);
        return { result: r === undefined ? null : copy(r) };
      } catch (e) {
        return { error: e.message };
      }
    },
  };
}

// The same in a booted page (`app()` gives it once booted), whose `state`
// the books are put in; `load()` puts `books` there.
export function inPage(app, books) {
  return {
    load(doc = books) {
      app().run(`state = ${JSON.stringify(doc)}; normalize();`);
    },
    doc: () => app().json('state'),
    // Runs a rule in the page; a refusal comes back as { error }.
    attempt(code) {
      try {
        return { result: app().json(`(() => { const r = ${code}; return r === undefined ? null : r; })()`) };
      } catch (e) {
        return { error: e.message };
      }
    },
  };
}

// Holds this process's clock at `instant` (for rules that read the year);
// gives the function that lets it run again.
export function freezeClock(instant) {
  const Real = Date;
  const ms = new Real(instant).getTime();
  globalThis.Date = class extends Real {
    constructor(...a) {
      if (a.length) super(...a);
      else super(ms);
    }
    static now() {
      return ms;
    }
  };
  return () => (globalThis.Date = Real);
}

// An account closed the way the owner must close one that holds money: its
// balance moved to the drawer first, then the account closed at zero.
export function emptyAndClose(b, id, day) {
  const held = accountBalanceNow(b, id);
  if (held > 0) applyMoneyMove(b, { type: 'transfer', date: day, amount: String(held), from: id, to: 'cash' });
  if (held < 0) applyMoneyMove(b, { type: 'transfer', date: day, amount: String(-held), from: 'cash', to: id });
  return applyMoneyAccount(b, { ...b.moneyAccounts.find((a) => a.id === id), closed: true }, id);
}
