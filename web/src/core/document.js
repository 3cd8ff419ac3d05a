// The state document: its collections, the demo content and the repair and
// migration step that every loaded, restored or written document passes.

import { state } from "./app-state.js";

const DOC_VERSION = 2;

// The collections, in document order; normalize walks them in this order.
export const COLLECTIONS = ["yards", "products", "suppliers", "customers", "logs", "production", "sales", "workers", "wages", "payments", "expenses", "moneyAccounts", "moneyMoves"];

// Lists that came later: the money accounts and the movements of money of
// their own. Books without them have none, and read so; the first rule that
// writes one makes the list, so old books are not written whole on their
// first save for the sake of two empty lists.
export const LATER_COLLECTIONS = new Set(["moneyAccounts", "moneyMoves"]);

function defaultSettings() {
  return {
    businessName: "স মিল ম্যানেজমেন্ট",
    tagline: "গাছ থেকে প্রস্তুত কাঠ — হিসাব থাকবে এক জায়গায়",
    address: "আপনার স মিলের ঠিকানা",
    owner: "",
    phone: "",
    whatsapp: "",
    email: "",
    website: "",
    tradeLicense: "",
    invoiceNote: "আমাদের স মিল থেকে কাঠ ক্রয়ের জন্য ধন্যবাদ।",
    logo: "",
    lowStock: 50,
    theme: "dark",
  };
}

