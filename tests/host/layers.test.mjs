// The host's files include only downward: a module (a header and its
// sources, the _posix/_win/_common versions of a platform facility
// counted as one) never reaches itself through the files it includes, and
// the platform layer includes nothing above it but leaves. A graph without loops is
// a layering; the depth each module gets in it is printed on a failure.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const host = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../host');

const moduleOf = (file) => file.replace(/\.(h|cpp)$/, '').replace(/^(platform\/.+?)_(posix|win|common)$/, '$1');

function includeGraph() {
  const graph = new Map();
  const walk = (dir) => {
    for (const entry of fs.readdirSync(path.join(host, dir), { withFileTypes: true })) {
      const file = dir ? `${dir}/${entry.name}` : entry.name;
      if (entry.isDirectory()) walk(file);
      else if (/\.(h|cpp)$/.test(entry.name)) {
        const from = moduleOf(file);
        if (!graph.has(from)) graph.set(from, new Set());
        for (const [, included] of fs.readFileSync(path.join(host, file), 'utf8').matchAll(/^\s*#\s*include\s+"([^"]+)"/gm)) {
          // Includes are written from the host folder; a name beside the
          // file (platform's own) is found there first.
          const beside = path.posix.join(path.posix.dirname(file), included);
          const target = fs.existsSync(path.join(host, beside)) ? beside : included;
          // A header the build makes from a template (X.h.in) includes
          // nothing and so sits below everything.
          if (fs.existsSync(path.join(host, target + '.in'))) continue;
          assert.ok(fs.existsSync(path.join(host, target)), `${file} includes ${included}, which is no host file`);
          if (moduleOf(target) !== from) graph.get(from).add(moduleOf(target));
        }
      }
    }
  };
  walk('');
  return graph;
}

// The modules on a loop, each loop once (Tarjan's strongly connected parts).
function loops(graph) {
  let next = 0;
  const index = new Map(), low = new Map(), stack = [], onStack = new Set(), found = [];
  const visit = (m) => {
    index.set(m, next); low.set(m, next); next++;
    stack.push(m); onStack.add(m);
    for (const d of graph.get(m) ?? []) {
      if (!index.has(d)) { visit(d); low.set(m, Math.min(low.get(m), low.get(d))); }
      else if (onStack.has(d)) low.set(m, Math.min(low.get(m), index.get(d)));
    }
    if (low.get(m) === index.get(m)) {
      const part = [];
      let d;
      do { d = stack.pop(); onStack.delete(d); part.push(d); } while (d !== m);
      if (part.length > 1) found.push(part.sort());
    }
  };
  for (const m of graph.keys()) if (!index.has(m)) visit(m);
  return found;
}

function depths(graph) {
  const depth = new Map();
  const of = (m, seen = new Set()) => {
    if (depth.has(m)) return depth.get(m);
    if (seen.has(m)) return 0;
    seen.add(m);
    const d = Math.max(0, ...[...(graph.get(m) ?? [])].map((x) => of(x, seen) + 1));
    depth.set(m, d);
    return d;
  };
  for (const m of graph.keys()) of(m);
  return [...depth].sort((a, b) => a[1] - b[1] || a[0].localeCompare(b[0])).map(([m, d]) => `${d} ${m}`).join('\n');
}

test('no host module reaches itself through its includes', () => {
  const graph = includeGraph();
  assert.ok(graph.size > 30, 'the graph holds the host');
  assert.deepEqual(loops(graph), [], depths(graph));
});

test('the platform layer includes nothing above it', () => {
  // Beside its own files it may take a leaf, a module that includes no
  // host file (the switch of the test-only build's deliberate faults).
  const graph = includeGraph();
  const upward = [];
  for (const [m, deps] of graph)
    if (m.startsWith('platform/'))
      for (const d of deps) if (!d.startsWith('platform/') && graph.get(d).size > 0) upward.push(`${m} -> ${d}`);
  assert.deepEqual(upward, []);
});

test('the loop check finds a loop of modules', () => {
  const graph = new Map([['a', new Set(['b'])], ['b', new Set(['c'])], ['c', new Set(['a'])], ['d', new Set(['a'])]]);
  assert.deepEqual(loops(graph), [['a', 'b', 'c']]);
});
