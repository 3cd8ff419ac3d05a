// Workers and wages, expenses, reports and settings in Chromium against the
// real host with a private data folder: each dialog saved, refused and
// cancelled with state.json read back from disk, print media, the logo
// through a real canvas, the browser's own e-mail check, the demo reset and
// writes that fail.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import { launchBrowser } from './harness.mjs';
import { answerDialogs, openSignedInApp, waitToast, gateHidden } from './client-helpers.mjs';

const NEGATIVE = 'ঋণাত্মক সংখ্যা দেওয়া যাবে না';

let browser, app, host, page;
before(async () => {
  browser = await launchBrowser();
  app = await openSignedInApp(browser, { context: { acceptDownloads: true, viewport: { width: 1280, height: 800 } } });
  ({ host, page } = app);
});
after(async () => {
  await app?.close();
  await browser?.close();
});

const stored = () => {
  const text = host.read('state.json');
  return text === null ? null : JSON.parse(text);
};
const hideToast = () => page.evaluate(() => (document.querySelector('#toast').className = 'toast hidden'));
const shown = () => page.isVisible('#modal');
const save = () => page.click('#modalForm button[type="submit"]');
const open = async (id) => {
  await page.click(`#sidebar [data-page="${id}"]`);
  await page.waitForFunction((p) => current === p, id);
};
async function saveExpecting(expected) {
  await hideToast();
  await save();
  return waitToast(page, expected);
}
// Every POST of the state document fails as a full disk would.
async function failWrites() {
  await page.route('**/api/state', (route) =>
    route.request().method() !== 'GET'
      ? route.fulfill({ status: 500, contentType: 'text/plain; charset=utf-8', body: 'write state.json: disk full\n' })
      : route.continue(),
  );
  return () => page.unroute('**/api/state');
}

describe('workers and wages', () => {
  test('worker dialog: refused, saved, cancelled; deleting keeps the wages', async () => {
    await open('workers');
    await page.click('#addWorker');
    await page.fill('#modalForm [name=name]', 'করিম শেখ');
    await page.fill('#modalForm [name=rate]', '-650');
    assert.equal((await saveExpecting(NEGATIVE)).error, true);
    assert.equal(await shown(), true);
    assert.equal(await page.inputValue('#modalForm [name=rate]'), '-650');
    assert.equal(stored(), null, 'nothing written');

    await page.fill('#modalForm [name=rate]', '650');
    await page.fill('#modalForm [name=due]', '-100'); // an advance
    await page.selectOption('#modalForm [name=role]', 'ড্রাইভার');
    await saveExpecting('সংরক্ষণ হয়েছে');
    assert.equal(await shown(), false);
    const w = stored().workers[0];
    assert.deepEqual([w.name, w.role, w.rate, w.due, w.status], ['করিম শেখ', 'ড্রাইভার', 650, -100, 'কর্মরত']);
    assert.match(await page.textContent('#content table tbody tr'), /করিম শেখ/);

    await page.click('[data-edit-w="wk2"]');
    await page.fill('#modalForm [name=phone]', '01800000000');
    await page.click('#modalCancel');
    assert.equal(stored().workers[2].phone, '01814736250');

    answerDialogs(page, true, { once: true });
    await page.click('[data-del-w="wk1"]');
    await waitToast(page, 'মুছে ফেলা হয়েছে');
    const doc = stored();
    assert.deepEqual(doc.workers.map((x) => x.id).slice(1), ['wk2', 'wk3']);
    assert.equal(doc.wages.length, 3, 'wage entries stay');
  });

  test('wage dialog: amount from the first worker, refused, saved with rounding, cancelled', async () => {
    await open('workers');
    await page.click('#addWage');
    assert.equal(await page.textContent('#modalTitle'), 'মজুরি এন্ট্রি');
    assert.equal(await page.inputValue('#modalForm [name=amount]'), '650');
    await page.selectOption('#modalForm [name=worker]', 'সুমন আলী');
    assert.equal(await page.inputValue('#modalForm [name=amount]'), '650', 'choosing a worker keeps the amount');
    await page.fill('#modalForm [name=days]', '-1');
    assert.equal((await saveExpecting(NEGATIVE)).error, true);
    assert.equal(await shown(), true);
    const before = stored();

    await page.fill('#modalForm [name=days]', '1');
    await page.fill('#modalForm [name=amount]', '850.7');
    await page.fill('#modalForm [name=paid]', '500.3');
    await saveExpecting('সংরক্ষণ হয়েছে');
    const doc = stored();
    assert.deepEqual([doc.wages[0].worker, doc.wages[0].amount, doc.wages[0].paid, doc.wages[0].due], ['সুমন আলী', 850.7, 500.3, 350.4]);
    assert.equal(doc.workers.find((x) => x.id === 'wk2').due, 1050.4);
    assert.equal(doc.wages.length, before.wages.length + 1);

    await page.click('#addWage');
    await page.fill('#modalForm [name=amount]', '5');
    await page.click('#modalClose');
    assert.deepEqual(stored(), doc);
  });
});

