// Where the money is, in Chromium against the real host: a sale paid by
// bKash lands in the bKash book and not in the drawer; a cheque collected,
// deposited, cleared and returned the day after with the bank's charge puts
// the customer's due back on the row and the statement, as a row of its own;
// a day of sales entered filling only the usual fields leaves the drawer
// right; the settings' account per kind; the warning before an account goes
// below zero; the drawer counted by notes; the cash book printed; a transfer
// edited; at phone width the first screen shows today's balance.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { missingLines, printedPdf } from './pdf.mjs';
import { withSignedInApp, waitToast, fileBrowser, withDocumentApp, quietPrint } from './client-helpers.mjs';
import path from 'node:path';

const SHOTS = process.env.SAWMILL_SHOTS;

const DOC = {
  version: 2,
  settings: { businessName: 'করাত কল', tagline: '', address: 'খুলনা', phone: '01700000000', lowStock: 5 },
  customers: [{ id: 'c1', name: 'রহিম ফার্নিচার', phone: '01711111111', type: 'ডিলার', totalBuy: 0, due: 20000, lastBuy: '' }],
  suppliers: [],
  products: [{ id: 'w1', code: 'SEG', name: 'সেগুন ২×৪ কাঠ', category: 'সেগুন', cft: 200, pieces: 80, saleRate: 1000, image: '' }],
  sales: [],
  payments: [],
  moneyAccounts: [
    { id: 'cash', kind: 'cash', name: 'ক্যাশ', opening: 5000, openingDate: '2026-01-01' },
    { id: 'AC-bkash', kind: 'wallet', name: 'বিকাশ', number: '01712345678', opening: 0, openingDate: '2026-01-01' },
    { id: 'AC-bank', kind: 'bank', name: 'সোনালী ব্যাংক', branch: 'খুলনা', number: '0012', opening: 10000, openingDate: '2026-01-01' },
  ],
  moneyMoves: [],
};

const browser = fileBrowser();

const withApp = (fn, { viewport } = {}) => withDocumentApp(browser(), DOC, fn, { viewport });

const hideToast = (page) => page.evaluate(() => (document.querySelector('#toast').className = 'toast hidden'));
const save = async (page, message = 'সংরক্ষণ হয়েছে') => {
  await hideToast(page);
  await page.click('#modalForm button[type="submit"]');
  const t = await waitToast(page, /./);
  assert.deepEqual([t.text, t.error], [message, false]);
};
const money = (page, v) => page.evaluate((v) => window.money(v), v);
const bookRows = (page) => page.evaluate(() => shownCashBook().rows.map((r) => [r.kind, r.account, r.amount]));
const figure = (page, label) =>
  page.$$eval('#content .cashbook-figures .stat', (cards, label) => cards.find((c) => c.querySelector('.label').textContent === label)?.querySelector('.value').textContent, label);

