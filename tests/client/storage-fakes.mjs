// Stand-ins for the browser facilities jsdom lacks, for the storage, dialog
// and account tests: the host's document API behind fetch, a small
// IndexedDB with switchable failures, and node's Web Crypto.
import { createHash, webcrypto } from 'node:crypto';
import { loadApp } from './dom.mjs';

export const DESKTOP_URL = 'http://127.0.0.1:28741/';
export const BROWSER_URL = 'http://example.test/';

export const settle = (ms = 20) => new Promise((r) => setTimeout(r, ms));

function reply(status, body, type, etag = null) {
  return {
    ok: status >= 200 && status < 300,
    status,
    statusText: status === 200 ? 'OK' : 'Bad Request',
    headers: {
      get: (name) => {
        const n = String(name).toLowerCase();
        return n === 'content-type' ? type : n === 'etag' ? etag : null;
      },
    },
    text: async () => body,
    json: async () => JSON.parse(body),
  };
}

const FILES = { '/api/state': 'state.json', '/api/account': 'account.json' };

// The document API as the host answers it: GET gives the stored bytes or
// "null" with the revision as ETag (304 for an If-None-Match naming it),
// POST stores a well-formed JSON body unless its If-Match names another
// revision (412), and answers with the new ETag. `store(name, text)` is a
// write by another window. Each replaced state.json is kept, newest first,
// in `history` and served under /api/history as the host does. `hold` keeps POST replies back
// until `release()`; `refuse` answers every POST with that error text;
// `unreadable` answers every GET with a 500 of that text (a file that exists
// but cannot be read);
// `down` makes every request fail like an unreachable host. Pictures posted
// to /api/pictures are kept in `pictures` by name and served back;
// `refusePictures` = { from, text } answers uploads from the from-th on
// (counting from 0) with a 500 and that text.
export function fakeHost(files = {}) {
  const host = {
    files: { ...files },
    revisions: Object.fromEntries(Object.keys(files).map((n) => [n, 1])),
    history: [],
    requests: [],
    hold: false,
    held: [],
    refuse: null,
    down: false,
    inFlight: 0,
    maxInFlight: 0,
    pictures: {},
    uploads: 0,
    refusePictures: null,
    etag(name) {
      return `"r${host.revisions[name] ?? 0}"`;
    },
    store(name, text) {
      const old = host.files[name];
      if (name === 'state.json' && old) {
        const n = host.history.length + 1;
        host.history.unshift({ id: `v${n}`, time: new Date(Date.UTC(2026, 2, n, 6, 30)).toISOString(), size: Buffer.byteLength(old), body: old });
      }
      host.files[name] = text;
      host.revisions[name] = (host.revisions[name] ?? 0) + 1;
    },
    release() {
      const next = host.held.shift();
      if (next) next();
    },
    async fetch(path, opts = {}) {
      const method = opts.method || 'GET';
      host.requests.push({ method, path, body: opts.body, headers: opts.headers });
      if (host.down) throw new TypeError('Failed to fetch');
      if (path === '/api/pictures' && method === 'POST') {
        const n = host.uploads++;
        if (host.refusePictures && n >= host.refusePictures.from) return reply(500, host.refusePictures.text + '\n', 'text/plain; charset=utf-8');
        const bytes = Buffer.from(opts.body);
        const picture = `pictures/${createHash('sha256').update(bytes).digest('hex')}.jpg`;
        host.pictures[picture] = bytes;
        return reply(200, JSON.stringify({ name: picture }), 'application/json');
      }
      const picture = /^\/?(pictures\/[0-9a-f]{64}\.jpg)$/.exec(path);
      if (picture && method === 'GET') {
        const bytes = host.pictures[picture[1]];
        if (!bytes) return reply(404, '404 page not found\n', 'text/plain; charset=utf-8');
        return { ...reply(200, '', 'image/jpeg'), blob: async () => bytes };
      }
      if (path === '/api/history' && method === 'GET')
        return reply(200, JSON.stringify(host.history.map(({ body, ...v }) => v)), 'application/json');
      const version = host.history.find((v) => path === `/api/history/${encodeURIComponent(v.id)}`);
      if (version && method === 'GET') return reply(200, version.body, 'application/json');
      const name = FILES[path];
      if (!name) return reply(404, '404 page not found\n', 'text/plain; charset=utf-8');
      const header = (h) => (opts.headers || {})[h];
      if (method === 'GET') {
        if (host.unreadable) return reply(500, host.unreadable + '\n', 'text/plain; charset=utf-8');
        if (header('If-None-Match') === host.etag(name)) return reply(304, '', '', host.etag(name));
        return reply(200, host.files[name] ?? 'null', 'application/json', host.etag(name));
      }
      host.inFlight++;
      host.maxInFlight = Math.max(host.maxInFlight, host.inFlight);
      try {
        if (host.hold) await new Promise((r) => host.held.push(r));
        if (host.refuse) return reply(500, host.refuse + '\n', 'text/plain; charset=utf-8');
        try {
          JSON.parse(opts.body);
        } catch {
          return reply(400, 'invalid json\n', 'text/plain; charset=utf-8');
        }
        const ifMatch = header('If-Match');
        if (ifMatch !== undefined && ifMatch !== host.etag(name)) return reply(412, 'precondition failed\n', 'text/plain; charset=utf-8');
        host.store(name, opts.body);
        return reply(200, '{"ok":true}', 'application/json', host.etag(name));
      } finally {
        host.inFlight--;
      }
    },
  };
  return host;
}

