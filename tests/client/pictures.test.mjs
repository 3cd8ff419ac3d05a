// Pictures kept beside the books: in desktop mode every JPEG data URL of
// the document is posted to the host before the document is written, and
// backups carry the pictures inside again. The host is the fake of
// storage-fakes.mjs; the pictures are real JPEG bytes.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import { withApp, fakeHost, settle, DESKTOP_URL, BROWSER_URL } from './storage-fakes.mjs';

const plank = fs.readFileSync(new URL('../host/fixtures/plank.jpg', import.meta.url));
// A second, different picture: one byte of the coded data changed.
const plank2 = Buffer.from(plank);
plank2[plank2.length - 20] ^= 0x01;
// A third: the transit pass's photo.
const plank3 = Buffer.from(plank);
plank3[plank3.length - 21] ^= 0x01;
const dataURL = (bytes) => 'data:image/jpeg;base64,' + bytes.toString('base64');
const nameOf = (bytes) => `pictures/${createHash('sha256').update(bytes).digest('hex')}.jpg`;

const PNG_URL = 'data:image/png;base64,iVBORw0KGgo=';
const CUT_URL = dataURL(plank.subarray(0, 300));

function books() {
  return {
    version: 2,
    settings: { businessName: 'মিল', logo: dataURL(plank2) },
    products: [
      { id: 'w1', name: 'সেগুন', image: dataURL(plank) },
      { id: 'w2', name: 'মেহগনি', image: 'sample-timber-2.svg' },
      { id: 'w3', name: 'গামারি', image: PNG_URL },
    ],
    logs: [
      { id: 'l1', wood: 'সেগুন', image: dataURL(plank) },
      { id: 'l2', wood: 'শাল', image: CUT_URL, pass: { number: 'TP-1', image: dataURL(plank3) } },
      { id: 'l3', wood: 'কড়ই', image: '' },
    ],
    sales: [],
  };
}

const posts = (host, path) => host.requests.filter((r) => r.method === 'POST' && r.path === path);

describe('desktop saves move pictures out', () => {
  test('each distinct JPEG is posted once, in order, and the document keeps its name', async () => {
    const host = fakeHost({ 'state.json': JSON.stringify(books()) });
    await withApp({ url: DESKTOP_URL, host }, async (app) => {
      assert.equal(posts(host, '/api/pictures').length, 0, 'start-up moves nothing');
      await app.run('commitChange(() => { state.settings.owner = "করিম"; })');
      const uploads = posts(host, '/api/pictures');
      // Document order: the items, each purchase's picture and then its pass's photo, the logo.
      assert.deepEqual(uploads.map((r) => [plank, plank3, plank2].findIndex((b) => Buffer.from(r.body).equals(b))), [0, 1, 2]);
      assert.equal(uploads[0].headers['Content-Type'], 'image/jpeg');

      const saved = JSON.parse(host.files['state.json']);
      assert.deepEqual(
        [saved.products.map((p) => p.image), saved.logs.map((l) => l.image), saved.settings.logo],
        // Pictures the host would not take (not a JPEG, cut short) stay inside.
        [[nameOf(plank), 'sample-timber-2.svg', PNG_URL], [nameOf(plank), CUT_URL, ''], nameOf(plank2)],
      );
      assert.equal(saved.logs[1].pass.image, nameOf(plank3), 'old books\' pass photo is moved like their other pictures');
      assert.equal(saved.settings.owner, 'করিম');
      assert.deepEqual(app.json('state'), saved, 'the document in memory holds the names too');

      // The next save posts nothing again.
      await app.run('commitChange(() => { state.settings.owner = "রহিম"; })');
      assert.equal(posts(host, '/api/pictures').length, 3);
    });
  });

  test('a pass photo a change puts in is posted and the patch carries its name', async () => {
    const photo = JSON.stringify(dataURL(plank3));
    const cases = [
      ['a purchase written whole', `state.logs.unshift({ id: 'l9', wood: 'শাল', image: '', pass: { number: 'TP-9', image: ${photo} } })`, 0],
      ['a pass written whole', `state.logs[2].pass = { number: 'TP-9', image: ${photo} }`, 2],
      ['a pass given a photo', `state.logs[1].pass.image = ${photo}`, 1],
    ];
    for (const [what, write, at] of cases) {
      const host = fakeHost({ 'state.json': JSON.stringify({ ...books(), logs: books().logs.map((l) => ({ ...l, pass: l.pass && { ...l.pass, image: '' } })) }) });
      await withApp({ url: DESKTOP_URL, host }, async (app) => {
        await app.run('commitChange(() => {})');
        const before = posts(host, '/api/pictures').length;
        await app.run(`commitChange(() => { ${write}; })`);
        const uploads = posts(host, '/api/pictures').slice(before);
        assert.equal(uploads.length, 1, what);
        assert.ok(Buffer.from(uploads[0].body).equals(plank3), what);
        const sent = host.requests.filter((r) => r.path === '/api/state').map((r) => String(r.body)).join('');
        assert.ok(!sent.includes(plank3.toString('base64').slice(-200)), `${what}: the photo is not sent with the books`);
        assert.equal(JSON.parse(host.files['state.json']).logs[at].pass.image, nameOf(plank3), what);
        assert.equal(app.json('state').logs[at].pass.image, nameOf(plank3), what);
      });
    }
  });

  test('a failed upload stops the save and changes nothing', async () => {
    for (const from of [0, 1]) {
      const host = fakeHost({ 'state.json': JSON.stringify(books()) });
      await withApp({ url: DESKTOP_URL, host }, async (app) => {
        const before = app.json('state');
        host.refusePictures = { from, text: 'create pictures: No space left on device' };
        await assert.rejects(
          app.run(`commitChange(() => { state.products[1].image = ${JSON.stringify(dataURL(plank2))}; state.products[1].cft = 9; })`),
          { message: 'ছবি সংরক্ষণ করা যায়নি: create pictures: No space left on device' },
        );
        assert.deepEqual(app.json('state'), before, `upload ${from} failed`);
        assert.equal(posts(host, '/api/state').length, 0);
        assert.deepEqual(JSON.parse(host.files['state.json']), books());
      });
    }
  });

  test('a restored backup in desktop mode is written with names', async () => {
    const host = fakeHost({ 'state.json': JSON.stringify({ version: 2, settings: { businessName: 'পুরনো' }, products: [] }) });
    await withApp({ url: DESKTOP_URL, host }, async (app) => {
      app.run(`(() => {
        window.confirm = () => true;
        const input = document.querySelector('#restoreInput');
        const file = new File([${JSON.stringify(JSON.stringify(books()))}], 'backup.json', { type: 'application/json' });
        Object.defineProperty(input, 'files', { value: [file], configurable: true });
        input.dispatchEvent(new Event('change'));
      })()`);
      await settle(80);
      assert.equal(app.toast().text, 'রিস্টোর সম্পন্ন');
      const saved = JSON.parse(host.files['state.json']);
      assert.equal(saved.products[0].image, nameOf(plank));
      assert.equal(saved.settings.logo, nameOf(plank2));
      assert.ok(host.pictures[nameOf(plank)].equals(plank));
    });
  });

  test('browser mode keeps the pictures inside the document', async () => {
    const host = fakeHost();
    await withApp({ url: BROWSER_URL, host }, async (app) => {
      app.run(`state.products[0].image = ${JSON.stringify(dataURL(plank))}`);
      await app.run('commitChange(() => { state.settings.owner = "করিম"; })');
      assert.equal(host.requests.length, 0);
      assert.equal(JSON.parse(app.win.localStorage.getItem('tovin_sawmill_local_v1')).products[0].image, dataURL(plank));
    });
  });
});

