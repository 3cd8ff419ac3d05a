// The sale rule: what a sale takes from stock and puts on the customer,
// edits, the live line of the dialog and the narrowing of its lists.

import { bnDigits, latinDigits, num, refuseNegative, roundCft, roundMoney, uid } from "../core/format.js";
import { findRecord } from "../core/recorder.js";
import { CORRECTIONS, liveRecord } from "./corrections.js";
import { foldSigns } from "./list-search.js";
import { paymentMoneyFields } from "./money.js";
import { refuseTakenNumber } from "./numbers.js";
import { enteredText, isCancelled, nextInvoice, placeRecord } from "./records.js";
import { figureLine, itemSize, lineQuantity, lineUnit, sizeText } from "./sizes.js";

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

// What an edited sale gives back to each item before the new figures are
// taken: item → { cft, pieces }, from the records `targets` found.
function givenBack(old, targets) {
  const back = new Map();
  if (!old || !targets) return back;
  const add = (item, line) => {
    if (!item) return;
    const had = back.get(item) || { cft: 0, pieces: 0 };
    back.set(item, { cft: had.cft + num(line.cft), pieces: had.pieces + num(line.pieces) });
  };
  if (targets.items) targets.items.forEach((item, i) => add(item, old.lines[i]));
  else add(targets.item, old);
  return back;
}

// The figures of a sale from the dialog's entries, with every test made and
// nothing changed. `back` is what an edited sale returns to its items
// (givenBack) before the new figures are taken from them.
function planSale(doc, values, back) {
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
  const given = (back && back.get(item)) || { cft: 0, pieces: 0 };
  // The stock is compared as stored to the 0.001 cubic foot, so selling the
  // whole of a volume that carries floating-point noise passes.
  if (volume > roundCft(num(item.cft) + num(given.cft)) || pieces > num(item.pieces) + num(given.pieces)) throw new Error(SALE_STOCK_ERROR);
  return { item, customer, volume, pieces, rate, total, paid, due };
}

// Takes a planned sale out of its item and onto its customer, and gives the
// record's figures. The customer's last purchase date before the sale is kept
// with it, so that cancelling the sale can put it back.
function takeSale(plan, date) {
  const { item, customer } = plan;
  item.cft = roundCft(num(item.cft) - plan.volume) || 0;
  item.pieces = Math.max(0, num(item.pieces) - plan.pieces);
  return { ...chargeCustomer(customer, plan, date), productId: item.id, product: item.name, pieces: plan.pieces, cft: plan.volume, rate: plan.rate, total: plan.total, paid: plan.paid, due: plan.due };
}

function chargeCustomer(customer, plan, date) {
  const lastBuyBefore = customer.lastBuy == null ? "" : customer.lastBuy;
  customer.totalBuy = roundMoney(num(customer.totalBuy) + plan.total);
  customer.due = roundMoney(num(customer.due) + plan.due);
  customer.lastBuy = date;
  return { date, customer: customer.name, lastBuyBefore };
}

// ---------- a sale of several lines ----------

export const SALE_EXTRAS = [
  ["loading", "লোডিং"],
  ["transport", "গাড়ি ভাড়া"],
  ["discount", "ছাড়"],
];

const DISCOUNT_ERROR = "ছাড় লাইন ও খরচের মোটের বেশি হতে পারে না";

const lineName = (i) => "লাইন " + bnDigits(i + 1);

// The lines a sale's entries hold: the first from the dialog's own fields,
// then those added by "+ আরেকটি সাইজ".
function typedLines(values) {
  const first = { product: values.product, pieces: values.pieces, cft: values.cft, rate: values.rate, unit: values.unit };
  return [first].concat(Array.isArray(values.lines) ? values.lines.filter((l) => l && typeof l === "object") : []);
}

// A sale is written with lines once it has more than one, or extras, or a
// first line priced otherwise than per cft; else it is the one-item sale
// it always was, field for field.
export function isManyLineSale(values) {
  if (!values) return false;
  if (Array.isArray(values.lines) && values.lines.length > 0) return true;
  if (values.unit !== undefined && lineUnit(values.unit) !== "cft") return true;
  return SALE_EXTRAS.some(([key]) => num(values[key]) > 0);
}

