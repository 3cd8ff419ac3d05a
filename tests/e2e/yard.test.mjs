// The log yard in Chromium against the real host: a tally typed with the
// keyboard alone (its keys counted), the transit pass's warning, a batch
// drawing from the oldest lot, the yard page and a lot's page, the printed
// tally read back as text. state.json is read back after each save.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './harness.mjs';
import { openSignedInApp, waitStarted, waitToast } from './client-helpers.mjs';

let browser, app, host, page;
before(async () => {
  browser = await launchBrowser();
  app = await openSignedInApp(browser, { context: { viewport: { width: 1280, height: 800 } } });
  ({ host, page } = app);
});
after(async () => {
  await app?.close();
  await browser?.close();
});

const stored = () => JSON.parse(host.read('state.json'));
const hideToast = () => page.evaluate(() => (document.querySelector('#toast').className = 'toast hidden'));
const demo = () => page.evaluate(() => seed());

async function useDocument(doc, pageId) {
  const r = await fetch(new URL('/api/state', host.url), { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(doc) });
  assert.equal(r.status, 200);
  await page.reload();
  await waitStarted(page);
  if (pageId) await page.click(`#sidebar [data-page="${pageId}"]`);
}

// The keyboard, with every key pressed counted.
function counted() {
  let keys = 0;
  return {
    get keys() {
      return keys;
    },
    async type(text) {
      for (const ch of String(text)) {
        await page.keyboard.press(ch);
        keys++;
      }
    },
    async press(key) {
      await page.keyboard.press(key);
      keys++;
    },
  };
}

const focused = () => page.evaluate(() => {
  const el = document.activeElement;
  return el ? el.getAttribute('aria-label') || el.name || el.id : '';
});

describe('the tally in the purchase dialog', () => {
  test('thirty logs typed with the keyboard alone, saved as the purchase\'s count and cft', async () => {
    const doc = await demo();
    await useDocument(doc, 'logs');
    await page.click('#pageActions #addLog');
    await page.focus('#modalBody [data-tally] tbody [data-main]');
    const kb = counted();
    // Girths 40 to 69 inches, lengths 10 to 19 feet: two boxes and two Enters a log.
    const logs = Array.from({ length: 30 }, (_, i) => [40 + i, 10 + (i % 10)]);
    for (const [g, l] of logs) {
      await kb.type(g);
      await kb.press('Enter');
      await kb.type(l);
      await kb.press('Enter');
    }
    const perLog = kb.keys / 30;
    // The empty row opened after the last log: Enter leaves the tally for the rate.
    await kb.press('Enter');
    assert.equal(await focused(), 'rate');
    await kb.type('1500');
    await hideToast();
    await kb.press('Enter');
    await waitToast(page, 'সংরক্ষণ হয়েছে');
    const p = stored().logs[0];
    assert.equal(p.tally.rows.length, 30);
    assert.equal(p.logs, 30);
    // Each log's cft rounded to two decimals, then summed.
    const sumHundredths = logs.reduce((t, [g, l]) => t + Math.round((g * g * l * 100) / 2304 + 1e-9), 0);
    assert.equal(p.cft, sumHundredths / 100);
    assert.equal(p.total, Math.round(p.cft * 1500 * 100) / 100);
    console.log(`tally of 30 logs: ${kb.keys} keys in all, ${perLog} a log (digits and two Enters), ${kb.keys - perLog * 30} to leave the tally, type the rate and save`);
    assert.ok(perLog <= 7, `${perLog} keys a log`);
    assert.equal(page.errors.length, 0, String(page.errors));
  });
});
