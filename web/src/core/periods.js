// Periods of time a list, a statement or a report can be narrowed to, and the
// chooser that picks one. A range is { kind, from, to } with both ends
// included as yyyy-mm-dd texts; an open end is null (the whole books).

import { fmtDate, today } from "./format.js";

export const PERIOD_CHOICES = [
  ["today", "আজ"],
  ["week", "এই সপ্তাহ"],
  ["month", "এই মাস"],
  ["lastmonth", "গত মাস"],
  ["year", "এই বছর"],
  ["fyear", "এই অর্থবছর"],
  ["all", "সব"],
  ["custom", "নির্দিষ্ট সময়"],
];

export const ISO_DAY = /^(\d{4})-(\d{2})-(\d{2})$/;

// yyyy-mm-dd to a day number and back, in UTC so no clock change moves a day.
export function dayNumber(text) {
  const m = ISO_DAY.exec(String(text == null ? "" : text));
  if (!m) return null;
  const ms = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  const d = new Date(ms);
  if (d.getUTCMonth() !== Number(m[2]) - 1 || d.getUTCDate() !== Number(m[3])) return null;
  return ms / 86400000;
}

function dayText(n) {
  return new Date(n * 86400000).toISOString().slice(0, 10);
}

export function isDayText(text) {
  return dayNumber(text) !== null;
}

// The first day of the month `shift` months from year y, month m (1-12).
export function monthStart(y, m, shift = 0) {
  const d = new Date(Date.UTC(y, m - 1 + shift, 1));
  return d.toISOString().slice(0, 10);
}

function monthEnd(y, m, shift = 0) {
  return dayText(dayNumber(monthStart(y, m, shift + 1)) - 1);
}

// The range of a period choice around the day `todayText`. A custom range
// given backwards is turned round; a custom end left empty stays open.
export function periodRange(kind, todayText, from, to) {
  const t = isDayText(todayText) ? todayText : today();
  const y = Number(t.slice(0, 4));
  const m = Number(t.slice(5, 7));
  const n = dayNumber(t);
  switch (kind) {
    case "today":
      return { kind, from: t, to: t };
    case "week": {
      // The week runs Saturday to Friday; day 0 of the epoch was a Thursday.
      const sinceSaturday = (((n + 4) % 7) + 7 + 1) % 7;
      return { kind, from: dayText(n - sinceSaturday), to: dayText(n - sinceSaturday + 6) };
    }
    case "month":
      return { kind, from: monthStart(y, m), to: monthEnd(y, m) };
    case "lastmonth":
      return { kind, from: monthStart(y, m, -1), to: monthEnd(y, m, -1) };
    case "year":
      return { kind, from: y + "-01-01", to: y + "-12-31" };
    case "fyear": {
      // Bangladesh's income year: 1 July to 30 June.
      const start = m >= 7 ? y : y - 1;
      return { kind, from: start + "-07-01", to: start + 1 + "-06-30" };
    }
    case "custom": {
      let a = isDayText(from) ? from : null;
      let b = isDayText(to) ? to : null;
      if (a && b && a > b) [a, b] = [b, a];
      return { kind, from: a, to: b };
    }
    default:
      return { kind: "all", from: null, to: null };
  }
}

// The period just before a range and of the same length: the month before a
// month, the year before a year, otherwise as many days just before. Null
// for a range with an open end.
export function previousRange(range) {
  if (!range || !range.from || !range.to) return null;
  const from = range.from;
  const y = Number(from.slice(0, 4));
  const m = Number(from.slice(5, 7));
  const dayBefore = dayText(dayNumber(from) - 1);
  if (range.kind === "month" || range.kind === "lastmonth") return { kind: "custom", from: monthStart(y, m, -1), to: dayBefore };
  if (range.kind === "year" || range.kind === "fyear") return { kind: "custom", from: monthStart(y, m, -12), to: dayBefore };
  const length = dayNumber(range.to) - dayNumber(range.from) + 1;
  return { kind: "custom", from: dayText(dayNumber(range.from) - length), to: dayText(dayNumber(range.from) - 1) };
}

// Whether a record's date lies in the range. A record without a readable
// date belongs only to the whole books.
export function inRange(date, range) {
  if (!range || (!range.from && !range.to)) return true;
  const d = String(date == null ? "" : date);
  if (!ISO_DAY.test(d)) return false;
  return (!range.from || d >= range.from) && (!range.to || d <= range.to);
}

// The range in words, for summaries and printed headers.
export function periodLabel(range) {
  if (!range || (!range.from && !range.to)) return "সব সময়";
  if (range.from === range.to) return String(fmtDate(range.from));
  return (range.from ? String(fmtDate(range.from)) : "শুরু") + " – " + (range.to ? String(fmtDate(range.to)) : "আজ");
}
