// Backups that leave the PC, as the owner sees them: the settings section
// "স্বয়ংক্রিয় ব্যাকআপ" (where, how many kept, now, the data folder), the
// dashboard's line of the last backup and its warning, the first start that
// offers "ব্যাকআপ থেকে শুরু করুন" before the demo, the word after an update,
// and in browser mode the backup to a folder the owner picked (or, where the
// browser cannot write folders, the reminder to download one).

import { IS_DESKTOP, state } from "../core/app-state.js";
import { bnDigits, countText, fmtDate, html, raw, stampText } from "../core/format.js";
import {
  DAY_MS,
  backupFilesIn,
  backupNowOnHost,
  backupPlaces,
  backupStatus,
  browserBackupDue,
  browserFolderBackup,
  canWriteFolders,
  chooseBackup,
  lastBrowserBackup,
  openDataFolder,
  pickBrowserFolder,
  reasonText,
  restoreBackupPath,
  restoreBackupUpload,
  savedFolderHandle,
  updateSeen,
  writeBrowserBackup,
} from "../platform/backup.js";
import { keepDashboardSoon } from "../platform/kept-dashboard.js";
import { storageRead, takeDocument } from "../platform/store.js";
import { readBackupKeep } from "../rules/settings.js";
import { field } from "../ui/builders.js";
import { $, toast } from "../ui/dom.js";
import { applySettings, openPage, renderNav } from "../ui/shell.js";

const STALE_MS = 3 * DAY_MS;

const KIND_WORDS = { usb: "USB", fixed: "ড্রাইভ", network: "নেটওয়ার্ক", cloud: "ক্লাউড", mount: "ড্রাইভ" };

// "আজ ১০:১২", "গতকাল ১৮:০৫" or the date and time.
export function whenText(ms, now = new Date()) {
  const d = new Date(ms);
  const midnight = (x) => new Date(x.getFullYear(), x.getMonth(), x.getDate()).getTime();
  const days = Math.round((midnight(now) - midnight(d)) / DAY_MS);
  const two = (n) => String(n).padStart(2, "0");
  const time = bnDigits(two(d.getHours()) + ":" + two(d.getMinutes()));
  if (days === 0) return "আজ " + time;
  if (days === 1) return "গতকাল " + time;
  return String(fmtDate(`${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`)) + " " + time;
}

function placeText(place, folder) {
  if (!place) return folder || "";
  const kind = KIND_WORDS[place.kind] || "";
  return [place.path, place.kind === "cloud" ? place.label : kind].filter(Boolean).join(" ");
}

function lastText(last) {
  if (!last) return "এখনও কোনো ব্যাকআপ হয়নি";
  return "শেষ ব্যাকআপ: " + whenText(last.at) + ", " + placeText(last.place, last.folder);
}

// What each warning says and what to do about it.
function warningTexts(status) {
  const out = [];
  for (const w of status.warnings || []) {
    if (w === "unset") out.push("স্বয়ংক্রিয় ব্যাকআপ চালু নেই — সেটিংসে একটি USB ড্রাইভ, অন্য ড্রাইভ বা ক্লাউড ফোল্ডার বেছে নিন।");
    if (w === "missing") out.push("ব্যাকআপ ফোল্ডার পাওয়া যাচ্ছে না (" + status.folder + ") — USB ড্রাইভটি লাগান বা অন্য ফোল্ডার বেছে নিন।");
    if (w === "full") out.push("ব্যাকআপ ড্রাইভে জায়গা নেই — পুরনো ফাইল সরান বা অন্য ড্রাইভ বেছে নিন।");
    if (w === "stale")
      out.push(status.last ? "শেষ ব্যাকআপ তিন দিনের বেশি পুরনো — এখনই ব্যাকআপ নিন।" : "এখনও কোনো ব্যাকআপ হয়নি — এখনই ব্যাকআপ নিন।");
    if (w === "failed" && status.failure) out.push("শেষ ব্যাকআপ হয়নি: " + reasonText({ reason: status.failure.reason, message: status.failure.detail }));
  }
  return out;
}

const WARNING_STYLE = raw(
  'style="border:2px solid #ff5c6c;background:rgba(255,92,108,.16);color:#fff;padding:12px 14px;border-radius:10px;font-size:14px;margin-bottom:10px"'
);

