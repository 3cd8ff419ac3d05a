// The dialog framework and the picture pipeline in Chromium against the real
// host. No page defines a form dialog of its own yet, so a small test form is
// opened through `modal` from the test.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser } from './harness.mjs';
import { answerDialogs, openSignedInApp, waitToast } from './client-helpers.mjs';

let browser, app, host, page;
before(async () => {
  browser = await launchBrowser();
  app = await openSignedInApp(browser);
  ({ host, page } = app);
});
after(async () => {
  await app?.close();
  await browser?.close();
});

const shown = () => page.isVisible('#modal');
const hideToast = () => page.evaluate(() => (document.querySelector('#toast').className = 'toast hidden'));
const stored = () => JSON.parse(host.read('state.json'));

// A stock form: volume taken from the first item, with a picture.
async function openStockDialog() {
  await hideToast();
  await page.evaluate(() => {
    window.saves = 0;
    modal(
      'স্টক থেকে বিক্রয়',
      field('ঘনফুট', 'cft', '', 'number') + imageField('ছবি', 'photo'),
      async (fd) => {
        saves++;
        const item = state.products[0];
        const v = num(fd.get('cft'));
        if (v > num(item.cft)) throw new Error('স্টকে এত কাঠ নেই');
        const image = await fileToDataURL(fd.get('photo'));
        item.cft = num(item.cft) - v;
        if (image) item.image = image;
      },
    );
  });
}
const save = () => page.click('#modalForm button[type="submit"]');

test('a dialog saves, cancels and refuses', async () => {
  const start = await page.evaluate(() => state.products[0].cft);
  await openStockDialog();
  assert.equal(await shown(), true);
  assert.equal(await page.textContent('#modalTitle'), 'স্টক থেকে বিক্রয়');
  await page.fill('#modalForm [name=cft]', '100000');
  await save();
  assert.equal((await waitToast(page, 'স্টকে এত কাঠ নেই')).error, true);
  assert.equal(await shown(), true);
  assert.equal(await page.inputValue('#modalForm [name=cft]'), '100000');
  assert.equal(host.read('state.json'), null, 'nothing written');

  await page.fill('#modalForm [name=cft]', '22.5');
  await page.press('#modalForm [name=cft]', 'Enter');
  await waitToast(page, 'সংরক্ষণ হয়েছে');
  assert.equal(await shown(), false);
  assert.equal(stored().products[0].cft, start - 22.5);

  for (const button of ['#modalCancel', '#modalClose']) {
    await openStockDialog();
    await page.fill('#modalForm [name=cft]', '1');
    await page.click(button);
    assert.equal(await shown(), false, button);
  }
  assert.equal(stored().products[0].cft, start - 22.5);
});

test('the save guard: one change per save, even with a slow or failing write', async () => {
  const start = await page.evaluate(() => state.products[0].cft);
  await openStockDialog();
  await page.fill('#modalForm [name=cft]', '10');
  // A slow host: the first save is still writing while the user presses again.
  let release;
  const gate = new Promise((r) => (release = r));
  await page.route('**/api/state', async (route) => {
    if (route.request().method() !== 'GET') await gate;
    await route.continue();
  });
  await save();
  await page.press('#modalForm [name=cft]', 'Enter');
  await page.dispatchEvent('#modalForm', 'submit');
  release();
  await waitToast(page, 'সংরক্ষণ হয়েছে');
  await page.unroute('**/api/state');
  assert.equal(await page.evaluate(() => saves), 1);
  assert.equal(stored().products[0].cft, start - 10);

  // A failing write: the change is undone, the dialog stays with the entries,
  // and saving again applies it once.
  await openStockDialog();
  await page.fill('#modalForm [name=cft]', '5');
  await page.route('**/api/state', (route) =>
    route.request().method() !== 'GET'
      ? route.fulfill({ status: 500, contentType: 'text/plain; charset=utf-8', body: 'open state.json: disk full\n' })
      : route.continue(),
  );
  await save();
  assert.equal((await waitToast(page, /disk full/)).error, true);
  await page.unroute('**/api/state');
  assert.equal(await shown(), true);
  assert.equal(await page.inputValue('#modalForm [name=cft]'), '5');
  assert.equal(await page.evaluate(() => state.products[0].cft), start - 10);
  await hideToast();
  await save();
  await waitToast(page, 'সংরক্ষণ হয়েছে');
  assert.equal(stored().products[0].cft, start - 15);
});

test('del asks, removes and writes; a failed write brings the record back', async () => {
  const ids = await page.evaluate(() => state.expenses.map((e) => e.id));
  answerDialogs(page, false, { once: true });
  await page.evaluate(() => del('expenses', state.expenses[0].id));
  assert.deepEqual(await page.evaluate(() => state.expenses.map((e) => e.id)), ids);

  await page.route('**/api/state', (route) =>
    route.request().method() !== 'GET' ? route.fulfill({ status: 500, contentType: 'text/plain', body: 'locked\n' }) : route.continue(),
  );
  answerDialogs(
    page,
    (d) => {
      assert.equal(d.message(), 'এই তথ্য মুছবেন?');
      return true;
    },
    { once: true },
  );
  await page.evaluate((id) => del('expenses', id), ids[0]);
  assert.equal((await waitToast(page, /locked/)).error, true);
  assert.deepEqual(await page.evaluate(() => state.expenses.map((e) => e.id)), ids);
  await page.unroute('**/api/state');

  answerDialogs(page, true, { once: true });
  await page.evaluate((id) => del('expenses', id), ids[0]);
  await waitToast(page, 'মুছে ফেলা হয়েছে');
  assert.deepEqual(stored().expenses.map((e) => e.id), ids.slice(1));
});

