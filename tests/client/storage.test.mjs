// Storage and start-up of the client in jsdom: the host's document API and
// IndexedDB are fakes (storage-fakes.mjs); localStorage is jsdom's own, with
// its real per-origin quota.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { withApp, bootApp, fakeHost, fakeIndexedDB, idbBooks, settle, DESKTOP_URL, BROWSER_URL } from './storage-fakes.mjs';
import { loadApp } from './dom.mjs';
import { freezeTime } from './app-boot.mjs';

const LOCKED = /সংরক্ষিত ডেটা পড়া যায়নি/;
const DB_KEY = 'tovin_sawmill_local_v1';

function storedDoc(marker, extra = {}) {
  return { version: 2, settings: { businessName: marker }, products: [], sales: [], ...extra };
}

describe('desktop start-up', () => {
  test('without a stored document the demo shows and nothing is written', async () => {
    const host = fakeHost();
    await withApp({ url: DESKTOP_URL, host }, async (app) => {
      const asked = host.requests.map((r) => `${r.method} ${r.path}`);
      assert.deepEqual(asked.slice(0, 2), ['GET /api/state', 'GET /api/account']);
      // Start-up also reads how the backups stand; it writes nothing.
      assert.deepEqual(asked.filter((r) => !r.startsWith('GET ')), []);
      assert.equal(app.run('storageMode'), 'PC Local Database');
      assert.equal(app.run('state.products[0].id'), 'w1');
      assert.equal(app.doc.querySelector('#installTitle').textContent, 'WINDOWS APP · INSTALLED');
      assert.equal(app.doc.querySelector('#installText').textContent, 'PC Local Database · স মিলের ডেটা এই কম্পিউটারেই');
      const click = new app.win.MouseEvent('click', { bubbles: true, cancelable: true });
      app.doc.querySelector('#desktopInstallLink').dispatchEvent(click);
      assert.equal(click.defaultPrevented, true);
      assert.equal(app.toast().error, false);
    });
  });

  test('a stored document with settings is used; one without is ignored', async () => {
    for (const [doc, expected] of [
      [storedDoc('করাতকল এক'), 'করাতকল এক'],
      [{ version: 2, products: [] }, 'স মিল ম্যানেজমেন্ট'],
      [{ version: 2, settings: null, products: [] }, 'স মিল ম্যানেজমেন্ট'],
    ]) {
      const host = fakeHost({ 'state.json': JSON.stringify(doc) });
      await withApp({ url: DESKTOP_URL, host }, async (app) => {
        assert.equal(app.run('state.settings.businessName'), expected);
        assert.equal(app.doc.querySelector('#brandName').textContent, expected);
        assert.equal(host.requests.filter((r) => r.method === 'POST').length, 0);
      });
    }
  });

  // When the stored document could not be read, the demo document in memory
  // must never be written over the real one.
  for (const [why, prepare] of [
    ['host not reachable', (host) => (host.down = true)],
    ['state.json is not JSON', (host) => (host.files['state.json'] = '{"version": 2, "settings": {')],
    ['state.json exists but cannot be read', (host) => (host.unreadable = 'state.json: sharing violation')],
  ]) {
    test(`start-up that cannot read the document (${why}) refuses every save`, async () => {
      const host = fakeHost();
      prepare(host);
      await withApp({ url: DESKTOP_URL, host }, async (app) => {
        assert.match(app.toast().text, /^অ্যাপ চালু করতে সমস্যা: /);
        assert.equal(app.toast().error, true);
        assert.equal(app.doc.querySelector('#content').textContent, '', 'no word of books being opened is left');
        host.down = false;
        host.unreadable = null;
        const before = app.json('state');
        await assert.rejects(app.run('commitChange(() => { state.products[0].cft = 1; })'), LOCKED);
        assert.deepEqual(app.json('state'), before);
        await assert.rejects(app.run('persist()'), LOCKED);
        assert.equal(host.requests.filter((r) => r.method === 'POST').length, 0);
      });
    });
  }
});

