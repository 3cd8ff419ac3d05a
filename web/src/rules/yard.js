// The log yard: every purchase is a lot (its চালান/লট number), a sawing
// batch draws logs and cft from one or more lots, and what a lot has
// waiting is its purchase less the draws of the batches that still stand.
// Nothing of it is stored beside the records themselves, so a cancel or an
// edit of a batch gives its logs back without a second record to put right.
//
// Books kept before lots existed have purchases without the mark `lot` and
// batches without draws. Their yard starts on the day the owner counts it
// (`settings.yardStart`): logs and cft by wood, or what is left of some of
// the old purchases; the other old purchases count as sawn.

import { bnDigits, cft, num, roundCft, roundMoney, today, uid } from "../core/format.js";
import { recordIndex, unwrapped } from "../core/recorder.js";
import { enteredText, isCancelled } from "./records.js";

const DAY_MS = 86400000;

// Sums of figures of two decimals, without binary noise; the decimal
// rounding of roundMoney costs too much over ten years of draws.
const round2 = (v) => Math.round(v * 100 + (v >= 0 ? 1e-7 : -1e-7)) / 100;

export function yardStart(doc) {
  const s = doc && doc.settings && doc.settings.yardStart;
  return s && typeof s === "object" ? s : null;
}

// A purchase saved before lots existed, not yet counted into the yard.
const isOldPurchase = (p) => p && p.lot !== true;

// Whether the yard must be counted before it can be shown: old purchases
// that stand, and no count yet.
export function needsYardStart(doc) {
  if (yardStart(doc)) return false;
  return unwrapped(doc.logs).some((p) => p && !isCancelled(p) && isOldPurchase(p));
}

export function drawsOf(batch) {
  const d = batch && Array.isArray(batch.draws) ? batch.draws : [];
  return d.filter((x) => x && typeof x === "object" && typeof x.lot === "string");
}

const dayNumber = (date) => {
  const t = Date.parse(String(date || "") + "T00:00:00Z");
  return Number.isFinite(t) ? Math.floor(t / DAY_MS) : NaN;
};

export function ageDays(date, on = today()) {
  const a = dayNumber(date);
  const b = dayNumber(on);
  return Number.isFinite(a) && Number.isFinite(b) ? Math.max(0, b - a) : 0;
}

// One shape for every lot, with room for the figures lotsWithWaiting adds.
function lotRecord(id, invoice, date, supplier, wood, rate, logs, volume, closed, purchase) {
  return { id, invoice, date, supplier, wood, rate, logs, cft: volume, closed, purchase, drawnLogs: 0, drawnCft: 0, waitingLogs: 0, waitingCft: 0, closedWaste: 0, value: 0, age: 0 };
}

// Every lot of the books, oldest first: the purchases marked as lots, the
// old purchases counted by lot at the yard's start, and the start's count
// by wood. `start` is what the lot held when it came into the yard.
export function allLots(doc) {
  const start = yardStart(doc);
  const counted = new Map();
  if (start && Array.isArray(start.lots)) for (const c of start.lots) if (c && typeof c.lot === "string") counted.set(c.lot, c);
  const lots = [];
  for (const p of unwrapped(doc.logs)) {
    if (!p || isCancelled(p)) continue;
    let logs = num(p.logs);
    let volume = num(p.cft);
    if (isOldPurchase(p)) {
      const c = counted.get(p.id);
      if (!c) continue;
      logs = num(c.logs);
      volume = num(c.cft);
    }
    lots.push(lotRecord(p.id, enteredText(p.invoice), enteredText(p.date), enteredText(p.supplier), enteredText(p.wood), num(p.rate), logs, volume, enteredText(p.lotClosed), p));
  }
  if (start && Array.isArray(start.woods)) {
    for (const w of start.woods) {
      if (!w || typeof w.id !== "string") continue;
      lots.push(lotRecord(w.id, "শুরুর গণনা", enteredText(start.date), "", enteredText(w.wood), num(w.rate), num(w.logs), num(w.cft), enteredText(w.closed), null));
    }
  }
  return lots.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
}

// What each lot has given to the batches that stand, by lot id, leaving out
// one batch (the one being edited).
export function drawnByLot(doc, exceptBatchId = "") {
  const drawn = new Map();
  for (const b of unwrapped(doc.production)) {
    if (!b || isCancelled(b) || b.id === exceptBatchId) continue;
    const draws = b.draws;
    if (!Array.isArray(draws)) continue;
    for (const d of draws) {
      if (!d || typeof d.lot !== "string") continue;
      let t = drawn.get(d.lot);
      if (!t) drawn.set(d.lot, (t = { logs: 0, cft: 0 }));
      t.logs += num(d.logs);
      t.cft += num(d.cft);
    }
  }
  // Summed as they come and rounded once: the draws are figures of two decimals.
  for (const t of drawn.values()) t.cft = round2(t.cft);
  return drawn;
}

