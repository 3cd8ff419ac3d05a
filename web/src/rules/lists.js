// What every long list shares: its kinds, the search (folded texts kept per
// record), the choice of rows by period and search, and their totals.

import { booksVersion, canFollow, state } from "../core/app-state.js";
import { cft, fmtDate, latinDigits, money, num, pcs, roundTo, sum } from "../core/format.js";
import { inRange, periodRange } from "../core/periods.js";
import { isCancelled, paymentKind } from "./records.js";

export const LIST_PAGE_SIZE = 100;

// The phone of a party by its name, for finding a sale or a payment by the
// number the owner has on his phone. Built once per search, never per record.
function phoneBook(list) {
  const book = new Map();
  for (const r of Array.isArray(list) ? list : []) if (r && r.name != null && !book.has(String(r.name))) book.set(String(r.name), r.phone);
  return book;
}

const phoneOf = (book, name) => book.get(String(name == null ? "" : name));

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

// Each list's texts to search and figures to total. `date` marks a dated
// list (it gets the period chooser); `book` gives what `search` needs from
// the rest of the document; `totals` gives [label, figure, format] over the
// rows that count (cancelled ones left out by the caller).
export const LIST_KINDS = {
  sales: {
    noun: "বিক্রয়",
    date: (s) => s.date,
    book: (doc) => phoneBook(doc.customers),
    party: { of: (s) => partyKey("customer", s.customer), lists: ["customer"] },
    search: (s, book) => [s.invoice, s.customer, phoneOf(book, s.customer), s.product],
    totals: (rows) => tradeTotals(rows),
  },
  hireJobs: {
    noun: "চেরাই",
    date: (j) => j.date,
    book: (doc) => phoneBook(doc.customers),
    party: { of: (j) => (j.walkIn ? "" : partyKey("customer", j.customer)), lists: ["customer"] },
    search: (j, book) => [j.invoice, j.customer, j.walkIn ? j.phone : phoneOf(book, j.customer), j.wood, j.note],
    totals: (rows) => tradeTotals(rows),
  },
  logs: {
    noun: "লগ ক্রয়",
    date: (l) => l.date,
    book: (doc) => phoneBook(doc.suppliers),
    party: { of: (l) => partyKey("supplier", l.supplier), lists: ["supplier"] },
    search: (l, book) => [l.invoice, l.supplier, phoneOf(book, l.supplier), l.wood, l.source, l.vehicle],
    totals: (rows) => tradeTotals(rows),
  },
  production: {
    noun: "চেরাই ব্যাচ",
    date: (b) => b.date,
    search: (b) => [b.batch, b.wood, b.product, b.worker, b.machine, b.note],
    totals: (rows) => {
      const input = sumRounded(rows, "inputCft", 3);
      const output = sumRounded(rows, "outputCft", 3);
      return [
        ["ইনপুট", input, "cft"],
        ["আউটপুট", output, "cft"],
        ["রিকভারি", recovery(input, output), "percent"],
      ];
    },
  },
  customers: {
    noun: "গ্রাহক",
    search: (r) => [r.name, r.phone, r.type],
    totals: (rows) => [
      ["মোট ক্রয়", sumRounded(rows, "totalBuy"), "money"],
      ["বাকি", sumRounded(rows, "due"), "money"],
    ],
  },
  suppliers: {
    noun: "সাপ্লায়ার",
    search: (r) => [r.name, r.phone, r.address],
    totals: (rows) => [
      ["মোট লগ ক্রয়", sumRounded(rows, "totalPurchase"), "money"],
      ["বাকি", sumRounded(rows, "due"), "money"],
    ],
  },
  payments: {
    noun: "লেনদেন",
    date: (p) => p.date,
    book: (doc) => ({ customer: phoneBook(doc.customers), supplier: phoneBook(doc.suppliers), worker: phoneBook(doc.workers) }),
    party: { of: (p) => partyKey(paymentKind(p.type) === paymentKind("supplier") ? "supplier" : p.type, p.party), lists: ["customer", "supplier", "worker"] },
    search: (p, books) => [p.party, phoneOf(books[p.type] || books.supplier, p.party), p.note, paymentKind(p.type).ledger],
    totals: (rows) => [
      ["আদায়", sumRounded(rows.filter((p) => p.type === "customer"), "amount"), "money"],
      ["পরিশোধ", sumRounded(rows.filter((p) => p.type !== "customer"), "amount"), "money"],
    ],
  },
  wages: {
    noun: "মজুরি এন্ট্রি",
    date: (g) => g.date,
    book: (doc) => phoneBook(doc.workers),
    party: { of: (g) => partyKey("worker", g.worker), lists: ["worker"] },
    search: (g, book) => [g.worker, phoneOf(book, g.worker), g.note],
    totals: (rows) => [
      ["মজুরি", sumRounded(rows, "amount"), "money"],
      ["পরিশোধ", sumRounded(rows, "paid"), "money"],
      ["বাকি", sumRounded(rows, "due"), "money"],
    ],
  },
  workers: {
    noun: "শ্রমিক",
    search: (w) => [w.name, w.phone, w.role, w.status],
  },
  expenses: {
    noun: "খরচ",
    date: (e) => e.date,
    search: (e) => [e.category, e.title, e.note],
    totals: (rows) => [["পরিমাণ", sumRounded(rows, "amount"), "money"]],
  },
  products: {
    noun: "কাঠ",
    search: (p) => [p.code, p.name, p.category, p.grade, p.size, p.yard],
    totals: (rows) => [
      ["স্টক", sumRounded(rows, "cft", 3), "cft"],
      ["পিস", sumRounded(rows, "pieces", 3), "pieces"],
    ],
  },
  versions: { noun: "সংস্করণ" },
};

