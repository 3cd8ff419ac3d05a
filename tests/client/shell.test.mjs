// The page shell: menu and page switching in both languages, the quick
// actions, the status panels and the branding from the settings.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { boot, freezeTime, BROWSER_URL, DESKTOP_URL } from './app-boot.mjs';
import { SITE_DIR } from './dom.mjs';

const MENU = [
  ['dashboard', '\u2302', 'ড্যাশবোর্ড', 'Dashboard'],
  ['yards', '\u25A6', 'ইয়ার্ড ও গুদাম', 'Yards & Stores'],
  ['logs', '\u{1F333}', 'গাছ/লগ ক্রয়', 'Log Purchases'],
  ['production', '\u2699', 'চেরাই ও উৎপাদন', 'Sawing & Production'],
  ['logyard', '\u25A4', 'লগ ইয়ার্ড', 'Log Yard'],
  ['products', '\u{1FAB5}', 'প্রস্তুত কাঠ স্টক', 'Timber Stock'],
  ['sales', '\u09F3', 'বিক্রয় হিসাব', 'Sales'],
  ['customers', '\u2659', 'গ্রাহক/ক্রেতা', 'Customers'],
  ['suppliers', '\u265F', 'গাছ/লগ সাপ্লায়ার', 'Suppliers'],
  ['payments', '\u2713', 'বাকি আদায়/পরিশোধ', 'Payments'],
  ['workers', '\u265C', 'শ্রমিক ও মজুরি', 'Workers & Wages'],
  ['expenses', '\u25A5', 'খরচ হিসাব', 'Expenses'],
  ['cashbook', '\u{1F4B0}', 'ক্যাশ বই', 'Cash Book'],
  ['reports', '\u25EB', 'রিপোর্ট', 'Reports'],
  ['settings', '\u2699', 'সেটিংস', 'Settings'],
];

const text = (doc, sel) => doc.querySelector(sel).textContent;
const isDashboard = (doc) => doc.querySelector('#content .grid.g4 .card.stat') !== null;