// The demo document. Every call builds new objects, so callers may change the
// result freely. Names that other records refer to are taken from the records
// themselves, so the references always agree.
export function seed() {
  const yards = [
    { id: "y1", name: "প্রধান স মিল ইয়ার্ড", location: "প্রধান কারখানা", manager: "ম্যানেজার", capacity: 3500, status: "চালু" },
    { id: "y2", name: "প্রস্তুত কাঠ গুদাম", location: "স মিল সংলগ্ন", manager: "স্টোর কিপার", capacity: 2500, status: "চালু" },
    { id: "y3", name: "লগ সংরক্ষণ ইয়ার্ড", location: "উত্তর গেট", manager: "ইয়ার্ড সুপারভাইজার", capacity: 4200, status: "চালু" },
  ];
  const store = yards[1].name;
  const products = [
    { id: "w1", code: "SEG-2X4-10", name: "সেগুন ২×৪ কাঠ", category: "সেগুন", grade: "A", size: "২×৪×১০ ফুট", yard: store, pieces: 85, cft: 226.7, buyRate: 2250, saleRate: 2850, image: "sample-timber-1.svg" },
    { id: "w2", code: "MAH-2X3-10", name: "মেহগনি ২×৩ কাঠ", category: "মেহগনি", grade: "A", size: "২×৩×১০ ফুট", yard: store, pieces: 120, cft: 150, buyRate: 1450, saleRate: 1900, image: "sample-timber-2.svg" },
    { id: "w3", code: "GAM-1X6-8", name: "গামারি ১×৬ কাঠ", category: "গামারি", grade: "B", size: "১×৬×৮ ফুট", yard: store, pieces: 95, cft: 95, buyRate: 1100, saleRate: 1450, image: "sample-timber-3.svg" },
  ];
  const suppliers = [
    { id: "sp1", name: "সবুজ বনজ কাঠ সরবরাহ", phone: "01711345021", address: "গাজীপুর", totalPurchase: 485000, due: 65000 },
    { id: "sp2", name: "নদীপাড় গাছ ব্যবসায়ী সমিতি", phone: "01819402736", address: "টাঙ্গাইল", totalPurchase: 320000, due: 0 },
    { id: "sp3", name: "শালবন টিম্বার ট্রেডার্স", phone: "01915783460", address: "শেরপুর", totalPurchase: 248000, due: 38000 },
  ];
  const customers = [
    { id: "c1", name: "নকশা ফার্নিচার হাউস", phone: "01712658093", type: "ফার্নিচার কারখানা", totalBuy: 245000, due: 28000, lastBuy: "2026-09-22" },
    { id: "c2", name: "ভিত্তি কনস্ট্রাকশন", phone: "01816204857", type: "কন্ট্রাক্টর", totalBuy: 185000, due: 15000, lastBuy: "2026-09-21" },
    { id: "c3", name: "আবুল কালাম", phone: "01917530642", type: "খুচরা ক্রেতা", totalBuy: 68000, due: 0, lastBuy: "2026-09-20" },
  ];
  const logs = [
    { id: "l1", invoice: "LOG-2026-101", date: "2026-09-20", supplier: suppliers[0].name, wood: "সেগুন", source: "বাগান", logs: 12, cft: 185, rate: 2200, total: 407000, paid: 342000, due: 65000, vehicle: "ঢাকা মেট্রো-ট ১১-৪৮২৭", image: "sample-log-1.svg" },
    { id: "l2", invoice: "LOG-2026-102", date: "2026-09-22", supplier: suppliers[1].name, wood: "মেহগনি", source: "স্থানীয়", logs: 16, cft: 160, rate: 2000, total: 320000, paid: 320000, due: 0, vehicle: "পিকআপ", image: "sample-log-2.svg" },
    { id: "l3", invoice: "LOG-2026-103", date: "2026-09-23", supplier: suppliers[2].name, wood: "গামারি", source: "মধুপুর", logs: 14, cft: 155, rate: 1600, total: 248000, paid: 210000, due: 38000, vehicle: "ময়মনসিংহ-ট ১৪-২০৯৬", image: "sample-log-3.svg" },
  ];
  const production = [
    { id: "pr1", batch: "BATCH-001", date: "2026-09-21", wood: "সেগুন", inputCft: 120, outputCft: 88, wasteCft: 32, product: products[0].name, pieces: 58, worker: "রফিক দল", machine: "ব্যান্ড স", note: "A গ্রেড" },
    { id: "pr2", batch: "BATCH-002", date: "2026-09-22", wood: "মেহগনি", inputCft: 100, outputCft: 76, wasteCft: 24, product: products[1].name, pieces: 64, worker: "সুমন দল", machine: "ব্যান্ড স", note: "" },
    { id: "pr3", batch: "BATCH-003", date: "2026-09-23", wood: "গামারি", inputCft: 90, outputCft: 68, wasteCft: 22, product: products[2].name, pieces: 72, worker: "জামাল দল", machine: "ব্যান্ড স", note: "B গ্রেড" },
  ];
  const sales = [
    { id: "s1", invoice: "INV-2026-201", date: "2026-09-22", customer: customers[0].name, productId: "w1", product: products[0].name, pieces: 12, cft: 32, rate: 2850, total: 91200, paid: 63200, due: 28000 },
    { id: "s2", invoice: "INV-2026-202", date: "2026-09-22", customer: customers[2].name, productId: "w3", product: products[2].name, pieces: 10, cft: 10, rate: 1450, total: 14500, paid: 14500, due: 0 },
    { id: "s3", invoice: "INV-2026-203", date: "2026-09-23", customer: customers[1].name, productId: "w2", product: products[1].name, pieces: 18, cft: 22.5, rate: 1900, total: 42750, paid: 27750, due: 15000 },
  ];
  const workers = [
    { id: "wk1", name: "রফিক মিয়া", phone: "01713982465", role: "স মেশিন অপারেটর", wageType: "দৈনিক", rate: 900, due: 1800, status: "কর্মরত" },
    { id: "wk2", name: "সুমন আলী", phone: "01814736250", role: "সহকারী শ্রমিক", wageType: "দৈনিক", rate: 700, due: 700, status: "কর্মরত" },
    { id: "wk3", name: "জামাল উদ্দিন", phone: "01918205374", role: "লোডিং শ্রমিক", wageType: "কাজভিত্তিক", rate: 800, due: 0, status: "কর্মরত" },
  ];
  const wages = [
    { id: "wg1", date: "2026-09-22", worker: workers[0].name, days: 2, amount: 1800, paid: 0, due: 1800, note: "২ দিনের মজুরি" },
    { id: "wg2", date: "2026-09-22", worker: workers[1].name, days: 1, amount: 700, paid: 0, due: 700, note: "" },
    { id: "wg3", date: "2026-09-23", worker: workers[2].name, days: 1, amount: 800, paid: 800, due: 0, note: "লোডিং কাজ" },
  ];
  const payments = [
    { id: "pm1", type: "customer", party: customers[0].name, date: "2026-09-22", amount: 20000, note: "বাকি আদায়" },
    { id: "pm2", type: "supplier", party: suppliers[0].name, date: "2026-09-23", amount: 50000, note: "লগ ক্রয়ের বাকি" },
    { id: "pm3", type: "customer", party: customers[1].name, date: "2026-09-23", amount: 10000, note: "আংশিক আদায়" },
  ];
  const expenses = [
    { id: "e1", date: "2026-09-22", category: "বিদ্যুৎ/ডিজেল", title: "স মেশিন বিদ্যুৎ ও জেনারেটর ডিজেল", amount: 12500, note: "" },
    { id: "e2", date: "2026-09-21", category: "পরিবহন", title: "গাছ আনার ট্রাক ভাড়া", amount: 18000, note: "" },
    { id: "e3", date: "2026-09-20", category: "মেশিন মেরামত", title: "ব্যান্ড স ব্লেড সার্ভিস", amount: 6500, note: "" },
  ];
  // The drawer and a bank start with what a mill holds, and the logs are
  // paid from the bank, as a mill pays lakhs: the drawer stays above zero.
  const moneyAccounts = [
    { id: "AC-demo-bank", kind: "bank", name: "সোনালী ব্যাংক", branch: "প্রধান শাখা", number: "", opening: 1200000, openingDate: "2026-09-20", closed: false },
    { id: "cash", kind: "cash", name: "ক্যাশ", opening: 150000, openingDate: "2026-09-20", closed: false },
  ];
  for (const log of logs) log.account = moneyAccounts[0].id;
  return { version: DOC_VERSION, settings: defaultSettings(), yards, products, suppliers, customers, logs, production, sales, workers, wages, payments, expenses, moneyAccounts, moneyMoves: [] };
}

