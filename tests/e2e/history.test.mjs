// Earlier versions in Chromium against the real host: a restore of the wrong
// backup file and a demo reset, each undone from the settings page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './harness.mjs';
import { answerDialogs, withSignedInApp, waitToast } from './client-helpers.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const BOOKS = {
  version: 2,
  settings: { businessName: 'আসল হিসাবের মিল' },
  products: [{ id: 'w1', name: 'সেগুন কাঠ', cft: 80, pieces: 8, image: '' }],
  sales: [{ id: 'S1', invoice: 'INV-2026-101', total: 5000, date: '2026-03-01' }, { id: 'S2', invoice: 'INV-2026-102', total: 700, date: '2026-03-02' }],
  logs: [{ id: 'L1', total: 9000, date: '2026-02-27' }],
};
const WRONG = { products: [{ id: 'x1', name: 'অন্য কাঠ', cft: 1 }], settings: { businessName: 'ভুল ফাইলের মিল' } };

async function hideToast(page) {
  await page.evaluate(() => (document.querySelector('#toast').className = 'toast hidden'));
}

// Brings back the newest earlier version from the settings page, answering
// its question, and returns the question asked.
async function bringBackNewest(page) {
  await page.evaluate(() => openPage('settings'));
  await page.waitForSelector('#versionList [data-restore-version]');
  await page.waitForFunction(() => !document.querySelector('#versionList').textContent.includes('…'));
  let question = null;
  answerDialogs(page, (d) => ((question = d.message()), true), { once: true });
  await hideToast(page);
  await page.click('#versionList [data-restore-version]');
  await waitToast(page, 'আগের সংস্করণ ফিরিয়ে আনা হয়েছে');
  return question;
}

test('a wrong backup restored, and a demo reset, are both undone from the earlier versions', async () => {
  await withSignedInApp(browser, { files: { 'state.json': JSON.stringify(BOOKS) } }, async ({ page, host }) => {
    const stored = () => JSON.parse(host.read('state.json'));

    // The wrong file, after a question that says the books are kept.
    let question = null;
    answerDialogs(page, (d) => ((question = d.message()), true), { once: true });
    await page.setInputFiles('#restoreInput', { name: 'old.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(WRONG)) });
    await waitToast(page, 'রিস্টোর সম্পন্ন');
    assert.match(question, /বর্তমান হিসাব আগের সংস্করণের তালিকায় থেকে যাবে।$/);
    assert.equal(stored().settings.businessName, 'ভুল ফাইলের মিল');

    // The list shows the replaced books: their counts, newest first.
    await page.evaluate(() => openPage('settings'));
    await page.waitForFunction(() => /২টি/.test(document.querySelector('#versionList').textContent));
    const firstRow = await page.$$eval('#versionList tbody tr:first-child td', (tds) => tds.map((td) => td.textContent));
    assert.deepEqual(firstRow.slice(2, 4), ['২টি', '১টি']);

    assert.match(await bringBackNewest(page), /বর্তমান হিসাব আগের সংস্করণের তালিকায় থেকে যাবে।$/);
    assert.equal(stored().settings.businessName, 'আসল হিসাবের মিল');
    assert.deepEqual(stored().sales.map((s) => s.id), ['S1', 'S2']);
    assert.equal(await page.textContent('#brandName'), 'আসল হিসাবের মিল');

    // The demo reset, undone the same way.
    await hideToast(page);
    answerDialogs(page, (d) => ((question = d.message()), true), { once: true });
    await page.click('#resetBtn');
    await waitToast(page, 'ডেমো ডেটা রিসেট হয়েছে');
    assert.equal(question, 'সব Local data মুছে ডেমো ডেটা ফেরত আনবেন? বর্তমান হিসাব আগের সংস্করণের তালিকায় থেকে যাবে।');
    assert.equal(stored().settings.businessName, 'স মিল ম্যানেজমেন্ট');
    await bringBackNewest(page);
    assert.equal(stored().settings.businessName, 'আসল হিসাবের মিল');
    assert.deepEqual(stored().logs.map((l) => l.id), ['L1']);
    assert.deepEqual(page.errors, []);
  });
});