// Start-up draws the dashboard from figures kept for the stored revision
// while it reads the books, so a long history does not keep the owner
// waiting for the first screen.
describe('dashboard kept for the next start-up', () => {
  const KEPT_KEY = 'tovin_sawmill_dashboard_v1';
  const sale = (id, date, total, extra = {}) => ({ id, invoice: id, date, total, paid: 0, due: total, ...extra });
  // Sales on the day the figures are kept (15 March), after it (a sale dated
  // ahead), before it, and a cancelled one ahead.
  const BOOKS = {
    version: 2,
    settings: { businessName: 'করাতকল তিন', lowStock: 10 },
    products: [{ id: 'p1', name: 'সেগুন', category: 'সেগুন', cft: 5, pieces: 3 }],
    customers: [{ id: 'c1', name: 'রহিম', due: 700 }],
    sales: [
      sale('S1', '2026-03-15', 100),
      sale('S2', '2026-03-17', 250),
      sale('S3', '2026-03-17', 50),
      sale('S4', '2026-03-01', 1000),
      sale('S5', '2026-03-17', 9999, { cancelled: true }),
    ],
    logs: [{ id: 'L1', date: '2026-03-02', total: 400 }],
    expenses: [{ id: 'E1', date: '2026-03-03', amount: 30 }],
    // Books of the cash book's time: old books show a start prompt instead.
    moneyAccounts: [],
  };
  const shown = (app) => ({
    cards: [...app.doc.querySelectorAll('#content .card.stat')].map((c) => c.textContent),
    panel: app.doc.querySelector('#rightSummary').textContent,
    brand: app.doc.querySelector('#brandName').textContent,
  });

  // Boots a window on BOOKS at `instant`; `kept` goes into its storage first.
  // With `hold`, the body of the books' read waits for `app.releaseBooks()`.
  function bootAt(instant, { host, kept, hold = false }) {
    let releaseBooks;
    const books = new Promise((r) => (releaseBooks = r));
    const app = loadApp({
      url: DESKTOP_URL,
      setup(win) {
        freezeTime({ win }, instant);
        if (kept) win.localStorage.setItem(KEPT_KEY, kept);
        win.fetch = async (path, opts) => {
          const reply = await host.fetch(path, opts);
          if (!hold || path !== '/api/state') return reply;
          const after = (read) => async () => ((await books) === 'fail' ? Promise.reject(new Error('read cut short')) : read());
          return { ...reply, text: after(reply.text), json: after(reply.json) };
        };
      },
    });
    app.run = (code) => app.win.eval(code);
    app.releaseBooks = releaseBooks;
    return app;
  }

  async function keptAfterStartUp(instant, host) {
    const app = bootAt(instant, { host });
    try {
      await app.run('startup');
      await settle(30);
      return { kept: app.win.localStorage.getItem(KEPT_KEY), screen: shown(app) };
    } finally {
      app.win.close();
    }
  }

  test('a later start-up draws the kept dashboard at once and then the books, taking no click meanwhile', async () => {
    const host = fakeHost({ 'state.json': JSON.stringify(BOOKS) });
    const first = await keptAfterStartUp('2026-03-15T06:00:00Z', host);
    assert.equal(JSON.parse(first.kept).revision, host.etag('state.json'));
    const app = bootAt('2026-03-15T07:00:00Z', { host, kept: first.kept, hold: true });
    try {
      await settle(30);
      assert.deepEqual(shown(app), first.screen, 'the kept figures, before the books are read');
      assert.equal(app.run('state.sales.length'), 0);
      assert.equal(app.doc.querySelector('.window').inert, true);
      app.releaseBooks('books');
      await app.run('startup');
      assert.deepEqual(shown(app), first.screen);
      assert.equal(app.run('state.sales.length'), 5);
      assert.equal(app.doc.querySelector('.window').inert, false);
    } finally {
      app.win.close();
    }
  });

  test('figures kept on one day give the dashboard of any later day; anything else draws nothing early', async () => {
    const host = fakeHost({ 'state.json': JSON.stringify(BOOKS) });
    const { kept } = await keptAfterStartUp('2026-03-15T06:00:00Z', host);
    const edit = (f) => {
      const k = JSON.parse(kept);
      f(k);
      return JSON.stringify(k);
    };
    const cases = [
      { name: 'the same day', at: '2026-03-15T09:00:00Z', kept, early: true },
      { name: 'two days on, with sales dated that day', at: '2026-03-17T06:00:00Z', kept, early: true },
      { name: 'a month on', at: '2026-04-15T06:00:00Z', kept, early: true },
      { name: 'an earlier day (the clock went back)', at: '2026-03-14T06:00:00Z', kept, early: false },
      { name: 'another revision', at: '2026-03-15T09:00:00Z', kept: edit((k) => (k.revision = '"other"')), early: false },
      { name: 'a figure that is no number', at: '2026-03-15T09:00:00Z', kept: edit((k) => (k.figures.sales = 'x')), early: false },
      { name: 'damaged text', at: '2026-03-15T09:00:00Z', kept: kept.slice(0, 40), early: false },
    ];
    for (const c of cases) {
      // What the books themselves show on that day.
      const { screen } = await keptAfterStartUp(c.at, host);
      const app = bootAt(c.at, { host, kept: c.kept, hold: true });
      try {
        await settle(30);
        if (c.early) assert.deepEqual(shown(app), screen, c.name);
        else assert.equal(app.doc.querySelectorAll('#content .card.stat').length, 0, c.name);
        app.releaseBooks('books');
        await app.run('startup');
        assert.deepEqual(shown(app), screen, c.name);
      } finally {
        app.win.close();
      }
    }
  });

  test('figures are kept only for books stored under the revision kept with them', async () => {
    const host = fakeHost({ 'state.json': JSON.stringify(BOOKS) });
    const app = bootAt('2026-03-15T06:00:00Z', { host });
    try {
      await app.run('startup');
      await settle(30);
      const kept = () => JSON.parse(app.win.localStorage.getItem(KEPT_KEY));
      assert.equal(kept().figures.sales, 1400);
      // A second sale is under way when the first one's figures would be kept.
      host.hold = true;
      const saved = app.run(`Promise.all([
        commitChange(() => { state.sales.unshift({ id: "S6", date: "2026-03-15", total: 5 }); }),
        commitChange(() => { state.sales.unshift({ id: "S7", date: "2026-03-15", total: 7 }); }),
      ])`);
      await settle(10);
      host.release();
      await settle(50);
      assert.equal(app.run('stateRevision'), '"r2"');
      assert.deepEqual([kept().revision, kept().figures.sales], ['"r1"', 1400], 'the second sale is not stored yet');
      host.hold = false;
      host.release();
      await saved;
      await settle(30);
      assert.deepEqual([kept().revision, kept().figures.sales], ['"r3"', 1412]);
    } finally {
      app.win.close();
    }
  });

  test('in the browser too, the next start draws the kept dashboard before it reads the books', async () => {
    const idb = fakeIndexedDB();
    let kept;
    let final;
    await withApp({ url: BROWSER_URL, idb }, async (app) => {
      // Pictures live inside the books in the browser: they stay out of what is kept.
      app.run('state = ' + JSON.stringify(BOOKS) + '; normalize(); state.products[0].image = "data:image/jpeg;base64," + "A".repeat(1e6); state.settings.logo = "data:image/jpeg;base64," + "A".repeat(1e5)');
      await app.run('persist()');
      await app.run('commitChange(() => { state.sales.unshift({ id: "S6", date: today(), total: 5 }); })');
      await settle(30);
      kept = app.win.localStorage.getItem(KEPT_KEY);
      assert.ok(kept.length < 4096, `${kept.length} characters kept`);
      assert.equal(JSON.parse(kept).revision, app.run('stateRevision'));
      app.run('applySettings(); openPage("dashboard")');
      final = shown(app);
    });
    const first = [];
    await withApp(
      {
        url: BROWSER_URL,
        idb,
        setup(win) {
          win.localStorage.setItem(KEPT_KEY, kept);
          new win.MutationObserver((_, seen) => {
            if (!win.document.querySelector('#content .card.stat')) return;
            seen.disconnect();
            first.push({ sales: win.eval('state.sales.length'), inert: win.document.querySelector('.window').inert });
          }).observe(win.document, { childList: true, subtree: true });
        },
      },
      async (app) => {
        assert.deepEqual(first, [{ sales: 0, inert: true }], 'drawn from the kept figures');
        assert.equal(app.run('state.sales.length'), 6);
        assert.deepEqual(shown(app), final);
      },
    );
  });

  test('a read that fails after the early dashboard leaves the demo with saves locked, not the kept figures', async () => {
    const host = fakeHost({ 'state.json': JSON.stringify(BOOKS) });
    const { kept } = await keptAfterStartUp('2026-03-15T06:00:00Z', host);
    const app = bootAt('2026-03-15T07:00:00Z', { host, kept, hold: true });
    try {
      await settle(30);
      // Twelve figures and the yard's card, which asks for the count on these books from before lots.
      assert.equal(app.doc.querySelectorAll('#content .card.stat').length, 13);
      app.releaseBooks('fail');
      await app.run('startup');
      assert.match(app.doc.querySelector('#toast').textContent, /^অ্যাপ চালু করতে সমস্যা: read cut short/);
      assert.equal(app.run('state.products[0].id'), 'w1', 'the demo document');
      assert.equal(app.doc.querySelectorAll('#content .card.stat').length, 0);
      assert.equal(app.run('storageReadOk'), false);
    } finally {
      app.win.close();
    }
  });
});

