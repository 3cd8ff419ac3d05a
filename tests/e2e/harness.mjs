// Shared set-up for the end-to-end tests: the real host binary with a private
// data folder, Debian's Chromium driven by playwright-core, and a plain static
// server for browser mode. Run the tests through scripts/isolated.sh so the
// host's fixed port is private to this run.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const HOST_BIN = process.env.SAWMILL_BIN || path.join(repo, 'build/native/TOVIN-SAWMILL');
export const SITE_DIR = process.env.SAWMILL_SITE || path.join(repo, 'build/native/site');
export const APP_URL = 'http://127.0.0.1:28741/';
const HOST_PORT = 28741;

export function tempDir(prefix = 'sawmill-') {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

async function waitForHttp(url, ms = 10000) {
  const end = Date.now() + ms;
  for (;;) {
    try {
      const r = await fetch(url);
      await r.arrayBuffer();
      return;
    } catch (e) {
      if (Date.now() > end) throw new Error(`nothing answers at ${url}: ${e.message}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }
}

// Something answering on the host's port before a test starts its own host
// is a copy that someone may be using: a test must never write into its
// books. scripts/isolated.sh gives each run a port of its own.
export async function assertHostPortFree() {
  const answers = await new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port: HOST_PORT });
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
  if (answers) {
    throw new Error(`something already answers on 127.0.0.1:${HOST_PORT}; run the tests through scripts/isolated.sh, never beside a host in use`);
  }
}

// Whether the process holds the socket listening on the port: the kernel's
// table of this network namespace names the socket, the process's file
// descriptors name the sockets it holds.
export function listensOn(pid, port = HOST_PORT) {
  const hexPort = `:${port.toString(16).toUpperCase().padStart(4, '0')}`;
  const listening = new Set();
  for (const line of fs.readFileSync('/proc/net/tcp', 'utf8').split('\n').slice(1)) {
    const f = line.trim().split(/\s+/);
    if (f.length > 9 && f[1].endsWith(hexPort) && f[3] === '0A') listening.add(f[9]);
  }
  try {
    return fs.readdirSync(`/proc/${pid}/fd`).some((fd) => {
      try {
        const m = /^socket:\[(\d+)\]$/.exec(fs.readlinkSync(`/proc/${pid}/fd/${fd}`));
        return m !== null && listening.has(m[1]);
      } catch {
        return false; // closed meanwhile
      }
    });
  } catch {
    return false; // the process is gone
  }
}

// Starts the host in run mode with LOCALAPPDATA in a fresh folder. PATH names
// an empty folder so the host finds no browser to open a window with.
// `files` are written into the data folder first ({'state.json': text});
// `env` is added to the host's environment (e.g. SAWMILL_FOLD_IDLE_MS).
export async function startHost({ files = {}, env = {} } = {}) {
  await assertHostPortFree();
  const root = tempDir('sawmill-host-');
  const dataDir = path.join(root, 'Quillvane', 'VadIdev');
  fs.mkdirSync(dataDir, { recursive: true });
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(dataDir, name), text);
  const emptyBin = path.join(root, 'bin');
  fs.mkdirSync(emptyBin);
  const child = spawn(HOST_BIN, ['--run'], {
    cwd: root,
    env: { ...env, HOME: root, LOCALAPPDATA: root, PATH: emptyBin },
    stdio: 'ignore',
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  await waitForHttp(APP_URL);
  // The host that answers must be the one started here, with its private
  // data folder: one that found the port taken has ended at once.
  if (!listensOn(child.pid)) {
    if (child.exitCode === null) child.kill('SIGKILL');
    await exited;
    fs.rmSync(root, { recursive: true, force: true });
    throw new Error(`the host started for this test is not the one answering on ${APP_URL}`);
  }
  return {
    url: APP_URL,
    root,
    dataDir,
    // A file of the data folder. For state.json, while the host runs, the
    // books as the host holds them: the file plus the changes journaled
    // since it was last written (asked of the host, which folds them in
    // only after a quiet spell).
    read(name) {
      const p = path.join(dataDir, name);
      if (name === 'state.json' && child.exitCode === null) {
        const get = `fetch(${JSON.stringify(APP_URL + 'api/state')}).then(async (r) => r.ok ? process.stdout.write(await r.text()) : process.exit(2))`;
        const r = spawnSync(process.execPath, ['-e', get], { encoding: 'utf8' });
        if (r.status === 0) return r.stdout === 'null' && !fs.existsSync(p) ? null : r.stdout;
      }
      return fs.existsSync(p) ? fs.readFileSync(p, 'utf8') : null;
    },
    async stop() {
      if (child.exitCode === null) child.kill('SIGKILL');
      await exited;
      fs.rmSync(root, { recursive: true, force: true });
    },
  };
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.webp': 'image/webp',
  '.svg': 'image/svg+xml',
};

// A plain static server of the built site on a loopback port of its own: the
// client then runs in browser mode, as from any web origin.
export async function startStaticServer({ dir = SITE_DIR, host = '127.0.0.2' } = {}) {
  const server = http.createServer((req, res) => {
    let name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '');
    if (name === '') name = 'app.html';
    const file = path.join(dir, path.basename(name));
    if (path.basename(name) !== name || !fs.existsSync(file)) {
      res.writeHead(404).end('not found');
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    res.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, host, resolve));
  return {
    url: `http://${host}:${server.address().port}/`,
    stop: () => new Promise((resolve) => server.close(resolve)),
  };
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
}

// A 960 x 720 JPEG from Chromium's canvas at the client's quality, as
// fileToDataURL makes them, with grain like a photo of logs so that it has a
// photo's size. `grain` sets how much the pixels vary (more grain, larger file).
export async function grainyPhoto(browser, grain = 48) {
  const page = await browser.newPage();
  const url = await page.evaluate((grain) => {
    const c = document.createElement('canvas');
    c.width = 960;
    c.height = 720;
    const g = c.getContext('2d');
    const img = g.createImageData(960, 720);
    let seed = 7;
    for (let i = 0; i < img.data.length; i += 4) {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      const p = i / 4;
      const v = 90 + 60 * Math.sin((p % 960) / 37) + 40 * Math.cos(Math.floor(p / 960) / 23) + (seed % grain);
      img.data.set([v + 40, v, v - 40, 255], i);
    }
    g.putImageData(img, 0, 0);
    return c.toDataURL('image/jpeg', 0.84);
  }, grain);
  await page.close();
  return Buffer.from(url.split(',')[1], 'base64');
}
