// Realistic books of a busy mill at three ages, for benchmarks and for tests
// that need long lists: one month, one year and ten years of records, ending
// on a given day. The same arguments always give the same books (a seeded
// random sequence), and the stored balances agree with the records: each
// customer's total and due, each supplier's purchase and due and each
// worker's due are what the sales, purchases, payments and wage lines make
// them. Collections are newest first, as the app keeps them.
//
//   import { makeBooks, BOOK_SIZES } from '../bench/books.mjs';
//   const doc = makeBooks('year', '2026-12-15');
//
// Run as a script it writes the books as JSON:
//   node bench/books.mjs tenyears [END_DATE] > books.json

// Records over the whole span, and the parties they are spread over. Ten
// years is the load a busy mill reaches; the smaller sizes keep its daily
// rates.
export const BOOK_SIZES = {
  month: { days: 30, sales: 200, logs: 50, production: 75, wages: 125, expenses: 75, payments: 25, customers: 60, suppliers: 15, products: 20, workers: 12 },
  year: { days: 365, sales: 2400, logs: 600, production: 900, wages: 1500, expenses: 900, payments: 300, customers: 300, suppliers: 60, products: 40, workers: 25 },
  tenyears: { days: 3650, sales: 24000, logs: 6000, production: 9000, wages: 15000, expenses: 9000, payments: 3000, customers: 1200, suppliers: 150, products: 80, workers: 40 },
};

const WOODS = ['সেগুন', 'মেহগনি', 'গামারি', 'রেইনট্রি', 'কড়ই', 'চাম্বল', 'শাল', 'আকাশমনি'];
const SIZES = ['২×৪×১০ ফুট', '২×৩×১০ ফুট', '১×৬×৮ ফুট', '৩×৪×১২ ফুট', '১×৪×৮ ফুট'];
const FIRST = ['আবুল', 'রহিম', 'করিম', 'জামাল', 'কামাল', 'সুমন', 'রফিক', 'হাসান', 'মনির', 'সেলিম', 'নাসির', 'ফারুক', 'আলমগীর', 'শাহীন', 'মিজান'];
const LAST = ['মিয়া', 'আলী', 'উদ্দিন', 'হোসেন', 'শেখ', 'সরকার', 'মোল্লা', 'খান', 'প্রামানিক', 'ভূঁইয়া'];
const TRADES = ['ফার্নিচার', 'কনস্ট্রাকশন', 'টিম্বার', 'ডেকোরেটর', 'হার্ডওয়্যার'];
const PLACES = ['গাজীপুর', 'টাঙ্গাইল', 'শেরপুর', 'ময়মনসিংহ', 'খুলনা', 'যশোর', 'বগুড়া', 'কুমিল্লা'];
const EXPENSES = [
  ['বিদ্যুৎ/ডিজেল', 'জেনারেটর ডিজেল', 4000, 15000],
  ['পরিবহন', 'গাছ আনার ট্রাক ভাড়া', 5000, 22000],
  ['মেশিন মেরামত', 'ব্যান্ড স সার্ভিস', 2000, 12000],
  ['ব্লেড/যন্ত্রাংশ', 'নতুন ব্লেড', 1500, 9000],
  ['ভাড়া', 'ইয়ার্ডের ভাড়া', 15000, 30000],
  ['অফিস', 'চা-নাস্তা ও খাতা', 300, 2500],
];
const ROLES = ['স মেশিন অপারেটর', 'সহকারী শ্রমিক', 'লোডিং শ্রমিক', 'ড্রাইভার', 'মিস্ত্রি'];

