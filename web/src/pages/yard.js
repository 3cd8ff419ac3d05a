// The log yard: the logs waiting by wood and by lot, oldest first (logs
// left long crack and lose value), a lot's own page with what it yielded
// and cost, and, on books kept before lots, the count that starts the yard.

import { booksVersion, state } from "../core/app-state.js";
import { bnDigits, cft, fmtDate, html, money, num, today } from "../core/format.js";
import { commitChange } from "../platform/store.js";
import { passShortfall } from "../rules/operations.js";
import { isCancelled } from "../rules/records.js";
import { girthParts, hasTally, lengthParts, tallyMethod, tallyTotals, tallyUnit } from "../rules/tally.js";
import { allLots, applyYardStart, closeLot, lotYield, needsYardStart, yardView } from "../rules/yard.js";
import { recordTable, reportLine, selectField, tag } from "../ui/builders.js";
import { errorText, redrawAfterSave } from "../ui/dialogs.js";
import { $, setActions, toast } from "../ui/dom.js";
import { letterhead, printDocument, printInWindow } from "../ui/print.js";
import { openPage, stat } from "../ui/shell.js";

// Lots waiting longer than this many days are marked: the wood starts to crack.
export const OLD_LOT_DAYS = 30;

let memo = null;

// The yard once per version of the books: the page and the dashboard share it.
export function currentYard() {
  const d = today();
  if (memo && memo.doc === state && memo.version === booksVersion && memo.day === d) return memo.view;
  memo = { doc: state, version: booksVersion, day: d, view: yardView(state) };
  return memo.view;
}

export const lotView = { id: "", back: "logyard" };

// The oldest lots come first and matter most; a long yard shows this many
// until the owner asks for every lot.
export const YARD_FIRST_LOTS = 50;

let showAllLots = false;

export function showEveryLot() {
  showAllLots = true;
  openPage("logyard");
}

export function openLot(id, back = "logyard") {
  lotView.id = id;
  lotView.back = back;
  openPage("lot");
}

function ageTag(days) {
  return days > OLD_LOT_DAYS ? tag(bnDigits(days) + " দিন", "warn") : html`${bnDigits(days)} দিন`;
}

// What is waiting and for how long first, so a phone shows it without a scroll.
const LOT_COLUMNS = [
  ["লট", (l) => html`<b>${l.invoice}</b>`],
  ["অপেক্ষা", (l) => ageTag(l.age), "num"],
  ["লগ", (l) => bnDigits(l.waitingLogs), "num"],
  ["ঘনফুট", (l) => cft(l.waitingCft), "num"],
  ["মূল্য", (l) => money(l.value), "num"],
  ["কাঠ", (l) => l.wood],
  ["সাপ্লায়ার", (l) => l.supplier, "wrap"],
  ["তারিখ", (l) => fmtDate(l.date)],
  ["", (l) => html`<button class="secondary" data-lot-open="${l.id}">বিস্তারিত</button>`, "act"],
];

const WOOD_COLUMNS = [
  ["কাঠ", (w) => html`<b>${w.wood}</b>`],
  ["লট", (w) => bnDigits(w.lots), "num"],
  ["লগ", (w) => bnDigits(w.logs), "num"],
  ["ঘনফুট", (w) => cft(w.cft), "num"],
  ["মূল্য (ক্রয় দরে)", (w) => money(w.value), "num"],
  ["সবচেয়ে পুরনো", (w) => ageTag(w.oldest), "num"],
];

