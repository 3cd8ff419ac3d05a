// Stand-ins for the browser facilities jsdom lacks, for the storage, dialog
// and account tests: the host's document API behind fetch, a small
// IndexedDB with switchable failures, and node's Web Crypto.
import { createHash, webcrypto } from 'node:crypto';
import { loadApp } from './dom.mjs';

export const DESKTOP_URL = 'http://127.0.0.1:28741/';
export const BROWSER_URL = 'http://example.test/';

export const settle = (ms = 20) => new Promise((r) => setTimeout(r, ms));

// Waits until `ready()` holds, looking every few milliseconds, for at most
// `ms`; a loaded machine makes a fixed wait too short.
export async function until(ready, ms = 5000) {
  const end = Date.now() + ms;
  while (!ready() && Date.now() < end) await settle(10);
}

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
// `down` makes every request fail like an unreachable host. PATCH applies a
// JSON Patch to state.json as the host does (415, 428, 412, 400 "invalid
// patch", 409 "patch does not apply"), keeping no version of what it
// replaces, as the host keeps versions only when it folds; `patch = false`
// answers PATCH as a host from before patches (405). Pictures posted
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
    patch: true,
    patches: [],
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
      if (method === 'PATCH' && !host.patch) return reply(405, 'method\n', 'text/plain; charset=utf-8');
      host.inFlight++;
      host.maxInFlight = Math.max(host.maxInFlight, host.inFlight);
      try {
        if (host.hold) await new Promise((r) => host.held.push(r));
        if (host.refuse) return reply(500, host.refuse + '\n', 'text/plain; charset=utf-8');
        const ifMatch = header('If-Match');
        if (method === 'PATCH') {
          if (header('Content-Type') !== 'application/json-patch+json') return reply(415, 'unsupported media type\n', 'text/plain; charset=utf-8');
          if (ifMatch === undefined) return reply(428, 'precondition required\n', 'text/plain; charset=utf-8');
          if (ifMatch !== host.etag(name)) return reply(412, 'precondition failed\n', 'text/plain; charset=utf-8');
          let ops;
          try {
            ops = JSON.parse(opts.body);
            if (!Array.isArray(ops)) throw new Error('not an array');
          } catch {
            return reply(400, 'invalid patch\n', 'text/plain; charset=utf-8');
          }
          let doc;
          try {
            doc = applyJsonPatch(JSON.parse(host.files[name] ?? 'null'), ops);
          } catch (err) {
            return reply(err.invalid ? 400 : 409, (err.invalid ? 'invalid patch' : 'patch does not apply') + '\n', 'text/plain; charset=utf-8');
          }
          host.patches.push(ops);
          host.files[name] = JSON.stringify(doc);
          host.revisions[name] = (host.revisions[name] ?? 0) + 1;
          return reply(200, '{"ok":true}', 'application/json', host.etag(name));
        }
        try {
          JSON.parse(opts.body);
        } catch {
          return reply(400, 'invalid json\n', 'text/plain; charset=utf-8');
        }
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

// RFC 6902 on a copy of `doc`, all operations or none: an operation that
// does not apply throws; one that is no operation at all throws with
// `invalid` set.
export function applyJsonPatch(doc, ops) {
  const invalid = () => Object.assign(new Error('invalid patch'), { invalid: true });
  const fails = () => new Error('patch does not apply');
  const parse = (pointer) => {
    if (typeof pointer !== 'string' || (pointer !== '' && pointer[0] !== '/')) throw invalid();
    return pointer === '' ? [] : pointer.slice(1).split('/').map((t) => t.replace(/~1/g, '/').replace(/~0/g, '~'));
  };
  const index = (arr, token, forAdd) => {
    if (forAdd && token === '-') return arr.length;
    if (!/^(0|[1-9][0-9]*)$/.test(token)) throw fails();
    const i = Number(token);
    if (i > arr.length || (!forAdd && i === arr.length)) throw fails();
    return i;
  };
  const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  let root = structuredClone(doc);
  const parentOf = (tokens) => {
    let o = root;
    for (const t of tokens.slice(0, -1)) {
      if (Array.isArray(o)) o = o[index(o, t, false)];
      else if (o && typeof o === 'object' && own(o, t)) o = o[t];
      else throw fails();
    }
    if (!o || typeof o !== 'object') throw fails();
    return o;
  };
  const get = (tokens) => {
    if (!tokens.length) return root;
    const p = parentOf(tokens);
    const t = tokens[tokens.length - 1];
    if (Array.isArray(p)) return p[index(p, t, false)];
    if (!own(p, t)) throw fails();
    return p[t];
  };
  const remove = (tokens) => {
    if (!tokens.length) throw fails();
    const p = parentOf(tokens);
    const t = tokens[tokens.length - 1];
    const v = get(tokens);
    if (Array.isArray(p)) p.splice(index(p, t, false), 1);
    else delete p[t];
    return v;
  };
  const add = (tokens, value) => {
    if (!tokens.length) return void (root = value);
    const p = parentOf(tokens);
    const t = tokens[tokens.length - 1];
    if (Array.isArray(p)) p.splice(index(p, t, true), 0, value);
    else p[t] = value;
  };
  for (const op of ops) {
    if (!op || typeof op !== 'object') throw invalid();
    const path = parse(op.path);
    const needsValue = ['add', 'replace', 'test'].includes(op.op);
    if (needsValue && !own(op, 'value')) throw invalid();
    const value = structuredClone(op.value);
    if (op.op === 'add') add(path, value);
    else if (op.op === 'remove') remove(path);
    else if (op.op === 'replace') {
      get(path);
      if (!path.length) root = value;
      else {
        const p = parentOf(path);
        const t = path[path.length - 1];
        if (Array.isArray(p)) p[index(p, t, false)] = value;
        else p[t] = value;
      }
    } else if (op.op === 'move' || op.op === 'copy') {
      const from = parse(op.from);
      const v = op.op === 'move' ? remove(from) : structuredClone(get(from));
      add(path, v);
    } else if (op.op === 'test') {
      if (JSON.stringify(get(path)) !== JSON.stringify(value)) throw fails();
    } else throw invalid();
  }
  return root;
}

// The books a fake IndexedDB holds: the stored document with the changes
// journaled on it since, applied here independently of the app.
export function idbBooks(idb) {
  let doc = idb.data.get('state');
  const journal = idb.data.get('journal');
  const revision = idb.data.get('revision');
  if (doc === undefined || !journal || journal.revision !== (revision && revision.id)) return doc;
  for (let i = 1; i <= journal.entries; i++) doc = applyJsonPatch(doc, idb.data.get('journal/' + i));
  return doc;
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
