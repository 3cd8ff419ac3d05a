// The accounts money moves through (the drawer, bank accounts, mobile
// wallets) and the movements each record makes in them. Every sale,
// purchase, wage line, payment and expense already says how much money
// moved; it also says through which account ("account", absent or "cash"
// for the drawer, as every record saved before accounts existed reads).
// Transfers, the owner's money, other income and drawer counts are records
// of their own (moneyMoves).

import { num } from "../core/format.js";
import { findRecord } from "../core/recorder.js";
import { enteredText as text, isCancelled } from "./records.js";

export const CASH = "cash";

export const CASH_NAME = "ক্যাশ";

export const WALLET_NAMES = ["বিকাশ", "নগদ", "রকেট"];

export const ACCOUNT_KINDS = { cash: "ক্যাশ", bank: "ব্যাংক", wallet: "মোবাইল ওয়ালেট" };

// The kinds of movement, in the order the cash book totals them.
export const MOVE_KINDS = {
  opening: "প্রারম্ভিক জমা",
  sale: "বিক্রয়",
  collection: "বাকি আদায়",
  purchase: "লগ ক্রয়",
  supplier: "সাপ্লায়ারকে পরিশোধ",
  wage: "মজুরি",
  expense: "খরচ",
  transfer: "ট্রান্সফার",
  owner: "মালিক",
  income: "অন্যান্য আয়",
  adjust: "ক্যাশ মিলান",
  chequeReturn: "চেক ফেরত",
  advance: "অগ্রিম",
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

// A cheque received waits, is deposited at a bank, and then clears or
// comes back; one the mill writes waits until it passes from the mill's
// bank or comes back. "bounced" is how books saved before returns were
// their own movement marked one: cancelled, with the due put back.
export const CHEQUE_STATES = { waiting: "জমা হয়নি", deposited: "জমা দেওয়া হয়েছে", cleared: "ক্লিয়ার হয়েছে", passed: "পাস হয়েছে", returned: "ফেরত এসেছে", bounced: "ফেরত এসেছে" };

// A cheque's state as the books hold it ("waiting" for one never marked).
export function chequeState(r) {
  return r && r.chequeState ? String(r.chequeState) : "waiting";
}

// The cheque still to be settled by the bank: waiting or deposited.
export function chequeOpen(r) {
  const s = chequeState(r);
  return !!r && r.method === CHEQUE && !isCancelled(r) && (s === "waiting" || s === "deposited");
}

// The state's words for a cheque: the mill's own cheque passes, one
// received clears.
export function chequeStateText(r, issued) {
  const s = chequeState(r);
  if (s === "cleared" && issued) return CHEQUE_STATES.passed;
  return CHEQUE_STATES[s] || CHEQUE_STATES.waiting;
}

// A record's cheque: on a payment its amount, on a sale the part paid.
export function chequeAmount(key, r) {
  return key === "sales" ? num(r.paid) : num(r.amount);
}

// What the bank charged for a cheque that came back: an expense of the
// mill, out of the bank on the day it came back.
export function chequeCharge(r) {
  return r && typeof r === "object" && r.method === CHEQUE && r.chequeState === "returned" && !isCancelled(r) ? num(r.returnCharge) : 0;
}

// The account a record's money moved through.
export function accountOf(record) {
  const a = record ? record.account : undefined;
  return a == null || a === "" ? CASH : String(a);
}

// How a record's money was paid, as paper says it: the account ("বিকাশ"),
// with the wallet's TrxID or the bank's slip, or the cheque with its number
// and bank.
export function paidByText(doc, r) {
  if (!r || typeof r !== "object") return "";
  if (r.method === CHEQUE) {
    const bank = text(r.chequeBank);
    return "চেক " + text(r.chequeNo) + (bank ? ", " + bank : "");
  }
  const id = accountOf(r);
  const ref = text(r.ref).trim();
  const a = id === CASH ? null : findRecord(doc.moneyAccounts || [], (x) => x && x.id === id);
  const label = a && a.kind === "wallet" ? "TrxID " : a && a.kind === "bank" ? "স্লিপ " : "রেফ ";
  return accountName(doc, id) + (ref ? " (" + label + ref + ")" : "");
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

// The day the cash book starts ("" from the first record): set once on books
// kept before there were money accounts, whose every record reads as cash.
export function bookStart(doc) {
  const s = cashAccount(doc).start;
  return typeof s === "string" ? s : "";
}

// Books saved before the cash book: no money account or movement of its own
// was ever written, and money was recorded, all of it read as the drawer's.
export function needsBookStart(doc) {
  if (!doc || doc.moneyAccounts !== undefined || doc.moneyMoves !== undefined) return false;
  return ["sales", "logs", "wages", "payments", "expenses"].some((k) => Array.isArray(doc[k]) && doc[k].length > 0);
}

export function allAccounts(doc) {
  return [cashAccount(doc), ...accountList(doc)];
}

// The name and the number apart, for a sentence that names the account.
export function accountParts(doc, id) {
  if (id === CASH || id == null || id === "") return { name: CASH_NAME, number: "" };
  const a = findRecord(doc.moneyAccounts || [], (r) => r && r.id === id);
  return a ? { name: walletName(a), number: text(a.number) } : { name: text(id), number: "" };
}

export function accountName(doc, id) {
  if (id === CASH || id == null || id === "") return CASH_NAME;
  const a = findRecord(doc.moneyAccounts || [], (r) => r && r.id === id);
  if (!a) return text(id);
  const number = text(a.number);
  return walletName(a) + (number ? " " + number : "");
}

// The wallet called নগদ, written so that it cannot be read as the drawer's
// cash; the stored name stays as the owner typed it.
export const NAGAD = "নগদ";

function walletName(a) {
  const name = text(a.name);
  return a.kind === "wallet" && name.trim() === NAGAD ? name.trim() + " (ওয়ালেট)" : name;
}

// The accounts a dialog offers: the drawer and every open account, and the
// one an edited record used even when it has since been closed.
export function offeredAccounts(doc, keep) {
  return allAccounts(doc).filter((a) => !a.closed || a.id === keep);
}

// The money one record moved, each movement handed to `visit(ctx, account,
// cents, kind, date)` (in positive, out negative). Cancelled records moved
// nothing; a cheque moved nothing until it is cleared, and then on the day
// it cleared. Amounts are kept in whole paisa, so sums over ten years stay
// exact without rounding each step. The visitor and its context are plain
// arguments, not a closure per record: making the figures of ten years
// hands on some 100,000 movements and should leave no garbage behind.
export function eachMove(key, r, visit, ctx) {
  if (!r || typeof r !== "object" || isCancelled(r)) return;
  switch (key) {
    case "sales":
      if (r.method === CHEQUE) return chequeMoves(visit, ctx, r, num(r.paid), "sale");
      return move(visit, ctx, accountOf(r), num(r.paid), "sale", r.date);
    case "logs":
      return move(visit, ctx, accountOf(r), -num(r.paid), "purchase", r.date);
    case "wages":
      return move(visit, ctx, accountOf(r), -num(r.paid), "wage", r.date);
    case "expenses":
      return move(visit, ctx, accountOf(r), -num(r.amount), "expense", r.date);
    case "payments": {
      const sign = r.type === "customer" ? 1 : -1;
      const kind = r.advance === true ? "advance" : r.type === "customer" ? "collection" : r.type === "worker" ? "wage" : "supplier";
      if (r.method === CHEQUE) return chequeMoves(visit, ctx, r, sign * num(r.amount), kind);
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

// A cheque moves its money on the day it cleared, into the account it
// cleared into. One that came back after clearing takes it out again on
// the day it came back, a movement of its own, so the clearing day reads
// as it did; the bank's charge leaves the bank that day as an expense.
function chequeMoves(visit, ctx, r, amount, kind) {
  const state = r.chequeState;
  const clearedInto = text(r.clearedAccount) || CASH;
  const cleared = state === "cleared" || (state === "returned" && text(r.clearedOn) !== "");
  if (cleared) move(visit, ctx, clearedInto, amount, kind, r.clearedOn);
  if (state !== "returned") return;
  if (cleared) move(visit, ctx, clearedInto, -amount, "chequeReturn", r.returnedOn);
  move(visit, ctx, text(r.returnAccount) || clearedInto, -num(r.returnCharge), "expense", r.returnedOn);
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

export const RETURN_CHARGE_CATEGORY = "চেক ফেরতের চার্জ";

// The fees of the books, and the banks' charges for cheques that came
// back, as rows of the expenses file.
export function feeExpenses(doc) {
  const out = [];
  for (const m of Array.isArray(doc.moneyMoves) ? doc.moneyMoves : []) {
    const fee = transferFee(m);
    if (fee) out.push({ id: m.id, date: m.date, category: FEE_CATEGORY, title: accountName(doc, text(m.from) || CASH) + " → " + accountName(doc, text(m.to) || CASH), amount: fee, note: text(m.note) });
  }
  for (const key of ["payments", "sales"]) {
    for (const r of Array.isArray(doc[key]) ? doc[key] : []) {
      const charge = chequeCharge(r);
      if (charge) out.push({ id: r.id, date: r.returnedOn, category: RETURN_CHARGE_CATEGORY, title: accountName(doc, text(r.returnAccount)) + " — চেক " + text(r.chequeNo), amount: charge, note: text(r.returnReason) });
    }
  }
  return out;
}

// The same as a list: [{ account, cents, amount, kind, date }].
export function movementsOf(key, r) {
  const out = [];
  eachMove(key, r, pushMove, out);
  return out;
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
