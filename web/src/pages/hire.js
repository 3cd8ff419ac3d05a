// Sawing for hire (চেরাই সেবা): the page of jobs, the job dialog with the
// tally of the customer's logs, and the job card the customer takes home
// to check the mill's figure.

import { state } from "../core/app-state.js";
import { bnDigits, cft, fmtDate, html, money, num, raw, today } from "../core/format.js";
import { amountInWords } from "../core/words.js";
import { HIRE_EXTRAS, applyHireJob, defaultHireRate, editHireJob, figureHireJob, findHireJob } from "../rules/hire.js";
import { formValues, isCancelled } from "../rules/records.js";
import { girthParts, lengthParts, readTally, tallyMethod, tallyTotals, tallyUnit } from "../rules/tally.js";
import { field, rowButton, selectField, woodField } from "../ui/builders.js";
import { cancelledRowClass, correctionButtons } from "../ui/corrections.js";
import { modal } from "../ui/dialogs.js";
import { $, setActions } from "../ui/dom.js";
import { drawList } from "../ui/lists.js";
import { moneyChooser } from "../ui/money-fields.js";
import { letterhead, printDocument, printInWindow } from "../ui/print.js";
import { resolvedLogo } from "../ui/shell.js";
import { bindTallyEditor, tallyEditor } from "../ui/tally.js";

const WALK_IN = "বাইরের ক্রেতা (নিচে নাম ও ফোন)";

export function renderHire(c) {
  setActions(html`<button class="primary" id="addHire">+ নতুন চেরাই সেবা</button>`);
  drawList(c, "hireJobs", Array.isArray(state.hireJobs) ? state.hireJobs : [], {
    columns: [
      ["জব কার্ড", (j) => html`<b>${j.invoice}</b>`],
      ["তারিখ", (j) => fmtDate(j.date)],
      ["গ্রাহক", (j) => (j.walkIn ? html`${j.customer} <span class="small">(${j.phone})</span>` : j.customer), "wrap"],
      ["কাঠ", (j) => j.wood, "wrap"],
      ["লগ", (j) => bnDigits(num(j.logs)), "num"],
      ["ঘনফুট", (j) => cft(j.cft), "num"],
      ["দর", (j) => money(j.rate), "num"],
      ["মোট", (j) => html`<b>${money(j.total)}</b>`, "num"],
      ["বাকি", (j) => money(j.due), "num"],
      ["অ্যাকশন", (j) => correctionButtons(j, { lead: rowButton("secondary", "data-print-hire", j.id, "জব কার্ড"), edit: "data-edit-hire", cancel: "data-cancel-hire", del: "data-del-hire" }), "act"],
    ],
    rowClass: cancelledRowClass,
  });
}

function hireLiveMarkup(f) {
  return html`<span>চেরাই <b>${cft(f.cft)} × ${money(f.rate)} = ${money(f.charge)}</b></span><span>মোট <b>${money(f.total)}</b></span><span>নগদ <b>${money(f.paid)}</b></span><span>বাকি <b>${money(f.due)}</b></span>`;
}

// The job dialog: a new job, or with an id the recorded job filled in.
export function hireForm(id) {
  const old = id ? findHireJob(state, id) : null;
  if (id && (!old || isCancelled(old))) return;
  const j = old || { date: today(), customer: "", walkIn: false, wood: "", logs: 0, cft: 0, rate: defaultHireRate(state), blade: 0, loading: 0, carrying: 0, paid: 0, note: "" };
  const customers = [["", WALK_IN], ...state.customers.filter((c) => c && typeof c === "object").map((c) => [c.name, c.name])];
  const chosen = old ? (old.walkIn ? "" : old.customer) : state.customers.length ? state.customers[0].name : "";
  const body = html`${old ? field("জব কার্ড", "invoice", old.invoice) : ""}${field("তারিখ", "date", j.date, "date")}${selectField("গ্রাহক", "customer", customers, chosen)}${field(
    "বাইরের ক্রেতার নাম",
    "walkInName",
    old && old.walkIn ? old.customer : ""
  )}${field("বাইরের ক্রেতার ফোন", "walkInPhone", old && old.walkIn ? old.phone : "", "tel")}${woodField(j.wood)}${field("লগ সংখ্যা", "logs", j.logs, "number", "", { id: "hireLogs" })}${field("মোট ঘনফুট", "cft", j.cft, "number", "", { id: "hireCft" })}${tallyEditor(
    j.tally || null,
    "tally",
    "গ্রাহকের লগের মাপ (ফিতার হিসাব)"
  )}${field("চেরাইয়ের দর/ঘনফুট", "rate", j.rate, "number")}${HIRE_EXTRAS.map(([key, label]) => field(label, key, num(j[key]), "number"))}${field(
    "নগদ/পরিশোধ",
    "paid",
    j.paid,
    "number"
  )}${moneyChooser(state, "hire", old)}${field("নোট", "note", j.note, "text", "full")}<div class="notice full sale-live" id="hireLive" aria-live="polite"></div>`;
  const form = $("#modalForm");
  const showLine = () => {
    const out = $("#hireLive");
    if (!out) return;
    try {
      out.innerHTML = String(hireLiveMarkup(figureHireJob(state, formValues(new FormData(form)))));
    } catch (err) {
      out.textContent = err.message;
    }
  };
  modal(
    old ? "চেরাই সেবা সম্পাদনা" : "নতুন চেরাই সেবা",
    body,
    (data, books) => {
      const values = formValues(data);
      return old ? editHireJob(books, old.id, values) : applyHireJob(books, values);
    },
    () => showLine()
  );
  bindTallyEditor($("#modalBody"), (totals) => {
    const count = $("#hireLogs");
    const volume = $("#hireCft");
    count.readOnly = volume.readOnly = !!totals;
    if (totals) {
      count.value = String(totals.logs);
      volume.value = String(totals.cft);
    }
    showLine();
  });
  // "=" in the cash field takes the whole charge, as in the sale dialog.
  form.onkeydown = (event) => {
    if (event.key !== "=" || !event.target || event.target.name !== "paid") return;
    event.preventDefault();
    event.target.value = String(figureHireJob(state, formValues(new FormData(form))).total);
    showLine();
  };
  showLine();
}