test('a sale paid by bKash is in the bKash book, not in cash; a cheque deposited, cleared and returned the day after puts the due back', async () => {
  await withApp(async ({ page }) => {
    await page.evaluate(() => saleForm());
    await page.fill('#modalForm [name=cft]', '3');
    await page.fill('#modalForm [name=pieces]', '1');
    await page.fill('#modalForm [name=paid]', '3000');
    await page.selectOption('#modalForm [name=account]', 'AC-bkash');
    await page.fill('#modalForm [name=ref]', 'TRX8K2');
    assert.equal(await page.textContent('#moneyGuide'), `বিকাশে জমা ${await money(page, 3000)} (01712345678)`);
    await save(page, `সংরক্ষণ হয়েছে — বিকাশে জমা ${await money(page, 3000)} (01712345678)`);

    await page.click('#sidebar [data-page="cashbook"]');
    await page.selectOption('#cbAccount', 'AC-bkash');
    assert.deepEqual(await bookRows(page), [['sale', 'AC-bkash', 3000]]);
    assert.equal(await figure(page, 'সমাপনী ব্যালেন্স'), await money(page, 3000));
    assert.match(await page.textContent('#content'), /TRX8K2/);
    await page.selectOption('#cbAccount', 'cash');
    assert.deepEqual(await bookRows(page), []);
    assert.equal(await figure(page, 'সমাপনী ব্যালেন্স'), await money(page, 5000), 'the drawer holds only its opening');

    // The next sale starts on the drawer again, never on the account used last.
    await page.evaluate(() => saleForm());
    assert.equal(await page.inputValue('#modalForm [name=account]'), 'cash');
    await page.click('#modalCancel');

    // A cheque collected: the due falls at once; the cheque waits in no account.
    await page.evaluate(() => customerPaymentForm('c1'));
    assert.equal(await page.isVisible('#modalForm .cheque-fields'), false);
    await page.fill('#modalForm [name=amount]', '8000');
    await page.selectOption('#modalForm [name=account]', 'cheque');
    assert.equal(await page.isVisible('#modalForm .cheque-fields'), true);
    await page.fill('#modalForm [name=chequeBank]', 'ডাচ-বাংলা');
    await page.fill('#modalForm [name=chequeNo]', '778812');
    await save(page);
    const due = () => page.evaluate(() => state.customers[0].due);
    assert.equal(await due(), 12000);
    // The next payment, of anyone, starts on the drawer with the cheque
    // boxes hidden: a cheque is only ever chosen on purpose, with its number.
    await page.evaluate(() => customerPaymentForm('c1'));
    assert.equal(await page.inputValue('#modalForm [name=account]'), 'cash');
    assert.equal(await page.isVisible('#modalForm .cheque-fields'), false);
    await page.fill('#modalForm [name=amount]', '100');
    await page.selectOption('#modalForm [name=account]', 'cheque');
    await hideToast(page);
    await page.click('#modalForm button[type="submit"]');
    assert.deepEqual(await waitToast(page, /./), { text: 'চেক নম্বর দিন', error: true, shown: true });
    await page.click('#modalCancel');
    assert.equal(await due(), 12000, 'a cheque without its number is not saved');
    await page.click('#sidebar [data-page="cashbook"]');
    const waiting = await page.$$eval('[data-cheque-bounce]', (b) => b.map((x) => x.closest('tr').textContent));
    assert.equal(waiting.length, 1);
    assert.match(waiting[0], /778812/);
    assert.match(await page.textContent('#content'), /অপেক্ষমাণ চেক \(১\)/);

    // Deposited at the bank, cleared today, and back from the bank the day after.
    await page.click('[data-cheque-deposit]');
    assert.deepEqual(await page.$$eval('#modalForm [name=account] option', (o) => o.map((x) => x.value)), ['AC-bank'], 'banks only');
    await save(page);
    assert.match(await page.textContent('#content'), /জমা দেওয়া হয়েছে/);
    await page.click('[data-cheque-clear]');
    await save(page);
    await page.selectOption('#cbAccount', 'AC-bank');
    assert.equal(await figure(page, 'সমাপনী ব্যালেন্স'), await money(page, 18000), 'cleared into the bank');
    const tomorrow = await page.evaluate(() => {
      const d = new Date(today() + 'T00:00:00Z');
      d.setUTCDate(d.getUTCDate() + 1);
      return d.toISOString().slice(0, 10);
    });
    await page.click('[data-cheque-bounce]');
    await page.fill('#modalForm [name=date]', tomorrow);
    await page.fill('#modalForm [name=charge]', '115');
    await page.fill('#modalForm [name=reason]', 'তহবিল নেই');
    await save(page);
    assert.equal(await due(), 20000, 'returned: the due is back');
    assert.equal(await page.$$eval('[data-cheque-bounce]', (b) => b.length), 0);
    assert.equal(await figure(page, 'সমাপনী ব্যালেন্স'), await money(page, 18000), 'today, the day it cleared, reads as before');
    await page.fill('#cbDay', tomorrow);
    await page.dispatchEvent('#cbDay', 'input');
    assert.deepEqual(await bookRows(page), [['chequeReturn', 'AC-bank', -8000], ['expense', 'AC-bank', -115]]);
    assert.equal(await figure(page, 'সমাপনী ব্যালেন্স'), await money(page, 9885));

    await page.click('#sidebar [data-page="customers"]');
    const row = await page.$$eval('#content tbody tr', (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));
    assert.equal(row[0][4], await money(page, 20000), "the customer's row shows the due back");
    await page.evaluate(() => openStatement('customer', 'c1'));
    await page.selectOption('#stmtPeriod', 'all');
    const lines = await page.$$eval('#content tbody tr', (rows) => rows.map((r) => r.textContent));
    assert.equal(await page.$$eval('#content tr.cancelled', (r) => r.length), 0, 'no বাতিল: the collection stands');
    assert.ok(lines.some((t) => /আদায় — চেক 778812, ডাচ-বাংলা/.test(t)), 'the collection says how it was paid');
    const back = lines.filter((t) => /চেক ফেরত — চেক 778812: তহবিল নেই/.test(t));
    assert.equal(back.length, 1, 'the return is a row of its own');
    assert.match(lines.find((t) => /বিক্রয়/.test(t)), /পরিশোধ: বিকাশ 01712345678 \(TrxID TRX8K2\)/);
  });
});

