// Desktop saves send the change, not the books: a JSON Patch on the revision
// the window holds, against the fake host (which applies it as RFC 6902
// says); the whole document only where the host holds another one, for a
// host from before patches, and after a patch that does not apply.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { withApp, fakeHost, DESKTOP_URL } from './storage-fakes.mjs';

const plank = fs.readFileSync(new URL('../host/fixtures/plank.jpg', import.meta.url));
const dataURL = (bytes) => 'data:image/jpeg;base64,' + bytes.toString('base64');

// Books as the app stores them (nothing for start-up to repair), with
// enough sales that the whole document is far larger than one sale.
function books(sales = 300) {
  const settings = { businessName: 'মিল', tagline: '', address: '', owner: '', phone: '', whatsapp: '', email: '', website: '', tradeLicense: '', invoiceNote: '', logo: '', lowStock: 50, theme: 'dark' };
  const doc = { version: 2, settings, yards: [], suppliers: [], logs: [], production: [], workers: [], wages: [], payments: [], expenses: [] };
  doc.products = [{ id: 'w1', name: 'সেগুন', cft: 500, pieces: 100, saleRate: 2000, image: '' }];
  doc.customers = [{ id: 'c1', name: 'রহিম', totalBuy: 0, due: 0 }];
  doc.sales = Array.from({ length: sales }, (_, i) => ({ id: `s${i}`, invoice: `INV-2026-${101 + i}`, customer: 'রহিম', product: 'সেগুন', cft: 1, total: 2000 }));
  return doc;
}

const SALE = `commitChange(() => applySale(state, { date: "2026-10-01", customer: "রহিম", product: "সেগুন", pieces: "2", cft: "5", rate: "2000", paid: "4000" }))`;
const writes = (host) => host.requests.filter((r) => r.path === '/api/state' && r.method !== 'GET').map((r) => r.method);
const stored = (host) => JSON.parse(host.files['state.json']);

describe('desktop changes go as patches', () => {
  test('a sale sends one small patch on the revision held, and the host ends with the books in the page', async () => {
    const host = fakeHost({ 'state.json': JSON.stringify(books()) });
    await withApp({ url: DESKTOP_URL, host }, async (app) => {
      const first = host.etag('state.json');
      await app.run(SALE);
      await app.run(SALE);
      const [one, two] = host.requests.filter((r) => r.method !== 'GET');
      assert.deepEqual([one.method, two.method], ['PATCH', 'PATCH']);
      assert.equal(one.headers['Content-Type'], 'application/json-patch+json');
      assert.deepEqual([one.headers['If-Match'], two.headers['If-Match']], [first, '"r2"']);
      assert.deepEqual(JSON.parse(one.body).map((o) => `${o.op} ${o.path}`), [
        'replace /products/0/cft',
        'replace /products/0/pieces',
        'replace /customers/0/totalBuy',
        'replace /customers/0/due',
        'add /customers/0/lastBuy',
        'add /sales/0',
      ]);
      assert.ok(one.body.length < 600, `${one.body.length} bytes`);
      assert.deepEqual(stored(host), app.json('state'));
      assert.equal(stored(host).sales.length, 302);
      assert.equal(app.run('stateRevision'), '"r3"');
    });
  });

  test('a host from before patches gets the whole document on the same revision, from then on at once', async () => {
    const host = fakeHost({ 'state.json': JSON.stringify(books()) });
    host.patch = false;
    await withApp({ url: DESKTOP_URL, host }, async (app) => {
      await app.run(SALE);
      await app.run(SALE);
      const sent = host.requests.filter((r) => r.method !== 'GET');
      assert.deepEqual(sent.map((r) => `${r.method} ${r.headers['If-Match']}`), ['PATCH "r1"', 'POST "r1"', 'POST "r2"']);
      assert.deepEqual(stored(host), app.json('state'));
      assert.equal(stored(host).sales.length, 302);
    });
  });

  test('a patch the host says does not apply: the window reads the books again and stores the change on them whole', async () => {
    const host = fakeHost({ 'state.json': JSON.stringify(books()) });
    await withApp({ url: DESKTOP_URL, host }, async (app) => {
      await app.run(SALE);
      // The host's books differ from the page's under the same revision (as
      // after a fault): the item has lost a field the page still has.
      const changed = stored(host);
      delete changed.products[0].pieces;
      changed.expenses.push({ id: 'e1', amount: 7 });
      host.files['state.json'] = JSON.stringify(changed);
      await app.run('commitChange(() => { state.products[0].pieces = 50; })');
      assert.deepEqual(writes(host), ['PATCH', 'PATCH', 'POST']);
      assert.equal(stored(host).products[0].pieces, 50);
      assert.deepEqual(stored(host).expenses, [{ id: 'e1', amount: 7 }], 'nothing of the host\'s books is lost');
      assert.deepEqual(app.json('state'), stored(host));
    });
  });

  for (const [why, files, expected] of [
    ['no stored books (the demo shows)', {}, ['POST', 'PATCH']],
    ['books start-up had to repair', { 'state.json': JSON.stringify({ version: 2, settings: { businessName: 'মিল' }, products: [{ id: 'w1', name: 'সেগুন', cft: 9 }] }) }, ['POST', 'PATCH']],
    ['books as stored, nothing changed', { 'state.json': JSON.stringify(books(3)) }, ['PATCH', 'PATCH']],
  ]) {
    test(`the first change goes whole when the host holds other books than the page: ${why}`, async () => {
      const host = fakeHost(files);
      await withApp({ url: DESKTOP_URL, host }, async (app) => {
        await app.run('commitChange(() => { state.settings.owner = "করিম"; })');
        await app.run('commitChange(() => { state.settings.owner = "রহিম"; })');
        assert.deepEqual(writes(host), expected);
        assert.deepEqual(stored(host), app.json('state'));
      });
    });
  }

  test('a change that changes nothing writes nothing', async () => {
    const host = fakeHost({ 'state.json': JSON.stringify(books(3)) });
    await withApp({ url: DESKTOP_URL, host }, async (app) => {
      await app.run('commitChange(() => state.sales.map((s) => s.total))');
      assert.deepEqual(writes(host), []);
    });
  });
});