test('menu, page switching and language', async (t) => {
  const app = await boot();
  t.after(() => app.close());
  const { doc } = app;
  const buttons = () => [...doc.querySelectorAll('#sidebar .navbtn')];

  await t.test('the menu lists the fifteen pages in Bengali, then the note', () => {
    const b = buttons();
    assert.deepEqual(b.map((x) => x.dataset.page), MENU.map((m) => m[0]));
    assert.deepEqual(b.map((x) => [...x.children].map((s) => s.textContent)), MENU.map((m) => [m[1], m[2]]));
    assert.deepEqual(b.filter((x) => x.classList.contains('active')).map((x) => x.dataset.page), ['dashboard']);
    const note = doc.querySelector('#sidebar > :last-child');
    assert.ok(note.classList.contains('side-note'));
    assert.equal(note.querySelector('b').textContent, '🔒 Local Data Only');
    assert.equal(note.textContent, '🔒 Local Data Onlyব্যবসার হিসাব, ছবি ও লেনদেন আপনার ডিভাইসেই থাকবে।');
    assert.equal(text(doc, '#pageTitle'), 'ড্যাশবোর্ড');
    assert.equal(text(doc, '#windowTitle'), 'স মিল ম্যানেজমেন্ট — ড্যাশবোর্ড');
  });

  await t.test('a menu click opens the page; pages without a renderer show the dashboard', () => {
    // As a build without the sales page would have it.
    app.run('PAGES.find((p) => p.id === "sales").render = null');
    buttons().find((b) => b.dataset.page === 'sales').click();
    assert.equal(app.run('current'), 'sales');
    assert.equal(text(doc, '#pageTitle'), 'বিক্রয় হিসাব');
    assert.equal(text(doc, '#windowTitle'), 'স মিল ম্যানেজমেন্ট — বিক্রয় হিসাব');
    assert.equal(doc.querySelector('#sidebar .navbtn.active').dataset.page, 'sales');
    assert.ok(isDashboard(doc));
  });

  await t.test('a page with a renderer in the page table is drawn, and its actions go when it is left', () => {
    app.run('PAGES.find((p) => p.id === "sales").render = function (c) { c.innerHTML = "<p id=salesPage>বিক্রয়</p>"; setActions("<button id=salesAct>x</button>"); }');
    app.run('openPage("sales")');
    assert.ok(doc.getElementById('salesPage'));
    assert.ok(doc.getElementById('salesAct'));
    // Leaving the page clears its actions before the next page draws its own.
    buttons().find((b) => b.dataset.page === 'yards').click();
    assert.equal(doc.getElementById('salesAct'), null);
    assert.ok(doc.getElementById('addYard'));
  });

  await t.test("clicks reach the shown page's button table, once per click however often it was drawn", () => {
    app.run(`window.__clicks = [];
      Object.assign(PAGES.find((p) => p.id === "sales"), {
        render(c) {
          c.innerHTML = '<div data-edit-s="outer"><button data-del-s="S-1"><span id=inner>x</span></button><button data-edit-s="S-2" id=edit2>e</button></div><p id=plain>p</p>';
          setActions('<button id=addSale><b id=addInner>+</b></button>');
        },
        clicks: {
          "#addSale": (v) => __clicks.push("add:" + v),
          "data-del-s": (v, el) => __clicks.push("del:" + v + ":" + el.tagName),
          "data-edit-s": (v) => __clicks.push("edit:" + v),
        },
      });
      openPage("sales"); renderPage(); renderPage();`);
    for (const id of ['inner', 'edit2', 'plain', 'addInner']) doc.getElementById(id).click();
    // The nearest marked element wins; a click on nothing marked reaches the enclosing mark.
    assert.deepEqual(app.json('__clicks'), ['del:S-1:BUTTON', 'edit:S-2', 'add:addSale']);
    // Another page's table does not answer on this page.
    app.run('__clicks = []; openPage("dashboard")');
    doc.querySelector('#content').insertAdjacentHTML('beforeend', '<button data-del-s="S-9" id=stray>x</button>');
    doc.getElementById('stray').click();
    assert.deepEqual(app.json('__clicks'), []);
  });

  await t.test('an unknown page id draws the dashboard titled with the id, nothing active', () => {
    app.run('openPage("nope")');
    assert.equal(text(doc, '#pageTitle'), 'nope');
    assert.equal(doc.querySelector('#sidebar .navbtn.active'), null);
    assert.ok(isDashboard(doc));
  });

  await t.test('English changes the menu and titles only, and keeps the page', () => {
    app.run('openPage("production")');
    doc.getElementById('enBtn').click();
    assert.equal(app.run('lang'), 'en');
    assert.equal(app.run('current'), 'production');
    assert.ok(doc.getElementById('enBtn').classList.contains('active'));
    assert.ok(!doc.getElementById('bnBtn').classList.contains('active'));
    assert.deepEqual(buttons().map((b) => b.lastElementChild.textContent), MENU.map((m) => m[3]));
    assert.equal(text(doc, '#pageTitle'), 'Sawing & Production');
    assert.equal(text(doc, '#windowTitle'), 'স মিল ম্যানেজমেন্ট — Sawing & Production');
    // The page itself stays Bengali.
    assert.match(text(doc, '#content'), /আউটপুট/);
    app.run('openPage("nope")');
    assert.equal(text(doc, '#pageTitle'), 'nope');
    doc.getElementById('bnBtn').click();
    assert.equal(app.run('lang'), 'bn');
    assert.equal(app.run('current'), 'nope');
    assert.ok(doc.getElementById('bnBtn').classList.contains('active'));
    assert.ok(!doc.getElementById('enBtn').classList.contains('active'));
    assert.equal(buttons()[0].lastElementChild.textContent, 'ড্যাশবোর্ড');
  });

  await t.test('an empty business name falls back in the window title', () => {
    app.run('state.settings.businessName = ""; openPage("dashboard")');
    assert.equal(text(doc, '#windowTitle'), 'স মিল ম্যানেজমেন্ট — ড্যাশবোর্ড');
  });
});

test('quick actions open the dialogs when present and the reports page', async () => {
  const app = await boot();
  try {
    const { doc } = app;
    const quick = (k) => doc.querySelector(`[data-quick="${k}"]`);
    // Without the dialogs nothing happens and nothing throws.
    quick('sale').click();
    quick('purchase').click();
    assert.deepEqual(app.errors, []);
    app.run('window.__opened = []; QUICK_ACTIONS.sale = () => __opened.push("sale"); QUICK_ACTIONS.purchase = () => __opened.push("log");');
    quick('sale').click();
    quick('purchase').click();
    assert.deepEqual(app.json('__opened'), ['sale', 'log']);
    quick('report').click();
    assert.equal(app.run('current'), 'reports');
    assert.equal(text(doc, '#pageTitle'), 'রিপোর্ট');
  } finally {
    app.close();
  }
});

