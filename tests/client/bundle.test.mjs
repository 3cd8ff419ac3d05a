// The bundler joins the client's parts into one scope, where a second
// declaration of a name would silently replace the first (or break the page
// at load). It must refuse such a bundle and name both parts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const script = path.join(repo, 'cmake/bundle_client.cmake');

function bundle(parts) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bundle-'));
  try {
    for (const [name, text] of Object.entries(parts)) fs.writeFileSync(path.join(dir, name), text);
    fs.writeFileSync(path.join(dir, 'list.txt'), '# order\n' + Object.keys(parts).join('\n') + '\n');
    const out = path.join(dir, 'out.js');
    const r = spawnSync('cmake', [`-DLIST=${dir}/list.txt`, `-DSRC_DIR=${dir}`, `-DOUT=${out}`, '-P', script], { encoding: 'utf8' });
    return { status: r.status, stderr: r.stderr, out: fs.existsSync(out) ? fs.readFileSync(out, 'utf8') : null };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test('a name declared by two parts stops the bundle', () => {
  const cases = [
    ['function twice', 'function money() {}\n', 'function money(v) { return v; }\n', 'money'],
    ['async function over const', 'const load = 1;\n', 'async function load() {}\n', 'load'],
    ['a name with a dollar sign', 'const $ = 1;\n', 'let $ = 2;\n', '$'],
    ['class over function', 'function Markup() {}\n', 'class Markup {}\n', 'Markup'],
  ];
  for (const [what, a, b, name] of cases) {
    const r = bundle({ 'a.js': a, 'b.js': b });
    assert.notEqual(r.status, 0, what);
    assert.ok(r.stderr.includes(`b.js declares ${name}, already declared by a.js`), `${what}: ${r.stderr}`);
    assert.equal(r.out, null, `${what}: no bundle is written`);
  }
});

test('distinct names, and names only declared inside functions, bundle in order', () => {
  const r = bundle({ 'a.js': 'function a() {\n  const x = 1;\n}\n', 'b.js': 'function b() {\n  const x = 2;\n}' });
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.out, 'function a() {\n  const x = 1;\n}\nfunction b() {\n  const x = 2;\n}\n');
});