export const isRecord = (v) => v !== null && typeof v === "object" && !Array.isArray(v);

// Repairs and migrates the books in place (the page's books by default). Only the document's shape
// is checked; record fields of the wrong type are left for the pages, which
// read them through num and esc. It runs on documents that come from outside
// (start-up, a restore, another window's books), not on each save: the rules
// keep the shape. Gives whether it changed anything, since the stored
// document then differs from the one in memory by more than a change says.
export function normalize(doc = state) {
  let changed = false;
  for (const key of COLLECTIONS) {
    if (doc[key] === undefined && LATER_COLLECTIONS.has(key)) continue;
    if (!Array.isArray(doc[key])) {
      doc[key] = [];
      changed = true;
    } else if (!doc[key].every(isRecord)) {
      // An entry that is not an object cannot be a record: every page would
      // fail on it, so it is dropped.
      doc[key] = doc[key].filter(isRecord);
      changed = true;
    }
  }
  const version = doc.version || 1;
  if (version < DOC_VERSION) {
    const demo = seed();
    for (const key of COLLECTIONS) {
      const list = doc[key];
      if (!Array.isArray(list)) continue;
      const ids = new Set(list.map((r) => r.id));
      for (const rec of demo[key]) {
        if (list.length >= 3) break;
        if (ids.has(rec.id)) continue;
        list.push({ ...rec });
        ids.add(rec.id);
      }
    }
    doc.version = DOC_VERSION;
    changed = true;
  }
  const settings = isRecord(doc.settings) ? doc.settings : {};
  const defaults = defaultSettings();
  if (!isRecord(doc.settings) || Object.keys(defaults).some((k) => !Object.prototype.hasOwnProperty.call(settings, k))) changed = true;
  doc.settings = Object.assign(defaults, settings);
  for (const key of ["products", "logs"]) {
    for (const rec of doc[key]) {
      if (typeof rec.image !== "string") {
        rec.image = "";
        changed = true;
      }
    }
  }
  return changed;
}

export const DEFAULT_NAME = "স মিল ম্যানেজমেন্ট";
