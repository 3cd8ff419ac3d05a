// The tally editor: rows of girth, length, count and deduction typed as
// the tape is read in the yard, each row's cft and the totals shown as
// they are typed. A dialog embeds it with `tallyEditor` (the markup, with
// a hidden input carrying the rows as JSON under the given name) and
// `bindTallyEditor` once the markup is in the page.
//
// The keyboard alone: a log is its digits and two Enters. Enter moves to
// the next of the row's main boxes (girth, length) and, after the length,
// opens the next row; Enter in an empty new row leaves the tally for the
// field after it. The boxes a log rarely needs (সুতা, the length's inches,
// the count, the deduction) are reached with Tab; a new row takes the
// count 1 and the row above's deduction.

import { bnDigits, cft, html, num, raw } from "../core/format.js";
import { GIRTH_METHODS, GIRTH_UNITS, girthInches, girthParts, girthsPerRow, lengthParts, rowProblem, tallyMethod, tallyTotals, tallyUnit } from "../rules/tally.js";
import { $, $$ } from "./dom.js";

const blank = (v) => (v === 0 || v === "0" ? "" : v);

function partsLabel(unit) {
  return unit === "feet" ? ["ফুট", "ইঞ্চি"] : ["ইঞ্চি", "সুতা"];
}

function girthHeads(method, unit) {
  const [whole, part] = partsLabel(unit);
  const k = girthsPerRow(method);
  const names = k === 3 ? ["গোড়া", "মাঝ", "আগা"] : ["বেড়"];
  return names.map((n) => html`<th scope="col" colspan="2" class="tally-girth">${n} (${whole}/${part})</th>`);
}

function inputCell(kind, value, label, main, extra = "") {
  return html`<td><input type="number" inputmode="decimal" min="0" step="any" data-t="${kind}"${main ? raw(' data-main="1"') : ""} value="${value}" aria-label="${label}"${raw(extra)}></td>`;
}

function rowMarkup(row, i, method, unit) {
  const r = row || {};
  const k = girthsPerRow(method);
  const girths = Array.isArray(r.girthIn) ? r.girthIn : [];
  const [whole, part] = partsLabel(unit);
  const n = bnDigits(i + 1);
  const where = ["গোড়ার বেড়", "মাঝের বেড়", "আগার বেড়"];
  const cells = [];
  for (let g = 0; g < k; g++) {
    const [w, p] = girths[g] ? girthParts(unit, girths[g]) : ["", ""];
    const name = k === 3 ? where[g] : "বেড়";
    cells.push(inputCell("g" + g + "w", blank(w), "সারি " + n + " " + name + " " + whole, true));
    cells.push(inputCell("g" + g + "p", blank(p), "সারি " + n + " " + name + " " + part, false, ' class="tally-part"'));
  }
  const [lf, li] = r.lengthIn ? lengthParts(r.lengthIn) : ["", ""];
  cells.push(inputCell("lf", blank(lf), "সারি " + n + " লম্বা ফুট", true));
  cells.push(inputCell("li", blank(li), "সারি " + n + " লম্বা ইঞ্চি", false, ' class="tally-part"'));
  cells.push(inputCell("n", r.count == null ? 1 : r.count, "সারি " + n + " লগের সংখ্যা", false, ' step="1"'));
  cells.push(inputCell("d", blank(r.deductIn == null ? 0 : r.deductIn), "সারি " + n + " বাদ (ইঞ্চি)", false));
  return html`<tr data-row="${i}"><th scope="row">${n}</th>${cells}<td class="num" data-t="cft">—</td><td><button type="button" class="secondary tally-del" aria-label="সারি ${n} মুছুন" data-tally-del>✕</button></td></tr>`;
}

function bodyMarkup(rows, method, unit) {
  const list = rows.length ? rows : [{}];
  return html`${list.map((r, i) => rowMarkup(r, i, method, unit))}`;
}

const optionList = (pairs, chosen) => pairs.map(([v, t]) => html`<option value="${v}"${v === chosen ? raw(" selected") : ""}>${t}</option>`);