function warningMarkup(texts, buttons) {
  if (!texts.length) return "";
  return html`<div id="backupWarning" role="alert" ${WARNING_STYLE}><b>⚠️ ব্যাকআপ সতর্কতা</b>${texts.map((t) => html`<div>${t}</div>`)}<div class="actionrow" style="margin-top:8px">${buttons}</div></div>`;
}

// ---- the dashboard -----------------------------------------------------------------

// The slot at the top of the dashboard. Browser mode without folder access
// knows all it shows at once, so it is drawn with the dashboard; the rest
// is filled in once the host or the folder has answered.
export function backupStatusSlot() {
  if (!IS_DESKTOP && !canWriteFolders()) return html`<div id="backupStatus">${browserStatusNow(null)}</div>`;
  return html`<div id="backupStatus"></div>`;
}

// Fills the dashboard's slot once the status is known; a slot redrawn
// meanwhile is left to its own call.
export async function showBackupStatus() {
  const slot = $("#backupStatus");
  if (!slot || (!IS_DESKTOP && !canWriteFolders())) return;
  let markup;
  try {
    markup = IS_DESKTOP ? desktopStatusMarkup(await backupStatus()) : await browserStatusMarkup();
  } catch (err) {
    console.error(err);
    return;
  }
  if (slot.isConnected) {
    slot.innerHTML = String(markup);
    watchWarning(slot);
  }
}

// A warning on the dashboard goes by itself once a backup lands (the
// host's own daily one, a USB drive put back): while it shows, the status
// is asked again now and then, and when the owner comes back to the
// window. A dashboard left or drawn anew ends its own watch.
export const BACKUP_WATCH_MS = 15000;

let watchTimer = null;

function watchWarning(slot) {
  clearTimeout(watchTimer);
  watchTimer = null;
  if (!slot.querySelector("#backupWarning")) return;
  watchTimer = setTimeout(() => {
    watchTimer = null;
    if (slot.isConnected && $("#backupStatus") === slot) showBackupStatus();
  }, BACKUP_WATCH_MS);
}

// The window's return: the status anew, when a warning is up.
export function recheckBackupWarning() {
  const slot = $("#backupStatus");
  if (slot && slot.querySelector("#backupWarning")) showBackupStatus();
}

function desktopStatusMarkup(status) {
  const warnings = warningTexts(status);
  const buttons = html`<button class="primary" data-act="backupNow">এখনই ব্যাকআপ</button><button class="secondary" data-act="backupSettings">ব্যাকআপ সেটিংস</button>`;
  return html`${warningMarkup(warnings, buttons)}<div class="notice" id="backupLast" style="margin-bottom:10px">💾 ${lastText(status.last)}</div>`;
}

function browserStatusNow(handle) {
  const last = lastBrowserBackup();
  const stale = !last || Date.now() - last > STALE_MS;
  const folder = browserFolderBackup();
  const line = last ? "শেষ ব্যাকআপ: " + whenText(last) + (folder && folder.at === last ? ", " + folder.folder : "") : "এখনও কোনো ব্যাকআপ হয়নি";
  const lastLine = html`<div class="notice" id="backupLast" style="margin-bottom:10px">💾 ${line}</div>`;
  if (!stale) return lastLine;
  const download = html`<button class="primary" data-act="backupDownload">ব্যাকআপ ডাউনলোড</button>`;
  let text = "শেষ ব্যাকআপ তিন দিনের বেশি পুরনো — ব্যাকআপ ফাইল ডাউনলোড করে USB ড্রাইভে রাখুন।";
  let buttons = download;
  if (handle) {
    text = "ব্যাকআপ ফোল্ডারে তিন দিনের বেশি লেখা হয়নি — অনুমতি দিয়ে এখনই ব্যাকআপ নিন।";
    buttons = html`<button class="primary" data-act="browserBackupNow">এখনই ব্যাকআপ</button>`;
  } else if (canWriteFolders()) {
    text = "শেষ ব্যাকআপ তিন দিনের বেশি পুরনো — সেটিংসে একটি USB ড্রাইভের ফোল্ডার বেছে নিন, প্রতিদিন নিজে থেকে ব্যাকআপ হবে; অথবা ডাউনলোড করুন।";
    buttons = html`<button class="primary" data-act="backupSettings">ফোল্ডার বাছুন</button>${download}`;
  }
  return html`${warningMarkup([text], buttons)}${lastLine}`;
}

