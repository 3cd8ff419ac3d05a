// Start-up of the page: the demo document until the stored one is read, the
// store's hooks wired to the shell, the handlers that live outside the
// pages, the clock, then `init`. The script is the last element of the
// page, so every element bound here exists.

import { IS_DESKTOP, bumpBooksVersion, setBooks, setStorageMode, state } from "./core/app-state.js";
import { normalize, seed } from "./core/document.js";
import { countText, today } from "./core/format.js";
import { accountStartup, bindAuthTabs, bindLogin, bindLogout, bindRegistration } from "./pages/account.js";
import { announceUpdate, browserBackupIfDue, offerStartFromBackup, recheckBackupWarning } from "./pages/backup.js";
import { showKeptDashboard } from "./pages/dashboard.js";
import { RESTORE_FILE_QUESTION, confirmReplacingBooks } from "./pages/history.js";
import { PAGES, QUICK_ACTIONS } from "./pages/index.js";
import { downloadBlob, readBlob } from "./platform/files.js";
import { noteDownload } from "./platform/backup.js";
import { setHooks } from "./platform/hooks.js";
import { keepDashboardSoon } from "./platform/kept-dashboard.js";
import { inlinePictures } from "./platform/pictures.js";
import { commitChange, storageRead, takeDocument, watchOtherWindows } from "./platform/store.js";
import { followChange } from "./rules/dashboard.js";
import { forgetSearchTextsOf } from "./rules/list-search.js";
import { followListChange } from "./rules/list-totals.js";
import { followMoney } from "./rules/cashbook.js";
import { bindDialogButtons } from "./ui/dialogs.js";
import { $, followDateEchoes, nextFrame, toast } from "./ui/dom.js";
import { bindListPrinting } from "./ui/lists.js";
import { useShellPages } from "./ui/page-table.js";
import { applySettings, bindShellControls, drawPage, openPage, renderNav, renderPage, startClock, updateStatusUI } from "./ui/shell.js";
import { exposeWindowNames } from "./window-names.js";

export async function init() {
  // The page takes no click until the books are in: what it shows meanwhile
  // is at most the dashboard drawn from kept figures.
  const shell = $(".window");
  shell.inert = true;
  shell.setAttribute("aria-busy", "true");
  setStorageMode(IS_DESKTOP ? "PC Local Database" : "Browser Local Database");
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
    // No books yet on this PC: before the demo, the owner may start from a backup.
    if (IS_DESKTOP && !(stored && stored.settings)) offerStartFromBackup();
    announceUpdate();
    browserBackupIfDue();
  } catch (err) {
    console.error(err);
    // Figures drawn early are no books: the page holds the demo again, as
    // any failed start-up leaves it, with saves locked, and shows nothing
    // until a page is chosen.
    if (early) {
      setBooks(seed());
      bumpBooksVersion();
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

let backingUp = false;

// In desktop mode the pictures kept beside the books go back inside the
// backup as data URLs, so the file restores anywhere.
export async function backup() {
  if (backingUp) return;
  backingUp = true;
  try {
    const copy = JSON.parse(JSON.stringify(state));
    const missing = IS_DESKTOP ? await inlinePictures(copy) : 0;
    const blob = new Blob([JSON.stringify(copy, null, 2)], { type: "application/json" });
    downloadBlob(blob, "sawmill-backup-" + today() + ".json");
    noteDownload();
    if (missing) toast("ব্যাকআপ ডাউনলোড হয়েছে, তবে " + countText(missing) + "টি ছবি পাওয়া যায়নি", true);
    else toast("ব্যাকআপ ডাউনলোড হয়েছে");
  } finally {
    backingUp = false;
  }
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
      await commitChange((books, change) => {
        normalize(data);
        change.replace(data);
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

// What the store tells the page: a change made the figures and search texts
// of what it touched out of date; a stored change brings the status panels
// and the kept dashboard up to date; books another window stored are drawn.
setHooks({
  changed(change) {
    followChange(change);
    followListChange(change);
    followMoney(change);
    if (change) forgetSearchTextsOf(change);
  },
  stored() {
    updateStatusUI();
    keepDashboardSoon();
    browserBackupIfDue();
  },
  adopted() {
    keepDashboardSoon();
    applySettings();
    renderPage();
  },
  notice: (text) => toast(text),
});
useShellPages(PAGES, QUICK_ACTIONS);
setBooks(seed());
exposeWindowNames({ init, backup, restoreFromFile });

bindDialogButtons();
$("#backupBtn").addEventListener("click", backup);
followDateEchoes();
window.addEventListener("focus", recheckBackupWarning);
$("#restoreInput").addEventListener("change", restoreFromFile);
bindAuthTabs();
bindRegistration();
bindLogin();
bindLogout();
bindShellControls();
bindListPrinting();
startClock();
// Kept so that anything needing a finished start-up can wait for it.
export const startup = init();
window.startup = startup;
