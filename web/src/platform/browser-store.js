// Browser mode's storage: the books in IndexedDB with their revision and
// journal of changes, and a compact mirror in localStorage.

import { applyPatch } from "../core/apply-patch.js";
import { staleWriteError } from "./host-api.js";

// Set once the mirror refused the books (the origin's quota): a fold then
// spares itself the text of the whole books; a whole write still tries.
export let mirrorRefused = false;

export const DB_KEY = "tovin_sawmill_local_v1";

const IDB_NAME = "TovinSawMillDB";

const IDB_STORE = "app";

export const IDB_RECORD = "state";

function openDB() {
  return new Promise((resolve, reject) => {
    let factory = null;
    try {
      factory = window.indexedDB;
    } catch (e) {
      // Opaque origins throw on mere access; that is "no IndexedDB" as well.
    }
    if (!factory) {
      reject(new Error("IndexedDB unavailable"));
      return;
    }
    const req = factory.open(IDB_NAME, 1);
    req.onupgradeneeded = () => {
      const db = req.result;
      if (!db.objectStoreNames.contains(IDB_STORE)) db.createObjectStore(IDB_STORE);
    };
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error || new Error("IndexedDB open failed"));
  });
}

// Runs one request on the store in a transaction of its own and settles when
// the transaction has completed (a write is durable only then).
export async function idbRequest(mode, makeRequest) {
  const db = await openDB();
  try {
    return await new Promise((resolve, reject) => {
      const tx = db.transaction(IDB_STORE, mode);
      const req = makeRequest(tx.objectStore(IDB_STORE));
      tx.oncomplete = () => resolve(req.result);
      tx.onerror = () => reject(tx.error || req.error || new Error("IndexedDB transaction failed"));
      tx.onabort = () => reject(tx.error || new Error("IndexedDB transaction aborted"));
    });
  } finally {
    db.close();
  }
}

export function hasIndexedDB() {
  try {
    return !!window.indexedDB;
  } catch (e) {
    // Opaque origins throw on mere access; that is "no IndexedDB" as well.
    return false;
  }
}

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
export async function idbReadWithRevision() {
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

export async function idbRevision() {
  return storedRevision(await idbRequest("readonly", (store) => store.get(IDB_REVISION)));
}

// The changes stored lately, by the identity the page gave each, with the
// revision each made: the same change offered again is answered with that
// revision and stored once. Kept beside the journal, so a fold keeps them.
const IDB_CHANGES = "changes";
const CHANGES_KEPT = 1000;

function changesList(record) {
  return record && Array.isArray(record.list) ? record.list : [];
}

function earlierRevision(changes, changeId) {
  if (!changeId) return undefined;
  const found = changesList(changes).find((c) => c && c.id === changeId);
  return found ? found.revision : undefined;
}

function rememberChange(store, changes, changeId, revision) {
  if (!changeId) return;
  const list = changesList(changes).concat([{ id: changeId, revision }]);
  store.put({ list: list.slice(-CHANGES_KEPT) }, IDB_CHANGES);
}

// The stored revision, journal record and changes stored lately, read at
// the start of a write transaction; `then(stored, journal, changes)` runs
// once all are known.
function readRevisionAndJournal(store, then) {
  const check = store.get(IDB_REVISION);
  const journal = store.get(IDB_JOURNAL);
  const changes = store.get(IDB_CHANGES);
  changes.onsuccess = () => then(storedRevision(check.result), journal.result, changes.result);
}

// The entries a journal record names, whether or not it still counts.
function dropJournalEntries(store, journal) {
  const n = Number(journal && journal.entries);
  for (let i = 1; Number.isInteger(n) && i <= n; i++) store.delete(journalEntryKey(i));
}

// Stores the whole document only while the stored revision is `expected`;
// yields { revision }. The check and the write are one transaction,
// which also empties the journal. A change (`changeId`) stored before is
// not stored again: { revision it made, earlier: true }.
export function idbWriteIfCurrent(data, expected, changeId) {
  const next = newRevisionId();
  return idbTransaction("readwrite", (store, done) =>
    readRevisionAndJournal(store, (stored, journal, changes) => {
      const earlier = earlierRevision(changes, changeId);
      if (earlier !== undefined) return done({ revision: earlier, earlier: true });
      if (stored !== expected) return done.abort(staleWriteError());
      store.put(data, IDB_RECORD);
      store.put({ id: next }, IDB_REVISION);
      dropJournalEntries(store, journal);
      store.put({ revision: next, entries: 0 }, IDB_JOURNAL);
      rememberChange(store, changes, changeId, next);
      done({ revision: next });
    })
  );
}

// Adds one change's patch to the journal while the stored revision is
// `expected` (never on no revision: then there is no stored document to
// apply it to). Yields the new revision and the entries now waiting; for a
// change (`changeId`) stored before, the revision it made and `earlier`.
export function idbJournalIfCurrent(ops, expected, changeId) {
  const next = newRevisionId();
  return idbTransaction("readwrite", (store, done) =>
    readRevisionAndJournal(store, (stored, journal, changes) => {
      const earlier = earlierRevision(changes, changeId);
      if (earlier !== undefined) return done({ revision: earlier, entries: journalLength(journal, stored), earlier: true });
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
      rememberChange(store, changes, changeId, next);
      done({ revision: next, entries: n });
    })
  );
}

// Writes `data`, the books as they are at the stored revision `expected`,
// as the stored document and empties the journal; the revision stays, as
// the books do. Yields whether it wrote: not when the books have moved on
// (the window that moved them folds) or there was nothing to fold.
export function idbFoldIfCurrent(data, expected) {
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

// Writes the mirror of the books; yields the error when the origin's
// storage refused them (the mirror then still holds what it held).
export function writeMirror(data) {
  try {
    localStorage.setItem(DB_KEY, JSON.stringify(data));
    mirrorRefused = false;
    return null;
  } catch (e) {
    mirrorRefused = true;
    return e;
  }
}

export function dropMirror() {
  try {
    localStorage.removeItem(DB_KEY);
  } catch (e) {
    // Nothing more can be done; IndexedDB holds the document.
  }
}

// IndexedDB holds the books when the browser has it. A database that is
// there but cannot be opened or read is not "no books": start-up must fail
// (and so lock writes) rather than let the mirror or the demo document be
// written over the real books at the next change. Yields the document (with
// the changes journaled on it) and the revision stored in
// IndexedDB, also when the document itself comes from the mirror; `inIdb`
// says where it came from.
export async function webLoadWithRevision(early) {
  let revision = null;
  if (hasIndexedDB()) {
    // The revision alone first, a small read, for what can be drawn before
    // the books; should another tab store meanwhile, the books read next
    // are drawn over it all the same.
    if (early) {
      let known = null;
      try {
        known = await idbRevision();
      } catch (e) {
        // The read of the books meets the fault and reports it.
      }
      if (known) await early(known);
    }
    const stored = await idbReadWithRevision();
    if (stored.doc) return { ...stored, inIdb: true };
    revision = stored.revision;
  }
  try {
    const text = localStorage.getItem(DB_KEY);
    return { doc: text ? JSON.parse(text) : null, revision };
  } catch (e) {
    return { doc: null, revision };
  }
}
