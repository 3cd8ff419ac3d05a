// Sales, invoices, the sales CSV, the party pages and payments in Chromium
// against the real host, each test from a document put in its data folder
// and checked against what the host wrote to disk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { tempDir } from './harness.mjs';
import { answerDialogs, waitToast, fileBrowser, withDocumentApp } from './client-helpers.mjs';

const HOSTILE = `"><img src=x onerror=alert(1)>&`;

const DOC = {
  version: 2,
  settings: { businessName: 'করাত কল', tagline: '', address: 'খুলনা', phone: '01700000000', invoiceNote: 'ধন্যবাদ', lowStock: 50 },
  customers: [
    { id: 'c1', name: 'রহিম ফার্নিচার', phone: '01711111111', type: 'ডিলার', totalBuy: 245000, due: 28000, lastBuy: '2026-09-22' },
    { id: 'c2', name: HOSTILE, phone: HOSTILE, type: HOSTILE, totalBuy: 0, due: 0, lastBuy: '2026-09-20' },
  ],
  suppliers: [{ id: 'sp1', name: 'বন ভাণ্ডার', phone: '01811111111', address: 'যশোর', totalPurchase: 485000, due: 65000 }],
  products: [
    { id: 'w1', code: 'SEG', name: 'সেগুন ২×৪ কাঠ', category: 'সেগুন', cft: 226.7, pieces: 85, saleRate: 2850, image: '' },
    { id: 'w2', code: 'MAH', name: 'মেহগনি ২×৩ কাঠ', category: 'মেহগনি', cft: 100.1, pieces: 10, saleRate: 1900, image: '' },
  ],
  sales: [
    { id: 's2', invoice: 'INV-2026-202', date: '2026-09-23', customer: HOSTILE, productId: 'w2', product: HOSTILE, pieces: 1, cft: 1.5, rate: 1900, total: 2850, paid: 2850, due: 0 },
    { id: 's1', invoice: 'INV-2026-201', date: '2026-09-22', customer: 'রহিম ফার্নিচার', productId: 'w1', product: 'সেগুন ২×৪ কাঠ', pieces: 12, cft: 32, rate: 2850, total: 91200, paid: 63200, due: 28000 },
  ],
  payments: [
    { id: 'pm1', type: 'customer', party: 'রহিম ফার্নিচার', date: '2026-09-22', amount: 20000, note: 'বাকি আদায়' },
    { id: 'pm2', type: 'supplier', party: 'বন ভাণ্ডার', date: '2026-09-23', amount: 50000, note: '' },
  ],
};

const browser = fileBrowser();

// A host with its own data folder holding `doc`, and a signed-in page on it.
const withApp = (fn, { doc = DOC, viewport } = {}) => withDocumentApp(browser(), doc, fn, { acceptDownloads: true, viewport });

const shown = (page) => page.isVisible('#modal');
const hideToast = (page) => page.evaluate(() => (document.querySelector('#toast').className = 'toast hidden'));
// The toast of an earlier save would otherwise be taken for this one's.
const save = async (page) => {
  await hideToast(page);
  await page.click('#modalForm button[type="submit"]');
};
const cells = (page, only = '') => page.$$eval(`#content tbody tr${only}`, (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));
const heads = (page, only = '') => page.$$eval(`#content thead th${only}`, (th) => th.map((h) => h.textContent));
const fmt = (page, fn, v) => page.evaluate(([fn, v]) => window[fn](v), [fn, v]);
const openMenu = (page, id) => page.click(`#sidebar [data-page="${id}"]`);

