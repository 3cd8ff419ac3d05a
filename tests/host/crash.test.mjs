// Crash safety of the stored state document: the real host binary is killed
// with SIGKILL at random moments while several clients post different state
// documents at once (and, in the second test, send changes and whole
// documents at once). After every kill state.json must be one whole document
// that was sent (never cut short, never two bodies mixed), every earlier
// version kept in the history folder is likewise one whole document that was
// sent, and once the host runs again no temporary file of an interrupted
// write is left behind.
//
// Run through scripts/isolated.sh: the host's port 28741 is fixed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { isDeepStrictEqual } from 'node:util';
import { HOST_BIN, assertHostPortFree, tempDir } from '../e2e/harness.mjs';
import { getState, killHost, randomInt, send, sleep, startHost, untilServing } from './host-process.mjs';

const MAX_ROUNDS = 25;
const TIME_BUDGET_MS = 40_000;
const WRITERS = 4;


// A state-like document of about `size` bytes, mostly base64 picture data,
// told apart from the others by its mark.
function stateDocument(mark, size) {
  const picture = (n) => `data:image/jpeg;base64,${crypto.randomBytes(Math.ceil((n * 3) / 4)).toString('base64')}`;
  const doc = {
    version: 2,
    mark,
    settings: { businessName: `তোভিন স'মিল ${mark}`, lowStock: 50 },
    timber: [],
  };
  const base = Buffer.byteLength(JSON.stringify(doc));
  const pieces = Math.max(1, Math.ceil((size - base) / (512 * 1024)));
  const each = Math.max(16, Math.floor((size - base) / pieces) - 120);
  for (let i = 0; i < pieces; i++) doc.timber.push({ id: `tim_${mark}_${i}`, name: 'সেগুন কাঠ', cft: i, image: picture(each) });
  return Buffer.from(JSON.stringify(doc), 'utf8');
}

const BODIES = [
  Buffer.from('{"version":2,"mark":"tiny","settings":{}}'),
  stateDocument('small', 40 * 1024),
  stateDocument('one', 1 << 20),
  stateDocument('three', 3 << 20),
  stateDocument('six', 6 << 20),
];

// A whole document; the status answered, 0 when the host was killed under it.
const post = (body) => send('POST', body, { 'Content-Type': 'application/json' }).then((r) => r.status);

const whichBody = (bytes) => BODIES.findIndex((b) => b.length === bytes.length && b.equals(bytes));