// A clerk in a hurry fills only the customer, volume and cash; three of ten
// sales are chosen to go elsewhere by hand. The drawer ends holding its
// opening and the seven cash sales.
test('a day of ten sales, three not in cash, entered with the usual fields, ends with the drawer right', async () => {
  await withApp(async ({ page }) => {
    const sales = [[2, 'cash'], [1, 'AC-bkash'], [3, 'cash'], [1, 'cash'], [2, 'AC-bank'], [1, 'cash'], [1, 'AC-bkash'], [2, 'cash'], [1, 'cash'], [3, 'cash']];
    for (const [cft, account] of sales) {
      await page.evaluate(() => saleForm());
      assert.equal(await page.inputValue('#modalForm [name=account]'), 'cash', 'every sale starts on the drawer');
      assert.equal(await page.isHidden('#moneyGuide'), true, 'cash says nothing');
      await page.fill('#modalForm [name=cft]', String(cft));
      await page.fill('#modalForm [name=paid]', String(cft * 1000));
      if (account !== 'cash') await page.selectOption('#modalForm [name=account]', account);
      const t = await (async () => {
        await hideToast(page);
        await page.click('#modalForm button[type="submit"]');
        return waitToast(page, /./);
      })();
      assert.equal(t.error, false);
      assert.equal(/—/.test(t.text), account !== 'cash', `${account}: the toast says where only when it is not the drawer (${t.text})`);
    }
    await page.click('#sidebar [data-page="cashbook"]');
    await page.selectOption('#cbAccount', 'cash');
    assert.equal(await figure(page, 'সমাপনী ব্যালেন্স'), await money(page, 5000 + 13000));
    await page.selectOption('#cbAccount', 'AC-bkash');
    assert.equal(await figure(page, 'সমাপনী ব্যালেন্স'), await money(page, 2000));

    // Each date box shows its day in Bengali beside it and follows a new
    // choice (an English Windows shows the box itself as 01/04/2027).
    await page.evaluate(() => expenseForm());
    const echo = (id) => page.$eval(`#${id}-bn`, (e) => e.textContent);
    const box = await page.getAttribute('#modalForm [name=date]', 'id');
    assert.equal(await echo(box), await page.evaluate(() => String(fmtDate(today()))));
    await page.fill('#modalForm [name=date]', '2027-01-04');
    assert.equal(await echo(box), '০৪ জানু, ২০২৭');
    assert.equal(await page.getAttribute('#modalForm [name=date]', 'aria-describedby'), `${box}-bn`);
    await page.click('#modalCancel');
    await page.click('#sidebar [data-page="cashbook"]');
    await page.fill('#cbDay', '2026-12-31');
    assert.equal(await echo('cbDay'), '৩১ ডিসে, ২০২৬');

    // The owner sets collections to the bank; a new collection starts there,
    // a sale still on the drawer, and the settings page keeps the choice.
    await page.click('#sidebar [data-page="settings"]');
    await page.selectOption('#settingsForm [name=moneyDefault_collection]', 'AC-bank');
    await page.click('#saveSettings');
    await page.waitForFunction(() => state.settings.moneyDefaults && state.settings.moneyDefaults.collection === 'AC-bank');
    await page.evaluate(() => customerPaymentForm('c1'));
    assert.equal(await page.inputValue('#modalForm [name=account]'), 'AC-bank');
    assert.match(await page.textContent('#moneyGuide'), /^সোনালী ব্যাংকে জমা/);
    await page.click('#modalCancel');
    await page.evaluate(() => saleForm());
    assert.equal(await page.inputValue('#modalForm [name=account]'), 'cash');
    await page.click('#modalCancel');

    // An expense above what bKash holds warns in the dialog, and still saves.
    await page.evaluate(() => expenseForm());
    await page.fill('#modalForm [name=title]', 'তেল');
    await page.fill('#modalForm [name=amount]', '2500');
    assert.equal(await page.isHidden('#moneyGuide'), true, 'the drawer holds enough');
    await page.selectOption('#modalForm [name=account]', 'AC-bkash');
    const warning = await page.textContent('#moneyGuide .money-warning');
    assert.match(warning, /বিকাশ 01712345678 শূন্যের নিচে নামবে/);
    assert.match(warning, new RegExp(await money(page, -500)));
    await save(page, `সংরক্ষণ হয়েছে — বিকাশ থেকে পরিশোধ ${await money(page, 2500)} (01712345678)`);

    // The wallet, now below zero, is not closed until it is settled.
    await page.evaluate(() => accountForm('AC-bkash'));
    await page.check('#modalForm [name=closed]');
    assert.match(await page.textContent('#moneyGuide .money-warning'), /এখনো .* আছে — বন্ধ করার আগে টাকাটা অন্য হিসাবে ট্রান্সফার করুন/, 'asked before the save');
    await hideToast(page);
    await page.click('#modalForm button[type="submit"]');
    const refused = await waitToast(page, /./);
    assert.equal(refused.error, true);
    assert.match(refused.text, /বন্ধ করার আগে টাকাটা অন্য হিসাবে ট্রান্সফার করুন/);
    assert.equal(await page.evaluate(() => state.moneyAccounts.find((a) => a.id === 'AC-bkash').closed === true), false);
    await page.click('#modalCancel');
  });
});

