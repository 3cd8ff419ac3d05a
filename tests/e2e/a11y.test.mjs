// Every page, dialog, statement and the print view, in both languages and
// at both widths, checked by axe-core against the WCAG 2.1 A and AA rules.
// The colours and sizes the mill's own look sets are kept as they are; the
// contrast they leave is listed in KEPT_CONTRAST and allowed, nothing else.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { launchBrowser } from './harness.mjs';
import { openSignedInApp } from './client-helpers.mjs';

const require = createRequire(import.meta.url);
const AXE = require.resolve('axe-core/axe.min.js');

// Contrast the mill's set colours leave: [where, axe target, why kept].
const KEPT_CONTRAST = [
  [/./, /^#(bn|en)Btn$/, 'the active language button: white on #65a30d, 3.08:1, as the look sets it'],
  [/on paper$/, /\bth\b|^th/, 'table heads keep their own light colour on paper, as the print rules set it'],
];

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function axe(page, where) {
  if (!(await page.evaluate(() => !!window.axe))) await page.addScriptTag({ path: AXE });
  const result = await page.evaluate(async () => {
    const r = await window.axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] }, resultTypes: ['violations'] });
    return r.violations.map((v) => ({ id: v.id, nodes: v.nodes.map((n) => ({ target: n.target.join(' '), html: n.html.slice(0, 160), summary: n.failureSummary.slice(0, 200) })) }));
  });
  const found = [];
  for (const v of result) {
    for (const n of v.nodes) {
      if (v.id === 'color-contrast' && KEPT_CONTRAST.some(([at, target]) => at.test(where) && target.test(n.target))) continue;
      found.push(`${where}: ${v.id} ${n.target} ${n.html} — ${n.summary}`);
    }
  }
  return found;
}

for (const width of [1280, 390]) {
  test(`axe finds nothing on any page or dialog at ${width} px`, async () => {
    const app = await openSignedInApp(browser, { context: { viewport: { width, height: width > 720 ? 900 : 844 } } });
    try {
      const { page } = app;
      const problems = [];
      for (const lang of ['bn', 'en']) {
        await page.evaluate((l) => setLang(l), lang);
        const pages = await page.evaluate(() => PAGES.filter((p) => p.menu !== false).map((p) => p.id));
        for (const id of pages) {
          await page.evaluate((p) => openPage(p), id);
          problems.push(...(await axe(page, `${lang} ${width} ${id}`)));
          const adds = await page.evaluate(() => Array.from(document.querySelectorAll('#pageActions button[id^=add]')).map((b) => b.id));
          for (const add of adds) {
            await page.click(`#${add}`);
            if (await page.isVisible('#modal')) {
              problems.push(...(await axe(page, `${lang} ${width} ${id} #${add}`)));
              await page.evaluate(() => closeModal());
            }
          }
        }
        await page.evaluate(() => openStatement('customer', state.customers[0].id));
        problems.push(...(await axe(page, `${lang} ${width} statement`)));
        await page.evaluate(() => openPage('sales'));
        await page.emulateMedia({ media: 'print' });
        problems.push(...(await axe(page, `${lang} ${width} sales on paper`)));
        await page.emulateMedia({ media: 'screen' });
      }
      assert.deepEqual(problems, []);
    } finally {
      await app.close();
    }
  });
}