test('the four pages are drawn from the document', async () => {
  await withApp(async ({ page }) => {
    await openMenu(page, 'sales');
    assert.equal(await page.textContent('#pageActions'), '+ নতুন বিক্রয়চেরাই সেবা');
    assert.deepEqual(await heads(page), ['চালান', 'তারিখ', 'ক্রেতা', 'কাঠ', 'পিস', 'ঘনফুট', 'দর', 'মোট', 'বাকি', 'অ্যাকশন']);
    const sales = await cells(page);
    assert.deepEqual(sales.map((r) => r[0]), ['INV-2026-202', 'INV-2026-201']);
    assert.equal(sales[0][2], HOSTILE);
    assert.deepEqual(sales[1].slice(4, 9), [await fmt(page, 'pcs', 12), await fmt(page, 'cft', 32), await fmt(page, 'money', 2850), await fmt(page, 'money', 91200), await fmt(page, 'money', 28000)]);
    assert.equal(await page.getAttribute('#content tbody tr:nth-child(2) [data-print]', 'data-print'), 's1');
    assert.equal(await page.textContent('#content tbody tr:nth-child(2) .danger'), 'মুছুন');

    await openMenu(page, 'customers');
    assert.deepEqual(await heads(page), ['নাম', 'ফোন', 'ধরন', 'মোট ক্রয়', 'বাকি', 'শেষ ক্রয়', 'অ্যাকশন']);
    const customers = await cells(page);
    assert.deepEqual(customers[1].slice(0, 3), [HOSTILE, HOSTILE, HOSTILE]);
    assert.equal(customers[0][6], 'হিসাব বিবরণী বাকি আদায় অগ্রিম সম্পাদনা মুছুন');
    assert.equal(await page.textContent('#pageActions'), '+ গ্রাহক যোগসব বাকির বিবরণী প্রিন্ট');

    await openMenu(page, 'suppliers');
    assert.deepEqual(await heads(page), ['নাম', 'ফোন', 'ঠিকানা', 'মোট লগ ক্রয়', 'বাকি', 'অ্যাকশন']);
    assert.deepEqual((await cells(page))[0], ['বন ভাণ্ডার', '01811111111', 'যশোর', await fmt(page, 'money', 485000), await fmt(page, 'money', 65000), 'হিসাব বিবরণী পরিশোধ অগ্রিম সম্পাদনা মুছুন']);

    await openMenu(page, 'payments');
    assert.equal(await page.textContent('#pageActions'), '');
    // First the customers who owe, then the ledger.
    assert.deepEqual(await page.$$eval('#dueReminders tbody tr', (rows) => rows.map((r) => r.cells[0].querySelector('b').textContent)), ['রহিম ফার্নিচার']);
    assert.deepEqual(await heads(page, ':not(#dueReminders *)'), ['তারিখ', 'ধরন', 'পার্টি', 'পরিমাণ', 'নোট', 'অ্যাকশন']);
    const ledger = await cells(page, ':not(#dueReminders *)');
    assert.deepEqual(ledger.map((r) => r.slice(1, 5)), [
      ['গ্রাহক থেকে আদায়', 'রহিম ফার্নিচার', await fmt(page, 'money', 20000), 'বাকি আদায়'],
      ['সাপ্লায়ারকে পরিশোধ', 'বন ভাণ্ডার', await fmt(page, 'money', 50000), ''],
    ]);
    assert.equal(await page.$('#content img'), null, 'no hostile element anywhere');
  });
});