// The figures of every line and the sale's totals, with the first fault
// found (`problem`, a message naming the line) instead of a refusal, so
// the dialog's live line and the rule read the same figures.
export function figureSale(doc, values, back) {
  const customer = lookupByChosenName(doc.customers, values.customer);
  const lines = [];
  const needs = new Map();
  let problem = customer ? "" : SALE_INPUT_ERROR;
  typedLines(values).forEach((typed, i) => {
    const item = lookupByChosenName(doc.products, typed.product);
    const f = figureLine(item, typed);
    const line = { item, ...f };
    lines.push(line);
    if (problem) return;
    if (["pieces", "cft", "rate"].some((k) => num(typed[k]) < 0)) problem = lineName(i) + ": ঋণাত্মক সংখ্যা দেওয়া যাবে না";
    else if (!item) problem = lineName(i) + ": কাঠ/পণ্য বাছাই করুন";
    else if (f.unit === "rft" && !itemSize(item)) problem = lineName(i) + ": সাইজ ছাড়া রানিং ফুটে বিক্রি করা যায় না";
    else if (lineQuantity(f) <= 0 || f.cft < 0) problem = lineName(i) + ": " + SALE_INPUT_ERROR;
    if (problem || !item) return;
    const need = needs.get(item) || { cft: 0, pieces: 0 };
    need.cft = roundCft(need.cft + f.cft);
    need.pieces += f.pieces;
    needs.set(item, need);
    const given = (back && back.get(item)) || { cft: 0, pieces: 0 };
    if (need.cft > roundCft(num(item.cft) + num(given.cft)) || need.pieces > num(item.pieces) + num(given.pieces)) {
      problem = SALE_STOCK_ERROR + ": " + lineName(i) + " \u2014 \u201C" + enteredText(item.name) + "\u201D";
    }
  });
  const linesAmount = roundMoney(lines.reduce((t, l) => t + l.amount, 0));
  const extras = {};
  for (const [key] of SALE_EXTRAS) extras[key] = roundMoney(num(values[key]));
  if (!problem && SALE_EXTRAS.some(([key]) => num(values[key]) < 0)) problem = "ঋণাত্মক সংখ্যা দেওয়া যাবে না";
  const gross = roundMoney(linesAmount + extras.loading + extras.transport);
  if (!problem && extras.discount > gross) problem = DISCOUNT_ERROR;
  const total = Math.max(0, roundMoney(gross - extras.discount));
  const paid = Math.max(0, Math.min(total, num(values.paid)));
  return { customer, lines, needs, linesAmount, ...extras, total, paid, due: roundMoney(total - paid), problem };
}

function planManySale(doc, values, back) {
  refuseNegative(values, ["paid"]);
  const plan = figureSale(doc, values, back);
  if (plan.problem) throw new Error(plan.problem);
  return plan;
}

// Every line's stock out of its item, the customer charged once, and the
// Part's fields of the record filled so every reader of them stays right:
// the first line's item as `productId`, the items' names joined as
// `product`, the pieces and cft summed, the average rate per cft of the
// lines, and the total with the extras and less the discount.
function takeManySale(plan, date) {
  for (const [item, need] of plan.needs) {
    item.cft = roundCft(num(item.cft) - need.cft) || 0;
    item.pieces = Math.max(0, num(item.pieces) - need.pieces);
  }
  const figures = chargeCustomer(plan.customer, plan, date);
  const volume = roundCft(plan.lines.reduce((t, l) => t + l.cft, 0));
  const lines = plan.lines.map((l) => ({
    productId: l.item.id,
    product: l.item.name,
    size: enteredText(l.item.size) || sizeText(itemSize(l.item)),
    unit: l.unit,
    pieces: l.pieces,
    cft: l.cft,
    rft: l.rft,
    rate: l.rate,
    amount: l.amount,
  }));
  return {
    ...figures,
    productId: lines[0].productId,
    product: lines.map((l) => l.product).join(" + "),
    pieces: lines.reduce((t, l) => t + l.pieces, 0),
    cft: volume,
    rate: volume > 0 ? roundMoney(plan.linesAmount / volume) : 0,
    total: plan.total,
    paid: plan.paid,
    due: plan.due,
    lines,
    loading: plan.loading,
    transport: plan.transport,
    discount: plan.discount,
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
  const many = isManyLineSale(values);
  const plan = many ? planManySale(doc, values, null) : planSale(doc, values, null);
  const money = saleMoneyFields(doc, values, null, plan);
  const figures = many ? takeManySale(plan, values.date) : takeSale(plan, values.date);
  const sale = { id: uid("S"), invoice: nextInvoice("INV", doc.sales), ...figures, ...money };
  doc.sales.unshift(sale);
  return sale;
}

// An edited sale: the old sale's effect undone and the new one's applied in
// one step, the record kept in its place with its id and, unless the owner
// changed it, its invoice number. Refused, with nothing changed, for the
// reasons a cancellation or a new sale would be. A sale edited down to one
// line without extras is written as a one-item sale again.
export function editSale(doc, id, values) {
  const old = liveRecord(doc.sales, id);
  refuseTakenNumber(doc, "sales", values.invoice, id, old);
  const targets = CORRECTIONS.sales.targets(doc, old);
  const back = givenBack(old, targets);
  const many = isManyLineSale(values);
  const plan = many ? planManySale(doc, values, back) : planSale(doc, values, back);
  const money = saleMoneyFields(doc, values, old, plan);
  CORRECTIONS.sales.undo(doc, old, targets);
  const figures = many ? takeManySale(plan, values.date) : takeSale(plan, values.date);
  const invoice = values.invoice == null || String(values.invoice).trim() === "" ? old.invoice : String(values.invoice);
  const sale = { ...old, ...figures, ...money, id: old.id, invoice };
  if (!many) for (const key of ["lines", "loading", "transport", "discount"]) delete sale[key];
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
  const given = givenBack(old, back);
  const sameCustomer = !!(back && customer && back.customer === customer);
  if (isManyLineSale(values)) {
    const f = figureSale(doc, values, given);
    const dueBefore = customer ? roundMoney(num(customer.due) - (sameCustomer ? num(old.due) : 0)) : 0;
    return { many: true, lines: f.lines, linesAmount: f.linesAmount, total: f.total, paid: f.paid, due: f.due, problem: f.problem, over: f.problem.startsWith(SALE_STOCK_ERROR), dueBefore, dueAfter: roundMoney(dueBefore + f.due) };
  }
  const back1 = (item && given.get(item)) || { cft: 0, pieces: 0 };
  const stock = item ? roundCft(num(item.cft) + num(back1.cft)) : 0;
  const stockPieces = item ? num(item.pieces) + num(back1.pieces) : 0;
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