// Enough of IndexedDB for one database with one store, asynchronous like the
// real one. `failOpen` makes opening fail; `failPut` aborts write
// transactions with a quota error, as a full disk would.
export function fakeIndexedDB({ failOpen = false, failPut = false } = {}) {
  const idb = {
    data: new Map(),
    stores: new Set(),
    failOpen,
    failPut,
    opens: 0,
    open(name, version) {
      idb.opens++;
      const req = {};
      setTimeout(() => {
        if (idb.failOpen) {
          req.error = new Error('open failed');
          req.onerror?.();
          return;
        }
        const db = {
          objectStoreNames: { contains: (n) => idb.stores.has(name + '/' + n) },
          createObjectStore: (n) => idb.stores.add(name + '/' + n),
          close() {},
          // Requests succeed one after another, each on a later turn; the
          // transaction completes once none is left (requests made in a
          // success handler count), or aborts on a failed put or abort().
          transaction(storeName, mode) {
            if (!idb.stores.has(name + '/' + storeName)) throw new Error('NotFoundError');
            const tx = {};
            let pending = 0;
            let ended = false;
            const end = (ok) => {
              if (ended) return;
              ended = true;
              setTimeout(() => {
                if (ok) tx.oncomplete?.();
                else {
                  tx.error = tx.error || new Error('QuotaExceededError');
                  tx.onerror?.();
                  tx.onabort?.();
                }
              });
            };
            const request = (run) => {
              const r = {};
              pending++;
              setTimeout(() => {
                if (ended) return;
                if (run(r) === false) return end(false);
                r.onsuccess?.();
                if (--pending === 0) end(true);
              });
              return r;
            };
            tx.abort = () => {
              tx.error = new Error('AbortError');
              end(false);
            };
            tx.objectStore = () => ({
              get(key) {
                return request((r) => {
                  r.result = structuredClone(idb.data.get(key));
                });
              },
              put(value, key) {
                if (mode !== 'readwrite') throw new Error('ReadOnlyError');
                return request(() => {
                  if (idb.failPut) return false;
                  idb.data.set(key, structuredClone(value));
                });
              },
              delete(key) {
                return request(() => {
                  idb.data.delete(key);
                });
              },
            });
            return tx;
          },
        };
        req.result = db;
        if (!idb.stores.size) req.onupgradeneeded?.();
        req.onsuccess?.();
      });
      return req;
    },
  };
  return idb;
}

// Loads the app with the given fakes and waits for start-up. Returns the app
// with `run(code)`, `json(code)` (a plain copy of a value of the page),
// `toast()` and `close()`.
export async function bootApp({ url = BROWSER_URL, host, idb, crypto = true, setup = () => {} } = {}) {
  const errors = [];
  const app = loadApp({
    url,
    setup(win) {
      if (host) win.fetch = (p, o) => host.fetch(p, o);
      if (idb) win.indexedDB = idb;
      if (crypto) Object.defineProperty(win, 'crypto', { value: webcrypto, configurable: true });
      win.console.error = (...a) => errors.push(a);
      win.addEventListener('error', (e) => errors.push(e.error || e.message));
      setup(win);
    },
  });
  await app.win.eval('startup');
  await settle();
  app.errors = errors;
  app.run = (code) => app.win.eval(code);
  app.json = (code) => JSON.parse(app.win.eval(`JSON.stringify(${code})`));
  app.toast = () => {
    const t = app.doc.querySelector('#toast');
    return { text: t.textContent, error: t.classList.contains('err'), shown: !t.classList.contains('hidden') };
  };
  app.close = () => app.win.close();
  return app;
}

// Boots the app, runs fn with it, and closes the window whatever happens.
export async function withApp(opts, fn) {
  const app = await bootApp(opts);
  try {
    await fn(app);
  } finally {
    app.close();
  }
}