test('the sale dialog from the dashboard and the quick action: saved, refused, cancelled', async () => {
  await withApp(async ({ page, host, stored }) => {
    const year = new Date().getFullYear();
    await page.click('#pageActions [data-act="sale"]');
    assert.equal(await page.textContent('#modalTitle'), 'নতুন কাঠ বিক্রয়');
    assert.equal(await page.inputValue('#modalForm [name=rate]'), '2850');

    // [entries, expected error toast]
    const refusals = [
      [{ cft: '0', pieces: '3' }, 'সঠিক বিক্রয় তথ্য দিন'],
      [{ cft: '226.8', pieces: '1' }, 'স্টক পর্যাপ্ত নয়'],
      [{ cft: '1', pieces: '86' }, 'স্টক পর্যাপ্ত নয়'],
      [{ cft: '1', pieces: '1', paid: '-1' }, 'ঋণাত্মক সংখ্যা দেওয়া যাবে না'],
    ];
    for (const [entries, message] of refusals) {
      await hideToast(page);
      for (const [name, value] of Object.entries(entries)) await page.fill(`#modalForm [name=${name}]`, value);
      await save(page);
      assert.equal((await waitToast(page, message)).error, true, message);
      assert.equal(await shown(page), true, message);
      assert.equal(await page.inputValue('#modalForm [name=cft]'), entries.cft, 'the entries stay');
    }
    assert.equal(host.read('state.json'), JSON.stringify(DOC), 'nothing written');

    await page.click('#modalCancel');
    assert.equal(await shown(page), false);

    await hideToast(page);
    await page.click('[data-quick="sale"]');
    // Customers sold to most recently come first in the list.
    assert.equal(await page.inputValue('#modalForm [name=customer]'), HOSTILE);
    await page.selectOption('#modalForm [name=customer]', { label: 'রহিম ফার্নিচার' });
    await page.selectOption('#modalForm [name=product]', { label: 'মেহগনি ২×৩ কাঠ' });
    await page.fill('#modalForm [name=date]', '2026-10-05');
    await page.fill('#modalForm [name=pieces]', '10');
    await page.fill('#modalForm [name=cft]', '100.1');
    await page.fill('#modalForm [name=rate]', '1900');
    await page.fill('#modalForm [name=paid]', '15');
    await save(page);
    await waitToast(page, 'সংরক্ষণ হয়েছে');
    assert.equal(await shown(page), false);
    const d = stored();
    assert.deepEqual({ ...d.sales[0], id: undefined, at: undefined }, {
      id: undefined, at: undefined, account: 'cash', ref: '', invoice: `INV-${year}-103`, date: '2026-10-05', customer: 'রহিম ফার্নিচার', productId: 'w2', product: 'মেহগনি ২×৩ কাঠ',
      pieces: 10, cft: 100.1, rate: 1900, total: 190190, paid: 15, due: 190175, lastBuyBefore: '2026-09-22',
    });
    assert.match(d.sales[0].id, /^S-/);
    assert.equal(d.sales.length, 3);
    assert.deepEqual([d.products[1].cft, d.products[1].pieces], [0, 0]);
    assert.deepEqual([d.customers[0].totalBuy, d.customers[0].due, d.customers[0].lastBuy], [435190, 218175, '2026-10-05']);
    assert.deepEqual(d.customers[1], DOC.customers[1]);

    // Without stock items the dialog does not open.
    await page.evaluate(() => state.products.splice(0));
    await page.click('#pageActions [data-act="sale"]');
    assert.equal((await waitToast(page, 'আগে গ্রাহক ও কাঠের স্টক যোগ করুন')).error, true);
    assert.equal(await shown(page), false);
  });
});

