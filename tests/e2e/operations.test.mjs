// Yards, timber stock, log purchases and sawing batches in Chromium against
// the real host: pages drawn from documents put on disk, each dialog saved,
// refused and cancelled with state.json read back, pictures through a real
// canvas, a write that fails once, and the dashboard and quick actions.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { answerDialogs, fileSignedInApp, useDocument, waitToast } from './client-helpers.mjs';

let host, page;
const app = fileSignedInApp({ context: { viewport: { width: 1280, height: 800 } } }, (opened) => ({ host, page } = opened));

const stored = () => JSON.parse(host.read('state.json'));
const shown = () => page.isVisible('#modal');
const hideToast = () => page.evaluate(() => (document.querySelector('#toast').className = 'toast hidden'));
const save = () => page.click('#modalForm button[type="submit"]');
const title = () => page.textContent('#modalTitle');
const demo = () => page.evaluate(() => seed());

// Saves the open dialog and waits for its toast, which names the account
// when the money went elsewhere than the drawer (the demo's logs are paid
// from the bank).
async function saveAndWait(expected = /^সংরক্ষণ হয়েছে( — .+)?$/) {
  await hideToast();
  await save();
  return waitToast(page, expected);
}

async function fill(values) {
  for (const [name, value] of Object.entries(values)) {
    const sel = `#modalForm [name="${name}"]`;
    if ((await page.getAttribute(sel, 'type')) === null) await page.selectOption(sel, { label: value });
    else await page.fill(sel, String(value));
  }
}

// A PNG of the given size drawn in the page, for the file choosers.
async function pngFile(width, height, colour = '#b45309') {
  const b64 = await page.evaluate(([w, h, c]) => {
    const canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = c;
    ctx.fillRect(0, 0, w, h);
    return canvas.toDataURL('image/png').split(',')[1];
  }, [width, height, colour]);
  return { name: 'photo.png', mimeType: 'image/png', buffer: Buffer.from(b64, 'base64') };
}

// Natural size of a stored picture, decoded by the browser.
const pictureSize = (src) =>
  page.evaluate((s) => new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve([img.naturalWidth, img.naturalHeight]);
    img.onerror = reject;
    img.src = s;
  }), src);

describe('pages from documents on disk', () => {
  test('empty, demo and edge documents', async () => {
    const count = () => page.evaluate(() => ({
      rows: document.querySelectorAll('#content .tablewrap tbody tr').length,
      heads: document.querySelectorAll('#content .tablewrap thead th').length,
      cards: document.querySelectorAll('#content .cards-list > .stock-card').length,
      lists: document.querySelectorAll('#content .cards-list').length,
    }));
    const pages = [
      ['yards', { rows: 0, heads: 7, cards: 0, lists: 0 }, { rows: 3, heads: 7, cards: 0, lists: 0 }],
      ['products', { rows: 0, heads: 0, cards: 0, lists: 1 }, { rows: 0, heads: 0, cards: 3, lists: 1 }],
      ['logs', { rows: 0, heads: 0, cards: 0, lists: 1 }, { rows: 0, heads: 0, cards: 3, lists: 1 }],
      ['production', { rows: 0, heads: 10, cards: 0, lists: 0 }, { rows: 3, heads: 10, cards: 0, lists: 0 }],
    ];
    await useDocument(app, { version: 2, settings: {} });
    for (const [id, empty] of pages) {
      await page.click(`#sidebar [data-page="${id}"]`);
      assert.deepEqual(await count(), empty, `${id}, empty document`);
    }
    await useDocument(app, await demo());
    for (const [id, , full] of pages) {
      await page.click(`#sidebar [data-page="${id}"]`);
      assert.deepEqual(await count(), full, `${id}, demo document`);
    }

    // An item exactly at the threshold is drawn as low, one above it is not.
    const doc = await demo();
    doc.settings.lowStock = 80;
    doc.products[1].cft = 80;
    doc.products[2].cft = 81;
    await useDocument(app, doc, 'products');
    const looks = await page.evaluate(() => [...document.querySelectorAll('#content .stock-card')].map((c) => [
      c.classList.contains('low'), c.querySelector('.tag').textContent, getComputedStyle(c).borderTopColor,
    ]));
    assert.deepEqual(looks.slice(1), [[true, 'LOW', 'rgba(34, 211, 238, 0.45)'], [false, 'STOCK', looks[0][2]]]);
    assert.equal(page.errors.length, 0, String(page.errors));
  });
});

