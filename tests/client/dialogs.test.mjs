// The dialog framework in jsdom: the field builders, the save cycle with its
// guard and undo, close and cancel, upsert and del. Pictures go through a
// real canvas in the end-to-end tests.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { bootApp, fakeHost, settle, DESKTOP_URL } from './storage-fakes.mjs';

const STORED = {
  version: 2,
  settings: { businessName: 'মিল' },
  products: [
    { id: 'w1', name: 'সেগুন', cft: 100, image: '' },
    { id: 'w2', name: 'মেহগনি', cft: 50, image: '' },
  ],
  sales: [],
};

async function withDesktop(fn) {
  const host = fakeHost({ 'state.json': JSON.stringify(STORED) });
  const app = await bootApp({ url: DESKTOP_URL, host });
  try {
    await fn(app, host);
  } finally {
    app.close();
  }
}

const posts = (host) => host.requests.filter((r) => r.method === 'POST' && r.path === '/api/state');
const modalShown = (app) => !app.doc.querySelector('#modal').classList.contains('hidden');

// A small sale form: takes volume from the first stock item and records a
// sale, refusing more than the stock holds. `saves` counts handler runs.
function openSaleDialog(app) {
  app.run(`window.saves = 0; modal("বিক্রয়", field("ঘনফুট", "cft", "", "number") + selectField("কাঠ", "product", state.products.map(p => p.name)), async (fd) => {
    saves++;
    const item = state.products.find(p => p.name === fd.get("product"));
    const v = num(fd.get("cft"));
    if (v > item.cft) throw new Error("স্টকে এত কাঠ নেই");
    item.cft -= v;
    state.sales.unshift({ id: uid("S"), product: item.name, cft: v });
  })`);
}
async function submitDialog(app) {
  app.doc.querySelector('#modalForm').dispatchEvent(new app.win.Event('submit', { cancelable: true }));
  await settle(30);
}

describe('field builders', () => {
  test('markup, escaping and selection', async () => {
    await withDesktop(async (app) => {
      const box = app.doc.createElement('div');
      box.innerHTML = app.run(`field(raw("<b>নাম</b>"), "name", 'a "b" <c>') + field("ঘনফুট", "cft", 0, "number", "full")
        + selectField("গ্রেড", "grade", ["A", "B & C", "  মিশ্র  "], "B & C")
        + selectField("গ্রেড", "g2", ["A", "B"], "Z") + selectField("খালি", "none", [])
        + imageField("ছবি", "photo") + imageField("লোগো", "logoFile", "data:image/jpeg;base64,AA", "half")`);
      const [f1, f2, s1, s2, s3, i1, i2] = box.children;
      assert.equal(f1.className, 'field');
      assert.equal(f1.querySelector('label').innerHTML, '<b>নাম</b>', 'a label marked as markup');
      assert.match(app.run('String(field("<b>x</b>", "n"))'), /<label for="[^"]+">&lt;b&gt;x&lt;\/b&gt;<\/label>/, 'a plain label is text');
      // Every label names its control for a screen reader.
      for (const el of [f1, f2, s1, s2, s3, i1, i2]) {
        const label = el.querySelector('label');
        assert.equal(label.control, el.querySelector(`#${label.htmlFor}`), el.innerHTML);
        assert.ok(label.control, el.innerHTML);
      }
      assert.equal(app.run('field("a", "n") instanceof Markup && selectField("a", "n", []) instanceof Markup'), true);
      assert.equal(f1.querySelector('input').value, 'a "b" <c>');
      assert.equal(f2.className, 'field full');
      assert.equal(f2.querySelector('input').type, 'number');
      assert.equal(f2.querySelector('input').value, '0');
      f2.querySelector('input').value = '22.5';
      assert.equal(f2.querySelector('input').validity.valid, true);
      assert.equal(s1.querySelector('select').value, 'B & C');
      assert.equal(s1.querySelector('option').hasAttribute('value'), false);
      assert.equal(s2.querySelector('select').value, 'A', 'no match selects the first option');
      assert.equal(s3.querySelectorAll('option').length, 0);
      assert.equal(i1.className, 'field full');
      assert.equal(i1.querySelector('.image-preview').getAttribute('src'), 'sawmill-icon.svg');
      assert.equal(i1.querySelector('.image-preview').alt, 'ছবি');
      const file = i1.querySelector('input[type=file]');
      assert.equal(file.name, 'photo');
      assert.equal(file.accept, 'image/*');
      assert.equal(file.getAttribute('capture'), 'environment');
      assert.equal(i1.querySelector('input[type=checkbox]').name, 'removeImage');
      assert.equal(i1.querySelector('input[type=checkbox]').value, '1');
      assert.match(i1.querySelector('.image-picker-actions').textContent, /ছবি মুছুন/);
      assert.equal(i2.className, 'field half');
      assert.equal(i2.querySelector('.image-preview').getAttribute('src'), 'data:image/jpeg;base64,AA');
      assert.equal(i2.querySelector('input[type=checkbox]').name, 'removeImage');
    });
  });

  test('thumb and upsert', async () => {
    await withDesktop(async (app) => {
      const img = (html) => {
        const d = app.doc.createElement('div');
        d.innerHTML = html;
        return d.firstChild;
      };
      const t1 = img(app.run('thumb({ name: "<শাল>", image: "" })'));
      assert.equal(t1.className, 'product-thumb large');
      assert.equal(t1.getAttribute('src'), 'sawmill-icon.svg');
      assert.equal(t1.alt, '<শাল>');
      assert.equal(img(app.run('thumb({ wood: "গামারি", image: "sample-log-1.svg" })')).alt, 'গামারি');
      assert.equal(img(app.run('thumb({ image: "x.svg" })')).alt, 'কাঠ');

      app.run('upsert("products", { id: "w2", name: "নতুন নাম" })');
      assert.deepEqual(app.json('state.products.map(p => p.id + ":" + (p.name))'), ['w1:সেগুন', 'w2:নতুন নাম']);
      app.run('upsert("products", { id: "W-9", name: "নতুন" })');
      assert.deepEqual(app.json('state.products.map(p => p.id)'), ['W-9', 'w1', 'w2']);
    });
  });
});

