// The rules that change money: an account opened, edited or closed, a
// transfer, the owner's money and other income, a drawer count, a cheque
// cleared or bounced, and the account or cheque a sale, purchase, wage line
// or payment names. Each refuses with its reason before anything changes.

import { money, num, refuseNegative, roundMoney, today, uid } from "../core/format.js";
import { findRecord } from "../core/recorder.js";
import { CASH, CASH_NAME, CHEQUE, MOVE_TYPES, NOTE_VALUES, accountList, accountOf, chequeAmount, chequeOpen, chequeState, eachMove, offeredAccounts } from "./accounts.js";
import { balanceAfter, moneyBook } from "./cashbook.js";
import { accountBalanceNow } from "./money-guide.js";
import { CORRECTIONS, liveRecord } from "./corrections.js";
import { byExactName, enteredText as text, isCancelled, paymentKind, placeRecord } from "./records.js";
import { tieToLot } from "./yard.js";

const ACCOUNT_ERROR = "এই মাধ্যমটি পাওয়া যায়নি বা বন্ধ";
const AMOUNT_ERROR = "সঠিক পরিমাণ দিন";
const SAME_ACCOUNT_ERROR = "একই হিসাবে ট্রান্সফার করা যায় না";
const NAME_ERROR = "হিসাবের নাম দিন";
const CHEQUE_ERROR = "চেকটি অপেক্ষমাণ নেই";
const MOVE_EDIT_ERROR = "এই এন্ট্রি সম্পাদনা করা যায় না";
const CHEQUE_RETURNED_EDIT_ERROR = "ফেরত আসা চেকের এন্ট্রি সম্পাদনা করা যায় না: বাতিল করে নতুন এন্ট্রি দিন";
const CHEQUE_BANK_ERROR = "চেক শুধু ব্যাংক হিসাবে জমা বা পাস হয়";
const CHEQUE_DAY_ERROR = "চেক ফেরতের তারিখ জমা বা ক্লিয়ারের দিনের আগে হতে পারে না";
const CHEQUE_CHARGE_ERROR = "জমা না দেওয়া চেকে ব্যাংকের চার্জ হয় না";
export const CHEQUE_NO_ERROR = "চেক নম্বর দিন";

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
  // The due a returned cheque put back was the cheque's: an edit would
  // leave it out of step, so such a record is cancelled and entered anew.
  if (old && old.method === CHEQUE && (old.chequeState === "returned" || old.chequeState === "bounced")) throw new Error(CHEQUE_RETURNED_EDIT_ERROR);
  if (!values || values.account !== CHEQUE) {
    const f = moneyFields(doc, values, old && old.method === CHEQUE ? null : old);
    if (values && values.account !== undefined) f.method = "";
    return f;
  }
  // A cheque is chosen on purpose, and a cheque without its number cannot
  // be told from the next one when the bank clears or returns it.
  if (!text(values.chequeNo).trim()) throw new Error(CHEQUE_NO_ERROR);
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
  // An account that still holds money is not closed: its money would drop
  // out of every total the dialogs offer. It is moved to another account
  // first (a transfer), and the account then closes at zero.
  if (account.closed && !(old && old.closed)) {
    const held = old ? accountBalanceNow(doc, old.id) + account.opening - num(old.opening) : 0;
    if (roundMoney(held) !== 0) throw new Error(closeHoldsMoneyText(held));
  }
  if (isCash) {
    delete account.branch;
    delete account.number;
  }
  placeRecord(doc, "moneyAccounts", account);
  return account;
}