function recovery(input, output) {
  return input > 0 ? roundTo((output / input) * 100, 1) : 0;
}

// A sale or a log purchase: its amount, what was paid, the due and the volume.
function tradeTotals(rows) {
  return [
    ["মোট", sumRounded(rows, "total"), "money"],
    ["পরিশোধ", sumRounded(rows, "paid"), "money"],
    ["বাকি", sumRounded(rows, "due"), "money"],
    ["পরিমাণ", sumRounded(rows, "cft", 3), "cft"],
  ];
}

function sumRounded(rows, key, places = 2) {
  return roundTo(sum(rows, (r) => r[key]), places);
}

// ---------- the search ----------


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

function searchFold(text) {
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
function searchTerms(query) {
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
const PARTY_READERS = { customers: ["sales", "payments", "hireJobs"], suppliers: ["logs", "payments"], workers: ["wages", "payments"] };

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

// ---------- the party filter ----------

// A party of a list by its kind and exact name: names are unique within a
// kind, not across kinds (a customer may also sell logs).
export function partyKey(type, name) {
  return type + ":" + (name == null ? "" : String(name));
}

const PARTY_LISTS = { customer: "customers", supplier: "suppliers", worker: "workers" };

function partyOf(type, r) {
  return { key: partyKey(type, r.name), type, name: String(r.name), phone: r.phone == null ? "" : String(r.phone) };
}

export const PARTY_NOUNS = { customer: "ক্রেতা", supplier: "সাপ্লায়ার", worker: "শ্রমিক" };

// A party as the party box shows it: its name, with its kind in front
// when the list holds more than one kind (the payments list: a customer and
// a supplier may share a name).
export function partyBoxText(p, several) {
  return (several ? PARTY_NOUNS[p.type] + ": " : "") + p.name;
}

// Whether the list's parties are of more than one kind.
export function severalPartyKinds(kind) {
  const spec = LIST_KINDS[kind] || {};
  return !!(spec.party && spec.party.lists.length > 1);
}

// What the owner typed in the party box, read: the party whose shown text,
// name or phone it is exactly (`party`), else the parties it narrows to,
// by part of a name or phone, at most `limit` of them (`matches`). An empty
// box means no party. Parties are offered as the owner types, so the page
// never draws a list of every party of the books.
export function readPartyBox(kind, text, doc = state, limit = 12) {
  const typed = searchFold(String(text == null ? "" : text).trim());
  const spec = LIST_KINDS[kind] || {};
  if (!typed || !spec.party) return { party: null, matches: [] };
  const several = severalPartyKinds(kind);
  const digits = typed.replace(/[\s-]/g, "");
  const phoneTyped = /^\+?\d{3,}$/.test(digits);
  const named = [];
  const phoned = [];
  const matches = [];
  for (const type of spec.party.lists) {
    const list = doc && Array.isArray(doc[PARTY_LISTS[type]]) ? doc[PARTY_LISTS[type]] : [];
    const noun = several ? searchFold(PARTY_NOUNS[type] + ": ") : "";
    for (const r of list) {
      if (!r || typeof r !== "object" || r.name == null || r.name === "") continue;
      const f = foldedParty(r);
      const exact = f.name === typed || (several && noun + f.name === typed);
      const byPhone = phoneTyped && f.phone !== "" && f.phone === digits;
      const near = exact || f.name.includes(typed) || (several && (noun + f.name).includes(typed)) || (phoneTyped && f.phone.includes(digits));
      if (!exact && !byPhone && !(near && matches.length < limit)) continue;
      const p = partyOf(type, r);
      if (exact) named.push(p);
      if (byPhone) phoned.push(p);
      if (near && matches.length < limit) matches.push(p);
    }
  }
  // The kind written in front names one of two parties that share a name.
  const shown = named.filter((p) => several && searchFold(partyBoxText(p, true)) === typed);
  const one = shown.length === 1 ? shown[0] : named.length === 1 ? named[0] : !named.length && phoned.length === 1 ? phoned[0] : null;
  return { party: one, matches };
}

// A party's name and phone folded for the party box, kept per record while
// its name and phone stay the same, so a keystroke folds no name it folded
// before.
const partyFolds = new WeakMap();

function foldedParty(r) {
  let f = partyFolds.get(r);
  if (!f || f.rawName !== r.name || f.rawPhone !== r.phone) {
    f = { rawName: r.name, rawPhone: r.phone, name: searchFold(String(r.name).trim()), phone: searchFold(r.phone == null ? "" : String(r.phone)).replace(/[\s-]/g, "") };
    partyFolds.set(r, f);
  }
  return f;
}

// The parties a choice means: the one chosen in the party filter, or, when
// the whole search reads as a party's full name or phone (typed, or picked
// from the suggestions), that party and no record that only shares its
// words. Null when no party is meant.
export function chosenParties(kind, choice, doc = state) {
  const spec = LIST_KINDS[kind] || {};
  const c = choice || {};
  if (!spec.party) return null;
  const lists = (type) => (spec.party.lists.includes(type) && doc && Array.isArray(doc[PARTY_LISTS[type]]) ? doc[PARTY_LISTS[type]] : []);
  if (c.party) {
    const type = c.party.split(":")[0];
    const name = c.party.slice(c.party.indexOf(":") + 1);
    const r = lists(type).find((x) => x && typeof x === "object" && x.name != null && String(x.name) === name);
    return { parties: [r ? partyOf(type, r) : { key: c.party, type, name, phone: "" }], byName: false };
  }
  const q = searchFold(String(c.q || "").trim());
  if (!q) return null;
  const digits = q.replace(/[\s-]/g, "");
  const phone = /^\+?\d{6,}$/.test(digits);
  const found = [];
  for (const type of spec.party.lists) {
    for (const r of lists(type)) {
      if (!r || typeof r !== "object" || r.name == null || r.name === "") continue;
      const f = foldedParty(r);
      if (f.name === q || (phone && f.phone === digits)) found.push(partyOf(type, r));
    }
  }
  return found.length ? { parties: found, byName: true } : null;
}

// The rows of a list that a choice { q, party, period, from, to } selects,
// in the list's own order (newest first). `doc` is the document the
// parties' phones are read from.
export function selectRows(kind, rows, choice, todayText, doc = state) {
  const spec = LIST_KINDS[kind] || {};
  const list = (Array.isArray(rows) ? rows : []).filter((r) => r && typeof r === "object");
  const c = choice || {};
  const range = spec.date ? periodRange(c.period || "all", todayText, c.from, c.to) : null;
  const dated = range && (range.from || range.to);
  const meant = chosenParties(kind, c, doc);
  const keys = meant ? new Set(meant.parties.map((p) => p.key)) : null;
  // A search that named a party is that party, not its words.
  const terms = spec.search && !(meant && meant.byName) ? searchTerms(c.q) : [];
  if (!dated && !terms.length && !keys) return list;
  const book = terms.length && spec.book ? spec.book(doc || {}) : null;
  const dateTerms = new Set(spec.date ? terms.filter(couldBeInADate) : []);
  return list.filter(
    (r) =>
      (!keys || keys.has(spec.party.of(r))) &&
      (!dated || inRange(spec.date(r), range)) &&
      (!terms.length || matchesTerms(listSearchText(kind, r, book), terms, dateTerms, r, spec))
  );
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

// The summary figures of chosen rows: how many, how many of them cancelled,
// and the list's totals over the others.
export function listTotals(kind, rows) {
  const spec = LIST_KINDS[kind] || {};
  const list = Array.isArray(rows) ? rows : [];
  const counted = list.filter((r) => !isCancelled(r));
  return { count: list.length, cancelled: list.length - counted.length, figures: spec.totals ? spec.totals(counted) : [] };
}

export const FIGURE_FORMATS = {
  money: (v) => money(v),
  cft: (v) => cft(v),
  pieces: (v) => pcs(v),
  percent: (v) => num(v).toLocaleString("bn-BD", { maximumFractionDigits: 1 }) + "%",
};

// The totals of a whole list (no search, no period), kept per version of
// the books: a page opened again, or drawn again with nothing changed, sums
// nothing anew, and a change moves them by the records it touched.
const wholeListTotals = new Map();

const PLACES = { money: 2, cft: 3, pieces: 3 };

// A record's part in its list's totals: whether it is in the list, whether
// it counts, and its figures.
function partOf(spec, record) {
  if (!record) return { in: 0, cancelled: 0, figures: null };
  const cancelled = isCancelled(record) ? 1 : 0;
  return { in: 1, cancelled, figures: !cancelled && spec.totals ? spec.totals([record]) : null };
}

// The whole lists' totals follow a change: each record it touched takes off
// what it added before and adds what it adds now. A change they cannot
// follow leaves them to be summed anew.
export function followListChange(change) {
  if (!change) return;
  if (!canFollow(change)) return wholeListTotals.clear();
  for (const [kind, kept] of wholeListTotals) {
    if (kept.version !== booksVersion - 1 || kept.list !== change.root[kind]) {
      wholeListTotals.delete(kind);
      continue;
    }
    kept.version = booksVersion;
  }
  for (const [record, { key, before, gone }] of change.touched) {
    const kept = wholeListTotals.get(key);
    if (!kept) continue;
    const spec = LIST_KINDS[key] || {};
    const was = partOf(spec, before);
    const now = partOf(spec, gone ? null : record);
    const totals = kept.totals;
    kept.count += now.in - was.in;
    totals.count += now.in - was.in;
    totals.cancelled += now.cancelled - was.cancelled;
    totals.figures.forEach((figure, i) => {
      if (figure[2] === "percent") return;
      const delta = (now.figures ? num(now.figures[i][1]) : 0) - (was.figures ? num(was.figures[i][1]) : 0);
      figure[1] = roundTo(num(figure[1]) + delta, PLACES[figure[2]] ?? 2);
    });
    if (key === "production") totals.figures[2][1] = recovery(totals.figures[0][1], totals.figures[1][1]);
  }
}

export function chosenTotals(kind, chosen, whole) {
  if (!whole) return listTotals(kind, chosen);
  const kept = wholeListTotals.get(kind);
  if (kept && kept.list === state[kind] && kept.version === booksVersion && kept.count === chosen.length) return kept.totals;
  const totals = listTotals(kind, chosen);
  wholeListTotals.set(kind, { list: state[kind], version: booksVersion, count: chosen.length, totals });
  return totals;
}
