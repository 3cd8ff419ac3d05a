// The reports page: the figures of a chosen period against the period before,
// the twelve months around it as a chart, the result counted two ways, and
// the customers, timber and suppliers that carry the business. It only
// reads; the figures (rules/reports.js, each collection walked once for
// everything the page shows) are kept until the books or the day change.

import { booksVersion, current, state } from "../core/app-state.js";
import { DEFAULT_NAME } from "../core/document.js";
import { bnDigits, cft, countText, html, money, num, pcs, raw, roundCft, roundMoney, today } from "../core/format.js";
import { periodLabel, periodRange } from "../core/periods.js";
import { CSV_FILES, csvFileName, csvOf, csvRecords } from "../rules/exports.js";
import { changePercent, recoveryText, reportData, wholePercent } from "../rules/reports.js";
import { downloadBlob } from "../platform/files.js";
import { dueText } from "../rules/records.js";
import { yieldBy } from "../rules/yard.js";
import { periodChooser, recordTable } from "../ui/builders.js";
import { setActions } from "../ui/dom.js";
import { drawPage, stat } from "../ui/shell.js";
import { moneyReportCard } from "./cashbook.js";

export function downloadCSV(kind, range) {
  if (!Object.prototype.hasOwnProperty.call(CSV_FILES, kind)) return;
  const blob = new Blob([csvOf(kind, csvRecords(state, kind), range)], { type: "text/csv;charset=utf-8" });
  downloadBlob(blob, csvFileName(kind, range));
}

// "CSV Export": the sales of the period the reports page shows.
export function exportCSV() {
  downloadCSV("sales", reportRange());
}

// The page's period; it opens on the whole books, as the page always did.
export let reportChoice = { period: "all", from: "", to: "" };

// The period chosen, set whole (outside checks set it by name).
export function setReportChoiceValue(choice) {
  reportChoice = choice;
}

const REPORT_IDS = { period: "reportPeriod", from: "reportFrom", to: "reportTo" };

// What the page last drew, for the chart's tap line.
let lastReport = null;

export function reportRange(choice = reportChoice, todayText = today()) {
  return periodRange(choice.period, todayText, choice.from, choice.to);
}

export function changeText(p) {
  if (p === null) return "";
  const r = wholePercent(p);
  if (r === 0) return "= ০%";
  return (r > 0 ? "▲ " : "▼ ") + countText(Math.abs(r)) + "%";
}

// The arrow beside a figure; `higherIsBetter` colours it, the arrow itself
// always points the way the figure went.
// What a period still in progress has none of yet is said in words: a
// morning before the first sale is no fall of a hundred percent.
const NONE_YET = { sales: "এখনো বিক্রয় নেই", salesCount: "এখনো বিক্রয় নেই", logs: "এখনো লগ ক্রয় নেই" };

function changeMark(data, key, higherIsBetter = true) {
  if (!data.previous) return "";
  if (data.inProgress && num(data.figures[key]) === 0 && num(data.previous[key]) !== 0) {
    return html` <span class="change same" data-change="${key}">${NONE_YET[key] || "এখনো নেই"}</span>`;
  }
  const p = changePercent(data.figures[key], data.previous[key]);
  if (p === null) return "";
  const r = wholePercent(p);
  const kind = r === 0 ? "same" : (r > 0) === higherIsBetter ? "good" : "bad";
  return html` <span class="change ${kind}" data-change="${key}">${changeText(p)}</span>`;
}

function changeLine(data, label, key, value, higherIsBetter = true) {
  return html`<div class="reportline"><span>${label}</span><b>${value}${changeMark(data, key, higherIsBetter)}</b></div>`;
}

// Month names of one style, short on the axis and whole in the heading:
// the locale's own short names mix cut and whole words.
const MONTHS = [
  ["জানু", "জানুয়ারি"],
  ["ফেব্রু", "ফেব্রুয়ারি"],
  ["মার্চ", "মার্চ"],
  ["এপ্রিল", "এপ্রিল"],
  ["মে", "মে"],
  ["জুন", "জুন"],
  ["জুলাই", "জুলাই"],
  ["আগস্ট", "আগস্ট"],
  ["সেপ্টে", "সেপ্টেম্বর"],
  ["অক্টো", "অক্টোবর"],
  ["নভে", "নভেম্বর"],
  ["ডিসে", "ডিসেম্বর"],
];