test('the drawer counted by notes, then the cash book printed', async () => {
  await withApp(async ({ page }) => {
    await page.click('#sidebar [data-page="cashbook"]');
    await page.click('#cbCount');
    for (const [note, pieces] of [['500', '8'], ['100', '9'], ['20', '3'], ['1', '5']]) await page.fill(`#modalForm [name=note${note}]`, pieces);
    // 4000 + 900 + 60 + 5 counted against 5000 in the book.
    const line = await page.textContent('#drawerLive');
    assert.match(line, new RegExp((await money(page, 4965)).replace(/[.*+?^${}()|[\]\\]/g, '\\$&')));
    assert.match(line, /কম/);
    await page.fill('#modalForm [name=note]', 'সন্ধ্যার গণনা');
    await save(page);
    const move = await page.evaluate(() => state.moneyMoves[0]);
    assert.deepEqual([move.type, move.counted, move.book, move.amount], ['adjust', 4965, 5000, -35]);
    await page.selectOption('#cbAccount', 'cash');
    assert.equal(await figure(page, 'সমাপনী ব্যালেন্স'), await money(page, 4965), 'the book now holds what the drawer holds');

    await quietPrint(page);
    const [popup] = await Promise.all([page.waitForEvent('popup'), page.click('#cbPrint')]);
    await popup.waitForFunction(() => window.printed === 1);
    const text = await popup.textContent('body');
    assert.match(text, /করাত কল/);
    assert.match(text, /ক্যাশ বই — ক্যাশ — /);
    assert.match(text, /ক্যাশ মিলান/);
    const pdf = await popup.pdf({ format: 'A4', printBackground: true });
    const raw = pdf.toString('latin1');
    assert.ok((raw.match(/\/Type\s*\/Page\b(?!s)/g) ?? []).length >= 1);
    // The document's title is the PDF's, written as UTF-16.
    const title = /\/Title\s*\(([^)]*)\)|\/Title\s*<([0-9A-Fa-f]+)>/.exec(raw);
    assert.ok(title, 'the PDF has a title');
    const decoded = title[2] ? Buffer.from(title[2], 'hex').swap16().toString('utf16le') : Buffer.from(title[1], 'latin1').swap16?.().toString('utf16le');
    assert.match(decoded, /ক্যাশ বই/);
    await popup.close();
  });
});

