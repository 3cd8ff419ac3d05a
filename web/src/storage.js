// Where the state document lives, start-up, backup and restore.
//
// Desktop mode talks to the host's document API on the page's own origin;
// browser mode keeps the document in IndexedDB with a compact JSON mirror in
// localStorage. Every change goes through `commitChange`, which records it
// as it is applied (recorder.js) and sends the host just that change as a
// JSON Patch; the whole document is written only where a change replaces it
// (a restore, the demo reset), where the host holds another document than
// the page (start-up repaired it, there was none), to a host that takes no
// patches, and in browser mode.

const DB_KEY = "tovin_sawmill_local_v1";
const IDB_NAME = "TovinSawMillDB";
const IDB_STORE = "app";
const IDB_RECORD = "state";

// False until start-up has read the stored document. While it is false no
// write may go out: the demo document in memory would replace the mill's real
// books (a host that was not reachable, a state.json that is not JSON).
let storageReadOk = false;
const STORAGE_LOCKED_MESSAGE =
  "সংরক্ষিত ডেটা পড়া যায়নি, তাই এখন কিছু সংরক্ষণ করা হবে না। অ্যাপটি আবার চালু করুন।";

// The host's error reply as an Error carrying its text.
async function replyError(reply) {
  const text = await reply.text();
  return new Error(text || reply.statusText);
}

function replyBody(reply) {
  const type = reply.headers.get("Content-Type") || "";
  return type.includes("json") ? reply.json() : reply.text();
}

async function api(path, opts) {
  const reply = await fetch(path, opts);
  if (!reply.ok) throw await replyError(reply);
  return replyBody(reply);
}

