// The sale rule: what a sale takes from stock and puts on the customer,
// edits, the live line of the dialog and the narrowing of its lists.

import { latinDigits, num, refuseNegative, roundCft, roundMoney, uid } from "../core/format.js";
import { findRecord } from "../core/recorder.js";
import { CORRECTIONS, liveRecord } from "./corrections.js";
import { foldSigns } from "./list-search.js";
import { paymentMoneyFields } from "./money.js";
import { refuseTakenNumber } from "./numbers.js";
import { isCancelled, nextInvoice, placeRecord } from "./records.js";

const SALE_INPUT_ERROR = "সঠিক বিক্রয় তথ্য দিন";

const SALE_STOCK_ERROR = "স্টক পর্যাপ্ত নয়";

const SALE_CHEQUE_ERROR = "চেকে পরিশোধের পরিমাণ দিন";

export const SALE_PRECONDITION_ERROR = "আগে গ্রাহক ও কাঠের স্টক যোগ করুন";

// A list option submits its text as the browser reads it: surrounding white
// space stripped and inner runs collapsed. A name typed with a trailing space
// (phone keyboards add one after a suggestion) would otherwise never be found
// again, so an exact match wins and the browser's reading of the name is the
// fallback.
function optionReading(name) {
  return String(name == null ? "" : name)
    .replace(/[\t\n\f\r ]+/g, " ")
    .replace(/^ | $/g, "");
}

function lookupByChosenName(list, chosen) {
  const want = chosen == null ? "" : String(chosen);
  const read = optionReading(want);
  const isRow = (r) => r && typeof r === "object";
  return findRecord(list, (r) => isRow(r) && r.name === want) || findRecord(list, (r) => isRow(r) && optionReading(r.name) === read) || null;
}

// The figures of a sale from the dialog's entries, with every test made and
// nothing changed. `giveBack` is what an edited sale returns to its item
// ({ item, cft, pieces }) before the new figures are taken from it.
function planSale(doc, values, giveBack) {
  refuseNegative(values, ["pieces", "cft", "rate", "paid"]);
  const item = lookupByChosenName(doc.products, values.product);
  const customer = lookupByChosenName(doc.customers, values.customer);
  const volume = num(values.cft);
  const pieces = num(values.pieces);
  const rate = num(values.rate);
  const total = roundMoney(volume * rate);
  const paid = Math.min(total, num(values.paid));
  const due = roundMoney(total - paid);

  if (!item || !customer || volume <= 0) throw new Error(SALE_INPUT_ERROR);
  const back = giveBack && giveBack.item === item ? giveBack : { cft: 0, pieces: 0 };
  // The stock is compared as stored to the 0.001 cubic foot, so selling the
  // whole of a volume that carries floating-point noise passes.
  if (volume > roundCft(num(item.cft) + num(back.cft)) || pieces > num(item.pieces) + num(back.pieces)) throw new Error(SALE_STOCK_ERROR);
  return { item, customer, volume, pieces, rate, total, paid, due };
}

// Takes a planned sale out of its item and onto its customer, and gives the
// record's figures. The customer's last purchase date before the sale is kept
// with it, so that cancelling the sale can put it back.
function takeSale(plan, date) {
  const { item, customer } = plan;
  item.cft = roundCft(num(item.cft) - plan.volume) || 0;
  item.pieces = Math.max(0, num(item.pieces) - plan.pieces);
  const lastBuyBefore = customer.lastBuy == null ? "" : customer.lastBuy;
  customer.totalBuy = roundMoney(num(customer.totalBuy) + plan.total);
  customer.due = roundMoney(num(customer.due) + plan.due);
  customer.lastBuy = date;
  return {
    date,
    customer: customer.name,
    productId: item.id,
    product: item.name,
    pieces: plan.pieces,
    cft: plan.volume,
    rate: plan.rate,
    total: plan.total,
    paid: plan.paid,
    due: plan.due,
    lastBuyBefore,
  };
}

// A sale's part paid may come as a cheque, which waits like a collection's
// until the bank clears it; a cheque of nothing is refused.
function saleMoneyFields(doc, values, old, plan) {
  const money = paymentMoneyFields(doc, values, old);
  if (money.method === "cheque" && plan.paid <= 0) throw new Error(SALE_CHEQUE_ERROR);
  // A sale that never had a cheque keeps the shape sales always had.
  if (money.method === "" && !(old && old.method)) delete money.method;
  return money;
}