test('a transfer edited through its dialog stays one record and moves the money anew; a refused edit says why', async () => {
  await withApp(async ({ page }) => {
    await page.click('#sidebar [data-page="cashbook"]');
    await page.click('#cbTransfer');
    await page.selectOption('#modalForm [name=to]', 'AC-bank');
    await page.fill('#modalForm [name=amount]', '2000');
    await save(page);
    const { id } = await page.evaluate(() => state.moneyMoves[0]);

    await page.click(`[data-edit-mv="${id}"]`);
    assert.equal(await page.textContent('#modalTitle'), 'ট্রান্সফার সম্পাদনা');
    assert.deepEqual(await page.$$eval('#modalForm select, #modalForm [name=amount]', (els) => els.map((e) => e.value)), ['cash', 'AC-bank', '2000']);
    await page.selectOption('#modalForm [name=to]', 'AC-bkash');
    await page.fill('#modalForm [name=amount]', '1500');
    await page.fill('#modalForm [name=fee]', '15');
    await save(page);
    const moves = await page.evaluate(() => state.moneyMoves.map((m) => [m.id, m.to, m.amount, m.fee]));
    assert.deepEqual(moves, [[id, 'AC-bkash', 1500, 15]]);
    const closing = async (account) => {
      await page.selectOption('#cbAccount', account);
      return figure(page, 'সমাপনী ব্যালেন্স');
    };
    assert.equal(await closing('cash'), await money(page, 5000 - 1500 - 15), 'the drawer less the transfer and its fee');
    assert.equal(await closing('AC-bkash'), await money(page, 1500));
    assert.equal(await closing('AC-bank'), await money(page, 10000), 'the first destination has its money back');

    await page.click(`[data-edit-mv="${id}"]`);
    await page.selectOption('#modalForm [name=to]', 'cash');
    await hideToast(page);
    await page.click('#modalForm button[type="submit"]');
    const t = await waitToast(page, /./);
    assert.deepEqual([t.text, t.error], ['একই হিসাবে ট্রান্সফার করা যায় না', true]);
    assert.equal(await page.isVisible('#modal'), true, 'the dialog stays with the entries');
    assert.deepEqual(await page.evaluate(() => state.moneyMoves.map((m) => [m.id, m.to, m.amount, m.fee])), moves, 'nothing changed');
  });
});

test('at 390 px the first screen of the cash book shows today\'s balance, its rows fit the width and its buttons one row with a menu', async () => {
  await withApp(
    async ({ page }) => {
      await page.evaluate(() => openPage('cashbook'));
      const box = await page.$eval('#content .cashbook-figures', (el) => {
        const cards = [...el.querySelectorAll('.stat')];
        const closing = cards.find((c) => c.querySelector('.label').textContent === 'সমাপনী ব্যালেন্স');
        const r = closing.getBoundingClientRect();
        return { bottom: r.bottom, right: r.right, value: closing.querySelector('.value').textContent, width: document.documentElement.scrollWidth };
      });
      assert.ok(box.bottom <= 844 && box.right <= 390, JSON.stringify(box));
      assert.ok(box.width <= 390, `no sideways scroll: ${box.width}`);
      assert.equal(box.value, await money(page, 15000));

      // A sale to a customer with a long name and a transfer: the rows show
      // date, what, in, out and balance within the screen.
      await page.evaluate(() => saleForm());
      await page.fill('#modalForm [name=cft]', '95');
      await page.fill('#modalForm [name=paid]', '95000');
      await save(page);
      await page.evaluate(() => openPage('cashbook'));
      const table = await page.$eval('#content .cb-rows .tablewrap', (wrap) => ({
        overflow: wrap.scrollWidth - wrap.clientWidth,
        right: wrap.getBoundingClientRect().right,
        heads: [...wrap.querySelectorAll('thead th')].filter((th) => th.offsetWidth > 0).map((th) => th.textContent),
        page: document.documentElement.scrollWidth,
      }));
      assert.deepEqual(table.heads, ['তারিখ', 'ধরন', 'জমা', 'খরচ', 'ব্যালেন্স']);
      assert.ok(table.overflow <= 0 && table.right <= 390 && table.page <= 390, JSON.stringify(table));
      assert.match(await page.textContent('#content .cb-rows tbody tr'), /রহিম ফার্নিচার/, 'the party under the kind');

      // The buttons: one row, the rest behind the menu.
      const tops = async () => page.$$eval('#pageActions button', (bs) => bs.filter((b) => b.offsetWidth > 0).map((b) => [b.id, Math.round(b.getBoundingClientRect().top)]));
      const shut = await tops();
      assert.deepEqual(shut.map(([id]) => id), ['cbCount', 'cbTransfer', 'cbMenu']);
      assert.equal(new Set(shut.map(([, top]) => top)).size, 1, JSON.stringify(shut));
      if (SHOTS) await page.screenshot({ path: path.join(SHOTS, 'cash-book-390.png'), fullPage: true });
      await page.click('#cbMenu');
      assert.equal(await page.getAttribute('#cbMenu', 'aria-expanded'), 'true');
      assert.deepEqual((await tops()).map(([id]) => id), ['cbCount', 'cbTransfer', 'cbMenu', 'cbOwnerIn', 'cbOwnerOut', 'cbIncome', 'cbAddAccount', 'cbPrint', 'cbCsv']);
      await page.click('#cbIncome');
      await page.waitForSelector('#modal:not(.hidden)');
      await page.evaluate(() => closeModal());
    },
    { viewport: { width: 390, height: 844 } },
  );
});

