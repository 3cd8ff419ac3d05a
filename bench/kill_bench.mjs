// The SIGKILL crash test at scale: the real host binary is killed at random
// moments, KILLS times (1,000 unless given), while two clients send a stream
// of changes (PATCH) and whole saves (POST), and the host folds every few
// changes. After every kill the host is started again and must serve the
// books of the last acknowledged write, or of a write still unanswered on
// top of it (applied and durable, its reply lost with the host), under the
// revision it gave them. Not part of the test suite (it takes minutes):
//
//   scripts/isolated.sh node bench/kill_bench.mjs [KILLS]
//
// It prints the figures bench/README.md quotes: kills, writes acknowledged and
// unanswered, kills that came during a write, how often state.json was
// replaced (folds and whole saves), and how long a restart took to serve
// the books.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { isDeepStrictEqual } from 'node:util';
import { HOST_BIN, assertHostPortFree, tempDir } from '../tests/e2e/harness.mjs';
import { getState, killHost, randomInt, send, sleep, startHost, untilServing } from '../tests/host/host-process.mjs';

const KILLS = Number(process.argv[2] ?? 1000);
const WRITERS = 2;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : 0;
};

assert.ok(fs.existsSync(HOST_BIN), `the native build is missing: ${HOST_BIN}`);
await assertHostPortFree();
const root = tempDir('sawmill-kill-bench-');
fs.mkdirSync(path.join(root, 'bin'));
const dataDir = path.join(root, 'Quillvane', 'VadIdev');
// A fold after every five changes, or after 30 ms without one.
const env = { SAWMILL_FOLD_IDLE_MS: '30', SAWMILL_FOLD_ENTRIES: '5' };
const wholeDocument = (mark) => ({ mark, count: 0, log: [], pad: 'কাঠ'.repeat(randomInt(10, 20_000)) });

let current = { etag: '"0"', doc: null };
let pending = new Set(); // writes unanswered at the last kill: { from, doc }
let patches = 0, posts = 0, unanswered = 0, duringWrite = 0, replaced = 0;
const restartMs = [];
const started = Date.now();
let host;
try {
  for (let kill = 0; kill < KILLS; kill++) {
    const before = Date.now();
    host = startHost(root, env);
    const first = await untilServing(host, { pollMs: 5 });
    restartMs.push(Date.now() - before);
    assert.equal(first.status, 200, `kill ${kill}: the books do not read after the kill: ${first.body}`);
    const read = await getState();
    const found = JSON.parse(read.body);
    const candidates = [current, ...[...pending].filter((p) => p.from === current.etag).map((p) => ({ etag: null, doc: p.doc }))];
    const match = candidates.find((c) => isDeepStrictEqual(c.doc, found));
    assert.ok(match, `kill ${kill}: the books are neither those of the last acknowledged write nor of one unanswered on top of it`);
    if (match.etag && current.doc !== null) assert.equal(read.etag, match.etag, `kill ${kill}: the revision changed over the restart`);
    current = { etag: read.etag, doc: found };

    const acks = new Map(); // revision written on -> { etag, doc }
    pending = new Set();
    let stop = false;
    let inFlight = 0;
    const writer = async (w) => {
      let seen = { ...current };
      for (let n = 0; !stop; n++) {
        let body, type, doc;
        if (seen.doc === null || (w === 0 && Math.random() < 0.15)) {
          doc = wholeDocument(`k${kill}w${w}n${n}`);
          body = Buffer.from(JSON.stringify(doc));
          type = 'application/json';
        } else {
          doc = structuredClone(seen.doc);
          const ops = [{ op: 'add', path: '/log/-', value: { w, n, kill } }, { op: 'replace', path: '/count', value: doc.count + 1 }];
          doc.log.push({ w, n, kill });
          doc.count += 1;
          if (doc.log.length > 30) {
            ops.push({ op: 'remove', path: '/log/0' });
            doc.log.shift();
          }
          body = Buffer.from(JSON.stringify(ops));
          type = 'application/json-patch+json';
        }
        const write = { from: seen.etag, doc };
        pending.add(write);
        inFlight++;
        const reply = await send(type === 'application/json' ? 'POST' : 'PATCH', body, { 'Content-Type': type, 'If-Match': seen.etag });
        inFlight--;
        if (reply.status === 0) break; // killed: the write stays unanswered
        pending.delete(write);
        if (reply.status === 200) {
          acks.set(write.from, { etag: reply.etag, doc });
          seen = { etag: reply.etag, doc };
          if (type === 'application/json') posts++;
          else patches++;
        } else {
          assert.equal(reply.status, 412, `kill ${kill}: a write was answered ${reply.status}: ${reply.body}`);
          const fresh = await getState().catch(() => null);
          if (!fresh) break;
          seen = { etag: fresh.etag, doc: JSON.parse(fresh.body) };
        }
      }
    };
    const writers = Array.from({ length: WRITERS }, (_, w) => writer(w));
    await sleep(randomInt(10, 250));
    if (inFlight > 0) duringWrite++;
    host.child.kill('SIGKILL');
    await host.exited;
    stop = true;
    await Promise.all(writers);
    unanswered += pending.size;
    while (acks.has(current.etag)) current = acks.get(current.etag);
    // A version's name begins with its sequence number: how many times
    // state.json was replaced (by a fold or a whole save) so far.
    const historyDir = path.join(dataDir, 'history');
    for (const name of fs.existsSync(historyDir) ? fs.readdirSync(historyDir) : [])
      replaced = Math.max(replaced, Number(name.slice(0, 10)) || 0);
    if ((kill + 1) % 100 === 0) console.error(`${kill + 1} kills, ${Math.round((Date.now() - started) / 1000)} s`);
  }
  // The last kill is checked by one more start.
  host = startHost(root, env);
  await untilServing(host, { pollMs: 5 });
  const last = await getState();
  const candidates = [current, ...[...pending].filter((p) => p.from === current.etag).map((p) => ({ doc: p.doc }))];
  assert.ok(candidates.some((c) => isDeepStrictEqual(c.doc, JSON.parse(last.body))), 'after the last kill the books are not those acknowledged');
  host.child.kill('SIGKILL');
  await host.exited;
} finally {
  await killHost(host);
  fs.rmSync(root, { recursive: true, force: true });
}
const seconds = (Date.now() - started) / 1000;
console.log(
  `${KILLS} kills in ${seconds.toFixed(0)} s: ${patches} changes and ${posts} whole saves acknowledged, ` +
    `${unanswered} writes unanswered at a kill, ${duringWrite} kills during a write, ` +
    `state.json replaced ${replaced} times (folds and whole saves), ` +
    `restart until the books are served: median ${median(restartMs)} ms, slowest ${Math.max(...restartMs)} ms; ` +
    `every acknowledged change present after every restart`,
);
