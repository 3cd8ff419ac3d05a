// The app's state: the books in memory, the page shown, the menu language
// and where the books are stored. Every module reads these names as live
// imports; only the setters below change them, so one place says who may.

// The state document; main.js sets it to the demo books at load, start-up
// to the stored ones.
export let state = null;
// Id of the page shown.
export let current = "dashboard";
// Menu language: "bn" or "en"; never stored.
export let lang = "bn";
// Storage label shown in the footer.
export let storageMode = "Browser Local Database";

// Desktop mode: served by the host on the loopback interface, whatever the port.
export const IS_DESKTOP = typeof location !== "undefined" && location.protocol === "http:" && (location.hostname === "127.0.0.1" || location.hostname === "localhost");

// Counts the versions of the books in memory: every change (made or undone)
// and every document taken from outside. Figures made over the whole books
// are kept until it moves, so a page drawn again computes none of them anew.
export let booksVersion = 0;

export function setBooks(doc) {
  state = doc;
}
export function setCurrentPage(page) {
  current = page;
}
export function setLanguage(next) {
  lang = next;
}
export function setStorageMode(mode) {
  storageMode = mode;
}
export function bumpBooksVersion() {
  booksVersion++;
}
// For outside checks that set the count by name.
export function setBooksVersion(n) {
  booksVersion = n;
}

// Whether figures kept beside the books can follow `change` record by
// record: the change says what it touched (it did not replace the books,
// put them back or write a list whole), and, with `kept` ({ doc, version }),
// the figures are of the books it changed at the version before it.
// Otherwise they are to be made anew.
export function canFollow(change, kept = null) {
  if (!change || change.undone || change.replaced || change.whole || change.touchedUnknown) return false;
  return !kept || (kept.doc === change.root && kept.version === booksVersion - 1);
}

// Kept figures follow `change` record by record: `step(record, key, before,
// gone)` for each record it touched (`before` its copy from before the
// change, null for one it added; `gone` when it left its list), and `kept`
// is then of this version. False, with nothing walked, when the figures
// cannot follow it and are to be made anew.
export function followTouched(change, kept, step) {
  if (!canFollow(change, kept)) return false;
  for (const [record, { key, before, gone }] of change.touched) step(record, key, before, gone);
  if (kept) kept.version = booksVersion;
  return true;
}
