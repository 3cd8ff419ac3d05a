// The tally of logs measured with the tape: girth and length of each log (or
// of a row of logs of one size), their cubic feet by the quarter-girth rule,
// and the tally's totals. A purchase keeps its tally; a hire job for a
// customer's logs keeps one too.
//
// The quarter-girth rule, cft = G² × L ÷ 2304 (G the girth in inches, L the
// length in feet), gives less than the log's true volume on purpose: the saw
// takes off the slabs. Each log's figure is rounded to two decimals before it
// is counted or added, so the supplier's calculator gives the paper's total.

import { bnDigits, num } from "../core/format.js";

export const SUTA_PER_INCH = 8;

// How the girth of a row is taken: at the middle of the log, or as the
// average of three girths (butt, middle, top). The mill's choice per tally.
export const GIRTH_METHODS = [
  ["middle", "মাঝের বেড়"],
  ["three", "তিন বেড়ের গড়"],
];

// How the tape's girth is read: inches and সুতা, or feet and inches.
export const GIRTH_UNITS = [
  ["suta", "ইঞ্চি ও সুতা"],
  ["feet", "ফুট ও ইঞ্চি"],
];

export const girthsPerRow = (method) => (method === "three" ? 3 : 1);

export function tallyMethod(tally) {
  return tally && tally.method === "three" ? "three" : "middle";
}

export function tallyUnit(tally) {
  return tally && tally.unit === "feet" ? "feet" : "suta";
}

// A tally with at least one row: a purchase without one keeps its typed total.
export function hasTally(record) {
  return !!(record && record.tally && Array.isArray(record.tally.rows) && record.tally.rows.length > 0);
}

// The girth in inches from the tape's two parts.
export function girthInches(unit, whole, part) {
  return unit === "feet" ? num(whole) * 12 + num(part) : num(whole) + num(part) / SUTA_PER_INCH;
}

// The tape's two parts of a girth in inches, as the editor and the paper show it.
export function girthParts(unit, inches) {
  const g = num(inches);
  if (unit === "feet") {
    const ft = Math.floor(g / 12 + 1e-9);
    return [ft, roundTiny(g - ft * 12)];
  }
  const whole = Math.floor(g + 1e-9);
  return [whole, roundTiny((g - whole) * SUTA_PER_INCH)];
}

export function lengthParts(inches) {
  const l = num(inches);
  const ft = Math.floor(l / 12 + 1e-9);
  return [ft, roundTiny(l - ft * 12)];
}

const roundTiny = (v) => Math.round(v * 1e6) / 1e6;

// One log's cft in hundredths of a cubic foot. The girth, the deduction and
// the length are worked as whole eighths of an inch and whole inches where
// they are (a tape reads no finer), so the half-hundredth of 15.625 rounds
// up exactly; any other entry goes through the decimal figure.
function logHundredths(girths, lengthIn, deductIn) {
  const k = girths.length;
  const eighths = SUTA_PER_INCH * (girths.reduce((t, g) => t + num(g), 0) - k * num(deductIn));
  const a = Math.round(eighths);
  const len = num(lengthIn);
  const den = 64 * k * k * 27648;
  if (Math.abs(a - eighths) < 1e-9 && Number.isInteger(len)) {
    const n = a * a * len * 100;
    return Math.floor((2 * n + den) / (2 * den));
  }
  // The tiny margin keeps a half that binary cannot hold from rounding down.
  return Math.floor((eighths * eighths * len * 100) / den + 0.5 + 1e-9);
}

// The quarter-girth figure of one log, two decimals: girth in inches, length in feet.
export function logCft(girthIn, lengthFt) {
  return logHundredths([girthIn], num(lengthFt) * 12, 0) / 100;
}

export function rowGirths(row, method) {
  const g = Array.isArray(row && row.girthIn) ? row.girthIn : [];
  const k = girthsPerRow(method);
  return Array.from({ length: k }, (_, i) => num(g[i]));
}

// The girth the rule squares: the row's girth (or the three's average) less
// the deduction for bark.
export function rowGirth(row, method) {
  const g = rowGirths(row, method);
  return g.reduce((t, x) => t + x, 0) / g.length - num(row && row.deductIn);
}

function rowLogHundredths(row, method) {
  return logHundredths(rowGirths(row, method), row.lengthIn, row.deductIn);
}

// One log of the row, two decimals.
export function rowLogCft(row, method) {
  return rowLogHundredths(row, method) / 100;
}

// The row: each log's rounded figure times the count.
export function rowCft(row, method) {
  return (rowLogHundredths(row, method) * num(row.count)) / 100;
}

const rowName = (i) => "সারি " + bnDigits(i + 1) + ": ";

// Why a row cannot be saved, or "" when it can. `i` is its place from 0.
export function rowProblem(row, method, i) {
  const g = rowGirths(row, method);
  if (g.some((x) => x < 0) || num(row.lengthIn) < 0 || num(row.deductIn) < 0 || num(row.count) < 0) return rowName(i) + "ঋণাত্মক মাপ দেওয়া যাবে না";
  if (g.some((x) => x === 0)) return rowName(i) + (g.length > 1 ? "তিনটি বেড়ই দিন" : "বেড় দিন");
  if (rowGirth(row, method) <= 0) return rowName(i) + "বাদ দেওয়ার পর বেড় শূন্য বা তার কম থাকে";
  if (!(num(row.lengthIn) > 0)) return rowName(i) + "লম্বা শূন্য হতে পারে না";
  const count = num(row.count);
  if (!Number.isInteger(count) || count < 1) return rowName(i) + "লগের সংখ্যা ১ বা তার বেশি পূর্ণ সংখ্যা হতে হবে";
  return "";
}

// The tally's count of logs and total cft (the sum of the rows' rounded
// figures), with each row's log and row figures.
export function tallyTotals(tally) {
  const method = tallyMethod(tally);
  const rows = tally && Array.isArray(tally.rows) ? tally.rows : [];
  let hundredths = 0;
  let logs = 0;
  const each = rows.map((row) => {
    const one = rowLogHundredths(row, method);
    const count = num(row.count);
    hundredths += one * count;
    logs += count;
    return { logCft: one / 100, cft: (one * count) / 100 };
  });
  return { logs, cft: Math.round(hundredths) / 100, rows: each };
}

// The tally as it is kept: the method, the unit and rows of plain numbers
// (girths in inches, length in inches, count, deduction in inches of
// girth). Taken from a form's JSON text or an object; refused with the
// first row's reason. No rows gives null: the typed total stands.
export function readTally(input) {
  let t = input;
  if (typeof t === "string") {
    if (t.trim() === "") return null;
    try {
      t = JSON.parse(t);
    } catch {
      throw new Error("লগের মাপ পড়া যায়নি");
    }
  }
  if (!t || typeof t !== "object" || !Array.isArray(t.rows) || t.rows.length === 0) return null;
  const method = tallyMethod(t);
  const tally = {
    method,
    unit: tallyUnit(t),
    rows: t.rows.map((r) => ({
      girthIn: rowGirths(r, method),
      lengthIn: num(r && r.lengthIn),
      count: num(r && r.count),
      deductIn: num(r && r.deductIn),
    })),
  };
  tally.rows.forEach((row, i) => {
    const problem = rowProblem(row, method, i);
    if (problem) throw new Error(problem);
  });
  return tally;
}