describe('desktop writes', () => {
  test('persist posts the whole document as compact JSON', async () => {
    const host = fakeHost({ 'state.json': JSON.stringify(storedDoc('মিল')) });
    await withApp({ url: DESKTOP_URL, host }, async (app) => {
      app.run('state.products.unshift({ id: "W-1", name: "শাল ৩×৩", cft: 12.5 })');
      await app.run('persist()');
      const post = host.requests.find((r) => r.method === 'POST');
      assert.equal(post.path, '/api/state');
      assert.equal(post.headers['Content-Type'], 'application/json');
      assert.equal(post.body, app.run('JSON.stringify(state)'));
      assert.ok(!post.body.includes('\n'));
      assert.equal(JSON.parse(host.files['state.json']).products[0].name, 'শাল ৩×৩');
    });
  });

  test('a write asked for during another waits, then sends the document as it is then', async () => {
    const host = fakeHost({ 'state.json': JSON.stringify(storedDoc('মিল')) });
    await withApp({ url: DESKTOP_URL, host }, async (app) => {
      host.hold = true;
      app.run('window.done = []');
      for (const n of [1, 2, 3]) {
        app.run(`state.settings.owner = "মালিক ${n}"; persist().then(() => done.push(${n}))`);
      }
      await settle();
      assert.equal(host.inFlight, 1, 'only one write goes out at a time');
      app.run('state.settings.owner = "মালিক ৪"');
      for (let i = 0; i < 3; i++) {
        host.release();
        await settle();
      }
      assert.equal(host.maxInFlight, 1);
      assert.deepEqual(app.json('done'), [1, 2, 3]);
      const owners = host.requests.filter((r) => r.method === 'POST').map((r) => JSON.parse(r.body).settings.owner);
      assert.deepEqual(owners, ['মালিক 1', 'মালিক ৪', 'মালিক ৪']);
      assert.equal(JSON.parse(host.files['state.json']).settings.owner, 'মালিক ৪');
    });
  });

  test('a failed write puts the document back as it was, objects included, and reports the reason', async () => {
    const host = fakeHost({ 'state.json': JSON.stringify(storedDoc('মিল', { products: [{ id: 'w9', name: 'কাঠ', cft: 40 }] })) });
    await withApp({ url: DESKTOP_URL, host }, async (app) => {
      app.run('window.item = state.products[0]; window.before = JSON.stringify(state)');
      host.refuse = 'disk full';
      await assert.rejects(
        app.run('commitChange(() => { state.products[0].cft -= 10; state.sales.unshift({ id: "S-1", cft: 10 }); state.products.push({ id: "x" }); delete state.settings.owner; })'),
        /disk full/,
      );
      assert.equal(app.run('JSON.stringify(state) === before'), true);
      assert.equal(app.run('state.products[0] === item'), true, 'the record object a form holds stays the live one');
      host.refuse = null;
      await app.run('commitChange(() => { state.products[0].cft -= 10; })');
      assert.equal(JSON.parse(host.files['state.json']).products[0].cft, 30, 'applied once');
    });
  });

  test('a change that throws before writing leaves nothing behind', async () => {
    const host = fakeHost({ 'state.json': JSON.stringify(storedDoc('মিল')) });
    await withApp({ url: DESKTOP_URL, host }, async (app) => {
      app.run('window.before = JSON.stringify(state)');
      await assert.rejects(app.run('commitChange(() => { state.settings.owner = "x"; throw new Error("পরিমাণ দিন"); })'), /পরিমাণ দিন/);
      assert.equal(app.run('JSON.stringify(state) === before'), true);
      assert.equal(host.requests.filter((r) => r.method === 'POST').length, 0);
    });
  });

  test('changes run one at a time, each on the result of the one before', async () => {
    const host = fakeHost({ 'state.json': JSON.stringify(storedDoc('মিল', { products: [{ id: 'w9', cft: 100 }] })) });
    await withApp({ url: DESKTOP_URL, host }, async (app) => {
      host.hold = true;
      // The second change fails at its write; the first and third must stand.
      app.run(`window.results = [];
        for (const n of [10, 20, 30]) commitChange(() => { state.products[0].cft -= n; })
          .then(() => results.push(n), (e) => results.push('x' + n));`);
      await settle();
      host.release();
      await settle();
      host.refuse = 'busy';
      host.release();
      await settle();
      host.refuse = null;
      host.release();
      await settle();
      assert.deepEqual(app.json('results'), [10, 'x20', 30]);
      assert.equal(app.run('state.products[0].cft'), 60);
      assert.equal(JSON.parse(host.files['state.json']).products[0].cft, 60);
    });
  });
});

