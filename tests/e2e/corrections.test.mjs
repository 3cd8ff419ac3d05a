// The sale dialog's rate, live line and narrowing boxes, "বাতিল" and edits
// of sales, paying a worker, and dialogs that open at their top, in Chromium
// against the real host, each checked against what the host wrote to disk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { tempDir } from './harness.mjs';
import { answerDialogs, waitToast, fileBrowser, withDocumentApp } from './client-helpers.mjs';
import { makeBooks } from '../../bench/books.mjs';

const DOC = {
  version: 2,
  settings: { businessName: 'করাত কল', lowStock: 5 },
  customers: [
    { id: 'c1', name: 'রহিম ফার্নিচার', phone: '01711111111', totalBuy: 245000, due: 28000, lastBuy: '2026-09-22' },
    { id: 'c2', name: 'করিম ট্রেডার্স', phone: '01822222222', totalBuy: 0, due: 0, lastBuy: '' },
  ],
  suppliers: [],
  products: [
    { id: 'w1', code: 'SEG', name: 'সেগুন ২×৪ কাঠ', category: 'সেগুন', cft: 226.7, pieces: 85, saleRate: 2850, image: '' },
    { id: 'w2', code: 'GAM', name: 'গামারি ১×৬ কাঠ', category: 'গামারি', cft: 95, pieces: 95, saleRate: 1450, image: '' },
  ],
  sales: [
    { id: 's1', invoice: 'INV-2026-101', date: '2026-09-22', customer: 'রহিম ফার্নিচার', productId: 'w1', product: 'সেগুন ২×৪ কাঠ', pieces: 12, cft: 32, rate: 2850, total: 91200, paid: 63200, due: 28000 },
  ],
  workers: [{ id: 'wk1', name: 'রফিক মিয়া', phone: '017', role: 'সহকারী শ্রমিক', wageType: 'দৈনিক', rate: 900, due: 1800, status: 'কর্মরত' }],
  wages: [],
  payments: [],
};

const SHOTS = process.env.SAWMILL_SCREENSHOTS ? path.resolve(process.env.SAWMILL_SCREENSHOTS) : null;

const browser = fileBrowser();

const withApp = (fn, { doc = DOC, viewport } = {}) => withDocumentApp(browser(), doc, fn, { viewport });

const hideToast = (page) => page.evaluate(() => (document.querySelector('#toast').className = 'toast hidden'));
const save = async (page) => {
  await hideToast(page);
  await page.click('#modalForm button[type="submit"]');
};
const openMenu = (page, id) => page.click(`#sidebar [data-page="${id}"]`);
const fmt = (page, fn, v) => page.evaluate(([fn, v]) => window[fn](v), [fn, v]);
const live = (page) => page.textContent('#saleLive');

async function shoot(page, name) {
  const dir = SHOTS || tempDir('sawmill-corrections-');
  const file = path.join(dir, name);
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: file });
  assert.ok(fs.statSync(file).size > 10000, file);
  if (!SHOTS) fs.rmSync(dir, { recursive: true, force: true });
}

