// The figures over the whole books that the dashboard and the status panel
// show, made once per version of the books and following each change.

import { booksVersion, followTouched, state } from "../core/app-state.js";
import { num, roundTo, sum, today } from "../core/format.js";
import { chequeCharge, transferFee } from "./accounts.js";
import { isCancelled } from "./records.js";

const owed = (p) => Math.max(0, num(p && p.due));
const held = (p) => Math.max(0, -num(p && p.due));

// The figures over the whole books that the dashboard and the status panel
// show, before formatting. Cancelled records count nowhere. Made in one
// pass per version of the books (a change, or books taken from outside),
// so drawing a page again, or both panels at start-up, walks nothing twice.
export let figuresMemo = null;

export function dashboardFigures() {
  const d = today();
  if (figuresMemo && figuresMemo.doc === state && figuresMemo.version === booksVersion && figuresMemo.day === d) return figuresForDay(figuresMemo, d);
  const f = { sales: 0, todaySales: 0, todayCount: 0, logs: 0, logCount: 0, expenses: 0, wages: 0, batches: 0, output: 0 };
  // Sales dated today or later, by day: all that a later day's "today" can
  // take from the sales, so the figures kept for the next start-up hold on
  // every day after this one.
  const salesOn = new Map();
  for (const s of state.sales) {
    if (isCancelled(s)) continue;
    f.expenses += chequeCharge(s);
    const total = num(s.total);
    f.sales += total;
    if (typeof s.date === "string" && s.date >= d) {
      const day = salesOn.get(s.date);
      if (day) {
        day[0] += total;
        day[1]++;
      } else salesOn.set(s.date, [total, 1]);
    }
  }
  for (const l of state.logs) {
    if (isCancelled(l)) continue;
    f.logs += num(l.total);
    f.logCount++;
  }
  for (const e of state.expenses) if (!isCancelled(e)) f.expenses += num(e.amount);
  // A transfer's fee is an expense too (books from before have no list).
  if (Array.isArray(state.moneyMoves)) for (const m of state.moneyMoves) f.expenses += transferFee(m);
  // So is a bank's charge for a cheque that came back.
  for (const p of state.payments) f.expenses += chequeCharge(p);
  for (const w of state.wages) if (!isCancelled(w)) f.wages += num(w.amount);
  for (const p of state.production) {
    if (isCancelled(p)) continue;
    f.batches++;
    f.output += num(p.outputCft);
  }
  const owing = (list) => list.filter((x) => num(x.due) > 0).length;
  Object.assign(f, {
    cost: f.expenses + f.wages,
    volume: sum(state.products, (p) => p.cft),
    pieces: sum(state.products, (p) => p.pieces),
    // A balance below nothing is an advance the party holds, not a due
    // that lowers the others'.
    customerDue: sum(state.customers, owed),
    customerAdvance: sum(state.customers, held),
    customersOwing: owing(state.customers),
    supplierDue: sum(state.suppliers, owed),
    supplierAdvance: sum(state.suppliers, held),
    suppliersOwed: owing(state.suppliers),
  });
  f.margin = f.sales - f.logs - f.cost;
  const made = { doc: state, version: booksVersion, day: d, figures: f, salesOn };
  figuresMemo = made;
  return figuresForDay(made, d);
}

// The figures of `made` (a memo, or figures kept from another start-up) on
// `day`, a day on or after the one they were made on.
export function figuresForDay(made, day) {
  const sold = made.salesOn.get(day) || [0, 0];
  made.figures.todaySales = sold[0];
  made.figures.todayCount = sold[1];
  return made.figures;
}

// Volume per wood type, in order of first appearance; categories compare exactly.
export function stockByWood() {
  const rows = new Map();
  for (const p of state.products) {
    const key = p.category == null ? "" : String(p.category);
    rows.set(key, (rows.get(key) || 0) + num(p.cft));
  }
  return Array.from(rows, ([category, volume]) => ({ category, volume }));
}

// Figures kept from another start-up, taken as those of `doc` (the books
// drawn before the real ones are read).
export function useKeptFigures(doc, kept) {
  figuresMemo = { doc, version: booksVersion, day: kept.day, figures: kept.figures, salesOn: kept.salesOn };
  figuresForDay(figuresMemo, kept.day);
}

// What one record adds to the figures (before rounding), by its list.
const CONTRIBUTIONS = {
  sales(f, r, sign, made) {
    f.expenses += sign * chequeCharge(r);
    const total = num(r.total);
    f.sales += sign * total;
    if (typeof r.date === "string" && r.date >= made.day) {
      const day = made.salesOn.get(r.date) || [0, 0];
      day[0] += sign * total;
      day[1] += sign;
      made.salesOn.set(r.date, day);
    }
  },
  logs(f, r, sign) {
    f.logs += sign * num(r.total);
    f.logCount += sign;
  },
  expenses: (f, r, sign) => (f.expenses += sign * num(r.amount)),
  moneyMoves: (f, r, sign) => (f.expenses += sign * transferFee(r)),
  payments: (f, r, sign) => (f.expenses += sign * chequeCharge(r)),
  wages: (f, r, sign) => (f.wages += sign * num(r.amount)),
  production(f, r, sign) {
    f.batches += sign;
    f.output += sign * num(r.outputCft);
  },
};
// Lists whose figures count cancelled records too (balances and stock).
const STANDING = {
  products(f, r, sign) {
    f.volume += sign * num(r.cft);
    f.pieces += sign * num(r.pieces);
  },
  customers(f, r, sign) {
    f.customerDue += sign * owed(r);
    f.customerAdvance += sign * held(r);
    f.customersOwing += sign * (num(r.due) > 0 ? 1 : 0);
  },
  suppliers(f, r, sign) {
    f.supplierDue += sign * owed(r);
    f.supplierAdvance += sign * held(r);
    f.suppliersOwed += sign * (num(r.due) > 0 ? 1 : 0);
  },
};

function addRecord(made, key, record, sign) {
  if (!record || typeof record !== "object") return;
  if (STANDING[key]) STANDING[key](made.figures, record, sign, made);
  else if (CONTRIBUTIONS[key] && !isCancelled(record)) CONTRIBUTIONS[key](made.figures, record, sign, made);
}

const MONEY_FIGURES = ["sales", "logs", "expenses", "wages", "customerDue", "supplierDue", "customerAdvance", "supplierAdvance"];
const VOLUME_FIGURES = ["volume", "pieces", "output"];

// The figures follow a change of the books: what each record it touched
// added before is taken off and what it adds now is put on, so a save costs
// the figures what it changed, not a walk of ten years of lists. A change
// they cannot follow (the books replaced or put back, a list written whole)
// leaves them to be made anew.
export function followChange(change) {
  const made = figuresMemo;
  if (!made || !change) return;
  const followed = followTouched(change, made, (record, key, before, gone) => {
    addRecord(made, key, before, -1);
    if (!gone) addRecord(made, key, record, 1);
  });
  if (!followed) {
    figuresMemo = null;
    return;
  }
  const f = made.figures;
  for (const key of MONEY_FIGURES) f[key] = roundTo(f[key], 2);
  for (const key of VOLUME_FIGURES) f[key] = roundTo(f[key], 3);
  f.cost = f.expenses + f.wages;
  f.margin = f.sales - f.logs - f.cost;
}
