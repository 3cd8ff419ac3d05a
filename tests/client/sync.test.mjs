// Two windows on the same books, in jsdom: both talk to one fake host (or
// share one IndexedDB), and are linked by node's own BroadcastChannel as two
// tabs of a browser would be.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { bootApp, fakeHost, fakeIndexedDB, idbBooks, settle, DESKTOP_URL, BROWSER_URL } from './storage-fakes.mjs';

const books = () => ({
  version: 2,
  settings: { businessName: 'মিল' },
  products: [{ id: 'w1', name: 'শাল', cft: 40, pcs: 4 }],
  expenses: [],
  sales: [],
});

// A sale and an expense as the rules write them, kept small: what matters is
// that each lands once and neither wipes the other.
const SALE = `commitChange(() => {
  const p = state.products.find((x) => x.id === "w1");
  if (!p) throw new Error("কাঠ পাওয়া যায়নি");
  p.cft -= 5;
  state.sales.unshift({ id: "s-" + state.sales.length, productId: "w1", cft: 5 });
})`;
const EXPENSE = 'commitChange(() => { state.expenses.unshift({ id: "e1", amount: 300 }); })';

// Waits until `check` stops throwing: news between windows arrives on later turns.
async function eventually(check, ms = 2000) {
  const end = Date.now() + ms;
  for (;;) {
    try {
      return check();
    } catch (err) {
      if (Date.now() > end) throw err;
      await settle(10);
    }
  }
}

async function twoWindows(opts) {
  const link = { setup: (win) => (win.BroadcastChannel = BroadcastChannel) };
  const a = await bootApp({ ...opts, ...link });
  const b = await bootApp({ ...opts, ...link });
  // node's channels would keep the test process alive after the windows close.
  const close = (w) => (w.run('syncChannel && syncChannel.close()'), w.close());
  return { a, b, close: () => (close(a), close(b)) };
}

const modes = {
  desktop: () => {
    const host = fakeHost({ 'state.json': JSON.stringify(books()) });
    return { opts: { url: DESKTOP_URL, host }, stored: () => JSON.parse(host.files['state.json']), host };
  },
  browser: () => {
    const idb = fakeIndexedDB();
    idb.stores.add('TovinSawMillDB/app');
    idb.data.set('state', books());
    return { opts: { url: BROWSER_URL, idb }, stored: () => idbBooks(idb) };
  },
};

for (const [mode, make] of Object.entries(modes)) {
  describe(`${mode} mode`, () => {
    test('a change saved over another window\'s newer save is applied to it once, and nothing is lost', async () => {
      const m = make();
      const w = await twoWindows(m.opts);
      try {
        // B misses A's news (as if it came late), so its copy is stale.
        w.b.run('syncChannel.onmessage = null');
        await w.a.run(SALE);
        await w.b.run(EXPENSE);
        const stored = m.stored();
        assert.deepEqual(stored.sales.map((s) => s.id), ['s-0']);
        assert.deepEqual(stored.expenses.map((e) => e.id), ['e1']);
        assert.equal(stored.products[0].cft, 35);
        assert.deepEqual(w.b.json('state.sales').map((s) => s.id), ['s-0']);
        // A learns of B's save at once and shows it.
        await eventually(() => assert.deepEqual(w.a.json('state.expenses').map((e) => e.id), ['e1']));
      } finally {
        w.close();
      }
    });

    test('a change that no longer applies to the other window\'s document is refused and that document stays', async () => {
      const m = make();
      const w = await twoWindows(m.opts);
      try {
        w.b.run('syncChannel.onmessage = null');
        await w.a.run('commitChange(() => { state.products = []; })');
        const afterA = m.stored();
        await assert.rejects(w.b.run(SALE), /কাঠ পাওয়া যায়নি/);
        assert.deepEqual(m.stored(), afterA);
        assert.deepEqual(w.b.json('state.products'), []);
        assert.deepEqual(w.b.json('state.sales'), []);
        // B's next change goes on A's document and is stored.
        await w.b.run(EXPENSE);
        assert.deepEqual(m.stored().products, []);
        assert.deepEqual(m.stored().expenses.map((e) => e.id), ['e1']);
      } finally {
        w.close();
      }
    });

    test('a window redraws with the other\'s save and keeps an open dialog with its entries', async () => {
      const m = make();
      const w = await twoWindows(m.opts);
      try {
        w.b.run('modal("খরচ", field("পরিমাণ", "amount"), () => {})');
        const input = w.b.doc.querySelector('#modalForm input[name="amount"]');
        input.value = '275';
        await w.a.run('commitChange(() => { state.settings.businessName = "নতুন নাম"; })');
        await eventually(() => assert.equal(w.b.run('state.settings.businessName'), 'নতুন নাম'));
        assert.equal(w.b.doc.querySelector('#brandName').textContent, 'নতুন নাম');
        assert.equal(w.b.doc.querySelector('#modal').classList.contains('hidden'), false);
        assert.equal(w.b.doc.querySelector('#modalForm input[name="amount"]').value, '275');
      } finally {
        w.close();
      }
    });

    test('a window that missed the news catches up when it gets the focus', async () => {
      const m = make();
      const w = await twoWindows(m.opts);
      try {
        w.b.run('syncChannel.onmessage = null');
        await w.a.run(EXPENSE);
        assert.deepEqual(w.b.json('state.expenses'), []);
        w.b.win.dispatchEvent(new w.b.win.Event('focus'));
        await eventually(() => assert.deepEqual(w.b.json('state.expenses').map((e) => e.id), ['e1']));
        if (m.host) {
          // Unchanged since: the check is answered without the document.
          const before = m.host.requests.length;
          w.b.win.dispatchEvent(new w.b.win.Event('focus'));
          await settle(50);
          const check = m.host.requests.slice(before);
          assert.deepEqual(check.map((r) => r.headers['If-None-Match']), [m.host.etag('state.json')]);
        }
      } finally {
        w.close();
      }
    });
  });
}

test('desktop writes name the revision they replace', async () => {
  const host = fakeHost({ 'state.json': JSON.stringify(books()) });
  const app = await bootApp({ url: DESKTOP_URL, host });
  try {
    const first = host.etag('state.json');
    await app.run(EXPENSE);
    await app.run('commitChange(() => { state.expenses = []; })');
    const writes = host.requests.filter((r) => r.method !== 'GET');
    assert.deepEqual(writes.map((r) => r.headers['If-Match']), [first, '"r2"']);
  } finally {
    app.close();
  }
});
