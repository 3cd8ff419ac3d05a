// The rules of the mill's own work: yards, timber stock items, log
// purchases, sawing batches and expenses.

import { num, refuseNegative, roundCft, roundMoney, sum, uid } from "../core/format.js";
import { findRecord } from "../core/recorder.js";
import { moneyFields } from "./money.js";
import { enteredText, findById, placeRecord } from "./records.js";
import { refuseTakenNumber } from "./numbers.js";
import { readTally, tallyTotals } from "./tally.js";
import { readDraws, refuseShrunkLot, tieToLot } from "./yard.js";

export const WOOD_TYPES = ["সেগুন", "মেহগনি", "গামারি", "কাঁঠাল", "আকাশমনি", "শাল", "রেইনট্রি", "কড়ই", "চাম্বল", "অন্যান্য"];

// Every wood name the books know: the built-in list, then the woods of the
// purchases, batches and stock items, each once.
export function woodChoices(doc) {
  const names = new Set(WOOD_TYPES);
  for (const key of ["logs", "production"]) for (const r of doc[key]) if (r && typeof r.wood === "string" && r.wood.trim()) names.add(r.wood);
  for (const p of doc.products) if (p && typeof p.category === "string" && p.category.trim()) names.add(p.category);
  return Array.from(names);
}

export const TIMBER_GRADES = ["A", "B", "C", "মিশ্র"];

export const YARD_STATUSES = ["চালু", "বন্ধ"];

export const NEW_YARD = { name: "", location: "", manager: "", capacity: 0, status: "চালু" };

export function applyYard(doc, values, id) {
  refuseNegative(values, ["capacity"]);
  const old = findById(doc.yards, id);
  const yard = {
    ...(old || NEW_YARD),
    id: old ? old.id : uid("Y"),
    name: enteredText(values.name),
    location: enteredText(values.location),
    manager: enteredText(values.manager),
    capacity: num(values.capacity),
    status: enteredText(values.status),
  };
  placeRecord(doc, "yards", yard);
  return yard;
}

export const NEW_PRODUCT = { code: "", name: "", category: "সেগুন", grade: "A", size: "", yard: "", pieces: 0, cft: 0, buyRate: 0, saleRate: 0, image: "" };

// `values.image` is the settled picture (see settleRecordPicture).
export function applyProduct(doc, values, id) {
  refuseNegative(values, ["pieces", "cft", "buyRate", "saleRate"]);
  const old = findById(doc.products, id);
  const base = old || NEW_PRODUCT;
  const item = {
    ...base,
    id: old ? old.id : uid("W"),
    code: enteredText(values.code),
    name: enteredText(values.name),
    category: enteredText(values.category),
    grade: enteredText(values.grade),
    size: enteredText(values.size),
    yard: enteredText(values.yard),
    pieces: num(values.pieces),
    cft: num(values.cft),
    buyRate: num(values.buyRate),
    saleRate: num(values.saleRate),
    image: values.image === undefined ? enteredText(base.image) : enteredText(values.image),
  };
  placeRecord(doc, "products", item);
  return item;
}

// The stock lying in a yard: items name their yard by its name, exactly.
export function yardStock(doc, name) {
  return roundCft(sum(doc.products.filter((p) => p.yard === name), (p) => p.cft));
}

export const NEW_LOG_PURCHASE = {
  invoice: "",
  date: "",
  supplier: "",
  wood: "সেগুন",
  source: "",
  logs: 0,
  cft: 0,
  rate: 0,
  total: 0,
  paid: 0,
  due: 0,
  vehicle: "",
  image: "",
};

// The transit pass (চলাচল পাস) that came with the logs: its number, date,
// issuing office, the cft it allows and its photo (a picture kept in the
// record itself). A purchase without one keeps none.
function transitPass(values, old) {
  const number = enteredText(values.passNo).trim();
  const date = enteredText(values.passDate);
  const office = enteredText(values.passOffice);
  const allows = num(values.passCft);
  const before = old && old.pass && typeof old.pass === "object" ? old.pass : {};
  const image = values.passImage === undefined ? enteredText(before.image) : enteredText(values.passImage);
  if (!number && !date && !office.trim() && !allows && !image) return null;
  return { number, date, office, cft: allows, image };
}

// The cft a purchase's transit pass allows, when its tally is above it: the
// owner is warned, not stopped (a pass is the forest office's paper).
export function passShortfall(purchase) {
  const p = purchase && purchase.pass;
  if (!p || !(num(p.cft) > 0)) return 0;
  return num(purchase.cft) > num(p.cft) ? roundMoney(num(purchase.cft) - num(p.cft)) : 0;
}

