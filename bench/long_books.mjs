// What the screen costs as the books grow: one month, one year and ten years
// of a busy mill (bench/books.mjs) in Chromium against the real host. For
// each size it measures start-up to the dashboard, each page's first screen
// (menu click to the next frame) and its element count, the redraw after
// saving a sale and an expense, and a keystroke in the sales search; then it
// prints each figure at ten years against one month. Goals: every figure at
// ten years within 1.5x of one month, every first screen and redraw under
// 150 ms at ten years. Not part of the test suite; run by hand after a
// build, on a quiet machine:
//   scripts/isolated.sh node bench/long_books.mjs [ROUNDS] [CPU_SLOWDOWN]
// One month and ten years are also measured with the page's CPU slowed
// down CPU_SLOWDOWN times (default 4; 1 for none), as on a mill's PC; the
// goals are judged at full speed.
//
// Every page of the menu is measured, so a new page is in the table without
// a change here. A figure that is not a page's first screen goes into
// ACTIONS: a name, the page it starts on, and a function of the Playwright
// page that returns milliseconds.
import fs from 'node:fs';
import path from 'node:path';
import { startHost, launchBrowser } from '../tests/e2e/harness.mjs';
import { signIn } from '../tests/e2e/client-helpers.mjs';
import { makeBooks } from './books.mjs';
import { SLOWED_SIZES, columns, loopMs, measuredRate, openAppAt, slowdownArg } from './cpu_slowdown.mjs';

const ROUNDS = Number(process.argv[2] || 3);
const SLOWDOWN = slowdownArg(process.argv, 3);
const SIZES = ['month', 'year', 'tenyears'];
const ZONE = 'Asia/Dhaka';
const TODAY = new Date().toLocaleDateString('en-CA', { timeZone: ZONE });

// In the page: run `what`, then wait for the frame it causes to be drawn.
const FRAME = 'new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)))';

async function timed(page, code) {
  return page.evaluate(`(async () => { const t0 = performance.now(); ${code}; await ${FRAME}; return performance.now() - t0; })()`);
}

// A dialog filled and saved as the owner does it; the time runs from the
// press of the save button to the frame that shows the new row. The redraw
// alone (the page drawn after the write) is measured apart.
async function saveThrough(page, open, fill) {
  await page.click(open);
  await fill();
  const ms = await page.evaluate(`(async () => {
    const t0 = performance.now();
    document.querySelector('#modalForm button[type="submit"]').click();
    while (!document.querySelector('#modal').classList.contains('hidden') && performance.now() - t0 < 60000) await new Promise((r) => setTimeout(r, 1));
    await ${FRAME};
    return performance.now() - t0;
  })()`);
  // A refused save leaves its dialog open: no figure then.
  if (!(await page.evaluate(() => document.querySelector('#modal').classList.contains('hidden')))) throw new Error('the save was refused');
  return ms;
}

const ACTIONS = [
  {
    name: 'save a sale: button to row shown',
    page: 'sales',
    run: (page) =>
      saveThrough(page, '#addSale', async () => {
        await page.fill('#modal [name="cft"]', '0.5');
      }),
  },
  { name: 'redraw of the sales page after a save', page: 'sales', run: (page) => timed(page, 'drawPage()') },
  {
    name: 'save an expense: button to row shown',
    page: 'expenses',
    run: (page) =>
      saveThrough(page, '#addExpense', async () => {
        await page.fill('#modal [name="title"]', 'বেঞ্চ খরচ');
        await page.fill('#modal [name="amount"]', '100');
      }),
  },
  { name: 'redraw of the expenses page after a save', page: 'expenses', run: (page) => timed(page, 'drawPage()') },
  {
    name: 'search keystroke on sales (first)',
    page: 'sales',
    run: (page) => timed(page, 'const b = document.querySelector("#listSearch"); b.value = "র"; b.dispatchEvent(new Event("input", { bubbles: true }))'),
  },
  {
    name: 'search keystroke on sales (next)',
    page: 'sales',
    run: (page) => timed(page, 'const b = document.querySelector("#listSearch"); b.value = "রহি"; b.dispatchEvent(new Event("input", { bubbles: true }))'),
    after: (page) => page.evaluate('(() => { const b = document.querySelector("#listSearch"); b.value = ""; b.dispatchEvent(new Event("input", { bubbles: true })); })()'),
  },
];