export function renderYard(c) {
  setActions(html`<button class="secondary" data-yard-act="log">+ লগ ক্রয়</button><button class="secondary" data-yard-act="prod">+ চেরাই</button>`);
  if (needsYardStart(state)) {
    c.innerHTML = String(yardStartForm());
    return;
  }
  const y = currentYard();
  c.innerHTML = String(html`<div class="grid g4">${[
    stat("ইয়ার্ডে লগ", bnDigits(y.total.logs) + " টি", bnDigits(y.total.lots) + " টি লট", "var(--gold)"),
    stat("ইয়ার্ডে ঘনফুট", cft(y.total.cft), "করাতের অপেক্ষায়", "var(--pink)"),
    stat("লগের মূল্য", money(y.total.value), "ক্রয় দরে", "var(--purple)"),
    stat("সবচেয়ে পুরনো লট", y.lots.length ? bnDigits(y.lots[0].age) + " দিন" : "—", y.lots.length ? y.lots[0].invoice : "ইয়ার্ড খালি", "var(--green)"),
  ]}</div><div class="card" style="margin-top:10px"><h3>কাঠ অনুযায়ী</h3>${recordTable(WOOD_COLUMNS, y.woods)}</div><div class="card" style="margin-top:10px"><h3>লট অনুযায়ী (পুরনো আগে)</h3>${
    y.lots.length ? recordTable(LOT_COLUMNS, showAllLots ? y.lots : y.lots.slice(0, YARD_FIRST_LOTS)) : html`<div class="empty">ইয়ার্ডে কোনো লগ অপেক্ষায় নেই</div>`
  }${
    !showAllLots && y.lots.length > YARD_FIRST_LOTS
      ? html`<div class="actionrow" style="margin-top:8px"><span class="small">${bnDigits(y.lots.length)}টির মধ্যে পুরনো ${bnDigits(YARD_FIRST_LOTS)}টি দেখানো হচ্ছে</span> <button class="secondary" id="yardAllLots">সব লট দেখুন</button></div>`
      : ""
  }</div>`);
}

// Books kept before lots: what lies in the yard today, by wood (logs, cft
// and the rate to value them at) or by the old purchases that still have
// logs waiting. Purchases not named count as sawn.
function yardStartForm() {
  const old = state.logs.filter((p) => p && !isCancelled(p) && p.lot !== true);
  const woods = [];
  const rates = new Map();
  for (const p of old) {
    if (!woods.includes(p.wood)) woods.push(p.wood);
    if (!rates.has(p.wood)) rates.set(p.wood, num(p.rate));
  }
  const n = (name, label, value = "") => html`<input type="number" min="0" step="any" name="${name}" aria-label="${label}" value="${value}">`;
  return html`<form class="card yard-start" id="yardStartForm"><h3>ইয়ার্ডের শুরুর গণনা</h3><p class="small">এই খাতায় লট চালুর আগের ক্রয় আছে। আজ ইয়ার্ডে কী আছে তা গুনে লিখুন: কাঠ অনুযায়ী মোট, অথবা কোন পুরনো ক্রয়ের কত লগ বাকি। যে ক্রয়ের কথা লেখা হবে না তা চেরাই হয়ে গেছে ধরা হবে। আগের কোনো এন্ট্রি বদলাবে না।</p>
<div class="field"><label for="yardStartDate">গণনার তারিখ</label><input id="yardStartDate" type="date" name="date" value="${today()}"></div>
<h4>কাঠ অনুযায়ী</h4>${recordTable(
    [
      ["কাঠ", (w) => w],
      ["লগ", (w, i) => n("wl" + i, w + ": লগ"), "num"],
      ["ঘনফুট", (w, i) => n("wc" + i, w + ": ঘনফুট"), "num"],
      ["দর/ঘনফুট", (w, i) => n("wr" + i, w + ": দর", rates.get(w) || 0), "num"],
    ],
    woods
  )}<h4>অথবা লট অনুযায়ী</h4>${recordTable(
    [
      ["লট", (p) => html`<b>${p.invoice}</b>`],
      ["কাঠ", (p) => p.wood],
      ["তারিখ", (p) => fmtDate(p.date)],
      ["কেনা", (p) => html`${bnDigits(num(p.logs))} লগ • ${cft(p.cft)}`, "num"],
      ["বাকি লগ", (p, i) => n("ll" + i, p.invoice + ": বাকি লগ"), "num"],
      ["বাকি ঘনফুট", (p, i) => n("lc" + i, p.invoice + ": বাকি ঘনফুট"), "num"],
    ],
    old.slice(0, 60)
  )}<div class="actionrow" style="margin-top:10px"><button class="primary" type="submit" id="yardStartSave">ইয়ার্ড শুরু করুন</button></div></form>`;
}

