// Every name the page hands on to `window` is defined once the built page
// has started: a name whose module stopped defining it would reach outside
// code as `undefined` and fail there, far from its cause.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { boot, DESKTOP_URL, BROWSER_URL } from './app-boot.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const source = (file) => fs.readFileSync(path.join(repo, 'web/src', file), 'utf8');

// The names as the sources hand them on: the two tables, the accessors, and
// the names main.js passes in.
function handedOn() {
  const names = source('window-names.js');
  const table = (name) => {
    const m = names.match(new RegExp(`const ${name} = \\{([^}]*)\\};`));
    assert.ok(m, `window-names.js has its ${name} table`);
    return m[1].split(',').map((s) => s.split(':')[0].trim()).filter(Boolean);
  };
  const accessors = [...names.matchAll(/accessor\(\s*"([^"]+)"/g)].map((m) => m[1]);
  const extra = source('main.js').match(/exposeWindowNames\(\{([^}]*)\}\)/);
  assert.ok(extra, 'main.js hands its own names on');
  return [...table('FIXED'), ...table('LIVE'), ...accessors, ...extra[1].split(',').map((s) => s.trim()), 'startup'];
}

test('the names handed on are unique and the table holds the page\'s vocabulary', () => {
  const names = handedOn();
  assert.ok(names.length > 150, `${names.length} names`);
  assert.deepEqual(names.filter((n, i) => names.indexOf(n) !== i), []);
  for (const n of ['countText', 'state', 'current', 'api', 'openPage', 'init', 'backup']) assert.ok(names.includes(n), n);
});

for (const [mode, url] of [['desktop', DESKTOP_URL], ['browser', BROWSER_URL]]) {
  test(`every name handed on is defined in the built page (${mode} mode)`, async (t) => {
    const app = await boot({ url });
    t.after(() => app.close());
    const names = handedOn();
    const missing = names.filter((n) => app.win[n] === undefined);
    assert.deepEqual(missing, []);
    assert.deepEqual(app.errors, []);
    // The reassigned names reach the module that owns them.
    app.run('current = "sales"');
    assert.equal(app.run('current'), 'sales');
  });
}
