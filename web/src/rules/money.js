// The rules that change money: an account opened, edited or closed, a
// transfer, the owner's money and other income, a drawer count, a cheque
// cleared or bounced, and the account or cheque a sale, purchase, wage line
// or payment names. Each refuses with its reason before anything changes.

import { num, refuseNegative, roundMoney, today, uid } from "../core/format.js";
import { findRecord } from "../core/recorder.js";
import { CASH, CASH_NAME, CHEQUE, MOVE_TYPES, NOTE_VALUES, accountOf, offeredAccounts } from "./accounts.js";
import { balanceAfter, moneyBook } from "./cashbook.js";
import { CORRECTIONS, liveRecord } from "./corrections.js";
import { enteredText as text, isCancelled, placeRecord } from "./records.js";
import { tieToLot } from "./yard.js";

const ACCOUNT_ERROR = "এই মাধ্যমটি পাওয়া যায়নি বা বন্ধ";
const AMOUNT_ERROR = "সঠিক পরিমাণ দিন";
const SAME_ACCOUNT_ERROR = "একই হিসাবে ট্রান্সফার করা যায় না";
const NAME_ERROR = "হিসাবের নাম দিন";
const CHEQUE_ERROR = "চেকটি অপেক্ষমাণ নেই";
const MOVE_EDIT_ERROR = "এই এন্ট্রি সম্পাদনা করা যায় না";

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