function monthName(key, long = false) {
  const m = Number(key.slice(5, 7)) - 1;
  const names = MONTHS[m] || ["", ""];
  return long ? names[1] + " " + Number(key.slice(0, 4)).toLocaleString("bn-BD", { useGrouping: false }) : names[0];
}

// Axis steps of 1, 2, 2.5 or 5 times a power of ten, about four of them.
export function axisTicks(low, high) {
  if (high <= low) high = low + 1000;
  const rough = (high - low) / 4;
  const power = Math.pow(10, Math.floor(Math.log10(rough)));
  const step = [1, 2, 2.5, 5, 10].map((k) => k * power).find((s) => s >= rough);
  const ticks = [];
  for (let v = Math.floor(low / step) * step; v <= Math.ceil(high / step) * step + step / 2; v += step) ticks.push(Math.round(v * 100) / 100);
  return ticks;
}

const CHART_SERIES = [
  ["sales", "বিক্রয়", "chart-sales"],
  ["logs", "লগ ক্রয়", "chart-logs"],
  ["cost", "খরচ + মজুরি", "chart-cost"],
];

function monthSummary(m) {
  return monthName(m.key, true) + ": বিক্রয় " + money(m.sales) + " • লগ ক্রয় " + money(m.logs) + " • খরচ + মজুরি " + money(m.cost) + " • ফলাফল " + money(m.result);
}

// The chart as SVG from our own code: three bars and a result point a
// month, an axis and the patterns that tell the bars apart in black and
// white. A library would add far more script than this for one chart,
// and its drawing would have to be taught Bengali digits anyway. A narrow
// screen gets a narrower drawing, so its letters stay readable.
function reportChart(months, narrow) {
  const W = narrow ? 380 : 640;
  const H = narrow ? 300 : 300;
  const font = narrow ? 11 : 13;
  const left = narrow ? 64 : 84;
  const right = 8;
  const top = 10;
  const bottom = narrow ? 46 : 30;
  const values = months.flatMap((m) => [m.sales, m.logs, m.cost, m.result]);
  const ticks = axisTicks(Math.min(0, ...values), Math.max(0, ...values));
  const low = ticks[0];
  const high = ticks[ticks.length - 1];
  const ph = H - top - bottom;
  const y = (v) => top + ((high - v) / (high - low)) * ph;
  const gw = (W - left - right) / 12;
  const bw = gw * 0.24;
  const f1 = (v) => Math.round(v * 10) / 10;
  const zero = f1(y(0));
  const centre = (i) => left + gw * i + gw / 2;
  const grid = ticks.map(
    (t) => html`<line class="chart-grid" x1="${left}" x2="${W - right}" y1="${f1(y(t))}" y2="${f1(y(t))}"/><text class="chart-axis" x="${left - 5}" y="${f1(y(t) + font / 3)}" text-anchor="end">${countText(t)}</text>`
  );
  const groups = months.map((m, i) => {
    const bars = CHART_SERIES.map(([key, , cls], k) => {
      const v = m[key];
      const x = f1(left + gw * i + gw * 0.14 + k * bw);
      const yv = f1(y(v));
      return html`<rect class="${cls}" data-series="${key}" data-value="${v}" x="${x}" y="${Math.min(yv, zero)}" width="${f1(bw)}" height="${f1(Math.abs(zero - yv))}"/>`;
    });
    const label = narrow
      ? html`<text class="chart-axis" transform="translate(${f1(centre(i))} ${H - bottom + 12}) rotate(-40)" text-anchor="end">${monthName(m.key)}</text>`
      : html`<text class="chart-axis" x="${f1(centre(i))}" y="${H - bottom + 18}" text-anchor="middle">${monthName(m.key)}</text>`;
    return html`<g class="chart-month" data-chart-month="${i}"><title>${monthSummary(m)}</title><rect class="chart-hit" x="${f1(left + gw * i)}" y="${top}" width="${f1(gw)}" height="${H - top}"/>${bars}${label}</g>`;
  });
  const points = months.map((m, i) => f1(centre(i)) + "," + f1(y(m.result))).join(" ");
  const dots = months.map((m, i) => html`<circle class="chart-result-dot" data-value="${m.result}" cx="${f1(centre(i))}" cy="${f1(y(m.result))}" r="3"/>`);
  const defs = raw(
    '<defs><pattern id="chartHatch" width="6" height="6" patternUnits="userSpaceOnUse" patternTransform="rotate(45)"><rect class="chart-pat-logs" width="6" height="6"/><line class="chart-pat-line" x1="1" y1="0" x2="1" y2="6"/></pattern>' +
      '<pattern id="chartDots" width="5" height="5" patternUnits="userSpaceOnUse"><rect class="chart-pat-cost" width="5" height="5"/><circle class="chart-pat-dot" cx="2.5" cy="2.5" r="1.2"/></pattern></defs>'
  );
  return html`<svg class="report-chart${narrow ? " narrow" : ""}" viewBox="0 0 ${W} ${H}" role="img" aria-label="বারো মাসের বিক্রয়, লগ ক্রয়, খরচ ও ফলাফল" style="font-size:${font}px">${defs}${grid}<line class="chart-zero" x1="${left}" x2="${W - right}" y1="${zero}" y2="${zero}"/>${groups}<polyline class="chart-result" points="${points}"/>${dots}</svg>`;
}