export function closeHoldsMoneyText(held) {
  return `এই হিসাবে এখনো ${money(held)} আছে — বন্ধ করার আগে টাকাটা অন্য হিসাবে ট্রান্সফার করুন`;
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
  if (type === "income") tieToLot(doc, move, values);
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
  if (old.type === "income") tieToLot(doc, move, values);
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

// The record of a cheque with that id: a payment, or a sale paid by
// cheque, and the list it lives in.
function chequeRecord(doc, id) {
  for (const key of ["payments", "sales"]) {
    const r = findRecord(doc[key] || [], (x) => x && x.id === id);
    if (r && r.method === CHEQUE && !isCancelled(r)) return { key, record: r };
  }
  throw new Error(CHEQUE_ERROR);
}

// The one the mill wrote (to a supplier or a worker) passes from the
// mill's bank; one received is deposited and clears.
export function chequeIssued(key, r) {
  return key === "payments" && r.type !== "customer";
}

// A bank account open for a cheque: never the drawer or a wallet.
function chequeBank(doc, id, keep = null) {
  const account = openAccountId(doc, id, keep);
  const a = findRecord(doc.moneyAccounts || [], (x) => x && x.id === account);
  if (!a || a.kind !== "bank") throw new Error(CHEQUE_BANK_ERROR);
  return account;
}

function openCheque(doc, id) {
  const found = chequeRecord(doc, id);
  if (!chequeOpen(found.record)) throw new Error(CHEQUE_ERROR);
  return found;
}

// A received cheque handed in at the bank: "জমা দেওয়া হয়েছে". No money moves
// until the bank clears it.
export function depositCheque(doc, id, values) {
  const { key, record } = openCheque(doc, id);
  if (chequeIssued(key, record) || chequeState(record) !== "waiting") throw new Error(CHEQUE_ERROR);
  record.depositedAccount = chequeBank(doc, values.account);
  record.depositedOn = text(values.date) || today();
  record.chequeState = "deposited";
  return record;
}

// A cheque cleared (or, the mill's own, passed): its money moves in the
// chosen bank account on that day. A deposited cheque clears into the bank
// it was deposited in unless another is named.
export function clearCheque(doc, id, values) {
  const { record } = openCheque(doc, id);
  const account = chequeBank(doc, values.account || record.depositedAccount);
  const day = text(values.date) || today();
  if (record.depositedOn && day < record.depositedOn) throw new Error(CHEQUE_DAY_ERROR);
  record.chequeState = "cleared";
  record.clearedOn = day;
  record.clearedAccount = account;
  return record;
}

// The party's due as a cheque that comes back (or a cancel of a record
// whose cheque stood) changes it: a customer owes the cheque again; a
// supplier or a worker is owed it again.
export function putChequeDueBack(doc, key, record, sign = 1) {
  const list = key === "sales" ? doc.customers : doc[paymentKind(record.type).list];
  const name = key === "sales" ? record.customer : record.party;
  const party = byExactName(list, name);
  if (!party) throw new Error("\u201C" + text(name) + "\u201D আর তালিকায় নেই, তাই বাকি ঠিক করা যাবে না");
  party.due = roundMoney(num(party.due) + sign * chequeAmount(key, record));
  return party;
}

const START_DAY_ERROR = "শুরুর দিন আজকের পরে হতে পারে না";

// How many new banks or wallets the start dialog takes at once.
export const START_ROWS = 3;

const START_KEYS = ["sales", "payments", "logs", "wages", "expenses", "moneyMoves"];

function addNet(ctx, account, cents, kind, date) {
  if (date >= ctx.from && date <= ctx.to) ctx.net.set(account, (ctx.net.get(account) || 0) + cents);
}

// The start of the cash book on books kept before it: what the drawer, each
// bank and each wallet holds today (`cash`, `acct<id>` for an account the
// books have, and up to START_ROWS new ones as `newKind<n>`, `newName<n>`,
// `newNumber<n>`, `newAmount<n>`) and the day the book starts (`start`).
// Records before that day count toward no balance; each account's opening on
// the start day is what it holds today less what moved through it from then
// to today, so today's balances are the ones given. It walks the books once:
// it is asked once in the books' life.
export function applyBookStart(doc, values) {
  const day = today();
  const start = text(values.start) || day;
  if (!/^\d{4}-\d{2}-\d{2}$/.test(start) || start > day) throw new Error(START_DAY_ERROR);
  const given = [["cash", CASH, null]];
  for (const a of accountList(doc)) if (!a.closed) given.push(["acct" + a.id, a.id, null]);
  for (let n = 1; n <= START_ROWS; n++) {
    const name = text(values["newName" + n]).trim();
    if (name) given.push(["newAmount" + n, "", { kind: values["newKind" + n] === "wallet" ? "wallet" : "bank", name, number: text(values["newNumber" + n]) }]);
  }
  refuseNegative(values, given.map((g) => g[0]));
  const ctx = { from: start, to: day, net: new Map() };
  for (const key of START_KEYS) for (const r of Array.isArray(doc[key]) ? doc[key] : []) eachMove(key, r, addNet, ctx);
  const made = [];
  for (const [field, id, fresh] of given) {
    const opened = { opening: 0, openingDate: start };
    const old = id && id !== CASH ? findRecord(doc.moneyAccounts, (a) => a && a.id === id) : null;
    const account = applyMoneyAccount(doc, fresh ? { ...fresh, ...opened } : old ? { ...old, ...opened } : opened, id);
    const opening = roundMoney(num(values[field]) - (ctx.net.get(account.id) || 0) / 100);
    const placed = account.id === CASH ? { ...account, opening, start } : { ...account, opening };
    placeRecord(doc, "moneyAccounts", placed);
    made.push(placed);
  }
  if (!Array.isArray(doc.moneyMoves)) doc.moneyMoves = [];
  return made;
}

// A cheque that came back: its own movement on its own day. The due goes
// back on the party; a cheque that had cleared leaves the bank that day
// (the day it cleared keeps its figures); the bank's charge leaves the
// bank that day as the mill's expense. The record stays as it was, not
// cancelled, and the statement shows the return as a row of its own.
export function returnCheque(doc, id, values) {
  refuseNegative(values, ["charge"]);
  const { key, record } = chequeRecord(doc, id);
  const state = chequeState(record);
  if (state !== "waiting" && state !== "deposited" && state !== "cleared") throw new Error(CHEQUE_ERROR);
  const day = text(values.date) || today();
  const since = state === "cleared" ? text(record.clearedOn) : state === "deposited" ? text(record.depositedOn) : "";
  if (since && day < since) throw new Error(CHEQUE_DAY_ERROR);
  const charge = roundMoney(num(values.charge));
  const bank = state === "cleared" ? text(record.clearedAccount) : state === "deposited" ? text(record.depositedAccount) : "";
  if (charge > 0 && !bank) throw new Error(CHEQUE_CHARGE_ERROR);
  putChequeDueBack(doc, key, record);
  record.chequeState = "returned";
  record.returnedOn = day;
  record.returnCharge = charge;
  record.returnAccount = bank;
  record.returnReason = text(values.reason);
  return record;
}

// The name the books of before kept for a return.
export const bounceCheque = returnCheque;
