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
// Exactly these two stay as the look sets them; any other contrast fails.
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

// What opens from a row's button, the cash book's actions and the backup
// section, each opened the way a user opens it: [what, page, set-up run in
// the page or null, the button to click, what shows once it is open].
// A cheque waits in the books so its two actions have a row to sit on.
const WAITING_CHEQUE = () => {
  if (state.payments.some((p) => p.id === 'PAY-a11y')) return;
  const day = new Date().toISOString().slice(0, 10);
  state.payments.unshift({ id: 'PAY-a11y', type: 'customer', party: state.customers[0].name, date: day, amount: 5000, note: '', method: 'cheque', chequeBank: 'ব্যাংক', chequeNo: '778812', chequeDate: day, chequeState: 'waiting' });
  booksVersion++;
};
// One deposited at the bank, so that its clearing has a button.
const DEPOSITED_CHEQUE = () => {
  if (state.payments.some((p) => p.id === 'PAY-a11y-d')) return;
  const day = new Date().toISOString().slice(0, 10);
  if (!state.moneyAccounts) state.moneyAccounts = [];
  if (!state.moneyAccounts.some((a) => a.id === 'AC-a11y')) state.moneyAccounts.push({ id: 'AC-a11y', kind: 'bank', name: 'সোনালী', number: '1', opening: 0, openingDate: day });
  state.payments.unshift({ id: 'PAY-a11y-d', type: 'customer', party: state.customers[0].name, date: day, amount: 4000, note: '', method: 'cheque', chequeBank: 'ব্যাংক', chequeNo: '778813', chequeDate: day, chequeState: 'deposited', depositedOn: day, depositedAccount: 'AC-a11y' });
  booksVersion++;
};
const A_TRANSFER = () => {
  if (state.moneyMoves?.some((m) => m.id === 'MV-a11y')) return;
  const day = new Date().toISOString().slice(0, 10);
  state.moneyAccounts = state.moneyAccounts || [];
  state.moneyAccounts.push({ id: 'AC-a11y', kind: 'wallet', name: 'বিকাশ', number: '01711000000', opening: 0, openingDate: day });
  state.moneyMoves = state.moneyMoves || [];
  state.moneyMoves.unshift({ id: 'MV-a11y', type: 'transfer', date: day, amount: 2000, from: 'AC-a11y', to: 'cash', fee: 20, ref: 'TRX1', note: '', at: day + 'T05:00:00.000Z' });
  booksVersion++;
};
const OPENED = [
  ['sale edit', 'sales', null, '[data-edit-s]', '#modal:not(.hidden)'],
  ['payment edit', 'payments', null, '[data-edit-pay]', '#modal:not(.hidden)'],
  ['wage edit', 'workers', null, '[data-edit-wg]', '#modal:not(.hidden)'],
  ['log purchase edit', 'logs', null, '[data-edit-log]', '#modal:not(.hidden)'],
  ['batch edit', 'production', null, '[data-edit-pr]', '#modal:not(.hidden)'],
  ['collection from a customer row', 'customers', null, '[data-pay-c]', '#modal:not(.hidden)'],
  ['advance from a customer row', 'customers', null, '[data-adv-c]', '#modal:not(.hidden)'],
  ['advance to a worker from its row', 'workers', null, '[data-adv-w]', '#modal:not(.hidden)'],
  ['customer statement from its row', 'customers', null, '[data-stmt-c]', '.statement-sheet'],
  ['worker statement from its row', 'workers', null, '[data-stmt-w]', '.statement-sheet'],
  ['statement from a due reminder', 'payments', null, '#dueReminders [data-stmt-c]', '.statement-sheet'],
  ['cash book transfer', 'cashbook', null, '#cbTransfer', '#modal:not(.hidden)'],
  ["owner's investment", 'cashbook', null, '#cbOwnerIn', '#modal:not(.hidden)'],
  ["owner's drawing", 'cashbook', null, '#cbOwnerOut', '#modal:not(.hidden)'],
  ['other income', 'cashbook', null, '#cbIncome', '#modal:not(.hidden)'],
  ['drawer count', 'cashbook', null, '#cbCount', '#modal:not(.hidden)'],
  ['new money account', 'cashbook', null, '#cbAddAccount', '#modal:not(.hidden)'],
  ['money account edit', 'cashbook', null, '[data-edit-acct]', '#modal:not(.hidden)'],
  ['cheque deposited', 'cashbook', WAITING_CHEQUE, '[data-cheque-deposit]', '#modal:not(.hidden)'],
  ['cheque cleared', 'cashbook', DEPOSITED_CHEQUE, '[data-cheque-clear]', '#modal:not(.hidden)'],
  ['cheque bounced', 'cashbook', WAITING_CHEQUE, '[data-cheque-bounce]', '#modal:not(.hidden)'],
  ['transfer edit', 'cashbook', A_TRANSFER, '[data-edit-mv]', '#modal:not(.hidden)'],
  ['backup section', 'settings', null, null, '#backupFolderInput'],
];