export async function saveYardStart(event) {
  if (event) event.preventDefault();
  const form = $("#yardStartForm");
  if (!form) return;
  const data = new FormData(form);
  const old = state.logs.filter((p) => p && !isCancelled(p) && p.lot !== true);
  const woods = [];
  for (const p of old) if (!woods.includes(p.wood)) woods.push(p.wood);
  const values = {
    date: data.get("date"),
    woods: woods.map((w, i) => ({ wood: w, logs: data.get("wl" + i), cft: data.get("wc" + i), rate: data.get("wr" + i) })),
    lots: old.slice(0, 60).map((p, i) => ({ lot: p.id, logs: data.get("ll" + i), cft: data.get("lc" + i) })),
  };
  try {
    await commitChange((books) => applyYardStart(books, values));
  } catch (err) {
    toast(errorText(err, "সংরক্ষণ হয়নি"), true);
    return;
  }
  redrawAfterSave();
  toast("সংরক্ষণ হয়েছে");
}

// ---- a lot's own page -------------------------------------------------------

function passLines(p) {
  const pass = p && p.pass;
  if (!pass) return html`<div class="empty">চলাচল পাস দেওয়া হয়নি</div>`;
  const short = passShortfall(p);
  return html`${reportLine("পাস নম্বর", pass.number)}${reportLine("তারিখ", fmtDate(pass.date))}${reportLine("ইস্যুকারী অফিস", pass.office)}${reportLine("অনুমোদিত ঘনফুট", cft(pass.cft))}${
    short > 0 ? html`<div class="notice" role="status">⚠️ মাপের ঘনফুট পাসে অনুমোদিত ঘনফুটের চেয়ে ${cft(short)} বেশি</div>` : ""
  }${pass.image ? html`<img class="pass-photo" src="${pass.image}" alt="চলাচল পাসের ছবি">` : ""}`;
}

const BATCH_COLUMNS = [
  ["ব্যাচ", (s) => html`<b>${s.batch.batch}</b>`],
  ["তারিখ", (s) => fmtDate(s.batch.date)],
  ["লগ", (s) => bnDigits(s.logs), "num"],
  ["নেওয়া ঘনফুট", (s) => cft(s.cft), "num"],
  ["ভাগের আউটপুট", (s) => cft(s.output), "num"],
  ["ভাগের বর্জ্য", (s) => cft(s.waste), "num"],
  ["পণ্য", (s) => s.batch.product, "wrap"],
];

const TIED_COLUMNS = [
  ["তারিখ", (t) => fmtDate(t.date)],
  ["বিবরণ", (t) => t.what, "wrap"],
  ["টাকা", (t) => money(t.amount), "num"],
];

export function renderLot(c) {
  const y = lotYield(state, lotView.id);
  setActions(html`<button class="secondary" id="lotBack">← ফিরে যান</button>${y && y.lot.purchase ? html`<button class="secondary" data-print-tally="${y.lot.id}">লগের মাপ প্রিন্ট</button>` : ""}${
    y ? html`<button class="secondary" data-lot-close="${y.lot.id}" data-open="${y.lot.closed ? "1" : ""}">${y.lot.closed ? "লট আবার খুলুন" : "লট বন্ধ করুন"}</button>` : ""
  }`);
  if (!y) {
    c.innerHTML = String(html`<div class="empty card">লটটি পাওয়া যায়নি</div>`);
    return;
  }
  const l = y.lot;
  const p = l.purchase;
  c.innerHTML = String(html`<div class="grid g4">${[
    stat("কেনা", bnDigits(l.logs) + " লগ • " + cft(l.cft), money(y.amount), "var(--purple)"),
    stat("চেরাই হয়েছে", bnDigits(y.sawnLogs) + " লগ • " + cft(y.sawnCft), bnDigits(y.shares.length) + " টি ব্যাচ", "var(--pink)"),
    stat("অপেক্ষায়", bnDigits(l.waitingLogs) + " লগ • " + cft(l.waitingCft), l.closed ? "বন্ধ " + fmtDate(l.closed) + " • বর্জ্য " + cft(l.closedWaste) : bnDigits(l.age) + " দিন ধরে", "var(--gold)"),
    stat("রিকভারি", bnDigits(y.recovery) + "%", "আউটপুট " + cft(y.output), "var(--green)"),
  ]}</div><div class="grid g2" style="margin-top:10px"><div class="card"><h3>লট ${l.invoice} • ${l.wood}</h3>${reportLine("সাপ্লায়ার", l.supplier)}${reportLine("তারিখ", fmtDate(l.date))}${reportLine("দর/ঘনফুট", money(l.rate))}${
    p ? reportLine("গাড়ি/পরিবহন", p.vehicle) : ""
  }${reportLine("ক্রয়ের টাকা", money(y.amount))}${reportLine("লটের খরচ", money(y.tied.cost))}${reportLine("লটের আয় (ভুসি/টুকরা)", money(y.tied.earned))}${reportLine("নিট খরচ", money(y.net))}${reportLine(
    "প্রতি চেরাই ঘনফুটের খরচ",
    y.output > 0 ? money(y.costPerCft) : "—"
  )}${reportLine("এর কাঠের গড় বিক্রয় দর/ঘনফুট", y.saleRate > 0 ? money(y.saleRate) : "—")}</div><div class="card"><h3>চলাচল পাস (TP)</h3>${passLines(p)}</div></div><div class="card" style="margin-top:10px"><h3>চেরাই ব্যাচ</h3>${recordTable(BATCH_COLUMNS, y.shares)}</div><div class="grid g2" style="margin-top:10px"><div class="card"><h3>লটের খরচ</h3>${recordTable(TIED_COLUMNS, y.tied.costs)}</div><div class="card"><h3>লটের আয়</h3>${recordTable(TIED_COLUMNS, y.tied.income)}</div></div>${
    p && hasTally(p) ? html`<div class="card" style="margin-top:10px"><h3>লগের মাপ</h3>${tallyTable(p)}</div>` : ""
  }`);
}