for (const width of [1280, 390]) {
  test(`the sale dialog at ${width} px: the rate follows the item, the live line, a cancelled sale struck through`, async () => {
    await withApp(
      async ({ page, stored }) => {
        await openMenu(page, 'sales');
        await page.click('#addSale');
        assert.equal(await page.inputValue('#modalForm [name=rate]'), '2850');
        await page.selectOption('#modalForm [name=product]', { label: 'গামারি ১×৬ কাঠ' });
        assert.equal(await page.inputValue('#modalForm [name=rate]'), '1450', 'another item, its rate');
        await page.selectOption('#modalForm [name=customer]', { label: 'রহিম ফার্নিচার' });
        await page.fill('#modalForm [name=cft]', '10.5');
        await page.fill('#modalForm [name=pieces]', '4');
        await page.fill('#modalForm [name=paid]', '5000');
        const line = await live(page);
        for (const part of [await fmt(page, 'money', 15225), await fmt(page, 'cft', 84.5), await fmt(page, 'pcs', 91), await fmt(page, 'money', 38225)]) {
          assert.ok(line.includes(part), `${part} in ${line}`);
        }
        await page.fill('#modalForm [name=rate]', '1500');
        await page.selectOption('#modalForm [name=product]', { label: 'সেগুন ২×৪ কাঠ' });
        assert.equal(await page.inputValue('#modalForm [name=rate]'), '1500', 'a typed rate stays');
        await page.selectOption('#modalForm [name=product]', { label: 'গামারি ১×৬ কাঠ' });
        await shoot(page, `sale-dialog-${width}.png`);
        await save(page);
        await waitToast(page, 'সংরক্ষণ হয়েছে');
        let d = stored();
        assert.deepEqual([d.products[1].cft, d.products[1].pieces, d.customers[0].due], [84.5, 91, 38750]);
        const invoice = d.sales[0].invoice;

        // Cancelled: the stock and the due come back, the row stays struck through.
        answerDialogs(
          page,
          (dialog) => {
            assert.ok(dialog.message().startsWith(`এই এন্ট্রি বাতিল করবেন?\nচালান ${invoice} • রহিম ফার্নিচার`), dialog.message());
            return true;
          },
          { once: true },
        );
        await hideToast(page);
        await page.click(`[data-cancel-s="${d.sales[0].id}"]`);
        await waitToast(page, 'বাতিল করা হয়েছে');
        d = stored();
        assert.deepEqual([d.products[1].cft, d.products[1].pieces, d.customers[0].due, d.customers[0].totalBuy, d.customers[0].lastBuy], [95, 95, 28000, 245000, '2026-09-22']);
        assert.ok(d.sales[0].cancelled);
        const row = page.locator('#content tbody tr').first();
        assert.equal(await row.getAttribute('class'), 'cancelled');
        assert.equal(await row.locator('td').first().evaluate((td) => getComputedStyle(td).textDecorationLine), 'line-through');
        assert.equal(await row.locator('.cancel-mark').textContent(), 'বাতিল');
        await shoot(page, `sale-cancelled-${width}.png`);
      },
      { viewport: { width, height: 800 } },
    );
  });
}

test('a cancellation whose write fails changes nothing and is applied once when tried again', async () => {
  await withApp(async ({ page, host, stored }) => {
    let failures = 0;
    await page.route('**/api/state', (route) => {
      const method = route.request().method();
      if ((method === 'POST' || method === 'PATCH') && failures++ === 0) {
        return route.fulfill({ status: 500, contentType: 'text/plain; charset=utf-8', body: 'disk full\n' });
      }
      return route.continue();
    });
    const before = host.read('state.json');
    await openMenu(page, 'sales');
    answerDialogs(page, true);
    await hideToast(page);
    await page.click('[data-cancel-s="s1"]');
    assert.equal((await waitToast(page, /disk full/)).error, true);
    assert.equal(host.read('state.json'), before, 'nothing written');
    assert.deepEqual(await page.evaluate(() => [state.sales[0].cancelled, state.products[0].cft, state.customers[0].due]), [undefined, 226.7, 28000], 'nothing changed in memory');
    assert.equal(await page.getAttribute('#content tbody tr', 'class'), null);

    await hideToast(page);
    await page.click('[data-cancel-s="s1"]');
    await waitToast(page, 'বাতিল করা হয়েছে');
    const d = stored();
    assert.deepEqual([d.products[0].cft, d.products[0].pieces, d.customers[0].due, d.customers[0].totalBuy], [258.7, 97, 0, 153800]);
    assert.equal(await page.$('[data-cancel-s="s1"]'), null, 'no second cancel offered');
  });
});

