// Where the money is: the drawer, bank accounts and mobile wallets, and the
// cash book of each. Every sale, purchase, wage line, payment and expense
// already says how much money moved; it also says through which account
// ("account", absent or "cash" for the drawer, as every record saved before
// accounts existed reads). Transfers, the owner's money, other income and
// drawer counts are records of their own (moneyMoves). No balance is stored:
// each account's figures are made from the records once per version of the
// books and then follow each change by the records it touched, as the
// dashboard's figures do, so an edit or a "বাতিল" gives the money back
// exactly and a day's page reads only that day.

import { booksVersion, canFollow, state } from "../core/app-state.js";
import { csvText, num, refuseNegative, roundMoney, today, uid } from "../core/format.js";
import { findRecord } from "../core/recorder.js";
import { CORRECTIONS, liveRecord } from "./corrections.js";
import { enteredText as text, isCancelled, placeRecord } from "./records.js";

export const CASH = "cash";

export const CASH_NAME = "ক্যাশ";

export const WALLET_NAMES = ["বিকাশ", "নগদ", "রকেট"];

export const ACCOUNT_KINDS = { cash: "ক্যাশ", bank: "ব্যাংক", wallet: "মোবাইল ওয়ালেট" };

// The kinds of movement, in the order the cash book totals them.
export const MOVE_KINDS = {
  opening: "প্রারম্ভিক জমা",
  sale: "বিক্রয়",
  sawing: "চেরাই",
  collection: "বাকি আদায়",
  purchase: "লগ ক্রয়",
  supplier: "সাপ্লায়ারকে পরিশোধ",
  wage: "মজুরি",
  expense: "খরচ",
  transfer: "ট্রান্সফার",
  owner: "মালিক",
  income: "অন্যান্য আয়",
  adjust: "ক্যাশ মিলান",
};

export const MOVE_TYPES = {
  transfer: "ট্রান্সফার",
  ownerIn: "মালিকের বিনিয়োগ",
  ownerOut: "মালিকের উত্তোলন",
  income: "অন্যান্য আয়",
  adjust: "ক্যাশ মিলান",
};

export const NOTE_VALUES = [1000, 500, 200, 100, 50, 20, 10, 5, 2, 1];

export const CHEQUE = "cheque";

export const CHEQUE_STATES = { waiting: "জমা হয়নি", cleared: "জমা হয়েছে", bounced: "ফেরত এসেছে" };

const ACCOUNT_ERROR = "এই মাধ্যমটি পাওয়া যায়নি বা বন্ধ";
const AMOUNT_ERROR = "সঠিক পরিমাণ দিন";
const SAME_ACCOUNT_ERROR = "একই হিসাবে ট্রান্সফার করা যায় না";
const NAME_ERROR = "হিসাবের নাম দিন";
const CHEQUE_ERROR = "চেকটি অপেক্ষমাণ নেই";
const MOVE_EDIT_ERROR = "এই এন্ট্রি সম্পাদনা করা যায় না";

// The account a record's money moved through.
export function accountOf(record) {
  const a = record ? record.account : undefined;
  return a == null || a === "" ? CASH : String(a);
}

export function accountList(doc) {
  const list = Array.isArray(doc.moneyAccounts) ? doc.moneyAccounts : [];
  return list.filter((a) => a && typeof a === "object" && a.id !== CASH);
}

// The drawer is always there; its record, when the owner gave it an opening
// balance, lives in the same list under the id "cash".
export function cashAccount(doc) {
  const kept = findRecord(doc.moneyAccounts || [], (a) => a && a.id === CASH);
  return { id: CASH, kind: "cash", name: CASH_NAME, opening: 0, openingDate: "", ...(kept || {}) };
}

export function allAccounts(doc) {
  return [cashAccount(doc), ...accountList(doc)];
}

export function accountName(doc, id) {
  if (id === CASH || id == null || id === "") return CASH_NAME;
  const a = findRecord(doc.moneyAccounts || [], (r) => r && r.id === id);
  if (!a) return text(id);
  const number = text(a.number);
  return text(a.name) + (number ? " " + number : "");
}

// The accounts a dialog offers: the drawer and every open account, and the
// one an edited record used even when it has since been closed.
export function offeredAccounts(doc, keep) {
  return allAccounts(doc).filter((a) => !a.closed || a.id === keep);
}