async function browserStatusMarkup() {
  return browserStatusNow(canWriteFolders() ? await savedFolderHandle() : null);
}

export const BACKUP_DASHBOARD_ACTIONS = {
  backupNow: () => backupNow(),
  backupSettings: () => openPage("settings"),
  backupDownload: () => $("#backupBtn").click(),
  browserBackupNow: () => browserBackupNow(true),
};

// ---- the settings section --------------------------------------------------------------

export const backupSection = () => {
  lastMessage = null;
  return sectionFrame();
};

const sectionFrame = () =>
  html`<div class="card" id="autoBackup" style="margin-top:12px"><h3>স্বয়ংক্রিয় ব্যাকআপ</h3><div id="autoBackupBody"><div class="empty">লোড হচ্ছে…</div></div></div>`;

function gb(bytes) {
  return bytes == null ? "" : bnDigits((bytes / 1e9).toFixed(1)) + " GB খালি";
}

export async function loadBackupSection() {
  const body = $("#autoBackupBody");
  if (!body) return;
  let markup;
  try {
    markup = IS_DESKTOP ? await desktopSection() : await browserSection();
  } catch (err) {
    markup = html`<div class="empty">${reasonText(err)}</div>`;
  }
  if (body.isConnected) {
    // Drawn anew after a save or a backup: the control in use keeps the
    // focus, so the keyboard does not fall back to the top of the page.
    const inUse = document.activeElement && body.contains(document.activeElement) ? document.activeElement.id : "";
    body.innerHTML = String(markup);
    const again = inUse && document.getElementById(inUse);
    if (again) again.focus();
  }
}

// The host's limits of the keeping rule, as its last status gave them.
let keepLimits = null;

async function desktopSection() {
  const [status, places] = await Promise.all([backupStatus(), backupPlaces().catch(() => [])]);
  keepLimits = status.keepLimits;
  savedFolder = status.folder || "";
  const warnings = warningTexts(status);
  const placeButtons = places.map(
    (p) => html`<button class="secondary" type="button" data-backup-place="${p.path}" aria-pressed="${p.path === savedFolder ? "true" : "false"}">${placeText(p)}${p.label && p.kind !== "cloud" ? " · " + p.label : ""}${p.freeBytes != null ? " · " + gb(p.freeBytes) : ""}</button>`
  );
  return html`<p id="backupLastLine">${lastText(status.last)}</p>${warningMarkup(warnings, "")}
<p>এক দিনে একবার, হিসাব বদলানোর পর প্রথম অবসরে, বাছাই করা ফোল্ডারে নিজে থেকেই ব্যাকআপ লেখা হয়; USB ড্রাইভ আবার লাগালেও। Windows নতুন করে বসালে বা নতুন PC-তে প্রথমবার চালু করলে এই ফাইল থেকেই সব হিসাব ও ছবি ফিরে আসে।</p>
${places.length ? html`<p>পাওয়া ড্রাইভ ও ফোল্ডার:</p><div class="actionrow" id="backupPlaces">${placeButtons}</div>` : html`<p>কোনো USB বা অন্য ড্রাইভ পাওয়া যায়নি; ঠিকানা লিখে দিন।</p>`}
<div class="formgrid">${field("ব্যাকআপ ফোল্ডারের ঠিকানা (অন্য PC-র শেয়ার করা ফোল্ডারও হতে পারে)", "", status.folder, "text", "full", { id: "backupFolderInput", placeholder: "E:\\ব্যাকআপ" })}
${field("শেষ কত দিনের সব ব্যাকআপ থাকবে", "", status.keepDays, "number", "", { id: "backupKeepDays", min: keepLimits.keepDays.min, max: keepLimits.keepDays.max, step: 1 })}
${field("কত মাস ধরে মাসে একটি থাকবে", "", status.keepMonths, "number", "", { id: "backupKeepMonths", min: keepLimits.keepMonths.min, max: keepLimits.keepMonths.max, step: 1 })}</div>
<div class="actionrow"><button class="primary" type="button" id="backupSettingsSave">ব্যাকআপ ফোল্ডার সংরক্ষণ</button><button class="secondary" type="button" id="backupNow">এখনই ব্যাকআপ</button>${status.folder ? html`<button class="danger" type="button" id="backupOff">স্বয়ংক্রিয় ব্যাকআপ বন্ধ</button>` : ""}</div>
${messageMarkup()}
<p>হিসাবের ফোল্ডার: <code id="dataFolderPath">${status.dataFolder}</code> <button class="secondary" type="button" id="openDataFolder">ফোল্ডার খুলুন</button></p>`;
}