// Reads the stored document and remembers its revision (sync.js).
// `early(revision)`, when given, runs as soon as the revision of the stored
// books is known and before they are read; a promise it returns is awaited.
async function storageRead(early) {
  const read = IS_DESKTOP ? await desktopRead(null, early) : await webLoadWithRevision(early);
  tookStoredRevision(read);
  return read.doc;
}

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
async function idbRequest(mode, makeRequest) {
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

// Writes the mirror of the books; yields the error when the origin's
// storage refused them (the mirror then still holds what it held).
function writeMirror(data) {
  try {
    localStorage.setItem(DB_KEY, JSON.stringify(data));
    mirrorRefused = false;
    return null;
  } catch (e) {
    mirrorRefused = true;
    return e;
  }
}

function dropMirror() {
  try {
    localStorage.removeItem(DB_KEY);
  } catch (e) {
    // Nothing more can be done; IndexedDB holds the document.
  }
}

function hasIndexedDB() {
  try {
    return !!window.indexedDB;
  } catch (e) {
    // Opaque origins throw on mere access; that is "no IndexedDB" as well.
    return false;
  }
}

// IndexedDB holds the books when the browser has it. A database that is
// there but cannot be opened or read is not "no books": start-up must fail
// (and so lock writes) rather than let the mirror or the demo document be
// written over the real books at the next change. Yields the document (with
// the changes journaled on it, sync.js) and the revision stored in
// IndexedDB, also when the document itself comes from the mirror; `inIdb`
// says where it came from.
async function webLoadWithRevision(early) {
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

// A write has succeeded when at least one store took the whole document.
// IndexedDB is the main copy. The mirror must never hold an older document
// than IndexedDB's, so a mirror that cannot be written (the origin's quota,
// reached once pictures make the document large) is removed instead.
// The IndexedDB write happens only while the stored revision is `expected`
// (a stale write is refused before anything is written); yields the revision
// stored now.
async function webSave(data, expected = null) {
  let idbError = null;
  let revision = expected;
  try {
    revision = await idbWriteIfCurrent(data, expected);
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
    return revision;
  }
  if (!mirrorError) {
    // Only the mirror holds the new document: an older IndexedDB record would
    // be read in its place at the next start, so drop it if the database lets us.
    try {
      await idbRequest("readwrite", (store) => store.delete(IDB_RECORD));
    } catch (e) {
      // The database cannot be reached at all, so it is not read first either.
    }
    return revision;
  }
  const reason = (mirrorError && mirrorError.message) || (idbError && idbError.message) || "";
  throw new Error("ব্রাউজারে ডেটা সংরক্ষণ করা যায়নি" + (reason ? ": " + reason : ""));
}

// Writes run one after another. A write asked for while another is under way
// waits for it and then sends the document as it is at that moment, so the
// last change is always the one stored last; overlapping requests would let
// an older document that happened to finish later win.
let writeQueue = null; // the last write in line, or null when none is

function queueWrite(job) {
  const before = writeQueue;
  const turn = before ? before.then(job) : job();
  const tail = turn.catch(() => {});
  writeQueue = tail;
  tail.then(() => {
    if (writeQueue === tail) writeQueue = null;
  });
  return turn;
}

// The stored document is the one in memory now: tell the other windows and
// the panels. A fault while redrawing must not make the caller think
// otherwise (and undo a change that is already on disk).
function afterStored() {
  try {
    announceSaved();
    updateStatusUI();
    keepDashboardSoon();
  } catch (e) {
    console.error(e);
  }
}

// Writes the whole document as it is now.
async function writeStateNow() {
  if (!storageReadOk) throw new Error(STORAGE_LOCKED_MESSAGE);
  if (IS_DESKTOP) {
    storageMode = "PC Local Database";
    // Only when there is something to move, so a plain save still sends
    // the document as it is at the moment the write starts.
    if (holdsInlinePictures(state)) await movePicturesOut(state);
    picturesInsideLeft = false;
    stateRevision = await desktopWrite(state);
    wholeWriteNext = false;
  } else {
    storageMode = "Browser Local Database";
    stateRevision = await webSave(state, stateRevision);
  }
  afterStored();
}

function persist() {
  return queueWrite(writeStateNow);
}

// Set while the host may hold another document than the page beyond what
// the next change records: none at all, one start-up repaired, or one a
// refused patch showed to differ. The next change then writes the whole
// document (still only over the revision it was made on).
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

// Takes a document that comes from outside (storage, another window) as the
// books in memory: repaired and migrated, and remembered as differing from
// the stored one when the repair changed it. A document without settings is
// no books: the demo shows, and the first change stores it whole.
function takeDocument(doc) {
  const books = !!(doc && doc.settings);
  state = books ? doc : seed();
  booksVersion++;
  const repaired = normalize();
  wholeWriteNext = !books || repaired;
  picturesInsideLeft = IS_DESKTOP && holdsInlinePictures(state);
}

// Stores one recorded change. What changed goes as a patch on the revision
// the window holds: to the host in desktop mode, into the IndexedDB journal
// in browser mode (sync.js). A change that replaced the books or that a
// patch cannot say, and a window whose stored books are not known to be the
// ones it holds, write the whole document.
function writeChange(change) {
  return queueWrite(async () => {
    if (!storageReadOk) throw new Error(STORAGE_LOCKED_MESSAGE);
    const whole = change.replaced || change.whole;
    if (!IS_DESKTOP) {
      if (!whole && !change.ops.length) return;
      storageMode = "Browser Local Database";
      const revision = !whole && !wholeWriteNext && idbHoldsBooks && stateRevision !== null ? await webJournal(change.ops) : undefined;
      stateRevision = revision === undefined ? await webSave(state, stateRevision) : revision;
      wholeWriteNext = false;
      afterStored();
      return;
    }
    storageMode = "PC Local Database";
    await movePicturesOfChange(change);
    let text = null;
    if (!whole && !wholeWriteNext && hostTakesPatches && stateRevision) {
      if (!change.ops.length) return;
      text = patchText(change.ops);
      if (text.length > PATCH_TEXT_LIMIT) text = null;
    }
    const revision = text === null ? undefined : await desktopPatch(text);
    stateRevision = revision === undefined ? await desktopWrite(state) : revision;
    wholeWriteNext = false;
    afterStored();
  });
}

// One change of the document: apply it, then store it. Changes run one at a
// time, in the order asked. While `apply` runs, `state` is the recording
// view of the document (recorder.js); it must reach records through it,
// never through an object held from before. When the change or its write
// fails, the in-memory document goes back to what it was before, the very
// same objects, so trying again applies the change once, never twice, and
// the error reaches the caller. A write refused because another window
// stored the books meanwhile is not a failure: the change is applied again
// to that window's document and written once more; if it no longer applies
// there, that document stays, drawn, and the change's error reaches the
// caller.
let changeQueue = Promise.resolve();

// The books in memory changed, or are about to be put back: the figures
// kept over them are made anew, and so are the search texts of the records
// the change touched.
function booksChanged(change) {
  booksVersion++;
  forgetSearchTextsOf(change);
}

// Changes waiting or under way: the books in memory may then be ahead of
// the revision stored.
let changesPending = 0;

function commitChange(apply) {
  changesPending++;
  const turn = changeQueue.then(async () => {
    for (let attempt = 0; ; attempt++) {
      const change = recordChange(state);
      state = change.view;
      try {
        try {
          await apply();
        } finally {
          // The view is for the apply only; everything after reads the
          // real document. An apply may put a new document in its place.
          if (state === change.view) state = change.root;
          else {
            state = unwrapped(state);
            change.replaced = true;
          }
          change.finish();
          booksChanged(change);
        }
        await writeChange(change);
        return;
      } catch (err) {
        booksChanged(change);
        change.undo();
        state = change.root;
        if (!(await catchUpAfterStaleWrite(err, attempt))) throw err;
      }
    }
  });
  changeQueue = turn.catch(() => {});
  changeQueue.then(() => changesPending--);
  return turn;
}

async function init() {
  // The page takes no click until the books are in: what it shows meanwhile
  // is at most the dashboard drawn from kept figures.
  const shell = $(".window");
  shell.inert = true;
  shell.setAttribute("aria-busy", "true");
  storageMode = IS_DESKTOP ? "PC Local Database" : "Browser Local Database";
  $("#content").innerHTML = '<div class="empty">হিসাব খোলা হচ্ছে…</div>';
  let early = false;
  const reading = storageRead((revision) => {
    try {
      early = showKeptDashboard(revision);
    } catch (err) {
      // Only the early picture is lost: the books are still read and drawn.
      console.error(err);
      early = true;
    }
    // The read itself takes over the main thread; let this frame show.
    return early ? nextFrame() : undefined;
  });
  // The account check needs no books: a window still signed in uncovers the
  // page while they are read.
  const account = accountStartup().catch((err) => console.error(err));
  try {
    const stored = await reading;
    storageReadOk = true;
    watchOtherWindows();
    takeDocument(stored);
    if (IS_DESKTOP) {
      $("#installTitle").textContent = "WINDOWS APP · INSTALLED";
      $("#installText").textContent = "PC Local Database · স মিলের ডেটা এই কম্পিউটারেই";
      $("#desktopInstallLink").addEventListener("click", (e) => e.preventDefault());
    }
    applySettings();
    renderNav();
    openPage("dashboard");
    keepDashboardSoon();
  } catch (err) {
    console.error(err);
    // Figures drawn early are no books: the page holds the demo again, as
    // any failed start-up leaves it, with saves locked, and shows nothing
    // until a page is chosen.
    if (early) {
      state = seed();
      booksVersion++;
    }
    $("#content").textContent = "";
    toast("অ্যাপ চালু করতে সমস্যা: " + (err && err.message ? err.message : String(err)), true);
  } finally {
    shell.inert = false;
    shell.removeAttribute("aria-busy");
  }
  await account;
  if (!IS_DESKTOP && "serviceWorker" in navigator) {
    navigator.serviceWorker.register("sw.js").catch(() => {});
  }
}

// Resolves once the browser has drawn what the page holds now.
function nextFrame() {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame !== "function") return resolve();
    requestAnimationFrame(() => setTimeout(resolve, 0));
  });
}

