// The search of a long list: one folded form for the stored text and the
// typed one, each record's texts kept folded, and a date found in any form
// it is written or shown in.

import { fmtDate, latinDigits } from "../core/format.js";
import { LIST_KINDS } from "./list-kinds.js";

// One form for the stored text and the typed one: Bengali digits as Latin
// digits, ya/dda/ddha with a nukta as the single letters this app stores,
// lower case, white space runs as one space. Most texts need little of it
// (Bengali has no case), and are spared the rest: a first search over years
// of records folds every one of them.
const FOLD_NEEDED = /[\u09E6-\u09EF\u09BC]|[^\S ]|  /;

// A size is written 1x4, 1X4, 1×4 or 1*4: one sign to the search.
const TIMES_SIGNS = /[xX*\u00D7]/g;

export function foldSigns(text) {
  return String(text == null ? "" : text).replace(TIMES_SIGNS, "\u00D7");
}

const SPACES_TO_FOLD = /[^\S ]|  /;
// (The times sign has no case: a size in a text needs no lowering.)
const CASED = /[A-Z\u00C0-\u00D6\u00D8-\u097F\u0A00-\uFFFF]/;

export function searchFold(text) {
  let s = String(text == null ? "" : text);
  if (FOLD_NEEDED.test(s)) {
    s = latinDigits(s);
    if (s.includes("\u09BC")) s = s.replace(/\u09AF\u09BC/g, "\u09DF").replace(/\u09A1\u09BC/g, "\u09DC").replace(/\u09A2\u09BC/g, "\u09DD");
    if (SPACES_TO_FOLD.test(s)) s = s.replace(/\s+/g, " ");
  }
  s = foldSigns(s);
  return CASED.test(s) ? s.toLowerCase() : s;
}

// The words of a query; a record matches when its texts hold every word.
export function searchTerms(query) {
  return searchFold(query)
    .split(" ")
    .filter(Boolean);
}

// Each record's folded search text, kept per list with the record object as
// the key, so a keystroke builds no text over thousands of records, and a
// page drawn again builds none it had. A change forgets the texts of the
// records it touched (a changed party's name or phone, those of every list
// that shows it); books taken from outside are new objects, found by none.
let searchTextCache = new Map();

function forgetSearchTexts() {
  searchTextCache = new Map();
}

// The lists whose texts hold a party's name or phone.
const PARTY_READERS = { customers: ["sales", "payments"], suppliers: ["logs", "payments"], workers: ["wages", "payments"] };

const PARTY_TEXT_KEYS = new Set(["name", "phone"]);

export function forgetSearchTextsOf(change) {
  if (change.whole || change.replaced) return forgetSearchTexts();
  for (const op of change.ops) {
    const [kind, index, key] = op.segments || [];
    if (PARTY_READERS[kind] && (index === undefined || key === undefined || PARTY_TEXT_KEYS.has(key))) {
      for (const reader of PARTY_READERS[kind]) searchTextCache.delete(reader);
    }
    const cache = searchTextCache.get(kind);
    if (!cache) continue;
    if (index === undefined) {
      searchTextCache.delete(kind);
      continue;
    }
    const list = change.root[kind];
    if (Array.isArray(list) && list[index]) cache.delete(list[index]);
    if (op.holder) cache.delete(op.holder);
    if (op.value && typeof op.value === "object") cache.delete(op.value);
  }
}

export function listSearchText(kind, record, book) {
  let cache = searchTextCache.get(kind);
  if (!cache) searchTextCache.set(kind, (cache = new WeakMap()));
  let text = cache.get(record);
  if (text === undefined) {
    // Joined by a character no query holds, so no word spans two fields.
    text = "";
    for (const v of LIST_KINDS[kind].search(record, book)) {
      if (v == null || v === "") continue;
      text += (text ? "\u0001" : "") + foldedField(v);
    }
    cache.set(record, text);
  }
  return text;
}

// Folded field texts by their text: years of records repeat a few hundred
// names, phones and products, and folding Bengali costs more than looking
// it up. Texts in plain ASCII (invoice numbers) fold cheaply and are not
// kept.
let fieldFolds = new Map();
const PLAIN_ASCII = /^[\x20-\x7e]*$/;

function foldedField(v) {
  const s = typeof v === "string" ? v : String(v);
  if (PLAIN_ASCII.test(s)) return searchFold(s);
  let f = fieldFolds.get(s);
  if (f === undefined) {
    if (fieldFolds.size >= 50000) fieldFolds = new Map();
    f = searchFold(s);
    fieldFolds.set(s, f);
  }
  return f;
}

// ---------- the dates ----------

// A date is found as it is stored and as it is shown: "2026-12-15",
// "১৫ ডিসে, ২০২৬" and "১৫/১২/২০২৬". Its forms are made and folded once per
// day, not per record (ten years of records fall on about 3,650 days), and
// the shown form from its month's form as the date formatter writes the
// 15th of that month in 2026, with the day and year put in: a formatter
// call per day would cost a keystroke tens of milliseconds.
const shownDateTexts = new Map();
const monthForms = [];