const CARD_STYLE =
  "body{padding:30px}" +
  ".head{gap:16px;padding-bottom:14px;margin-bottom:18px}" +
  ".head img{width:84px;height:84px;border-radius:12px}" +
  "h2{margin:0 0 5px}.head p{margin:2px 0;font-size:12px}" +
  "table{width:100%;border-collapse:collapse}table+table{margin-top:12px}" +
  "th,td{border:1px solid #bbb;padding:6px;font-size:12px}th{text-align:left;background:#f5f5f5}" +
  "td.num,th.num{text-align:right}.sums{width:60%;margin-left:auto}.sums th{width:50%}" +
  ".words{margin-top:12px;font-size:13px}" +
  ".signs{display:flex;justify-content:space-between;margin-top:56px}" +
  ".signs div{width:38%;border-top:1px solid #222;padding-top:6px;text-align:center;font-size:12px}";

function girthText(unit, inches) {
  const [whole, part] = girthParts(unit, inches);
  return unit === "feet" ? bnDigits(whole) + "′ " + bnDigits(part) + "″" : bnDigits(whole) + "″ " + bnDigits(part) + " সুতা";
}

function tallyTable(tally) {
  const t = readTally(tally);
  if (!t) return "";
  const unit = tallyUnit(tally);
  const totals = tallyTotals(t);
  const three = tallyMethod(t) === "three";
  return html`<table class="tally"><thead><tr><th>#</th><th>বেড়${three ? " (তিন বেড়ের গড়)" : ""}</th><th>লম্বা</th><th class="num">সংখ্যা</th><th class="num">বাদ (ইঞ্চি)</th><th class="num">প্রতি লগ</th><th class="num">ঘনফুট</th></tr></thead><tbody>${t.rows.map((row, i) => {
    const [ft, inch] = lengthParts(row.lengthIn);
    return html`<tr><td>${bnDigits(i + 1)}</td><td>${row.girthIn.map((g) => girthText(unit, g)).join(" / ")}</td><td>${bnDigits(ft)}′ ${bnDigits(inch)}″</td><td class="num">${bnDigits(row.count)}</td><td class="num">${bnDigits(row.deductIn)}</td><td class="num">${cft(totals.rows[i].logCft)}</td><td class="num">${cft(totals.rows[i].cft)}</td></tr>`;
  })}</tbody><tfoot><tr><th colspan="3">মোট</th><th class="num">${bnDigits(totals.logs)}</th><th></th><th></th><th class="num">${cft(totals.cft)}</th></tr></tfoot></table>`;
}

// The job card: the tally, the total cft, the rate, the extras, the charge,
// paid and due, every figure the one the mill used.
export function jobCardDocument(job, settings, logo) {
  const s = settings || {};
  const head = [
    ["গ্রাহক", job.customer],
    ["ফোন", job.walkIn ? job.phone : (state.customers.find((c) => c && c.name === job.customer) || {}).phone || ""],
    ["তারিখ", fmtDate(job.date)],
    ["কাঠ", job.wood],
  ];
  const sums = [
    ["মোট ঘনফুট", cft(job.cft)],
    ["চেরাইয়ের দর", money(job.rate) + "/ঘনফুট"],
    ["চেরাই", money(job.charge)],
    ...HIRE_EXTRAS.filter(([key]) => num(job[key]) > 0).map(([key, label]) => [label, money(job[key])]),
    ["মোট", money(job.total)],
    ["পরিশোধ", money(job.paid)],
    ["বাকি", money(job.due)],
  ];
  const rows = (list, cls) => list.map(([h, v]) => html`<tr><th>${h}</th><td${cls ? raw(' class="num"') : ""}>${v}</td></tr>`);
  return printDocument(
    job.invoice,
    CARD_STYLE,
    html`${letterhead(logo, s.businessName, html`<p>${s.tagline}</p><p>${s.address}<br>${s.phone}</p>`)}<h3>চেরাই জব কার্ড ${job.invoice}</h3><table>${rows(head)}</table>${tallyTable(job.tally)}<table class="sums">${rows(
    sums,
    true
  )}</table><p class="words">কথায়: ${amountInWords(job.total)}</p><div class="signs"><div>গ্রাহকের স্বাক্ষর</div><div>মিলের স্বাক্ষর</div></div>`
  );
}

export function printJobCard(id) {
  const job = findHireJob(state, id);
  if (!job) return;
  printInWindow("width=760,height=820", jobCardDocument(job, state.settings, resolvedLogo()));
}
