// The cash book's figures: no balance is stored; each account's figures
// are made from the records once per version of the books and then follow
// each change by the records it touched, as the dashboard's figures do, so
// an edit or a "বাতিল" gives the money back exactly and a day's page reads
// only that day. The dashboard's money and what start-up keeps of it are
// read from the same figures.

import { booksVersion, followTouched, state } from "../core/app-state.js";
import { roundMoney, today } from "../core/format.js";
import { CASH, CHEQUE, FEE_CATEGORY, accountName, allAccounts, bookStart, chequeOpen, chequeState, eachMove, movementsOf } from "./accounts.js";
import { enteredText as text, isCancelled } from "./records.js";

export const MONEY_KEYS = ["moneyAccounts", "sales", "payments", "logs", "wages", "expenses", "moneyMoves"];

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
  // Before the day the cash book starts, money moved through no account the
  // book knows: the records stay in their lists, their money counts nowhere.
  if (date < made.start) return;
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
  if ((key === "payments" || key === "sales") && record && record.method === CHEQUE && !isCancelled(record) && chequeState(record) !== "returned") made.cheques.set(record, key);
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
  const made = { doc, version: booksVersion, start: bookStart(doc), ids: new Map(), totals: [], byDay: new Map(), dayList: null, cheques: new Map(), record: null, key: "", lastAccount: null, lastIndex: 0, lastDay: null };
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
  // A new start day changes what every record counts for.
  if (!followed || bookStart(made.doc) !== made.start) moneyMemo = null;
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
  if (key === "sales" || key === "logs") parts.push(text(r.invoice));
  if (r.method === CHEQUE) parts.push("চেক " + text(r.chequeNo) + (r.chequeState === "returned" ? " (ফেরত)" : ""));
  if (text(r.ref)) parts.push(text(r.ref));
  return parts.filter(Boolean).join(" · ");
}

const openingOrder = (r) => (r.id === CASH ? 0 : 1);

const KEY_ORDER = { moneyAccounts: 0, sales: 1, payments: 2, logs: 3, wages: 4, expenses: 5, moneyMoves: 6 };

// The cash book of a range of days ({ from, to }, either end open) for one
// account or all: opening, the rows with their running balance, closing,
// and money in and out by kind. Only the days in the range are read.
export function cashBook(made, account, range) {
  const from = range && range.from ? range.from : "";
  const to = range && range.to ? range.to : "9999-12-31";
  const days = dayList(made);
  const rows = [];
  const cents = {};
  const first = firstDayFrom(days, from);
  let balance = from ? balanceCents(made, account, from, false) : 0;
  // An account opened on the first day of the range opens the range with
  // it: its opening is what it held, not money that came in.
  const firstDate = from || (days.length ? days[0].date : "");
  for (let k = first; k < days.length && days[k].date <= to; k++) {
    const d = days[k].date;
    const list = days[k].items;
    const entries = [];
    for (let i = 0; i < list.length; i += 2) entries.push({ record: list[i], key: list[i + 1] });
    entries.sort((a, b) => {
      const x = text(a.record.at);
      const y = text(b.record.at);
      if (x !== y) return x < y ? -1 : 1;
      if (a.key !== b.key) return KEY_ORDER[a.key] - KEY_ORDER[b.key];
      // Openings carry no time: the drawer's first, then the accounts by id,
      // however often an account was edited.
      return a.key === "moneyAccounts" ? openingOrder(a.record) - openingOrder(b.record) || (text(a.record.id) < text(b.record.id) ? -1 : 1) : 0;
    });
    for (const { record, key } of entries) {
      for (const m of movementsOf(key, record)) {
        if (m.date !== d) continue;
        if (account && m.account !== account) continue;
        // Between the drawer and the bank a transfer seen from all accounts
        // moves nothing, and shows as its two sides.
        const t = cents[m.kind] || (cents[m.kind] = { in: 0, out: 0 });
        if (m.cents > 0) t.in += m.cents;
        else t.out -= m.cents;
        balance += m.cents;
        if (m.kind === "opening" && d === firstDate) continue;
        rows.push({ record, key, date: d, time: timeOf(record), kind: m.kind, account: m.account, party: partyOf(key, record), ref: refOf(key, record), amount: m.amount, balance: balance / 100 });
      }
    }
  }
  const opening = (Math.round(balance) - rows.reduce((t, r) => t + Math.round(r.amount * 100), 0)) / 100;
  return { account: account || null, range: { from, to: range && range.to ? range.to : "" }, opening, rows, closing: balance / 100, ...totalsOf(cents, account ? OWN_ONE : OWN_ALL) };
}