async function browserSection() {
  const line = lastBrowserBackup() ? "শেষ ব্যাকআপ: " + whenText(lastBrowserBackup()) : "এখনও কোনো ব্যাকআপ হয়নি";
  if (!canWriteFolders())
    return html`<p id="backupLastLine">${line}</p><p>এই ব্রাউজার নিজে থেকে ফোল্ডারে লিখতে পারে না। নিয়মিত ব্যাকআপ ফাইল ডাউনলোড করে USB ড্রাইভে রাখুন; তিন দিনের বেশি পুরনো হলে ড্যাশবোর্ডে মনে করিয়ে দেওয়া হবে।</p><div class="actionrow"><button class="primary" type="button" id="backupDownloadNow">ব্যাকআপ ডাউনলোড</button></div>`;
  const handle = await savedFolderHandle();
  return html`<p id="backupLastLine">${line}</p><p>ফোল্ডার: <b>${handle ? handle.name : "বাছাই করা হয়নি"}</b></p><p>প্রতিদিন প্রথমবার হিসাব খুললে বা বদলালে এই ফোল্ডারে ব্যাকআপ লেখা হয়; শেষ ৩০ দিনের সব আর দুই বছর ধরে মাসে একটি থাকে।</p><div class="actionrow"><button class="primary" type="button" id="browserBackupPick">ব্যাকআপ ফোল্ডার বাছুন</button>${handle ? html`<button class="secondary" type="button" id="browserBackupNow">এখনই ব্যাকআপ</button>` : ""}</div>${messageMarkup()}`;
}

// The section's last word (a save, a backup, a refusal) stays in the
// section, drawn with it, until the next one: the section is drawn anew
// after every save and backup, and a word written into the old drawing
// was gone before it could be read. An error looks like one. Said where
// there is no section (the dashboard's button) as a toast instead.
let lastMessage = null;

function messageMarkup() {
  const m = lastMessage;
  if (!m) return html`<p id="backupMessage" class="backup-message" role="status"></p>`;
  return m.error
    ? html`<p id="backupMessage" class="backup-message err" role="alert">⚠️ ${m.text}</p>`
    : html`<p id="backupMessage" class="backup-message ok" role="status">${m.text}</p>`;
}

function message(text, error = false) {
  lastMessage = { text, error };
  const m = $("#backupMessage");
  if (m) m.outerHTML = String(messageMarkup());
  else toast(text, error);
}

// A number box holding what is no number reads as empty; it is passed on
// as typed wrong, so it is refused rather than taken as left empty.
const boxText = (selector) => {
  const box = $(selector);
  if (!box) return "";
  return box.validity && box.validity.badInput ? "?" : box.value;
};

async function saveBackupSettings(folder) {
  const read = readBackupKeep({ keepDays: boxText("#backupKeepDays"), keepMonths: boxText("#backupKeepMonths") }, keepLimits);
  if (read.error) {
    message(read.error, true);
    return false;
  }
  const settings = { folder, ...read.keep };
  try {
    await chooseBackup(settings);
  } catch (err) {
    message("ফোল্ডারটি নেওয়া গেল না: " + reasonText(err), true);
    return false;
  }
  await loadBackupSection();
  message(folder ? "ব্যাকআপ ফোল্ডার সংরক্ষণ হয়েছে" : "স্বয়ংক্রিয় ব্যাকআপ বন্ধ করা হয়েছে");
  return true;
}

// The host's folder as the section last drew it.
let savedFolder = "";

const boxFolder = () => (($("#backupFolderInput") || {}).value || "").trim();

