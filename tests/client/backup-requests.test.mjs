// The backup module's requests to the host: what each sends, and how each
// kind of reply comes back — the JSON, nothing for 204, and a refusal as an
// Error whose reason the page words for the owner. Plain module, with
// `fetch` answered by a table.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { BACKUP_REASONS, backupFilesIn, backupStatus, chooseBackup, reasonText, restoreBackupUpload } from '../../web/src/platform/backup.js';

const STATUS_TEXTS = { 200: 'OK', 400: 'Bad Request', 413: 'Payload Too Large', 500: 'Internal Server Error', 503: 'Service Unavailable' };

function answering(status, body, contentType = 'application/json') {
  const sent = [];
  globalThis.fetch = async (path, init) => {
    sent.push({ path, ...init });
    return new Response(status === 204 ? null : body, { status, statusText: STATUS_TEXTS[status] || '', headers: { 'Content-Type': contentType } });
  };
  return sent;
}

test.afterEach(() => {
  delete globalThis.fetch;
});

test('each request says what it sends, and a body goes as JSON', async () => {
  let sent = answering(200, '{"folder":""}');
  assert.deepEqual(await backupStatus(), { folder: '' });
  assert.deepEqual(sent, [{ path: '/api/backup', method: 'GET', cache: 'no-store' }]);

  sent = answering(200, '{"files":[{"name":"a.json"}]}');
  assert.deepEqual(await backupFilesIn('E:\\ব্যাকআপ #1'), [{ name: 'a.json' }]);
  assert.equal(sent[0].path, '/api/backup/files?folder=E%3A%5C%E0%A6%AC%E0%A7%8D%E0%A6%AF%E0%A6%BE%E0%A6%95%E0%A6%86%E0%A6%AA%20%231');

  sent = answering(204, '');
  assert.equal(await chooseBackup({ folder: 'E:\\b', keepDays: 30 }), null);
  assert.equal(sent[0].method, 'POST');
  assert.deepEqual(sent[0].headers, { 'Content-Type': 'application/json' });
  assert.equal(sent[0].body, '{"folder":"E:\\\\b","keepDays":30}');

  // A file the owner picked goes as it is, not read into the page first.
  const file = new Blob(['{"books":1}'], { type: 'application/json' });
  sent = answering(200, '{"restored":true}');
  assert.deepEqual(await restoreBackupUpload(file), { restored: true });
  assert.equal(sent[0].path, '/api/backup/restore-upload');
  assert.equal(sent[0].method, 'POST');
  assert.equal(sent[0].body, file);
});

test('a refusal becomes an Error with its reason, whatever the reply carries', async () => {
  const cases = [
    // status, reply, content type, reason, message
    [400, '{"error":"not-found","detail":"no such folder"}', 'application/json', 'not-found', 'no such folder'],
    [400, '{"error":"link"}', 'application/json', 'link', '{"error":"link"}'],
    [413, 'body too large', 'text/plain', 'too-large', 'body too large'],
    [413, '{"error":"not-a-backup","detail":"cut short"}', 'application/json', 'not-a-backup', 'cut short'],
    [500, 'boom', 'text/plain', 'failed', 'boom'],
    [503, '', 'text/plain', 'failed', 'Service Unavailable'],
  ];
  for (const [status, body, type, reason, message] of cases) {
    for (const request of [() => backupStatus(), () => restoreBackupUpload(new Blob(['{}']))]) {
      answering(status, body, type);
      const err = await request().then(() => null, (e) => e);
      assert.ok(err instanceof Error, `${status} ${body}`);
      assert.equal(err.reason, reason, `${status} ${body}`);
      assert.equal(err.message, message, `${status} ${body}`);
    }
  }
  assert.equal(reasonText(Object.assign(new Error('x'), { reason: 'too-large' })), BACKUP_REASONS['too-large']);
  assert.equal(reasonText(Object.assign(new Error('odd'), { reason: 'unheard-of' })), 'odd');
});
