// Two windows on the same books. Each window remembers the revision of the
// stored document its `state` came from, and every write says which revision
// it replaces: a write over a document another window has stored since is
// refused, and the change is applied again to that newer document instead
// of silently wiping it. A window that stores a change tells the others at
// once, and a window that gets the focus checks for a newer document.
//
// Desktop mode: the revision is the host's ETag, sent back as If-Match.
// Browser mode: a revision key beside the document in the IndexedDB store,
// compared and replaced in the same transaction as the document, which the
// browser runs one at a time for all tabs of the origin. Without IndexedDB
// (only the localStorage mirror) there is no such check, and the last write
// wins as before; the other tabs still redraw.

const IDB_REVISION = "revision";
// The revision is stored as { id }. A version of the app from before the
// journal compares the stored revision with the one it read, as read, and two
// reads of an object are never the same one: such a window, left open across
// an update, reads the document without the changes journaled on it, and
// must not write it back over them. Its saves are refused as stale instead,
// and it says to try again; a reload brings the new version.
function storedRevision(v) {
  if (v && typeof v === "object") return typeof v.id === "string" ? v.id : null;
  return v == null ? null : v;
}
const IDB_JOURNAL = "journal";
const SYNC_CHANNEL = "tovin_sawmill_sync_v1";
const CHANGE_RETRIES = 5;
const STALE_AGAIN_MESSAGE = "অন্য উইন্ডো একই সময়ে সংরক্ষণ করছে, আবার চেষ্টা করুন";

// The revision of the stored document that `state` was read from or last
// written as; null while none is known (nothing stored yet in browser mode,
// or a host that gives none), and then writes are not conditional.
let stateRevision = null;

function staleWriteError() {
  const err = new Error(STALE_AGAIN_MESSAGE);
  err.staleWrite = true;
  return err;
}

function isStaleWrite(err) {
  return !!(err && err.staleWrite);
}

// The books are read packed where the page can unpack them: years of books
// cross into the page several times faster as raw DEFLATE than as their
// own bytes. The page's address asks the host for this very read ahead of
// the script (a preload), so it is written the same here.
const PACKED_STATE_PATH = "/api/state?packed=deflate-raw";

async function unpackedJson(reply) {
  const text = await new Response(reply.body.pipeThrough(new DecompressionStream("deflate-raw"))).text();
  return JSON.parse(text);
}

// Desktop read: the document and its revision, or null when `ifNoneMatch`
// names the revision still stored.
async function desktopRead(ifNoneMatch, early) {
  const headers = ifNoneMatch ? { "If-None-Match": ifNoneMatch } : {};
  const packed = typeof DecompressionStream === "function";
  const reply = await fetch(packed ? PACKED_STATE_PATH : "/api/state", { cache: "no-store", headers });
  if (reply.status === 304) return null;
  if (!reply.ok) throw await replyError(reply);
  if (early) await early(reply.headers.get("ETag") || null);
  // A host from before packing answers with the document itself.
  const type = reply.headers.get("Content-Type") || "";
  const doc = packed && type.startsWith("application/octet-stream") ? await unpackedJson(reply) : await replyBody(reply);
  return { doc, revision: reply.headers.get("ETag") || null };
}

async function desktopWrite(doc) {
  const headers = { "Content-Type": "application/json" };
  if (stateRevision) headers["If-Match"] = stateRevision;
  const reply = await fetch("/api/state", { method: "POST", headers, body: JSON.stringify(doc) });
  if (reply.status === 412) throw staleWriteError();
  if (!reply.ok) throw await replyError(reply);
  return reply.headers.get("ETag") || null;
}

// A host from before patches answers PATCH as a method or path it does not
// know; the change then goes as the whole document, on the same revision.
const PATCH_UNKNOWN = new Set([404, 405, 501]);
// Refusals of a patch this client should never have sent (a malformed body,
// no revision): the document is unchanged, so the whole document goes instead.
const PATCH_NOT_TAKEN = new Set([400, 415, 428]);

