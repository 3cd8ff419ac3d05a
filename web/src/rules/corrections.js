// Putting wrong entries right. "বাতিল" undoes exactly what saving a sale, a
// log purchase, a sawing batch, a wage line or a payment did to stock and
// dues, and keeps the record in its list, marked with the day it was
// cancelled, out of every total. Edits of sales, wage lines and payments are
// that same undoing followed by the new entry, in one change. Plain deletion
// stays as it always was: the record goes, balances stay.

import { cft, fmtDate, money, num, roundCft, roundMoney, today } from "../core/format.js";
import { findRecord, unwrapped } from "../core/recorder.js";
import { byExactName, enteredText, isCancelled, paymentKind, paymentLedgerText } from "./records.js";
import { refuseDrawnLot } from "./yard.js";

const MONEY_MOVE_LABELS = { transfer: "ট্রান্সফার", ownerIn: "মালিকের বিনিয়োগ", ownerOut: "মালিকের উত্তোলন", income: "অন্যান্য আয়", adjust: "ক্যাশ মিলান" };

const CANCEL_NOT_FOUND = "এন্ট্রিটি পাওয়া যায়নি";

export const CANCEL_ALREADY = "এন্ট্রিটি আগেই বাতিল করা হয়েছে";

function itemGoneError(name) {
  return new Error("কাঠ/পণ্য \u201C" + enteredText(name) + "\u201D আর স্টকের তালিকায় নেই, তাই স্টক ঠিক করা যাবে না");
}

function partyGoneError(name) {
  return new Error("\u201C" + enteredText(name) + "\u201D আর তালিকায় নেই, তাই বাকি ঠিক করা যাবে না");
}

function stockSoldError(name) {
  return new Error("এই ব্যাচের কাঠ এর মধ্যে বিক্রি হয়েছে: \u201C" + enteredText(name) + "\u201D-এর স্টক শূন্যের নিচে নেমে যেত, তাই বাতিল করা যাবে না");
}

function chequeReturned(r) {
  return r.method === "cheque" && r.chequeState === "returned";
}

// The record with that id, refused when it is missing or already cancelled.
export function liveRecord(list, id) {
  const record = findRecord(list, (r) => r && r.id === id);
  if (!record) throw new Error(CANCEL_NOT_FOUND);
  if (isCancelled(record)) throw new Error(CANCEL_ALREADY);
  return record;
}

// The customer's last purchase date as it was before a cancelled sale, unless
// another sale to the customer on that day still stands. With several sales
// that day, all now cancelled, the date before the first of them (the last
// in the list, which reads newest first) is the one put back.
function restoreLastBuy(doc, sale, customer) {
  if (customer.lastBuy !== sale.date) return;
  let before;
  // Read over the real records: inside a change a walk through the view
  // would make a view of every sale of the books.
  const cancelled = unwrapped(sale);
  for (const s of unwrapped(doc.sales)) {
    if (!s || s.customer !== sale.customer || s.date !== sale.date) continue;
    if (s !== cancelled && !isCancelled(s)) return;
    if (typeof s.lastBuyBefore === "string") before = s.lastBuyBefore;
  }
  if (before !== undefined) customer.lastBuy = before;
}