// The editor's markup for `tally` (a kept tally, or null for a new one).
// `name` is the hidden input that carries the rows with the form.
export function tallyEditor(tally, name = "tally", title = "লগের মাপ (ফিতার হিসাব)") {
  const method = tallyMethod(tally);
  const unit = tallyUnit(tally);
  const rows = tally && Array.isArray(tally.rows) ? tally.rows : [];
  return html`<fieldset class="full tally-box" data-tally="${name}"><legend>${title}</legend>
<div class="tally-choices"><label>পদ্ধতি <select data-tally-method>${optionList(GIRTH_METHODS, method)}</select></label> <label>বেড়ের মাপ <select data-tally-unit>${optionList(GIRTH_UNITS, unit)}</select></label></div>
<div class="tablewrap tally-wrap" role="region" aria-label="${title}" tabindex="0"><table class="tally-table"><thead><tr><th scope="col">#</th>${girthHeads(method, unit)}<th scope="col" colspan="2">লম্বা (ফুট/ইঞ্চি)</th><th scope="col">সংখ্যা</th><th scope="col">বাদ (ইঞ্চি)</th><th scope="col" class="num">ঘনফুট</th><th scope="col"><span class="sr-only">মুছুন</span></th></tr></thead><tbody>${bodyMarkup(rows, method, unit)}</tbody></table></div>
<div class="tally-foot"><button type="button" class="secondary" data-tally-add>+ সারি</button> <span class="tally-total" data-tally-total aria-live="polite"></span></div>
<p class="small tally-problem" data-tally-problem role="status"></p>
<input type="hidden" name="${name}" value="">
</fieldset>`;
}

function rowValues(tr, method, unit) {
  const v = (t) => {
    const el = $('[data-t="' + t + '"]', tr);
    return el ? el.value.trim() : "";
  };
  const k = girthsPerRow(method);
  const girthIn = [];
  let empty = v("lf") === "" && v("li") === "";
  for (let g = 0; g < k; g++) {
    if (v("g" + g + "w") !== "" || v("g" + g + "p") !== "") empty = false;
    girthIn.push(girthInches(unit, v("g" + g + "w"), v("g" + g + "p")));
  }
  const row = { girthIn, lengthIn: num(v("lf")) * 12 + num(v("li")), count: v("n") === "" ? 0 : num(v("n")), deductIn: num(v("d")) };
  return { row, empty };
}

// The tally the editor holds now: the rows with anything typed in them.
export function readTallyEditor(box) {
  const method = $("[data-tally-method]", box).value === "three" ? "three" : "middle";
  const unit = $("[data-tally-unit]", box).value === "feet" ? "feet" : "suta";
  const rows = [];
  for (const tr of $$("tbody tr", box)) {
    const { row, empty } = rowValues(tr, method, unit);
    if (!empty) rows.push(row);
  }
  return { method, unit, rows };
}