// Sends one change as a JSON Patch on the revision this window holds;
// yields the new revision, or undefined when the whole document must be
// written instead. 412: another window stored the books meanwhile. 409: the
// host's document is not the one this window thinks it is; either way the
// window re-reads and applies the change again, and after a 409 that change
// goes whole, so a patch that cannot apply is never sent twice.
async function desktopPatch(text) {
  const headers = { "Content-Type": "application/json-patch+json", "If-Match": stateRevision };
  const reply = await fetch("/api/state", { method: "PATCH", headers, body: text });
  if (reply.status === 412) throw staleWriteError();
  if (reply.status === 409) {
    const err = staleWriteError();
    err.patchRefused = true;
    throw err;
  }
  if (PATCH_UNKNOWN.has(reply.status)) {
    hostTakesPatches = false;
    return undefined;
  }
  if (PATCH_NOT_TAKEN.has(reply.status)) {
    console.error("patch refused: " + reply.status + " " + (await reply.text().catch(() => "")));
    return undefined;
  }
  if (!reply.ok) throw await replyError(reply);
  return reply.headers.get("ETag") || null;
}

function newRevisionId() {
  return Date.now().toString(36) + "-" + Math.random().toString(36).slice(2, 12);
}

// Browser mode keeps a change as its patch, not as the whole books: a
// journal record { revision, entries } and the entries' patches under
// "journal/1", "journal/2", ..., put in the transaction that checks and
// replaces the revision, so a change costs what it changed. The books are
// the stored document with the entries applied in order. The journal counts
// only while its revision is the stored one: a whole document written by a
// version of the app that keeps no journal leaves it behind, and it is then
// ignored. Later, when the window is idle, after a quiet spell or as it is
// hidden, the whole document is written and the journal emptied in one
// transaction (the fold); a whole write empties it as well.

function journalEntryKey(n) {
  return "journal/" + n;
}

// The entries a stored journal record counts on top of the document stored
// with `revision`.
function journalLength(journal, revision) {
  if (!journal || revision == null || journal.revision !== revision) return 0;
  const n = Number(journal.entries);
  return Number.isInteger(n) && n > 0 ? n : 0;
}

// Runs `body(store, done)` in one transaction of the store and settles with
// what `done(value)` was given once the transaction has completed.
// `done.abort(error)` aborts it and rejects with that error.
async function idbTransaction(mode, body) {
  const db = await openDB();
  try {
    return await new Promise((resolve, reject) => {
      const tx = db.transaction(IDB_STORE, mode);
      let value;
      let failure = null;
      const done = (v) => (value = v);
      done.abort = (err) => {
        failure = err;
        tx.abort();
      };
      tx.oncomplete = () => resolve(value);
      tx.onerror = () => reject(failure || tx.error || new Error("IndexedDB transaction failed"));
      tx.onabort = () => reject(failure || tx.error || new Error("IndexedDB transaction aborted"));
      body(tx.objectStore(IDB_STORE), done);
    });
  } finally {
    db.close();
  }
}

// Browser mode: the books and their revision read in one transaction, the
// journal's entries applied. `journaled` is how many there were. An entry
// that is missing or does not apply fails the read, as an unreadable
// document would: the change it holds was reported saved.
async function idbReadWithRevision() {
  const got = { entries: [] };
  await idbTransaction("readonly", (store) => {
    const doc = store.get(IDB_RECORD);
    const revision = store.get(IDB_REVISION);
    const journal = store.get(IDB_JOURNAL);
    doc.onsuccess = () => (got.doc = doc.result);
    revision.onsuccess = () => (got.revision = storedRevision(revision.result));
    // Requests of a transaction succeed in the order made: the revision is known here.
    journal.onsuccess = () => {
      const n = journalLength(journal.result, got.revision);
      for (let i = 1; i <= n; i++) {
        const entry = store.get(journalEntryKey(i));
        entry.onsuccess = () => (got.entries[i - 1] = entry.result);
      }
    };
  });
  let doc = got.doc;
  const journaled = doc ? got.entries.length : 0;
  for (let i = 0; i < journaled; i++) {
    if (!Array.isArray(got.entries[i])) throw new Error("ব্রাউজারে রাখা পরিবর্তন " + (i + 1) + " পাওয়া যায়নি");
    doc = applyPatch(doc, got.entries[i]);
  }
  return { doc, revision: got.revision, journaled };
}

