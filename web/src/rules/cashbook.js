// The cash book's figures: no balance is stored; each account's figures
// are made from the records once per version of the books and then follow
// each change by the records it touched, as the dashboard's figures do, so
// an edit or a "বাতিল" gives the money back exactly and a day's page reads
// only that day. The dashboard's money and what start-up keeps of it are
// read from the same figures.

import { booksVersion, followTouched, state } from "../core/app-state.js";
import { roundMoney, today } from "../core/format.js";
import { CASH, CHEQUE, allAccounts, eachMove, movementsOf } from "./accounts.js";
import { enteredText as text, isCancelled } from "./records.js";

const MONEY_KEYS = ["moneyAccounts", "sales", "payments", "logs", "wages", "expenses", "moneyMoves", "hireJobs"];

// The kept figures of one version of the books, in whole paisa:
// - each account's total (`totals`, by the account's index in `ids`);
// - per day that moved money (`byDay`: date → day), the records that moved
//   it, as a flat list of record and collection pairs (oldest first), and
//   the day's net per account (`net`, by index) and over all (`all`);
// - `dayList`, those days in order of date (made when first asked for);
// - the cheques waiting.
// A balance on a day is the total less the days after it, summed from the
// newest day back: today's page reads a handful of days, never ten years.
// Making them is one pass over each list, one lookup of the day and (for a
// new account only) of the account per movement.
export let moneyMemo = null;

function newDay(date) {
  return { date, items: [], net: [], all: 0 };
}

function accountIndex(made, account) {
  if (account === made.lastAccount) return made.lastIndex;
  let i = made.ids.get(account);
  if (i === undefined) {
    i = made.totals.length;
    made.ids.set(account, i);
    made.totals.push(0);
  }
  made.lastAccount = account;
  made.lastIndex = i;
  return i;
}

// The day of `date`, made when first seen; the lists are read in date
// order more often than not, so the last day found is tried first.
function dayOf(made, date) {
  if (made.lastDay && made.lastDay.date === date) return made.lastDay;
  let day = made.byDay.get(date);
  if (!day) {
    made.byDay.set(date, (day = newDay(date)));
    if (made.dayList) made.dayList.splice(firstDayFrom(made.dayList, date), 0, day);
  }
  made.lastDay = day;
  return day;
}

function addCents(made, day, account, cents) {
  const i = accountIndex(made, account);
  made.totals[i] += cents;
  day.net[i] = (day.net[i] || 0) + cents;
  day.all += cents;
}

// The visitor of a record's movements while the figures are made or
// followed: `made.record` and `made.key` name the record.
function putMove(made, account, cents, kind, date) {
  const day = dayOf(made, date);
  addCents(made, day, account, cents);
  const items = day.items;
  // A day holds each record once, though a transfer moves money twice.
  if (items[items.length - 2] !== made.record) items.push(made.record, made.key);
}

function addMoves(made, key, record) {
  made.record = record;
  made.key = key;
  eachMove(key, record, putMove, made);
  made.record = null;
  if (key === "payments" && record && record.method === CHEQUE && !isCancelled(record) && record.chequeState !== "cleared") made.cheques.set(record, true);
}

// The movements of the record as it was before a change, taken off its days.
function takeMove(ctx, account, cents, kind, date) {
  const made = ctx.made;
  const day = made.byDay.get(date);
  if (!day) return;
  addCents(made, day, account, -cents);
  const i = day.items.indexOf(ctx.record);
  if (i >= 0) day.items.splice(i, 2);
}

export function moneyBook(doc = state) {
  if (moneyMemo && moneyMemo.doc === doc && moneyMemo.version === booksVersion) return moneyMemo;
  const made = { doc, version: booksVersion, ids: new Map(), totals: [], byDay: new Map(), dayList: null, cheques: new Map(), record: null, key: "", lastAccount: null, lastIndex: 0, lastDay: null };
  for (const key of MONEY_KEYS) {
    const list = Array.isArray(doc[key]) ? doc[key] : [];
    // Lists read newest first; the book is kept oldest first.
    for (let i = list.length - 1; i >= 0; i--) addMoves(made, key, list[i]);
  }
  moneyMemo = made;
  return made;
}

// Whether the kept figures of `doc` are ready, and how many records making
// them would read.
export function moneyBookReady(doc = state) {
  return !!(moneyMemo && moneyMemo.doc === doc && moneyMemo.version === booksVersion);
}

export function moneyRecordCount(doc = state) {
  let n = 0;
  for (const key of MONEY_KEYS) n += Array.isArray(doc[key]) ? doc[key].length : 0;
  return n;
}

// The kept figures follow a change by the records it touched; a change they
// cannot follow leaves them to be made anew.
export function followMoney(change) {
  const made = moneyMemo;
  if (!made || !change) return;
  const followed = followTouched(change, made, (record, key, before, gone) => {
    if (!MONEY_KEYS.includes(key)) return;
    if (before) {
      // The movements before the change are taken off under the record itself.
      eachMove(key, before, takeMove, { made, record });
      made.cheques.delete(record);
    }
    if (!gone) addMoves(made, key, record);
  });
  if (!followed) moneyMemo = null;
}