describe('browser storage', () => {
  const seedIdb = (idb, doc) => {
    idb.stores.add('TovinSawMillDB/app');
    idb.data.set('state', doc);
  };

  test('start-up reads IndexedDB first, then the mirror', async () => {
    const cases = [
      ['IndexedDB record wins over a different mirror', { idb: 'IDB', mirror: 'MIRROR' }, 'IDB'],
      ['empty IndexedDB store: the mirror', { idb: null, mirror: 'MIRROR' }, 'MIRROR'],
      ['no IndexedDB at all: the mirror', { noIdb: true, mirror: 'MIRROR' }, 'MIRROR'],
      ['a mirror that does not parse counts as none', { idb: null, mirrorText: '{"settings":' }, 'স মিল ম্যানেজমেন্ট'],
    ];
    for (const [name, c, expected] of cases) {
      const idb = c.noIdb ? undefined : fakeIndexedDB({ failOpen: c.failOpen });
      if (idb && c.idb) seedIdb(idb, storedDoc(c.idb));
      await withApp(
        {
          url: BROWSER_URL,
          idb,
          setup(win) {
            const text = c.mirrorText ?? (c.mirror ? JSON.stringify(storedDoc(c.mirror)) : null);
            if (text) win.localStorage.setItem(DB_KEY, text);
          },
        },
        async (app) => {
          assert.equal(app.run('state.settings.businessName'), expected, name);
          assert.equal(app.run('storageMode'), 'Browser Local Database');
          assert.equal(app.toast().error, false, name);
        },
      );
    }
  });

  test('an IndexedDB that is there but will not open locks every save', async () => {
    const idb = fakeIndexedDB({ failOpen: true });
    seedIdb(idb, storedDoc('IDB'));
    await withApp(
      { url: BROWSER_URL, idb, setup: (win) => win.localStorage.setItem(DB_KEY, JSON.stringify(storedDoc('MIRROR'))) },
      async (app) => {
        assert.match(app.toast().text, /^অ্যাপ চালু করতে সমস্যা: /);
        idb.failOpen = false;
        await assert.rejects(app.run('commitChange(() => { state.settings.businessName = "NEW"; })'), LOCKED);
        assert.equal(idb.data.get('state').settings.businessName, 'IDB');
        assert.equal(JSON.parse(app.win.localStorage.getItem(DB_KEY)).settings.businessName, 'MIRROR');
      },
    );
  });

  test('webSave: where the document ends up, and when the write fails', async () => {
    // A picture-heavy document larger than jsdom's localStorage quota.
    const big = 'state.products.unshift({ id: "W-1", image: "data:image/jpeg;base64," + "A".repeat(6e6) })';
    const cases = [
      { name: 'both stores take it', change: '', idb: true, mirror: true },
      { name: 'mirror over quota is removed; IndexedDB holds it', change: big, idb: true, mirror: false },
      { name: 'IndexedDB fails; the mirror holds it and the old record goes', change: '', failPut: true, idb: false, mirror: true },
      { name: 'no store takes it: the write fails', change: big, failPut: true, rejects: true },
    ];
    for (const c of cases) {
      const idb = fakeIndexedDB({ failPut: c.failPut });
      seedIdb(idb, storedDoc('OLD'));
      await withApp(
        { url: BROWSER_URL, idb, setup: (win) => win.localStorage.setItem(DB_KEY, JSON.stringify(storedDoc('OLD'))) },
        async (app) => {
          app.run(`state.settings.businessName = "NEW"; ${c.change}`);
          const write = app.run('persist()');
          if (c.rejects) {
            await assert.rejects(write, /^Error: ব্রাউজারে ডেটা সংরক্ষণ করা যায়নি/, c.name);
            // Nothing newer was stored anywhere, so the old copies stay as they were.
            assert.equal(idb.data.get('state').settings.businessName, 'OLD', c.name);
            assert.equal(JSON.parse(app.win.localStorage.getItem(DB_KEY)).settings.businessName, 'OLD', c.name);
            return;
          }
          await write;
          const mirror = app.win.localStorage.getItem(DB_KEY);
          assert.equal(c.idb ? idb.data.get('state').settings.businessName : idb.data.get('state'), c.idb ? 'NEW' : undefined, c.name);
          assert.equal(mirror === null ? null : JSON.parse(mirror).settings.businessName, c.mirror ? 'NEW' : null, c.name);
          if (mirror) assert.equal(mirror, app.run('JSON.stringify(state)'), 'the mirror is compact JSON');
        },
      );
    }
  });

  test('the next start loads what the last write stored', async () => {
    const idb = fakeIndexedDB();
    await withApp({ url: BROWSER_URL, idb }, async (app) => {
      app.run('state.settings.businessName = "দ্বিতীয়"; state.products = [{ id: "W-1", name: "x", image: "data:image/jpeg;base64," + "A".repeat(6e6) }]');
      await app.run('persist()');
    });
    await withApp({ url: BROWSER_URL, idb }, async (app) => {
      assert.equal(app.run('state.settings.businessName'), 'দ্বিতীয়');
      assert.equal(app.run('state.products.length'), 1);
    });
  });
});

