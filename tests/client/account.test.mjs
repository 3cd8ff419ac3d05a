// The local account gate in jsdom: digests, the mobile number rule,
// registration, login, logout and the start-up step.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { withApp, bootApp, fakeHost, settle, DESKTOP_URL } from './storage-fakes.mjs';

const ACCOUNT_KEY = 'dkhsr_kgmstoc_xtimhxo_e9';
const SESSION_KEY = 'gixob_ebvergi_igkpyct_y6';
const sha256 = (text) => createHash('sha256').update(text, 'utf8').digest('hex');

describe('digest', () => {
  test('SHA-256 as lower-case hex where Web Crypto is offered', async () => {
    await withApp({ crypto: true }, async (app) => {
      for (const text of ['', 'abc', 'SALT-m1x2y3-ab12cপাসওয়ার্ড', '😀 x']) {
        assert.equal(await app.run(`digest(${JSON.stringify(text)})`), sha256(text), text);
      }
    });
  });

  test('FNV-1a fallback without Web Crypto', async () => {
    await withApp({ crypto: false }, async (app) => {
      assert.equal(app.run('!!(window.crypto && window.crypto.subtle)'), false);
      const cases = [
        ['', '2166136261'],
        ['a', String(0xe40c292c)],
        ['foobar', String(0xbf9cf968)],
      ];
      for (const [text, expected] of cases) assert.equal(await app.run(`digest(${JSON.stringify(text)})`), expected, text);
      // A character beyond the BMP counts once, by its high surrogate only.
      assert.equal(await app.run('digest("😀x")'), await app.run('digest("\\uD83Dx")'));
      assert.match(await app.run('digest("পাসওয়ার্ড")'), /^[1-9][0-9]{0,9}$/);
    });
  });
});

test('mobile number rule', async () => {
  const cases = [
    ['01712345678', true],
    ['01312345678', true],
    ['01912345678', true],
    ['8801712345678', true],
    ['+8801712345678', true],
    ['01012345678', false],
    ['01112345678', false],
    ['01212345678', false],
    ['0171234567', false],
    ['017123456789', false],
    ['0171 2345678', false],
    ['0171-2345678', false],
    ['০১৭১২৩৪৫৬৭৮', false],
    ['+01712345678', false],
    ['+8 801712345678', false],
    ['1712345678', false],
    ['', false],
  ];
  await withApp({}, async (app) => {
    for (const [mobile, ok] of cases) assert.equal(app.run(`isValidMobile(${JSON.stringify(mobile)})`), ok, mobile);
  });
});

function fill(app, values) {
  for (const [id, v] of Object.entries(values)) app.doc.querySelector('#' + id).value = v;
}
// Dispatching submit skips the browser's own required/minlength checks, so
// the script's own checks are what is tested. The handlers are asynchronous:
// wait until the form has answered (a message, or the gate opening).
async function submit(app, formId) {
  const msg = app.doc.querySelector(formId === 'loginForm' ? '#loginMessage' : '#registerMessage');
  msg.textContent = '';
  app.doc.querySelector('#' + formId).dispatchEvent(new app.win.Event('submit', { cancelable: true }));
  const end = Date.now() + 3000;
  while (!msg.textContent && !gateHidden(app) && Date.now() < end) await settle(5);
}
const message = (app, id) => app.doc.querySelector('#' + id).textContent;
const gateHidden = (app) => app.doc.querySelector('#authGate').classList.contains('hidden');
const GOOD = { registerName: '  রহিম উদ্দিন ', registerMobile: ' +8801712345678 ', registerPassword: ' Pa55 ', registerConfirm: ' Pa55 ' };

