// The log yard as the books grow, in Chromium against the real host: the
// yard's first screen (menu press to the page drawn and laid out, just
// after a saved change the yard follows), a lot's page, the purchase dialog opened on a lot with
// a 60-log tally, and the save of a new purchase with a 60-log tally (save
// button to the "saved" toast, so the host's flushed write is in it). One
// month, one year and ten years of a busy mill with its yard (bench/books.mjs
// makeBooks + addYard), each at full speed and with the CPU slowed four
// times (a cheap office PC). Goals: a first screen under 150 ms and within
// 1.5x of one month; a save under 100 ms and within 1.5x. Not part of the
// test suite; run by hand after a build, on a quiet machine:
//   scripts/isolated.sh node bench/yard_page.mjs [ROUNDS]
import { startHost, launchBrowser } from '../tests/e2e/harness.mjs';
import { openApp, signIn } from '../tests/e2e/client-helpers.mjs';
import { addYard, makeBooks } from './books.mjs';
import { timeSave } from './save_toast.mjs';

const ROUNDS = Number(process.argv[2] || 5);
const SIZES = ['month', 'year', 'tenyears'];
const SLOWDOWNS = [1, 4];
const ZONE = 'Asia/Dhaka';
const TODAY = new Date().toLocaleDateString('en-CA', { timeZone: ZONE });

// Sixty logs, girths 40 to 99 inches, lengths 10 to 19 feet.
const SIXTY = { method: 'middle', unit: 'suta', rows: Array.from({ length: 60 }, (_, i) => ({ girthIn: [40 + i], lengthIn: 12 * (10 + (i % 10)), count: 1, deductIn: 0 })) };


// The yard page from the dashboard just after a change (an expense saved,
// so the yard follows it rather than being kept from before).
async function yardScreen(page) {
  await page.evaluate(() => openPage('dashboard'));
  return page.evaluate(async () => {
    await commitChange((books) => applyExpense(books, { date: today(), category: 'পরিবহন', title: 'বেঞ্চ', amount: '10' }));
    // The owner's next press comes after the save's idle work (the kept
    // dashboard) is done.
    await new Promise((r) => requestIdleCallback(() => setTimeout(r, 50)));
    const t0 = performance.now();
    document.querySelector('#sidebar [data-page="logyard"]').click();
    void document.getElementById('content').getBoundingClientRect().height;
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    return performance.now() - t0;
  });
}

// The same with the kept yard forgotten (the books' version moved with no
// change to follow): the yard worked out anew over every lot and draw, as
// at start-up and as every first screen was before the yard followed changes.
async function yardScreenAnew(page) {
  await page.evaluate(() => openPage('dashboard'));
  return page.evaluate(async () => {
    booksVersion = booksVersion + 1;
    const t0 = performance.now();
    document.querySelector('#sidebar [data-page="logyard"]').click();
    void document.getElementById('content').getBoundingClientRect().height;
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    return performance.now() - t0;
  });
}

async function lotScreen(page) {
  return page.evaluate(async () => {
    const button = document.querySelector('#content [data-lot-open]');
    const t0 = performance.now();
    button.click();
    void document.getElementById('content').getBoundingClientRect().height;
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    return performance.now() - t0;
  });
}

async function tallyDialog(page, id) {
  await page.evaluate(() => openPage('logs'));
  const ms = await page.evaluate(async (lot) => {
    const t0 = performance.now();
    logForm(lot);
    void document.getElementById('modal').getBoundingClientRect().height;
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    return performance.now() - t0;
  }, id);
  await page.click('#modalCancel');
  return ms;
}

async function tallySave(page) {
  await page.evaluate(() => openPage('logs'));
  await page.click('#addLog');
  // The rows as the editor holds them once typed: its hidden field and its refresh.
  await page.evaluate((tally) => {
    const body = document.querySelector('#modalBody [data-tally] tbody');
    const add = document.querySelector('#modalBody [data-tally-add]');
    for (let i = 1; i < tally.rows.length; i++) add.click();
    const rows = body.querySelectorAll('tr');
    tally.rows.forEach((r, i) => {
      rows[i].querySelector('[data-t="g0w"]').value = String(r.girthIn[0]);
      rows[i].querySelector('[data-t="lf"]').value = String(r.lengthIn / 12);
    });
    rows[0].querySelector('[data-t="g0w"]').dispatchEvent(new Event('input', { bubbles: true }));
    document.querySelector('#modalForm [name="rate"]').value = '1500';
  }, SIXTY);
  return timeSave(page);
}

const FIGURES = ['the yard\'s first screen', 'the yard\'s first screen, made anew', 'a lot\'s page', 'the purchase dialog with a 60-log tally', 'save of a purchase with a 60-log tally'];
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const texts = {};
for (const size of SIZES) {
  const books = await addYard(makeBooks(size, TODAY));
  // One lot with a 60-log tally, for the dialog.
  const p = books.logs[0];
  p.tally = SIXTY;
  texts[size] = JSON.stringify(books);
}
const results = {}; // slow -> size -> figure -> [ms]
for (const slow of SLOWDOWNS) {
  results[slow] = {};
  for (const size of SIZES) results[slow][size] = Object.fromEntries(FIGURES.map((f) => [f, []]));
}

const browser = await launchBrowser();
try {
  for (let r = 0; r < ROUNDS; r++) {
    for (const size of SIZES) {
      const host = await startHost({ files: { 'state.json': texts[size] } });
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, timezoneId: ZONE });
      try {
        const page = await openApp(context, host.url);
        await signIn(page);
        const cdp = await context.newCDPSession(page);
        const firstLot = await page.evaluate(() => state.logs[0].id);
        for (const slow of SLOWDOWNS) {
          await cdp.send('Emulation.setCPUThrottlingRate', { rate: slow });
          const f = results[slow][size];
          f[FIGURES[1]].push(await yardScreenAnew(page));
          f[FIGURES[0]].push(await yardScreen(page));
          f[FIGURES[2]].push(await lotScreen(page));
          f[FIGURES[3]].push(await tallyDialog(page, firstLot));
          f[FIGURES[4]].push(await tallySave(page));
        }
        await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
        if (page.errors.length) throw new Error(`${size}: ${page.errors[0].message}`);
      } finally {
        await context.close();
        await host.stop();
      }
      console.error(`round ${r + 1}: ${size} (${(texts[size].length / 1e6).toFixed(1)} MB) done`);
    }
  }
} finally {
  await browser.close();
}

const ms = (v) => v.toFixed(0);
console.log(`Median of ${ROUNDS} rounds, ms; ratio = ten years / one month. Books end ${TODAY}: ${SIZES.map((s) => `${s} ${(texts[s].length / 1e6).toFixed(1)} MB`).join(', ')}.\n`);
console.log('| figure | CPU | one month | one year | ten years | ratio | goal |');
console.log('|---|---|--:|--:|--:|--:|---|');
for (const figure of FIGURES) {
  const save = figure.startsWith('save');
  const limit = save ? 100 : 150;
  for (const slow of SLOWDOWNS) {
    const [m, y, t] = SIZES.map((s) => median(results[slow][s][figure]));
    const goal = slow === 1 ? `${t / m <= 1.5 && t < limit ? 'met' : 'not met'} (≤ 1.5x and < ${limit} ms)` : `${t / m <= 1.5 ? 'met' : 'not met'} (≤ 1.5x)`;
    console.log(`| ${figure} | ${slow === 1 ? 'full' : slow + 'x slower'} | ${ms(m)} | ${ms(y)} | ${ms(t)} | ${(t / m).toFixed(2)} | ${goal} |`);
  }
}
