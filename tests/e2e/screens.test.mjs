// The screens that show the books: on a phone a menu tap brings the page's
// head into view; at 1280 px a sales row with all its buttons stays one
// line high.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './harness.mjs';
import { withSignedInApp } from './client-helpers.mjs';
import { makeBooks } from '../../bench/books.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test('on a phone a menu tap opens the page where the eye is', async () => {
  await withSignedInApp(browser, { context: { viewport: { width: 390, height: 844 } } }, async ({ page }) => {
    const ids = await page.evaluate(() => PAGES.filter((p) => p.menu !== false).map((p) => p.id));
    const far = [];
    for (const id of ids) {
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.click(`.navbtn[data-page="${id}"]`);
      const top = await page.evaluate(() => {
        const head = document.querySelector('.pagehead');
        const content = document.querySelector('#content');
        return [Math.round(head.getBoundingClientRect().top), Math.round(content.getBoundingClientRect().top)];
      });
      // The page's head at the top, its content beginning on the first screen.
      if (top[0] < -1 || top[0] > 120 || top[1] > 844 / 2) far.push(`${id}: head at ${top[0]}, content at ${top[1]}`);
    }
    assert.deepEqual(far, []);
  });
});

test('at 1280 px a sales row keeps its buttons on one line, however long its names', async () => {
  // A year of a busy mill: customers and timber with long names.
  const files = { 'state.json': JSON.stringify(makeBooks('year', new Date().toLocaleDateString('en-CA', { timeZone: 'Asia/Dhaka' }))) };
  await withSignedInApp(browser, { files, context: { viewport: { width: 1280, height: 900 } } }, async ({ page }) => {
    for (const id of ['production', 'sales']) {
      await page.evaluate((p) => openPage(p), id);
      const heights = await page.evaluate(() => Array.from(document.querySelectorAll('#listBody tbody tr')).map((tr) => Math.round(tr.getBoundingClientRect().height)));
      assert.ok(heights.length > 0);
      const high = heights.filter((h) => h > 48);
      assert.deepEqual(high, [], `${id}: rows higher than their buttons`);
    }
    // A name cut short on screen is whole in the row's text and tooltip.
    const long = await page.evaluate(() => {
      const cell = Array.from(document.querySelectorAll('#listBody td.wrap > .cell-text')).find((el) => el.scrollHeight > el.clientHeight + 1);
      return cell ? [cell.title, cell.textContent] : null;
    });
    if (long) assert.equal(long[0], long[1]);
    const buttons = await page.evaluate(() => Array.from(document.querySelectorAll('#listBody tbody tr:first-child td.act button')).map((b) => b.textContent.trim()));
    assert.ok(buttons.includes('প্রিন্ট') && buttons.includes('মুছুন'), String(buttons));
    // Every button inside the table's frame, none cut off at its edge.
    const spill = await page.evaluate(() => {
      const frame = document.querySelector('#listBody .tablewrap').getBoundingClientRect();
      return Array.from(document.querySelectorAll('#listBody td.act button')).filter((b) => b.getBoundingClientRect().right > frame.right + 0.5).length;
    });
    assert.equal(spill, 0);
  });
});