describe('yard and timber stock dialogs', () => {
  test('a yard is added, refused, edited, cancelled and deleted', async () => {
    await useDocument(app, await demo(), 'yards');
    await page.click('#pageActions #addYard');
    assert.equal(await title(), 'নতুন ইয়ার্ড/গুদাম');
    await fill({ name: 'দক্ষিণ ইয়ার্ড', location: 'নদীর পাড়', manager: 'করিম', capacity: '-5', status: 'বন্ধ' });
    assert.equal((await saveAndWait('ঋণাত্মক সংখ্যা দেওয়া যাবে না')).error, true);
    assert.equal(await shown(), true);
    assert.equal(await page.inputValue('#modalForm [name=name]'), 'দক্ষিণ ইয়ার্ড', 'the entries stay');
    assert.equal(stored().yards.length, 3, 'nothing written');
    await fill({ capacity: '1500.5' });
    await saveAndWait();
    assert.equal(await shown(), false);
    const yard = stored().yards[0];
    assert.deepEqual({ ...yard, id: 0 }, { id: 0, name: 'দক্ষিণ ইয়ার্ড', location: 'নদীর পাড়', manager: 'করিম', capacity: 1500.5, status: 'বন্ধ' });
    assert.equal(await page.textContent('#content tbody tr:first-child .tag.warn'), 'বন্ধ');

    await page.click(`#content [data-edit-y="${yard.id}"]`);
    assert.equal(await title(), 'ইয়ার্ড/গুদাম সম্পাদনা');
    await fill({ manager: 'রহিম' });
    await page.click('#modalCancel');
    assert.equal(stored().yards[0].manager, 'করিম', 'cancel saves nothing');
    await page.click(`#content [data-edit-y="${yard.id}"]`);
    await fill({ manager: 'রহিম' });
    await saveAndWait();
    assert.deepEqual(stored().yards.map((y) => [y.id, y.manager]).slice(0, 2), [[yard.id, 'রহিম'], ['y1', 'ম্যানেজার']]);

    // Deleting the store leaves its items naming it.
    answerDialogs(page, true, { once: true });
    await page.click('#content [data-del-y="y2"]');
    await waitToast(page, 'মুছে ফেলা হয়েছে');
    const after = stored();
    assert.deepEqual(after.yards.map((y) => y.id), [yard.id, 'y1', 'y3']);
    assert.deepEqual(after.products.map((p) => p.yard), Array(3).fill('প্রস্তুত কাঠ গুদাম'));
  });

  test('the item picture: a photo becomes a JPEG; the remove box alone empties it; box and file keep the file', async () => {
    await useDocument(app, await demo(), 'products');
    await page.click('#pageActions #addProduct');
    assert.equal(await title(), 'প্রস্তুত কাঠ যোগ');
    await fill({ code: 'SAL-1', name: 'শাল খুঁটি', category: 'শাল', cft: '12.5', pieces: '4' });
    await page.setInputFiles('#modalForm [name=imageFile]', await pngFile(1600, 1200));
    await saveAndWait();
    let item = stored().products[0];
    assert.equal(item.name, 'শাল খুঁটি');
    assert.equal(item.yard, 'প্রধান স মিল ইয়ার্ড', 'the first yard by default');
    // Desktop mode keeps the picture beside the books, named by its content.
    assert.match(item.image, /^pictures\/[0-9a-f]{64}\.jpg$/);
    assert.deepEqual(await pictureSize(item.image), [960, 720]);
    assert.equal(await page.getAttribute('#content .stock-card:first-child .product-thumb', 'src'), item.image);

    await page.click(`#content [data-edit-p="${item.id}"]`);
    await page.check('#modalForm [name=removeImage]');
    await page.setInputFiles('#modalForm [name=imageFile]', await pngFile(300, 200, '#1d4ed8'));
    await saveAndWait();
    const replaced = stored().products[0].image;
    assert.match(replaced, /^pictures\/[0-9a-f]{64}\.jpg$/);
    assert.notEqual(replaced, item.image);
    assert.deepEqual(await pictureSize(replaced), [300, 200]);

    await page.click(`#content [data-edit-p="${item.id}"]`);
    await page.check('#modalForm [name=removeImage]');
    await saveAndWait();
    item = stored().products[0];
    assert.equal(item.image, '');
    assert.equal(await page.getAttribute('#content .stock-card:first-child .product-thumb', 'src'), 'sawmill-icon.svg');

    // A file that is not a picture stops the save, nothing changes.
    await page.click(`#content [data-edit-p="${item.id}"]`);
    await fill({ cft: '99' });
    await page.setInputFiles('#modalForm [name=imageFile]', { name: 'note.txt', mimeType: 'text/plain', buffer: Buffer.from('x') });
    assert.equal((await saveAndWait('শুধু ছবি দিন')).error, true);
    assert.equal(stored().products[0].cft, 12.5);
    await page.click('#modalClose');
  });
});