// The money fields of a record from a dialog's entries: the account (checked
// against the books) and the reference. A dialog without the chooser (an
// older caller) adds nothing, so its record reads as cash as before.
export function moneyFields(doc, values, old) {
  if (!values || values.account === undefined) return {};
  const account = values.account === "" ? CASH : String(values.account);
  const keep = old ? accountOf(old) : null;
  if (!offeredAccounts(doc, keep).some((a) => a.id === account)) throw new Error(ACCOUNT_ERROR);
  const out = { account, ref: text(values.ref) };
  if (!old || !old.at) out.at = values.at || new Date().toISOString();
  return out;
}

// A payment's own money fields: an account, or a cheque with its bank,
// number and date, which waits until it is marked cleared or bounced.
export function paymentMoneyFields(doc, values, old) {
  if (!values || values.account !== CHEQUE) {
    const f = moneyFields(doc, values, old && old.method === CHEQUE ? null : old);
    if (values && values.account !== undefined) f.method = "";
    return f;
  }
  return {
    method: CHEQUE,
    account: "",
    ref: text(values.ref),
    chequeBank: text(values.chequeBank),
    chequeNo: text(values.chequeNo),
    chequeDate: text(values.chequeDate) || text(values.date),
    chequeState: old && old.method === CHEQUE ? old.chequeState || "waiting" : "waiting",
    at: (old && old.at) || values.at || new Date().toISOString(),
  };
}

// The money one record moved, each movement handed to `visit(ctx, account,
// cents, kind, date)` (in positive, out negative). Cancelled records moved
// nothing; a cheque moved nothing until it is cleared, and then on the day
// it cleared. Amounts are kept in whole paisa, so sums over ten years stay
// exact without rounding each step. The visitor and its context are plain
// arguments, not a closure per record: making the figures of ten years
// hands on some 100,000 movements and should leave no garbage behind.
function eachMove(key, r, visit, ctx) {
  if (!r || typeof r !== "object" || isCancelled(r)) return;
  switch (key) {
    case "sales":
      return move(visit, ctx, accountOf(r), num(r.paid), "sale", r.date);
    case "hireJobs":
      return move(visit, ctx, accountOf(r), num(r.paid), "sawing", r.date);
    case "logs":
      return move(visit, ctx, accountOf(r), -num(r.paid), "purchase", r.date);
    case "wages":
      return move(visit, ctx, accountOf(r), -num(r.paid), "wage", r.date);
    case "expenses":
      return move(visit, ctx, accountOf(r), -num(r.amount), "expense", r.date);
    case "payments": {
      const sign = r.type === "customer" ? 1 : -1;
      const kind = r.type === "customer" ? "collection" : r.type === "worker" ? "wage" : "supplier";
      if (r.method === CHEQUE) return r.chequeState === "cleared" ? move(visit, ctx, text(r.clearedAccount) || CASH, sign * num(r.amount), kind, r.clearedOn) : undefined;
      return move(visit, ctx, accountOf(r), sign * num(r.amount), kind, r.date);
    }
    case "moneyAccounts":
      return move(visit, ctx, r.id, num(r.opening), "opening", r.openingDate);
    case "moneyMoves":
      switch (r.type) {
        case "transfer":
          move(visit, ctx, text(r.from) || CASH, -num(r.amount), "transfer", r.date);
          move(visit, ctx, text(r.to) || CASH, num(r.amount), "transfer", r.date);
          return move(visit, ctx, text(r.from) || CASH, -num(r.fee), "expense", r.date);
        case "ownerIn":
          return move(visit, ctx, accountOf(r), num(r.amount), "owner", r.date);
        case "ownerOut":
          return move(visit, ctx, accountOf(r), -num(r.amount), "owner", r.date);
        case "income":
          return move(visit, ctx, accountOf(r), num(r.amount), "income", r.date);
        case "adjust":
          return move(visit, ctx, CASH, num(r.amount), "adjust", r.date);
      }
  }
}

function move(visit, ctx, account, amount, kind, date) {
  const cents = Math.round(amount * 100);
  if (cents) visit(ctx, account, cents, kind, typeof date === "string" ? date : text(date));
}

function pushMove(out, account, cents, kind, date) {
  out.push({ account, cents, amount: cents / 100, kind, date });
}

// A transfer's fee (a wallet's cash-out charge, a bank's fee) is an expense
// of the mill: it leaves the account the money came from in the cash book,
// and it counts wherever expenses are summed (the dashboard, the reports,
// the expenses file), read from the transfer itself, so that a cancel or an
// edit of the transfer takes it back with no second record to keep in step.
export function transferFee(m) {
  return m && typeof m === "object" && m.type === "transfer" && !isCancelled(m) ? num(m.fee) : 0;
}

export const FEE_CATEGORY = "ট্রান্সফার চার্জ";

