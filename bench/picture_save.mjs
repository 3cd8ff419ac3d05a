// One sale's save with ten years of records and 300 photos, in Chromium
// against the real host: the photos inside the document (every save posts
// them all, as before pictures were kept beside the books) against the
// photos as files in the data folder (every save posts the books alone).
// Not part of the test suite; run by hand after a build, on a quiet machine:
//   scripts/isolated.sh node bench/picture_save.mjs [ROUNDS]
import { createHash } from 'node:crypto';
import { startHost, launchBrowser, grainyPhoto } from '../tests/e2e/harness.mjs';
import { openApp } from '../tests/e2e/client-helpers.mjs';

const ROUNDS = Number(process.argv[2] || 7);
const YEARS = 10;
const PHOTOS = 300;

const browser = await launchBrowser();

// A 960 x 720 photo from Chromium's canvas at the client's JPEG quality.
const photo = await grainyPhoto(browser, 24);

function variant(i) {
  const b = Buffer.from(photo);
  const at = b.length - 600 - 7 * (i % 64);
  b[at] = i & 0x7f;
  b[at + 2] = (i >> 7) & 0x7f;
  return b;
}

// Ten years of a busy mill: about eight sales a day, a log lot a day, and
// the payments, wages, expenses and batches that go with them.
function tenYears(picture) {
  const days = YEARS * 365;
  const date = (d) => new Date(Date.UTC(2016, 0, 1) + d * 86400000).toISOString().slice(0, 10);
  const customers = Array.from({ length: 300 }, (_, i) => ({ id: `C${i}`, name: `গ্রাহক ${i}`, phone: '01712345678', address: 'খুলনা', totalBuy: 500000, due: 20000 }));
  const suppliers = Array.from({ length: 60 }, (_, i) => ({ id: `P${i}`, name: `সরবরাহকারী ${i}`, phone: '01812345678', address: 'যশোর', totalPurchase: 900000, due: 40000 }));
  const products = Array.from({ length: 40 }, (_, i) => ({ id: `W${i}`, code: `SEG-${i}`, name: `সেগুন কাঠ ${i}`, category: 'সেগুন', grade: 'A', size: '২×৪×১০ ফুট', yard: 'মেইন স্টোর', pieces: 500, cft: 1500, buyRate: 2250, saleRate: 2850, image: '' }));
  const logs = Array.from({ length: days }, (_, i) => ({ id: `L${i}`, invoice: `LOG-${2016 + Math.floor(i / 365)}-${101 + (i % 365)}`, date: date(i), supplier: suppliers[i % 60].name, wood: 'সেগুন', source: 'বাগান', logs: 12, cft: 185, rate: 2200, total: 407000, paid: 342000, due: 65000, vehicle: 'ঢাকা মেট্রো-ট ১১-৪৮২৭', image: '' }));
  // The newest lots carry the photos.
  for (let i = 0; i < PHOTOS; i++) logs[days - 1 - i].image = picture(i);
  const sales = Array.from({ length: days * 8 }, (_, i) => ({ id: `S${i}`, invoice: `INV-${2016 + Math.floor(i / 2920)}-${101 + (i % 2920)}`, date: date(Math.floor(i / 8)), customer: customers[i % 300].name, productId: products[i % 40].id, product: products[i % 40].name, pieces: 4, cft: 12.5, rate: 2850, total: 35625, paid: 30000, due: 5625 }));
  const payments = Array.from({ length: days * 3 }, (_, i) => ({ id: `PM${i}`, date: date(Math.floor(i / 3)), type: i % 2 ? 'customer' : 'supplier', party: i % 2 ? customers[i % 300].name : suppliers[i % 60].name, amount: 15000, method: 'নগদ', note: '' }));
  const wages = Array.from({ length: YEARS * 12 * 20 }, (_, i) => ({ id: `WG${i}`, date: date(Math.floor(i / 20) * 30), worker: `শ্রমিক ${i % 20}`, days: 26, amount: 15600, paid: 15600, due: 0 }));
  const expenses = Array.from({ length: days * 2 }, (_, i) => ({ id: `E${i}`, date: date(Math.floor(i / 2)), category: 'বিদ্যুৎ', amount: 2500, note: 'মাসিক বিল' }));
  const production = Array.from({ length: days }, (_, i) => ({ id: `PR${i}`, batch: `B-${i + 1}`, date: date(i), wood: 'সেগুন', logCft: 185, outputCft: 120, product: products[i % 40].name, pieces: 60, waste: 65, note: '' }));
  return {
    version: 2,
    settings: { businessName: 'নদীর ধারের স মিল', lowStock: 50, logo: '' },
    yards: [{ id: 'y1', name: 'মেইন স্টোর', location: 'খুলনা', capacity: 50000, status: 'Active' }],
    products, suppliers, customers, logs, production, sales,
    workers: Array.from({ length: 20 }, (_, i) => ({ id: `WK${i}`, name: `শ্রমিক ${i}`, role: 'করাতি', phone: '', dailyWage: 600, due: 0 })),
    wages, payments, expenses,
  };
}

// One sale as the sale dialog makes it: stock down, the customer's totals
// up, the sale at the front; then the one write of the change.
const SALE = `commitChange(() => {
  const p = state.products[0], c = state.customers[0];
  p.cft = roundCft(p.cft - 12.5); p.pieces -= 4;
  c.totalBuy = roundMoney(c.totalBuy + 35625); c.due = roundMoney(c.due + 5625);
  state.sales.unshift({ id: uid("S"), invoice: "INV-2026-" + (101 + state.sales.length), date: today(), customer: c.name,
    productId: p.id, product: p.name, pieces: 4, cft: 12.5, rate: 2850, total: 35625, paid: 30000, due: 5625 });
})`;

async function measure(doc, { oldWay }) {
  const host = await startHost({ files: { 'state.json': JSON.stringify(doc) } });
  const context = await browser.newContext();
  try {
    const page = await openApp(context, host.url);
    // The old client: the whole document, pictures included, on every save.
    if (oldWay) await page.evaluate(() => (movePicturesOut = async () => 0));
    const times = [];
    for (let r = 0; r < ROUNDS; r++) {
      times.push(await page.evaluate(async (code) => {
        const t0 = performance.now();
        await (0, eval)(code);
        return performance.now() - t0;
      }, SALE));
    }
    const bytes = host.read('state.json').length;
    times.sort((a, b) => a - b);
    return { median: times[Math.floor(times.length / 2)], bytes };
  } finally {
    await context.close();
    await host.stop();
  }
}

console.log(`photo ${photo.length} bytes`);
const inline = tenYears((i) => 'data:image/jpeg;base64,' + variant(i).toString('base64'));
const named = tenYears((i) => `pictures/${createHash('sha256').update(variant(i)).digest('hex')}.jpg`);
// The host takes documents up to 64 MiB; photos of this size keep the old
// way of saving just within it.
console.log(`document with photos inside: ${JSON.stringify(inline).length} bytes`);
const before = await measure(inline, { oldWay: true });
const after = await measure(named, { oldWay: false });
const mib = (n) => (n / 1048576).toFixed(1) + ' MiB';
console.log(`${YEARS} years of records, ${PHOTOS} photos of ${(photo.length / 1024).toFixed(0)} KiB, median of ${ROUNDS} saves of one sale:`);
console.log(`  photos inside the document: ${before.median.toFixed(0)} ms (state.json ${mib(before.bytes)})`);
console.log(`  photos beside the books:    ${after.median.toFixed(0)} ms (state.json ${mib(after.bytes)})`);
console.log(`  ratio ${(before.median / after.median).toFixed(1)}x`);
await browser.close();