describe('log purchases', () => {
  test('a purchase is saved, refused and cancelled; edits and deletions leave the supplier alone', async () => {
    const doc = await demo();
    await useDocument(app, doc, 'logs');
    const sp1 = doc.suppliers[0];
    await page.click('#pageActions #addLog');
    assert.equal(await title(), 'নতুন গাছ/লগ ক্রয়');
    await fill({ cft: '185', rate: '2200', paid: '342000', logs: '12', vehicle: '' });
    await page.click('#modalCancel');
    assert.equal(host.read('state.json'), JSON.stringify(doc), 'cancel writes nothing');

    await page.click('#pageActions #addLog');
    await fill({ cft: '185', rate: '2200', paid: '-1' });
    assert.equal((await saveAndWait('ঋণাত্মক সংখ্যা দেওয়া যাবে না')).error, true);
    assert.equal(host.read('state.json'), JSON.stringify(doc), 'a refusal writes nothing');
    await fill({ paid: '342000' });
    await saveAndWait();
    let s = stored();
    assert.deepEqual(
      [s.logs[0].invoice, s.logs[0].supplier, s.logs[0].total, s.logs[0].paid, s.logs[0].due],
      [`LOG-${new Date().getFullYear()}-104`, sp1.name, 407000, 342000, 65000],
    );
    assert.deepEqual([s.suppliers[0].totalPurchase, s.suppliers[0].due], [sp1.totalPurchase + 407000, sp1.due + 65000]);
    const dueLine = await page.evaluate(() => [...document.querySelectorAll('#content .stock-card:first-child .small')].pop().textContent);
    assert.equal(dueLine, 'বাকি ৬৫,০০০ ৳ • ', 'an empty vehicle leaves the separator');
    const id = s.logs[0].id;

    await page.click(`#content [data-edit-log="${id}"]`);
    assert.equal(await title(), 'গাছ/লগ ক্রয় সম্পাদনা');
    await fill({ cft: '300', supplier: doc.suppliers[1].name });
    await saveAndWait();
    s = stored();
    assert.deepEqual([s.logs[0].total, s.logs[0].due, s.logs[0].supplier], [660000, 318000, doc.suppliers[1].name]);
    assert.deepEqual(s.suppliers.map((x) => [x.totalPurchase, x.due]), [[sp1.totalPurchase + 407000, sp1.due + 65000], ...doc.suppliers.slice(1).map((x) => [x.totalPurchase, x.due])]);

    answerDialogs(page, true, { once: true });
    await page.click(`#content [data-del-log="${id}"]`);
    await waitToast(page, 'মুছে ফেলা হয়েছে');
    const gone = stored();
    assert.deepEqual(gone.logs.map((l) => l.id), ['l1', 'l2', 'l3']);
    assert.deepEqual(gone.suppliers, s.suppliers);
  });

  test('the purchase picture goes through the same pipeline', async () => {
    await useDocument(app, await demo(), 'logs');
    await page.click(`#content [data-edit-log="l2"]`);
    await page.check('#modalForm [name=removeImage]');
    await page.setInputFiles('#modalForm [name=imageFile]', await pngFile(500, 2000));
    await saveAndWait();
    const image = stored().logs[1].image;
    assert.match(image, /^pictures\/[0-9a-f]{64}\.jpg$/);
    assert.deepEqual(await pictureSize(image), [240, 960]);
    await page.click(`#content [data-edit-log="l2"]`);
    await page.check('#modalForm [name=removeImage]');
    await saveAndWait();
    assert.equal(stored().logs[1].image, '');
  });
});