async function idbRevision() {
  return storedRevision(await idbRequest("readonly", (store) => store.get(IDB_REVISION)));
}

// The stored revision and journal record, read at the start of a write
// transaction; `then(stored, journal)` runs once both are known.
function readRevisionAndJournal(store, then) {
  const check = store.get(IDB_REVISION);
  const journal = store.get(IDB_JOURNAL);
  journal.onsuccess = () => then(storedRevision(check.result), journal.result);
}

// The entries a journal record names, whether or not it still counts.
function dropJournalEntries(store, journal) {
  const n = Number(journal && journal.entries);
  for (let i = 1; Number.isInteger(n) && i <= n; i++) store.delete(journalEntryKey(i));
}

// Stores the whole document only while the stored revision is `expected`;
// yields the new revision. The check and the write are one transaction,
// which also empties the journal.
function idbWriteIfCurrent(data, expected) {
  const next = newRevisionId();
  return idbTransaction("readwrite", (store, done) =>
    readRevisionAndJournal(store, (stored, journal) => {
      if (stored !== expected) return done.abort(staleWriteError());
      store.put(data, IDB_RECORD);
      store.put({ id: next }, IDB_REVISION);
      dropJournalEntries(store, journal);
      store.put({ revision: next, entries: 0 }, IDB_JOURNAL);
      done(next);
    })
  );
}

// Adds one change's patch to the journal while the stored revision is
// `expected` (never on no revision: then there is no stored document to
// apply it to). Yields the new revision and the entries now waiting.
function idbJournalIfCurrent(ops, expected) {
  const next = newRevisionId();
  return idbTransaction("readwrite", (store, done) =>
    readRevisionAndJournal(store, (stored, journal) => {
      if (stored === null || stored !== expected) return done.abort(staleWriteError());
      const n = journalLength(journal, stored) + 1;
      try {
        store.put(ops, journalEntryKey(n));
      } catch (err) {
        // A value the store cannot keep: the change goes as the whole document.
        return done.abort(err);
      }
      store.put({ revision: next, entries: n }, IDB_JOURNAL);
      store.put({ id: next }, IDB_REVISION);
      done({ revision: next, entries: n });
    })
  );
}

// Writes `data`, the books as they are at the stored revision `expected`,
// as the stored document and empties the journal; the revision stays, as
// the books do. Yields whether it wrote: not when the books have moved on
// (the window that moved them folds) or there was nothing to fold.
function idbFoldIfCurrent(data, expected) {
  return idbTransaction("readwrite", (store, done) =>
    readRevisionAndJournal(store, (stored, journal) => {
      done(false);
      if (stored === null || stored !== expected || !journalLength(journal, stored)) return;
      store.put(data, IDB_RECORD);
      dropJournalEntries(store, journal);
      store.put({ revision: stored, entries: 0 }, IDB_JOURNAL);
      done(true);
    })
  );
}

// ---- telling the other windows ----------------------------------------------

let syncChannel = null;

function announceSaved() {
  try {
    if (syncChannel) syncChannel.postMessage({ revision: stateRevision });
  } catch (e) {
    // The others still catch up when they get the focus.
    console.error(e);
  }
}

// Takes a document read from storage as this window's books, as start-up
// would, and redraws the page. An open dialog is left as it is, entries and all.
function adoptStored(read) {
  takeDocument(read.doc);
  tookStoredRevision(read);
  keepDashboardSoon();
  try {
    applySettings();
    renderPage();
  } catch (err) {
    console.error(err);
  }
}

async function readStoredIfChanged() {
  if (IS_DESKTOP) return desktopRead(stateRevision);
  if (hasIndexedDB() && stateRevision !== null && (await idbRevision()) === stateRevision) return null;
  const read = await webLoadWithRevision();
  // Only the mirror, which has no revision: compare the documents themselves.
  if (read.revision === null && JSON.stringify(read.doc) === JSON.stringify(state)) return null;
  return read;
}

// Brings this window up to the stored document if another has changed it.
// It waits for this window's own change under way, never cuts into one.
function refreshFromStorage() {
  if (!storageReadOk) return changeQueue;
  const turn = changeQueue.then(async () => {
    const read = await readStoredIfChanged();
    if (read) adoptStored(read);
  });
  changeQueue = turn.catch((err) => console.error(err));
  return turn;
}

