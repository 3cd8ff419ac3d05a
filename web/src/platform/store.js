// The store: where the books in memory go when they change, and where they
// come from. One queue runs everything that touches the stored books, one at
// a time and in the order asked: changes, whole writes, the journal's fold
// and catching up with another window.
//
// The write path: a rule changes a recording view of the books that
// `commitChange` hands it (core/recorder.js); `storeAs` decides, in one
// place, whether the change goes as its JSON Patch or as the whole books;
// the host (desktop mode) or the IndexedDB journal (browser mode) takes it on
// the revision this window holds; the hooks (platform/hooks.js) then tell
// the page what changed and that it is stored.
//
// Two windows on the same books. Each window remembers the revision of the
// stored document its books came from, and every write says which revision
// it replaces: a write over a document another window has stored since is
// refused, and the change is applied again to that newer document instead
// of silently wiping it. A window that stores a change tells the others at
// once, and a window that gets the focus checks for a newer document.
// Desktop mode: the revision is the host's ETag, sent back as If-Match.
// Browser mode: a revision key beside the document in the IndexedDB store,
// compared and replaced in the same transaction as the document, which the
// browser runs one at a time for all tabs of the origin. Without IndexedDB
// (only the localStorage mirror) there is no such check, and the last write
// wins; the other tabs still redraw.

import { IS_DESKTOP, bumpBooksVersion, setBooks, setStorageMode, state } from "../core/app-state.js";
import { normalize, seed } from "../core/document.js";
import { useIdsOf } from "../core/format.js";
import { patchOps, patchText, recordChange } from "../core/recorder.js";
import { IDB_RECORD, dropMirror, hasIndexedDB, idbFoldIfCurrent, idbJournalIfCurrent, idbRequest, idbRevision, idbWriteIfCurrent, mirrorRefused, webLoadWithRevision, writeMirror } from "./browser-store.js";
import { hooks } from "./hooks.js";
import { PATCHES_UNKNOWN, desktopPatch, desktopRead, desktopWrite, isStaleWrite, newChangeId } from "./host-api.js";
import { holdsInlinePictures, movePicturesOfChange, movePicturesOut } from "./pictures.js";

// False until start-up has read the stored document. While it is false no
// write may go out: the demo document in memory would replace the mill's real
// books (a host that was not reachable, a state.json that is not JSON).
export let storageReadOk = false;

const STORAGE_LOCKED_MESSAGE =
  "সংরক্ষিত ডেটা পড়া যায়নি, তাই এখন কিছু সংরক্ষণ করা হবে না। অ্যাপটি আবার চালু করুন।";

const DESKTOP_STORAGE = "PC Local Database";
const BROWSER_STORAGE = "Browser Local Database";

const SYNC_CHANNEL = "tovin_sawmill_sync_v1";
const CHANGE_RETRIES = 5;

// The revision of the stored document that the books in memory were read
// from or last written as; null while none is known (nothing stored yet in
// browser mode, or a host that gives none), and then writes are not
// conditional.
export let stateRevision = null;

// Set while the stored books may differ from those in memory beyond what
// the next change records: none stored at all, books start-up repaired, or
// a refused patch showed them to differ. The next change then writes the
// whole document (still only over the revision it was made on).
let wholeWriteNext = true;
// Cleared once the host answers a patch the way a host without them does;
// from then on every change writes the whole document.
let hostTakesPatches = true;
// Set while the document may still hold pictures inside it (books from
// before they were kept beside them): the next desktop write moves them out.
let picturesInsideLeft = false;
// A patch larger than this goes as the whole document instead; only a change
// touching much of the books (an import, a mass edit) comes near it.
const PATCH_TEXT_LIMIT = 4 * 1024 * 1024;

// Whether IndexedDB holds the document that this window's revision names, so
// that a change may go into the journal on top of it; not when the books
// came from the mirror or the last write reached only the mirror.
let idbHoldsBooks = false;
// Entries this window knows to be waiting in the journal, and the timer of
// their fold.
export let journalWaiting = 0;
let foldTimer = null;
// The fold writes the whole books, which with years of them holds up the
// page for a moment (the store copies them on the page's thread), so it
// waits for a spell this long without a change and then for an idle
// moment, or for the window to be hidden; this many entries fold at once,
// so a start never replays many.
export let journalQuietMs = 30000;
const JOURNAL_FOLD_ENTRIES = 100;