describe('registration', () => {
  test('refusals, first failing check only', async () => {
    const cases = [
      [{ registerMobile: '01212345678' }, 'সঠিক মোবাইল নম্বর দিন'],
      [{ registerMobile: '0121234567', registerPassword: 'ab', registerConfirm: 'x' }, 'সঠিক মোবাইল নম্বর দিন'],
      [{ registerPassword: 'abc', registerConfirm: 'xyz' }, 'পাসওয়ার্ড কমপক্ষে ৪ অক্ষরের দিন'],
      [{ registerPassword: '😀😀', registerConfirm: '😀😀' }, null], // four UTF-16 units
      [{ registerPassword: 'abcd', registerConfirm: 'abcd ' }, 'দুই পাসওয়ার্ড মিলছে না'],
    ];
    await withApp({}, async (app) => {
      for (const [change, expected] of cases) {
        app.win.localStorage.removeItem(ACCOUNT_KEY);
        fill(app, { ...GOOD, ...change });
        await submit(app, 'registerForm');
        if (expected) {
          assert.equal(message(app, 'registerMessage'), expected, JSON.stringify(change));
          assert.equal(app.doc.querySelector('#registerMessage').style.color, '', 'failures keep the red of the message line');
          assert.equal(app.win.localStorage.getItem(ACCOUNT_KEY), null);
        } else {
          assert.equal(message(app, 'registerMessage'), 'Local registration সম্পন্ন।');
        }
      }
    });
  });

  test('stores name and mobile trimmed, a SALT id and the salted SHA-256; then shows the login tab', async () => {
    await withApp({}, async (app) => {
      app.doc.querySelector('[data-auth="register"]').click();
      assert.equal(app.doc.querySelector('#loginForm').classList.contains('hidden'), true);
      fill(app, GOOD);
      await submit(app, 'registerForm');
      assert.equal(message(app, 'registerMessage'), 'Local registration সম্পন্ন।');
      assert.equal(app.doc.querySelector('#registerMessage').style.color, 'var(--purple)');
      const text = app.win.localStorage.getItem(ACCOUNT_KEY);
      const account = JSON.parse(text);
      assert.deepEqual(Object.keys(account), ['name', 'mobile', 'salt', 'hash']);
      assert.equal(account.name, 'রহিম উদ্দিন');
      assert.equal(account.mobile, '+8801712345678');
      assert.match(account.salt, /^SALT-[0-9a-z]+-[0-9a-z]{1,5}$/);
      assert.equal(account.hash, sha256(account.salt + ' Pa55 '));
      assert.equal(text, JSON.stringify(account), 'compact JSON');
      assert.equal(gateHidden(app), false, 'registration does not sign in');
      assert.equal(app.doc.querySelector('#registerForm').classList.contains('hidden'), false);
      await settle(850);
      assert.equal(app.doc.querySelector('#registerForm').classList.contains('hidden'), true);
      assert.equal(app.doc.querySelector('#loginForm').classList.contains('hidden'), false);
      assert.equal(app.doc.querySelector('[data-auth="login"]').classList.contains('active'), true);
      assert.equal(app.doc.querySelector('[data-auth="register"]').classList.contains('active'), false);
    });
  });

  test('a failed save says so in the registration message', async () => {
    const host = fakeHost();
    await withApp({ url: DESKTOP_URL, host }, async (app) => {
      host.refuse = 'open account.json: permission denied';
      fill(app, GOOD);
      await submit(app, 'registerForm');
      assert.equal(message(app, 'registerMessage'), 'অ্যাকাউন্ট সংরক্ষণ করা যায়নি: open account.json: permission denied');
      assert.equal(host.files['account.json'], undefined);
      host.refuse = null;
      await submit(app, 'registerForm');
      assert.equal(JSON.parse(host.files['account.json']).mobile, '+8801712345678');
      const post = host.requests.find((r) => r.method === 'POST' && r.path === '/api/account');
      assert.equal(post.headers['Content-Type'], 'application/json');
    });
  });
});

