// Crash safety of the stored state document: the real host binary is killed
// with SIGKILL at random moments while several clients post different state
// documents at once. After every kill state.json must be one whole document
// that was sent (never cut short, never two bodies mixed), every earlier
// version kept in the history folder is likewise one whole document that was
// sent, and once the host runs again no temporary file of an interrupted
// write is left behind.
//
// Run through scripts/isolated.sh: the host's port 28741 is fixed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { HOST_BIN, assertHostPortFree, listensOn, tempDir } from '../e2e/harness.mjs';

const PORT = 28741;
const MAX_ROUNDS = 25;
const TIME_BUDGET_MS = 40_000;
const WRITERS = 4;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const randomInt = (lo, hi) => lo + Math.floor(Math.random() * (hi - lo));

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

function post(body) {
  return new Promise((resolve) => {
    const req = http.request(
      { host: '127.0.0.1', port: PORT, method: 'POST', path: '/api/state', agent: false, headers: { 'Content-Type': 'application/json', 'Content-Length': body.length } },
      (res) => {
        res.resume();
        res.on('end', () => resolve(res.statusCode));
        res.on('error', () => resolve(0));
      },
    );
    req.on('error', () => resolve(0)); // the host was killed under it
    req.end(body);
  });
}

function getState() {
  return new Promise((resolve, reject) => {
    const req = http.get({ host: '127.0.0.1', port: PORT, path: '/api/state', agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks) }));
      res.on('error', reject);
    });
    req.on('error', reject);
  });
}

function startHost(root) {
  const child = spawn(HOST_BIN, ['--run'], {
    cwd: root,
    env: { HOME: root, LOCALAPPDATA: root, PATH: path.join(root, 'bin') },
    stdio: 'ignore',
  });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve(code ?? signal)));
  return { child, exited };
}

async function untilServing(host) {
  const end = Date.now() + 10_000;
  for (;;) {
    if (host.child.exitCode !== null) throw new Error(`the host ended with status ${host.child.exitCode} instead of serving`);
    try {
      const first = await getState();
      if (!listensOn(host.child.pid)) throw new Error('the host started here is not the one answering');
      return first;
    } catch (e) {
      if (Date.now() > end) throw new Error(`the host does not answer: ${e.message}`);
      await sleep(20);
    }
  }
}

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
    if (host && host.child.exitCode === null && host.child.signalCode === null) host.child.kill('SIGKILL');
    if (host) await host.exited;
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