// For tests and the window's names: how long the journal waits, and what it
// is known to hold.
export function setJournalQuietMs(ms) {
  journalQuietMs = ms;
}
export function setJournalWaiting(n) {
  journalWaiting = n;
}

// ---- the queue ---------------------------------------------------------------

let queue = Promise.resolve();
// Jobs waiting or under way: the books in memory may then be ahead of the
// revision stored.
export let changesPending = 0;

// Runs `job` after everything asked before it; gives its outcome. A job that
// fails does not stop the ones behind it. With `now`, a job asked for while
// nothing is under way starts at once, so a whole write sends the books as
// they are at the moment it is asked for.
function enqueue(job, now = false) {
  const turn = now && changesPending === 0 ? job() : queue.then(job);
  changesPending++;
  queue = turn.catch(() => {}).then(() => {
    changesPending--;
  });
  return turn;
}

// Resolves once everything asked so far is done.
export function settled() {
  return queue;
}

// ---- reading -----------------------------------------------------------------

// Reads the stored document and remembers its revision. `early(revision)`,
// when given, runs as soon as the revision of the stored books is known and
// before they are read; a promise it returns is awaited. From a read that
// succeeds on, writes are allowed.
export async function storageRead(early) {
  setStorageMode(IS_DESKTOP ? DESKTOP_STORAGE : BROWSER_STORAGE);
  const read = IS_DESKTOP ? await desktopRead(null, early) : await webLoadWithRevision(early);
  tookStoredRevision(read);
  storageReadOk = true;
  return read.doc;
}

// Takes a document that comes from outside (storage, another window) as the
// books in memory: repaired and migrated, and remembered as differing from
// the stored one when the repair changed it. A document without settings is
// no books: the demo shows, and the first change stores it whole.
export function takeDocument(doc) {
  const books = !!(doc && doc.settings);
  setBooks(books ? doc : seed());
  bumpBooksVersion();
  const repaired = normalize(state);
  wholeWriteNext = !books || repaired;
  picturesInsideLeft = IS_DESKTOP && holdsInlinePictures(state);
  hooks.changed(null);
}

// The revision of a document read from storage, and what it says about the journal.
function tookStoredRevision(read) {
  stateRevision = read.revision;
  idbHoldsBooks = !IS_DESKTOP && !!read.inIdb;
  if (read.journaled) scheduleJournalFold(read.journaled);
}

// ---- changing ----------------------------------------------------------------

// The change being applied, while its apply runs; null otherwise.
let applying = null;

// The recorded change whose apply is running now, for code that reaches the
// books by name rather than through the view it was handed.
export function changeBeingApplied() {
  return applying;
}

// What makes one change the same change however often it is sent: its
// identity, sent with every write of it, and the ids of the records it
// makes. A dialog holds one for as long as it is open, so pressing save
// again after an outcome nobody knew sends the same change; a change
// known to be stored, or known not to be, gets a fresh identity for the
// next.
export function changeIdentity() {
  return { id: newChangeId(), ids: new Map() };
}

function renew(identity, recordIdsToo) {
  identity.id = newChangeId();
  if (recordIdsToo) identity.ids = new Map();
}

