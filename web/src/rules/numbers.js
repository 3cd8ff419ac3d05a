// Document numbers name one record each: a sale's চালান, a log purchase's
// lot and a sawing batch. A number typed into a new or edited record that
// another record of the list already carries is refused with the reason,
// so a printed চালান or a lot on a truck's paper finds one record.

import { unwrapped } from "../core/recorder.js";
import { enteredText } from "./records.js";

// Per list: the field that holds the number and the words of the refusal.
export const NUMBERED = {
  sales: { key: "invoice", what: "চালান নম্বর", holder: "আরেকটি বিক্রয়ের" },
  logs: { key: "invoice", what: "চালান/লট নম্বর", holder: "আরেকটি লগ ক্রয়ের" },
  production: { key: "batch", what: "ব্যাচ নম্বর", holder: "আরেকটি ব্যাচের" },
  hireJobs: { key: "invoice", what: "জব কার্ড নম্বর", holder: "আরেকটি চেরাইয়ের" },
};

// Numbers are compared without the spaces around them: "INV-1 " is INV-1.
const numberKey = (v) => enteredText(v).trim();

export function takenNumberError(kind, number) {
  const n = NUMBERED[kind];
  return new Error(n.what + " \u201C" + numberKey(number) + "\u201D " + n.holder + " — একই নম্বর দুটি এন্ট্রিতে রাখা যায় না, অন্য নম্বর দিন");
}

// Refuses `number` for the record `id` of list `kind` when another record
// (cancelled ones included: they stay in the list, on paper too) holds it.
// An empty number is nobody's; an edit that keeps the record's own number
// passes, so books that already hold a shared number can still be put right.
export function refuseTakenNumber(doc, kind, number, id, old = null) {
  const n = NUMBERED[kind];
  const want = numberKey(number);
  if (!n || want === "" || (old && numberKey(old[n.key]) === want)) return;
  for (const r of unwrapped(doc[kind]) || []) {
    if (r && typeof r === "object" && r.id !== id && numberKey(r[n.key]) === want) throw takenNumberError(kind, number);
  }
}