describe('expenses', () => {
  test('expense dialog: refused, added first, edited in place, cancelled, deleted', async () => {
    await open('expenses');
    await page.click('#addExpense');
    await page.selectOption('#modalForm [name=category]', 'ভাড়া');
    await page.fill('#modalForm [name=title]', 'গুদাম ভাড়া');
    await page.fill('#modalForm [name=amount]', '-4500');
    assert.equal((await saveExpecting(NEGATIVE)).error, true);
    assert.equal(await page.inputValue('#modalForm [name=title]'), 'গুদাম ভাড়া');
    const before = stored();

    await page.fill('#modalForm [name=amount]', '4500.5');
    await saveExpecting('সংরক্ষণ হয়েছে');
    let doc = stored();
    assert.equal(doc.expenses.length, before.expenses.length + 1);
    assert.deepEqual([doc.expenses[0].category, doc.expenses[0].title, doc.expenses[0].amount], ['ভাড়া', 'গুদাম ভাড়া', 4500.5]);
    const id = doc.expenses[0].id;

    await page.click('[data-edit-e="e2"]');
    assert.equal(await page.textContent('#modalTitle'), 'খরচ সম্পাদনা');
    await page.fill('#modalForm [name=note]', 'দুই ট্রিপ');
    await saveExpecting('সংরক্ষণ হয়েছে');
    doc = stored();
    assert.deepEqual(doc.expenses.map((e) => e.id), [id, 'e1', 'e2', 'e3']);
    assert.equal(doc.expenses[2].note, 'দুই ট্রিপ');

    await page.click('#addExpense');
    await page.fill('#modalForm [name=amount]', '99');
    await page.click('#modalCancel');
    assert.deepEqual(stored(), doc);

    answerDialogs(page, true, { once: true });
    await page.click(`[data-del-e="${id}"]`);
    await waitToast(page, 'মুছে ফেলা হয়েছে');
    assert.deepEqual(stored().expenses.map((e) => e.id), ['e1', 'e2', 'e3']);
  });
});

describe('reports', () => {
  test('"CSV Export" downloads every sale', async () => {
    await open('reports');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#csvBtn')]);
    assert.equal(download.suggestedFilename(), 'sawmill-sales.csv');
    const lines = (await fs.readFile(await download.path(), 'utf8')).replace(/^\uFEFF/, '').split(/\r?\n/).filter(Boolean);
    const sales = await page.evaluate(() => state.sales.map((s) => s.invoice));
    assert.equal(lines.length, sales.length + 1, 'a header line and one line per sale');
    sales.forEach((invoice, i) => assert.ok(lines[i + 1].includes(invoice), invoice));
  });


  test('the quick action opens the page; printing shows the cards and tables alone', async () => {
    await open('dashboard');
    await page.click('[data-quick="report"]');
    await page.waitForFunction(() => current === 'reports');
    assert.equal(await page.textContent('#pageTitle'), 'রিপোর্ট');
    await page.emulateMedia({ media: 'print' });
    try {
      const visible = await page.evaluate(() => {
        const seen = (el) => !!el && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
        return {
          shell: ['#sidebar', '.rightbar', '.pagehead', '.brandbar', '#pageActions'].map((s) => seen(document.querySelector(s))),
          cards: [...document.querySelectorAll('#content .card')].filter(seen).length,
        };
      });
      // Twelve cards and the two of the lots' recovery and cost.
      assert.deepEqual(visible, { shell: [false, false, false, false, false], cards: 14 });
    } finally {
      await page.emulateMedia({ media: 'screen' });
    }
    // The print button calls the browser's print.
    await page.evaluate(() => {
      window.printed = 0;
      window.print = () => window.printed++;
    });
    await page.click('#pageActions button:has-text("প্রিন্ট")');
    assert.equal(await page.evaluate(() => window.printed), 1);
  });
});