// Per collection: the text that names a record in a question, what undoing
// it does, the records it touches (found through the document, refused with
// the reason when they are gone or the undoing would not be exact), and the
// undoing itself. `targets` changes nothing.
export const CORRECTIONS = {
  sales: {
    label: (r) => "চালান " + enteredText(r.invoice) + " • " + enteredText(r.customer) + " • " + money(r.total),
    effect: "কাঠ স্টকে ফেরত যাবে, ক্রেতার মোট ক্রয় ও বাকি কমবে।",
    targets(doc, r) {
      const item = (r.productId != null && findRecord(doc.products, (p) => p && p.id === r.productId)) || byExactName(doc.products, r.product);
      if (!item) throw itemGoneError(r.product);
      const customer = byExactName(doc.customers, r.customer);
      if (!customer) throw partyGoneError(r.customer);
      return { item, customer };
    },
    undo(doc, r, { item, customer }) {
      item.cft = roundCft(num(item.cft) + num(r.cft));
      item.pieces = roundCft(num(item.pieces) + num(r.pieces));
      customer.totalBuy = roundMoney(num(customer.totalBuy) - num(r.total));
      // A cheque that came back put its part on the customer again.
      customer.due = roundMoney(num(customer.due) - num(r.due) - (chequeReturned(r) ? num(r.paid) : 0));
      restoreLastBuy(doc, r, customer);
    },
  },
  logs: {
    label: (r) => "লগ ক্রয় " + enteredText(r.invoice) + " • " + enteredText(r.supplier) + " • " + money(r.total),
    effect: "সাপ্লায়ারের মোট লগ ক্রয় ও বাকি কমবে।",
    // A purchase saved without a supplier charged no one. A lot that
    // batches drew from stays until they are cancelled.
    targets(doc, r) {
      refuseDrawnLot(doc, r);
      if (enteredText(r.supplier) === "") return { supplier: null };
      const supplier = byExactName(doc.suppliers, r.supplier);
      if (!supplier) throw partyGoneError(r.supplier);
      return { supplier };
    },
    undo(doc, r, { supplier }) {
      if (!supplier) return;
      supplier.totalPurchase = roundMoney(num(supplier.totalPurchase) - num(r.total));
      supplier.due = roundMoney(num(supplier.due) - num(r.due));
    },
  },
  production: {
    label: (r) => "ব্যাচ " + enteredText(r.batch) + " • " + enteredText(r.product) + " • " + cft(r.outputCft),
    effect: "এই ব্যাচের উৎপাদন কাঠের স্টক থেকে কমবে; লট থেকে নেওয়া লগ ইয়ার্ডে ফেরত যাবে।",
    targets(doc, r) {
      if (enteredText(r.product) === "") return { item: null };
      const item = byExactName(doc.products, r.product);
      if (!item) throw itemGoneError(r.product);
      if (roundCft(num(item.cft) - num(r.outputCft)) < 0 || roundCft(num(item.pieces) - num(r.pieces)) < 0) throw stockSoldError(r.product);
      return { item };
    },
    undo(doc, r, { item }) {
      if (!item) return;
      item.cft = roundCft(num(item.cft) - num(r.outputCft));
      item.pieces = roundCft(num(item.pieces) - num(r.pieces));
    },
  },
  wages: {
    label: (r) => "মজুরি " + String(fmtDate(r.date)) + " • " + enteredText(r.worker) + " • " + money(r.amount),
    effect: "শ্রমিকের বাকি থেকে এই মজুরির বাকি কমবে।",
    targets(doc, r) {
      const worker = byExactName(doc.workers, r.worker);
      if (!worker) throw partyGoneError(r.worker);
      return { worker };
    },
    undo(doc, r, { worker }) {
      worker.due = roundMoney(num(worker.due) - num(r.due));
    },
  },
  payments: {
    label: (r) => paymentLedgerText(r) + " • " + enteredText(r.party) + " • " + money(r.amount),
    effect: "পরিশোধের টাকা আবার পার্টির বাকিতে যোগ হবে।",
    targets(doc, r) {
      const party = byExactName(doc[paymentKind(r.type).list], r.party);
      if (!party) throw partyGoneError(r.party);
      return { party };
    },
    undo(doc, r, { party }) {
      // A cheque that came back has already put its amount on the due again.
      if (chequeReturned(r)) return;
      party.due = roundMoney(num(party.due) + num(r.amount));
    },
  },
  // Transfers, the owner's money, other income and drawer counts: their
  // money is read from the record itself, so the mark alone takes it back.
  moneyMoves: {
    label: (r) => (MONEY_MOVE_LABELS[r.type] || "") + " • " + String(fmtDate(r.date)) + " • " + money(r.amount),
    effect: "এই লেনদেনের টাকা হিসাব থেকে বাদ যাবে।",
    targets: () => ({}),
    undo() {},
  },
};

// The cancellation rule: refused with the reason and nothing changed, or the
// record's effect undone and the record marked with the day (`when`).
export function cancelRecord(doc, key, id, when) {
  const kind = CORRECTIONS[key];
  if (!kind) throw new Error(CANCEL_NOT_FOUND);
  const record = liveRecord(doc[key], id);
  const targets = kind.targets(doc, record);
  kind.undo(doc, record, targets);
  record.cancelled = when || today();
  return record;
}
