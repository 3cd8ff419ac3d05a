// The page shell in Chromium: the status panels, the dashboard and the
// language switch over the demo document, in desktop mode against the real
// host and in browser mode from a plain static server; and the Bengali
// formatting of the browser, which the jsdom tests assume matches Node's.
import test from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, startHost, startStaticServer } from './harness.mjs';

// 02:30 on 23 September 2026 in Dhaka; in UTC it is still the 22nd.
const DHAKA_NIGHT = new Date('2026-09-22T20:30:00Z');
const MOBILE = '01711223344';
const PASSWORD = 'kath-1234';

// Registers the one local account and signs in through the sign-in screen.
async function signIn(page) {
  await page.click('[data-auth="register"]');
  await page.fill('#registerName', 'পরীক্ষক');
  await page.fill('#registerMobile', MOBILE);
  await page.fill('#registerPassword', PASSWORD);
  await page.fill('#registerConfirm', PASSWORD);
  await page.click('#registerForm [type="submit"]');
  await page.waitForSelector('#loginForm:not(.hidden)');
  await page.fill('#loginMobile', MOBILE);
  await page.fill('#loginPassword', PASSWORD);
  await page.click('#loginBtn');
  await page.waitForSelector('#authGate.hidden', { state: 'attached' });
}

async function openApp(browser, url) {
  const context = await browser.newContext({ timezoneId: 'Asia/Dhaka', viewport: { width: 1366, height: 860 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.clock.setFixedTime(DHAKA_NIGHT);
  await page.goto(url);
  await page.waitForFunction(() => document.querySelectorAll('#sidebar .navbtn').length === 15);
  return { context, page, errors };
}

const texts = (page, sel) => page.$$eval(sel, (els) => els.map((e) => e.textContent));

async function checkShell(page, { footer, note }) {
  assert.equal(await page.textContent('#footerState'), footer);
  const rows = await page.$$eval('#rightSummary > *', (els) => els.map((r) => [r.querySelector('.muted').textContent, r.querySelector('b').textContent]));
  assert.deepEqual(rows, [
    // Dated the 23rd: the local day in Dhaka, though UTC still says the 22nd.
    ['আজকের বিক্রয়', '৪২,৭৫০ ৳'],
    ['মোট বিক্রয়', '১,৪৮,৪৫০ ৳'],
    ['মোট খরচ', '৩৭,০০০ ৳'],
    ['গ্রাহকের বাকি', '৪৩,০০০ ৳'],
  ]);
  assert.match(await page.textContent('#storageNote'), new RegExp(note));

  const cards = await page.$$eval('#content :not(.yard-stats) > .card.stat', (els) =>
    els.map((c) => [c.querySelector('.label').textContent, c.querySelector('.value').textContent, c.querySelector('.sub').textContent])
  );
  assert.deepEqual(cards, [
    ['আজকের বিক্রয়', '৪২,৭৫০ ৳', '১টি চালান'],
    ['প্রস্তুত কাঠ স্টক', '৪৭১.৭ ঘনফুট', '৩০০ পিস'],
    ['গাছ/লগ ক্রয়', '৯,৭৫,০০০ ৳', '৩টি লট'],
    ['গ্রাহকের বাকি', '৪৩,০০০ ৳', '২ জন'],
    ['মোট বিক্রয়', '১,৪৮,৪৫০ ৳', 'সব চালান'],
    ['চেরাই ব্যাচ', '৩ টি', '২৩২ ঘনফুট উৎপাদন'],
    ['আনুমানিক মার্জিন', '-৮,৬৬,৮৫০ ৳', 'বিক্রয় - লগ ক্রয় - খরচ/মজুরি'],
    ['সাপ্লায়ার বাকি', '১,০৩,০০০ ৳', '২ জন'],
    // The demo's drawer and bank start with money; the logs are paid from the bank.
    ['ক্যাশে আছে', '১,৯৭,৬৫০ ৳', 'ড্রয়ারে এখন'],
    ['ব্যাংকে', '৩,২৮,০০০ ৳', 'সব ব্যাংক হিসাব'],
    ['মোবাইল ওয়ালেটে', '০ ৳', 'বিকাশ/নগদ/রকেট'],
    ['অপেক্ষমাণ চেক', '০ টি', 'আজ বা আগের ০ টি'],
  ]);
  assert.deepEqual(await texts(page, '#content .reportline'), ['সেগুন২২৬.৭ ঘনফুট', 'মেহগনি১৫০ ঘনফুট', 'গামারি৯৫ ঘনফুট']);
  assert.equal(await page.textContent('#content .empty'), 'কোন Low Stock নেই');
  // Four figure cards side by side at this width.
  const tops = await page.$eval('#content .grid.g4', (row) => [...row.querySelectorAll(':scope > .card')].map((e) => Math.round(e.getBoundingClientRect().top)));
  assert.equal(new Set(tops).size, 1);
  assert.deepEqual(await texts(page, '#pageActions button'), ['+ বিক্রয়', '+ লগ ক্রয়', '+ চেরাই']);
}

async function checkLanguage(page) {
  const labels = () => page.$$eval('#sidebar .navbtn', (els) => els.map((b) => b.lastElementChild.textContent));
  assert.equal((await labels())[0], 'ড্যাশবোর্ড');
  await page.click('#sidebar [data-page="customers"]');
  assert.equal(await page.textContent('#pageTitle'), 'গ্রাহক/ক্রেতা');
  await page.click('#enBtn');
  assert.deepEqual(await labels(), [
    'Dashboard', 'Yards & Stores', 'Log Purchases', 'Sawing & Production', 'Log Yard', 'Timber Stock', 'Sales', 'Customers',
    'Suppliers', 'Payments', 'Workers & Wages', 'Expenses', 'Cash Book', 'Reports', 'Settings',
  ]);
  assert.equal(await page.textContent('#pageTitle'), 'Customers');
  assert.equal(await page.textContent('#windowTitle'), 'স মিল ম্যানেজমেন্ট — Customers');
  assert.equal(await page.getAttribute('#sidebar .navbtn.active', 'data-page'), 'customers');
  assert.match(await page.getAttribute('#enBtn', 'class'), /\bactive\b/);
  assert.doesNotMatch(await page.getAttribute('#bnBtn', 'class'), /\bactive\b/);
  await page.click('[data-quick="report"]');
  assert.equal(await page.textContent('#pageTitle'), 'Reports');
  await page.click('#bnBtn');
  assert.equal(await page.textContent('#pageTitle'), 'রিপোর্ট');
  assert.equal((await labels())[14], 'সেটিংস');
  await page.click('#sidebar [data-page="dashboard"]');
  assert.equal(await page.textContent('#windowTitle'), 'স মিল ম্যানেজমেন্ট — ড্যাশবোর্ড');
}

test('the shell in Chromium', async (t) => {
  const browser = await launchBrowser();
  t.after(() => browser.close());

  await t.test('browser mode from a static server', async () => {
    const server = await startStaticServer();
    const { context, page, errors } = await openApp(browser, server.url);
    try {
      assert.equal(await page.evaluate(() => IS_DESKTOP), false);
      await signIn(page);
      await checkShell(page, { footer: 'BROWSER LOCAL DATABASE • ৩০০ পিস • ৪৭১.৭ ঘনফুট', note: 'Web/PWA: সব ব্যবসার ডেটা এই ব্রাউজারের IndexedDB-তে।' });
      await checkLanguage(page);
      assert.equal(await page.title(), 'স মিল ম্যানেজমেন্ট — Quillvane');
      assert.equal(await page.getAttribute('#brandLogo', 'src'), server.url + 'brand-logo.webp');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
      await server.stop();
    }
  });

  await t.test('desktop mode on the real host', async () => {
    const host = await startHost();
    const { context, page, errors } = await openApp(browser, host.url);
    try {
      assert.equal(await page.evaluate(() => IS_DESKTOP), true);
      await signIn(page);
      await checkShell(page, { footer: 'PC LOCAL DATABASE • ৩০০ পিস • ৪৭১.৭ ঘনফুট', note: 'Windows App: সব ব্যবসার ডেটা এই PC-র Local AppData-তে।' });
      await checkLanguage(page);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
      await host.stop();
    }
  });

  await t.test("Chromium's bn-BD formatting matches Node's, and the clock runs", async () => {
    const server = await startStaticServer();
    const context = await browser.newContext({ timezoneId: 'Asia/Dhaka' });
    const page = await context.newPage();
    try {
      await page.goto(server.url);
      const got = await page.evaluate(() => [money(148450), money(-866850.5), cft(1.23456), pcs(1234567), fmtDate('2026-09-22'), fmtDate('2027-01-05')]);
      const n = (v, o) => v.toLocaleString('bn-BD', o);
      const d = (y, m, day) => new Intl.DateTimeFormat('bn-BD', { day: '2-digit', month: 'short', year: 'numeric' }).format(new Date(y, m, day));
      assert.deepEqual(got, [
        n(148450) + ' ৳', n(-866850.5) + ' ৳', n(1.23456, { maximumFractionDigits: 2 }) + ' ঘনফুট', n(1234567) + ' পিস', d(2026, 8, 22), d(2027, 0, 5),
      ]);
      assert.deepEqual(got, ['১,৪৮,৪৫০ ৳', '-৮,৬৬,৮৫০.৫ ৳', '১.২৩ ঘনফুট', '১২,৩৪,৫৬৭ পিস', '২২ সেপ, ২০২৬', '০৫ জানু, ২০২৭']);
      await page.waitForFunction(() => document.getElementById('clock').textContent !== '', null, { timeout: 3000 });
      assert.match(await page.textContent('#clock'), /^[০-৯]{2} \S+, [০-৯]{2}:[০-৯]{2}/);
    } finally {
      await context.close();
      await server.stop();
    }
  });
});