function dayList(made) {
  if (!made.dayList) made.dayList = Array.from(made.byDay.values()).sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  return made.dayList;
}

// The index of the first day dated on or after `from` in days in order.
function firstDayFrom(days, from) {
  let lo = 0;
  let hi = days.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (days[mid].date < from) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// The paisa of one account (or all, `account` null) at the end of the days
// before `day` (`after` false) or of `day` itself (`after` true): the total
// less the days after, summed from the newest day back.
function balanceCents(made, account, day, after) {
  const i = account ? made.ids.get(account) : -1;
  if (i === undefined) return 0;
  let b = 0;
  if (i >= 0) b = made.totals[i];
  else for (const t of made.totals) b += t;
  const days = dayList(made);
  for (let k = days.length - 1; k >= 0; k--) {
    const d = days[k];
    if (after ? d.date <= day : d.date < day) break;
    b -= i >= 0 ? d.net[i] || 0 : d.all;
  }
  return b;
}

// An account's balance (or all accounts', `account` null) at the start of
// `day`. Dates compare as yyyy-mm-dd texts.
export function balanceBefore(made, account, day) {
  return balanceCents(made, account, day, false) / 100;
}

// Balance at the end of `day`.
export function balanceAfter(made, account, day) {
  return balanceCents(made, account, day, true) / 100;
}

function timeOf(record) {
  const at = record && typeof record.at === "string" ? record.at : "";
  if (!at) return "";
  const d = new Date(at);
  return Number.isNaN(d.getTime()) ? "" : String(d.getHours()).padStart(2, "0") + ":" + String(d.getMinutes()).padStart(2, "0");
}

function partyOf(key, r) {
  switch (key) {
    case "sales":
    case "hireJobs":
      return text(r.customer);
    case "logs":
      return text(r.supplier);
    case "wages":
      return text(r.worker);
    case "payments":
      return text(r.party);
    case "expenses":
      return text(r.title) || text(r.category);
    case "moneyAccounts":
      return text(r.name);
    default:
      return text(r.note);
  }
}

function refOf(key, r) {
  const parts = [];
  if (key === "sales" || key === "logs" || key === "hireJobs") parts.push(text(r.invoice));
  if (r.method === CHEQUE) parts.push("চেক " + text(r.chequeNo));
  if (text(r.ref)) parts.push(text(r.ref));
  return parts.filter(Boolean).join(" · ");
}

const KEY_ORDER = { moneyAccounts: 0, sales: 1, payments: 2, logs: 3, wages: 4, expenses: 5, moneyMoves: 6, hireJobs: 7 };

// The cash book of a range of days ({ from, to }, either end open) for one
// account or all: opening, the rows with their running balance, closing,
// and money in and out by kind. Only the days in the range are read.
export function cashBook(made, account, range) {
  const from = range && range.from ? range.from : "";
  const to = range && range.to ? range.to : "9999-12-31";
  const opening = from ? balanceBefore(made, account, from) : 0;
  const days = dayList(made);
  const rows = [];
  const cents = {};
  let balance = Math.round(opening * 100);
  for (let k = firstDayFrom(days, from); k < days.length && days[k].date <= to; k++) {
    const d = days[k].date;
    const list = days[k].items;
    const entries = [];
    for (let i = 0; i < list.length; i += 2) entries.push({ record: list[i], key: list[i + 1] });
    entries.sort((a, b) => {
      const x = text(a.record.at);
      const y = text(b.record.at);
      return x < y ? -1 : x > y ? 1 : KEY_ORDER[a.key] - KEY_ORDER[b.key];
    });
    for (const { record, key } of entries) {
      for (const m of movementsOf(key, record)) {
        if (m.date !== d) continue;
        if (account && m.account !== account) continue;
        // Between the drawer and the bank a transfer seen from all accounts
        // moves nothing, and shows as its two sides.
        balance += m.cents;
        const t = cents[m.kind] || (cents[m.kind] = { in: 0, out: 0 });
        if (m.cents > 0) t.in += m.cents;
        else t.out -= m.cents;
        rows.push({ record, key, date: d, time: timeOf(record), kind: m.kind, account: m.account, party: partyOf(key, record), ref: refOf(key, record), amount: m.amount, balance: balance / 100 });
      }
    }
  }
  return { opening, rows, closing: balance / 100, ...totalsOf(cents) };
}

// Paisa in and out by kind as the cash book's totals in taka.
function totalsOf(cents) {
  const totals = {};
  let totalIn = 0;
  let totalOut = 0;
  for (const [kind, t] of Object.entries(cents)) {
    totals[kind] = { in: t.in / 100, out: t.out / 100 };
    totalIn += t.in;
    totalOut += t.out;
  }
  return { totals, totalIn: totalIn / 100, totalOut: totalOut / 100 };
}

function addKind(ctx, account, cents, kind, date) {
  if (date !== ctx.day) return;
  const t = ctx.cents[kind] || (ctx.cents[kind] = { in: 0, out: 0 });
  if (cents > 0) t.in += cents;
  else t.out -= cents;
}

// The totals of the cash book of a range of days over all accounts, without
// its rows: the reports open on the whole books, and ten years of rows made
// only to be summed cost a tenth of a second.
export function moneyByKind(made, range) {
  const from = range && range.from ? range.from : "";
  const to = range && range.to ? range.to : "9999-12-31";
  const days = dayList(made);
  const ctx = { day: "", cents: {} };
  for (let k = firstDayFrom(days, from); k < days.length && days[k].date <= to; k++) {
    ctx.day = days[k].date;
    const items = days[k].items;
    for (let i = 0; i < items.length; i += 2) eachMove(items[i + 1], items[i], addKind, ctx);
  }
  return totalsOf(ctx.cents);
}

// Cheques waiting, by the date on the cheque, those due by `day` first.
export function waitingCheques(made, day = today()) {
  const list = Array.from(made.cheques.keys()).filter((p) => !isCancelled(p) && p.chequeState !== "cleared");
  list.sort((a, b) => text(a.chequeDate).localeCompare(text(b.chequeDate)));
  const due = list.filter((p) => text(p.chequeDate) <= day);
  return { list, due };
}

// The dashboard's money: the drawer now, the banks' and the wallets' total,
// and the cheques waiting (and of them those due today or earlier).
export function moneySummary(doc = state, day = today()) {
  const made = moneyBook(doc);
  const kinds = { cash: 0, bank: 0, wallet: 0 };
  for (const a of allAccounts(doc)) {
    const kind = a.id === CASH ? "cash" : a.kind === "wallet" ? "wallet" : "bank";
    kinds[kind] = roundMoney(kinds[kind] + balanceAfter(made, a.id, day));
  }
  const cheques = waitingCheques(made, day);
  return { ...kinds, chequesWaiting: cheques.list.length, chequesDue: cheques.due.length };
}

// What start-up keeps to draw the dashboard's money before it has read the
// books: the drawer's, the banks' and the wallets' balances at the end of
// `day` in paisa, the movements dated after it (few: cheques and entries
// dated ahead) and the dates of the cheques waiting, so that the figures of
// any later day follow exactly.
export function keptMoney(doc = state, day = today()) {
  const made = moneyBook(doc);
  const base = { cash: 0, bank: 0, wallet: 0 };
  const later = [];
  for (const a of allAccounts(doc)) {
    const kind = a.id === CASH ? "cash" : a.kind === "wallet" ? "wallet" : "bank";
    base[kind] += Math.round(balanceAfter(made, a.id, day) * 100);
    const i = made.ids.get(a.id);
    const days = dayList(made);
    for (let k = days.length - 1; i !== undefined && k >= 0 && days[k].date > day; k--) {
      const net = days[k].net[i];
      if (net) later.push([days[k].date, kind, net]);
    }
  }
  return { day, base, later, cheques: waitingCheques(made, day).list.map((p) => text(p.chequeDate)) };
}

// The dashboard's money on `day` (on or after the kept day) from kept figures.
export function summaryFromKept(kept, day = today()) {
  const cents = { ...kept.base };
  for (const [d, kind, net] of kept.later) if (d <= day) cents[kind] += net;
  return { cash: cents.cash / 100, bank: cents.bank / 100, wallet: cents.wallet / 100, chequesWaiting: kept.cheques.length, chequesDue: kept.cheques.filter((d) => d <= day).length };
}

// Kept figures read back: null unless they have the shape keptMoney gives.
export function readKeptMoney(v) {
  const isCents = (n) => Number.isInteger(n);
  if (!v || typeof v !== "object" || typeof v.day !== "string" || !v.base || !["cash", "bank", "wallet"].every((k) => isCents(v.base[k]))) return null;
  if (!Array.isArray(v.later) || !v.later.every((e) => Array.isArray(e) && typeof e[0] === "string" && ["cash", "bank", "wallet"].includes(e[1]) && isCents(e[2]))) return null;
  if (!Array.isArray(v.cheques) || !v.cheques.every((d) => typeof d === "string")) return null;
  return { day: v.day, base: { cash: v.base.cash, bank: v.base.bank, wallet: v.base.wallet }, later: v.later.map((e) => [e[0], e[1], e[2]]), cheques: v.cheques.slice() };
}

// Each account's closing balance at the end of `day`.
export function accountBalances(doc, day) {
  const made = moneyBook(doc);
  return allAccounts(doc).map((a) => ({ account: a, balance: balanceAfter(made, a.id, day) }));
}