// The lots with what they have waiting. A closed lot has nothing waiting:
// what was left when it was closed counts as waste.
export function lotsWithWaiting(doc, exceptBatchId = "") {
  const drawn = drawnByLot(doc, exceptBatchId);
  const on = dayNumber(today());
  // allLots makes new objects on each call: the figures are put on them.
  const lots = allLots(doc);
  for (const lot of lots) putWaiting(lot, drawn.get(lot.id), on);
  return lots;
}

const NOTHING_DRAWN = { logs: 0, cft: 0 };

function putWaiting(lot, drawn, on) {
  const d = drawn || NOTHING_DRAWN;
  const leftCft = Math.max(0, round2(lot.cft - d.cft));
  lot.drawnLogs = d.logs;
  lot.drawnCft = d.cft;
  lot.waitingLogs = lot.closed ? 0 : Math.max(0, lot.logs - d.logs);
  lot.waitingCft = lot.closed ? 0 : leftCft;
  lot.closedWaste = lot.closed ? leftCft : 0;
  lot.value = round2(lot.waitingCft * lot.rate);
  const start = dayNumber(lot.date);
  lot.age = Number.isFinite(start) && Number.isFinite(on) ? Math.max(0, on - start) : 0;
}

// A lot has logs waiting when logs are left, or, for a lot bought by the
// truck with no count, cft.
const isWaiting = (l) => !l.closed && (l.logs > 0 ? l.waitingLogs > 0 : l.waitingCft > 0);

// The yard: the lots with logs waiting (oldest first), by wood, and the totals.
export function yardView(doc) {
  // A closed lot waits for nothing: only the open ones are worked out.
  const drawn = drawnByLot(doc);
  const on = dayNumber(today());
  const lots = [];
  for (const lot of allLots(doc)) {
    if (lot.closed) continue;
    putWaiting(lot, drawn.get(lot.id), on);
    if (isWaiting(lot)) lots.push(lot);
  }
  const woods = new Map();
  for (const l of lots) {
    const w = woods.get(l.wood) || { wood: l.wood, lots: 0, logs: 0, cft: 0, value: 0, oldest: l.age };
    w.lots++;
    w.logs += l.waitingLogs;
    w.cft = roundMoney(w.cft + l.waitingCft);
    w.value = roundMoney(w.value + l.value);
    w.oldest = Math.max(w.oldest, l.age);
    woods.set(l.wood, w);
  }
  const total = { lots: lots.length, logs: 0, cft: 0, value: 0 };
  for (const w of woods.values()) {
    total.logs += w.logs;
    total.cft = roundMoney(total.cft + w.cft);
    total.value = roundMoney(total.value + w.value);
  }
  return { lots, woods: Array.from(woods.values()), total };
}

// The lots a batch of this wood may draw from: waiting, oldest first, with
// what the batch being edited already took from them given back.
export function lotsToDraw(doc, wood, batchId = "") {
  return lotsWithWaiting(doc, batchId).filter((l) => isWaiting(l) && (!wood || l.wood === wood));
}

const lotName = (l) => (l.purchase ? "লট " + l.invoice : l.invoice + " (" + l.wood + ")");

function leftText(l) {
  return bnDigits(l.waitingLogs) + " লগ, " + cft(l.waitingCft);
}

// The draws a batch's form names, checked against what each lot has left
// once this batch's own earlier draws are given back. Refused with the lot
// and what it has left; nothing is changed by a refusal.
export function readDraws(doc, input, batchId = "") {
  let list = input;
  if (typeof list === "string") {
    if (list.trim() === "") return [];
    try {
      list = JSON.parse(list);
    } catch {
      throw new Error("লট থেকে নেওয়া লগ পড়া যায়নি");
    }
  }
  if (!Array.isArray(list)) return [];
  const lots = new Map(lotsWithWaiting(doc, batchId).map((l) => [l.id, l]));
  const seen = new Set();
  const draws = [];
  for (const raw of list) {
    if (!raw || typeof raw !== "object") continue;
    const logs = num(raw.logs);
    const volume = roundMoney(num(raw.cft));
    if (logs === 0 && volume === 0) continue;
    const lot = lots.get(String(raw.lot));
    if (!lot) throw new Error("যে লট থেকে নেওয়া হয়েছে তা আর নেই বা বাতিল হয়েছে");
    if (seen.has(lot.id)) throw new Error(lotName(lot) + " একবারই দিন");
    seen.add(lot.id);
    if (lot.closed) throw new Error(lotName(lot) + " বন্ধ করা হয়েছে, এ থেকে আর নেওয়া যাবে না");
    if (logs < 0 || volume < 0) throw new Error("ঋণাত্মক সংখ্যা দেওয়া যাবে না");
    if (!Number.isInteger(logs)) throw new Error(lotName(lot) + ": লগের সংখ্যা পূর্ণ সংখ্যা হতে হবে");
    if (!(volume > 0)) throw new Error(lotName(lot) + ": কত ঘনফুট নেওয়া হলো তা দিন");
    if (logs > lot.waitingLogs || volume > lot.waitingCft) throw new Error(lotName(lot) + "-এ বাকি আছে " + leftText(lot) + "; এর বেশি নেওয়া যাবে না");
    draws.push({ lot: lot.id, logs, cft: volume });
  }
  return draws;
}

