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

// Desktop read: the document and its revision, or null when `ifNoneMatch`
// names the revision still stored.
async function desktopRead(ifNoneMatch) {
  const headers = ifNoneMatch ? { "If-None-Match": ifNoneMatch } : {};
  const reply = await fetch("/api/state", { cache: "no-store", headers });
  if (reply.status === 304) return null;
  if (!reply.ok) throw await replyError(reply);
  const doc = await replyBody(reply);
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

// Browser mode: the document and its revision read in one transaction.
async function idbReadWithRevision() {
  const got = {};
  await idbRequest("readonly", (store) => {
    const doc = store.get(IDB_RECORD);
    const revision = store.get(IDB_REVISION);
    doc.onsuccess = () => (got.doc = doc.result);
    revision.onsuccess = () => (got.revision = revision.result);
    return doc;
  });
  return { doc: got.doc, revision: got.revision == null ? null : got.revision };
}

async function idbRevision() {
  const revision = await idbRequest("readonly", (store) => store.get(IDB_REVISION));
  return revision == null ? null : revision;
}

// Stores the document only while the stored revision is `expected`; yields
// the new revision. The check and the write are one transaction.
async function idbWriteIfCurrent(data, expected) {
  const db = await openDB();
  try {
    return await new Promise((resolve, reject) => {
      const next = newRevisionId();
      let stale = false;
      const tx = db.transaction(IDB_STORE, "readwrite");
      const store = tx.objectStore(IDB_STORE);
      const check = store.get(IDB_REVISION);
      check.onsuccess = () => {
        const stored = check.result == null ? null : check.result;
        if (stored !== expected) {
          stale = true;
          tx.abort();
          return;
        }
        store.put(data, IDB_RECORD);
        store.put(next, IDB_REVISION);
      };
      tx.oncomplete = () => resolve(next);
      tx.onerror = () => reject(stale ? staleWriteError() : tx.error || new Error("IndexedDB transaction failed"));
      tx.onabort = () => reject(stale ? staleWriteError() : tx.error || new Error("IndexedDB transaction aborted"));
    });
  } finally {
    db.close();
  }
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
  stateRevision = read.revision;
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
  });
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
