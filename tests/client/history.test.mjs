// Earlier versions on the settings page, against the fake host that keeps
// every replaced state.json as the real one does; and the questions asked
// before the books are replaced.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { withApp, fakeHost, settle, until, DESKTOP_URL, BROWSER_URL } from './storage-fakes.mjs';

const NOTE = 'বর্তমান হিসাব আগের সংস্করণের তালিকায় থেকে যাবে।';

const books = (name, sales, logs) => ({
  version: 2,
  settings: { businessName: name },
  products: [],
  sales: Array.from({ length: sales }, (_, i) => ({ id: `s${i}`, total: 10 })),
  logs: Array.from({ length: logs }, (_, i) => ({ id: `l${i}`, total: 10 })),
});

const stored = (host) => JSON.parse(host.files['state.json']);
const rows = (app) =>
  [...app.doc.querySelectorAll('#versionList tbody tr')].map((tr) => [...tr.querySelectorAll('td')].slice(1, 4).map((td) => td.textContent));

// Opens the settings page and waits until the list has its counts.
async function openVersions(app) {
  app.run('openPage("settings")');
  for (let i = 0; i < 100 && app.doc.querySelector('#versionList').textContent.includes('…'); i++) await settle(10);
}

describe('earlier versions on the settings page', () => {
  test('listed newest first with size and counts; bringing one back asks, stores it, and keeps the books it replaces', async () => {
    const host = fakeHost({ 'state.json': JSON.stringify(books('প্রথম', 3, 1)) });
    host.store('state.json', JSON.stringify(books('দ্বিতীয়', 5, 2)));
    host.store('state.json', JSON.stringify(books('এখনকার', 7, 4)));
    await withApp({ url: DESKTOP_URL, host }, async (app) => {
      await openVersions(app);
      assert.equal(app.doc.querySelector('#versionsCard h3').textContent, 'আগের সংস্করণ');
      assert.deepEqual(rows(app), [
        ['১ KB', '৫টি', '২টি'],
        ['১ KB', '৩টি', '১টি'],
      ]);
      const asked = [];
      let answer = false;
      app.win.confirm = (q) => (asked.push(q), answer);
      // Waits for the question, and then for what a yes should have done.
      const bringBack = async (n, done = () => true) => {
        const before = asked.length;
        app.doc.querySelectorAll('[data-restore-version]')[n].click();
        await until(() => asked.length > before && done());
      };
      await bringBack(1);
      assert.deepEqual(asked, ['এই সংস্করণের হিসাব ফিরিয়ে আনবেন? ' + NOTE]);
      assert.equal(stored(host).settings.businessName, 'এখনকার');

      answer = true;
      await bringBack(1, () => app.toast().text === 'আগের সংস্করণ ফিরিয়ে আনা হয়েছে');
      assert.equal(app.toast().text, 'আগের সংস্করণ ফিরিয়ে আনা হয়েছে');
      assert.equal(stored(host).settings.businessName, 'প্রথম');
      assert.equal(stored(host).sales.length, 3);
      assert.equal(app.run('state.settings.businessName'), 'প্রথম');
      assert.equal(app.doc.querySelector('#brandName').textContent, 'প্রথম');
      // The books just replaced head the list, so the step can be undone.
      await openVersions(app);
      assert.deepEqual(rows(app)[0].slice(1), ['৭টি', '৪টি']);
      await bringBack(0, () => stored(host).settings.businessName === 'এখনকার');
      assert.equal(stored(host).settings.businessName, 'এখনকার');
    });
  });

  test('a version that is no books, or a host without versions, changes nothing', async () => {
    const host = fakeHost({ 'state.json': '[1,2]' });
    host.store('state.json', JSON.stringify(books('এখনকার', 1, 1)));
    await withApp({ url: DESKTOP_URL, host }, async (app) => {
      app.win.confirm = () => true;
      await openVersions(app);
      app.doc.querySelector('[data-restore-version]').click();
      await until(() => app.toast().shown);
      assert.deepEqual(app.toast(), { text: 'এই সংস্করণ পড়া যায়নি', error: true, shown: true });
      assert.equal(stored(host).settings.businessName, 'এখনকার');
      host.down = true;
      app.run('openPage("settings")');
      await settle(30);
      assert.equal(app.doc.querySelector('#versionList').textContent, 'আগের সংস্করণের তালিকা পাওয়া যায়নি');
    });
  });

  test('browser mode keeps no versions: no section, and the reset question says nothing of them', async () => {
    await withApp({ url: BROWSER_URL }, async (app) => {
      app.run('openPage("settings")');
      assert.equal(app.doc.querySelector('#versionsCard'), null);
      let asked = null;
      app.win.confirm = (q) => ((asked = q), false);
      app.doc.querySelector('#resetBtn').click();
      assert.equal(asked, 'সব Local data মুছে ডেমো ডেটা ফেরত আনবেন?');
    });
  });
});

test('in desktop mode a restore from a file asks first, saying the current books are kept; declined, nothing changes', async () => {
  const host = fakeHost({ 'state.json': JSON.stringify(books('এখনকার', 1, 1)) });
  await withApp({ url: DESKTOP_URL, host }, async (app) => {
    const asked = [];
    let answer = false;
    app.win.confirm = (q) => (asked.push(q), answer);
    const choose = async () => {
      const before = asked.length;
      app.run(`(() => {
        const input = document.querySelector('#restoreInput');
        const file = new File([${JSON.stringify(JSON.stringify(books('ফাইলের', 0, 0)))}], 'b.json', { type: 'application/json' });
        Object.defineProperty(input, 'files', { value: [file], configurable: true });
        input.dispatchEvent(new Event('change'));
      })()`);
      await until(() => asked.length > before);
    };
    await choose();
    assert.deepEqual(asked, ['ব্যাকআপ ফাইলের হিসাব দিয়ে বর্তমান হিসাব বদলে দেবেন? ' + NOTE]);
    assert.equal(stored(host).settings.businessName, 'এখনকার');
    assert.equal(app.run('state.settings.businessName'), 'এখনকার');
    answer = true;
    await choose();
    await until(() => stored(host).settings.businessName === 'ফাইলের' && host.history.length > 0);
    assert.equal(stored(host).settings.businessName, 'ফাইলের');
    assert.equal(host.history[0].body, JSON.stringify(books('এখনকার', 1, 1)));
  });
});
