// The state document: the demo seed's consistency and normalize's repair and
// version-2 migration.
import test from 'node:test';
import assert from 'node:assert/strict';
import { boot } from './app-boot.mjs';

const KEYS = ['version', 'settings', 'yards', 'products', 'suppliers', 'customers', 'logs', 'production', 'sales', 'workers', 'wages', 'payments', 'expenses', 'moneyAccounts', 'moneyMoves'];
// Lists that came later: the demo has them empty, and books without them are left without.
const LATER = ['moneyAccounts', 'moneyMoves'];
const SEED_IDS = {
  yards: ['y1', 'y2', 'y3'],
  products: ['w1', 'w2', 'w3'],
  suppliers: ['sp1', 'sp2', 'sp3'],
  customers: ['c1', 'c2', 'c3'],
  logs: ['l1', 'l2', 'l3'],
  production: ['pr1', 'pr2', 'pr3'],
  sales: ['s1', 's2', 's3'],
  workers: ['wk1', 'wk2', 'wk3'],
  wages: ['wg1', 'wg2', 'wg3'],
  payments: ['pm1', 'pm2', 'pm3'],
  expenses: ['e1', 'e2', 'e3'],
};
const DEFAULT_SETTINGS = {
  businessName: 'স মিল ম্যানেজমেন্ট',
  tagline: 'গাছ থেকে প্রস্তুত কাঠ — হিসাব থাকবে এক জায়গায়',
  address: 'আপনার স মিলের ঠিকানা',
  owner: '',
  phone: '',
  whatsapp: '',
  email: '',
  website: '',
  tradeLicense: '',
  invoiceNote: 'আমাদের স মিল থেকে কাঠ ক্রয়ের জন্য ধন্যবাদ।',
  logo: '',
  lowStock: 50,
  theme: 'dark',
};

test('the demo seed', async (t) => {
  const app = await boot();
  t.after(() => app.close());
  const doc = app.json('seed()');

  await t.test('is a version-2 document with the listed keys, settings and ids', () => {
    assert.deepEqual(Object.keys(doc), KEYS);
    assert.equal(doc.version, 2);
    assert.deepEqual(doc.settings, DEFAULT_SETTINGS);
    for (const [key, ids] of Object.entries(SEED_IDS)) assert.deepEqual(doc[key].map((r) => r.id), ids, key);
    assert.deepEqual(app.json('COLLECTIONS'), [...Object.keys(SEED_IDS), ...LATER]);
    assert.deepEqual(doc.moneyMoves, []);
    // The drawer and a bank open with money and the logs are paid from the
    // bank, so the demo's drawer is never below zero.
    assert.deepEqual(doc.moneyAccounts.map((a) => [a.id, a.kind, a.opening]), [['AC-demo-bank', 'bank', 1200000], ['cash', 'cash', 150000]]);
    for (const l of doc.logs) assert.equal(l.account, 'AC-demo-bank', l.id);
  });

  await t.test('refers only to records that exist, by their names', () => {
    const names = (key) => doc[key].map((r) => r.name);
    const byId = Object.fromEntries(doc.products.map((p) => [p.id, p]));
    for (const p of doc.products) assert.equal(p.yard, doc.yards[1].name);
    assert.deepEqual(doc.logs.map((l) => l.supplier), names('suppliers'));
    assert.deepEqual(doc.production.map((p) => p.product), names('products'));
    assert.deepEqual(doc.wages.map((w) => w.worker), names('workers'));
    for (const s of doc.sales) {
      assert.ok(names('customers').includes(s.customer), s.id);
      assert.equal(byId[s.productId].name, s.product, s.id);
    }
    for (const p of doc.payments) {
      assert.ok(names(p.type === 'customer' ? 'customers' : 'suppliers').includes(p.party), p.id);
    }
    // Each team is named after a worker's first name.
    for (const [i, p] of doc.production.entries()) {
      assert.equal(p.worker, doc.workers[i].name.split(' ')[0] + ' দল');
    }
  });

  await t.test('has balances that agree with its transactions', () => {
    const dueOf = (list, field, name) => list.filter((r) => r[field] === name).reduce((a, r) => a + r.due, 0);
    for (const c of doc.customers) assert.equal(c.due, dueOf(doc.sales, 'customer', c.name), c.id);
    for (const s of doc.suppliers) assert.equal(s.due, dueOf(doc.logs, 'supplier', s.name), s.id);
    for (const w of doc.workers) assert.equal(w.due, dueOf(doc.wages, 'worker', w.name), w.id);
    for (const r of [...doc.logs, ...doc.sales]) {
      assert.equal(r.total, r.cft * r.rate, r.id);
      assert.equal(r.due, r.total - r.paid, r.id);
    }
    for (const w of doc.wages) assert.equal(w.due, w.amount - w.paid, w.id);
    for (const r of [...doc.suppliers, ...doc.customers, ...doc.workers]) assert.match(r.phone, /^01\d{9}$/, r.id);
  });

  await t.test('builds fresh objects on every call', () => {
    app.run('window.__a = seed(); window.__a.products[0].cft = 1; window.__a.settings.businessName = "x";');
    assert.equal(app.json('seed().products[0].cft'), 226.7);
    assert.equal(app.json('seed().settings.businessName'), DEFAULT_SETTINGS.businessName);
  });
});