// The window is closed as the owner closes it at the end of a day: the host
// folds the day's changes into state.json after its quiet spell and has the
// books ready for the next window. Waits for that, so a round does not
// measure the fold of the round before.
async function foldedAway(host) {
  const journal = path.join(host.dataDir, 'state.journal');
  const t0 = Date.now();
  const lines = () => (fs.existsSync(journal) ? fs.readFileSync(journal, 'utf8').split('\n').filter(Boolean).length : 0);
  while (lines() > 1 && Date.now() - t0 < 60000) await new Promise((r) => setTimeout(r, 100));
  // The packing of the folded books follows the fold.
  await new Promise((r) => setTimeout(r, 1000));
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function measureSize(browser, size, rate) {
  const books = makeBooks(size, TODAY);
  const host = await startHost({ files: { 'state.json': JSON.stringify(books) } });
  const figures = new Map(); // name -> ms
  const elements = new Map(); // page id -> element count
  const loops = [];
  const put = (name, ms) => figures.set(name, [...(figures.get(name) || []), ms]);
  // One browser profile per size, as the app window keeps its own: the first
  // round is the first start ever, later rounds start as on any other day,
  // with what the window kept of the last books it saw.
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, timezoneId: ZONE });
  await context.addInitScript(() => {
    // The frame that first shows the dashboard's cards, laid out. (Its
    // paint follows; a task queued after it can wait behind the reading of
    // the books, which would measure the read, not the dashboard.)
    new MutationObserver((_, seen) => {
      if (!document.querySelector('#content .grid.g4')) return;
      seen.disconnect();
      requestAnimationFrame(() => {
        void document.body.offsetHeight;
        window.dashboardShownAt = performance.now();
      });
    }).observe(document, { childList: true, subtree: true });
  });
  try {
    for (let r = 0; r < ROUNDS; r++) {
      const page = await openAppAt(context, host.url, rate);
      try {
        // From the start of navigation to the dashboard drawn from the stored books.
        const ready = await page.evaluate(`(async () => { await startup; await ${FRAME}; return performance.now(); })()`);
        const shown = await page.evaluate(() => window.dashboardShownAt);
        if (r === 0) {
          put('start-up to dashboard, first start', shown);
        } else {
          put('start-up to dashboard', shown);
          put('start-up to books read', ready);
        }
        if (r === 0) await signIn(page);
        else await page.evaluate(() => document.querySelector('#authGate').classList.add('hidden'));
        const ids = await page.evaluate(() => PAGES.filter((p) => p.menu !== false).map((p) => p.id));
        for (const id of ids) {
          await page.evaluate(() => openPage('dashboard'));
          put(`first screen: ${id}`, await timed(page, `document.querySelector('#sidebar [data-page="${id}"]').click()`));
          elements.set(id, await page.evaluate(() => document.querySelectorAll('*').length));
          // A page that asks its question once on such books (the yard's
          // count, the cash book's start) is measured with it open, then
          // the question is put away unanswered, as an owner may.
          await page.evaluate(() => closeModal(false));
        }
        for (const action of ACTIONS) {
          await page.evaluate((id) => openPage(id), action.page);
          try {
            put(action.name, await action.run(page));
          } catch (e) {
            console.error(`${size}: ${action.name}: ${e.message}`);
            await page.evaluate(() => closeModal());
          }
          if (action.after) await action.after(page);
        }
        loops.push(await loopMs(page));
      } finally {
        await page.close();
      }
      await foldedAway(host);
    }
  } finally {
    await context.close();
    await host.stop();
  }
  return { figures: new Map([...figures].map(([k, v]) => [k, median(v)])), elements, loops };
}

const browser = await launchBrowser();
const results = {}; // size -> result at full speed
const slowed = {}; // size -> result at SLOWDOWN
try {
  for (const size of SIZES) {
    results[size] = await measureSize(browser, size, 1);
    console.error(`${size}: done`);
  }
  if (SLOWDOWN > 1) {
    for (const size of SLOWED_SIZES) {
      slowed[size] = await measureSize(browser, size, SLOWDOWN);
      console.error(`${size}, CPU ${SLOWDOWN}x slower: done`);
    }
  }
} finally {
  await browser.close();
}

const ms = (v) => (v === undefined ? '—' : v.toFixed(0));
const ratio = (a, b) => (a && b ? (b / a).toFixed(2) : '—');
console.log(`Median of ${ROUNDS} rounds, ms; ratio = ten years / one month. Books end ${TODAY}.`);
if (SLOWDOWN > 1) {
  const loops = { 1: SIZES.flatMap((s) => results[s].loops), [SLOWDOWN]: SLOWED_SIZES.flatMap((s) => slowed[s].loops) };
  console.log(`CPU slowed ${SLOWDOWN}x (measured on a fixed loop in the slowed pages: ${measuredRate(loops, SLOWDOWN).toFixed(1)}x).`);
}
console.log('');
const head = columns(SLOWDOWN);
console.log(`| figure | ${head.join(' | ')} |`);
console.log(`|---|${head.map(() => '--:|').join('')}`);
for (const name of results.month.figures.keys()) {
  const [m, y, t] = SIZES.map((s) => results[s].figures.get(name));
  let row = `| ${name} | ${ms(m)} | ${ms(y)} | ${ms(t)} | ${ratio(m, t)} |`;
  if (SLOWDOWN > 1) {
    const [sm, st] = SLOWED_SIZES.map((s) => slowed[s].figures.get(name));
    row += ` ${ms(sm)} | ${ms(st)} | ${ratio(sm, st)} |`;
  }
  console.log(row);
}
console.log('\n| page: elements | one month | one year | ten years | ratio |');
console.log('|---|--:|--:|--:|--:|');
for (const id of results.month.elements.keys()) {
  const [m, y, t] = SIZES.map((s) => results[s].elements.get(id));
  console.log(`| ${id} | ${m} | ${y} | ${t} | ${ratio(m, t)} |`);
}