test('the invoice window: its document, escaped names, the note and the print call', async () => {
  const doc = { ...DOC, settings: { ...DOC.settings, businessName: HOSTILE } };
  await withApp(async ({ page }) => {
    // Count the print calls of every window the page opens.
    await page.evaluate(() => {
      const open = window.open.bind(window);
      window.open = (...args) => {
        window.openedWith = args;
        const w = open(...args);
        if (w) w.print = () => (w.printed = (w.printed || 0) + 1);
        return w;
      };
    });
    await openMenu(page, 'sales');
    const [popup] = await Promise.all([page.waitForEvent('popup'), page.click('[data-print="s2"]')]);
    await popup.waitForFunction(() => window.printed === 1);
    assert.deepEqual(await page.evaluate(() => window.openedWith), ['', '_blank', 'width=760,height=820']);
    assert.equal(await popup.title(), 'INV-2026-202');
    assert.equal(await popup.textContent('h2'), HOSTILE);
    assert.equal(await popup.textContent('h3'), 'বিক্রয় চালান INV-2026-202');
    const rows = await popup.$$eval('tr', (tr) => tr.map((r) => [r.cells[0].textContent, r.cells[1].textContent]));
    assert.deepEqual(rows, [
      ['ক্রেতা', HOSTILE], ['ফোন', HOSTILE], ['তারিখ', await fmt(page, 'fmtDate', '2026-09-23')], ['কাঠ/পণ্য', HOSTILE],
      ['পিস', await fmt(page, 'pcs', 1)], ['ঘনফুট', await fmt(page, 'cft', 1.5)], ['দর', (await fmt(page, 'money', 1900)) + '/ঘনফুট'],
      ['মোট', await fmt(page, 'money', 2850)], ['পরিশোধ', await fmt(page, 'money', 2850)], ['বাকি', await fmt(page, 'money', 0)],
      ['পূর্বের বাকি', await fmt(page, 'money', 0)], ['মোট বাকি', await fmt(page, 'money', 0)],
    ]);
    assert.equal(await popup.textContent('.words'), 'কথায়: দুই হাজার আটশত পঞ্চাশ টাকা মাত্র');
    assert.deepEqual(await popup.$$eval('.signs div', (d) => d.map((x) => x.textContent)), ['ক্রেতার স্বাক্ষর', 'বিক্রেতার স্বাক্ষর']);
    assert.equal(await popup.$eval('td.num', (td) => getComputedStyle(td).textAlign), 'right');
    assert.equal(await popup.textContent('.note'), 'ধন্যবাদ');
    assert.equal(await popup.$$eval('img', (imgs) => imgs.length), 1, 'only the logo');
    assert.equal(await popup.$eval('img', (i) => i.src), new URL('brand-logo.webp', page.url()).href);
    assert.deepEqual(await popup.evaluate(() => [getComputedStyle(document.body).paddingTop, getComputedStyle(document.querySelector('th')).backgroundColor]), ['30px', 'rgb(245, 245, 245)']);

    // Printed to A4: one page.
    const pdf = await popup.pdf({ format: 'A4', printBackground: true });
    const out = process.env.SAWMILL_SHOTS;
    if (out) fs.writeFileSync(`${out}/invoice.pdf`, pdf);
    assert.equal(pdf.toString('latin1').match(/\/Type\s*\/Page\b/g).length, 1);
    await popup.close();

    // An empty note: no note box. The settings are read at printing.
    await page.evaluate(() => (state.settings.invoiceNote = ''));
    const [again] = await Promise.all([page.waitForEvent('popup'), page.click('[data-print="s1"]')]);
    await again.waitForFunction(() => window.printed === 1);
    assert.equal(await again.$('.note'), null);
    assert.equal(await again.title(), 'INV-2026-201');
    await again.close();
  }, { doc });
});

test('a blocked invoice window is reported and changes nothing', async () => {
  await withApp(async ({ page, stored }) => {
    await page.evaluate(() => (window.open = () => null));
    await openMenu(page, 'sales');
    await page.click('[data-print="s1"]');
    assert.equal((await waitToast(page, 'প্রিন্ট উইন্ডো খোলা যায়নি — ব্রাউজারে পপ-আপ চালু করুন')).error, true);
    assert.deepEqual(stored(), DOC);
  });
});

test('the sales CSV download', async () => {
  const doc = { ...DOC, sales: [...DOC.sales, { ...DOC.sales[1], id: 's0', invoice: '=1+1', customer: 'মেসার্স "রহিম"', due: -5 }] };
  await withApp(async ({ page }) => {
    const [download] = await Promise.all([page.waitForEvent('download'), page.evaluate(() => exportCSV())]);
    assert.equal(download.suggestedFilename(), 'sawmill-sales.csv');
    const file = `${tempDir('sawmill-csv-')}/sales.csv`;
    await download.saveAs(file);
    const bytes = fs.readFileSync(file);
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    assert.equal(bytes.subarray(3).toString('utf8'), [
      '"Invoice","Date","Customer","Product","Pieces","CFT","Rate","Total","Paid","Due"',
      `"INV-2026-202","2026-09-23","${HOSTILE.replace(/"/g, '""')}","${HOSTILE.replace(/"/g, '""')}","1","1.5","1900","2850","2850","0"`,
      '"INV-2026-201","2026-09-22","রহিম ফার্নিচার","সেগুন ২×৪ কাঠ","12","32","2850","91200","63200","28000"',
      `"'=1+1","2026-09-22","মেসার্স ""রহিম""","সেগুন ২×৪ কাঠ","12","32","2850","91200","63200","-5"`,
    ].join('\n'));
  }, { doc });
});