describe('browser journal', () => {
  // Books stored by a first whole write, so that the next change has a
  // revision to go on.
  async function storedOnce() {
    const idb = fakeIndexedDB();
    await withApp({ url: BROWSER_URL, idb }, async (app) => {
      app.run('state = ' + JSON.stringify(storedDoc('মিল', { products: [{ id: 'w1', name: 'শাল', cft: 40 }] })) + '; normalize()');
      await app.run('persist()');
    });
    return idb;
  }
  const SALE = 'commitChange(() => { state.products[0].cft -= 5; state.sales.unshift({ id: "s1", cft: 5 }); })';

  test('a change goes into the journal, a new window reads it, and the fold writes the whole books', async () => {
    const idb = await storedOnce();
    await withApp({ url: BROWSER_URL, idb }, async (app) => {
      await app.run(SALE);
      await app.run('commitChange(() => { state.settings.owner = "করিম"; })');
      // The document stays as it was; the changes wait as two small patches.
      assert.equal(idb.data.get('state').products[0].cft, 40);
      assert.deepEqual(idb.data.get('journal'), { revision: idb.data.get('revision').id, entries: 2 });
      assert.deepEqual(idb.data.get('journal/2'), [{ op: 'replace', path: '/settings/owner', value: 'করিম' }]);
      assert.equal(app.win.localStorage.getItem(DB_KEY), null, 'the older mirror goes');
      assert.deepEqual(idbBooks(idb), app.json('state'));

      await withApp({ url: BROWSER_URL, idb }, async (other) => {
        assert.deepEqual(other.json('state'), app.json('state'));
        // It goes on from there: its change lands after the two.
        await other.run('commitChange(() => { state.products[0].cft = 1; })');
        assert.equal(idb.data.get('journal').entries, 3);
      });
      const revision = idb.data.get('revision');
      // This window's copy is older now: its fold writes nothing.
      await app.run('foldJournal()');
      assert.equal(idb.data.get('journal').entries, 3);
      await app.run('refreshFromStorage()');
      await app.run('journalWaiting = 3, foldJournal()');
      assert.deepEqual(idb.data.get('revision'), revision, 'the books, and so their revision, are the same');
      assert.deepEqual(idb.data.get('journal'), { revision: revision.id, entries: 0 });
      assert.equal(idb.data.has('journal/1'), false);
      assert.deepEqual(idb.data.get('state'), app.json('state'));
      assert.equal(idb.data.get('state').products[0].cft, 1);
      assert.deepEqual(JSON.parse(app.win.localStorage.getItem(DB_KEY)), app.json('state'), 'the mirror is back');
    });
  });

  test('the fold comes by itself after a quiet spell', async () => {
    const idb = await storedOnce();
    await withApp({ url: BROWSER_URL, idb }, async (app) => {
      app.run('window.requestIdleCallback = undefined; journalQuietMs = 100');
      await app.run(SALE);
      assert.equal(idb.data.get('journal').entries, 1);
      await settle(400);
      assert.equal(idb.data.get('journal').entries, 0);
      assert.equal(idb.data.get('state').products[0].cft, 35);
    });
  });

  test('a whole write empties the journal; one left behind by a whole write that kept none is not read', async () => {
    const idb = await storedOnce();
    await withApp({ url: BROWSER_URL, idb }, async (app) => {
      await app.run(SALE);
      await app.run('persist()');
      assert.equal(idb.data.get('journal').entries, 0);
      assert.equal(idb.data.has('journal/1'), false);
      assert.equal(idb.data.get('state').products[0].cft, 35);
      await app.run(SALE);
    });
    // A window without a journal stores whole books and a revision of its own.
    idb.data.set('state', storedDoc('অন্য জানালা'));
    idb.data.set('revision', 'r-other');
    await withApp({ url: BROWSER_URL, idb }, async (app) => {
      assert.equal(app.run('state.settings.businessName'), 'অন্য জানালা');
      assert.deepEqual(app.json('state.sales'), []);
    });
  });

  test('a journal entry that cannot be read fails the start and locks every save', async () => {
    for (const damage of [(idb) => idb.data.delete('journal/1'), (idb) => idb.data.set('journal/1', [{ op: 'remove', path: '/none' }])]) {
      const idb = await storedOnce();
      await withApp({ url: BROWSER_URL, idb }, (app) => app.run(SALE));
      damage(idb);
      await withApp({ url: BROWSER_URL, idb }, async (app) => {
        assert.match(app.toast().text, /^অ্যাপ চালু করতে সমস্যা: /);
        await assert.rejects(app.run('commitChange(() => { state.settings.owner = "x"; })'), LOCKED);
        assert.equal(idb.data.get('journal').entries, 1);
      });
    }
  });
});

