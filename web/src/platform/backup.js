// Backups that leave the PC. Desktop mode: the host's backup requests
// (/api/backup...), which choose the folder, write the daily backup by
// themselves and restore one on a new PC. Browser mode: where the browser
// lets the page write to a folder (the File System Access API), the same
// daily backup file written there by the page; elsewhere only the date of
// the last download is kept, for the dashboard's reminder.

// One request; a refusal of the host's backup code ({"error","detail"})
// becomes an Error with its `reason`. A body the host would not take whole
// (413) is "too-large" even where the reply says nothing more.
async function request(path, init) {
  const reply = await fetch(path, { cache: "no-store", ...init });
  if (reply.status === 204) return null;
  const text = await reply.text();
  let json = null;
  try {
    json = JSON.parse(text);
  } catch (e) {
    // a plain-text error reply
  }
  if (!reply.ok) {
    const err = new Error((json && json.detail) || text || reply.statusText);
    err.reason = (json && json.error) || (reply.status === 413 ? "too-large" : "failed");
    throw err;
  }
  return json;
}

const JSON_HEADERS = { "Content-Type": "application/json" };

function call(path, body, method = body === undefined ? "GET" : "POST") {
  return request(path, body === undefined ? { method } : { method, headers: JSON_HEADERS, body: JSON.stringify(body) });
}

export const backupStatus = () => call("/api/backup");
export const backupPlaces = () => call("/api/backup/places").then((r) => r.places || []);
export const chooseBackup = (settings) => call("/api/backup/settings", settings);
export const backupNowOnHost = () => call("/api/backup/now", {});
export const openDataFolder = () => call("/api/backup/open-data-folder", {});
export const updateSeen = () => call("/api/backup/update-seen", {});

export function backupFilesIn(folder) {
  return call("/api/backup/files" + (folder ? "?folder=" + encodeURIComponent(folder) : "")).then((r) => r.files || []);
}

// Restores a backup file the host found on a drive, by its path.
export const restoreBackupPath = (path) => call("/api/backup/restore", { path });

// Restores a backup file the owner picked, sent whole.
export const restoreBackupUpload = (file) => request("/api/backup/restore-upload", { method: "POST", headers: JSON_HEADERS, body: file });

// What each refusal means for the owner.
export const BACKUP_REASONS = {
  "no-folder": "ব্যাকআপ ফোল্ডার বাছাই করা হয়নি",
  "not-absolute": "পুরো ঠিকানা লিখুন, যেমন E:\\ব্যাকআপ",
  "too-long": "ফোল্ডারের ঠিকানা খুব লম্বা; ছোট ঠিকানার ফোল্ডার বেছে নিন",
  "not-found": "ফোল্ডারটি পাওয়া যায়নি — ড্রাইভটি লাগানো আছে কি?",
  "not-a-folder": "এটি ফোল্ডার নয়, একটি ফাইল",
  link: "এটি একটি লিংক/শর্টকাট; আসল ফোল্ডারটি বেছে নিন",
  "inside-data-folder": "হিসাবের নিজের ফোল্ডারে ব্যাকআপ রাখা যাবে না; অন্য ড্রাইভ বেছে নিন",
  "read-only": "ফোল্ডারে লেখা যায় না (শুধু পড়া যায়)",
  "access-denied": "এই ফোল্ডারে লেখার অনুমতি নেই",
  full: "ড্রাইভে জায়গা নেই",
  "verify-failed": "লেখা ফাইল মিলছে না — ড্রাইভে সমস্যা থাকতে পারে",
  "no-books": "এখনও কোনো হিসাব নেই",
  "books-unreadable": "হিসাব পড়া যাচ্ছে না",
  "not-a-backup": "ফাইলটি সঠিক ব্যাকআপ নয় (অসম্পূর্ণ বা ক্ষতিগ্রস্ত)",
  "newer-version": "ফাইলটি এই প্রোগ্রামের নতুন সংস্করণে রাখা; আগে প্রোগ্রামটি হালনাগাদ করুন",
  "bad-name": "এমন নামে ফাইল বা ফোল্ডার হয় না; নাম থেকে অচল চিহ্ন বাদ দিন",
  "too-large": "ফাইলটি পাঠানোর জন্য খুব বড়; ড্রাইভে পাওয়া ফাইলের তালিকা থেকে বেছে নিন",
  failed: "সমস্যা হয়েছে",
};

export function reasonText(err) {
  const reason = err && (err.reason || err);
  return BACKUP_REASONS[reason] || (err && err.message) || BACKUP_REASONS.failed;
}

// ---- browser mode ----------------------------------------------------------------

const LAST_DOWNLOAD_KEY = "tovin_sawmill_backup_download_v1";
const LAST_FOLDER_BACKUP_KEY = "tovin_sawmill_backup_folder_v1";
const HANDLE_DB = "tovin_sawmill_backup";
export const DAY_MS = 86400000;

export const canWriteFolders = () => typeof window !== "undefined" && typeof window.showDirectoryPicker === "function";

function readStored(key) {
  try {
    return JSON.parse(localStorage.getItem(key) || "null");
  } catch (e) {
    return null;
  }
}

function writeStored(key, value) {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch (e) {
    // storage full or refused: the reminder shows again, no more
  }
}