export async function toggleLot(id, button) {
  const open = !!(button && button.dataset.open);
  if (!open && !confirm("লটটি বন্ধ করবেন?\nযা বাকি আছে তা বর্জ্য ধরা হবে, এ থেকে আর চেরাই করা যাবে না।")) return;
  try {
    await commitChange((books) => closeLot(books, id, open));
  } catch (err) {
    toast(errorText(err, "সংরক্ষণ হয়নি"), true);
    return;
  }
  redrawAfterSave();
  toast("সংরক্ষণ হয়েছে");
}

// ---- the tally on paper -----------------------------------------------------

function girthText(unit, inches) {
  const [w, part] = girthParts(unit, inches);
  return unit === "feet" ? bnDigits(w) + "′ " + bnDigits(part) + "″" : bnDigits(w) + "″ " + bnDigits(part) + " সুতা";
}

function lengthText(inches) {
  const [ft, inch] = lengthParts(inches);
  return bnDigits(ft) + "′" + (inch ? " " + bnDigits(inch) + "″" : "");
}

// The rows of a purchase's tally, on the lot's page and on paper.
export function tallyTable(p) {
  const t = p.tally;
  const method = tallyMethod(t);
  const unit = tallyUnit(t);
  const totals = tallyTotals(t);
  const rows = t.rows.map((r, i) => ({ r, i, f: totals.rows[i] }));
  const columns = [
    ["#", (x) => bnDigits(x.i + 1), "num"],
    [method === "three" ? "বেড় (গোড়া/মাঝ/আগা)" : "বেড়", (x) => x.r.girthIn.map((g) => girthText(unit, g)).join(" / ")],
    ["বাদ", (x) => (num(x.r.deductIn) ? bnDigits(x.r.deductIn) + "″" : "—"), "num"],
    ["লম্বা", (x) => lengthText(x.r.lengthIn), "num"],
    ["সংখ্যা", (x) => bnDigits(x.r.count), "num"],
    ["প্রতি লগ", (x) => cft(x.f.logCft), "num"],
    ["ঘনফুট", (x) => cft(x.f.cft), "num"],
  ];
  return html`${recordTable(columns, rows)}<div class="reportline"><span>মোট ${bnDigits(totals.logs)} লগ</span><b>${cft(totals.cft)}</b></div>`;
}

const TALLY_STYLE = `body{margin:24px}
@page{size:A4;margin:14mm}
.head{gap:14px;padding-bottom:8px}
.head img{width:58px;height:58px}
h2{margin:0}h3{margin:14px 0 6px}p{margin:2px 0}
table{width:100%;border-collapse:collapse;margin-top:6px;font-size:12px}
th,td{border:1px solid #555;padding:4px 6px;text-align:left}
.num{text-align:right;font-variant-numeric:tabular-nums}
.meta td,.meta th{border:0;padding:2px 6px}
.reportline{display:flex;justify-content:space-between;font-weight:700;margin-top:6px}
.warn{border:1px solid #b45309;padding:4px 8px;margin-top:6px}
.signs{display:flex;justify-content:space-between;margin-top:60px}
.signs div{border-top:1px solid #111;width:40%;text-align:center;padding-top:4px}
.tablewrap{overflow:visible}`;

