// The real host binary as a process to kill: started on a data folder that
// outlives it, asked over HTTP on its own connection per request (so a kill
// shows as status 0, never as an error), and waited for until it serves.
// Shared by the SIGKILL crash tests and the kill benchmark.
import { spawn } from 'node:child_process';
import http from 'node:http';
import path from 'node:path';
import { HOST_BIN, listensOn } from '../e2e/harness.mjs';

export const PORT = 28741;

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
export const randomInt = (lo, hi) => lo + Math.floor(Math.random() * (hi - lo));

// One request to /api/state: status, ETag and body; status 0 when the host
// was killed under it.
export function send(method, body, headers) {
  return new Promise((resolve) => {
    const req = http.request(
      { host: '127.0.0.1', port: PORT, method, path: '/api/state', agent: false, headers: { ...headers, 'Content-Length': body.length } },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => resolve({ status: res.statusCode, etag: res.headers.etag, body: Buffer.concat(chunks) }));
        res.on('error', () => resolve({ status: 0 }));
      },
    );
    req.on('error', () => resolve({ status: 0 }));
    req.end(body);
  });
}

// The books as served: status, ETag and body (bytes).
export function getState() {
  return new Promise((resolve, reject) => {
    const req = http.get({ host: '127.0.0.1', port: PORT, path: '/api/state', agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, etag: res.headers.etag, body: Buffer.concat(chunks) }));
      res.on('error', reject);
    });
    req.on('error', reject);
  });
}

// The host in run mode with `root` as its home and data folder's parent;
// root/bin (empty) is its PATH, so it finds no browser to open.
export function startHost(root, env = {}) {
  const child = spawn(HOST_BIN, ['--run'], {
    cwd: root,
    env: { HOME: root, LOCALAPPDATA: root, PATH: path.join(root, 'bin'), ...env },
    stdio: 'ignore',
  });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve(code ?? signal)));
  return { child, exited };
}

// Waits until the host started here serves the books, and returns its first
// answer; fails if it ends instead, or if another process answers.
export async function untilServing(host, { pollMs = 20 } = {}) {
  const end = Date.now() + 10_000;
  for (;;) {
    if (host.child.exitCode !== null) throw new Error(`the host ended with status ${host.child.exitCode} instead of serving`);
    try {
      const first = await getState();
      if (!listensOn(host.child.pid)) throw new Error('the host started here is not the one answering');
      return first;
    } catch (e) {
      if (Date.now() > end) throw new Error(`the host does not answer: ${e.message}`);
      await sleep(pollMs);
    }
  }
}

// Kills the host if it still runs and waits until it has ended.
export async function killHost(host) {
  if (!host) return;
  if (host.child.exitCode === null && host.child.signalCode === null) host.child.kill('SIGKILL');
  await host.exited;
}