// After the others, in each language: it makes the books those of before
// the cash book, which then shows nothing but its start.
const OLD_BOOKS_START = ['cash book start on old books', 'cashbook', 'delete state.moneyAccounts; delete state.moneyMoves', '#pageActions [data-book-start]', '#modal:not(.hidden)'];

for (const width of [1280, 390]) {
  test(`axe finds nothing in what opens from rows, the cash book, the backup section and the first start at ${width} px`, async () => {
    const app = await openSignedInApp(browser, { context: { viewport: { width, height: width > 720 ? 900 : 844 } } });
    try {
      const { page } = app;
      const problems = [];
      // Empty books on the desktop offer a start from a backup first.
      await page.waitForSelector('#firstStart');
      await page.waitForFunction(() => !/খোঁজা হচ্ছে/.test(document.querySelector('#firstStartFiles').textContent));
      problems.push(...(await axe(page, `${width} first start`)));
      for (const [lang, rows] of [['bn', OPENED], ['en', OPENED], ['bn', [OLD_BOOKS_START]], ['en', [OLD_BOOKS_START]]]) {
        await page.evaluate((l) => setLang(l), lang);
        for (const [what, id, setup, opener, shown] of rows) {
          if (setup) await page.evaluate(setup);
          await page.evaluate((p) => openPage(p), id);
          // Old books open their start dialog by themselves the first time.
          const opened = await page.isVisible('#modal:not(.hidden)');
          // On a phone the cash book's rarer buttons open from its menu.
          if (opener && !opened && !(await page.locator(opener).first().isVisible()) && (await page.locator('#cbMenu').isVisible())) await page.click('#cbMenu');
          if (opener && !opened) await page.locator(opener).first().click();
          await page.waitForSelector(shown);
          problems.push(...(await axe(page, `${lang} ${width} ${what}`)));
          await page.evaluate(() => closeModal());
        }
      }
      assert.deepEqual(problems, []);
    } finally {
      await app.close();
    }
  });
}

// The money dialogs' guide as it shows (where the money goes, the warning
// before an account goes below zero), the date boxes' Bengali day, and the
// backup section's word when it is an error.
for (const width of [1280, 390]) {
  test(`axe finds nothing in the money guide, the date echo and the backup section's error at ${width} px`, async () => {
    const app = await openSignedInApp(browser, { context: { viewport: { width, height: width > 720 ? 900 : 844 } } });
    try {
      const { page } = app;
      const problems = [];
      await page.evaluate(() => {
        state.moneyAccounts = state.moneyAccounts || [];
        state.moneyAccounts.push({ id: 'AC-a11y-w', kind: 'wallet', name: 'নগদ', number: '01811', opening: 0, openingDate: today() });
      });
      for (const lang of ['bn', 'en']) {
        await page.evaluate((l) => setLang(l), lang);
        await page.evaluate(() => expenseForm());
        await page.fill('#modalForm [name=amount]', '5000');
        await page.selectOption('#modalForm [name=account]', 'AC-a11y-w');
        await page.waitForSelector('#moneyGuide .money-warning');
        assert.match(await page.textContent('#moneyGuide'), /নগদ \(ওয়ালেট\) থেকে পরিশোধ/);
        problems.push(...(await axe(page, `${lang} ${width} expense with the warning`)));
        await page.evaluate(() => closeModal());
        await page.evaluate(() => openPage('settings'));
        await page.waitForSelector('#backupFolderInput');
        await page.fill('#backupFolderInput', '/nowhere/at/all');
        await page.click('#backupNow');
        await page.waitForSelector('#backupMessage.err');
        problems.push(...(await axe(page, `${lang} ${width} backup section with an error`)));
      }
      assert.deepEqual(problems, []);
    } finally {
      await app.close();
    }
  });
}