// The cft a draw of `logs` logs takes by default: the lot's rest when it
// takes the last logs, else the lot's average log.
export function defaultDrawCft(lot, logs) {
  const n = num(logs);
  if (n <= 0) return 0;
  if (lot.logs <= 0 || n >= lot.waitingLogs) return lot.waitingCft;
  return roundMoney((lot.waitingCft / lot.waitingLogs) * n);
}

// The batches that stand and draw from a purchase, named in a refusal.
export function batchesDrawing(doc, lotId) {
  const names = [];
  for (const b of unwrapped(doc.production)) if (b && !isCancelled(b) && drawsOf(b).some((d) => d.lot === lotId)) names.push(enteredText(b.batch));
  return names;
}

// `what` is the undoing refused: "বাতিল করা" or "মুছে ফেলা".
export function refuseDrawnLot(doc, purchase, what = "বাতিল করা") {
  const names = batchesDrawing(doc, purchase.id);
  if (names.length) throw new Error("এই লট থেকে চেরাই হয়েছে (" + names.join(", ") + "); আগে ব্যাচগুলো বাতিল করুন, তারপর ক্রয়টি " + what + " যাবে");
}

// An edited purchase may not hold fewer logs or cft than its batches took.
export function refuseShrunkLot(doc, purchase, logs, volume) {
  const d = drawnByLot(doc).get(purchase.id);
  if (!d) return;
  if ((purchase.lot === true && num(logs) < d.logs) || roundCft(num(volume)) < roundCft(d.cft)) {
    throw new Error("এই লট থেকে ব্যাচে নেওয়া হয়েছে " + bnDigits(d.logs) + " লগ, " + cft(d.cft) + "; ক্রয় এর কম করা যাবে না");
  }
}

// Closing a used-up lot: what is left counts as waste and nothing more can
// be drawn. Opened again by the same rule with `open` true.
export function closeLot(doc, lotId, open = false, when = today()) {
  const i = recordIndex(doc.logs, (p) => p && p.id === lotId);
  const start = yardStart(doc);
  if (i >= 0) {
    if (isCancelled(unwrapped(doc.logs)[i])) throw new Error("এন্ট্রিটি আগেই বাতিল করা হয়েছে");
    if (open) delete doc.logs[i].lotClosed;
    else doc.logs[i].lotClosed = when;
    return;
  }
  const woods = start && Array.isArray(start.woods) ? start.woods : [];
  const j = woods.findIndex((w) => w && w.id === lotId);
  if (j < 0) throw new Error("লটটি পাওয়া যায়নি");
  if (open) delete doc.settings.yardStart.woods[j].closed;
  else doc.settings.yardStart.woods[j].closed = when;
}