test('a collection and a supplier payment, end to end', async () => {
  await withApp(async ({ page, stored }) => {
    await openMenu(page, 'customers');
    await page.click('[data-pay-c="c1"]');
    assert.equal(await page.textContent('#modalTitle'), 'বাকি আদায়');
    assert.equal(await page.textContent('#modalBody .notice'), `রহিম ফার্নিচার — বর্তমান বাকি ${await fmt(page, 'money', 28000)}`);
    assert.equal(await page.inputValue('#modalForm [name=amount]'), '28000');
    for (const amount of ['28001', '0']) {
      await hideToast(page);
      await page.fill('#modalForm [name=amount]', amount);
      await save(page);
      assert.equal((await waitToast(page, 'সঠিক পরিমাণ দিন')).error, true, amount);
    }
    await page.fill('#modalForm [name=amount]', '20000');
    await page.fill('#modalForm [name=date]', '2026-10-06');
    await page.fill('#modalForm [name=note]', 'আংশিক');
    await save(page);
    await waitToast(page, 'সংরক্ষণ হয়েছে');
    let d = stored();
    assert.deepEqual([d.customers[0].due, d.customers[0].totalBuy], [8000, 245000]);
    assert.deepEqual({ ...d.payments[0], id: undefined, at: undefined }, { id: undefined, at: undefined, account: 'cash', ref: '', method: '', type: 'customer', party: 'রহিম ফার্নিচার', date: '2026-10-06', amount: 20000, note: 'আংশিক' });
    assert.deepEqual(d.sales, DOC.sales, 'the sale keeps the due recorded with it');
    assert.equal((await cells(page))[0][4], await fmt(page, 'money', 8000));

    // The supplier's whole due, by the dialog's default.
    await openMenu(page, 'suppliers');
    await page.click('[data-pay-sp="sp1"]');
    assert.equal(await page.textContent('#modalTitle'), 'সাপ্লায়ারকে পরিশোধ');
    await save(page);
    await waitToast(page, 'সংরক্ষণ হয়েছে');
    d = stored();
    assert.deepEqual([d.suppliers[0].due, d.suppliers[0].totalPurchase], [0, 485000]);
    assert.equal(d.payments[0].type, 'supplier');

    await openMenu(page, 'payments');
    const ledger = await cells(page, ':not(#dueReminders *)');
    assert.deepEqual(ledger.slice(0, 2).map((r) => r.slice(1, 4)), [
      ['সাপ্লায়ারকে পরিশোধ', 'বন ভাণ্ডার', await fmt(page, 'money', 65000)],
      ['গ্রাহক থেকে আদায়', 'রহিম ফার্নিচার', await fmt(page, 'money', 20000)],
    ]);
    await openMenu(page, 'sales');
    assert.equal((await cells(page))[1][8], await fmt(page, 'money', 28000));
  });
});