describe('save cycle', () => {
  test('save writes, closes, redraws and confirms; a refusal keeps the dialog and writes nothing', async () => {
    await withDesktop(async (app, host) => {
      openSaleDialog(app);
      assert.equal(modalShown(app), true);
      assert.equal(app.doc.querySelector('#modalTitle').textContent, 'বিক্রয়');
      assert.ok(app.doc.querySelector('#modalBody > .formgrid [name=cft]'));
      app.doc.querySelector('#modalForm [name=cft]').value = '150';
      await submitDialog(app);
      assert.deepEqual(app.toast(), { text: 'স্টকে এত কাঠ নেই', error: true, shown: true });
      assert.equal(modalShown(app), true);
      assert.equal(app.doc.querySelector('#modalForm [name=cft]').value, '150');
      assert.equal(posts(host).length, 0);

      app.doc.querySelector('#modalForm [name=cft]').value = '22.5';
      await submitDialog(app);
      assert.deepEqual(app.toast(), { text: 'সংরক্ষণ হয়েছে', error: false, shown: true });
      assert.equal(modalShown(app), false);
      assert.equal(JSON.parse(host.files['state.json']).products[0].cft, 77.5);
    });
  });

  // The change is on disk: a page that fails to draw afterwards must not make
  // the owner think the sale was lost and enter it again.
  test('a stored change whose redraw throws is reported as saved, and the fault is logged', async () => {
    await withDesktop(async (app, host) => {
      const logged = [];
      app.win.console.error = (e) => logged.push(String(e && e.message));
      app.run('window.confirm = () => true; PAGES[0].render = () => { throw new Error("draw fault"); }');
      openSaleDialog(app);
      app.doc.querySelector('#modalForm [name=cft]').value = '10';
      await submitDialog(app);
      assert.deepEqual(app.toast(), { text: 'সংরক্ষণ হয়েছে', error: false, shown: true });
      assert.equal(modalShown(app), false);
      assert.equal(posts(host).length, 1);
      await app.run('del("products", "w2")');
      assert.deepEqual(app.toast(), { text: 'মুছে ফেলা হয়েছে', error: false, shown: true });
      assert.deepEqual(JSON.parse(host.files['state.json']).products.map((p) => [p.id, p.cft]), [['w1', 90]]);
      assert.deepEqual(logged, ['draw fault', 'draw fault']);
      // Once per save, the status panels follow the stored document.
      assert.match(app.doc.querySelector('#footerState').textContent, /৯০ ঘনফুট/);
    });
  });

  test('a failed write undoes the change and keeps the entries; saving again applies it once', async () => {
    await withDesktop(async (app, host) => {
      openSaleDialog(app);
      app.doc.querySelector('#modalForm [name=cft]').value = '10';
      host.refuse = 'disk full';
      await submitDialog(app);
      assert.equal(app.toast().error, true);
      assert.match(app.toast().text, /disk full/);
      assert.equal(modalShown(app), true);
      assert.equal(app.doc.querySelector('#modalForm [name=cft]').value, '10');
      assert.equal(app.run('state.products[0].cft'), 100);
      assert.equal(app.run('state.sales.length'), 0);
      host.refuse = null;
      await submitDialog(app);
      assert.equal(app.run('state.products[0].cft'), 90);
      assert.equal(app.run('state.sales.length'), 1);
      assert.equal(JSON.parse(host.files['state.json']).products[0].cft, 90);
    });
  });

  test('a second press while the save is writing does nothing', async () => {
    await withDesktop(async (app, host) => {
      openSaleDialog(app);
      app.doc.querySelector('#modalForm [name=cft]').value = '10';
      host.hold = true;
      await submitDialog(app);
      const button = app.doc.querySelector('#modalForm button[type=submit]');
      assert.equal(button.disabled, true);
      await submitDialog(app);
      await submitDialog(app);
      host.release();
      await settle(30);
      assert.equal(app.run('saves'), 1);
      assert.equal(posts(host).length, 1);
      assert.equal(app.run('state.products[0].cft'), 90);
      assert.equal(button.disabled, false);
    });
  });

  test('close and cancel hide without saving; a late save does not close a newer dialog', async () => {
    await withDesktop(async (app, host) => {
      for (const id of ['modalClose', 'modalCancel']) {
        openSaleDialog(app);
        app.doc.querySelector('#modalForm [name=cft]').value = '10';
        app.doc.querySelector('#' + id).click();
        assert.equal(modalShown(app), false, id);
      }
      assert.equal(posts(host).length, 0);

      openSaleDialog(app);
      app.doc.querySelector('#modalForm [name=cft]').value = '10';
      host.hold = true;
      await submitDialog(app);
      app.doc.querySelector('#modalCancel').click();
      app.run('modal("দ্বিতীয়", field("নাম", "name"), () => {})');
      host.release();
      await settle(30);
      assert.equal(modalShown(app), true);
      assert.equal(app.doc.querySelector('#modalTitle').textContent, 'দ্বিতীয়');
      assert.equal(app.run('state.products[0].cft'), 90);
    });
  });
});

