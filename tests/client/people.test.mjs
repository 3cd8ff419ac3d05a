// Workers and wages, expenses, reports and settings in jsdom: what the pages
// and dialogs show and save through the page (the rules alone are in
// people-rules.test.mjs). The host is a fake that stores in memory, so
// failed writes can be staged.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { NEGATIVE } from './rule-fixtures.mjs';
import { bootApp, fakeHost, settle, DESKTOP_URL } from './storage-fakes.mjs';


async function withApp(fn) {
  const host = fakeHost();
  const app = await bootApp({ url: DESKTOP_URL, host });
  try {
    app.run('state = seed(); openPage("dashboard")');
    await fn(app, host);
  } finally {
    app.close();
  }
}

const stored = (host) => (host.files['state.json'] ? JSON.parse(host.files['state.json']) : null);
const modalShown = (app) => !app.doc.querySelector('#modal').classList.contains('hidden');
const texts = (root, sel) => [...root.querySelectorAll(sel)].map((e) => e.textContent);
const rows = (table) => [...table.querySelectorAll('tbody tr')].map((tr) => texts(tr, 'td'));

async function submit(app, form = '#modalForm') {
  app.doc.querySelector(form).dispatchEvent(new app.win.Event('submit', { cancelable: true }));
  await settle(30);
}
function fill(app, values, root = '#modalForm') {
  for (const [name, value] of Object.entries(values)) app.doc.querySelector(`${root} [name="${name}"]`).value = value;
}

describe('report figures in the page', () => {
  test('the estimated result is the dashboard margin', async () => {
    await withApp(async (app) => {
      app.run('state.sales[0].total = 91200.7; state.wages.push({ amount: 333.3 }); booksVersion++');
      assert.equal(app.run('reportFigures(state).result'), app.run('roundMoney(dashboardFigures().margin)'));
      assert.equal(app.run('money(reportFigures(state).result)'), app.run('money(dashboardFigures().margin)'));
    });
  });
});

