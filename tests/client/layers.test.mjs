// The client's modules import only downward, core < rules < platform < ui <
// pages < the page's entry, and no two modules reach each other in a loop:
// the shape a newcomer reads the client by. The graph is esbuild's own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const LAYERS = ['core', 'rules', 'platform', 'ui', 'pages', 'window-names.js', 'main.js'];
const layerOf = (file) => LAYERS.indexOf(path.relative('web/src', file).split('/')[0]);

function moduleGraph() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'layers-'));
  try {
    const meta = path.join(dir, 'meta.json');
    const r = spawnSync('esbuild', ['web/src/main.js', '--bundle', '--format=iife', `--metafile=${meta}`, `--outfile=${path.join(dir, 'out.js')}`, '--log-level=error'], { cwd: repo, encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    const { inputs } = JSON.parse(fs.readFileSync(meta, 'utf8'));
    return Object.fromEntries(Object.entries(inputs).map(([file, v]) => [file, v.imports.map((i) => i.path)]));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test('every module sits in a layer and imports only from layers below it or its own', () => {
  const graph = moduleGraph();
  assert.ok(Object.keys(graph).length > 30, 'the graph holds the client');
  const upward = [];
  for (const [file, deps] of Object.entries(graph)) {
    assert.notEqual(layerOf(file), -1, `${file} is in no layer`);
    for (const dep of deps) if (layerOf(dep) > layerOf(file)) upward.push(`${file} -> ${dep}`);
  }
  assert.deepEqual(upward, []);
});

test('no module reaches itself through its imports', () => {
  const graph = moduleGraph();
  const state = new Map();
  const loops = [];
  const visit = (file, trail) => {
    state.set(file, 1);
    for (const dep of graph[file] || []) {
      if (state.get(dep) === 1) loops.push([...trail.slice(trail.indexOf(dep)), dep].join(' -> '));
      else if (!state.has(dep)) visit(dep, [...trail, dep]);
    }
    state.set(file, 2);
  };
  for (const file of Object.keys(graph)) if (!state.has(file)) visit(file, [file]);
  assert.deepEqual(loops, []);
});