describe('del', () => {
  test('asks first; a refusal changes nothing', async () => {
    await withDesktop(async (app, host) => {
      app.run('window.confirm = (q) => { window.asked = q; return false; }');
      await app.run('del("products", "w1")');
      assert.equal(app.run('asked'), 'এই তথ্য মুছবেন?');
      assert.equal(app.run('state.products.length'), 2);
      assert.equal(posts(host).length, 0);
      assert.equal(app.toast().shown, false);
    });
  });

  test('removes, writes and confirms; a failed write brings the record back with the reason', async () => {
    await withDesktop(async (app, host) => {
      app.run('window.confirm = () => true');
      host.refuse = 'Access is denied';
      await app.run('del("products", "w1")');
      assert.deepEqual(app.json('state.products.map(p => p.id)'), ['w1', 'w2']);
      assert.equal(app.toast().error, true);
      assert.match(app.toast().text, /Access is denied/);
      host.refuse = null;
      await app.run('del("products", "w1")');
      assert.deepEqual(app.json('state.products.map(p => p.id)'), ['w2']);
      assert.deepEqual(JSON.parse(host.files['state.json']).products.map((p) => p.id), ['w2']);
      assert.deepEqual(app.toast(), { text: 'মুছে ফেলা হয়েছে', error: false, shown: true });
    });
  });

  test('a second press on the same record while it is being deleted does nothing', async () => {
    await withDesktop(async (app, host) => {
      app.run('window.asks = 0; window.confirm = () => { asks++; return true; }');
      host.hold = true;
      app.run('del("products", "w1"); del("products", "w1")');
      await settle(30);
      host.release();
      await settle(30);
      assert.equal(app.run('asks'), 1);
      assert.equal(posts(host).length, 1);
      assert.deepEqual(app.json('state.products.map(p => p.id)'), ['w2']);
    });
  });
});