// Binds the editor inside `root`. `onChange(totals, tally)` hears every
// change with the tally's totals (null when no row is typed), so the
// dialog can fill its count and cft. The editor's own handlers live on its
// box, which goes with the dialog.
export function bindTallyEditor(root, onChange = () => {}) {
  const box = $("[data-tally]", root);
  if (!box) return null;
  const hidden = $('input[type="hidden"]', box);
  const body = $("tbody", box);
  const method = () => ($("[data-tally-method]", box).value === "three" ? "three" : "middle");
  const unit = () => ($("[data-tally-unit]", box).value === "feet" ? "feet" : "suta");

  function refresh() {
    const m = method();
    const u = unit();
    const typed = [];
    let problem = "";
    $$("tbody tr", box).forEach((tr) => {
      const { row, empty } = rowValues(tr, m, u);
      const cell = $('[data-t="cft"]', tr);
      if (empty) {
        cell.textContent = "—";
        return;
      }
      const p = rowProblem(row, m, typed.length);
      typed.push(row);
      if (p) {
        if (!problem) problem = p;
        cell.textContent = "!";
        return;
      }
      cell.textContent = String(cft(tallyTotals({ method: m, rows: [row] }).cft));
    });
    const tally = { method: m, unit: u, rows: typed };
    hidden.value = typed.length ? JSON.stringify(tally) : "";
    const totals = typed.length && !problem ? tallyTotals(tally) : null;
    $("[data-tally-total]", box).textContent = typed.length ? "মোট: " + bnDigits(typed.reduce((t, r) => t + num(r.count), 0)) + " লগ • " + (totals ? cft(totals.cft) : "—") : "";
    $("[data-tally-problem]", box).textContent = problem;
    onChange(typed.length ? totals || { logs: 0, cft: 0, problem } : null, tally);
  }

  function renumber() {
    $$("tbody tr", box).forEach((tr, i) => {
      tr.dataset.row = String(i);
      tr.querySelector("th").textContent = bnDigits(i + 1);
    });
  }

  function addRow(focus = true) {
    const rows = $$("tbody tr", box);
    const last = rows[rows.length - 1];
    const deduct = last ? $('[data-t="d"]', last).value : "";
    body.insertAdjacentHTML("beforeend", String(rowMarkup({ deductIn: num(deduct) }, rows.length, method(), unit())));
    const tr = body.lastElementChild;
    // The labels carry the row's number; a moved row's number follows.
    if (focus) $("[data-main]", tr).focus();
    return tr;
  }

  function redrawHead(m, u) {
    const head = $("thead tr", box);
    for (const th of $$(".tally-girth", head)) th.remove();
    head.children[0].insertAdjacentHTML("afterend", String(html`${girthHeads(m, u)}`));
  }

  function redraw() {
    const kept = readTallyEditor(box);
    body.innerHTML = String(bodyMarkup(kept.rows, kept.method, kept.unit));
    redrawHead(kept.method, kept.unit);
    refresh();
  }

  // The field after the tally in the dialog: where Enter goes when the
  // tally is done.
  function leave() {
    const form = box.closest("form") || document;
    const all = $$("input:not([type=hidden]):not([type=file]), select, textarea, button", form);
    const after = all.find((el) => !box.contains(el) && box.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING);
    if (!after) return;
    after.focus();
    // As Tab does: what is typed next replaces the field's value.
    if (after.tagName === "INPUT" && typeof after.select === "function") after.select();
  }

  box.addEventListener("input", (e) => {
    if (e.target.matches("[data-tally-method], [data-tally-unit]")) return;
    refresh();
  });
  box.addEventListener("change", (e) => {
    if (e.target.matches("[data-tally-method]")) redraw();
    else if (e.target.matches("[data-tally-unit]")) {
      // The girths typed stand for inches in the unit they were typed in.
      const before = e.target.value === "feet" ? "suta" : "feet";
      const m = method();
      const rows = $$("tbody tr", box).map((tr) => rowValues(tr, m, before));
      body.innerHTML = String(bodyMarkup(rows.filter((r) => !r.empty).map((r) => r.row), m, unit()));
      redrawHead(m, unit());
      refresh();
    }
  });
  box.addEventListener("click", (e) => {
    const del = e.target.closest("[data-tally-del]");
    if (del) {
      const tr = del.closest("tr");
      const next = tr.nextElementSibling || tr.previousElementSibling;
      tr.remove();
      if (!$("tbody tr", box)) addRow(false);
      renumber();
      refresh();
      const target = next && next.isConnected ? $("[data-main]", next) : $("tbody [data-main]", box);
      if (target) target.focus();
      return;
    }
    if (e.target.closest("[data-tally-add]")) addRow();
  });
  box.addEventListener("keydown", (e) => {
    if (e.key !== "Enter" || e.shiftKey || e.altKey || e.ctrlKey || e.metaKey) return;
    const input = e.target.closest("tbody input");
    if (!input) return;
    // Enter never sends the form from inside the tally.
    e.preventDefault();
    const tr = input.closest("tr");
    const { empty } = rowValues(tr, method(), unit());
    if (empty) {
      // An empty last row is where the owner stops: it goes, and so does he.
      if (!tr.nextElementSibling && $$("tbody tr", box).length > 1) {
        tr.remove();
        renumber();
        refresh();
      }
      leave();
      return;
    }
    const inputs = $$("input", tr);
    const mains = inputs.filter((el) => el.dataset.main);
    const at = inputs.indexOf(input);
    const nextMain = mains.find((el) => inputs.indexOf(el) > at);
    if (nextMain) {
      nextMain.focus();
      return;
    }
    const nextRow = tr.nextElementSibling;
    if (nextRow) $("[data-main]", nextRow).focus();
    else addRow();
  });
  refresh();
  return { refresh, box };
}