test('a long period shows its rows a hundred at a time, and a new choice starts again', async () => {
  const moves = Array.from({ length: 230 }, (_, i) => ({
    id: `MV-${i}`,
    type: 'income',
    date: `2026-0${1 + (i % 9)}-${String(1 + (i % 28)).padStart(2, '0')}`,
    account: 'cash',
    amount: 10 + i,
    note: `করাতের গুঁড়া ${i}`,
  }));
  const files = { 'state.json': JSON.stringify({ ...DOC, moneyMoves: moves }) };
  await withSignedInApp(browser(), { files }, async ({ page }) => {
    await page.evaluate(() => openPage('cashbook'));
    await page.selectOption('#cbPeriod', 'all');
    // The opening balances of the three accounts come with the moves.
    const rows = () => page.$$eval('#content .card', (cards) => cards.find((c) => c.querySelector('h3')?.textContent === 'ক্যাশ বই').querySelectorAll('tbody tr').length);
    const total = await page.evaluate(() => shownCashBook().rows.length);
    assert.ok(total > 200, `rows in the period: ${total}`);
    assert.equal(await rows(), 100);
    assert.equal(await page.textContent('#cbRowsCount'), `${total.toLocaleString('bn-BD')}টির মধ্যে ১০০টি দেখানো হচ্ছে`);
    await page.click('#cbMore');
    assert.equal(await rows(), 200);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'cbMore', 'the focus stays on the button');
    await page.click('#cbMore');
    assert.equal(await rows(), total);
    assert.equal(await page.$('#cbMore'), null);
    // The closing balance is the whole period's, whatever is drawn.
    const closing = await page.evaluate(() => shownCashBook().closing);
    assert.equal(closing, 15000 + moves.reduce((s, m) => s + m.amount, 0));
    await page.selectOption('#cbAccount', 'cash');
    assert.equal(await rows(), 100);
    assert.deepEqual(page.errors, []);
  });
});

// Books of before the cash book: a year of log purchases "from the drawer".
const OLD_DOC = {
  version: 2,
  settings: { businessName: 'করাত কল', tagline: '', address: 'খুলনা', phone: '', lowStock: 5 },
  customers: [{ id: 'c1', name: 'রহিম ফার্নিচার', totalBuy: 0, due: 0, lastBuy: '' }],
  suppliers: [{ id: 'sp1', name: 'বন ভাণ্ডার', totalPurchase: 0, due: 0 }],
  products: [{ id: 'w1', name: 'সেগুন', category: 'সেগুন', cft: 200, pieces: 80, saleRate: 1000, image: '' }],
  sales: [{ id: 's1', invoice: 'INV-1', date: '2026-03-01', customer: 'রহিম ফার্নিচার', productId: 'w1', product: 'সেগুন', pieces: 1, cft: 2, rate: 1000, total: 2000, paid: 2000, due: 0 }],
  logs: [{ id: 'l1', invoice: 'LOG-1', date: '2026-02-01', supplier: 'বন ভাণ্ডার', cft: 100, rate: 1200, total: 120000, paid: 120000, due: 0, image: '' }],
  payments: [],
};

test('old books are asked once for their start; the drawer then holds what was counted, the old records still listed', async () => {
  const files = { 'state.json': JSON.stringify(OLD_DOC) };
  await withSignedInApp(browser(), { files }, async ({ page, host }) => {
    const today = await page.evaluate(() => today());
    assert.match(await page.textContent('#content .money-stats'), /ক্যাশ বই শুরু করুন/, 'the dashboard asks instead of showing the old drawer');
    await page.click('#sidebar [data-page="cashbook"]');
    await page.waitForSelector('#modal:not(.hidden)');
    assert.equal(await page.textContent('#modalTitle'), 'ক্যাশ বইয়ের শুরু');
    assert.equal(await page.inputValue('#modalForm [name=start]'), today);
    await page.fill('#modalForm [name=cash]', '45000');
    await page.fill('#modalForm [name=newName1]', 'সোনালী ব্যাংক');
    await page.fill('#modalForm [name=newAmount1]', '300000');
    await page.selectOption('#modalForm [name=newKind2]', 'wallet');
    await page.fill('#modalForm [name=newName2]', 'বিকাশ');
    await page.fill('#modalForm [name=newAmount2]', '1200');
    await save(page);
    await page.selectOption('#cbAccount', 'cash');
    assert.equal(await figure(page, 'সমাপনী ব্যালেন্স'), await money(page, 45000));
    const stored = JSON.parse(await (await fetch(host.url + 'api/state')).text());
    assert.deepEqual(stored.moneyAccounts.map((a) => [a.kind, a.name, a.opening, a.openingDate]).sort(), [['bank', 'সোনালী ব্যাংক', 300000, today], ['cash', 'ক্যাশ', 45000, today], ['wallet', 'বিকাশ', 1200, today]]);
    assert.equal(stored.moneyAccounts.find((a) => a.id === 'cash').start, today);
    // Asked once: the page and the dashboard now show the money.
    await page.click('#sidebar [data-page="dashboard"]');
    assert.match(await page.textContent('#content .money-stats'), new RegExp((await money(page, 45000)).replace(/[.*+?^${}()|[\]\\]/g, '\\$&')));
    await page.click('#sidebar [data-page="cashbook"]');
    assert.equal(await page.isVisible('#modal:not(.hidden)'), false);
    // The old records stay in their lists.
    await page.click('#sidebar [data-page="logs"]');
    assert.match(await page.textContent('#content'), /LOG-1/);
  });
});