test('normalize repairs and migrates the document in place', async (t) => {
  const app = await boot();
  t.after(() => app.close());
  const seedDoc = app.json('seed()');
  const normalized = (doc) => {
    app.run(`state = ${JSON.stringify(doc)}; normalize();`);
    return app.json('state');
  };
  const ids = (doc, key) => doc[key].map((r) => r.id);

  const cases = [
    {
      name: 'an empty object becomes the demo collections with default settings',
      doc: {},
      check: (d) => {
        assert.equal(d.version, 2);
        assert.deepEqual(d.settings, DEFAULT_SETTINGS);
        for (const key of Object.keys(SEED_IDS)) assert.deepEqual(d[key], seedDoc[key], key);
      },
    },
    {
      name: 'the later lists stay out of books without them; one that is no list becomes empty',
      doc: { version: 2, settings: {}, moneyMoves: 'x' },
      check: (d) => {
        assert.equal('moneyAccounts' in d, false);
        assert.deepEqual(d.moneyMoves, []);
      },
    },
    {
      name: 'version 2 with empty settings and no collections gets no demo records',
      doc: { version: 2, settings: {} },
      check: (d) => {
        for (const key of Object.keys(SEED_IDS)) assert.deepEqual(d[key], [], key);
        assert.deepEqual(d.settings, DEFAULT_SETTINGS);
      },
    },
    {
      name: 'an unversioned document is filled up to three records, skipping ids present',
      doc: { yards: [{ id: 'y2', name: 'নিজের গুদাম' }], products: [{ id: 'w1', name: 'a', image: 'x.svg' }, { id: 'W-9', name: 'b', image: '' }] },
      check: (d) => {
        assert.deepEqual(ids(d, 'yards'), ['y2', 'y1', 'y3']);
        assert.equal(d.yards[0].name, 'নিজের গুদাম');
        assert.deepEqual(d.yards[1], seedDoc.yards[0]);
        assert.deepEqual(ids(d, 'products'), ['w1', 'W-9', 'w2']);
        assert.equal(d.version, 2);
      },
    },
    {
      name: 'a version-1 document with four sales gets no demo sale',
      doc: { version: 1, sales: [1, 2, 3, 4].map((n) => ({ id: 'S-' + n, total: n })) },
      check: (d) => {
        assert.deepEqual(ids(d, 'sales'), ['S-1', 'S-2', 'S-3', 'S-4']);
        assert.deepEqual(ids(d, 'customers'), SEED_IDS.customers);
      },
    },
    {
      name: 'a stored empty business name is kept; stored keys that are not defaults remain',
      doc: { version: 2, settings: { businessName: '', lowStock: 10, extra: 'থাকবে' } },
      check: (d) => {
        assert.equal(d.settings.businessName, '');
        assert.equal(d.settings.lowStock, 10);
        assert.equal(d.settings.extra, 'থাকবে');
        assert.equal(d.settings.tagline, DEFAULT_SETTINGS.tagline);
      },
    },
    {
      name: 'non-string images of stock items and log purchases become empty text, nowhere else',
      doc: {
        version: 2,
        products: [{ id: 'a', image: null }, { id: 'b', image: 7 }, { id: 'c', image: 'sample-timber-1.svg' }],
        logs: [{ id: 'l' }],
        yards: [{ id: 'y', image: null }],
      },
      check: (d) => {
        assert.deepEqual(d.products.map((p) => p.image), ['', '', 'sample-timber-1.svg']);
        assert.equal(d.logs[0].image, '');
        assert.equal(d.yards[0].image, null);
      },
    },
    {
      name: 'unknown top-level keys and record fields survive',
      doc: { version: 2, note: { keep: true }, customers: [{ id: 'C-1', name: 'ক', custom: [1, 2] }] },
      check: (d) => {
        assert.deepEqual(d.note, { keep: true });
        assert.deepEqual(d.customers[0].custom, [1, 2]);
      },
    },
    {
      name: 'version 3 keeps its number and receives no demo records',
      doc: { version: 3 },
      check: (d) => {
        assert.equal(d.version, 3);
        assert.deepEqual(d.sales, []);
      },
    },
    {
      name: 'collection values that are not arrays are discarded',
      doc: { version: 2, sales: { s1: {} }, logs: 'x', wages: null },
      check: (d) => {
        assert.deepEqual(d.sales, []);
        assert.deepEqual(d.logs, []);
        assert.deepEqual(d.wages, []);
      },
    },
    {
      name: 'entries that are not records are dropped instead of breaking the pages',
      doc: { version: 2, products: [null, { id: 'w', cft: 1 }, 5, 'x', [1]], logs: [null] },
      check: (d) => {
        assert.deepEqual(d.products, [{ id: 'w', cft: 1, image: '' }]);
        assert.deepEqual(d.logs, []);
      },
    },
    {
      name: 'settings that are not an object give the defaults',
      doc: { version: 2, settings: 'broken' },
      check: (d) => assert.deepEqual(d.settings, DEFAULT_SETTINGS),
    },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const once = normalized(c.doc);
      c.check(once);
      // A second pass changes nothing.
      app.run('normalize();');
      assert.deepEqual(app.json('state'), once);
    });
  }

});
