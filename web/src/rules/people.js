// The rules of the people the mill deals with: customers, suppliers,
// workers, wage lines and the payments to and from them.

import { num, refuseNegative, roundMoney, uid } from "../core/format.js";
import { inRange, periodLabel, periodRange } from "../core/periods.js";
import { findRecord } from "../core/recorder.js";
import { CORRECTIONS, liveRecord } from "./corrections.js";
import { moneyFields, paymentMoneyFields } from "./money.js";
import { PAYMENT_KINDS, enteredText, findById, liveRecords, partyById, paymentKind, placeRecord } from "./records.js";
import { tieToLot } from "./yard.js";

export const CUSTOMER_TYPES = ["ফার্নিচার কারখানা", "কন্ট্রাক্টর", "ডিলার", "খুচরা ক্রেতা", "অন্যান্য"];

// Fields the dialog does not own (and keys of later versions) stay as they were.
export function applyCustomer(doc, id, values) {
  const old = (id && partyById(doc.customers, id)) || {};
  placeRecord(doc, "customers", {
    ...old,
    id: old.id || uid("C"),
    name: values.name,
    phone: values.phone,
    type: values.type,
    totalBuy: num(values.totalBuy),
    due: num(values.due),
    lastBuy: values.lastBuy,
  });
}

export function applySupplier(doc, id, values) {
  const old = (id && partyById(doc.suppliers, id)) || {};
  placeRecord(doc, "suppliers", {
    ...old,
    id: old.id || uid("SP"),
    name: values.name,
    phone: values.phone,
    address: values.address,
    totalPurchase: num(values.totalPurchase),
    due: num(values.due),
  });
}

export const PAYMENT_AMOUNT_ERROR = "সঠিক পরিমাণ দিন";

// The party is looked up by id when the payment is saved, so the change lands
// on the record of the document being written. A payment stays within the
// due; with `values.restAsAdvance` what is above it is saved as an advance,
// a record of its own beside the payment of the due.
export function applyPayment(doc, type, partyId, values) {
  const party = partyById(doc[PAYMENT_KINDS[type].list], partyId);
  const amount = roundMoney(num(values.amount));
  const due = party ? roundMoney(num(party.due)) : 0;
  if (party && amount > due && amount > 0 && isOn(values.restAsAdvance)) {
    // Both parts are checked before either is saved.
    paymentMoneyFields(doc, values, null);
    moneyFields(doc, values, null);
    const paid = due > 0 ? savePayment(doc, type, party, { ...values, amount: due }) : null;
    const advance = applyAdvance(doc, type, partyId, { ...values, amount: roundMoney(amount - Math.max(due, 0)) });
    return paid || advance;
  }
  if (!party || amount <= 0 || amount > due) throw new Error(PAYMENT_AMOUNT_ERROR);
  return savePayment(doc, type, party, values);
}

const isOn = (v) => v === true || v === "1" || v === "on";

function savePayment(doc, type, party, values) {
  const amount = roundMoney(num(values.amount));
  const money = paymentMoneyFields(doc, values, null);
  party.due = roundMoney(num(party.due) - amount);
  const record = {
    id: uid("PAY"),
    type,
    party: party.name,
    date: values.date,
    amount,
    note: values.note == null ? "" : values.note,
    ...money,
  };
  doc.payments.unshift(record);
  return record;
}

// An advance: money to a worker ahead of his wages or to a supplier before
// the logs come, or from a customer before delivery, through a money account.
// It lowers the party's balance like a payment and may take it below
// nothing, which is the advance the party holds; later wage lines, log
// purchases and sales take it back first.
export function applyAdvance(doc, type, partyId, values) {
  const party = partyById(doc[paymentKind(type).list], partyId);
  const amount = roundMoney(num(values.amount));
  if (!party || !PAYMENT_KINDS[type] || amount <= 0) throw new Error(PAYMENT_AMOUNT_ERROR);
  const money = moneyFields(doc, values, null);
  party.due = roundMoney(num(party.due) - amount);
  const record = { id: uid("PAY"), type, party: party.name, date: values.date, amount, note: values.note == null ? "" : values.note, advance: true, ...money };
  doc.payments.unshift(record);
  return record;
}

// An edited payment: the old amount back on the party and the new one
// taken, the record kept in its place. An advance may again go past the due.
export function editPayment(doc, id, values) {
  const old = liveRecord(doc.payments, id);
  const { party } = CORRECTIONS.payments.targets(doc, old);
  const amount = roundMoney(num(values.amount));
  const dueBefore = roundMoney(num(party.due) + num(old.amount));
  if (amount <= 0 || (old.advance !== true && amount > dueBefore)) throw new Error(PAYMENT_AMOUNT_ERROR);
  const money = old.advance === true ? moneyFields(doc, values, old) : paymentMoneyFields(doc, values, old);
  party.due = roundMoney(dueBefore - amount);
  const record = { ...old, date: values.date, amount, note: values.note == null ? "" : values.note, ...money };
  placeRecord(doc, "payments", record);
  return record;
}