let backingUp = false;

// In desktop mode the pictures kept beside the books go back inside the
// backup as data URLs, so the file restores anywhere.
async function backup() {
  if (backingUp) return;
  backingUp = true;
  try {
    const copy = JSON.parse(JSON.stringify(state));
    const missing = IS_DESKTOP ? await inlinePictures(copy) : 0;
    const blob = new Blob([JSON.stringify(copy, null, 2)], { type: "application/json" });
    const url = URL.createObjectURL(blob);
    const link = document.createElement("a");
    link.href = url;
    link.download = "sawmill-backup-" + today() + ".json";
    link.click();
    URL.revokeObjectURL(url);
    if (missing) toast("ব্যাকআপ ডাউনলোড হয়েছে, তবে " + missing.toLocaleString("bn-BD") + "টি ছবি পাওয়া যায়নি", true);
    else toast("ব্যাকআপ ডাউনলোড হয়েছে");
  } finally {
    backingUp = false;
  }
}

// A file or blob read whole, as text or as a data URL ("readAsText", "readAsDataURL").
function readBlob(blob, how) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error || new Error("read failed"));
    reader[how](blob);
  });
}

let restoring = false;

async function restoreFromFile(event) {
  const input = event.target;
  const file = input.files && input.files[0];
  if (!file || restoring) return;
  restoring = true;
  input.disabled = true;
  try {
    let data;
    try {
      data = JSON.parse(await readBlob(file, "readAsText"));
      if (!data || !Array.isArray(data.products)) throw new Error("not a backup");
    } catch (e) {
      toast("ব্যাকআপ ফাইল সঠিক নয়", true);
      return;
    }
    // The host keeps the books this replaces; the owner is told so first.
    if (IS_DESKTOP && !confirmReplacingBooks(RESTORE_FILE_QUESTION)) return;
    try {
      await commitChange(() => {
        state = data;
        normalize();
      });
    } catch (err) {
      // The old document is back in memory and still on show.
      toast("রিস্টোর হয়নি: " + (err && err.message ? String(err.message).trim() : ""), true);
      return;
    }
    // The restored books are stored; a fault while drawing them is logged,
    // never shown as a failed restore.
    try {
      applySettings();
      drawPage();
    } catch (err) {
      console.error(err);
    }
    toast("রিস্টোর সম্পন্ন");
  } finally {
    input.value = "";
    input.disabled = false;
    restoring = false;
  }
}
