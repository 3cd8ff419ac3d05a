// The page shell in a real Chromium: its markup defaults, the sign-in screen,
// the stacking of dialog, toast and sign-in screen, the three breakpoints and
// the print rules. Layout is checked through computed styles and boxes, not
// pixels. The page is served as a plain static site (browser mode).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, startHost, startStaticServer } from './harness.mjs';

let server;
let browser;

before(async () => {
  server = await startStaticServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// Opens the app and waits until start-up has drawn the menu. With `signedIn`
// the sign-in screen is taken away, as a login would, so the shell is visible.
async function openApp(width, { height = 800, signedIn = false } = {}) {
  const context = await browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(server.url);
  await page.waitForSelector('#sidebar .navbtn');
  if (signedIn) await page.evaluate(() => document.getElementById('authGate').classList.add('hidden'));
  return { page, errors, close: () => context.close() };
}

// A long page built only from the renderers' classes: two rows of stat
// cards, a record-card list and a long table, far taller than any viewport.
async function fillLongContent(page) {
  await page.evaluate(() => {
    const card = (i) => `<div class="card stat"><div class="label">ফিগার ${i}</div><div class="value">${i}</div>` +
      `<div class="sub">সাব ${i}</div><div class="bar"><i style="width:78%"></i></div></div>`;
    const cards = Array.from({ length: 8 }, (_, i) => card(i + 1)).join('');
    const records = Array.from({ length: 6 }, (_, i) =>
      `<div class="stock-card${i === 0 ? ' low' : ''}"><div class="product-media"><span class="product-code">P-${i}</span></div>` +
      `<div class="big">${i}</div><div class="small">ছোট লাইন</div></div>`).join('');
    const rows = Array.from({ length: 90 }, (_, i) =>
      `<tr><td>সারি ${i + 1}</td><td>${i}</td><td>${i * 2}</td><td>শেষ কলাম</td></tr>`).join('');
    document.getElementById('content').innerHTML =
      `<div class="grid g4">${cards}</div>` +
      `<div class="cards-list" style="margin-top:10px">${records}</div>` +
      `<div class="tablewrap" style="margin-top:10px"><table><tr><th>নাম</th><th>ক</th><th>খ</th><th>গ</th></tr>` +
      `${rows}<tr id="lastRow"><td>শেষ সারি</td><td></td><td></td><td></td></tr></table></div>`;
  });
}

// Boxes and styles of the shell, measured in the page.
function measure(page) {
  return page.evaluate(() => {
    const q = (s) => document.querySelector(s);
    const style = (s) => getComputedStyle(q(s));
    const columns = (els) => new Set(els.map((e) => Math.round(e.getBoundingClientRect().left))).size;
    const rows = (els) => new Set(els.map((e) => Math.round(e.getBoundingClientRect().top))).size;
    const shell = [...q('.brand-actions').children];
    const menu = [...document.querySelectorAll('#sidebar .navbtn')];
    const main = q('.main');
    return {
      rightbar: style('.rightbar').display,
      sidebarWidth: Math.round(q('#sidebar').getBoundingClientRect().width),
      menuColumns: columns(menu),
      menuHeight: Math.round(menu[0].getBoundingClientRect().height),
      sideNote: style('#sidebar .side-note').display,
      shellColumns: columns(shell),
      shellRows: rows(shell),
      shellHeight: Math.round(shell[0].getBoundingClientRect().height),
      figureColumns: columns([...document.querySelectorAll('#content .g4 > .card')]),
      recordColumns: columns([...document.querySelectorAll('#content .cards-list > *')]),
      pageScrolls: document.scrollingElement.scrollHeight > innerHeight + 1,
      mainScrolls: main.scrollHeight > main.clientHeight + 1,
      overflowX: document.scrollingElement.scrollWidth - innerWidth,
      clock: style('#clock').display,
      authVisual: style('.authvisual').display,
      mobileBrand: style('.mobile-auth-brand').display,
    };
  });
}

describe('markup as served, before any script runs', () => {
  // Every id the script reads or writes, with the text it starts with (null: not checked).
  const IDS = {
    authGate: null, authBusinessName: 'স মিল ম্যানেজমেন্ট',
    authBusinessTagline: 'গাছ থেকে প্রস্তুত কাঠ — হিসাব থাকবে এক জায়গায়', mobileAuthLogo: null,
    desktopInstallLink: null, installTitle: 'DOWNLOAD WINDOWS APP', installText: 'Windows app — PC local database',
    loginForm: null, loginMobile: null, loginPassword: null, loginBtn: 'SIGN IN', loginMessage: '',
    registerForm: null, registerName: null, registerMobile: null, registerPassword: null, registerConfirm: null,
    registerMessage: '', windowTitle: 'স মিল ম্যানেজমেন্ট প্রো — ড্যাশবোর্ড', clock: '',
    brandLogo: null, brandName: 'স মিল ম্যানেজমেন্ট', brandTagline: 'গাছ থেকে প্রস্তুত কাঠ — হিসাব থাকবে এক জায়গায়',
    bnBtn: 'বাংলা', enBtn: 'English', backupBtn: 'ব্যাকআপ', restoreInput: null, logoutBtn: 'লগআউট',
    sidebar: '', pageTitle: 'ড্যাশবোর্ড', pageActions: '', content: '', profileLogo: null, profileName: null,
    profileOwner: 'ব্যবসার মালিক', profilePhone: null, profilePlace: null, rightSummary: '', storageNote: '',
    footerState: 'LOCAL DATA • 0 পণ্য', modal: null, modalTitle: '', modalClose: '×', modalForm: null,
    modalBody: '', modalCancel: 'বাতিল', toast: '',
  };

  test('every element id once, with its default text and state', async () => {
    const context = await browser.newContext({ javaScriptEnabled: false });
    try {
      const page = await context.newPage();
      await page.goto(server.url);
      const found = await page.evaluate((ids) => Object.fromEntries(ids.map((id) => {
        const all = document.querySelectorAll(`[id="${id}"]`);
        return [id, { count: all.length, text: all[0] ? all[0].textContent.trim() : null }];
      })), Object.keys(IDS));
      for (const [id, text] of Object.entries(IDS)) {
        assert.equal(found[id].count, 1, `#${id} appears once`);
        if (text !== null) assert.equal(found[id].text, text, `text of #${id}`);
      }

      const shell = await page.evaluate(() => {
        const q = (s) => document.querySelector(s);
        const shown = (s) => getComputedStyle(q(s)).display !== 'none';
        return {
          lang: document.documentElement.lang,
          title: document.title,
          viewport: q('meta[name=viewport]').content,
          themeColor: q('meta[name=theme-color]').content,
          icon: [q('link[rel=icon]').getAttribute('href'), q('link[rel=icon]').type],
          manifest: q('link[rel=manifest]').getAttribute('href'),
          canonical: q('link[rel=canonical]'),
          lastChild: [document.body.lastElementChild.tagName, document.body.lastElementChild.getAttribute('src')],
          auth: shown('#authGate'),
          hiddenAtLoad: ['#registerForm', '#modal', '#toast'].map(shown),
          loginShown: shown('#loginForm'),
          activeTab: [...document.querySelectorAll('[data-auth].active')].map((b) => b.dataset.auth),
          tabs: [...document.querySelectorAll('[data-auth]')].map((b) => [b.dataset.auth, b.textContent.trim()]),
          activeLang: [...document.querySelectorAll('.tinybtn.active')].map((b) => b.id),
          quick: [...document.querySelectorAll('[data-quick]')].map((b) => b.dataset.quick),
          restore: [q('#restoreInput').type, q('#restoreInput').accept, q('#restoreInput').closest('label.tinybtn')?.textContent.trim(), shown('#restoreInput')],
          passwords: ['#registerPassword', '#registerConfirm'].map((s) => [q(s).type, q(s).minLength, q(s).required]),
          mobiles: ['#loginMobile', '#registerMobile'].map((s) => [q(s).type, q(s).placeholder, q(s).required]),
          submit: [...document.querySelectorAll('#modal button')].map((b) => [b.id, b.type, b.textContent.trim()]),
          install: q('#desktopInstallLink').getAttribute('href'),
          logos: ['#brandLogo', '#profileLogo', '#mobileAuthLogo'].map((s) => q(s).getAttribute('src')),
          // Every reference to another file of the site is relative, so the page works under any origin.
          absolute: [...document.querySelectorAll('[src],[href]')]
            .map((e) => e.getAttribute('src') ?? e.getAttribute('href')).filter((u) => /^(\/|[a-z]+:)/i.test(u)),
        };
      });
      assert.deepEqual(shell, {
        lang: 'bn',
        title: 'স মিল ম্যানেজমেন্ট প্রো — Quillvane',
        viewport: 'width=device-width,initial-scale=1,viewport-fit=cover',
        themeColor: '#182414',
        icon: ['brand-icon-192.png', 'image/png'],
        manifest: 'manifest.webmanifest',
        canonical: null,
        lastChild: ['SCRIPT', 'sawmill-app.js'],
        auth: true,
        hiddenAtLoad: [false, false, false],
        loginShown: true,
        activeTab: ['login'],
        tabs: [['login', 'LOGIN'], ['register', 'REGISTER']],
        activeLang: ['bnBtn'],
        quick: ['sale', 'purchase', 'report'],
        restore: ['file', 'application/json', 'রিস্টোর', false],
        passwords: [['password', 4, true], ['password', 4, true]],
        mobiles: [['tel', '01XXXXXXXXX', true], ['tel', '01XXXXXXXXX', true]],
        submit: [['modalClose', 'button', '×'], ['modalCancel', 'button', 'বাতিল'], ['', 'submit', 'সংরক্ষণ']],
        install: 'downloads/TOVIN-SAWMILL-SETUP.exe',
        logos: ['brand-logo.webp', 'brand-logo.webp', 'brand-logo.webp'],
        absolute: [],
      });
    } finally {
      await context.close();
    }
  });

  test('manifest and images decode at their stated sizes', async () => {
    const context = await browser.newContext();
    try {
      const page = await context.newPage();
      await page.goto(`${server.url}manifest.webmanifest`);
      const result = await page.evaluate(async () => {
        const manifest = await (await fetch('manifest.webmanifest')).json();
        const size = (src) => new Promise((resolve) => {
          const img = new Image();
          img.onload = () => resolve([img.naturalWidth, img.naturalHeight]);
          img.onerror = () => resolve('broken');
          img.src = src;
        });
        const viewBox = async (src) => {
          const svg = new DOMParser().parseFromString(await (await fetch(src)).text(), 'image/svg+xml');
          return svg.documentElement.getAttribute('viewBox');
        };
        const svgs = ['sawmill-cover.svg', 'sawmill-icon.svg', 'sample-log-1.svg', 'sample-timber-1.svg',
          'sample-timber-2.svg', 'sample-timber-3.svg'];
        const logs = await Promise.all([1, 2, 3].map(async (i) => (await fetch(`sample-log-${i}.svg`)).text()));
        return {
          manifest,
          rasters: {
            'brand-icon-192.png': await size('brand-icon-192.png'),
            'brand-icon-512.png': await size('brand-icon-512.png'),
            'brand-logo.webp': await size('brand-logo.webp'),
          },
          svgs: Object.fromEntries(await Promise.all(svgs.map(async (s) => [s, [await viewBox(s), await size(s) !== 'broken']]))),
          logsIdentical: logs[0] === logs[1] && logs[1] === logs[2],
        };
      });
      assert.deepEqual(result.manifest, {
        name: 'Quillvane Saw Mill Management',
        short_name: 'Saw Mill',
        start_url: './',
        display: 'standalone',
        background_color: '#10170d',
        theme_color: '#3f6212',
        icons: [
          { src: 'brand-icon-192.png', sizes: '192x192', type: 'image/png' },
          { src: 'brand-icon-512.png', sizes: '512x512', type: 'image/png' },
        ],
      });
      assert.deepEqual(result.rasters, {
        'brand-icon-192.png': [192, 192],
        'brand-icon-512.png': [512, 512],
        'brand-logo.webp': [720, 720],
      });
      assert.deepEqual(result.svgs, {
        'sawmill-cover.svg': ['0 0 960 520', true],
        'sawmill-icon.svg': ['0 0 128 128', true],
        'sample-log-1.svg': ['0 0 520 320', true],
        'sample-timber-1.svg': ['0 0 520 320', true],
        'sample-timber-2.svg': ['0 0 520 320', true],
        'sample-timber-3.svg': ['0 0 520 320', true],
      });
      assert.ok(result.logsIdentical, 'the three log pictures are the same file');
    } finally {
      await context.close();
    }
  });
});

describe('sign-in screen and overlays', () => {
  for (const width of [1280, 390]) {
    test(`the sign-in screen covers the whole app on first load at ${width} px`, async () => {
      const app = await openApp(width);
      try {
        const cover = await app.page.evaluate(() => {
          const gate = document.getElementById('authGate');
          const r = gate.getBoundingClientRect();
          const points = [[2, 2], [innerWidth - 3, 2], [innerWidth / 2, innerHeight / 2], [2, innerHeight - 3], [innerWidth - 3, innerHeight - 3]];
          return {
            box: [r.left, r.top, r.width, r.height],
            viewport: [0, 0, innerWidth, innerHeight],
            zIndex: getComputedStyle(gate).zIndex,
            allOnGate: points.every(([x, y]) => gate.contains(document.elementFromPoint(x, y))),
          };
        });
        assert.deepEqual(cover.box, cover.viewport);
        assert.equal(cover.zIndex, '100');
        assert.ok(cover.allOnGate, 'nothing of the app shows through the sign-in screen');
        assert.deepEqual(app.errors, []);
      } finally {
        await app.close();
      }
    });
  }

  test('dialog covers the page, the sign-in screen covers the dialog, the toast shows above both', async () => {
    const app = await openApp(1280);
    try {
      const top = (sel) => app.page.evaluate((s) => {
        const el = document.elementFromPoint(innerWidth / 2, 20);
        return el ? el.closest(s) !== null : false;
      }, sel);
      const set = (id, hidden) => app.page.evaluate(([i, h]) => document.getElementById(i).classList.toggle('hidden', h), [id, hidden]);

      await set('modal', false);
      assert.ok(await top('#authGate'), 'the sign-in screen stays above an open dialog');
      await set('authGate', true);
      assert.ok(await top('#modal'), 'the open dialog covers the page');
      assert.equal(await app.page.evaluate(() => getComputedStyle(document.getElementById('modal')).zIndex), '80');
      const box = await app.page.locator('#modal').boundingBox();
      assert.deepEqual(box, { x: 0, y: 0, width: 1280, height: 800 });

      await set('modal', true);
      assert.equal(await app.page.locator('#modal').isVisible(), false);
      assert.ok(await app.page.evaluate(() => document.querySelector('.window').contains(document.elementFromPoint(innerWidth / 2, 20))));

      // The toast sits at the lower right, above the sign-in screen.
      await set('authGate', false);
      await app.page.evaluate(() => {
        const t = document.getElementById('toast');
        t.textContent = 'সংরক্ষণ হয়েছে';
        t.className = 'toast err';
      });
      const toast = await app.page.evaluate(() => {
        const t = document.getElementById('toast');
        const r = t.getBoundingClientRect();
        return {
          right: innerWidth - r.right,
          bottom: innerHeight - r.bottom,
          onTop: document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) === t,
          color: getComputedStyle(t).color,
        };
      });
      assert.deepEqual(toast, { right: 18, bottom: 42, onTop: true, color: 'rgb(254, 205, 211)' });
    } finally {
      await app.close();
    }
  });
});

describe('breakpoints', () => {
  // [width, right bar shown, sidebar width, menu columns, shell button columns and rows,
  //  figure-grid columns, page scrolls as a whole]
  const FULL = 'full';
  const CASES = [
    [1280, true, 205, 1, [5, 1], 4, false],
    [1041, true, 205, 1, [5, 1], 4, false],
    [1040, false, 180, 1, [5, 1], 2, false],
    [721, false, 180, 1, [5, 1], 2, false],
    [720, false, FULL, 2, [5, 1], 1, true],
    [391, false, FULL, 2, [5, 1], 1, true],
    [390, false, FULL, 2, [3, 2], 1, true],
    [340, false, FULL, 2, [3, 2], 1, true],
  ];

  for (const [width, rightbar, sidebar, menuColumns, [shellColumns, shellRows], figureColumns, pageScrolls] of CASES) {
    test(`${width} px`, async () => {
      const app = await openApp(width, { signedIn: true });
      try {
        await fillLongContent(app.page);
        const m = await measure(app.page);
        const narrow = width <= 720;
        assert.equal(m.rightbar === 'none', !rightbar, 'right bar shown');
        assert.equal(m.sidebarWidth, sidebar === FULL ? width : sidebar, 'sidebar width');
        assert.equal(m.menuColumns, menuColumns, 'menu columns');
        assert.equal(m.menuHeight, narrow ? 44 : 36, 'menu button height');
        assert.equal(m.sideNote === 'none', narrow, 'menu note hidden on narrow screens');
        assert.deepEqual([m.shellColumns, m.shellRows], [shellColumns, shellRows], 'shell buttons');
        assert.equal(m.shellHeight, narrow ? 32 : 29, 'shell button height');
        assert.equal(m.figureColumns, figureColumns, 'figure grid columns');
        if (narrow) assert.equal(m.recordColumns, 1, 'record cards in one column');
        assert.equal(m.pageScrolls, pageScrolls, 'the page itself scrolls');
        assert.equal(m.mainScrolls, !pageScrolls, 'the main column scrolls on its own');
        assert.ok(m.overflowX <= 0, `nothing sticks out sideways (${m.overflowX} px)`);
        assert.equal(m.clock === 'none', narrow, 'clock hidden on narrow screens');
        assert.equal(m.authVisual === 'none', narrow, 'sign-in picture pane hidden on narrow screens');
        assert.equal(m.mobileBrand === 'none', !narrow, 'narrow-screen brand on the sign-in screen');
        assert.deepEqual(app.errors, []);
      } finally {
        await app.close();
      }
    });
  }

  test('720 px: footer stays at the bottom of the viewport, tables scroll inside their frame', async () => {
    const app = await openApp(720, { signedIn: true });
    try {
      await fillLongContent(app.page);
      await app.page.evaluate(() => window.scrollTo(0, 900));
      const m = await app.page.evaluate(() => {
        const footer = document.querySelector('.footer').getBoundingClientRect();
        const wrap = document.querySelector('.tablewrap');
        return {
          footerBottom: Math.round(footer.bottom),
          viewport: innerHeight,
          tableWidth: Math.round(wrap.querySelector('table').getBoundingClientRect().width),
          wrapScrolls: wrap.scrollWidth > wrap.clientWidth || getComputedStyle(wrap).overflowX === 'auto',
        };
      });
      assert.equal(m.footerBottom, m.viewport);
      assert.ok(m.tableWidth >= 620, `table at least 620 px wide (${m.tableWidth})`);
      assert.ok(m.wrapScrolls);
    } finally {
      await app.close();
    }
  });
});

describe('print', () => {
  test('only the content prints, whole and on white', async () => {
    const app = await openApp(1280);
    try {
      // Not signed in: even the sign-in screen must not reach the paper.
      await fillLongContent(app.page);
      await app.page.emulateMedia({ media: 'print' });
      const m = await app.page.evaluate(() => {
        const q = (s) => document.querySelector(s);
        const cs = (s) => getComputedStyle(q(s));
        const main = q('.main');
        const content = q('#content').getBoundingClientRect();
        return {
          notPrinted: ['#authGate', '.titlebar', '.brandbar', '#sidebar', '.rightbar', '.pagehead', '.footer']
            .filter((s) => cs(s).display !== 'none'),
          mainClipped: main.scrollHeight > main.clientHeight + 1,
          windowOverflow: cs('.window').overflow,
          contentTop: Math.round(content.top),
          contentPadding: cs('#content').padding,
          lastRowInside: q('#lastRow').getBoundingClientRect().bottom <= content.bottom + 1,
          body: [cs('body').backgroundColor, cs('body').color],
          card: [cs('.card').backgroundColor, cs('.card').color, cs('.card').borderTopColor, cs('.card').borderTopWidth,
            cs('.card').boxShadow, cs('.card').breakInside],
          table: [cs('.tablewrap').backgroundColor, cs('.tablewrap').borderTopColor, cs('.tablewrap').breakInside],
          label: cs('.stat .label').color,
        };
      });
      assert.deepEqual(m.notPrinted, []);
      assert.equal(m.mainClipped, false, 'the main column is not clipped');
      assert.equal(m.windowOverflow, 'visible');
      assert.equal(m.contentTop, 0, 'the content starts at the top of the paper');
      assert.equal(m.contentPadding, '0px');
      assert.ok(m.lastRowInside, 'the last table row is inside the printed content');
      assert.deepEqual(m.body, ['rgb(255, 255, 255)', 'rgb(0, 0, 0)']);
      assert.deepEqual(m.card, ['rgb(255, 255, 255)', 'rgb(0, 0, 0)', 'rgb(204, 204, 204)', '1px', 'none', 'avoid']);
      assert.deepEqual(m.table, ['rgb(255, 255, 255)', 'rgb(204, 204, 204)', 'avoid']);
      assert.equal(m.label, 'rgba(248, 245, 255, 0.58)', 'a stat label keeps its own colour');

      // The real print: the long page runs over several sheets instead of being cut at one.
      const pdf = await app.page.pdf({ format: 'A4' });
      const pages = pdf.toString('latin1').match(/\/Type\s*\/Page\b(?!s)/g) ?? [];
      assert.ok(pages.length >= 2, `printed on ${pages.length} page(s)`);
    } finally {
      await app.close();
    }
  });
});

// What the app adds on top of a page is for the screen; on paper a page
// starts with its chosen rows: [page, what must not print, what prints first].
const SCREEN_ONLY = [
  ['dashboard', ['#backupStatus'], '.grid'],
  ['payments', ['.payment-totals', '.payment-period', '.due-reminders', '.listtools'], '.list-print-title'],
  ['sales', ['.listtools'], '.list-print-title'],
  ['cashbook', ['.cashbook-controls .list-toolbar'], '.cashbook-figures'],
];

describe('print', () => {
  test('the tools and notices the screen adds stay off the paper, above the rows', async () => {
    const app = await openApp(1280, { signedIn: true });
    try {
      const { page } = app;
      for (const [id, hidden, first] of SCREEN_ONLY) {
        await page.evaluate((p) => openPage(p), id);
        await page.emulateMedia({ media: 'print' });
        const m = await page.evaluate(([hidden, first]) => {
          const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
          const top = document.querySelector('#content').getBoundingClientRect().top;
          const lead = document.querySelector('#content ' + first);
          return {
            printed: hidden.filter((s) => [...document.querySelectorAll('#content ' + s)].some(shown)),
            present: hidden.filter((s) => document.querySelector('#content ' + s)).length,
            leadsAt: lead && shown(lead) ? Math.round(lead.getBoundingClientRect().top - top) : null,
          };
        }, [hidden, first]);
        await page.emulateMedia({ media: 'screen' });
        assert.deepEqual(m.printed, [], id);
        assert.ok(m.present > 0, `${id}: the screen-only parts are drawn, so the check means something`);
        assert.equal(m.leadsAt, 0, `${id}: ${first} starts the paper`);
      }
    } finally {
      await app.close();
    }
  });
});

describe('served by the host', () => {
  test('the embedded page and its pictures arrive whole, behind the sign-in screen', async () => {
    const host = await startHost();
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    try {
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await page.goto(host.url);
      await page.waitForSelector('#sidebar .navbtn');
      const m = await page.evaluate(async () => {
        const gate = document.getElementById('authGate');
        const pictures = [...document.images];
        await Promise.all(pictures.map((img) => img.decode().catch(() => {})));
        return {
          covers: gate.contains(document.elementFromPoint(innerWidth / 2, innerHeight / 2)),
          broken: pictures.filter((img) => !img.complete || img.naturalWidth === 0).map((img) => img.getAttribute('src')),
          icon: document.querySelector('.appname img').naturalWidth,
          logo: document.getElementById('brandLogo').naturalWidth,
        };
      });
      assert.deepEqual(m, { covers: true, broken: [], icon: 192, logo: 720 });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
      await host.stop();
    }
  });
});
