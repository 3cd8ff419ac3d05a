// The kinds of long list: each list's noun, its date, the texts it is
// searched by, its parties and the totals over its rows.

import { roundTo, sum } from "../core/format.js";
import { paymentKind } from "./records.js";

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

export function recovery(input, output) {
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

// A party of a list by its kind and exact name: names are unique within a
// kind, not across kinds (a customer may also sell logs).
export function partyKey(type, name) {
  return type + ":" + (name == null ? "" : String(name));
}