describe('sawing batches', () => {
  test('a new batch adds stock; an edit and a deletion do not', async () => {
    const doc = await demo();
    doc.products[0].cft = 100;
    doc.products[0].pieces = 20;
    await useDocument(app, doc, 'production');
    await page.click('#pageActions #addProd');
    assert.equal(await title(), 'নতুন চেরাই/উৎপাদন ব্যাচ');
    assert.equal(await page.inputValue('#modalForm [name=batch]'), 'BATCH-004');
    await fill({ outputCft: '88', pieces: '58', inputCft: '-120' });
    assert.equal((await saveAndWait('ঋণাত্মক সংখ্যা দেওয়া যাবে না')).error, true);
    await fill({ inputCft: '120' });
    await saveAndWait();
    let s = stored();
    assert.deepEqual([s.products[0].cft, s.products[0].pieces], [188, 78]);
    const id = s.production[0].id;
    assert.equal(s.production[0].batch, 'BATCH-004');

    await page.click(`#content [data-edit-pr="${id}"]`);
    assert.equal(await title(), 'চেরাই ব্যাচ সম্পাদনা');
    await fill({ outputCft: '90' });
    await saveAndWait();
    s = stored();
    assert.equal(s.production[0].outputCft, 90);
    assert.deepEqual([s.products[0].cft, s.products[0].pieces], [188, 78]);

    answerDialogs(page, true, { once: true });
    await page.click('#content [data-del-pr="pr2"]');
    await waitToast(page, 'মুছে ফেলা হয়েছে');
    s = stored();
    assert.deepEqual(s.production.map((b) => b.batch), ['BATCH-004', 'BATCH-001', 'BATCH-003']);
    assert.deepEqual([s.products[0].cft, s.products[0].pieces], [188, 78]);
    // Three batches again, but BATCH-004 is taken: the next free number.
    await page.click('#pageActions #addProd');
    assert.equal(await page.inputValue('#modalForm [name=batch]'), 'BATCH-005');
    await page.click('#modalClose');
  });
});