// A file made in the page and put into the logo input, as a user's choice
// would: a picture of the given size, or a file of a given type and size.
async function chooseFile(spec) {
  await page.evaluate(async ({ w, h, type, size }) => {
    let file;
    if (size) {
      file = new File([new Uint8Array(size)], 'upload', { type });
    } else {
      const canvas = document.createElement('canvas');
      canvas.width = w;
      canvas.height = h;
      const ctx = canvas.getContext('2d');
      ctx.fillStyle = '#3a7d22';
      ctx.fillRect(0, 0, w, h);
      const blob = await new Promise((r) => canvas.toBlob(r, 'image/png'));
      file = new File([blob], 'logo.png', { type: 'image/png' });
    }
    const dt = new DataTransfer();
    dt.items.add(file);
    document.querySelector('#settingsForm [name=logoFile]').files = dt.files;
  }, spec);
}
const chooseLogo = (w, h) => chooseFile({ w, h });
const pictureSize = (src) =>
  page.evaluate((s) => new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve([img.naturalWidth, img.naturalHeight]);
    img.onerror = () => resolve(null);
    img.src = s;
  }), src);
async function saveSettingsExpecting(expected) {
  await hideToast();
  await page.click('#saveSettings');
  return waitToast(page, expected);
}

describe('settings', () => {
  test('round trip: shell updated at once, theme and foreign keys kept', async () => {
    await open('settings');
    await page.evaluate(() =>
      commitChange(() => {
        state.settings.theme = 'light';
        state.settings.laterKey = 'x';
      }),
    );
    await page.fill('#settingsForm [name=businessName]', '  নূর স মিল  ');
    await page.fill('#settingsForm [name=tagline]', 'সেগুন ও মেহগনি');
    await page.fill('#settingsForm [name=email]', 'nur@example.com');
    await page.fill('#settingsForm [name=lowStock]', '12.5');
    await saveSettingsExpecting('সেটিংস সংরক্ষণ হয়েছে');
    const s = stored().settings;
    assert.deepEqual([s.businessName, s.tagline, s.email, s.lowStock, s.theme, s.laterKey], ['নূর স মিল', 'সেগুন ও মেহগনি', 'nur@example.com', 12.5, 'light', 'x']);
    assert.equal(await page.textContent('#brandName'), 'নূর স মিল');
    assert.equal(await page.textContent('#brandTagline'), 'সেগুন ও মেহগনি');
    assert.equal(await page.title(), 'নূর স মিল — Quillvane');
    assert.equal(await page.inputValue('#settingsForm [name=lowStock]'), '12.5');

    // Enter in a field saves as the button does.
    await page.fill('#settingsForm [name=owner]', 'নূর হোসেন');
    await hideToast();
    await page.press('#settingsForm [name=owner]', 'Enter');
    await waitToast(page, 'সেটিংস সংরক্ষণ হয়েছে');
    assert.equal(stored().settings.owner, 'নূর হোসেন');
    assert.equal(page.url(), host.url, 'no navigation');
  });

  test('an invalid e-mail is stopped by the browser', async () => {
    await open('settings');
    const before = host.read('state.json');
    await page.fill('#settingsForm [name=email]', 'not an address');
    await page.fill('#settingsForm [name=businessName]', 'অন্য নাম');
    await hideToast();
    await page.click('#saveSettings');
    await page.waitForTimeout(300);
    assert.notEqual(await page.$eval('#settingsForm [name=email]', (e) => e.validationMessage), '');
    assert.equal((await page.evaluate(() => document.querySelector('#toast').classList.contains('hidden'))), true);
    assert.equal(host.read('state.json'), before);
    assert.equal(await page.evaluate(() => state.settings.businessName), 'নূর স মিল');
    await open('settings'); // drop the unsaved entries
  });

  test('logo: scaled, kept, refused, cleared', async () => {
    await open('settings');
    await chooseLogo(3000, 1500);
    await saveSettingsExpecting('সেটিংস সংরক্ষণ হয়েছে');
    let logo = stored().settings.logo;
    // Desktop mode keeps the logo beside the books; the shell shows it by its address.
    assert.match(logo, /^pictures\/[0-9a-f]{64}\.jpg$/);
    assert.deepEqual(await pictureSize(logo), [720, 360]);
    assert.equal(await page.getAttribute('#brandLogo', 'src'), new URL(logo, host.url).href);
    assert.equal(await page.getAttribute('#settingsForm .settings-logo-preview', 'src'), new URL(logo, host.url).href);

    await chooseLogo(400, 300);
    await saveSettingsExpecting('সেটিংস সংরক্ষণ হয়েছে');
    logo = stored().settings.logo;
    assert.deepEqual(await pictureSize(logo), [400, 300]);

    const before = host.read('state.json');
    const REFUSED = [
      [{ type: 'text/plain', size: 20 }, 'শুধু ছবি দিন'],
      [{ type: 'image/png', size: 12 * 1024 * 1024 + 1 }, 'ছবির সাইজ ১২MB-এর কম দিন'],
    ];
    for (const [file, message] of REFUSED) {
      await page.fill('#settingsForm [name=tagline]', 'বদলানো');
      await chooseFile(file);
      assert.equal((await saveSettingsExpecting(message)).error, true);
      assert.equal(host.read('state.json'), before, message);
      assert.equal(await page.inputValue('#settingsForm [name=tagline]'), 'বদলানো', 'the form keeps its entries');
    }
    await open('settings');

    // Either box clears the logo; the default logo shows in the shell.
    for (const box of ['resetLogo', 'removeImage']) {
      await chooseLogo(50, 50);
      await saveSettingsExpecting('সেটিংস সংরক্ষণ হয়েছে');
      assert.notEqual(stored().settings.logo, '');
      await page.check(`#settingsForm [name=${box}]`);
      await saveSettingsExpecting('সেটিংস সংরক্ষণ হয়েছে');
      assert.equal(stored().settings.logo, '', box);
      assert.equal(await page.getAttribute('#brandLogo', 'src'), host.url + 'brand-logo.webp');
    }
  });

  test('a failed settings write is not stored by the next save', async () => {
    await open('settings');
    const restore = await failWrites();
    await page.fill('#settingsForm [name=businessName]', 'ব্যর্থ নাম');
    const t = await saveSettingsExpecting(/disk full/);
    assert.equal(t.error, true);
    await restore();
    assert.equal(await page.inputValue('#settingsForm [name=businessName]'), 'ব্যর্থ নাম');
    assert.equal(await page.textContent('#brandName'), 'নূর স মিল');

    await open('expenses');
    await page.click('#addExpense');
    await page.fill('#modalForm [name=title]', 'চা-নাস্তা');
    await page.fill('#modalForm [name=amount]', '120');
    await saveExpecting('সংরক্ষণ হয়েছে');
    const doc = stored();
    assert.equal(doc.expenses[0].title, 'চা-নাস্তা');
    assert.equal(doc.settings.businessName, 'নূর স মিল');
  });

  test('demo reset: declined, failing, accepted while staying signed in', async () => {
    await open('settings');
    const before = host.read('state.json');
    answerDialogs(page, false, { once: true });
    await page.click('#resetBtn');
    await page.waitForTimeout(200);
    assert.equal(host.read('state.json'), before);

    const restore = await failWrites();
    answerDialogs(page, true, { once: true });
    await hideToast();
    await page.click('#resetBtn');
    const t = await waitToast(page, /^ডেমো ডেটা রিসেট হয়নি: .*disk full/);
    assert.equal(t.error, true);
    await restore();
    assert.equal(host.read('state.json'), before);
    assert.equal(await page.inputValue('#settingsForm [name=businessName]'), 'নূর স মিল');
    assert.equal(await page.evaluate(() => state.expenses[0].title), 'চা-নাস্তা');

    answerDialogs(page, true, { once: true });
    await hideToast();
    await page.click('#resetBtn');
    await waitToast(page, 'ডেমো ডেটা রিসেট হয়েছে');
    const doc = stored();
    assert.equal(doc.settings.businessName, 'স মিল ম্যানেজমেন্ট');
    assert.deepEqual(doc.expenses.map((e) => e.id), ['e1', 'e2', 'e3']);
    assert.deepEqual(doc.workers.map((w) => w.id), ['wk1', 'wk2', 'wk3']);
    assert.equal(await page.textContent('#brandName'), 'স মিল ম্যানেজমেন্ট');
    assert.equal(await gateHidden(page), true);
    assert.notEqual(host.read('account.json'), null);
    // Still signed in after a reload too.
    await page.reload();
    await page.waitForFunction(() => typeof startup !== 'undefined');
    await page.evaluate(() => startup);
    assert.equal(await gateHidden(page), true);
  });
});