// The yard's start: the day and what lay in it, by wood (logs, cft and the
// rate they are valued at) or by old purchase (its logs and cft left).
export function applyYardStart(doc, values) {
  if (yardStart(doc)) throw new Error("ইয়ার্ডের শুরুর গণনা আগেই দেওয়া হয়েছে");
  const date = enteredText(values.date) || today();
  const woods = [];
  const lots = [];
  const old = new Map(unwrapped(doc.logs).filter((p) => p && !isCancelled(p) && isOldPurchase(p)).map((p) => [p.id, p]));
  for (const w of Array.isArray(values.woods) ? values.woods : []) {
    const logs = num(w.logs);
    const volume = roundMoney(num(w.cft));
    if (logs === 0 && volume === 0) continue;
    if (logs < 0 || volume < 0 || num(w.rate) < 0) throw new Error("ঋণাত্মক সংখ্যা দেওয়া যাবে না");
    if (!Number.isInteger(logs)) throw new Error(enteredText(w.wood) + ": লগের সংখ্যা পূর্ণ সংখ্যা হতে হবে");
    if (!enteredText(w.wood).trim()) throw new Error("কাঠের ধরন দিন");
    woods.push({ id: uid("YS"), wood: enteredText(w.wood), logs, cft: volume, rate: num(w.rate) });
  }
  for (const c of Array.isArray(values.lots) ? values.lots : []) {
    const p = old.get(String(c.lot));
    const logs = num(c.logs);
    const volume = roundMoney(num(c.cft));
    if (!p || (logs === 0 && volume === 0)) continue;
    if (logs < 0 || volume < 0) throw new Error("ঋণাত্মক সংখ্যা দেওয়া যাবে না");
    if (!Number.isInteger(logs)) throw new Error("লট " + enteredText(p.invoice) + ": লগের সংখ্যা পূর্ণ সংখ্যা হতে হবে");
    if (logs > num(p.logs) || volume > num(p.cft)) throw new Error("লট " + enteredText(p.invoice) + "-এ কেনা হয়েছিল " + bnDigits(num(p.logs)) + " লগ, " + cft(p.cft) + "; এর বেশি বাকি থাকতে পারে না");
    lots.push({ lot: p.id, logs, cft: volume });
  }
  doc.settings.yardStart = { date, woods, lots };
  return doc.settings.yardStart;
}

// What the lot's batches made of it: a batch drawing from several lots
// shares its output and waste among them by the cft taken from each.
function batchShares(doc, lotId) {
  const shares = [];
  for (const b of unwrapped(doc.production)) {
    if (!b || isCancelled(b)) continue;
    const draws = drawsOf(b);
    const mine = draws.find((d) => d.lot === lotId);
    if (!mine) continue;
    const all = draws.reduce((t, d) => t + num(d.cft), 0);
    const share = all > 0 ? num(mine.cft) / all : 0;
    shares.push({ batch: b, logs: num(mine.logs), cft: num(mine.cft), output: num(b.outputCft) * share, waste: num(b.wasteCft) * share });
  }
  return shares;
}

// The costs and income the owner tied to a lot: expenses and wage lines
// that name it (the truck, unloading, the pass fee, the crew) and other
// income that names it (sawdust and offcuts sold).
export function tiedToLot(doc, lotId) {
  const costs = [];
  const income = [];
  for (const e of unwrapped(doc.expenses)) if (e && !isCancelled(e) && e.lot === lotId) costs.push({ date: enteredText(e.date), what: enteredText(e.title) || enteredText(e.category), amount: num(e.amount) });
  for (const w of unwrapped(doc.wages)) if (w && !isCancelled(w) && w.lot === lotId) costs.push({ date: enteredText(w.date), what: "মজুরি • " + enteredText(w.worker), amount: num(w.amount) });
  for (const m of unwrapped(doc.moneyMoves || [])) if (m && !isCancelled(m) && m.type === "income" && m.lot === lotId) income.push({ date: enteredText(m.date), what: enteredText(m.note) || "অন্যান্য আয়", amount: num(m.amount) });
  return { costs, income, cost: roundMoney(costs.reduce((t, c) => t + c.amount, 0)), earned: roundMoney(income.reduce((t, c) => t + c.amount, 0)) };
}

// The average rate per cft at which the items a lot's output went to were
// sold since its first batch, or 0 before any such sale.
function saleRateSince(doc, items, from) {
  let total = 0;
  let volume = 0;
  for (const s of unwrapped(doc.sales)) {
    if (!s || isCancelled(s) || !items.has(enteredText(s.product)) || enteredText(s.date) < from) continue;
    total += num(s.total);
    volume += num(s.cft);
  }
  return volume > 0 ? roundMoney(total / volume) : 0;
}