// Only a new purchase charges its supplier; an edit recomputes the purchase's
// own figures and leaves every supplier as it is. `values.image` is the
// settled picture (see settleRecordPicture). With a tally (`values.tally`,
// its rows), the count and the cft are the tally's; without one the typed
// figures stand, as for a lot bought by the truck. A new purchase is a lot
// of the yard (`lot`); an edit may not leave it below what batches took.
export function applyLogPurchase(doc, values, id) {
  refuseNegative(values, ["logs", "cft", "rate", "paid", "passCft"]);
  const old = findById(doc.logs, id);
  const base = old || NEW_LOG_PURCHASE;
  refuseTakenNumber(doc, "logs", values.invoice, id, old);
  const tally = readTally(values.tally);
  const totals = tally ? tallyTotals(tally) : null;
  const volume = totals ? totals.cft : num(values.cft);
  const count = totals ? totals.logs : num(values.logs);
  if (old) refuseShrunkLot(doc, old, count, volume);
  const rate = num(values.rate);
  const total = roundMoney(volume * rate);
  const paid = Math.min(total, num(values.paid));
  const due = roundMoney(total - paid);
  const supplier = enteredText(values.supplier);
  const money = moneyFields(doc, values, old);
  if (!old) {
    const party = findRecord(doc.suppliers, (s) => s.name === supplier);
    if (party) {
      party.totalPurchase = roundMoney(num(party.totalPurchase) + total);
      party.due = roundMoney(num(party.due) + due);
    }
  }
  const purchase = {
    ...base,
    id: old ? old.id : uid("L"),
    invoice: enteredText(values.invoice),
    date: enteredText(values.date),
    supplier,
    wood: enteredText(values.wood),
    source: enteredText(values.source),
    logs: count,
    cft: volume,
    rate,
    total,
    paid,
    due,
    vehicle: enteredText(values.vehicle),
    image: values.image === undefined ? enteredText(base.image) : enteredText(values.image),
    ...money,
  };
  if (!old) purchase.lot = true;
  if (tally) purchase.tally = tally;
  else delete purchase.tally;
  const pass = transitPass(values, old);
  if (pass) purchase.pass = pass;
  else delete purchase.pass;
  placeRecord(doc, "logs", purchase);
  return purchase;
}

export const NEW_BATCH = {
  batch: "",
  date: "",
  wood: "সেগুন",
  inputCft: 0,
  outputCft: 0,
  wasteCft: 0,
  product: "",
  pieces: 0,
  worker: "",
  machine: "ব্যান্ড স",
  note: "",
};

// "BATCH-" and the count of batches plus one, at least three digits; a
// number a batch still carries (after a deletion) is passed over.
export function nextBatch(list) {
  const used = new Set(list.map((b) => b.batch));
  let n = list.length + 1;
  while (used.has("BATCH-" + String(n).padStart(3, "0"))) n++;
  return "BATCH-" + String(n).padStart(3, "0");
}

// Only a new batch adds to stock; an edit or a deletion leaves the item as
// the first save left it. A batch that names the lots it sawed
// (`values.draws`) puts in the cft it took from them; its own earlier
// draws are given back before the new ones are checked, so an edit can
// move logs between lots.
export function applyBatch(doc, values, id) {
  refuseNegative(values, ["inputCft", "outputCft", "wasteCft", "pieces"]);
  const old = findById(doc.production, id);
  refuseTakenNumber(doc, "production", values.batch, id, old);
  const draws = readDraws(doc, values.draws, old ? old.id : "");
  const output = num(values.outputCft);
  const pieces = num(values.pieces);
  const product = enteredText(values.product);
  if (!old) {
    const item = findRecord(doc.products, (p) => p.name === product);
    if (item) {
      item.cft = roundCft(num(item.cft) + output);
      // Pieces are counts, but the field takes fractions; 0.001 keeps an
      // entered fraction and drops the binary noise of the sum.
      item.pieces = roundCft(num(item.pieces) + pieces);
    }
  }
  const batch = {
    ...(old || NEW_BATCH),
    id: old ? old.id : uid("PR"),
    batch: enteredText(values.batch),
    date: enteredText(values.date),
    wood: enteredText(values.wood),
    inputCft: draws.length ? roundMoney(sum(draws, (d) => d.cft)) : num(values.inputCft),
    outputCft: output,
    wasteCft: num(values.wasteCft),
    product,
    pieces,
    worker: enteredText(values.worker),
    machine: enteredText(values.machine),
    note: enteredText(values.note),
  };
  if (draws.length) batch.draws = draws;
  else delete batch.draws;
  placeRecord(doc, "production", batch);
  return batch;
}

export const EXPENSE_CATEGORIES = ["বিদ্যুৎ/ডিজেল", "পরিবহন", "মেশিন মেরামত", "ব্লেড/যন্ত্রাংশ", "ভাড়া", "অফিস", "লাইসেন্স", "অন্যান্য"];

export const NEW_EXPENSE = { date: "", category: "বিদ্যুৎ/ডিজেল", title: "", amount: 0, note: "" };

export function applyExpense(doc, values, id) {
  refuseNegative(values, ["amount"]);
  const old = findById(doc.expenses, id);
  const money = moneyFields(doc, values, old);
  const expense = {
    ...(old || NEW_EXPENSE),
    id: old ? old.id : uid("E"),
    date: enteredText(values.date),
    category: enteredText(values.category),
    title: enteredText(values.title),
    amount: num(values.amount),
    note: enteredText(values.note),
    ...money,
  };
  tieToLot(doc, expense, values);
  placeRecord(doc, "expenses", expense);
  return expense;
}
