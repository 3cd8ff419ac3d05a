// Loads the built page and its bundled script into jsdom. Stubs for browser
// facilities jsdom lacks (fetch, indexedDB, crypto.subtle, ...) are installed
// by `setup(window)` before the script runs. The names the script hands on
// to `window` are read with `win.eval('name')`.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { JSDOM } from 'jsdom';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const SITE_DIR = process.env.SAWMILL_SITE || path.join(repo, 'build/native/site');

const pageHtml = () =>
  fs.readFileSync(path.join(SITE_DIR, 'app.html'), 'utf8').replace(/<script[^>]*src="sawmill-app\.js"[^>]*><\/script>/, '');
const appScript = () => fs.readFileSync(path.join(SITE_DIR, 'sawmill-app.js'), 'utf8');

// url decides the hosting mode: http://127.0.0.1:28741/ is desktop mode,
// anything else browser mode.
export function loadApp({ url = 'http://example.test/', setup = () => {} } = {}) {
  const dom = new JSDOM(pageHtml(), { url, runScripts: 'dangerously', pretendToBeVisual: true });
  const win = dom.window;
  setup(win);
  const el = win.document.createElement('script');
  el.textContent = appScript();
  win.document.body.appendChild(el);
  return { dom, win, doc: win.document, get: (name) => win.eval(name) };
}