function shownForm(yyyy, mm, dd) {
  let form = monthForms[Number(mm)];
  if (form === undefined) form = monthForms[Number(mm)] = searchFold(fmtDate(`2026-${mm}-15`));
  return form.includes("15") && form.includes("2026") ? form.replace("15", dd).replace("2026", yyyy) : searchFold(fmtDate(`${yyyy}-${mm}-${dd}`));
}

function shownDates(date) {
  const d = date == null ? "" : String(date);
  let text = shownDateTexts.get(d);
  if (text === undefined) {
    const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(d);
    // A day that is no day of its month ("2026-02-30") is shown as typed,
    // and a year before 1000 as the formatter writes it.
    const real = m && Number(m[1]) >= 1000 && Number(m[2]) >= 1 && Number(m[2]) <= 12 && Number(m[3]) >= 1 && Number(m[3]) <= new Date(Number(m[1]), Number(m[2]), 0).getDate();
    const shown = real ? shownForm(m[1], m[2], m[3]) : searchFold(fmtDate(d));
    text = m ? [d, shown, m[3] + "/" + m[2] + "/" + m[1], Number(m[3]) + "/" + Number(m[2]) + "/" + m[1]].join("\u0001") : searchFold(d);
    // Dates typed by hand are few; a bound keeps odd ones from piling up.
    if (shownDateTexts.size >= 20000) shownDateTexts.clear();
    shownDateTexts.set(d, text);
  }
  return text;
}

// Every word is in the record's own texts or in its date's forms (kept per
// day, not in each record's text, so making the texts of years of records
// costs no date formatting). A word with a letter no date is written with
// ("রহি") never looks at the dates.
function matchesTerms(text, terms, dateTerms, record, spec) {
  for (const t of terms) {
    if (text.includes(t)) continue;
    if (!dateTerms.has(t) || !shownDates(spec.date(record)).includes(t)) return false;
  }
  return true;
}

let dateLetters = null;

// The letters of the dates' shown forms: digits, their signs and the
// months' names as the date formatter writes them.
function couldBeInADate(term) {
  if (!dateLetters) {
    dateLetters = new Set("0123456789-/, \u0001");
    for (let month = 1; month <= 12; month++) for (const ch of shownDates(`2026-${String(month).padStart(2, "0")}-15`)) dateLetters.add(ch);
  }
  for (const ch of term) if (!dateLetters.has(ch)) return false;
  return true;
}

let monthWords = null;

// The months by the word the date formatter writes them with ("জানু" → 1).
function monthOfWord(word) {
  if (!monthWords) {
    monthWords = new Map();
    for (let month = 1; month <= 12; month++) {
      const form = searchFold(fmtDate(`2026-${String(month).padStart(2, "0")}-15`));
      for (const w of form.split(/[\s,]+/)) if (w && !/\d/.test(w)) monthWords.set(w, month);
    }
  }
  return monthWords.get(String(word).replace(/,+$/, ""));
}

// A day written as the lists show it ("০৪ জানু", "৪ জানু ২০২৭") or as it
// is stored or written by hand ("2027-01-04", "04/01/2027") names that day
// alone: its words are not looked for one by one, where "04" would find
// every amount, number and day holding those digits. Returns the days
// asked for ({ day, month, year or 0 }) and the words left.
export function dayTerms(terms) {
  const days = [];
  const rest = [];
  for (let i = 0; i < terms.length; i++) {
    const t = terms[i];
    const iso = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(t) || null;
    const slashed = /^(\d{1,2})\/(\d{1,2})\/(\d{4})$/.exec(t);
    if (iso) {
      days.push({ day: Number(iso[3]), month: Number(iso[2]), year: Number(iso[1]) });
    } else if (slashed) {
      days.push({ day: Number(slashed[1]), month: Number(slashed[2]), year: Number(slashed[3]) });
    } else if (/^\d{1,2}$/.test(t) && i + 1 < terms.length && monthOfWord(terms[i + 1])) {
      const day = { day: Number(t), month: monthOfWord(terms[i + 1]), year: 0 };
      i++;
      if (i + 1 < terms.length && /^\d{4}$/.test(terms[i + 1])) day.year = Number(terms[++i]);
      days.push(day);
    } else {
      rest.push(t);
    }
  }
  return { days, rest };
}

function onDay(date, want) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date == null ? "" : String(date));
  return !!m && Number(m[3]) === want.day && Number(m[2]) === want.month && (!want.year || Number(m[1]) === want.year);
}

// The test a record of the list passes for the words of a search.
export function searchMatcher(kind, terms, book) {
  const spec = LIST_KINDS[kind] || {};
  const { days, rest } = spec.date ? dayTerms(terms) : { days: [], rest: terms };
  const dateTerms = new Set(spec.date ? rest.filter(couldBeInADate) : []);
  if (!days.length) return (r) => matchesTerms(listSearchText(kind, r, book), rest, dateTerms, r, spec);
  return (r) => days.every((d) => onDay(spec.date(r), d)) && matchesTerms(listSearchText(kind, r, book), rest, dateTerms, r, spec);
}