// A lot from the truck to the saw: bought, sawn so far, waiting, the output
// of its batches, the recovery and the cost per sawn cft
// ((purchase amount + tied costs − tied income) ÷ output cft), beside the
// average rate its output's items sold at since its first batch.
export function lotYield(doc, lotId) {
  // One lot: its own draws, not the whole yard's.
  const lot = allLots(doc).find((l) => l.id === lotId);
  if (!lot) return null;
  const shares = batchShares(doc, lotId);
  putWaiting(lot, { logs: shares.reduce((t, s) => t + s.logs, 0), cft: round2(shares.reduce((t, s) => t + s.cft, 0)) }, dayNumber(today()));
  const sawnLogs = shares.reduce((t, s) => t + s.logs, 0);
  const sawnCft = roundMoney(shares.reduce((t, s) => t + s.cft, 0));
  const output = roundCft(shares.reduce((t, s) => t + s.output, 0));
  const waste = roundCft(shares.reduce((t, s) => t + s.waste, 0));
  const amount = lot.purchase ? num(lot.purchase.total) : roundMoney(lot.cft * lot.rate);
  const tied = tiedToLot(doc, lotId);
  const net = roundMoney(amount + tied.cost - tied.earned);
  const first = shares.reduce((d, s) => (d === "" || enteredText(s.batch.date) < d ? enteredText(s.batch.date) : d), "");
  const items = new Set(shares.map((s) => enteredText(s.batch.product)).filter((n) => n));
  return {
    lot,
    shares,
    sawnLogs,
    sawnCft,
    output,
    waste,
    amount,
    tied,
    net,
    recovery: sawnCft > 0 ? roundTo1((output / sawnCft) * 100) : 0,
    costPerCft: output > 0 ? roundMoney(net / output) : 0,
    saleRate: first ? saleRateSince(doc, items, first) : 0,
  };
}

const roundTo1 = (v) => Math.round(v * 10) / 10;

// Recovery and cost per sawn cft over the batches of a period, by the
// lots' wood or supplier: which supplier's logs pay. Each draw carries its
// lot's cost per cft bought ((amount + tied costs − tied income) ÷ cft
// bought), so a lot sawn over two periods is charged to each by what it
// gave.
export function yieldBy(doc, key, from = "", to = "") {
  const lots = new Map(lotsWithWaiting(doc).map((l) => [l.id, l]));
  const perCft = new Map();
  const costOf = (l) => {
    if (!perCft.has(l.id)) {
      const amount = l.purchase ? num(l.purchase.total) : l.cft * l.rate;
      const tied = tiedToLot(doc, l.id);
      perCft.set(l.id, l.cft > 0 ? (amount + tied.cost - tied.earned) / l.cft : 0);
    }
    return perCft.get(l.id);
  };
  const groups = new Map();
  for (const b of unwrapped(doc.production)) {
    if (!b || isCancelled(b)) continue;
    const date = enteredText(b.date);
    if ((from && date < from) || (to && date > to)) continue;
    const draws = drawsOf(b);
    const all = draws.reduce((t, d) => t + num(d.cft), 0);
    for (const d of draws) {
      const l = lots.get(d.lot);
      if (!l || !(all > 0)) continue;
      const name = key === "supplier" ? l.supplier || "শুরুর গণনা" : l.wood;
      const g = groups.get(name) || { name, sawn: 0, output: 0, cost: 0 };
      g.sawn += num(d.cft);
      g.output += (num(b.outputCft) * num(d.cft)) / all;
      g.cost += num(d.cft) * costOf(l);
      groups.set(name, g);
    }
  }
  return Array.from(groups.values()).map((g) => ({
    name: g.name,
    sawn: roundMoney(g.sawn),
    output: roundCft(g.output),
    recovery: g.sawn > 0 ? roundTo1((g.output / g.sawn) * 100) : 0,
    costPerCft: g.output > 0 ? roundMoney(g.cost / g.output) : 0,
  }));
}

// An expense, a wage line or other income tied to a lot (`values.lot`, its
// id), or to none; a lot that is not in the books is refused.
export function tieToLot(doc, record, values) {
  const id = enteredText(values && values.lot);
  if (!id) {
    delete record.lot;
    return record;
  }
  if (!allLots(doc).some((l) => l.id === id)) throw new Error("লটটি পাওয়া যায়নি");
  record.lot = id;
  return record;
}

// The yard's figures the dashboard shows, small enough to keep for the next
// start-up (the oldest lot by its date, so its age is right on a later day).
// `pending`: old books whose yard is not counted yet.
export function yardSummary(view, pending = false) {
  const oldest = view.lots[0];
  return { logs: view.total.logs, cft: view.total.cft, value: view.total.value, lots: view.total.lots, oldestDate: oldest ? oldest.date : "", oldestInvoice: oldest ? oldest.invoice : "", pending: !!pending };
}

export function readKeptYard(kept) {
  if (!kept || typeof kept !== "object") return null;
  if (!["logs", "cft", "value", "lots"].every((k) => Number.isFinite(kept[k])) || typeof kept.oldestDate !== "string" || typeof kept.oldestInvoice !== "string") return null;
  return { logs: kept.logs, cft: kept.cft, value: kept.value, lots: kept.lots, oldestDate: kept.oldestDate, oldestInvoice: kept.oldestInvoice, pending: kept.pending === true };
}
