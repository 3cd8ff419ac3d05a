// What one save costs as the books grow: a sale and an expense saved through
// their dialogs in Chromium against the real host, from the press of the
// save button to the frame that shows the "saved" toast. The toast comes
// after the host's reply, and the host replies once the change is in its
// journal and flushed, so the figure is the time until the change is
// durable and the owner is told so. One month, one year and ten years of a
// busy mill (bench/books.mjs); the rounds take the sizes in turn, so a
// machine that slows down part way through does not favour one size. Goals:
// a save at ten years within 1.5x of one month and under 100 ms. Not part
// of the test suite; run by hand after a build, on a quiet machine:
//   scripts/isolated.sh node bench/save_books.mjs [ROUNDS] [CPU_SLOWDOWN]
// One month and ten years are also measured with the page's CPU slowed
// down CPU_SLOWDOWN times (default 4; 1 for none), as on a mill's PC.
import { startHost, launchBrowser } from '../tests/e2e/harness.mjs';
import { signIn } from '../tests/e2e/client-helpers.mjs';
import { makeBooks } from './books.mjs';
import { timeSave } from './save_toast.mjs';
import { SLOWED_SIZES, columns, loopMs, measuredRate, openAppAt, slowdownArg } from './cpu_slowdown.mjs';

const ROUNDS = Number(process.argv[2] || 3);
const SLOWDOWN = slowdownArg(process.argv, 3);
// Saves of each kind per visit to one size's books; all are counted.
const SAVES = 3;
const SIZES = ['month', 'year', 'tenyears'];
const ZONE = 'Asia/Dhaka';
const TODAY = new Date().toLocaleDateString('en-CA', { timeZone: ZONE });

const KINDS = [
  {
    name: 'save a sale: button to saved toast',
    page: 'sales',
    open: '#addSale',
    fill: (page) => page.fill('#modal [name="cft"]', '0.5'),
  },
  {
    name: 'save an expense: button to saved toast',
    page: 'expenses',
    open: '#addExpense',
    fill: async (page) => {
      await page.fill('#modal [name="title"]', 'বেঞ্চ খরচ');
      await page.fill('#modal [name="amount"]', '100');
    },
  },
];

// The dialog is filled as the owner fills it; the time runs from the press
// of its save button to the frame drawn after the saved toast appears.
async function saveOnce(page, kind) {
  await page.evaluate((id) => openPage(id), kind.page);
  await page.click(kind.open);
  await kind.fill(page);
  return timeSave(page);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const texts = {};
for (const size of SIZES) texts[size] = JSON.stringify(makeBooks(size, TODAY));

// A visit: one size at one CPU rate; the slowed visits take their turn in
// each round beside the others.
const visits = SIZES.map((size) => ({ size, rate: 1 }));
if (SLOWDOWN > 1) for (const size of SLOWED_SIZES) visits.push({ size, rate: SLOWDOWN });
const key = ({ size, rate }) => `${size}@${rate}`;
const figures = {}; // visit key -> kind name -> [ms]
for (const v of visits) figures[key(v)] = Object.fromEntries(KINDS.map((k) => [k.name, []]));
const loops = { 1: [], [SLOWDOWN]: [] };

const browser = await launchBrowser();
try {
  for (let r = 0; r < ROUNDS; r++) {
    for (const visit of visits) {
      const { size, rate } = visit;
      const host = await startHost({ files: { 'state.json': texts[size] } });
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, timezoneId: ZONE });
      try {
        const page = await openAppAt(context, host.url, rate);
        await signIn(page);
        for (let i = 0; i < SAVES; i++) {
          for (const kind of KINDS) figures[key(visit)][kind.name].push(await saveOnce(page, kind));
        }
        if (page.errors.length) throw new Error(`${size}: ${page.errors[0].message}`);
        loops[rate].push(await loopMs(page));
      } finally {
        await context.close();
        await host.stop();
      }
      console.error(`round ${r + 1}: ${size}${rate > 1 ? `, CPU ${rate}x slower` : ''} (${(texts[size].length / 1e6).toFixed(1)} MB) done`);
    }
  }
} finally {
  await browser.close();
}

const ms = (v) => v.toFixed(0);
console.log(`Median of ${ROUNDS} rounds x ${SAVES} saves, ms; ratio = ten years / one month. Books end ${TODAY}.`);
console.log(`Books: ${SIZES.map((s) => `${s} ${(texts[s].length / 1e6).toFixed(1)} MB`).join(', ')}.`);
if (SLOWDOWN > 1) console.log(`CPU slowed ${SLOWDOWN}x (measured on a fixed loop in the slowed pages: ${measuredRate(loops, SLOWDOWN).toFixed(1)}x); the goal is judged at full speed.`);
console.log('');
const head = columns(SLOWDOWN);
console.log(`| figure | ${head.join(' | ')} | goal |`);
console.log(`|---|${head.map(() => '--:|').join('')}---|`);
for (const kind of KINDS) {
  const [m, y, t] = SIZES.map((s) => median(figures[key({ size: s, rate: 1 })][kind.name]));
  const met = t / m <= 1.5 && t < 100;
  let row = `| ${kind.name} | ${ms(m)} | ${ms(y)} | ${ms(t)} | ${(t / m).toFixed(2)} |`;
  if (SLOWDOWN > 1) {
    const [sm, st] = SLOWED_SIZES.map((s) => median(figures[key({ size: s, rate: SLOWDOWN })][kind.name]));
    row += ` ${ms(sm)} | ${ms(st)} | ${(st / sm).toFixed(2)} |`;
  }
  console.log(`${row} ${met ? 'met' : 'not met'} (≤ 1.5x and < 100 ms) |`);
}