test('the party dialogs: add, edit, cancel and delete', async () => {
  await withApp(async ({ page, stored }) => {
    await openMenu(page, 'customers');
    await page.click('#addCustomer');
    assert.equal(await page.textContent('#modalTitle'), 'নতুন গ্রাহক');
    await page.fill('#modalForm [name=name]', 'নতুন ক্রেতা');
    await page.selectOption('#modalForm [name=type]', { label: 'খুচরা ক্রেতা' });
    await page.fill('#modalForm [name=due]', '-500');
    await save(page);
    await waitToast(page, 'সংরক্ষণ হয়েছে');
    let d = stored();
    assert.deepEqual({ ...d.customers[0], id: undefined, lastBuy: undefined }, { id: undefined, name: 'নতুন ক্রেতা', phone: '', type: 'খুচরা ক্রেতা', totalBuy: 0, due: -500, lastBuy: undefined });
    assert.equal(d.customers[0].lastBuy, await page.evaluate(() => today()));

    await page.click('[data-edit-c="c1"]');
    assert.equal(await page.textContent('#modalTitle'), 'গ্রাহক সম্পাদনা');
    await page.fill('#modalForm [name=name]', 'রহিম ফার্নিচার হাউস');
    await save(page);
    await waitToast(page, 'সংরক্ষণ হয়েছে');
    d = stored();
    assert.deepEqual(d.customers.map((c) => c.name), ['নতুন ক্রেতা', 'রহিম ফার্নিচার হাউস', HOSTILE]);
    assert.equal(d.customers[1].due, 28000);
    assert.equal(d.sales[1].customer, 'রহিম ফার্নিচার', 'earlier sales keep the old name');

    await openMenu(page, 'suppliers');
    await page.click('[data-edit-sp="sp1"]');
    assert.equal(await page.textContent('#modalTitle'), 'সাপ্লায়ার সম্পাদনা');
    await page.fill('#modalForm [name=address]', 'বদলানো হয়নি');
    await page.click('#modalClose');
    await page.click('#addSupplier');
    assert.equal(await page.textContent('#modalTitle'), 'নতুন লগ সাপ্লায়ার');
    await page.click('#modalCancel');
    assert.equal(stored().suppliers[0].address, 'যশোর');

    answerDialogs(page, true, { once: true });
    await page.click('[data-del-sp="sp1"]');
    await waitToast(page, 'মুছে ফেলা হয়েছে');
    d = stored();
    assert.deepEqual(d.suppliers, []);
    assert.equal(d.payments[1].party, 'বন ভাণ্ডার', 'its payments stay');
  });
});

test('a write that fails once records the sale and the payment exactly once', async () => {
  await withApp(async ({ page, stored }) => {
    let failures = 0;
    await page.route('**/api/state', (route) => {
      if (route.request().method() !== 'GET' && failures++ === 0) {
        return route.fulfill({ status: 500, contentType: 'text/plain; charset=utf-8', body: 'disk full\n' });
      }
      return route.continue();
    });

    await page.click('#pageActions [data-act="sale"]');
    await page.selectOption('#modalForm [name=customer]', { label: 'রহিম ফার্নিচার' });
    await page.fill('#modalForm [name=cft]', '10');
    await page.fill('#modalForm [name=pieces]', '2');
    await save(page);
    assert.equal((await waitToast(page, /disk full/)).error, true);
    assert.equal(await shown(page), true);
    assert.equal(await page.evaluate(() => state.sales.length), 2, 'the sale is undone in memory');
    await hideToast(page);
    await save(page);
    await waitToast(page, 'সংরক্ষণ হয়েছে');
    let d = stored();
    assert.equal(d.sales.length, 3);
    assert.deepEqual([d.products[0].cft, d.products[0].pieces], [216.7, 83]);
    assert.deepEqual([d.customers[0].totalBuy, d.customers[0].due], [273500, 56500]);

    failures = 0;
    await openMenu(page, 'customers');
    await page.click('[data-pay-c="c1"]');
    await page.fill('#modalForm [name=amount]', '500');
    await save(page);
    assert.equal((await waitToast(page, /disk full/)).error, true);
    await hideToast(page);
    await save(page);
    await waitToast(page, 'সংরক্ষণ হয়েছে');
    d = stored();
    assert.equal(d.payments.length, 3);
    assert.equal(d.customers[0].due, 56000);
  });
});