function chartLegend() {
  const swatch = (cls) => html`<svg class="legend-swatch" viewBox="0 0 14 14"><rect class="${cls}" width="14" height="14"/></svg>`;
  return html`<div class="chart-legend">${CHART_SERIES.map(([, label, cls]) => html`<span>${swatch(cls)}${label}</span>`)}<span><svg class="legend-swatch" viewBox="0 0 14 14"><line class="chart-result" x1="0" y1="7" x2="14" y2="7"/><circle class="chart-result-dot" cx="7" cy="7" r="3"/></svg>ফলাফল (রেখা)</span></div>`;
}

// The month's figures in the line under the chart, for a tap where no
// pointer hovers.
export function showChartMonth(index) {
  const m = lastReport && lastReport.months[Number(index)];
  const line = document.getElementById("chartInfo");
  if (!m || !line) return;
  line.textContent = monthSummary(m);
  for (const g of document.querySelectorAll("[data-chart-month]")) g.classList.toggle("picked", g.getAttribute("data-chart-month") === String(index));
}

// Two bars for the two results, the width the share of the largest figure;
// a loss is red and hatched, never green.
function resultBar(label, value, scale) {
  const width = scale > 0 ? Math.min(100, (Math.abs(value) / scale) * 100) : 0;
  return html`<div class="result-bar ${value < 0 ? "loss" : "gain"}"><span>${label}: ${money(value)}${value < 0 ? " (লোকসান)" : ""}</span><div class="bar"><i style="width:${width.toFixed(1)}%"></i></div></div>`;
}

function rankTable(title, rank, columns, nameHead) {
  const cells = [[nameHead, (r) => (r.total ? html`<b>${r.name}</b>` : r.name)], ...columns.map(([head, cell]) => [head, (r) => (r.total ? html`<b>${cell(r)}</b>` : cell(r))])];
  const rows = rank.rows.map((r) => ({ ...r }));
  if (rank.rest) rows.push({ ...rank.rest, name: "অন্যান্য " + countText(rank.rest.count) + " টি" });
  if (rank.size) rows.push({ ...rank.total, name: "মোট", total: true });
  return html`<div class="card report-rank"><h3>${title}</h3>${rank.size ? recordTable(cells, rows, null, title) : html`<div class="empty">এই সময়ে কিছু নেই</div>`}</div>`;
}

// The figures of a period are kept until the books change or the day does:
// the whole books (the page's first view) read every record, so a page
// opened again, or drawn again with nothing changed, reads none.
let reportMemo = null;

function keptReportData(range) {
  const day = today();
  const m = reportMemo;
  if (m && m.doc === state && m.version === booksVersion && m.day === day && m.kind === range.kind && m.from === range.from && m.to === range.to) return m.data;
  const data = reportData(state, range, day);
  reportMemo = { doc: state, version: booksVersion, day, kind: range.kind, from: range.from, to: range.to, data, moneyCard: null };
  return data;
}