function watchOtherWindows() {
  if (typeof BroadcastChannel === "function") {
    try {
      syncChannel = new BroadcastChannel(SYNC_CHANNEL);
      syncChannel.onmessage = (event) => {
        const revision = event.data && event.data.revision;
        if (!revision || revision !== stateRevision) refreshFromStorage();
      };
    } catch (e) {
      syncChannel = null;
    }
  }
  window.addEventListener("focus", () => refreshFromStorage());
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "visible") refreshFromStorage();
    else foldJournal();
  });
  // The journal holds every change already; folding as the page goes only
  // spares the next start the replay, so it may be cut short.
  window.addEventListener("pagehide", () => foldJournal());
}

// A change refused because another window stored the books meanwhile: take
// that window's document (and show it), then try the change on it. Returns
// whether the change should be applied again.
async function catchUpAfterStaleWrite(err, attempt) {
  if (!isStaleWrite(err) || attempt + 1 >= CHANGE_RETRIES) return false;
  const read = IS_DESKTOP ? await desktopRead(null) : await webLoadWithRevision();
  adoptStored(read);
  if (err.patchRefused) wholeWriteNext = true;
  return true;
}

// ---- browser mode: the journal's fold ----------------------------------------

// Whether IndexedDB holds the document that this window's revision names, so
// that a change may go into the journal on top of it; not when the books
// came from the mirror or the last write reached only the mirror.
let idbHoldsBooks = false;
// Entries this window knows to be waiting in the journal, and the timer of
// their fold.
let journalWaiting = 0;
let foldTimer = null;
// The fold writes the whole books, which with years of them holds up the
// page for a moment (the store copies them on the page's thread), so it
// waits for a spell this long without a change and then for an idle
// moment, or for the window to be hidden; this many entries fold at once,
// so a start never replays many.
let journalQuietMs = 30000;
const JOURNAL_FOLD_ENTRIES = 100;
// Set once the mirror refused the books (the origin's quota): a fold then
// spares itself the text of the whole books; a whole write still tries.
let mirrorRefused = false;

// The revision of a document read from storage, and what it says about the journal.
function tookStoredRevision(read) {
  stateRevision = read.revision;
  idbHoldsBooks = !IS_DESKTOP && !!read.inIdb;
  if (read.journaled) scheduleJournalFold(read.journaled);
}

function scheduleJournalFold(entries) {
  journalWaiting = entries;
  clearTimeout(foldTimer);
  foldTimer = setTimeout(
    () => {
      foldTimer = null;
      if (typeof requestIdleCallback === "function") requestIdleCallback(() => foldJournal(), { timeout: journalQuietMs });
      else foldJournal();
    },
    entries >= JOURNAL_FOLD_ENTRIES ? 0 : journalQuietMs
  );
}

// Writes the whole books and empties the journal, after the change and the
// write under way. A fold that fails leaves the journal as it was, still
// read at every start; the next change schedules another.
function foldJournal() {
  if (IS_DESKTOP || !journalWaiting) return changeQueue;
  clearTimeout(foldTimer);
  foldTimer = null;
  const turn = changeQueue.then(() =>
    queueWrite(async () => {
      if (!journalWaiting || !storageReadOk) return;
      journalWaiting = 0;
      // A mirror that cannot take the books goes, so that it never holds
      // older books than IndexedDB.
      if ((await idbFoldIfCurrent(state, stateRevision)) && !mirrorRefused && writeMirror(state)) dropMirror();
    })
  );
  changeQueue = turn.catch((err) => console.error(err));
  return turn;
}

// Stores one change as a journal entry; yields the new revision, or
// undefined when the whole document must be written instead (the store
// refused the entry for another reason than a newer revision).
async function webJournal(ops) {
  let written;
  try {
    written = await idbJournalIfCurrent(patchOps(ops), stateRevision);
  } catch (err) {
    if (isStaleWrite(err)) throw err;
    console.error(err);
    return undefined;
  }
  // The mirror now holds older books than IndexedDB: it goes until the fold
  // writes it again.
  dropMirror();
  scheduleJournalFold(written.entries);
  return written.revision;
}