// "এখনই ব্যাকআপ" writes to the folder in the box: one typed or pressed and
// not yet saved is saved first (and refused with its reason), so the
// backup never goes to another folder than the one in sight.
async function backupNowFromBox() {
  const folder = boxFolder();
  if (!folder) {
    message("আগে ব্যাকআপ ফোল্ডারের ঠিকানা দিন বা একটি ড্রাইভ বাছুন", true);
    return;
  }
  if (folder !== savedFolder && !(await saveBackupSettings(folder))) return;
  await backupNow();
}

let backingUp = false;

export async function backupNow() {
  if (backingUp) return;
  backingUp = true;
  try {
    const done = await backupNowOnHost();
    message("ব্যাকআপ হয়েছে: " + done.file + (done.missingPictures ? " (" + countText(done.missingPictures) + "টি ছবি পাওয়া যায়নি)" : ""));
  } catch (err) {
    message("ব্যাকআপ হয়নি: " + reasonText(err), true);
  } finally {
    backingUp = false;
  }
  await Promise.all([loadBackupSection(), showBackupStatus()]);
}

// Browser mode: `ask` comes from a click, the only time permission may be asked.
export async function browserBackupNow(ask = false) {
  try {
    const name = await writeBrowserBackup(JSON.stringify(state), state.settings && state.settings.businessName, ask);
    if (ask) message(name ? "ব্যাকআপ হয়েছে: " + name : "ফোল্ডারে লেখার অনুমতি পাওয়া যায়নি", !name);
  } catch (err) {
    if (ask) message("ব্যাকআপ হয়নি: " + reasonText(err), true);
    else console.error(err);
  }
  await Promise.all([loadBackupSection(), showBackupStatus()]);
}

export const BACKUP_SETTINGS_CLICKS = {
  // A drive pressed is chosen: the folder the owner sees in the box is the
  // one saved, not a text waiting for a second button.
  "data-backup-place": (path) => {
    const input = $("#backupFolderInput");
    if (input) input.value = path;
    return saveBackupSettings(path);
  },
  "#backupSettingsSave": () => saveBackupSettings(boxFolder()),
  "#backupOff": () => saveBackupSettings(""),
  "#backupNow": () => backupNowFromBox(),
  "#openDataFolder": () => openDataFolder().catch((err) => toast(reasonText(err), true)),
  "#backupDownloadNow": () => $("#backupBtn").click(),
  "#browserBackupPick": async () => {
    try {
      await pickBrowserFolder();
    } catch (err) {
      return; // the owner closed the picker
    }
    await browserBackupNow(true);
  },
  "#browserBackupNow": () => browserBackupNow(true),
};

// Browser mode, after a start or a save: the day's backup to the chosen
// folder, when the browser still lets the page write there.
export function browserBackupIfDue() {
  if (IS_DESKTOP || !canWriteFolders() || !browserBackupDue()) return;
  browserBackupNow(false);
}

// ---- start-up ----------------------------------------------------------------------------

// Desktop: a word that the books were kept before the program was updated.
export async function announceUpdate() {
  if (!IS_DESKTOP) return;
  try {
    const status = await backupStatus();
    if (!status.update) return;
    const u = status.update;
    const text = u.file
      ? "নতুন সংস্করণ বসানোর আগে হিসাব রাখা হয়েছে (আগের সংস্করণে ও ব্যাকআপ ফাইলে: " + u.file + ")"
      : "নতুন সংস্করণ বসানোর আগে হিসাব আগের সংস্করণ হিসেবে রাখা হয়েছে" + (u.failure ? "; ব্যাকআপ হয়নি: " + reasonText(u.failure) : "");
    toast(text);
    await updateSeen();
  } catch (err) {
    console.error(err);
  }
}

function restoredBooksMarkup(summary) {
  return html`<div class="card" id="restoredSummary" style="border:2px solid #4fd18b;margin-bottom:10px"><h3>ব্যাকআপ থেকে হিসাব ফিরে এসেছে</h3><p><b id="restoredBusiness">${summary.business}</b></p><p id="restoredCounts">শেষ বিক্রয়: ${summary.lastSale ? fmtDate(summary.lastSale) : "নেই"} · বিক্রয়: ${countText(summary.sales)}টি · গ্রাহক: ${countText(summary.customers)} জন · ছবি: ${countText(summary.pictures)}টি</p></div>`;
}