describe('login and logout', () => {
  test('refusals, then sign-in, logout and sign-in again', async () => {
    await withApp({}, async (app) => {
      fill(app, { loginMobile: '+8801712345678', loginPassword: ' Pa55 ' });
      await submit(app, 'loginForm');
      assert.equal(message(app, 'loginMessage'), 'প্রথমে Register করুন');

      fill(app, GOOD);
      await submit(app, 'registerForm');
      for (const [mobile, password] of [
        ['8801712345678', ' Pa55 '], // registered with the plus sign
        ['+8801712345678', 'Pa55'], // spaces count
        ['+8801712345678', ' pa55 '], // case counts
      ]) {
        fill(app, { loginMobile: mobile, loginPassword: password });
        await submit(app, 'loginForm');
        assert.equal(message(app, 'loginMessage'), 'Mobile বা Password সঠিক নয়', `${mobile}/${password}`);
        assert.equal(gateHidden(app), false);
      }
      fill(app, { loginMobile: '  +8801712345678 ', loginPassword: ' Pa55 ' });
      await submit(app, 'loginForm');
      assert.equal(gateHidden(app), true);
      assert.equal(app.win.sessionStorage.getItem(SESSION_KEY), 'active');
      assert.equal(app.doc.querySelector('#profileName').textContent, 'রহিম উদ্দিন');

      app.run('openPage("dashboard")');
      const page = app.doc.querySelector('#content').innerHTML;
      app.doc.querySelector('#logoutBtn').click();
      assert.equal(gateHidden(app), false);
      assert.equal(app.win.sessionStorage.getItem(SESSION_KEY), null);
      await submit(app, 'loginForm');
      assert.equal(gateHidden(app), true);
      assert.equal(app.doc.querySelector('#content').innerHTML, page);
    });
  });

  test('a new registration replaces the account; the old password stops working', async () => {
    await withApp({}, async (app) => {
      fill(app, GOOD);
      await submit(app, 'registerForm');
      fill(app, { ...GOOD, registerPassword: 'নতুন১২৩', registerConfirm: 'নতুন১২৩' });
      await submit(app, 'registerForm');
      fill(app, { loginMobile: '+8801712345678', loginPassword: ' Pa55 ' });
      await submit(app, 'loginForm');
      assert.equal(message(app, 'loginMessage'), 'Mobile বা Password সঠিক নয়');
      fill(app, { loginPassword: 'নতুন১২৩' });
      await submit(app, 'loginForm');
      assert.equal(gateHidden(app), true);
    });
  });

  test('a record made with the other digest form cannot be logged into', async () => {
    const salt = 'SALT-abc-12345';
    const account = { name: 'ক', mobile: '01712345678', salt, hash: sha256(salt + 'pass') };
    await withApp(
      { crypto: false, setup: (win) => win.localStorage.setItem(ACCOUNT_KEY, JSON.stringify(account)) },
      async (app) => {
        fill(app, { loginMobile: '01712345678', loginPassword: 'pass' });
        await submit(app, 'loginForm');
        assert.equal(message(app, 'loginMessage'), 'Mobile বা Password সঠিক নয়');
      },
    );
  });
});

describe('start-up account step', () => {
  const account = { name: 'করিম', mobile: '01812345678', salt: 'SALT-x-y', hash: 'h' };
  for (const [name, opts, expectHidden] of [
    ['an account and the login flag: the gate opens', { flag: true }, true],
    ['an account without the flag: the gate stays, mobile prefilled', { flag: false }, false],
  ]) {
    test(name, async () => {
      await withApp(
        {
          setup(win) {
            win.localStorage.setItem(ACCOUNT_KEY, JSON.stringify(account));
            if (opts.flag) win.sessionStorage.setItem(SESSION_KEY, 'active');
          },
        },
        async (app) => {
          assert.equal(gateHidden(app), expectHidden);
          assert.equal(app.doc.querySelector('#loginMobile').value, '01812345678');
          assert.equal(app.doc.querySelector('#profileName').textContent, 'করিম');
        },
      );
    });
  }

  test('an unreadable account counts as none', async () => {
    for (const setup of [
      (win) => win.localStorage.setItem(ACCOUNT_KEY, '{"name":'),
      (win) => win.sessionStorage.setItem(SESSION_KEY, 'active'),
    ]) {
      await withApp({ setup }, async (app) => {
        assert.equal(gateHidden(app), false);
        fill(app, { loginMobile: '01812345678', loginPassword: 'x' });
        await submit(app, 'loginForm');
        assert.equal(message(app, 'loginMessage'), 'প্রথমে Register করুন');
      });
    }
    const host = fakeHost();
    await withApp({ url: DESKTOP_URL, host }, async (app) => {
      host.down = true;
      fill(app, { loginMobile: '01812345678', loginPassword: 'x' });
      await submit(app, 'loginForm');
      assert.equal(message(app, 'loginMessage'), 'প্রথমে Register করুন');
    });
  });
});