test('an edit naming a record that is gone stores the first option and moves nothing; cancel saves nothing', async () => {
  const doc = await demo();
  doc.logs[0].supplier = 'চলে গেছে';
  doc.production[0].product = 'নেই';
  doc.products[0].yard = 'পুরনো';
  doc.products[0].grade = 'Z';
  const cases = [
    ['logs', '[data-edit-log="l1"]', (d) => d.logs[0].supplier, doc.suppliers[0].name],
    ['production', '[data-edit-pr="pr1"]', (d) => d.production[0].product, doc.products[0].name],
    ['products', '[data-edit-p="w1"]', (d) => [d.products[0].yard, d.products[0].grade], [doc.yards[0].name, 'A']],
  ];
  for (const [pageId, button, read, expected] of cases) {
    await useDocument(app, doc, pageId);
    await page.click(`#content ${button}`);
    await page.fill('#modalForm [name="cft"], #modalForm [name="outputCft"]', '7');
    await page.click('#modalCancel');
    assert.equal(host.read('state.json'), JSON.stringify(doc), `${pageId}: cancel writes nothing`);
    await page.click(`#content ${button}`);
    await saveAndWait();
    const s = stored();
    assert.deepEqual(read(s), expected, pageId);
    assert.deepEqual(s.suppliers, doc.suppliers, `${pageId}: no supplier changed`);
    if (pageId !== 'products') assert.deepEqual(s.products, doc.products, `${pageId}: no stock changed`);
  }
});

test('a write that fails once changes the document exactly once', async () => {
  const failOnce = async () => {
    let failed = false;
    await page.route('**/api/state', (route) => {
      if (route.request().method() !== 'GET' && !failed) {
        failed = true;
        return route.fulfill({ status: 500, contentType: 'text/plain; charset=utf-8', body: 'disk full\n' });
      }
      return route.continue();
    });
  };
  const cases = [
    {
      name: 'purchase',
      open: () => page.click('#pageActions #addLog'),
      page: 'logs',
      values: { cft: '10', rate: '100', paid: '400' },
      figure: (d) => [d.suppliers[0].totalPurchase, d.suppliers[0].due],
      expected: (d) => [d.suppliers[0].totalPurchase + 1000, d.suppliers[0].due + 600],
    },
    {
      name: 'batch',
      open: () => page.click('#pageActions #addProd'),
      page: 'production',
      values: { outputCft: '0.1', pieces: '3' },
      figure: (d) => [d.products[0].cft, d.products[0].pieces],
      expected: (d) => [Math.round((d.products[0].cft + 0.1) * 1000) / 1000, d.products[0].pieces + 3],
    },
  ];
  for (const c of cases) {
    const doc = await demo();
    await useDocument(app, doc, c.page);
    await c.open();
    await fill(c.values);
    await failOnce();
    assert.equal((await saveAndWait(/disk full/)).error, true, c.name);
    assert.equal(await shown(), true, c.name);
    assert.deepEqual(await page.evaluate(`(${c.figure})(state)`), c.figure(doc), `${c.name}: memory as before`);
    assert.equal(host.read('state.json'), JSON.stringify(doc), `${c.name}: disk as before`);
    await saveAndWait();
    await page.unroute('**/api/state');
    assert.deepEqual(c.figure(stored()), c.expected(doc), `${c.name}: applied once`);
    assert.equal(stored()[c.page].length, 4, c.name);
  }
});

test('the dashboard and quick actions open the new purchase and batch dialogs', async () => {
  await useDocument(app, await demo());
  const cases = [
    ['#pageActions [data-act="log"]', 'নতুন গাছ/লগ ক্রয়'],
    ['#pageActions [data-act="prod"]', 'নতুন চেরাই/উৎপাদন ব্যাচ'],
    ['[data-quick="purchase"]', 'নতুন গাছ/লগ ক্রয়'],
  ];
  for (const [button, expected] of cases) {
    await page.click('#sidebar [data-page="dashboard"]');
    await page.click(button);
    assert.equal(await shown(), true, button);
    assert.equal(await title(), expected, button);
    await page.click('#modalCancel');
  }
  // Saved from the dashboard, the dialog returns to a redrawn dashboard.
  await page.click('#pageActions [data-act="log"]');
  await fill({ cft: '10', rate: '100' });
  await saveAndWait();
  assert.equal(await page.textContent('#pageTitle'), 'ড্যাশবোর্ড');
  assert.equal(stored().logs.length, 4);
  assert.equal(page.errors.length, 0, String(page.errors));
});