// After a restore the books are read again and drawn, with what came back.
async function adoptRestored(summary) {
  const stored = await storageRead();
  takeDocument(stored);
  applySettings();
  renderNav();
  openPage("dashboard");
  keepDashboardSoon();
  const content = $("#content");
  if (content) content.insertAdjacentHTML("afterbegin", String(restoredBooksMarkup(summary)));
}

function fileButtons(files) {
  if (!files.length) return html`<p>এখানে কোনো ব্যাকআপ পাওয়া যায়নি</p>`;
  return html`<div class="actionrow">${files.map(
    (f) => html`<button class="primary" type="button" data-start-backup="${f.path}">${f.business} · ${stampText(f.time)} · ${f.path}</button>`
  )}</div>`;
}

// The first-start card while it is offered: the dashboard drawn anew (a
// save, a change of day, a visit to another page and back) puts the same
// card back, with what was typed and found in it, until the owner starts
// from a backup or with the demo.
let firstStartCard = null;

export function putFirstStartBack(content) {
  if (firstStartCard && !firstStartCard.isConnected && content) content.prepend(firstStartCard);
}

// Desktop, no books yet: before the demo, the owner may start from a
// backup file on his USB drive. The host lists what it finds on the drives;
// another folder can be searched; a file can also be picked and sent.
export function offerStartFromBackup() {
  const content = $("#content");
  if (!content || $("#firstStart")) return;
  content.insertAdjacentHTML(
    "afterbegin",
    String(html`<div class="card" id="firstStart" style="border:2px solid #ffc857;margin-bottom:10px"><h3>ব্যাকআপ থেকে শুরু করুন</h3><p>নতুন PC বা নতুন করে Windows বসানো? আগের ব্যাকআপের USB ড্রাইভ লাগিয়ে ফাইলটি বেছে নিন — সব হিসাব ও ছবি ফিরে আসবে। নিচে এখন ডেমো হিসাব দেখানো হচ্ছে।</p><div id="firstStartFiles"><p>ব্যাকআপ খোঁজা হচ্ছে…</p></div><div class="formgrid">${field("অন্য ফোল্ডারে খুঁজুন", "", "", "text", "full", { id: "firstStartFolder", placeholder: "E:\\ব্যাকআপ" })}</div><div class="actionrow"><button class="secondary" type="button" id="firstStartSearch">খুঁজুন</button><label class="secondary file-in-label">ব্যাকআপ ফাইল বেছে নিন<input id="firstStartFile" type="file" accept=".json,application/json"></label><button class="secondary" type="button" id="firstStartDemo">ডেমো দিয়ে শুরু করুন</button></div><p id="firstStartMessage" role="status"></p></div>`)
  );
  const card = $("#firstStart");
  firstStartCard = card;
  const say = (text, error = false) => {
    $("#firstStartMessage").textContent = text;
    if (error) toast(text, true);
  };
  const list = async (folder) => {
    try {
      $("#firstStartFiles").innerHTML = String(fileButtons(await backupFilesIn(folder)));
    } catch (err) {
      $("#firstStartFiles").innerHTML = String(html`<p>${reasonText(err)}</p>`);
    }
  };
  let busy = false;
  const restore = async (run) => {
    if (busy) return;
    busy = true;
    say("ব্যাকআপ যাচাই করে ফিরিয়ে আনা হচ্ছে…");
    try {
      const reply = await run();
      firstStartCard = null;
      card.remove();
      await adoptRestored(reply.summary);
      toast("ব্যাকআপ থেকে হিসাব ফিরে এসেছে");
    } catch (err) {
      say("ফিরিয়ে আনা যায়নি: " + reasonText(err), true);
    } finally {
      busy = false;
    }
  };
  card.addEventListener("click", (event) => {
    const button = event.target.closest("button");
    if (!button) return;
    if (button.id === "firstStartSearch") list(($("#firstStartFolder").value || "").trim());
    else if (button.id === "firstStartDemo") {
      firstStartCard = null;
      card.remove();
    }
    else if (button.dataset.startBackup) restore(() => restoreBackupPath(button.dataset.startBackup));
  });
  $("#firstStartFile").addEventListener("change", (event) => {
    const file = event.target.files && event.target.files[0];
    if (file) restore(() => restoreBackupUpload(file));
  });
  list("");
}