// Money received from customers and paid to suppliers and workers, cancelled
// payments left out.
export function paymentTotals(payments) {
  const totals = { customer: 0, supplier: 0, worker: 0 };
  for (const p of liveRecords(payments)) {
    const type = Object.prototype.hasOwnProperty.call(totals, p.type) ? p.type : "supplier";
    totals[type] = roundMoney(totals[type] + num(p.amount));
  }
  return totals;
}

// The payments page's cards: the totals of the period its list is set to,
// with the period in words ("সব সময়" for the whole books), so the cards
// never show all-time figures above a month's rows.
export function periodPaymentTotals(payments, choice, todayText) {
  const c = choice || {};
  const range = periodRange(c.period || "all", todayText, c.from, c.to);
  const list = Array.isArray(payments) ? payments : [];
  const chosen = range.from || range.to ? list.filter((p) => p && inRange(p.date, range)) : list;
  return { range, label: periodLabel(range), totals: paymentTotals(chosen) };
}

export const WORKER_ROLES = ["স মেশিন অপারেটর", "সহকারী শ্রমিক", "লোডিং শ্রমিক", "ড্রাইভার", "মিস্ত্রি", "অন্যান্য"];

export const WAGE_TYPES = ["দৈনিক", "মাসিক", "কাজভিত্তিক"];

export const WORKER_STATUSES = ["কর্মরত", "ছুটিতে", "বন্ধ"];

export const NEW_WORKER = { name: "", phone: "", role: "সহকারী শ্রমিক", wageType: "দৈনিক", rate: 0, due: 0, status: "কর্মরত" };

// The due is left open to any figure: an advance paid to a worker is
// entered as a negative due.
export function applyWorker(doc, values, id) {
  refuseNegative(values, ["rate"]);
  const old = findById(doc.workers, id);
  const worker = {
    ...(old || NEW_WORKER),
    id: old ? old.id : uid("WK"),
    name: enteredText(values.name),
    phone: enteredText(values.phone),
    role: enteredText(values.role),
    wageType: enteredText(values.wageType),
    rate: num(values.rate),
    due: num(values.due),
    status: enteredText(values.status),
  };
  placeRecord(doc, "workers", worker);
  return worker;
}

// A wage line's own figures from the dialog's entries; nothing is changed.
function wageFigures(doc, values, old) {
  refuseNegative(values, ["days", "amount", "paid"]);
  const amount = num(values.amount);
  const paid = roundMoney(Math.min(amount, num(values.paid)));
  return {
    date: enteredText(values.date),
    worker: enteredText(values.worker),
    days: num(values.days),
    amount,
    paid,
    due: roundMoney(amount - paid),
    note: enteredText(values.note),
    ...moneyFields(doc, values, old),
  };
}

// The unpaid part of a wage line goes first to the advance the worker holds,
// never more than is left of it; the line keeps what went there.
function chargeWage(doc, figures) {
  const worker = findRecord(doc.workers, (w) => w && w.name === figures.worker);
  const held = worker ? Math.max(0, -roundMoney(num(worker.due))) : 0;
  const toAdvance = roundMoney(Math.min(held, figures.due));
  if (worker) worker.due = roundMoney(num(worker.due) + figures.due);
  return toAdvance;
}

export function applyWage(doc, values) {
  const figures = wageFigures(doc, values, null);
  const toAdvance = chargeWage(doc, figures);
  const entry = tieToLot(doc, { id: uid("WG"), ...figures }, values);
  if (toAdvance > 0) entry.toAdvance = toAdvance;
  doc.wages.unshift(entry);
  return entry;
}

// An edited wage line: its due comes off the worker it charged and the new
// due goes onto the worker now chosen, the line kept in its place.
export function editWage(doc, id, values) {
  const old = liveRecord(doc.wages, id);
  const targets = CORRECTIONS.wages.targets(doc, old);
  const figures = wageFigures(doc, values, old);
  CORRECTIONS.wages.undo(doc, old, targets);
  const toAdvance = chargeWage(doc, figures);
  const entry = tieToLot(doc, { ...old, ...figures, id: old.id }, values);
  if (toAdvance > 0) entry.toAdvance = toAdvance;
  else delete entry.toAdvance;
  placeRecord(doc, "wages", entry);
  return entry;
}