// The money card reads every movement of the period: kept with the figures.
function keptMoneyCard(data) {
  const m = reportMemo;
  if (!m || m.data !== data) return moneyReportCard(data.range);
  if (m.moneyCard === null) m.moneyCard = String(moneyReportCard(data.range));
  return raw(m.moneyCard);
}

export function renderReports(c) {
  setActions(
    html`<button class="secondary" id="csvBtn">CSV Export</button><button class="secondary" data-print-report>প্রিন্ট</button><button class="secondary" data-csv="logs">লগ ক্রয় CSV</button><button class="secondary" data-csv="expenses">খরচ CSV</button><button class="secondary" data-csv="wages">মজুরি CSV</button><button class="secondary" data-csv="payments">লেনদেন CSV</button>`
  );
  const data = keptReportData(reportRange());
  lastReport = data;
  const f = data.figures;
  const label = periodLabel(data.range);
  const millName = (state.settings && state.settings.businessName) || DEFAULT_NAME;
  const narrow = typeof window.matchMedia === "function" && window.matchMedia("(max-width: 720px)").matches;
  const scale = Math.max(Math.abs(f.result), Math.abs(f.margin), f.sales);
  const duesNote = data.range.to ? "বাকি: সময়ের শেষ দিনে যা ছিল" : "বাকি: আজ পর্যন্ত";
  const unpriced = f.unpricedSales
    ? " স্টকে আর না থাকা কাঠের " + countText(f.unpricedSales) + " টি বিক্রয়ের ক্রয়মূল্য ধরা হয়েছে বিক্রয়মূল্যের সমান, তাতে কোনো লাভ ধরা হয়নি।"
    : "";
  const volume = (r) => cft(roundCft(r.cft));
  const amount = (r) => money(roundMoney(r.amount));
  c.innerHTML = html`<div class="reportpage">
<div class="report-print-head"><b>${millName}</b><span>রিপোর্ট</span><span>${label}</span></div>
<div class="report-tools">${periodChooser(reportChoice, REPORT_IDS)}<span class="report-period">${label}${data.before ? html` • তুলনা: ${periodLabel(data.before)}` : ""}</span></div>
<div class="grid g3">${stat("মোট বিক্রয়", money(f.sales), html`চালান ${countText(f.salesCount)}${changeMark(data, "sales")}`, "var(--purple)")}${stat("গাছ/লগ ক্রয়", money(f.logs), html`লট ${countText(f.logCount)}${changeMark(data, "logs", false)}`, "var(--pink)")}${stat("খরচ + মজুরি", money(f.cost), html`অপারেশন খরচ${changeMark(data, "cost", false)}`, "var(--gold)")}</div>
<div class="grid g2" style="margin-top:10px"><div class="card"><h3>চেরাই রিকভারি</h3>${changeLine(data, "মোট ইনপুট লগ", "input", cft(f.input))}${changeLine(data, "প্রস্তুত কাঠ আউটপুট", "output", cft(f.output))}${changeLine(data, "রিকভারি", "recovery", bnDigits(recoveryText(f.recovery)))}${changeLine(data, "বর্জ্য/করাত", "waste", cft(f.waste), false)}${changeLine(data, "ব্যাচ", "batches", countText(f.batches))}</div><div class="card"><h3>লাভ/বাকি সারাংশ</h3>${changeLine(data, "আনুমানিক ফলাফল", "result", money(f.result))}${changeLine(data, "গ্রাহকের বাকি", "customerDue", dueText(f.customerDue), false)}${changeLine(data, "সাপ্লায়ার বাকি", "supplierDue", dueText(f.supplierDue), false)}${changeLine(data, "শ্রমিক বাকি", "workerDue", dueText(f.workerDue), false)}<div class="small muted">${duesNote}</div></div></div>
<div class="card report-result" style="margin-top:10px"><h3>ফলাফল: দুই হিসাব</h3>${changeLine(data, "বিক্রয়", "sales", money(f.sales))}${changeLine(data, "বিক্রীত কাঠের ক্রয়মূল্য", "soldCost", money(f.soldCost), false)}${changeLine(data, "খরচ", "expenses", money(f.expenses), false)}${changeLine(data, "মজুরি", "wages", money(f.wages), false)}${changeLine(data, "বিক্রীত কাঠে লাভ", "margin", money(f.margin))}${resultBar("আনুমানিক ফলাফল", f.result, scale)}${resultBar("বিক্রীত কাঠে লাভ", f.margin, scale)}<p class="small muted report-note">আনুমানিক ফলাফল = বিক্রয় − সব গাছ/লগ ক্রয় − খরচ − মজুরি; মজুদের জন্য কেনা লগও এতে খরচ। বিক্রীত কাঠে লাভ = বিক্রয় − বিক্রীত কাঠের ক্রয়মূল্য (প্রতিটি বিক্রয়ের ঘনফুট × সেই কাঠের বর্তমান কস্ট/ঘনফুট) − খরচ − মজুরি; খরচ ও মজুরি এই সময়ের সব হিসাব।${unpriced}</p></div>
${keptMoneyCard(data)}
${lotYieldCard(data.range)}
<div class="card report-chart-card" style="margin-top:10px"><h3>বারো মাস: ${monthName(data.months[0].key, true)} – ${monthName(data.months[11].key, true)}</h3>${chartLegend()}${reportChart(data.months, narrow)}<div class="small muted" id="chartInfo">মাসের উপর রাখুন বা ট্যাপ করুন: সেই মাসের হিসাব এখানে</div></div>
<div class="report-ranks" style="margin-top:10px">${rankTable("শীর্ষ ১০ গ্রাহক (বিক্রয়)", data.customers, [["চালান", (r) => countText(r.sales)], ["ঘনফুট", volume], ["বিক্রয়", amount], ["বাকি (এখন)", (r) => dueText(roundMoney(r.due))]], "গ্রাহক")}${rankTable("শীর্ষ ১০ কাঠ (বিক্রীত ঘনফুট)", data.items, [["ঘনফুট", volume], ["পিস", (r) => pcs(r.pieces)], ["বিক্রয়", amount]], "কাঠ")}${rankTable("সাপ্লায়ার (লগ ক্রয়)", data.suppliers, [["লট", (r) => countText(r.lots)], ["ঘনফুট", volume], ["ক্রয়", amount], ["বাকি (এখন)", (r) => dueText(roundMoney(r.due))]], "সাপ্লায়ার")}</div>
</div>`;
}