// One change of the books: `apply(books, change)` gets the recording view of
// the books and changes them through it (never through an object held from
// before); to put other books in their place it calls change.replace(doc).
// Then the change is stored. When the change or its write fails, the books
// in memory go back to what they were, the very same objects, so trying
// again applies the change once, never twice, and the error reaches the
// caller. A write refused because another window stored the books
// meanwhile is not a failure: the change is applied again to that window's
// books and written once more; if it no longer applies there, those books
// stay, drawn, and the change's error reaches the caller.
// `identity` (changeIdentity()) makes the change count once: a reply lost
// on the way is asked about, and the same change sent again is answered
// with what it did the first time.
export function commitChange(apply, identity = changeIdentity()) {
  return enqueue(async () => {
    for (let attempt = 0; ; attempt++) {
      const change = recordChange(state);
      change.replace = (doc) => {
        change.replaced = true;
        change.replacement = doc;
      };
      applying = change;
      try {
        try {
          useIdsOf(identity.ids);
          await apply(change.view, change);
        } finally {
          useIdsOf(null);
          applying = null;
          if (change.replaced) setBooks(change.replacement);
          change.finish();
          booksChanged(change);
        }
        await writeChange(change, identity.id);
        renew(identity, true);
        return;
      } catch (err) {
        // Told before the undoing, while the change still says what it touched.
        change.undone = true;
        booksChanged(change);
        if (change.replaced) setBooks(change.root);
        change.undo();
        if (!(await catchUpAfterStaleWrite(err, attempt))) {
          // Known not to be stored: the next try is another change. Not
          // known: the same one, which the store takes once at most.
          if (!err || !err.outcomeUnknown) renew(identity, false);
          throw err;
        }
      }
    }
  });
}

// The books in memory changed, or were put back.
function booksChanged(change) {
  bumpBooksVersion();
  // What the page keeps over the books is made anew if it cannot follow;
  // a fault there must not fail the change itself.
  try {
    hooks.changed(change);
  } catch (err) {
    console.error(err);
  }
}

// ---- storing -----------------------------------------------------------------

// The one place that decides how a change is stored: "none", "patch" or "whole".
function storeAs(change) {
  if (change.replaced || change.whole) return "whole";
  if (IS_DESKTOP) {
    if (wholeWriteNext || !hostTakesPatches || !stateRevision) return "whole";
    return change.ops.length ? "patch" : "none";
  }
  if (!change.ops.length) return "none";
  return wholeWriteNext || !idbHoldsBooks || stateRevision === null ? "whole" : "patch";
}

// Stores one applied change: its patch on the revision the window holds (to
// the host in desktop mode, into the IndexedDB journal in browser mode), or
// the whole books. A patch the store cannot take goes whole after all.
async function writeChange(change, changeId) {
  if (!storageReadOk) throw new Error(STORAGE_LOCKED_MESSAGE);
  if (IS_DESKTOP) {
    const found = await movePicturesOfChange(change, picturesInsideLeft);
    if (found) picturesInsideLeft = false;
  }
  const how = storeAs(change);
  if (how === "none") return;
  let written;
  if (how === "patch") written = IS_DESKTOP ? await hostPatch(change.ops, changeId) : await webJournal(change.ops, changeId);
  if (written === undefined) written = await writeWhole(changeId);
  stored(written.revision);
  // The store had this very change already (sent before, its answer lost):
  // its books are the truth, not this window's copy with the change made
  // once more on top of whatever it held.
  if (written.earlier) await takeStoredAfterEarlierChange();
}

async function takeStoredAfterEarlierChange() {
  try {
    const read = IS_DESKTOP ? await desktopRead(null) : await webLoadWithRevision();
    adoptStored(read);
  } catch (err) {
    // The next change, refused as stale, catches up instead.
    console.error(err);
    stateRevision = null;
  }
}

// Desktop mode: the change's patch to the host; undefined when it must go whole.
async function hostPatch(ops, changeId) {
  const text = patchText(ops);
  if (text.length > PATCH_TEXT_LIMIT) return undefined;
  const written = await desktopPatch(text, stateRevision, changeId);
  if (written !== PATCHES_UNKNOWN) return written;
  hostTakesPatches = false;
  return undefined;
}

// Browser mode: the change as a journal entry; undefined when the whole
// document must be written instead (the store refused the entry for another
// reason than a newer revision).
async function webJournal(ops, changeId) {
  let written;
  try {
    written = await idbJournalIfCurrent(patchOps(ops), stateRevision, changeId);
  } catch (err) {
    if (isStaleWrite(err)) throw err;
    console.error(err);
    return undefined;
  }
  if (written.earlier) return written;
  // The mirror now holds older books than IndexedDB: it goes until the fold
  // writes it again.
  dropMirror();
  scheduleJournalFold(written.entries);
  return written;
}