// The fees of the books as rows of the expenses file.
export function feeExpenses(doc) {
  const out = [];
  for (const m of Array.isArray(doc.moneyMoves) ? doc.moneyMoves : []) {
    const fee = transferFee(m);
    if (fee) out.push({ id: m.id, date: m.date, category: FEE_CATEGORY, title: accountName(doc, text(m.from) || CASH) + " → " + accountName(doc, text(m.to) || CASH), amount: fee, note: text(m.note) });
  }
  return out;
}

// The same as a list: [{ account, cents, amount, kind, date }].
export function movementsOf(key, r) {
  const out = [];
  eachMove(key, r, pushMove, out);
  return out;
}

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
  if (!canFollow(change, made)) {
    moneyMemo = null;
    return;
  }
  for (const [record, { key, before, gone }] of change.touched) {
    if (!MONEY_KEYS.includes(key)) continue;
    if (before) {
      // The movements before the change are taken off under the record itself.
      eachMove(key, before, takeMove, { made, record });
      made.cheques.delete(record);
    }
    if (!gone) addMoves(made, key, record);
  }
  made.version = booksVersion;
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

// --- The rules that change the books ---

// A bank account or a wallet, or the drawer's opening balance. Closing keeps
// the account and its records; it is only no longer offered.
export function applyMoneyAccount(doc, values, id) {
  refuseNegative(values, ["opening"]);
  if (!Array.isArray(doc.moneyAccounts)) doc.moneyAccounts = [];
  const old = id ? findRecord(doc.moneyAccounts, (a) => a && a.id === id) : null;
  const isCash = id === CASH;
  const kind = isCash ? "cash" : values.kind === "wallet" ? "wallet" : "bank";
  const name = isCash ? CASH_NAME : text(values.name);
  if (!name.trim()) throw new Error(NAME_ERROR);
  const account = {
    ...(old || {}),
    id: isCash ? CASH : old ? old.id : uid("AC"),
    kind,
    name,
    branch: text(values.branch),
    number: text(values.number),
    opening: num(values.opening),
    openingDate: text(values.openingDate) || today(),
    closed: isCash ? false : values.closed === true || values.closed === "1",
  };
  if (isCash) {
    delete account.branch;
    delete account.number;
  }
  placeRecord(doc, "moneyAccounts", account);
  return account;
}

// The account a movement names: the drawer or an open account, or `keep`
// (the one the edited record named) even when it has since been closed.
function openAccountId(doc, id, keep = null) {
  const want = id == null || id === "" ? CASH : String(id);
  if (!offeredAccounts(doc, keep).some((a) => a.id === want)) throw new Error(ACCOUNT_ERROR);
  return want;
}

// The record's fields from a dialog's entries; refused with the reason
// before anything changes.
function moveFields(doc, type, values, old) {
  const amount = roundMoney(num(values.amount));
  if (amount <= 0) throw new Error(AMOUNT_ERROR);
  const fields = { type, date: text(values.date) || today(), amount, ref: text(values.ref), note: text(values.note) };
  if (type === "transfer") {
    const from = openAccountId(doc, values.from, old ? text(old.from) || CASH : null);
    const to = openAccountId(doc, values.to, old ? text(old.to) || CASH : null);
    if (from === to) throw new Error(SAME_ACCOUNT_ERROR);
    return { ...fields, from, to, fee: roundMoney(num(values.fee)) };
  }
  return { ...fields, account: openAccountId(doc, values.account, old ? accountOf(old) : null) };
}

// A transfer, the owner's money in or out, or other income. `values.type`
// names which; with `id`, the edit of that record (see editMoneyMove).
export function applyMoneyMove(doc, values, id) {
  if (id) return editMoneyMove(doc, id, values);
  refuseNegative(values, ["amount", "fee"]);
  const type = String(values.type);
  if (!Object.prototype.hasOwnProperty.call(MOVE_TYPES, type) || type === "adjust") throw new Error(AMOUNT_ERROR);
  const move = { id: uid("MV"), ...moveFields(doc, type, values, null), at: values.at || new Date().toISOString() };
  if (!Array.isArray(doc.moneyMoves)) doc.moneyMoves = [];
  placeRecord(doc, "moneyMoves", move);
  return move;
}

// The edit of a transfer, the owner's money or other income: one change
// that takes the old movements off and puts the new ones on, as cancelling
// the record and saving the new one would, under the same id and place. The
// kind stays; a drawer count is not edited (cancel it and count again). A
// refused edit changes nothing.
export function editMoneyMove(doc, id, values) {
  refuseNegative(values, ["amount", "fee"]);
  const old = liveRecord(doc.moneyMoves, id);
  if (!Object.prototype.hasOwnProperty.call(MOVE_TYPES, old.type) || old.type === "adjust") throw new Error(MOVE_EDIT_ERROR);
  const move = { ...old, ...moveFields(doc, old.type, values, old) };
  placeRecord(doc, "moneyMoves", move);
  return move;
}