describe('pages', () => {
  test('workers page: actions, both tables, wage precondition', async () => {
    await withApp(async (app) => {
      app.run('openPage("workers")');
      const doc = app.doc;
      assert.deepEqual([...doc.querySelectorAll('#pageActions button')].map((b) => [b.textContent, b.className, b.id]), [
        ['+ শ্রমিক যোগ', 'primary', 'addWorker'],
        ['+ মজুরি এন্ট্রি', 'secondary', 'addWage'],
      ]);
      const [workers, wages] = doc.querySelectorAll('#content .listbody > .tablewrap table');
      assert.deepEqual(texts(workers, 'th'), ['শ্রমিক', 'কাজ', 'মজুরি', 'বাকি', 'অবস্থা', 'অ্যাকশন']);
      assert.deepEqual(rows(workers)[0].slice(0, 5), ['রফিক মিয়া01713982465', 'স মেশিন অপারেটর', '৯০০ ৳ / দৈনিক', '১,৮০০ ৳', 'কর্মরত']);
      assert.equal(workers.querySelector('td b').textContent, 'রফিক মিয়া');
      assert.equal(workers.querySelector('td .small').textContent, '01713982465');
      assert.deepEqual([...workers.querySelectorAll('tbody tr')[2].querySelectorAll('button')].map((b) => [b.textContent, b.className, b.getAttribute('data-adv-w') ?? b.getAttribute('data-stmt-w') ?? b.getAttribute('data-edit-w') ?? b.getAttribute('data-del-w')]), [
        ['অগ্রিম', 'secondary', 'wk3'],
        ['হিসাব বিবরণী', 'secondary', 'wk3'],
        ['সম্পাদনা', 'secondary', 'wk3'],
        ['মুছুন', 'danger', 'wk3'],
      ]);
      assert.deepEqual(texts(wages, 'th'), ['তারিখ', 'শ্রমিক', 'দিন/ইউনিট', 'মজুরি', 'পরিশোধ', 'বাকি', 'অ্যাকশন']);
      const wageRow = rows(wages)[0];
      assert.deepEqual(wageRow.slice(1), ['রফিক মিয়া', '2', '১,৮০০ ৳', '০ ৳', '১,৮০০ ৳', 'সম্পাদনা বাতিল']);
      assert.equal(wageRow[0], app.run('fmtDate("2026-09-22")'));
      assert.equal(wages.querySelector('tbody tr td:nth-child(6) b').textContent, '১,৮০০ ৳');
      assert.deepEqual([...wages.querySelectorAll('tbody tr')[0].querySelectorAll('button')].map((b) => b.getAttribute('data-edit-wg') ?? b.getAttribute('data-cancel-wg')), ['wg1', 'wg1']);

      app.run('state.workers = []; state.wages = []; renderPage()');
      assert.equal(doc.querySelectorAll('#content tbody tr').length, 0);
      assert.equal(doc.querySelectorAll('#content thead tr').length, 2, 'header rows stay');
      doc.querySelector('#addWage').click();
      assert.deepEqual(app.toast(), { text: 'আগে শ্রমিক যোগ করুন', error: true, shown: true });
      assert.equal(modalShown(app), false);
    });
  });

  test('wage dialog: defaults, amount from the first worker, saved through the page', async () => {
    await withApp(async (app, host) => {
      app.run('openPage("workers")');
      app.doc.querySelector('#addWage').click();
      assert.equal(modalShown(app), true);
      assert.equal(app.doc.querySelector('#modalTitle').textContent, 'মজুরি এন্ট্রি');
      const form = app.doc.querySelector('#modalForm');
      assert.deepEqual(texts(form, 'label'), ['তারিখ', 'শ্রমিক', 'দিন/ইউনিট', 'মোট মজুরি', 'পরিশোধ', 'মাধ্যম', 'রেফারেন্স (TrxID/স্লিপ নং)', 'নোট', 'লট (ঐচ্ছিক: গাড়ি, আনলোড, পাস, চেরাই, ভুসি বিক্রি)']);
      const value = (n) => form.querySelector(`[name="${n}"]`).value;
      assert.deepEqual(['date', 'worker', 'days', 'amount', 'paid', 'note'].map(value), [app.run('today()'), 'রফিক মিয়া', '1', '900', '0', '']);
      assert.deepEqual(texts(form, '[name=worker] option'), ['রফিক মিয়া', 'সুমন আলী', 'জামাল উদ্দিন']);
      // Choosing another worker leaves the proposed amount alone.
      const select = form.querySelector('[name=worker]');
      select.value = 'সুমন আলী';
      select.dispatchEvent(new app.win.Event('change', { bubbles: true }));
      assert.equal(value('amount'), '900');
      fill(app, { paid: '-1' });
      await submit(app);
      assert.deepEqual(app.toast(), { text: NEGATIVE, error: true, shown: true });
      assert.equal(modalShown(app), true);
      assert.equal(stored(host), null, 'nothing written');
      fill(app, { paid: '100' });
      await submit(app);
      assert.equal(modalShown(app), false);
      const doc = stored(host);
      assert.deepEqual([doc.wages[0].worker, doc.wages[0].amount, doc.wages[0].paid, doc.wages[0].due], ['সুমন আলী', 900, 100, 800]);
      assert.equal(doc.workers[1].due, 1500);
      assert.equal(app.doc.querySelectorAll('#content table')[1].querySelector('tbody td:nth-child(2)').textContent, 'সুমন আলী');
    });
  });

  test('worker dialog: defaults for a new worker, own values for an edit', async () => {
    await withApp(async (app) => {
      app.run('openPage("workers")');
      app.doc.querySelector('#addWorker').click();
      const form = app.doc.querySelector('#modalForm');
      const values = () => Object.fromEntries([...form.querySelectorAll('[name]')].map((el) => [el.name, el.value]));
      assert.equal(app.doc.querySelector('#modalTitle').textContent, 'নতুন শ্রমিক');
      assert.deepEqual(texts(form, 'label'), ['নাম', 'ফোন', 'কাজ', 'মজুরি ধরন', 'মজুরি হার', 'বর্তমান বাকি', 'অবস্থা']);
      assert.deepEqual(values(), { name: '', phone: '', role: 'সহকারী শ্রমিক', wageType: 'দৈনিক', rate: '0', due: '0', status: 'কর্মরত' });
      assert.deepEqual(texts(form, '[name=role] option'), ['স মেশিন অপারেটর', 'সহকারী শ্রমিক', 'লোডিং শ্রমিক', 'ড্রাইভার', 'মিস্ত্রি', 'অন্যান্য']);
      app.doc.querySelector('#modalCancel').click();
      app.doc.querySelector('[data-edit-w="wk3"]').click();
      assert.equal(app.doc.querySelector('#modalTitle').textContent, 'শ্রমিক সম্পাদনা');
      assert.deepEqual(values(), { name: 'জামাল উদ্দিন', phone: '01918205374', role: 'লোডিং শ্রমিক', wageType: 'কাজভিত্তিক', rate: '800', due: '0', status: 'কর্মরত' });
    });
  });

  test('expenses page and dialog', async () => {
    await withApp(async (app, host) => {
      app.run('openPage("expenses")');
      const doc = app.doc;
      assert.deepEqual([...doc.querySelectorAll('#pageActions button')].map((b) => [b.textContent, b.className, b.id]), [['+ খরচ যোগ', 'primary', 'addExpense']]);
      const table = doc.querySelector('#content .tablewrap table');
      assert.deepEqual(texts(table, 'th'), ['তারিখ', 'ক্যাটাগরি', 'বিবরণ', 'পরিমাণ', 'নোট', 'অ্যাকশন']);
      assert.deepEqual(rows(table)[1].slice(1, 5), ['পরিবহন', 'গাছ আনার ট্রাক ভাড়া', '১৮,০০০ ৳', '']);
      assert.equal(table.querySelector('tbody td:nth-child(4) b').textContent, '১২,৫০০ ৳');

      doc.querySelector('#addExpense').click();
      const form = doc.querySelector('#modalForm');
      assert.equal(doc.querySelector('#modalTitle').textContent, 'খরচ যোগ');
      assert.deepEqual(texts(form, 'label'), ['তারিখ', 'ক্যাটাগরি', 'বিবরণ', 'পরিমাণ', 'মাধ্যম', 'রেফারেন্স (TrxID/স্লিপ নং)', 'নোট', 'লট (ঐচ্ছিক: গাড়ি, আনলোড, পাস, চেরাই, ভুসি বিক্রি)']);
      assert.deepEqual([...form.querySelectorAll('.field')].map((f) => f.classList.contains('full')), [false, false, true, false, false, false, true, false]);
      assert.equal(form.querySelector('[name=date]').value, app.run('today()'));
      assert.equal(form.querySelector('[name=category]').value, 'বিদ্যুৎ/ডিজেল');
      assert.equal(texts(form, '[name=category] option').length, 8);
      app.doc.querySelector('#modalClose').click();

      // A category outside the list shows the first one, and saving stores it.
      app.run('state.expenses[2].category = "পুরনো"; renderPage()');
      doc.querySelector('[data-edit-e="e3"]').click();
      assert.equal(doc.querySelector('#modalTitle').textContent, 'খরচ সম্পাদনা');
      assert.equal(form.querySelector('[name=category]').value, 'বিদ্যুৎ/ডিজেল');
      assert.equal(form.querySelector('[name=title]').value, 'ব্যান্ড স ব্লেড সার্ভিস');
      await submit(app);
      assert.deepEqual(stored(host).expenses.map((e) => [e.id, e.category]), [['e1', 'বিদ্যুৎ/ডিজেল'], ['e2', 'পরিবহন'], ['e3', 'বিদ্যুৎ/ডিজেল']]);
      // The status panel's expenses follow a new expense.
      doc.querySelector('#addExpense').click();
      fill(app, { title: 'চা', amount: '250' });
      await submit(app);
      assert.equal(rows(doc.querySelector('#content table'))[0][2], 'চা');
      assert.match(doc.querySelector('#rightSummary').textContent, /৩৭,২৫০ ৳/);
    });
  });

  test('reports page of the demo document', async () => {
    await withApp(async (app) => {
      app.run('openPage("reports")');
      const doc = app.doc;
      assert.deepEqual([...doc.querySelectorAll('#pageActions button')].map((b) => [b.textContent, b.className, b.id]), [
        ['CSV Export', 'secondary', 'csvBtn'],
        ['প্রিন্ট', 'secondary', ''],
        ['লগ ক্রয় CSV', 'secondary', ''],
        ['খরচ CSV', 'secondary', ''],
        ['মজুরি CSV', 'secondary', ''],
        ['লেনদেন CSV', 'secondary', ''],
      ]);
      const cards = [...doc.querySelectorAll('#content .grid.g3 > .card.stat')].map((c) => [
        c.querySelector('.label').textContent, c.querySelector('.value').textContent, c.querySelector('.sub').textContent,
        c.querySelector('.bar').firstElementChild.style.background,
      ]);
      assert.deepEqual(cards, [
        ['মোট বিক্রয়', '১,৪৮,৪৫০ ৳', 'চালান ৩', 'var(--purple)'],
        ['গাছ/লগ ক্রয়', '৯,৭৫,০০০ ৳', 'লট ৩', 'var(--pink)'],
        ['খরচ + মজুরি', '৪০,৩০০ ৳', 'অপারেশন খরচ', 'var(--gold)'],
      ]);
      const summary = [...doc.querySelectorAll('#content .grid.g2:not(.report-money):not(.lot-yield) > .card')].map((c) => [
        c.querySelector('h3').textContent,
        [...c.querySelectorAll('.reportline')].map((l) => [l.firstElementChild.textContent, l.lastElementChild.textContent, l.lastElementChild.tagName]),
      ]);
      assert.deepEqual(summary, [
        ['চেরাই রিকভারি', [
          ['মোট ইনপুট লগ', '৩১০ ঘনফুট', 'B'], ['প্রস্তুত কাঠ আউটপুট', '২৩২ ঘনফুট', 'B'],
          ['রিকভারি', '৭৪.৮%', 'B'], ['বর্জ্য/করাত', '৭৮ ঘনফুট', 'B'], ['ব্যাচ', '৩', 'B'],
        ]],
        ['লাভ/বাকি সারাংশ', [
          ['আনুমানিক ফলাফল', '-৮,৬৬,৮৫০ ৳', 'B'], ['গ্রাহকের বাকি', '৪৩,০০০ ৳', 'B'],
          ['সাপ্লায়ার বাকি', '১,০৩,০০০ ৳', 'B'], ['শ্রমিক বাকি', '২,৫০০ ৳', 'B'],
        ]],
      ]);
      // Deleting a worker leaves the wages total alone.
      app.run('state.workers.shift(); renderPage()');
      assert.equal(doc.querySelectorAll('#content .card.stat .value')[2].textContent, '৪০,৩০০ ৳');
    });
  });
});