// The whole books as they are now; yields { revision, earlier }.
async function writeWhole(changeId) {
  if (IS_DESKTOP) {
    // Only when there is something to move, so a plain save still sends
    // the document as it is at the moment the write starts.
    if (holdsInlinePictures(state)) await movePicturesOut(state);
    picturesInsideLeft = false;
    return desktopWrite(state, stateRevision, changeId);
  }
  return webSaveOnce(state, stateRevision, changeId);
}

// The stored books are the ones in memory now: tell the other windows and
// the page. A fault while redrawing must not make the caller think
// otherwise (and undo a change that is already on disk).
function stored(revision) {
  stateRevision = revision;
  wholeWriteNext = false;
  setStorageMode(IS_DESKTOP ? DESKTOP_STORAGE : BROWSER_STORAGE);
  try {
    announceSaved();
    hooks.stored();
  } catch (e) {
    console.error(e);
  }
}

// Writes the whole books as they are now, after everything asked before.
export function persist() {
  return enqueue(async () => {
    if (!storageReadOk) throw new Error(STORAGE_LOCKED_MESSAGE);
    stored((await writeWhole(newChangeId())).revision);
  }, true);
}

// A write has succeeded when at least one store took the whole document.
// IndexedDB is the main copy. The mirror must never hold an older document
// than IndexedDB's, so a mirror that cannot be written (the origin's quota,
// reached once pictures make the document large) is removed instead.
// The IndexedDB write happens only while the stored revision is `expected`
// (a stale write is refused before anything is written); yields the revision
// stored now.
export async function webSave(data, expected = null) {
  return (await webSaveOnce(data, expected)).revision;
}

async function webSaveOnce(data, expected, changeId) {
  let idbError = null;
  let revision = expected;
  try {
    const written = await idbWriteIfCurrent(data, expected, changeId);
    if (written.earlier) return written;
    revision = written.revision;
    idbHoldsBooks = true;
    journalWaiting = 0;
  } catch (e) {
    if (isStaleWrite(e)) throw e;
    idbError = e;
    idbHoldsBooks = false;
  }
  const mirrorError = writeMirror(data);
  if (!idbError) {
    if (mirrorError) dropMirror();
    return { revision };
  }
  if (!mirrorError) {
    // Only the mirror holds the new document: an older IndexedDB record would
    // be read in its place at the next start, so drop it if the database lets us.
    try {
      await idbRequest("readwrite", (store) => store.delete(IDB_RECORD));
    } catch (e) {
      // The database cannot be reached at all, so it is not read first either.
    }
    return { revision };
  }
  const reason = (mirrorError && mirrorError.message) || (idbError && idbError.message) || "";
  throw new Error("ব্রাউজারে ডেটা সংরক্ষণ করা যায়নি" + (reason ? ": " + reason : ""));
}

// ---- telling the other windows ----------------------------------------------

export let syncChannel = null;

function announceSaved() {
  try {
    if (syncChannel) syncChannel.postMessage({ revision: stateRevision });
  } catch (e) {
    // The others still catch up when they get the focus.
    console.error(e);
  }
}

// Takes a document read from storage as this window's books, as start-up
// would, and tells the page to draw them. An open dialog is left as it is,
// entries and all.
function adoptStored(read) {
  takeDocument(read.doc);
  tookStoredRevision(read);
  try {
    hooks.adopted();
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
export function refreshFromStorage() {
  if (!storageReadOk) return queue;
  return enqueue(async () => {
    const read = await readStoredIfChanged();
    if (read) adoptStored(read);
  }).catch((err) => console.error(err));
}

export function watchOtherWindows() {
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
export function foldJournal() {
  if (IS_DESKTOP || !journalWaiting) return queue;
  clearTimeout(foldTimer);
  foldTimer = null;
  return enqueue(async () => {
    if (!journalWaiting || !storageReadOk) return;
    journalWaiting = 0;
    // A mirror that cannot take the books goes, so that it never holds
    // older books than IndexedDB.
    if ((await idbFoldIfCurrent(state, stateRevision)) && !mirrorRefused && writeMirror(state)) dropMirror();
  }).catch((err) => console.error(err));
}
