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
    lots.push({ id: p.id, invoice: enteredText(p.invoice), date: enteredText(p.date), supplier: enteredText(p.supplier), wood: enteredText(p.wood), rate: num(p.rate), logs, cft: volume, closed: enteredText(p.lotClosed), purchase: p });
  }
  if (start && Array.isArray(start.woods)) {
    for (const w of start.woods) {
      if (!w || typeof w.id !== "string") continue;
      lots.push({ id: w.id, invoice: "শুরুর গণনা", date: enteredText(start.date), supplier: "", wood: enteredText(w.wood), rate: num(w.rate), logs: num(w.logs), cft: num(w.cft), closed: enteredText(w.closed), purchase: null });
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
    for (const d of drawsOf(b)) {
      const t = drawn.get(d.lot) || { logs: 0, cft: 0, batches: [] };
      t.logs += num(d.logs);
      t.cft = roundMoney(t.cft + num(d.cft));
      t.batches.push(b);
      drawn.set(d.lot, t);
    }
  }
  return drawn;
}

// The lots with what they have waiting. A closed lot has nothing waiting:
// what was left when it was closed counts as waste.
export function lotsWithWaiting(doc, exceptBatchId = "") {
  const drawn = drawnByLot(doc, exceptBatchId);
  const on = today();
  return allLots(doc).map((lot) => {
    const d = drawn.get(lot.id) || { logs: 0, cft: 0, batches: [] };
    const leftLogs = Math.max(0, lot.logs - d.logs);
    const leftCft = Math.max(0, roundMoney(lot.cft - d.cft));
    const closedWaste = lot.closed ? leftCft : 0;
    const waitingLogs = lot.closed ? 0 : leftLogs;
    const waitingCft = lot.closed ? 0 : leftCft;
    return { ...lot, drawnLogs: d.logs, drawnCft: d.cft, batches: d.batches, waitingLogs, waitingCft, closedWaste, value: roundMoney(waitingCft * lot.rate), age: ageDays(lot.date, on) };
  });
}

// A lot has logs waiting when logs are left, or, for a lot bought by the
// truck with no count, cft.
const isWaiting = (l) => !l.closed && (l.logs > 0 ? l.waitingLogs > 0 : l.waitingCft > 0);

// The yard: the lots with logs waiting (oldest first), by wood, and the totals.
export function yardView(doc) {
  const lots = lotsWithWaiting(doc).filter(isWaiting);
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

export function refuseDrawnLot(doc, purchase, what = "বাতিল") {
  const names = batchesDrawing(doc, purchase.id);
  if (names.length) throw new Error("এই লট থেকে চেরাই হয়েছে (" + names.join(", ") + "); আগে ব্যাচগুলো বাতিল করুন, তারপর ক্রয়টি " + what + " করা যাবে");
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