export function noteDownload(at = Date.now()) {
  writeStored(LAST_DOWNLOAD_KEY, at);
}

// The last backup the page made itself (a download or a file in the
// chosen folder), in ms; null when none.
export function lastBrowserBackup() {
  const folder = readStored(LAST_FOLDER_BACKUP_KEY);
  const download = readStored(LAST_DOWNLOAD_KEY);
  const at = Math.max(folder && folder.at ? folder.at : 0, download || 0);
  return at || null;
}

export const browserFolderBackup = () => readStored(LAST_FOLDER_BACKUP_KEY);

function handleDb() {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open(HANDLE_DB, 1);
    open.onupgradeneeded = () => open.result.createObjectStore("handles");
    open.onsuccess = () => resolve(open.result);
    open.onerror = () => reject(open.error);
  });
}

async function handleStore(mode, fn) {
  const db = await handleDb();
  try {
    return await new Promise((resolve, reject) => {
      const tx = db.transaction("handles", mode);
      const request = fn(tx.objectStore("handles"));
      tx.oncomplete = () => resolve(request && request.result);
      tx.onerror = () => reject(tx.error);
    });
  } finally {
    db.close();
  }
}

export const savedFolderHandle = () => handleStore("readonly", (s) => s.get("folder")).catch(() => null);

// The owner picks the folder (a click is needed to ask); it is kept for the
// daily backups.
export async function pickBrowserFolder() {
  const handle = await window.showDirectoryPicker({ id: "sawmill-backup", mode: "readwrite" });
  await handleStore("readwrite", (s) => s.put(handle, "folder"));
  return handle;
}

// The same name as the host's: sawmill-backup-<business>-YYYY-MM-DD-HHMMSS.json.
export function backupFileName(business, date = new Date()) {
  const slug = String(business || "")
    .replace(/[^\p{L}\p{M}\p{N}]+/gu, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 40) || "books";
  const two = (n) => String(n).padStart(2, "0");
  return `sawmill-backup-${slug}-${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}-${two(date.getHours())}${two(date.getMinutes())}${two(date.getSeconds())}.json`;
}

const OWN_NAME = /^sawmill-backup-(.+)-(\d{4})-(\d{2})-(\d{2})-(\d{2})(\d{2})(\d{2})(-[1-9]\d?)?\.json$/;

// The keeping rule of the host's backups: every file of the last 30 days,
// the newest of each of the last 24 months, the newest always; only files
// of the own name pattern, judged per business.
export function namesToRemove(names, now = new Date(), days = 30, months = 24) {
  const groups = new Map();
  for (const name of names) {
    const m = OWN_NAME.exec(name);
    if (!m) continue;
    const when = new Date(+m[2], +m[3] - 1, +m[4], +m[5], +m[6], +m[7]);
    if (!groups.has(m[1])) groups.set(m[1], []);
    groups.get(m[1]).push({ name, when, month: +m[2] * 12 + (+m[3] - 1) });
  }
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  const thisMonth = now.getFullYear() * 12 + now.getMonth();
  const out = [];
  for (const list of groups.values()) {
    list.sort((a, b) => a.when - b.when || (a.name < b.name ? -1 : 1));
    const newestOfMonth = new Map();
    list.forEach((f, i) => newestOfMonth.set(f.month, i));
    list.forEach((f, i) => {
      if (i === list.length - 1) return;
      const day = new Date(f.when.getFullYear(), f.when.getMonth(), f.when.getDate());
      const ageDays = Math.round((today - day) / DAY_MS);
      const keep = f.when > now || ageDays < days || (f.month > thisMonth - months && newestOfMonth.get(f.month) === i);
      if (!keep) out.push(f.name);
    });
  }
  return out;
}

// Writes one backup into the chosen folder when permission stands (asking
// only when `ask`, from a click), then applies the keeping rule. Gives the
// file's name, or null when the folder cannot be written now.
export async function writeBrowserBackup(text, business, ask = false) {
  const handle = await savedFolderHandle();
  if (!handle) return null;
  let permission = await handle.queryPermission({ mode: "readwrite" });
  if (permission !== "granted" && ask) permission = await handle.requestPermission({ mode: "readwrite" });
  if (permission !== "granted") return null;
  const name = backupFileName(business);
  const fileHandle = await handle.getFileHandle(name, { create: true });
  const writable = await fileHandle.createWritable();
  await writable.write(text);
  await writable.close();
  // Read back whole before the earlier ones may go.
  const back = await (await fileHandle.getFile()).text();
  if (back !== text) throw Object.assign(new Error("verify"), { reason: "verify-failed" });
  const names = [];
  for await (const [entryName, entry] of handle.entries()) if (entry.kind === "file") names.push(entryName);
  for (const old of namesToRemove(names)) if (old !== name) await handle.removeEntry(old).catch(() => {});
  writeStored(LAST_FOLDER_BACKUP_KEY, { at: Date.now(), file: name, folder: handle.name });
  return name;
}

// Whether the day's backup is due in browser mode.
export function browserBackupDue(now = Date.now()) {
  const last = browserFolderBackup();
  return !last || new Date(last.at).toDateString() !== new Date(now).toDateString();
}