// Which logs pay: recovery and cost per sawn cft of the period's batches,
// by the wood and by the supplier of the lots they drew from.
function lotYieldCard(range) {
  const columns = [
    ["", (g) => html`<b>${g.name}</b>`],
    ["চেরাই লগ", (g) => cft(g.sawn), "num"],
    ["আউটপুট", (g) => cft(g.output), "num"],
    ["রিকভারি", (g) => bnDigits(g.recovery) + "%", "num"],
    ["প্রতি চেরাই ঘনফুটের খরচ", (g) => (g.output > 0 ? money(g.costPerCft) : "—"), "num"],
  ];
  const table = (title, key, head) => {
    const rows = yieldBy(state, key, range.from || "", range.to || "");
    return html`<div class="card"><h3>${title}</h3>${rows.length ? recordTable([[head, columns[0][1]], ...columns.slice(1)], rows) : html`<div class="empty">এই সময়ে লট থেকে কোনো চেরাই নেই</div>`}</div>`;
  };
  return html`<div class="grid g2 lot-yield" style="margin-top:10px">${table("লটের রিকভারি ও খরচ: কাঠ অনুযায়ী", "wood", "কাঠ")}${table("লটের রিকভারি ও খরচ: সাপ্লায়ার অনুযায়ী", "supplier", "সাপ্লায়ার")}</div>`;
}

// A new period redraws the page; the field that was in use keeps the focus.
// A date field is redrawn only once typing pauses: a typed year is a whole
// date after its first digit, and a redraw then would put the next digits
// into another part of the field.
const REPORT_DATE_PAUSE_MS = 700;

export let reportDateTimer = null;

export function setReportChoice(key, value) {
  reportChoice = { ...reportChoice, [key]: value };
  clearTimeout(reportDateTimer);
  reportDateTimer = null;
  if (key === "period") redrawReport(key);
  else reportDateTimer = setTimeout(() => redrawReport(key), REPORT_DATE_PAUSE_MS);
}

function redrawReport(key) {
  reportDateTimer = null;
  if (current !== "reports") return;
  drawPage();
  const el = document.getElementById(REPORT_IDS[key]);
  if (el && typeof el.focus === "function") el.focus();
}