describe('backups carry the pictures inside', () => {
  function captureDownloads(app) {
    app.run(`(() => {
      window.saved = [];
      URL.createObjectURL = (blob) => { saved.push(blob); return 'blob:test'; };
      URL.revokeObjectURL = () => {};
      HTMLAnchorElement.prototype.click = function () {};
    })()`);
  }
  const backupText = (app) => app.run('saved[0].text()');

  test('names become JPEG data URLs again; the books keep their names', async () => {
    const host = fakeHost({ 'state.json': JSON.stringify(books()) });
    await withApp({ url: DESKTOP_URL, host }, async (app) => {
      await app.run('commitChange(() => {})');
      const stored = app.json('state');
      captureDownloads(app);
      await app.run('backup()');
      const backup = JSON.parse(await backupText(app));
      assert.equal(backup.products[0].image, dataURL(plank));
      assert.equal(backup.logs[0].image, dataURL(plank));
      assert.equal(backup.logs[1].pass.image, dataURL(plank3));
      assert.equal(backup.settings.logo, dataURL(plank2));
      assert.equal(backup.products[1].image, 'sample-timber-2.svg');
      assert.deepEqual(app.json('state'), stored);
      assert.deepEqual(app.toast(), { text: 'ব্যাকআপ ডাউনলোড হয়েছে', error: false, shown: true });
    });
  });

  test('a picture the host no longer has keeps its name and is reported', async () => {
    const host = fakeHost({ 'state.json': JSON.stringify(books()) });
    await withApp({ url: DESKTOP_URL, host }, async (app) => {
      await app.run('commitChange(() => {})');
      delete host.pictures[nameOf(plank)];
      captureDownloads(app);
      await app.run('backup()');
      const backup = JSON.parse(await backupText(app));
      assert.equal(backup.products[0].image, nameOf(plank));
      assert.equal(backup.settings.logo, dataURL(plank2));
      assert.deepEqual(app.toast(), { text: 'ব্যাকআপ ডাউনলোড হয়েছে, তবে ২টি ছবি পাওয়া যায়নি', error: true, shown: true });
    });
  });
});