// Money that is the mill's own already is shown apart from what came in and
// went out: an account's opening always, and across all accounts a transfer
// between them (its fee is an expense and counts).
const OWN_ONE = ["opening"];
const OWN_ALL = ["opening", "transfer"];

// Paisa in and out by kind as the cash book's totals in taka.
function totalsOf(cents, own) {
  const totals = {};
  const apart = {};
  let totalIn = 0;
  let totalOut = 0;
  for (const [kind, t] of Object.entries(cents)) {
    totals[kind] = { in: t.in / 100, out: t.out / 100 };
    if (own.includes(kind)) {
      apart[kind] = totals[kind];
      continue;
    }
    totalIn += t.in;
    totalOut += t.out;
  }
  return { totals, totalIn: totalIn / 100, totalOut: totalOut / 100, apart };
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
  return totalsOf(ctx.cents, OWN_ALL);
}

// Cheques waiting, by the date on the cheque, those due by `day` first.
export function waitingCheques(made, day = today()) {
  const list = Array.from(made.cheques.keys()).filter(chequeOpen);
  list.sort((a, b) => text(a.chequeDate).localeCompare(text(b.chequeDate)));
  const due = list.filter((p) => text(p.chequeDate) <= day);
  return { list, due };
}

// How long after clearing a cheque is still offered to be marked returned.
export const RETURN_WINDOW_DAYS = 30;

// Cheques cleared in the days up to `day` (the newest first) that may
// still come back, each with the list it lives in.
export function recentlyCleared(made, day = today(), days = RETURN_WINDOW_DAYS) {
  const since = new Date(Date.parse(day + "T00:00:00Z") - days * 86400000).toISOString().slice(0, 10);
  const out = [];
  for (const [record, key] of made.cheques) {
    if (isCancelled(record) || record.chequeState !== "cleared") continue;
    const on = text(record.clearedOn);
    if (on >= since && on <= day) out.push({ record, key });
  }
  out.sort((a, b) => text(b.record.clearedOn).localeCompare(text(a.record.clearedOn)));
  return out;
}