test('status panels follow the state document', async (t) => {
  for (const [mode, url, label, note] of [
    ['browser', BROWSER_URL, 'BROWSER LOCAL DATABASE', 'Web/PWA: সব ব্যবসার ডেটা এই ব্রাউজারের IndexedDB-তে।'],
    ['desktop', DESKTOP_URL, 'PC LOCAL DATABASE', 'Windows App: সব ব্যবসার ডেটা এই PC-র Local AppData-তে।'],
  ]) {
    await t.test(`${mode} mode`, async () => {
      const app = await boot({ url });
      try {
        const { doc } = app;
        assert.equal(app.run('IS_DESKTOP'), mode === 'desktop');
        freezeTime(app, '2026-09-25T06:00:00Z');
        app.run(`storageMode = ${JSON.stringify(mode === 'desktop' ? 'PC Local Database' : 'Browser Local Database')}; updateStatusUI()`);
        assert.equal(text(doc, '#footerState'), `${label} • ৩০০ পিস • ৪৭১.৭ ঘনফুট`);
        const rows = () => [...doc.querySelectorAll('#rightSummary > *')].map((r) => [r.querySelector('.muted').textContent, r.querySelector('b').textContent, r.querySelector('b').style.color]);
        assert.deepEqual(rows(), [
          ['আজকের বিক্রয়', '০ ৳', 'var(--gold)'],
          ['মোট বিক্রয়', '১,৪৮,৪৫০ ৳', ''],
          ['মোট খরচ', '৩৭,০০০ ৳', 'var(--red)'],
          ['গ্রাহকের বাকি', '৪৩,০০০ ৳', 'rgb(190, 242, 100)'],
        ]);
        const sn = doc.getElementById('storageNote');
        assert.deepEqual([...sn.querySelectorAll('b')].map((b) => b.textContent), ['ডেটা স্টোরেজ', 'সার্ভারে ব্যবসার ডেটা: NONE']);
        assert.equal(sn.textContent, `ডেটা স্টোরেজ${note}সার্ভারে ব্যবসার ডেটা: NONE`);
        assert.equal(sn.querySelectorAll('br').length, 3);

        // A sale dated today (the local day) counts in today's sales; wages
        // never count as expenses here; non-numeric figures count as 0.
        app.run(`state.sales.unshift({ id: "S-x", date: today(), total: 5000 });
                 state.sales.push({ id: "S-y", date: "2026-09-24", total: "junk" });
                 state.wages.push({ id: "WG-x", amount: 99999 });
                 state.products = [];
                 booksVersion++;
                 updateStatusUI()`);
        assert.deepEqual(rows().map((r) => r[1]), ['৫,০০০ ৳', '১,৫৩,৪৫০ ৳', '৩৭,০০০ ৳', '৪৩,০০০ ৳']);
        assert.equal(text(doc, '#footerState'), `${label} • ০ পিস • ০ ঘনফুট`);
        // Drawing any page refreshes the panels.
        app.run('state.expenses = []; booksVersion++; openPage("logs")');
        assert.equal(rows()[2][1], '০ ৳');
      } finally {
        app.close();
      }
    });
  }
});