describe('restore', () => {
  // jsdom cannot choose files, so the input's files are set by hand; the
  // owner says yes to the question before the books are replaced.
  function choose(app, text) {
    app.run(`(() => {
      window.confirm = () => true;
      const input = document.querySelector('#restoreInput');
      const file = new File([${JSON.stringify(text)}], 'backup.json', { type: 'application/json' });
      Object.defineProperty(input, 'files', { value: [file], configurable: true });
      input.dispatchEvent(new Event('change'));
    })()`);
  }

  test('a good backup replaces the document, is normalized and written', async () => {
    const host = fakeHost({ 'state.json': JSON.stringify(storedDoc('পুরনো')) });
    await withApp({ url: DESKTOP_URL, host }, async (app) => {
      // No settings and no version: defaults and demo records are filled in.
      choose(app, JSON.stringify({ products: [{ id: 'w7', name: 'কাঁঠাল কাঠ' }], extra: 1 }));
      await settle(50);
      assert.deepEqual(app.toast(), { text: 'রিস্টোর সম্পন্ন', error: false, shown: true });
      const saved = JSON.parse(host.files['state.json']);
      assert.equal(saved.version, 2);
      assert.equal(saved.extra, 1);
      assert.equal(saved.settings.businessName, 'স মিল ম্যানেজমেন্ট');
      assert.deepEqual(saved.products.map((p) => p.id), ['w7', 'w1', 'w2']);
      assert.equal(app.doc.querySelector('#brandName').textContent, 'স মিল ম্যানেজমেন্ট');
    });
  });

  test('files that are no backup are refused and change nothing', async () => {
    const host = fakeHost({ 'state.json': JSON.stringify(storedDoc('পুরনো')) });
    await withApp({ url: DESKTOP_URL, host }, async (app) => {
      for (const text of ['not json', 'null', '[1,2]', '42', '{"products": {}}', '{"settings": {}}']) {
        choose(app, text);
        await settle(30);
        assert.deepEqual(app.toast(), { text: 'ব্যাকআপ ফাইল সঠিক নয়', error: true, shown: true }, text);
        assert.equal(app.run('state.settings.businessName'), 'পুরনো', text);
      }
      assert.equal(host.requests.filter((r) => r.method === 'POST').length, 0);
    });
  });

  test('a failed write keeps the old document and says why; a second choice during a restore is ignored', async () => {
    const host = fakeHost({ 'state.json': JSON.stringify(storedDoc('পুরনো')) });
    await withApp({ url: DESKTOP_URL, host }, async (app) => {
      host.hold = true;
      host.refuse = 'Access is denied';
      choose(app, JSON.stringify(storedDoc('নতুন')));
      await settle(30);
      choose(app, JSON.stringify(storedDoc('নতুন')));
      await settle(30);
      host.release();
      await settle(30);
      assert.equal(host.requests.filter((r) => r.method === 'POST').length, 1);
      assert.equal(app.toast().error, true);
      assert.match(app.toast().text, /Access is denied/);
      assert.equal(app.run('state.settings.businessName'), 'পুরনো');
      assert.equal(app.doc.querySelector('#restoreInput').disabled, false);
    });
  });
});

test('the backup is named by the local date, also just after midnight east of UTC', async () => {
  const before = process.env.TZ;
  process.env.TZ = 'Asia/Dhaka';
  try {
    await withApp({ url: BROWSER_URL }, async (app) => {
      // 00:30 on 24 September in Dhaka is still 23 September in UTC.
      app.run(`(() => {
        const Real = Date, at = Real.parse('2026-09-23T18:30:00Z');
        Date = class extends Real { constructor(...a) { if (a.length) super(...a); else super(at); } static now() { return at; } };
        window.saved = [];
        URL.createObjectURL = (blob) => { saved.push(blob); return 'blob:test'; };
        URL.revokeObjectURL = () => {};
        HTMLAnchorElement.prototype.click = function () { saved.push(this.download, this.href); };
      })()`);
      app.run('backup()');
      assert.deepEqual(app.json('saved.slice(1)'), ['sawmill-backup-2026-09-24.json', 'blob:test']);
      assert.equal(app.run('saved[0].type'), 'application/json');
      assert.deepEqual(app.toast(), { text: 'ব্যাকআপ ডাউনলোড হয়েছে', error: false, shown: true });
    });
  } finally {
    if (before === undefined) delete process.env.TZ;
    else process.env.TZ = before;
  }
});