// Draws a test picture in the page and returns it as a File.
const MAKE_PICTURE = `async ({ w, h, type, transparent, padTo }) => {
  const c = document.createElement('canvas');
  c.width = w; c.height = h;
  const g = c.getContext('2d');
  if (!transparent) { g.fillStyle = '#3a7'; g.fillRect(0, 0, w, h); }
  else { g.fillStyle = 'rgba(255,255,255,1)'; g.fillRect(0, 0, w / 4, h / 4); }
  const blob = await new Promise((r) => c.toBlob(r, type));
  const parts = [blob];
  if (padTo) parts.push(new Uint8Array(padTo - blob.size));
  return new File(parts, 'p', { type });
}`;

async function convert(spec, maxSide) {
  return page.evaluate(
    async ([make, spec, maxSide]) => {
      const file = await eval(make)(spec);
      try {
        const url = await (maxSide ? fileToDataURL(file, maxSide, 0.88) : fileToDataURL(file));
        const img = new Image();
        img.src = url;
        await img.decode();
        const c = document.createElement('canvas');
        c.width = img.naturalWidth;
        c.height = img.naturalHeight;
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        const px = Array.from(g.getImageData(c.width - 1, c.height - 1, 1, 1).data);
        return { prefix: url.slice(0, 23), w: img.naturalWidth, h: img.naturalHeight, corner: px, size: file.size };
      } catch (e) {
        return { error: e.message, size: file.size };
      }
    },
    [MAKE_PICTURE, spec, maxSide],
  );
}

test('pictures become JPEG data URLs of at most 960 pixels; bad files are refused', async () => {
  const cases = [
    [{ w: 4000, h: 3000, type: 'image/jpeg' }, 960, 720],
    [{ w: 800, h: 600, type: 'image/png' }, 800, 600],
    [{ w: 960, h: 960, type: 'image/webp' }, 960, 960],
    [{ w: 1000, h: 3001, type: 'image/png' }, 320, 960],
  ];
  for (const [spec, w, h] of cases) {
    const r = await convert(spec);
    assert.equal(r.prefix, 'data:image/jpeg;base64,', JSON.stringify(spec));
    assert.deepEqual([r.w, r.h], [w, h], JSON.stringify(spec));
  }
  const logo = await convert({ w: 3000, h: 1500, type: 'image/png' }, 720);
  assert.deepEqual([logo.w, logo.h], [720, 360]);

  // Transparent areas come out black: nothing is painted under the picture.
  const clear = await convert({ w: 400, h: 400, type: 'image/png', transparent: true });
  assert.ok(clear.corner.slice(0, 3).every((v) => v < 16), `corner ${clear.corner}`);

  const limit = 12 * 1024 * 1024;
  const exact = await convert({ w: 64, h: 64, type: 'image/jpeg', padTo: limit });
  assert.equal(exact.size, limit);
  assert.equal(exact.prefix, 'data:image/jpeg;base64,');
  const over = await convert({ w: 64, h: 64, type: 'image/jpeg', padTo: limit + 1 });
  assert.equal(over.error, 'ছবির সাইজ ১২MB-এর কম দিন');

  const broken = await page.evaluate(() =>
    fileToDataURL(new File([new Uint8Array([0xff, 0xd8, 0xff, 0, 1, 2, 3])], 'x.jpg', { type: 'image/jpeg' })).catch((e) => e.message),
  );
  assert.equal(broken, 'ছবিটি সঠিক নয়');
  assert.equal(await page.evaluate(() => fileToDataURL(new File([], 'empty.jpg', { type: 'image/jpeg' }))), '');
});

test('through the dialog: the preview shows the chosen file, the stored picture is scaled, a PDF is refused', async () => {
  const jpeg = await page.evaluate(async (make) => {
    const file = await eval(make)({ w: 4000, h: 3000, type: 'image/jpeg' });
    return Array.from(new Uint8Array(await file.arrayBuffer()));
  }, MAKE_PICTURE);
  await openStockDialog();
  await page.fill('#modalForm [name=cft]', '0');
  await page.setInputFiles('#modalForm [name=photo]', { name: 'a.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4\n') });
  await save();
  assert.equal((await waitToast(page, 'শুধু ছবি দিন')).error, true);
  assert.equal(await shown(), true);

  await page.setInputFiles('#modalForm [name=photo]', { name: 'photo.jpg', mimeType: 'image/jpeg', buffer: Buffer.from(jpeg) });
  await page.waitForFunction(() => document.querySelector('#modal .image-preview').src.startsWith('blob:'));
  await hideToast();
  await save();
  await waitToast(page, 'সংরক্ষণ হয়েছে');
  // Desktop mode keeps the picture beside the books, named by its content.
  const image = stored().products[0].image;
  assert.match(image, /^pictures\/[0-9a-f]{64}\.jpg$/);
  assert.ok(fs.readFileSync(path.join(host.dataDir, image)).subarray(0, 3).equals(Buffer.from([0xff, 0xd8, 0xff])));
  const size = await page.evaluate(async (src) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    return [img.naturalWidth, img.naturalHeight];
  }, image);
  assert.deepEqual(size, [960, 720]);
});