// The list a waiting cheque of the figures lives in.
export function chequeKey(made, record) {
  return made.cheques.get(record) || "payments";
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

// What the book says now for the day a drawer count was made, as the count
// compared it: the day's closing less the counts made that day from this one
// on. A count whose day changed afterwards (an entry added, edited or
// cancelled on or before it) compared another figure: it is stale, and the
// drawer is to be counted again. Reads one day, never the books.
export function countBookNow(made, m) {
  let cents = balanceCents(made, CASH, text(m.date), true);
  const day = made.byDay.get(text(m.date));
  const items = day ? day.items : [];
  for (let i = 0; i < items.length; i += 2) {
    const r = items[i];
    if (items[i + 1] === "moneyMoves" && r.type === "adjust" && !isCancelled(r) && text(r.at) >= text(m.at)) cents -= Math.round(Number(r.amount) * 100) || 0;
  }
  return cents / 100;
}

export function staleCount(made, m) {
  if (!m || m.type !== "adjust" || isCancelled(m)) return null;
  const now = countBookNow(made, m);
  return Math.round(now * 100) === Math.round(Number(m.book) * 100) ? null : { bookNow: now };
}

// The cash book as the paper one it replaces: per day its opening, its rows
// and its closing, for the one account of `book` or, for all, one column
// per account. A transfer is one row naming both sides; each drawer count
// of the day is a row with the notes, the counted and the book figure and
// the difference, even one that found the drawer right (it moved nothing).
// Reads the range's days and the counts, never the whole books.
export function cashBookPaper(made, doc, book) {
  const from = book.range ? book.range.from : "";
  const to = book.range && book.range.to ? book.range.to : "9999-12-31";
  const ids = book.account ? [book.account] : allAccounts(doc).map((a) => a.id);
  const running = new Map();
  const all = dayList(made);
  const first = from || (all.length ? all[0].date : "");
  for (const id of ids) running.set(id, Math.round((book.account ? book.opening : first ? cashBook(made, id, { from: first, to: first }).opening : 0) * 100));
  const counts = new Map();
  for (const m of Array.isArray(doc.moneyMoves) ? doc.moneyMoves : []) {
    if (!m || m.type !== "adjust" || isCancelled(m) || text(m.date) < from || text(m.date) > to) continue;
    if (book.account && book.account !== CASH) continue;
    const list = counts.get(m.date) || [];
    list.push(m);
    counts.set(m.date, list);
  }
  const days = [];
  let day = null;
  const snapshot = () => Object.fromEntries(ids.map((id) => [id, running.get(id) / 100]));
  const openDay = (date) => {
    day = { date, opening: snapshot(), rows: [], closing: null };
    days.push(day);
  };
  const closeDay = () => {
    if (!day) return;
    const left = (counts.get(day.date) || []).filter((m) => !day.rows.some((r) => r.record === m));
    for (const m of left) day.rows.push(countRow(m, {}));
    day.closing = snapshot();
    counts.delete(day.date);
  };
  let last = null;
  for (const r of book.rows) {
    if (!day || day.date !== r.date) {
      closeDay();
      openDay(r.date);
      last = null;
    }
    if (!running.has(r.account)) {
      ids.push(r.account);
      running.set(r.account, 0);
    }
    running.set(r.account, running.get(r.account) + Math.round(r.amount * 100));
    // The two sides of one transfer seen from all accounts are one line.
    if (last && last.record === r.record && last.kind === r.kind && !book.account) {
      last.cells[r.account] = (last.cells[r.account] || 0) + r.amount;
      continue;
    }
    const row = r.kind === "adjust" ? countRow(r.record, { [r.account]: r.amount }) : { record: r.record, time: r.time, kind: r.kind, party: r.party, ref: r.ref, cells: { [r.account]: r.amount }, balance: r.balance };
    if (r.kind === "transfer") row.party = transferText(doc, r.record, book.account) + (r.party ? " · " + r.party : "");
    else if (r.key === "moneyMoves" && r.record.type === "transfer") row.party = FEE_CATEGORY + " · " + transferText(doc, r.record, null);
    day.rows.push(row);
    last = row;
  }
  closeDay();
  // Counts on days that moved nothing else.
  for (const date of Array.from(counts.keys()).sort()) {
    openDay(date);
    closeDay();
  }
  days.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  return { accounts: ids, days };
}

function transferText(doc, m, account) {
  const fromId = text(m.from) || CASH;
  const toId = text(m.to) || CASH;
  if (account === fromId) return "→ " + accountName(doc, toId);
  if (account === toId) return "← " + accountName(doc, fromId);
  return accountName(doc, fromId) + " → " + accountName(doc, toId);
}

function countRow(m, cells) {
  const notes = m.notes && typeof m.notes === "object" ? Object.entries(m.notes).map(([v, n]) => [Number(v), Number(n)]).filter(([v, n]) => v > 0 && n > 0).sort((a, b) => b[0] - a[0]) : [];
  return { record: m, time: timeOf(m), kind: "adjust", count: { notes, counted: Number(m.counted) || 0, book: Number(m.book) || 0, difference: Number(m.amount) || 0 }, party: text(m.note), ref: "", cells, balance: null };
}
