// Earlier versions of the books, which the host keeps each time the document
// is replaced (desktop mode only): their list on the settings page, and
// bringing one back. That goes the way of a restore from a backup file (one
// change through commitChange), so the books it replaces are kept in turn
// and the step can be undone the same way.

import { IS_DESKTOP } from "../core/app-state.js";
import { normalize } from "../core/document.js";
import { countText, html, num } from "../core/format.js";
import { api } from "../platform/host-api.js";
import { commitChange } from "../platform/store.js";
import { rowButton } from "../ui/builders.js";
import { errorText } from "../ui/dialogs.js";
import { $, $$, toast } from "../ui/dom.js";
import { drawList } from "../ui/lists.js";
import { showSavedSettings } from "../ui/shell.js";

const KEEPS_VERSIONS_NOTE = "বর্তমান হিসাব আগের সংস্করণের তালিকায় থেকে যাবে।";

export const RESTORE_FILE_QUESTION = "ব্যাকআপ ফাইলের হিসাব দিয়ে বর্তমান হিসাব বদলে দেবেন?";

const VERSION_RESTORE_QUESTION = "এই সংস্করণের হিসাব ফিরিয়ে আনবেন?";

// The question before the books are replaced; in desktop mode it says where
// the current books go. Browser mode keeps no versions, so it says nothing of them.
export function confirmReplacingBooks(question) {
  return confirm(IS_DESKTOP ? question + " " + KEEPS_VERSIONS_NOTE : question);
}

// What a version's row says about its books.
function versionCounts(doc) {
  const count = (v) => (Array.isArray(v) ? v.length : 0);
  return { sales: count(doc && doc.sales), logs: count(doc && doc.logs) };
}

function versionSize(bytes) {
  const n = num(bytes);
  if (n >= 1024 * 1024) return (n / (1024 * 1024)).toLocaleString("bn-BD", { maximumFractionDigits: 1 }) + " MB";
  return Math.max(1, Math.ceil(n / 1024)).toLocaleString("bn-BD") + " KB";
}

// The moment a version was replaced, in the owner's own time zone.
function versionTime(iso) {
  const d = new Date(iso);
  if (isNaN(d.getTime())) return String(iso == null ? "" : iso);
  return d.toLocaleString("bn-BD", { day: "numeric", month: "long", year: "numeric", hour: "numeric", minute: "2-digit" });
}

function versionPath(id) {
  return "/api/history/" + encodeURIComponent(id);
}

// The counts of a version never change, so each is read once per window.
const versionCountCache = new Map();

async function versionCountsOf(id) {
  if (!versionCountCache.has(id)) versionCountCache.set(id, versionCounts(await api(versionPath(id))));
  return versionCountCache.get(id);
}

// A version's count as its cell shows it: "…" until it is read.
function versionCountText(id, key) {
  const counts = versionCountCache.get(id);
  return counts ? countText(counts[key]) + "টি" : "…";
}

// The list of versions, drawn a page at a time like every long list.
function drawVersions(box, versions) {
  if (!versions.length) {
    box.innerHTML = String(html`<div class="empty">এখনো কোনো আগের সংস্করণ নেই</div>`);
    return;
  }
  drawList(box, "versions", versions, {
    columns: [
      ["সময়", (v) => versionTime(v.time)],
      ["আকার", (v) => versionSize(v.size)],
      ["বিক্রয়", (v) => html`<span data-version-sales="${v.id}">${versionCountText(v.id, "sales")}</span>`],
      ["লগ ক্রয়", (v) => html`<span data-version-logs="${v.id}">${versionCountText(v.id, "logs")}</span>`],
      ["", (v) => rowButton("secondary", "data-restore-version", v.id, "ফিরিয়ে আনুন")],
    ],
  });
}

// The section of the settings page; its list is filled once the host answers.
export function historySection() {
  if (!IS_DESKTOP) return html``;
  return html`<div class="card settings" id="versionsCard" style="margin-top:12px"><h3>আগের সংস্করণ</h3><p class="muted">প্রতিবার সংরক্ষণের সময় আগের হিসাব এখানে রাখা হয়: সাম্প্রতিক ২০টি, আর গত ৩০ দিনের প্রতিদিনের শেষটি।</p><div id="versionList"><div class="empty">লোড হচ্ছে…</div></div></div>`;
}

export async function loadVersionList() {
  const box = $("#versionList");
  if (!box) return;
  let versions;
  try {
    versions = await api("/api/history");
    if (!Array.isArray(versions)) throw new Error("no list");
  } catch (err) {
    box.innerHTML = String(html`<div class="empty">আগের সংস্করণের তালিকা পাওয়া যায়নি</div>`);
    return;
  }
  // The page may have been left or drawn again meanwhile.
  if ($("#versionList") !== box) return;
  drawVersions(box, versions);
  for (const v of versions) {
    let counts = null;
    try {
      counts = await versionCountsOf(v.id);
    } catch (err) {
      // Pruned since the list was read: its row stays without counts.
    }
    if (!box.isConnected) return;
    const cell = (attr) => $$(`[${attr}]`, box).find((el) => el.getAttribute(attr) === v.id);
    const sales = cell("data-version-sales");
    const logs = cell("data-version-logs");
    if (sales) sales.textContent = counts ? countText(counts.sales) + "টি" : "—";
    if (logs) logs.textContent = counts ? countText(counts.logs) + "টি" : "—";
  }
}

let bringingBack = false;

export async function restoreVersion(id) {
  if (bringingBack || !confirmReplacingBooks(VERSION_RESTORE_QUESTION)) return;
  bringingBack = true;
  try {
    let data;
    try {
      data = await api(versionPath(id));
      if (!data || !Array.isArray(data.products)) throw new Error("not books");
    } catch (err) {
      toast("এই সংস্করণ পড়া যায়নি", true);
      return;
    }
    try {
      await commitChange((books, change) => {
        normalize(data);
        change.replace(data);
      });
    } catch (err) {
      toast("সংস্করণ ফিরিয়ে আনা যায়নি: " + errorText(err, ""), true);
      return;
    }
    showSavedSettings("আগের সংস্করণ ফিরিয়ে আনা হয়েছে");
  } finally {
    bringingBack = false;
  }
}