test('state.json survives SIGKILL during concurrent writes', { timeout: 90_000 }, async (t) => {
  assert.ok(fs.existsSync(HOST_BIN), `the native build is missing: ${HOST_BIN}`);
  await assertHostPortFree();
  const root = tempDir('sawmill-crash-');
  fs.mkdirSync(path.join(root, 'bin'));
  const dataDir = path.join(root, 'Quillvane', 'VadIdev');
  const stateFile = path.join(dataDir, 'state.json');
  const historyDir = path.join(dataDir, 'history');
  const historyFiles = () => (fs.existsSync(historyDir) ? fs.readdirSync(historyDir) : []);
  const besideState = (n) => n !== 'state.json' && n !== 'history';
  const readState = () => (fs.existsSync(stateFile) ? fs.readFileSync(stateFile) : null);
  let host;
  t.after(async () => {
    await killHost(host);
    fs.rmSync(root, { recursive: true, force: true });
  });

  let acknowledged = 0; // POSTs answered 200 over all rounds
  let killedMidWrite = 0; // rounds whose kill came while a POST was in flight
  let leftovers = 0; // rounds after which a kill left some other file beside state.json
  let kept = 0; // the most earlier versions seen in history
  const seen = new Set();
  const started = Date.now();
  let round = 0;
  for (; round < MAX_ROUNDS && Date.now() - started < TIME_BUDGET_MS; round++) {
    host = startHost(root);
    const first = await untilServing(host);

    // Run mode has cleared what an interrupted write left in the data folder.
    const stray = fs.existsSync(dataDir) ? fs.readdirSync(dataDir).filter((n) => besideState(n) && n !== 'account.json') : [];
    assert.deepEqual(stray, [], `round ${round}: files left in the data folder after a restart`);
    assert.deepEqual(historyFiles().filter((n) => !/^\d{10}-\d{8}T\d{9}Z\.json$/.test(n)), [], `round ${round}: other files than versions in history`);
    const stored = readState();
    if (stored) assert.ok(first.body.equals(stored), `round ${round}: GET does not return the stored document`);
    else assert.equal(first.body.toString(), 'null');

    let stop = false;
    let inFlight = 0;
    const writer = async () => {
      while (!stop) {
        inFlight++;
        const status = await post(BODIES[randomInt(0, BODIES.length)]);
        inFlight--;
        if (status === 200) acknowledged++;
        else if (status !== 0) assert.fail(`round ${round}: a valid document was refused with ${status}`);
        else break;
      }
    };
    const writers = Array.from({ length: WRITERS }, writer);
    await sleep(randomInt(15, 600));
    if (inFlight > 0) killedMidWrite++;
    host.child.kill('SIGKILL');
    await host.exited;
    stop = true;
    await Promise.all(writers);

    const after = readState();
    if (after === null) {
      assert.equal(acknowledged, 0, `round ${round}: state.json is gone although a write was acknowledged`);
    } else {
      const which = whichBody(after);
      assert.ok(which >= 0, `round ${round}: state.json (${after.length} bytes) is none of the documents sent`);
      seen.add(which);
    }
    for (const name of historyFiles()) {
      const bytes = fs.readFileSync(path.join(historyDir, name));
      assert.ok(whichBody(bytes) >= 0, `round ${round}: history/${name} (${bytes.length} bytes) is none of the documents sent`);
    }
    kept = Math.max(kept, historyFiles().length);
    if (fs.readdirSync(dataDir).some(besideState)) leftovers++;
  }

  // One more start clears what the last kill left, and always has something
  // to clear: a temporary file of an interrupted write is put there first.
  const lastState = readState();
  fs.writeFileSync(path.join(dataDir, 'state.json.tmp-00000000deadbeef'), '{"cut');
  host = startHost(root);
  await untilServing(host);
  assert.deepEqual(fs.readdirSync(dataDir).filter(besideState), [], 'files left in the data folder after the last restart');
  if (lastState) assert.ok(readState().equals(lastState), 'the restart changed state.json');

  t.diagnostic(`${round} rounds, ${acknowledged} writes acknowledged, ${killedMidWrite} kills during a write, ${leftovers} kills left a temporary file, documents seen: ${[...seen].sort()}, at most ${kept} earlier versions`);
  assert.ok(acknowledged > 0, 'no write succeeded, so nothing was tested');
  assert.ok(kept > 1, 'no earlier versions were kept, so history was not tested');
  assert.ok(killedMidWrite > 0, 'no kill came during a write');
});