describe('pictures on the patch path', () => {
  test('a new picture goes to the host and the patch carries its name only', async () => {
    const host = fakeHost({ 'state.json': JSON.stringify(books(3)) });
    await withApp({ url: DESKTOP_URL, host }, async (app) => {
      await app.run(`commitChange(() => {
        state.products.unshift({ id: "w2", name: "শাল", image: ${JSON.stringify(dataURL(plank))} });
        state.settings.logo = ${JSON.stringify(dataURL(plank))};
      })`);
      const patch = host.requests.find((r) => r.method === 'PATCH');
      assert.ok(!patch.body.includes('data:image'), 'no picture inside the patch');
      assert.equal(host.uploads, 1);
      const name = Object.keys(host.pictures)[0];
      assert.deepEqual([stored(host).products[0].image, stored(host).settings.logo], [name, name]);
      assert.deepEqual(stored(host), app.json('state'));
    });
  });

  test('the first save of old books moves every picture out, showing how far it has got', async () => {
    const doc = books(3);
    // Distinct pictures: a different comment segment in each.
    const picture = (n) => Buffer.concat([plank.subarray(0, 2), Buffer.from([0xff, 0xfe, 0x00, 0x03, n]), plank.subarray(2)]);
    doc.logs = Array.from({ length: 3 }, (_, i) => ({ id: `l${i}`, image: dataURL(picture(i)) }));
    const host = fakeHost({ 'state.json': JSON.stringify(doc) });
    await withApp({ url: DESKTOP_URL, host }, async (app) => {
      // Every text the toast shows, in order.
      app.run('window.shown = []; new MutationObserver((rs) => { for (const r of rs) for (const n of r.addedNodes) shown.push(n.textContent); }).observe(document.getElementById("toast"), { childList: true });');
      await app.run('commitChange(() => { state.settings.owner = "করিম"; })');
      assert.deepEqual(app.json('shown'), ['ছবি সরানো হচ্ছে ১/৩', 'ছবি সরানো হচ্ছে ২/৩', 'ছবি সরানো হচ্ছে ৩/৩']);
      assert.deepEqual(writes(host), ['PATCH']);
      assert.ok(stored(host).logs.every((l) => /^pictures\//.test(l.image)));
      assert.deepEqual(stored(host), app.json('state'));
      await app.run('commitChange(() => { state.settings.owner = "রহিম"; })');
      assert.equal(host.uploads, 3, 'moved once');
    });
  });
});