// The tally as the supplier checks it: the mill's header, the lot, the
// transit pass, every row and the figures of the purchase, with lines for
// both signatures. Every value passes through the html template as text.
export function tallyDocument(p, settings, logo) {
  const s = settings || {};
  const pass = p.pass || null;
  const short = passShortfall(p);
  const meta = [
    ["সাপ্লায়ার", p.supplier],
    ["তারিখ", fmtDate(p.date)],
    ["চালান/লট", p.invoice],
    ["কাঠ", p.wood],
    ["গাড়ি/পরিবহন", p.vehicle],
  ];
  const passRows = pass ? [["পাস নম্বর", pass.number], ["পাসের তারিখ", fmtDate(pass.date)], ["ইস্যুকারী অফিস", pass.office], ["অনুমোদিত ঘনফুট", cft(pass.cft)]] : [];
  const figures = [
    ["মোট লগ", bnDigits(num(p.logs))],
    ["মোট ঘনফুট", cft(p.cft)],
    ["দর/ঘনফুট", money(p.rate)],
    ["মোট টাকা", money(p.total)],
    ["পরিশোধ", money(p.paid)],
    ["বাকি", money(p.due)],
  ];
  const lines = (rows) => html`<table class="meta">${rows.map(([h, v]) => html`<tr><th>${h}</th><td>${v}</td></tr>`)}</table>`;
  const method = tallyMethod(p.tally) === "three" ? "তিন বেড়ের গড়" : "মাঝের বেড়";
  const head = letterhead(logo, s.businessName, html`<p>${s.address}</p><p>${s.phone}</p>${s.millLicence ? html`<p>স মিল লাইসেন্স: ${s.millLicence}</p>` : ""}`);
  return printDocument("লগের মাপ " + String(p.invoice == null ? "" : p.invoice), TALLY_STYLE, html`${head}<h3>লগের মাপ (টালি) • লট ${p.invoice}</h3>${lines(meta)}${
    pass ? html`<h3>চলাচল পাস (TP)</h3>${lines(passRows)}${short > 0 ? html`<p class="warn">সতর্কতা: মাপের ঘনফুট পাসে অনুমোদিত ঘনফুটের চেয়ে ${cft(short)} বেশি</p>` : ""}` : ""
  }<h3>মাপ • ${method} • cft = বেড়² × লম্বা ÷ ২৩০৪</h3>${hasTally(p) ? tallyTable(p) : html`<p>মাপ ছাড়া মোট হিসাবে কেনা।</p>`}<h3>হিসাব</h3>${lines(figures)}<div class="signs"><div>সাপ্লায়ারের স্বাক্ষর</div><div>মিলের স্বাক্ষর</div></div>`);
}

export function printTally(id, logo = "") {
  const p = state.logs.find((l) => l && l.id === id);
  if (!p) return;
  printInWindow("width=820,height=900", tallyDocument(p, state.settings, logo));
}

// What the page's buttons do, for the page table.
export const YARD_CLICKS = {
  "data-lot-open": (id) => openLot(id),
  "#yardStartSave": (id, button, event) => saveYardStart(event),
  "#yardAllLots": () => showEveryLot(),
};

export const LOT_CLICKS = {
  "#lotBack": () => openPage(lotView.back),
  "data-lot-close": (id, button) => toggleLot(id, button),
};

// The lot an expense, a wage line or other income belongs to, if any: the
// lots waiting and the hundred newest, and the one already chosen. Kept
// apart from the dialog's own fields, after them.
export function lotTieField(selected = "") {
  const lots = allLots(state);
  const shown = new Set(lots.slice(-100).map((l) => l.id));
  for (const l of currentYard().lots) shown.add(l.id);
  if (selected) shown.add(selected);
  const options = [["", "— কোনো লট নয় —"], ...lots.filter((l) => shown.has(l.id)).reverse().map((l) => [l.id, l.invoice + " • " + l.wood + (l.supplier ? " • " + l.supplier : "")])];
  return String(html`<div class="full lot-tie">${selectField("লট (ঐচ্ছিক: গাড়ি, আনলোড, পাস, চেরাই, ভুসি বিক্রি)", "lot", options, selected)}</div>`);
}
