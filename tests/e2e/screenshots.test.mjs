// Pictures of the main pages with the demo books, for the owner's guide
// (docs/owners-guide.md). Every test run draws them (into a temporary folder) so a page
// that stops drawing fails here; scripts/screenshots.sh runs this file with
// SAWMILL_SCREENSHOTS=docs/screenshots to renew the pictures the guide shows.
// SAWMILL_SCREENSHOT_WIDTHS (default 1280) takes more widths, e.g. "1280,390".
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startHost, launchBrowser, tempDir } from './harness.mjs';
import { openApp, signIn } from './client-helpers.mjs';

// The pages the guide shows, in the order of the mill's daily round.
const GUIDE_PAGES = ['dashboard', 'logs', 'production', 'products', 'sales', 'payments', 'workers', 'expenses', 'reports', 'settings'];
const WIDTHS = (process.env.SAWMILL_SCREENSHOT_WIDTHS || '1280').split(',').map(Number);
const OUT = process.env.SAWMILL_SCREENSHOTS ? path.resolve(process.env.SAWMILL_SCREENSHOTS) : tempDir('sawmill-shots-');

let browser, host;
before(async () => {
  browser = await launchBrowser();
  host = await startHost();
  fs.mkdirSync(OUT, { recursive: true });
});
after(async () => {
  await host?.stop();
  await browser?.close();
  if (!process.env.SAWMILL_SCREENSHOTS) fs.rmSync(OUT, { recursive: true, force: true });
});

for (const width of WIDTHS) {
  test(`main pages at ${width} px`, async () => {
    const context = await browser.newContext({ viewport: { width, height: 800 }, timezoneId: 'Asia/Dhaka' });
    try {
      const page = await openApp(context, host.url);
      await signIn(page);
      // Pages whose part is not in this build are left out of the guide.
      const built = await page.evaluate((ids) => ids.filter((id) => {
        const entry = PAGES.find((p) => p.id === id);
        return id === 'dashboard' || (entry && typeof entry.render === 'function');
      }), GUIDE_PAGES);
      assert.ok(built.includes('workers') && built.includes('settings'));
      for (const id of built) {
        await page.click(`#sidebar [data-page="${id}"]`);
        await page.waitForFunction((p) => current === p, id);
        await page.evaluate(() => document.fonts.ready);
        const suffix = width === 1280 ? '' : `-${width}`;
        const file = path.join(OUT, `${id}${suffix}.png`);
        await page.screenshot({ path: file, fullPage: width !== 1280 });
        assert.ok(fs.statSync(file).size > 10000, file);
      }
      assert.deepEqual(page.errors, []);
    } finally {
      await context.close();
    }
  });
}
