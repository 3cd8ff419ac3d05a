import { booksVersion, state } from "../core/app-state.js";
import { cft, money, num, pcs, roundTo, sum } from "../core/format.js";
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

// Each list's texts to search and figures to total. `date` marks a dated
// list (it gets the period chooser); `book` gives what `search` needs from
// the rest of the document; `totals` gives [label, figure, format] over the
// rows that count (cancelled ones left out by the caller).
export const LIST_KINDS = {
  sales: {
    noun: "বিক্রয়",
    date: (s) => s.date,
    book: (doc) => phoneBook(doc.customers),
    search: (s, book) => [s.invoice, s.customer, phoneOf(book, s.customer), s.product, s.date],
    totals: (rows) => tradeTotals(rows),
  },
  logs: {
    noun: "লগ ক্রয়",
    date: (l) => l.date,
    book: (doc) => phoneBook(doc.suppliers),
    search: (l, book) => [l.invoice, l.supplier, phoneOf(book, l.supplier), l.wood, l.source, l.vehicle, l.date],
    totals: (rows) => tradeTotals(rows),
  },
  production: {
    noun: "চেরাই ব্যাচ",
    date: (b) => b.date,
    search: (b) => [b.batch, b.wood, b.product, b.worker, b.machine, b.note, b.date],
    totals: (rows) => {
      const input = sumRounded(rows, "inputCft", 3);
      const output = sumRounded(rows, "outputCft", 3);
      return [
        ["ইনপুট", input, "cft"],
        ["আউটপুট", output, "cft"],
        ["রিকভারি", input > 0 ? roundTo((output / input) * 100, 1) : 0, "percent"],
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
    search: (p, books) => [p.party, phoneOf(books[p.type] || books.supplier, p.party), p.note, paymentKind(p.type).ledger, p.date],
    totals: (rows) => [
      ["আদায়", sumRounded(rows.filter((p) => p.type === "customer"), "amount"), "money"],
      ["পরিশোধ", sumRounded(rows.filter((p) => p.type !== "customer"), "amount"), "money"],
    ],
  },
  wages: {
    noun: "মজুরি এন্ট্রি",
    date: (g) => g.date,
    book: (doc) => phoneBook(doc.workers),
    search: (g, book) => [g.worker, phoneOf(book, g.worker), g.note, g.date],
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
    search: (e) => [e.category, e.title, e.note, e.date],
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

const BENGALI_DIGITS = "০১২৩৪৫৬৭৮৯";

// One form for the stored text and the typed one: Bengali digits as Latin
// digits, ya/dda/ddha with a nukta as the single letters this app stores,
// lower case, white space runs as one space. Most texts need little of it
// (Bengali has no case), and are spared the rest: a first search over years
// of records folds every one of them.
const FOLD_NEEDED = /[\u09E6-\u09EF\u09BC]|[^\S ]|  /;

const CASED = /[A-Z\u00C0-\u097F\u0A00-\uFFFF]/;

function searchFold(text) {
  let s = String(text == null ? "" : text);
  if (FOLD_NEEDED.test(s)) {
    s = s
      .replace(/[\u09E6-\u09EF]/g, (d) => String(BENGALI_DIGITS.indexOf(d)))
      .replace(/\u09AF\u09BC/g, "\u09DF")
      .replace(/\u09A1\u09BC/g, "\u09DC")
      .replace(/\u09A2\u09BC/g, "\u09DD")
      .replace(/\s+/g, " ");
  }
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
    text = searchFold(LIST_KINDS[kind].search(record, book).filter((v) => v != null && v !== "").join("\u0001"));
    cache.set(record, text);
  }
  return text;
}

// The rows of a list that a choice { q, period, from, to } selects, in the
// list's own order (newest first). `doc` is the document the parties' phones
// are read from.
export function selectRows(kind, rows, choice, todayText, doc = state) {
  const spec = LIST_KINDS[kind] || {};
  const list = (Array.isArray(rows) ? rows : []).filter((r) => r && typeof r === "object");
  const c = choice || {};
  const range = spec.date ? periodRange(c.period || "all", todayText, c.from, c.to) : null;
  const dated = range && (range.from || range.to);
  const terms = spec.search ? searchTerms(c.q) : [];
  if (!dated && !terms.length) return list;
  const book = terms.length && spec.book ? spec.book(doc || {}) : null;
  return list.filter(
    (r) => (!dated || inRange(spec.date(r), range)) && (!terms.length || matchesTerms(listSearchText(kind, r, book), terms))
  );
}

function matchesTerms(text, terms) {
  for (const t of terms) if (!text.includes(t)) return false;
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

export function countText(n) {
  return num(n).toLocaleString("bn-BD");
}

export const FIGURE_FORMATS = {
  money: (v) => money(v),
  cft: (v) => cft(v),
  pieces: (v) => pcs(v),
  percent: (v) => num(v).toLocaleString("bn-BD", { maximumFractionDigits: 1 }) + "%",
};

// The totals of a whole list (no search, no period), kept per version of
// the books: a page opened again, or drawn again with nothing changed, sums
// nothing anew.
const wholeListTotals = new Map();

export function chosenTotals(kind, chosen, whole) {
  if (!whole) return listTotals(kind, chosen);
  const kept = wholeListTotals.get(kind);
  if (kept && kept.list === state[kind] && kept.version === booksVersion && kept.count === chosen.length) return kept.totals;
  const totals = listTotals(kind, chosen);
  wholeListTotals.set(kind, { list: state[kind], version: booksVersion, count: chosen.length, totals });
  return totals;
}