test('applySettings copies the business profile into the shell', async (t) => {
  const app = await boot({ url: 'http://example.test/mill/app.html' });
  t.after(() => app.close());
  const { doc } = app;
  const apply = (settings) => {
    app.run(`Object.assign(state.settings, ${JSON.stringify(settings)}); applySettings();`);
    return {
      brandName: text(doc, '#brandName'),
      brandTagline: text(doc, '#brandTagline'),
      authName: text(doc, '#authBusinessName'),
      authTagline: text(doc, '#authBusinessTagline'),
      phone: text(doc, '#profilePhone'),
      place: text(doc, '#profilePlace'),
      owner: text(doc, '#profileOwner'),
      title: doc.title,
      logos: ['brandLogo', 'profileLogo', 'mobileAuthLogo'].map((id) => doc.getElementById(id).getAttribute('src')),
    };
  };
  const defaultLogo = 'http://example.test/mill/brand-logo.webp';

  await t.test('the demo settings', () => {
    assert.deepEqual(apply({}), {
      brandName: 'স মিল ম্যানেজমেন্ট',
      brandTagline: 'গাছ থেকে প্রস্তুত কাঠ — হিসাব থাকবে এক জায়গায়',
      authName: 'স মিল ম্যানেজমেন্ট',
      authTagline: 'গাছ থেকে প্রস্তুত কাঠ — হিসাব থাকবে এক জায়গায়',
      phone: '—',
      place: 'আপনার স মিলের ঠিকানা',
      owner: 'ব্যবসার মালিক',
      title: 'স মিল ম্যানেজমেন্ট — Quillvane',
      logos: [defaultLogo, defaultLogo, defaultLogo],
    });
  });

  await t.test('empty texts fall back where the shell has a fallback', () => {
    const got = apply({ businessName: '', tagline: '', address: '', phone: '', owner: '', logo: '   ' });
    assert.equal(got.brandName, '');
    assert.equal(got.authName, '');
    assert.equal(got.title, 'স মিল ম্যানেজমেন্ট — Quillvane');
    assert.equal(got.brandTagline, 'SAW MILL MANAGEMENT');
    assert.equal(got.authTagline, 'স মিল ব্যবস্থাপনা');
    assert.equal(got.place, '—');
    assert.deepEqual(got.logos, [defaultLogo, defaultLogo, defaultLogo]);
  });

  await t.test('filled settings, set as text and never as markup', () => {
    const dataUrl = 'data:image/jpeg;base64,/9j/4AAQ';
    const got = apply({ businessName: '<b>করিম স মিল</b>', tagline: '  ', owner: 'করিম', phone: '01711000000', address: 'মধুপুর', logo: dataUrl });
    assert.equal(got.brandName, '<b>করিম স মিল</b>');
    assert.equal(doc.querySelector('#brandName b'), null);
    assert.equal(got.title, '<b>করিম স মিল</b> — Quillvane');
    assert.equal(got.brandTagline, '  ');
    assert.equal(got.owner, 'মালিক: করিম');
    assert.equal(got.phone, '01711000000');
    assert.equal(got.place, 'মধুপুর');
    assert.deepEqual(got.logos, [dataUrl, dataUrl, dataUrl]);
    assert.equal(app.run('resolvedLogo()'), dataUrl);
  });

  await t.test('a relative logo path becomes an absolute URL beside the page', () => {
    assert.deepEqual(apply({ logo: ' logos/mill.png ' }).logos[0], 'http://example.test/mill/logos/mill.png');
    assert.equal(app.run('resolvedLogo()'), 'http://example.test/mill/logos/mill.png');
  });

  await t.test('a missing logo element is skipped', () => {
    doc.getElementById('mobileAuthLogo').remove();
    app.run('state.settings.businessName = "নতুন নাম"; applySettings();');
    assert.equal(text(doc, '#brandName'), 'নতুন নাম');
  });
});

test('stat builds one card with a fixed 78 % bar', async () => {
  const app = await boot();
  try {
    app.run('document.getElementById("content").innerHTML = stat(raw("<i>L</i>"), "৳ ১", "<sub>") + stat("a", "b", "c", "var(--gold)")');
    const cards = [...app.doc.querySelectorAll('#content > .card.stat')];
    assert.equal(cards.length, 2);
    assert.deepEqual([...cards[0].children].map((c) => c.className), ['label', 'value', 'sub', 'bar']);
    // Markup passes as marked; plain text is text.
    assert.equal(cards[0].querySelector('.label i').textContent, 'L');
    assert.equal(cards[0].querySelector('.sub').textContent, '<sub>');
    const fill = (c) => c.querySelector('.bar').firstElementChild.style;
    assert.equal(fill(cards[0]).width, '78%');
    assert.equal(fill(cards[0]).background, 'var(--purple)');
    assert.equal(fill(cards[1]).background, 'var(--gold)');
  } finally {
    app.close();
  }
});

test('the clock shows the local date and time every second, empty before', async () => {
  const app = await boot();
  try {
    const clock = app.doc.getElementById('clock');
    assert.equal(clock.textContent, "");
    await new Promise((r) => setTimeout(r, 1150));
    assert.match(clock.textContent, /^[০-৯]{2} \S+, [০-৯]{2}:[০-৯]{2}/);
  } finally {
    app.close();
  }
});

// The shown and stored texts write য়, ড় and ঢ় as the single letters
// U+09DF, U+09DC and U+09DD. The same word spelt as the base letter plus the
// nukta sign looks alike but compares unequal, so a choice value, a record
// name or a restored backup's text would silently fail to match.
test('the served page and script spell য়, ড় and ঢ় as single letters', () => {
  const decomposed = /[\u09AF\u09A1\u09A2]\u09BC/u;
  for (const name of ['app.html', 'sawmill-app.js', 'sawmill-cover.svg']) {
    const body = fs.readFileSync(path.join(SITE_DIR, name), 'utf8');
    const at = body.search(decomposed);
    assert.equal(at, -1, `${name}: ${JSON.stringify(body.slice(Math.max(0, at - 20), at + 4))}`);
  }
});