// The print window's print() is held, so the test reads the document.
async function printedCashBook(page) {
  await quietPrint(page);
  const [popup] = await Promise.all([page.waitForEvent('popup'), page.click('#cbPrint')]);
  await popup.waitForFunction(() => window.printed === 1);
  await popup.emulateMedia({ media: 'print' });
  return popup;
}

const rowTexts = (popup) => popup.$$eval('table.book tbody tr', (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent.trim()).join(' | ')));

test('the cash book on paper: per day opening, rows, closing; a column per account; the transfer and the count as one row each; a signature line', async () => {
  await withApp(async ({ page }) => {
    await page.evaluate(() => saleForm());
    await page.fill('#modalForm [name=cft]', '2');
    await page.fill('#modalForm [name=paid]', '2000');
    await save(page);
    await page.click('#sidebar [data-page="cashbook"]');
    await page.click('#cbTransfer');
    await page.selectOption('#modalForm [name=to]', 'AC-bank');
    await page.fill('#modalForm [name=amount]', '3000');
    await page.fill('#modalForm [name=fee]', '10');
    await save(page);
    await page.click('#cbCount');
    await page.fill('#modalForm [name=note1000]', '3');
    await page.fill('#modalForm [name=note500]', '2');
    await save(page);
    const m = (v) => money(page, v);

    let popup = await printedCashBook(page);
    if (SHOTS) await popup.screenshot({ path: path.join(SHOTS, 'cash-book-paper.png'), fullPage: true });
    const heads = await popup.$$eval('table.book thead th', (ths) => ths.map((t) => t.textContent));
    assert.deepEqual(heads, ['সময়', 'ধরন', 'পার্টি/বিবরণ', 'ক্যাশ', 'বিকাশ 01712345678', 'সোনালী ব্যাংক 0012']);
    const rows = await rowTexts(popup);
    // The drawer: 5000 + 2000 − 3000 − 10 = 3990, counted 4000.
    assert.match(rows[0], /প্রারম্ভিক ব্যালেন্স \| ৫,০০০ ৳ \| ০ ৳ \| ১০,০০০ ৳$/);
    assert.ok(rows.some((r) => /ট্রান্সফার \| ক্যাশ → সোনালী ব্যাংক 0012 \| −৩,০০০ ৳ \|  \| \+৩,০০০ ৳/.test(r)), rows.join('\n'));
    assert.ok(rows.some((r) => r.includes('গণনা ' + '৪,০০০ ৳') && r.includes('৳১,০০০×৩') && r.includes('বই অনুযায়ী ' + '৩,৯৯০ ৳') && r.includes('বেশি ১০ ৳')), rows.join('\n'));
    assert.match(rows[rows.length - 1], /সমাপনী ব্যালেন্স \| ৪,০০০ ৳ \| ০ ৳ \| ১৩,০০০ ৳$/);
    const text = await popup.textContent('body');
    assert.match(text, /হিসাবরক্ষকের স্বাক্ষর/);
    assert.match(text, new RegExp('ট্রান্সফার \\(নিজের হিসাবের মধ্যে, মোটে ধরা হয়নি\\)'));
    // Every row one line high.
    const heights = await popup.$$eval('table.book tbody tr', (rs) => rs.map((r) => r.getBoundingClientRect().height));
    assert.ok(Math.max(...heights) < 1.5 * Math.min(...heights), JSON.stringify(heights));
    // The PDF's own text, as pdftotext reads it (pdf.mjs says how Bengali
    // comes out): the totals line, the heads starting with one column per
    // account, the day's opening under each account, the sale, the
    // transfer out of the drawer and into the bank, its fee, the count,
    // the day's closing per account, the sums by kind and the signature
    // line, in this order.
    const paper = await printedPdf(popup);
    assert.deepEqual(missingLines(paper, [
      'প্রারম্ভিক ব্যালেন্স ১৫,০০০ ৳ · মোট জমা ২,০১০ ৳ · মোট খরচ ১০ ৳ · সমাপনী ব্যালেন্স ১৭,০০০ ৳',
      // The accounts' heads wrap rather than lose the numbers.
      'বিকাশ সোনালী ব্যাংক',
      'সময় ধরন পার্টি/বিবরণ ক্যাশ',
      '01712345678 0012',
      / — প্রারম্ভিক ব্যালেন্স ৫,০০০ ৳ ০৳ ১০,০০০ ৳$/,
      /^\d\d:\d\d বিক্রয় রহিম ফার্নিচার · INV-\d{4}-\d+ \+২,০০০ ৳$/,
      /^\d\d:\d\d ট্রান্সফার ক্যাশ → সোনালী ব্যাংক 0012 −৩,০০০ ৳ \+৩,০০০ ৳$/,
      /^\d\d:\d\d খরচ ট্রান্সফার চার্জ · ক্যাশ → সোনালী ব্যাংক 0012 −১০ ৳$/,
      // The count's figures wrap above its row rather than being cut.
      'গণনা ৪,০০০ ৳ (৳১,০০০×৩, ৳৫০০×২) · বই অনুযায়ী ৩,৯৯০ ৳ · বেশি ১০',
      /^\d\d:\d\d ক্যাশ মিলান \+১০ ৳$/,
      / — সমাপনী ব্যালেন্স ৪,০০০ ৳ ০৳ ১৩,০০০ ৳$/,
      'ট্রান্সফার (নিজের হিসাবের মধ্যে,',
      'মোটে ধরা হয়নি)',
      'মোট জমা / খরচ ২,০১০ ৳ ১০ ৳',
      'হিসাবরক্ষকের স্বাক্ষর মালিকের স্বাক্ষর তারিখ',
    ]), [], paper.text);
    await popup.close();

    // One account: its own in, out and balance; the transfer names the other side.
    await page.selectOption('#cbAccount', 'AC-bank');
    popup = await printedCashBook(page);
    const bank = await rowTexts(popup);
    assert.deepEqual(bank, [`${bank[0].split(' | ')[0]} | ${await m(10000)}`, bank[1], `${bank[2].split(' | ')[0]} | ${await m(13000)}`]);
    assert.match(bank[1], /ট্রান্সফার \| ← ক্যাশ \|  \| ৩,০০০ ৳ \|  \| ১৩,০০০ ৳$/);
    await popup.close();
  });
});