// Every write names the revision it was made on, so the acknowledged writes
// form one chain of revisions. After a kill the books must be those of the
// chain's last write, or of a write still unanswered on top of it (applied
// and durable, its reply lost with the host), with the revision the host
// gave them.
test('changes and whole saves survive SIGKILL at any moment', { timeout: 90_000 }, async (t) => {
  assert.ok(fs.existsSync(HOST_BIN), `the native build is missing: ${HOST_BIN}`);
  await assertHostPortFree();
  const root = tempDir('sawmill-crash-patch-');
  fs.mkdirSync(path.join(root, 'bin'));
  const dataDir = path.join(root, 'Quillvane', 'VadIdev');
  // Folds often, so that kills also come during folds.
  const env = { SAWMILL_FOLD_IDLE_MS: '40', SAWMILL_FOLD_ENTRIES: '15' };
  let host;
  t.after(async () => {
    await killHost(host);
    fs.rmSync(root, { recursive: true, force: true });
  });
  const wholeDocument = (mark) => ({ mark, count: 0, log: [], pad: 'কাঠ'.repeat(randomInt(10, 60_000)) });

  let current = { etag: '"0"', doc: null };
  let patches = 0, posts = 0, unanswered = 0, folds = 0;
  const started = Date.now();
  let round = 0;
  for (; round < MAX_ROUNDS && Date.now() - started < 30_000; round++) {
    host = startHost(root, env);
    const first = await untilServing(host);
    assert.equal(first.status, 200, `round ${round}: the books do not read after the kill: ${first.body}`);
    const read = await getState();
    assert.deepEqual(JSON.parse(read.body), current.doc, `round ${round}: the books are not those of the last acknowledged write`);
    if (current.doc !== null) assert.equal(read.etag, current.etag, `round ${round}: the revision changed over the restart`);
    current = { etag: read.etag, doc: JSON.parse(read.body) };

    const acks = new Map(); // revision written on -> { etag, doc }
    const pending = new Set(); // writes unanswered: { from, doc }
    let stop = false;
    const writer = async (w) => {
      let seen = { ...current };
      for (let n = 0; !stop; n++) {
        let body, headers, doc;
        if (seen.doc === null || (w === 0 && Math.random() < 0.3)) {
          doc = wholeDocument(`r${round}w${w}n${n}`);
          body = Buffer.from(JSON.stringify(doc));
          headers = { 'Content-Type': 'application/json', 'If-Match': seen.etag };
        } else {
          doc = structuredClone(seen.doc);
          const ops = [{ op: 'add', path: '/log/-', value: { w, n, round } }, { op: 'replace', path: '/count', value: doc.count + 1 }];
          doc.log.push({ w, n, round });
          doc.count += 1;
          if (doc.log.length > 30) {
            ops.push({ op: 'remove', path: '/log/0' });
            doc.log.shift();
          }
          body = Buffer.from(JSON.stringify(ops));
          headers = { 'Content-Type': 'application/json-patch+json', 'If-Match': seen.etag };
        }
        const write = { from: seen.etag, doc };
        pending.add(write);
        const reply = await send(headers['Content-Type'] === 'application/json' ? 'POST' : 'PATCH', body, headers);
        if (reply.status === 0) break; // killed: the write stays unanswered
        pending.delete(write);
        if (reply.status === 200) {
          acks.set(write.from, { etag: reply.etag, doc });
          seen = { etag: reply.etag, doc };
          if (headers['Content-Type'] === 'application/json') posts++;
          else patches++;
        } else {
          assert.equal(reply.status, 412, `round ${round}: a write was answered ${reply.status}: ${reply.body}`);
          const fresh = await getState().catch(() => null);
          if (!fresh) break;
          seen = { etag: fresh.etag, doc: JSON.parse(fresh.body) };
        }
      }
    };
    const writers = Array.from({ length: WRITERS }, (_, w) => writer(w));
    await sleep(randomInt(30, 900));
    host.child.kill('SIGKILL');
    await host.exited;
    stop = true;
    await Promise.all(writers);
    unanswered += pending.size;
    if (fs.existsSync(path.join(dataDir, 'history'))) folds = Math.max(folds, fs.readdirSync(path.join(dataDir, 'history')).length);

    // Follow the chain from the revision the round began with.
    while (acks.has(current.etag)) current = acks.get(current.etag);
    // A write still unanswered on top of it may have become durable.
    host = startHost(root, env);
    const after = await untilServing(host);
    assert.equal(after.status, 200, `round ${round}: the books do not read after the kill: ${after.body}`);
    const restarted = await getState();
    const candidates = [current, ...[...pending].filter((p) => p.from === current.etag).map((p) => ({ etag: null, doc: p.doc }))];
    const match = candidates.find((c) => isDeepStrictEqual(c.doc, JSON.parse(restarted.body)));
    assert.ok(match, `round ${round}: the books after the kill are neither those of the last acknowledged write nor of one unanswered on top of it`);
    if (match.etag) assert.equal(restarted.etag, match.etag, `round ${round}: the revision changed over the restart`);
    current = { etag: restarted.etag, doc: JSON.parse(restarted.body) };
    host.child.kill('SIGKILL');
    await host.exited;
  }
  t.diagnostic(`${round} rounds, ${patches} changes and ${posts} whole saves acknowledged, ${unanswered} writes unanswered at a kill, ${folds} earlier versions at most`);
  assert.ok(patches > 0 && posts > 0, 'no change or no whole save succeeded, so nothing was tested');
  assert.ok(folds > 0, 'no fold or whole save kept a version');
});