// The sale rule. Every test runs before anything is changed, so a refused
// sale leaves the document as it was.
export function applySale(doc, values) {
  const plan = planSale(doc, values);
  const money = saleMoneyFields(doc, values, null, plan);
  const figures = takeSale(plan, values.date);
  const sale = { id: uid("S"), invoice: nextInvoice("INV", doc.sales), ...figures, ...money };
  doc.sales.unshift(sale);
  return sale;
}

// An edited sale: the old sale's effect undone and the new one's applied in
// one step, the record kept in its place with its id and, unless the owner
// changed it, its invoice number. Refused, with nothing changed, for the
// reasons a cancellation or a new sale would be.
export function editSale(doc, id, values) {
  const old = liveRecord(doc.sales, id);
  refuseTakenNumber(doc, "sales", values.invoice, id, old);
  const targets = CORRECTIONS.sales.targets(doc, old);
  const plan = planSale(doc, values, { item: targets.item, cft: old.cft, pieces: old.pieces });
  const money = saleMoneyFields(doc, values, old, plan);
  CORRECTIONS.sales.undo(doc, old, targets);
  const figures = takeSale(plan, values.date);
  const invoice = values.invoice == null || String(values.invoice).trim() === "" ? old.invoice : String(values.invoice);
  const sale = { ...old, ...figures, ...money, id: old.id, invoice };
  placeRecord(doc, "sales", sale);
  return sale;
}

// Bengali digits typed into a search box read as their Latin twins.
// So do the signs of a size: 1x4 finds ১×৪.
function searchText(text) {
  return foldSigns(latinDigits(text));
}

// Whether a list entry answers what was typed: part of its name or code, or,
// for a query of digits, part of its phone number.
export function narrowMatch(query, entry) {
  const q = searchText(query).trim().toLowerCase();
  if (!q) return true;
  if (searchText(entry.name).toLowerCase().includes(q)) return true;
  if (searchText(entry.code).toLowerCase().includes(q)) return true;
  const digits = q.replace(/[\s-]/g, "");
  return /^\d+$/.test(digits) && searchText(entry.phone).replace(/\D/g, "").includes(digits);
}

// Customers for the sale dialog: those sold to most recently first (the
// sales list reads newest first), then the rest in their own order.
export function customersByRecentSale(doc) {
  const rank = new Map();
  for (const s of doc.sales) {
    if (s && !isCancelled(s) && !rank.has(s.customer)) rank.set(s.customer, rank.size);
  }
  const at = (c) => (rank.has(c.name) ? rank.get(c.name) : Infinity);
  return doc.customers
    .filter((c) => c && typeof c === "object")
    .map((c, i) => ({ c, i, r: at(c) }))
    .sort((a, b) => a.r - b.r || a.i - b.i)
    .map(({ c }) => c);
}

// The rate the dialog shows after the item changes: the item's sale rate,
// unless the owner has typed a rate in this dialog.
export function rateAfterItemChange(doc, productName, currentRate, rateTyped) {
  if (rateTyped) return currentRate;
  const item = lookupByChosenName(doc.products, productName);
  return item ? num(item.saleRate) : currentRate;
}

// What the sale would do, as the dialog's live line shows it before saving:
// figures rounded as the sale will store them, the item's stock after it
// and the customer's due before and after. For an edited sale (`oldId`),
// the old sale's volume, pieces and due count as given back.
export function saleSummary(doc, values, oldId) {
  const item = lookupByChosenName(doc.products, values.product);
  const customer = lookupByChosenName(doc.customers, values.customer);
  const volume = num(values.cft);
  const pieces = num(values.pieces);
  const total = roundMoney(volume * num(values.rate));
  const paid = Math.max(0, Math.min(total, num(values.paid)));
  const due = roundMoney(total - paid);
  const old = oldId ? doc.sales.find((s) => s && s.id === oldId && !isCancelled(s)) : null;
  let back = null;
  if (old) {
    try {
      back = CORRECTIONS.sales.targets(doc, old);
    } catch (e) {
      back = null;
    }
  }
  const sameItem = !!(back && item && back.item === item);
  const sameCustomer = !!(back && customer && back.customer === customer);
  const stock = item ? roundCft(num(item.cft) + (sameItem ? num(old.cft) : 0)) : 0;
  const stockPieces = item ? num(item.pieces) + (sameItem ? num(old.pieces) : 0) : 0;
  const dueBefore = customer ? roundMoney(num(customer.due) - (sameCustomer ? num(old.due) : 0)) : 0;
  return {
    total,
    paid,
    due,
    stockAfter: roundCft(stock - volume),
    piecesAfter: stockPieces - pieces,
    over: !!item && (volume > stock || pieces > stockPieces),
    dueBefore,
    dueAfter: roundMoney(dueBefore + due),
  };
}