describe('settings', () => {
  const SAVES = [
    // name, form values, settings expected after the save
    ['trims texts and reads low stock through num',
      { businessName: '  করাতকল  ', tagline: ' ', email: ' a@b.co ', lowStock: '12.5', invoiceNote: '' },
      { businessName: 'করাতকল', tagline: '', email: 'a@b.co', lowStock: 12.5, invoiceNote: '' }],
    ['a name of spaces is stored empty', { businessName: '   ' }, { businessName: '' }],
    ['a cleared low stock is 0', { lowStock: '' }, { lowStock: 0 }],
    ['an absent field is stored empty', { owner: undefined }, { owner: '' }],
  ];
  for (const [name, values, want] of SAVES) {
    test(name, async () => {
      await withApp(async (app) => {
        const got = app.json(`(() => {
          const doc = seed();
          doc.settings.theme = "light"; doc.settings.future = { x: 1 };
          const values = Object.fromEntries(Object.keys(doc.settings).filter(k => k !== "theme" && k !== "future" && k !== "logo").map(k => [k, String(doc.settings[k])]));
          Object.assign(values, ${JSON.stringify(values)});
          for (const k of Object.keys(values)) if (values[k] === undefined) delete values[k];
          applySettingsForm(doc, values, "data:logo");
          return doc.settings;
        })()`);
        for (const [k, v] of Object.entries(want)) assert.equal(got[k], v, k);
        assert.equal(got.theme, 'light');
        assert.deepEqual(got.future, { x: 1 });
        assert.equal(got.logo, 'data:logo');
      });
    });
  }

  test('which logo a save stores', async () => {
    await withApp(async (app) => {
      // A stand-in for the canvas, which jsdom lacks: names the size and quality asked for.
      app.run('window.scaleStub = async (file, side, quality) => "data:image/jpeg;" + file.name + ";" + side + ";" + quality');
      const file = 'new File(["x"], "n.png", { type: "image/png" })';
      const empty = 'new File([], "", { type: "application/octet-stream" })';
      const CASES = [
        ['no box, no file keeps the stored logo', `{ logoFile: ${empty} }`, 'data:old', 'data:old'],
        ['nothing stored', '{}', undefined, ''],
        ['default-logo box clears it', `{ resetLogo: "1", logoFile: ${empty} }`, 'data:old', ''],
        ['the picker\'s remove box clears it', `{ removeImage: "1" }`, 'data:old', ''],
        ['a chosen file is scaled to 720 at 0.88', `{ logoFile: ${file} }`, 'data:old', 'data:image/jpeg;n.png;720;0.88'],
        ['a chosen file wins over both boxes', `{ resetLogo: "1", removeImage: "1", logoFile: ${file} }`, '', 'data:image/jpeg;n.png;720;0.88'],
      ];
      for (const [name, values, before, want] of CASES) {
        assert.equal(await app.run(`settingsLogo(${values}, ${JSON.stringify(before)}, scaleStub)`), want, name);
      }
    });
  });

  test('the page: form in order, saved through the page, a failed write changes nothing', async () => {
    await withApp(async (app, host) => {
      app.run('state.settings.theme = "light"; openPage("settings")');
      const doc = app.doc;
      assert.equal(doc.querySelector('#pageActions').innerHTML, '');
      const form = doc.querySelector('#content form#settingsForm.card.settings');
      assert.equal(form.querySelector('.settings-head h3').textContent, 'স মিল ও ব্র্যান্ড সেটিংস');
      const preview = form.querySelector('.settings-head img.settings-logo-preview');
      assert.equal(preview.src, 'http://127.0.0.1:28741/brand-logo.webp');
      assert.equal(preview.alt, 'লোগো');
      const fields = [...form.querySelectorAll(':scope > .formgrid > .field')].map((f) => {
        const input = f.querySelector('input');
        return [f.querySelector('label').textContent, input.name, input.type, f.classList.contains('full')];
      });
      assert.deepEqual(fields, [
        ['স মিল/ব্যবসার নাম', 'businessName', 'text', false], ['ট্যাগলাইন', 'tagline', 'text', false],
        ['মালিকের নাম', 'owner', 'text', false], ['মোবাইল', 'phone', 'text', false],
        ['হোয়াটসঅ্যাপ', 'whatsapp', 'text', false], ['ই-মেইল', 'email', 'email', false],
        ['ওয়েবসাইট', 'website', 'text', false], ['ট্রেড লাইসেন্স', 'tradeLicense', 'text', false], ['স মিল লাইসেন্স নম্বর', 'millLicence', 'text', false], ['লাইসেন্সের মেয়াদ শেষ', 'licenceExpiry', 'date', false],
        ['পূর্ণ ঠিকানা', 'address', 'text', true], ['Low Stock সতর্কতা (ঘনফুট)', 'lowStock', 'number', false],
        ['চালানের নোট', 'invoiceNote', 'text', true], ['স মিল/দোকানের লোগো', 'logoFile', 'file', true],
      ]);
      assert.equal(form.querySelector('[name=businessName]').value, 'স মিল ম্যানেজমেন্ট');
      assert.equal(form.querySelector('.image-preview').getAttribute('src'), 'sawmill-icon.svg');
      const check = form.querySelector('.formgrid > .checkline.full');
      assert.equal(check.textContent.trim(), 'ডিফল্ট লোগো ব্যবহার করুন');
      assert.deepEqual([check.querySelector('input').name, check.querySelector('input').value], ['resetLogo', '1']);
      const buttons = [...form.querySelectorAll('.formgrid > .actionrow.full > button')].map((b) => [b.textContent, b.className, b.type, b.id]);
      assert.deepEqual(buttons, [['সেটিংস সংরক্ষণ', 'primary', 'submit', 'saveSettings'], ['ডেমো ডেটা রিসেট', 'danger', 'button', 'resetBtn']]);

      // A failed write: toast, the form as filled, memory and disk unchanged.
      host.refuse = 'open state.json: disk full';
      fill(app, { businessName: 'নতুন মিল', lowStock: '7' }, '#settingsForm');
      doc.querySelector('#saveSettings').click();
      await settle(40);
      assert.deepEqual(app.toast(), { text: 'open state.json: disk full', error: true, shown: true });
      assert.equal(doc.querySelector('#settingsForm [name=businessName]').value, 'নতুন মিল');
      assert.equal(app.run('state.settings.businessName'), 'স মিল ম্যানেজমেন্ট');
      assert.equal(stored(host), null);
      assert.equal(doc.querySelector('#brandName').textContent, 'স মিল ম্যানেজমেন্ট');

      host.refuse = null;
      doc.querySelector('#saveSettings').click();
      await settle(40);
      assert.equal(app.toast().text, 'সেটিংস সংরক্ষণ হয়েছে');
      const s = stored(host).settings;
      assert.deepEqual([s.businessName, s.lowStock, s.theme], ['নতুন মিল', 7, 'light']);
      assert.equal(doc.querySelector('#brandName').textContent, 'নতুন মিল');
      assert.equal(doc.title, 'নতুন মিল — Quillvane');
    });
  });

  test('demo reset: declined, accepted, failing', async () => {
    await withApp(async (app, host) => {
      app.run('state.expenses = []; state.settings.businessName = "আমার মিল"; applySettings(); openPage("settings")');
      let answer = false;
      app.win.confirm = (q) => {
        assert.equal(q, 'সব Local data মুছে ডেমো ডেটা ফেরত আনবেন? বর্তমান হিসাব আগের সংস্করণের তালিকায় থেকে যাবে।');
        return answer;
      };
      const reset = async () => {
        app.doc.querySelector('#resetBtn').click();
        await settle(40);
      };
      await reset();
      assert.equal(app.run('state.expenses.length'), 0);
      assert.equal(stored(host), null);

      answer = true;
      host.refuse = 'disk full';
      await reset();
      assert.deepEqual(app.toast(), { text: 'ডেমো ডেটা রিসেট হয়নি: disk full', error: true, shown: true });
      assert.equal(app.run('state.expenses.length'), 0);
      assert.equal(app.run('state.settings.businessName'), 'আমার মিল');
      assert.equal(app.doc.querySelector('#settingsForm [name=businessName]').value, 'আমার মিল');
      assert.equal(stored(host), null);

      host.refuse = null;
      await reset();
      assert.equal(app.toast().text, 'ডেমো ডেটা রিসেট হয়েছে');
      assert.deepEqual(stored(host), app.json('(() => { const d = seed(); return d; })()'));
      assert.equal(app.doc.querySelector('#brandName').textContent, 'স মিল ম্যানেজমেন্ট');
      assert.equal(app.run('current'), 'settings');
    });
  });
});