// A small fast generator (mulberry32): deterministic across runs and machines.
function randomSequence(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const round2 = (v) => Math.round(v * 100) / 100;
const round3 = (v) => Math.round(v * 1000) / 1000;

function isoDay(ms) {
  return new Date(ms).toISOString().slice(0, 10);
}

export function makeBooks(size = 'year', end = '2026-12-15') {
  const n = BOOK_SIZES[size];
  if (!n) throw new Error(`unknown size ${size}`);
  const rnd = randomSequence(0x5a11 + n.days);
  const pick = (list) => list[Math.floor(rnd() * list.length)];
  const between = (lo, hi) => lo + Math.floor(rnd() * (hi - lo + 1));
  const endMs = Date.parse(end + 'T00:00:00Z');
  // Day 0 is the first day of the span; the last day is `end`.
  const dayOf = (d) => isoDay(endMs - (n.days - 1 - d) * 86400000);
  // Sorted day numbers for `count` records spread over the span.
  const days = (count) => Array.from({ length: count }, () => Math.floor(rnd() * n.days)).sort((a, b) => a - b);

  const yards = [
    { id: 'y1', name: 'প্রধান স মিল ইয়ার্ড', location: 'প্রধান কারখানা', manager: 'ম্যানেজার', capacity: 3500, status: 'চালু' },
    { id: 'y2', name: 'প্রস্তুত কাঠ গুদাম', location: 'স মিল সংলগ্ন', manager: 'স্টোর কিপার', capacity: 2500, status: 'চালু' },
    { id: 'y3', name: 'লগ সংরক্ষণ ইয়ার্ড', location: 'উত্তর গেট', manager: 'ইয়ার্ড সুপারভাইজার', capacity: 4200, status: 'চালু' },
  ];
  const products = Array.from({ length: n.products }, (_, i) => {
    const wood = WOODS[i % WOODS.length];
    const buy = between(900, 2400);
    return {
      id: `W${i + 1}`, code: `W-${String(i + 1).padStart(3, '0')}`, name: `${wood} ${SIZES[i % SIZES.length]} কাঠ ${i + 1}`,
      category: wood, grade: pick(['A', 'B', 'C']), size: SIZES[i % SIZES.length], yard: yards[1 + (i % 2)].name,
      pieces: between(40, 400), cft: between(60, 900), buyRate: buy, saleRate: buy + between(300, 700), image: '',
    };
  });
  const person = (i) => `${FIRST[i % FIRST.length]} ${LAST[Math.floor(i / FIRST.length) % LAST.length]}`;
  const phone = (prefix, i) => prefix + String(10000000 + ((i * 7919) % 89999999)).padStart(8, '0');
  const customers = Array.from({ length: n.customers }, (_, i) => ({
    id: `C${i + 1}`,
    name: i % 3 ? `${person(i)} ${i + 1}` : `${pick(PLACES)} ${TRADES[i % TRADES.length]} হাউস ${i + 1}`,
    phone: phone('017', i), type: pick(['ফার্নিচার কারখানা', 'কন্ট্রাক্টর', 'খুচরা ক্রেতা']), totalBuy: 0, due: 0, lastBuy: '',
  }));
  const suppliers = Array.from({ length: n.suppliers }, (_, i) => ({
    id: `SP${i + 1}`, name: `${pick(PLACES)} বনজ সরবরাহ ${i + 1}`, phone: phone('018', i), address: pick(PLACES), totalPurchase: 0, due: 0,
  }));
  const workers = Array.from({ length: n.workers }, (_, i) => ({
    id: `WK${i + 1}`, name: `${person(i + 3)} (${i + 1})`, phone: phone('019', i), role: ROLES[i % ROLES.length],
    wageType: 'দৈনিক', rate: between(6, 12) * 100, due: 0, status: 'কর্মরত',
  }));

  // Each collection is built oldest first and reversed at the end.
  const perYear = new Map();
  const number = (prefix, date) => {
    const key = prefix + date.slice(0, 4);
    const next = (perYear.get(key) || 100) + 1;
    perYear.set(key, next);
    return `${prefix}-${date.slice(0, 4)}-${next}`;
  };

  // Purchases, sales and payments interleave by day so that a payment never
  // exceeds the due its party has on that day.
  const events = [];
  for (const d of days(n.logs)) events.push([d, 0]);
  for (const d of days(n.sales)) events.push([d, 1]);
  for (const d of days(n.payments)) events.push([d, 2]);
  events.sort((a, b) => a[0] - b[0] || a[1] - b[1]);

  const logs = [];
  const sales = [];
  const payments = [];
  let seq = 0;
  for (const [d, kind] of events) {
    const date = dayOf(d);
    seq++;
    if (kind === 0) {
      const s = pick(suppliers);
      const wood = pick(WOODS);
      const volume = between(80, 260);
      const rate = between(14, 24) * 100;
      const total = round2(volume * rate);
      const paid = rnd() < 0.6 ? total : round2(total - between(1, 8) * 5000);
      const due = round2(total - paid);
      s.totalPurchase = round2(s.totalPurchase + total);
      s.due = round2(s.due + due);
      logs.push({ id: `L${seq}`, invoice: number('LOG', date), date, supplier: s.name, wood, source: pick(['বাগান', 'স্থানীয়', 'মধুপুর']), logs: between(6, 20), cft: volume, rate, total, paid, due, vehicle: `ট্রাক ${between(10, 99)}-${between(1000, 9999)}`, image: '' });
    } else if (kind === 1) {
      const c = customers[Math.floor(Math.pow(rnd(), 1.6) * customers.length)];
      const p = pick(products);
      const volume = round3(between(20, 400) / 10);
      const rate = p.saleRate;
      const total = round2(volume * rate);
      const paid = rnd() < 0.55 ? total : round2(Math.floor((total * rnd()) / 100) * 100);
      const due = round2(total - paid);
      c.totalBuy = round2(c.totalBuy + total);
      c.due = round2(c.due + due);
      c.lastBuy = date;
      sales.push({ id: `S${seq}`, invoice: number('INV', date), date, customer: c.name, productId: p.id, product: p.name, pieces: between(2, 30), cft: volume, rate, total, paid, due });
    } else {
      const toCustomer = rnd() < 0.7;
      const list = toCustomer ? customers : suppliers;
      let party = pick(list);
      for (let tries = 0; tries < 8 && party.due <= 0; tries++) party = pick(list);
      if (party.due <= 0) continue;
      const amount = Math.min(party.due, between(1, 40) * 1000);
      party.due = round2(party.due - amount);
      payments.push({ id: `PAY${seq}`, type: toCustomer ? 'customer' : 'supplier', party: party.name, date, amount, note: toCustomer ? 'বাকি আদায়' : 'লগ ক্রয়ের বাকি' });
    }
  }

  let batchNo = 0;
  const production = days(n.production).map((d) => {
    const p = pick(products);
    const input = between(40, 160);
    const output = round3(input * (0.62 + rnd() * 0.18));
    batchNo++;
    return { id: `PR${batchNo}`, batch: `BATCH-${String(batchNo).padStart(3, '0')}`, date: dayOf(d), wood: p.category, inputCft: input, outputCft: output, wasteCft: round3(input - output), product: p.name, pieces: between(20, 120), worker: `${FIRST[batchNo % FIRST.length]} দল`, machine: pick(['ব্যান্ড স', 'সার্কুলার স']), note: '' };
  });

  const wages = days(n.wages).map((d, i) => {
    const w = pick(workers);
    const workDays = between(1, 6);
    const amount = workDays * w.rate;
    const paid = rnd() < 0.7 ? amount : Math.floor(amount / 2);
    w.due = round2(w.due + amount - paid);
    return { id: `WG${i + 1}`, date: dayOf(d), worker: w.name, days: workDays, amount, paid, due: amount - paid, note: rnd() < 0.2 ? `${workDays} দিনের মজুরি` : '' };
  });

  const expenses = days(n.expenses).map((d, i) => {
    const [category, title, lo, hi] = pick(EXPENSES);
    return { id: `E${i + 1}`, date: dayOf(d), category, title, amount: between(lo / 100, hi / 100) * 100, note: '' };
  });

  const settings = {
    businessName: 'মেসার্স বনানী স মিল', tagline: 'গাছ থেকে প্রস্তুত কাঠ', address: 'মধুপুর, টাঙ্গাইল', owner: 'আব্দুল করিম',
    phone: '01711000000', whatsapp: '01711000000', email: '', website: '', tradeLicense: '',
    invoiceNote: 'কাঠ ক্রয়ের জন্য ধন্যবাদ।', logo: '', lowStock: 50, theme: 'dark',
  };
  const newestFirst = (list) => list.reverse();
  return {
    version: 2, settings, yards, products, suppliers, customers,
    logs: newestFirst(logs), production: newestFirst(production), sales: newestFirst(sales), workers,
    wages: newestFirst(wages), payments: newestFirst(payments), expenses: newestFirst(expenses),
  };
}

// Where the money is, added to books of makeBooks: two bank accounts and
// three wallets, a share of the sales, collections, payments, wage lines
// and expenses moved through them (the rest stay as cash, as books from
// before the accounts read), transfers between them, cheques received and
// given (most cleared, some bounced, the latest waiting) and a drawer count
// on most evenings. The sizes keep a busy mill's daily rates: ten years
// hold a few thousand transfers and cheques.
export const MONEY_SIZES = { month: { transfers: 40, counts: 26 }, year: { transfers: 480, counts: 310 }, tenyears: { transfers: 4800, counts: 3100 } };

export function addMoney(doc, size = 'year') {
  const n = MONEY_SIZES[size];
  const days = BOOK_SIZES[size].days;
  const rnd = randomSequence(0x6a5 + days);
  const pick = (list) => list[Math.floor(rnd() * list.length)];
  const end = doc.sales.length ? doc.sales[0].date : '2026-12-15';
  const endMs = Date.parse(end + 'T00:00:00Z');
  const first = isoDay(endMs - (days - 1) * 86400000);
  const accounts = [
    { id: 'cash', kind: 'cash', name: 'ক্যাশ', opening: 150000, openingDate: first },
    { id: 'AC-B1', kind: 'bank', name: 'সোনালী ব্যাংক', branch: 'মধুপুর', number: '0012345', opening: 500000, openingDate: first },
    { id: 'AC-B2', kind: 'bank', name: 'ডাচ-বাংলা ব্যাংক', branch: 'টাঙ্গাইল', number: '1021100', opening: 200000, openingDate: first },
    { id: 'AC-W1', kind: 'wallet', name: 'বিকাশ', number: '01711000000', opening: 0, openingDate: first },
    { id: 'AC-W2', kind: 'wallet', name: 'নগদ', number: '01811000000', opening: 0, openingDate: first },
    { id: 'AC-W3', kind: 'wallet', name: 'রকেট', number: '01911000000', opening: 0, openingDate: first },
  ];
  const others = accounts.slice(1).map((a) => a.id);
  let stamp = 0;
  const at = (date) => `${date}T${String(9 + (stamp++ % 9)).padStart(2, '0')}:${String(stamp % 60).padStart(2, '0')}:00.000Z`;
  for (const key of ['sales', 'logs', 'wages', 'expenses']) {
    for (const r of doc[key]) if (rnd() < 0.35) Object.assign(r, { account: pick(others), ref: `TRX${Math.floor(rnd() * 1e8)}`, at: at(r.date) });
  }
  for (const p of doc.payments) {
    const u = rnd();
    if (u < 0.3) Object.assign(p, { account: pick(others), ref: `SLIP${Math.floor(rnd() * 1e6)}`, at: at(p.date) });
    else if (u < 0.6) {
      const chequeDate = isoDay(Date.parse(p.date + 'T00:00:00Z') + Math.floor(rnd() * 30) * 86400000);
      const cheque = { method: 'cheque', account: '', chequeBank: pick(['সোনালী', 'অগ্রণী', 'ইসলামী']), chequeNo: String(100000 + Math.floor(rnd() * 899999)), chequeDate, at: at(p.date) };
      // Cheques dated after the end wait; the rest cleared on their date.
      if (chequeDate > end) Object.assign(p, cheque, { chequeState: 'waiting' });
      else Object.assign(p, cheque, { chequeState: 'cleared', clearedOn: chequeDate, clearedAccount: pick(['AC-B1', 'AC-B2']) });
    }
  }
  const moves = [];
  for (let i = 0; i < n.transfers; i++) {
    const date = isoDay(endMs - Math.floor(rnd() * days) * 86400000);
    const u = rnd();
    if (u < 0.6) moves.push({ id: `MV-T${i}`, type: 'transfer', date, amount: 1000 * (5 + Math.floor(rnd() * 80)), from: 'cash', to: pick(['AC-B1', 'AC-B2']), fee: 0, ref: '', note: '', at: at(date) });
    else if (u < 0.85) moves.push({ id: `MV-T${i}`, type: 'transfer', date, amount: 500 * (2 + Math.floor(rnd() * 40)), from: pick(['AC-W1', 'AC-W2', 'AC-W3']), to: 'cash', fee: 20, ref: `TRX${i}`, note: '', at: at(date) });
    else moves.push({ id: `MV-T${i}`, type: pick(['ownerIn', 'ownerOut', 'income']), date, amount: 1000 * (1 + Math.floor(rnd() * 50)), account: pick(accounts).id, ref: '', note: 'করাতের গুঁড়া', at: at(date) });
  }
  for (let i = 0; i < n.counts; i++) {
    const date = isoDay(endMs - Math.floor((i * days) / n.counts) * 86400000);
    const diff = Math.round((rnd() - 0.5) * 40) * 5;
    moves.push({ id: `MV-C${i}`, type: 'adjust', date, account: 'cash', amount: diff, counted: 0, book: 0, notes: {}, note: '', at: `${date}T20:00:00.000Z` });
  }
  moves.sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
  return Object.assign(doc, { moneyAccounts: accounts, moneyMoves: moves });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  process.stdout.write(JSON.stringify(makeBooks(process.argv[2] || 'year', process.argv[3] || undefined)));
}

// The log yard added to books of makeBooks: every purchase a lot, every
// third with a tally of its logs (the purchase's count, cft and amount made
// the tally's), the batches drawing their input from the lots of their wood
// oldest first, and each lot's truck and unloading as expenses tied to it.
// Lots whose rest lay four months are closed; the newer ones keep logs
// waiting, as a working yard does.
export async function addYard(books) {
  const { tallyTotals } = await import('../web/src/rules/tally.js');
  const rnd = randomSequence(0x7a2d);
  const oldestFirst = [...books.logs].reverse();
  for (const [i, p] of oldestFirst.entries()) {
    p.lot = true;
    if (i % 3 !== 0) continue;
    const rows = Array.from({ length: p.logs }, () => ({ girthIn: [36 + Math.floor(rnd() * 60)], lengthIn: 12 * (8 + Math.floor(rnd() * 12)), count: 1, deductIn: 0 }));
    const tally = { method: 'middle', unit: 'suta', rows };
    const t = tallyTotals(tally);
    p.tally = tally;
    const paidShare = p.total > 0 ? p.paid / p.total : 1;
    const before = p.total;
    p.cft = t.cft;
    p.total = Math.round(t.cft * p.rate * 100) / 100;
    p.paid = Math.round(p.total * paidShare * 100) / 100;
    p.due = Math.round((p.total - p.paid) * 100) / 100;
    const s = books.suppliers.find((x) => x.name === p.supplier);
    if (s) {
      s.totalPurchase = Math.round((s.totalPurchase - before + p.total) * 100) / 100;
    }
  }
  // Suppliers' dues follow their purchases and payments anew.
  for (const s of books.suppliers) s.due = 0;
  for (const p of books.logs) {
    const s = books.suppliers.find((x) => x.name === p.supplier);
    if (s) s.due = Math.round((s.due + p.due) * 100) / 100;
  }
  for (const pay of books.payments) {
    if (pay.type !== 'supplier') continue;
    const s = books.suppliers.find((x) => x.name === pay.party);
    if (s) s.due = Math.round((s.due - pay.amount) * 100) / 100;
  }
  const left = new Map(oldestFirst.map((p) => [p.id, { logs: p.logs, cft: p.cft }]));
  const byWood = new Map();
  for (const p of oldestFirst) {
    if (!byWood.has(p.wood)) byWood.set(p.wood, []);
    byWood.get(p.wood).push(p);
  }
  for (const b of [...books.production].reverse()) {
    const lots = (byWood.get(b.wood) || []).filter((p) => p.date <= b.date && left.get(p.id).logs > 0);
    let want = b.inputCft;
    const draws = [];
    for (const p of lots) {
      if (want <= 0 || draws.length === 3) break;
      const l = left.get(p.id);
      const perLog = l.cft / l.logs;
      const n = Math.min(l.logs, Math.max(1, Math.round(want / perLog)));
      const cft = n === l.logs ? l.cft : Math.round(perLog * n * 100) / 100;
      draws.push({ lot: p.id, logs: n, cft });
      l.logs -= n;
      l.cft = Math.round((l.cft - cft) * 100) / 100;
      want -= cft;
    }
    if (!draws.length) continue;
    b.draws = draws;
    b.inputCft = Math.round(draws.reduce((t, d) => t + d.cft, 0) * 100) / 100;
  }
  // The owner closes a lot whose rest has lain four months: the rest is waste.
  const end = books.production.length ? books.production[0].date : '';
  const closeBefore = end ? new Date(Date.parse(end + 'T00:00:00Z') - 120 * 86400000).toISOString().slice(0, 10) : '';
  for (const p of oldestFirst) if (p.date < closeBefore && left.get(p.id).logs > 0) p.lotClosed = end;
  let e = books.expenses.length;
  for (const p of oldestFirst) {
    books.expenses.unshift({ id: `EY${++e}`, date: p.date, category: 'পরিবহন', title: 'লগের ট্রাক ভাড়া', amount: 4000 + Math.floor(rnd() * 40) * 100, note: '', lot: p.id });
  }
  books.expenses.sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
  return books;
}
