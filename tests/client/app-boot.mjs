// Boots the built client in jsdom for the shell, helper, state and dashboard
// tests. The host's document API is stubbed to answer "null" (no stored
// documents), so start-up keeps the demo document; jsdom has no IndexedDB,
// so browser mode falls back to an empty localStorage and does the same.
import { loadApp } from './dom.mjs';

export const DESKTOP_URL = 'http://127.0.0.1:28741/';
export const BROWSER_URL = 'http://example.test/app/';

function nullReply() {
  return {
    ok: true,
    status: 200,
    statusText: 'OK',
    headers: { get: (name) => (String(name).toLowerCase() === 'content-type' ? 'application/json' : null) },
    text: async () => 'null',
    json: async () => null,
  };
}

const settle = (ms = 30) => new Promise((r) => setTimeout(r, ms));

// Loads the page, lets start-up finish, and returns the app with a fresh demo
// document in place and the dashboard drawn. `setup(win)` runs before the
// script. Close the window with `app.close()` so its timers stop.
export async function boot({ url = BROWSER_URL, setup = () => {} } = {}) {
  const errors = [];
  const app = loadApp({
    url,
    setup(win) {
      win.fetch = async () => nullReply();
      win.addEventListener('error', (e) => errors.push(e.error || e.message));
      setup(win);
    },
  });
  await settle();
  // Start from a known document whatever start-up did with the stub replies.
  app.win.eval('state = seed(); current = "dashboard"; lang = "bn"; applySettings(); renderNav(); openPage("dashboard");');
  app.errors = errors;
  app.close = () => app.win.close();
  app.run = (code) => app.win.eval(code);
  // JSON round trip out of the window's realm, so deepEqual compares plain data.
  app.json = (code) => JSON.parse(app.win.eval(`JSON.stringify(${code})`));
  return app;
}

// Replaces the window's Date so that "now" is the given instant; dates built
// from arguments behave as usual.
export function freezeTime(app, instant) {
  const ms = new Date(instant).getTime();
  app.win.eval(`(() => {
    const Real = Date;
    class FrozenDate extends Real {
      constructor(...a) { if (a.length) super(...a); else super(${ms}); }
      static now() { return ${ms}; }
    }
    Date = FrozenDate;
  })();`);
}

// Date formatting follows the process's time zone; Node picks up a change of
// TZ at once. Returns a function that restores the previous zone.
export function useTimeZone(tz) {
  const before = process.env.TZ;
  process.env.TZ = tz;
  return () => {
    if (before === undefined) delete process.env.TZ;
    else process.env.TZ = before;
  };
}