test('an edited sale keeps its invoice number; a worker is paid from the workers page', async () => {
  await withApp(async ({ page, stored }) => {
    await openMenu(page, 'sales');
    await page.click('[data-edit-s="s1"]');
    assert.equal(await page.textContent('#modalTitle'), 'বিক্রয় সম্পাদনা');
    assert.equal(await page.inputValue('#modalForm [name=invoice]'), 'INV-2026-101');
    await page.fill('#modalForm [name=cft]', '30');
    await save(page);
    await waitToast(page, 'সংরক্ষণ হয়েছে');
    let d = stored();
    assert.equal(d.sales.length, 1);
    assert.deepEqual([d.sales[0].id, d.sales[0].invoice, d.sales[0].date, d.sales[0].total], ['s1', 'INV-2026-101', '2026-09-22', 85500]);
    assert.deepEqual([d.products[0].cft, d.customers[0].due, d.customers[0].totalBuy], [228.7, 22300, 239300]);

    await openMenu(page, 'workers');
    await page.click('[data-pay-w="wk1"]');
    assert.equal(await page.textContent('#modalTitle'), 'মজুরি পরিশোধ');
    for (const amount of ['1800.5', '0']) {
      await page.fill('#modalForm [name=amount]', amount);
      await save(page);
      assert.equal((await waitToast(page, 'সঠিক পরিমাণ দিন')).error, true, amount);
    }
    await page.fill('#modalForm [name=amount]', '1000');
    await page.fill('#modalForm [name=note]', 'সাপ্তাহিক');
    await save(page);
    await waitToast(page, 'সংরক্ষণ হয়েছে');
    d = stored();
    assert.equal(d.workers[0].due, 800);
    assert.deepEqual({ ...d.payments[0], id: 0, at: 0 }, { id: 0, at: 0, account: 'cash', ref: '', method: '', type: 'worker', party: 'রফিক মিয়া', date: await page.evaluate(() => today()), amount: 1000, note: 'সাপ্তাহিক' });
    await openMenu(page, 'payments');
    assert.ok((await page.textContent('#content')).includes('শ্রমিককে মজুরি পরিশোধ'));
  });
});

test('the narrowing box finds one customer among 1,200 by a phone typed in Bengali digits', async () => {
  const doc = makeBooks('tenyears', '2026-12-15');
  const target = doc.customers[700];
  const bengali = target.phone.slice(-6).replace(/\d/g, (d) => String.fromCharCode(0x09e6 + Number(d)));
  await withApp(
    async ({ page }) => {
      await page.click('[data-quick="sale"]');
      assert.equal(await page.locator('#modalForm [name=customer] option').count(), doc.customers.length);
      await page.fill('#modalForm [data-narrow="customer"]', bengali);
      const left = await page.$$eval('#modalForm [name=customer] option', (o) => o.map((x) => x.textContent));
      assert.ok(left.includes(target.name), `${target.name} among ${left.length}`);
      assert.ok(left.length < 5, `narrowed to ${left.length}`);
      await page.selectOption('#modalForm [name=customer]', { label: target.name });
      assert.ok((await live(page)).includes(await fmt(page, 'money', target.due)), 'the live line shows the chosen customer\'s due');
    },
    { doc },
  );
});

test('a dialog opened after another was scrolled shows its first field', async () => {
  await withApp(
    async ({ page }) => {
      await openMenu(page, 'products');
      await page.click('[data-edit-p="w1"]');
      await page.evaluate(() => (document.querySelector('.modalbox').scrollTop = 10000));
      assert.ok((await page.evaluate(() => document.querySelector('.modalbox').scrollTop)) > 100, 'the stock dialog scrolls at this size');
      await page.click('#modalClose');
      await page.click('[data-edit-p="w2"]');
      assert.equal(await page.evaluate(() => document.querySelector('.modalbox').scrollTop), 0);
      const first = page.locator('#modalBody input').first();
      assert.equal(await first.evaluate((el) => el === document.activeElement), true);
      assert.ok(await first.isVisible());
      const box = await first.boundingBox();
      assert.ok(box.y >= 0 && box.y + box.height <= 700, `the first field is on screen at ${box.y}`);
    },
    { viewport: { width: 390, height: 700 } },
  );
});