test('a month of cash on paper: 380 rows on a few A4 pages', async () => {
  const sales = [];
  for (let i = 0; i < 380; i++) {
    const day = String(1 + (i % 28)).padStart(2, '0');
    sales.push({ id: 'S' + i, invoice: 'INV-' + i, date: `2026-05-${day}`, customer: 'রহিম ফার্নিচার — অনেক লম্বা একটি নাম যা এক লাইনে ধরে না', productId: 'w1', product: 'সেগুন', pieces: 1, cft: 1, rate: 1000, total: 1000, paid: 1000, due: 0 });
  }
  const files = { 'state.json': JSON.stringify({ ...DOC, sales }) };
  await withSignedInApp(browser(), { files }, async ({ page }) => {
    await page.click('#sidebar [data-page="cashbook"]');
    await page.selectOption('#cbAccount', 'cash');
    await page.evaluate(() => chooseCashView('period', 'custom'));
    await page.evaluate(() => {
      chooseCashView('from', '2026-05-01');
      chooseCashView('to', '2026-05-31');
    });
    const popup = await printedCashBook(page);
    assert.equal((await rowTexts(popup)).length, 380 + 2 * 28);
    const pdf = await popup.pdf({ format: 'A4' });
    const pages = (pdf.toString('latin1').match(/\/Type\s*\/Page\b(?!s)/g) ?? []).length;
    assert.ok(pages <= 9, `${pages} pages`);
    await popup.close();
    assert.deepEqual(page.errors, []);
  });
});
