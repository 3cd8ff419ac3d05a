// What every rule shares about records: cancelled or not, document
// numbers, the one insert-or-replace, find by id, entered text and the kinds
// of payment.

import { state } from "../core/app-state.js";
import { money, num } from "../core/format.js";
import { findRecord, recordIndex, unwrapped } from "../core/recorder.js";

// A record put right with "বাতিল" stays in its list, marked, and counts in
// no total, figure or export; books without the mark read as before.
export function isCancelled(record) {
  return !!(record && record.cancelled);
}

// Document number: prefix, local year and the record count plus 101. After a
// deletion the count can point at a number still in use; that number is
// skipped so two documents never share one.
export function nextInvoice(prefix, list) {
  const rows = Array.isArray(list) ? list : [];
  const year = new Date().getFullYear();
  const inUse = (invoice) => recordIndex(rows, (r) => r && typeof r === "object" && r.invoice === invoice) >= 0;
  let n = rows.length + 101;
  // The number the count gives is nearly always free: one look through the
  // list. Only after a deletion are the numbers in use gathered.
  if (!inUse(prefix + "-" + year + "-" + n)) return prefix + "-" + year + "-" + n;
  const used = new Set(unwrapped(rows).map((r) => (r && typeof r === "object" ? r.invoice : undefined)));
  while (used.has(prefix + "-" + year + "-" + n)) n++;
  return prefix + "-" + year + "-" + n;
}

// The low-stock rule: an item is low when its volume is at or below the
// threshold. An item without a volume is not flagged.
export function isLowStock(item, threshold) {
  const v = item ? item.cft : undefined;
  if (v === undefined || v === null || v === "") return false;
  const n = Number(v);
  return !Number.isNaN(n) && n <= num(threshold);
}

// The insert-or-replace of the page's books by collection name.
export function upsert(key, record, doc = state) {
  placeRecord(doc, key, record);
}

// A dialog's entries as a plain object, the first value of each name (text,
// or a File for a picture field), so the save rules take plain values.
export function formValues(data) {
  const values = {};
  for (const [name, value] of data.entries()) {
    if (!Object.prototype.hasOwnProperty.call(values, name)) values[name] = value;
  }
  return values;
}

export const byExactName = (list, name) => findRecord(list, (r) => r && r.name === name) || null;

// The records that count in totals and figures.
export function liveRecords(list) {
  return (Array.isArray(list) ? list : []).filter((r) => !isCancelled(r));
}

// A text entry as the form gave it, untrimmed; a list without options
// submits nothing, which is stored as empty text.
export function enteredText(v) {
  return v == null ? "" : String(v);
}

// Insert-or-replace on the given document: an edited record keeps its place,
// a new one goes to the front so lists read newest first.
// The one insert-or-replace of the rules.
export function placeRecord(doc, key, record) {
  const list = doc[key];
  const i = recordIndex(list, (r) => r && r.id === record.id);
  if (i >= 0) list[i] = record;
  else list.unshift(record);
}

export function partyById(list, id) {
  return findById(list, id) || null;
}

export const PAYMENT_KINDS = {
  customer: { list: "customers", title: "বাকি আদায়", amountLabel: "আদায়ের পরিমাণ", ledger: "গ্রাহক থেকে আদায়" },
  supplier: { list: "suppliers", title: "সাপ্লায়ারকে পরিশোধ", amountLabel: "পরিশোধের পরিমাণ", ledger: "সাপ্লায়ারকে পরিশোধ" },
  worker: { list: "workers", title: "মজুরি পরিশোধ", amountLabel: "পরিশোধের পরিমাণ", ledger: "শ্রমিককে মজুরি পরিশোধ" },
};

// An advance is a payment record of its own (`advance`: true) that may take
// the party's balance past nothing: a customer who paid before delivery, a
// supplier paid before the logs come, a worker paid ahead of his wages.
export const ADVANCE_LEDGER = { customer: "গ্রাহকের অগ্রিম", supplier: "সাপ্লায়ারকে অগ্রিম", worker: "শ্রমিককে অগ্রিম" };

export const ADVANCE_TITLES = { customer: "অগ্রিম জমা (গ্রাহক)", supplier: "সাপ্লায়ারকে অগ্রিম", worker: "শ্রমিককে অগ্রিম" };

// The ledger's words for a payment record.
export function paymentLedgerText(p) {
  return p && p.advance === true ? ADVANCE_LEDGER[p.type] || ADVANCE_LEDGER.supplier : paymentKind(p && p.type).ledger;
}

// A party's balance below nothing is an advance it holds, written so
// ("অগ্রিম ৳X"), never as a due of minus X.
export function isAdvance(due) {
  return Math.round(num(due) * 100) < 0;
}

// A balance as rows, statements and cards write it: the due, or the
// advance held.
export function dueText(due) {
  return isAdvance(due) ? ADVANCE_WORD + " " + money(-num(due)) : money(due);
}

export const ADVANCE_WORD = "অগ্রিম";

// What of a wage line's unpaid part went to the advance the worker held.
export const ADVANCE_RECOVERED = "অগ্রিমে কাটা";

// A record of an unknown type reads as a supplier payment, as it always has.
export function paymentKind(type) {
  return Object.prototype.hasOwnProperty.call(PAYMENT_KINDS, type) ? PAYMENT_KINDS[type] : PAYMENT_KINDS.supplier;
}

export function findById(list, id) {
  if (id == null || id === "") return undefined;
  return findRecord(list, (r) => r && r.id === id);
}