// The notes counted, pieces × value, summed; blank counts are none.
export function countNotes(values) {
  let total = 0;
  const pieces = {};
  for (const v of NOTE_VALUES) {
    const n = Math.max(0, Math.floor(num(values["note" + v])));
    if (n) pieces[v] = n;
    total += n * v;
  }
  return { total, pieces };
}

// What the drawer should hold at the end of `day` by the book, and the
// difference the count shows (negative: কম, positive: বেশি).
export function drawerDifference(doc, day, counted) {
  const book = balanceAfter(moneyBook(doc), CASH, day);
  return { book, counted: roundMoney(counted), difference: roundMoney(counted - book) };
}

// A drawer count: the cash counted (typed, or by notes when any note is
// counted) against the book on that day; the difference is recorded as an
// adjustment, so the book holds what the drawer holds from then on.
export function applyDrawerCount(doc, values) {
  if (!Array.isArray(doc.moneyMoves)) doc.moneyMoves = [];
  const day = text(values.date) || today();
  const notes = countNotes(values);
  const counted = notes.total > 0 ? notes.total : num(values.counted);
  if (counted < 0) throw new Error(AMOUNT_ERROR);
  const d = drawerDifference(doc, day, counted);
  const move = { id: uid("MV"), type: "adjust", date: day, account: CASH, amount: d.difference, counted: d.counted, book: d.book, notes: notes.pieces, note: text(values.note), at: values.at || new Date().toISOString() };
  placeRecord(doc, "moneyMoves", move);
  return move;
}

function waitingCheque(doc, id) {
  const p = findRecord(doc.payments, (r) => r && r.id === id);
  if (!p || p.method !== CHEQUE || isCancelled(p) || (p.chequeState && p.chequeState !== "waiting")) throw new Error(CHEQUE_ERROR);
  return p;
}

// A cheque cleared: its money lands in the chosen account on that day.
export function clearCheque(doc, id, values) {
  const p = waitingCheque(doc, id);
  const account = openAccountId(doc, values.account);
  p.chequeState = "cleared";
  p.clearedOn = text(values.date) || today();
  p.clearedAccount = account;
  return p;
}

// A cheque bounced: the party's due goes back as a cancellation would put
// it, and the payment stays, struck through, with the day and the reason.
export function bounceCheque(doc, id, values) {
  const p = waitingCheque(doc, id);
  const targets = CORRECTIONS.payments.targets(doc, p);
  CORRECTIONS.payments.undo(doc, p, targets);
  p.chequeState = "bounced";
  p.bouncedOn = text(values.date) || today();
  p.bounceReason = text(values.reason);
  p.cancelled = p.bouncedOn;
  return p;
}

// --- What the page prints and exports ---

function csvCell(v) {
  if (typeof v === "number") return String(v);
  return '"' + csvText(v).replace(/"/g, '""') + '"';
}

// The cash book of a period as CSV: opening, each movement, closing.
export function cashBookCSV(doc, book) {
  const lines = [["Date", "Time", "Kind", "Account", "Party", "Reference", "In", "Out", "Balance"].map(csvCell).join(",")];
  lines.push(["", "", "Opening", "", "", "", "", "", book.opening].map(csvCell).join(","));
  for (const r of book.rows) {
    lines.push([r.date, r.time, MOVE_KINDS[r.kind] || r.kind, accountName(doc, r.account), r.party, r.ref, r.amount > 0 ? r.amount : "", r.amount < 0 ? -r.amount : "", r.balance].map(csvCell).join(","));
  }
  lines.push(["", "", "Closing", "", "", "", book.totalIn, book.totalOut, book.closing].map(csvCell).join(","));
  return "\ufeff" + lines.join("\r\n") + "\r\n";
}

// Transfers, owner's money, other income and drawer counts of a list, newest first.
// At most `limit` of them: a page shows the newest few and stops there.
export function moneyMovesOf(doc, type, limit = Infinity) {
  const out = [];
  const list = Array.isArray(doc.moneyMoves) ? doc.moneyMoves : [];
  for (let i = 0; i < list.length && out.length < limit; i++) {
    const m = list[i];
    if (m && (type ? m.type === type : m.type !== "adjust")) out.push(m);
  }
  return out;
}
