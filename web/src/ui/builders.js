// The pieces every page is built from. Each returns Markup made through the
// `html` template, so document values inside them are always escaped.

import { state } from "../core/app-state.js";
import { Markup, fmtDate, html, raw } from "../core/format.js";
import { PERIOD_CHOICES } from "../core/periods.js";
import { woodChoices } from "../rules/operations.js";

// A record table in its frame: `columns` is a list of [header, cell, kind],
// where cell(row, index) gives the cell's value (text, a number or Markup)
// and the optional kind is a class of the column's cells: "num" for amounts
// and volumes (right-aligned, figures of one width), "act" for row buttons,
// "wrap" for a text that may take two lines. With no rows the table shows its
// header row alone. `rowClass(row)`, when given, gives a row's class (empty
// for none). `name` is what the table is called where it is a stop of its
// own (see tableFrame): the heading of the card it stands in.
export function recordTable(columns, rows, rowClass = null, name = "") {
  return tableFrame(html`<table>${tableHead(columns)}<tbody>${tableRows(columns, rows, 0, rowClass)}</tbody></table>`, name);
}

const FOCUSABLE = /<(?:button|input|select|textarea)\b|<a\s[^>]*\bhref=|\stabindex=/;

// A table's frame, which scrolls sideways on a phone. A table that holds
// nothing to focus is made a named stop of its own, so it can be scrolled
// from the keyboard; one with buttons in it is reached through them.
export function tableFrame(table, name = "", cls = "") {
  const still = !FOCUSABLE.test(String(table));
  return html`<div class="${cls ? "tablewrap " + cls : "tablewrap"}"${still ? html` tabindex="0" role="region" aria-label="${name || "তালিকা"}"` : ""}>${table}</div>`;
}

function columnClass(kind) {
  return kind ? html` class="${kind}"` : "";
}

export function tableHead(columns) {
  return html`<thead><tr>${columns.map(([head, , kind]) => html`<th${columnClass(kind)}>${head}</th>`)}</tr></thead>`;
}

// The rows alone; `first` is the index of the first row in the whole list,
// for rows added under those already drawn.
export function tableRows(columns, rows, first = 0, rowClass = null) {
  const list = Array.isArray(rows) ? rows : [];
  const cls = (row) => columnClass(rowClass ? rowClass(row) : "");
  return html`${list.map((row, i) => html`<tr${cls(row)}>${columns.map(([, cell, kind]) => html`<td${columnClass(kind)}>${kind === "wrap" ? wrapped(cell(row, first + i)) : cell(row, first + i)}</td>`)}</tr>`)}`;
}

// A name or note in a list row: on a wide screen it takes two lines at
// most, so a row stays as high as its buttons; a plain text cut short is
// whole in its tooltip (and on paper).
function wrapped(value) {
  return value instanceof Markup ? html`<span class="cell-text">${value}</span>` : html`<span class="cell-text" title="${value}">${value}</span>`;
}

// A grid of record cards; an empty list leaves the grid empty.
export function cardGrid(rows, card) {
  const list = Array.isArray(rows) ? rows : [];
  return html`<div class="cards-list">${list.map((row, i) => card(row, i))}</div>`;
}

// A pill label: kind "ok" for a good state, "warn" for one that needs a look.
export function tag(text, kind) {
  return html`<span class="tag ${kind}">${text}</span>`;
}

// One row button: the attribute names the action, its value the record's id.
// The attribute name is fixed by the caller, never taken from the document.
export function rowButton(cls, attr, id, text) {
  return html`<button class="${cls}" ${raw(attr)}="${id}">${text}</button>`;
}

// The usual pair: edit, then delete. Without an edit attribute only the
// delete button is made.
export function rowButtons(editAttr, delAttr, id, editText = "সম্পাদনা", delText = "মুছুন") {
  return html`${editAttr ? html`${rowButton("secondary", editAttr, id, editText)} ` : ""}${rowButton("danger", delAttr, id, delText)}`;
}

// One label and its value on a line.
export function reportLine(label, value) {
  return html`<div class="reportline"><span>${label}</span><b>${value}</b></div>`;
}

// The chooser: a select of the periods and, for a custom period, the two
// date fields. `choice` is { period, from, to }; the ids are the list
// pages' unless a page passes its own.
export function periodChooser(choice, ids = { period: "listPeriod", from: "listFrom", to: "listTo" }) {
  const c = choice || {};
  const kind = c.period || "all";
  const custom = kind === "custom";
  return html`<label class="period-chooser"><span>সময়</span><select id="${ids.period}" aria-label="সময়">${PERIOD_CHOICES.map(
    ([value, label]) => html`<option value="${value}"${value === kind ? raw(" selected") : ""}>${label}</option>`
  )}</select></label><span class="period-custom"${custom ? "" : raw(" hidden")}>${dateInput(ids.from, c.from, ' aria-label="শুরু"')} ${dateInput(ids.to, c.to, ' aria-label="শেষ"')}</span>`;
}

export const PICTURE_PLACEHOLDER = "sawmill-icon.svg";

// Each field's label is tied to its control by an id, so a screen reader
// names the control by its visible label.
let fieldSerial = 0;

function fieldId(name) {
  return "f-" + String(name).replace(/[^\w-]/g, "") + "-" + ++fieldSerial;
}

function fieldClass(extra) {
  return extra ? "field " + extra : "field";
}

// `more` takes what some fields need beside the usual: a fixed `id` that a
// page looks the field up by, a `placeholder`, a `min` and `max`, a number's
// `step` (whole numbers: 1), a datalist `list`.
// A field without a name is read by its id and never sent with a form.
function moreAttributes(more) {
  const m = more || {};
  return html`${m.placeholder ? html` placeholder="${m.placeholder}"` : ""}${m.min != null ? html` min="${m.min}"` : ""}${m.max != null ? html` max="${m.max}"` : ""}${m.list ? html` list="${m.list}"` : ""}`;
}

function nameAttribute(name) {
  return name ? html` name="${name}"` : "";
}

// The day a date box holds, in Bengali, beside it: an English Windows shows
// the box itself as 01/04/2027, which reads here as the first of April.
// The delegated listener of ui/dom.js (followDateEchoes) keeps it in step.
export function dateEcho(id, value) {
  return html`<small class="date-bn" id="${id}-bn">${fmtDate(value)}</small>`;
}

export function dateInput(id, value, attrs = "") {
  return html`<input type="date" id="${id}" value="${value || ""}" aria-describedby="${id}-bn"${raw(attrs)}>${dateEcho(id, value)}`;
}

export function field(label, name, value = "", type = "text", cls = "", more = null) {
  // "any" lets number inputs take fractions such as 22.5 CFT.
  const step = type === "number" ? html` step="${(more && more.step) || "any"}"` : "";
  const id = (more && more.id) || fieldId(name);
  const echo = type === "date" ? html` aria-describedby="${id}-bn"` : "";
  return html`<div class="${fieldClass(cls)}"><label for="${id}">${label}</label><input id="${id}"${nameAttribute(name)} type="${type}" value="${value}"${step}${echo}${moreAttributes(more)}>${
    type === "date" ? dateEcho(id, value) : ""
  }</div>`;
}

// `options` are texts, or [value, text] pairs when the stored value is not
// the text shown.
export function selectField(label, name, options, selected = "", cls = "", more = null) {
  const want = String(selected);
  const opts = (options || []).map((o) => {
    const [value, text] = Array.isArray(o) ? o : [null, o];
    const chosen = String(value == null ? text : value) === want ? raw(" selected") : "";
    return value == null ? html`<option${chosen}>${text}</option>` : html`<option value="${value}"${chosen}>${text}</option>`;
  });
  return selectWith(label, name, opts, cls, more);
}

// A select field whose options the caller made (Markup).
export function selectWith(label, name, options, cls = "", more = null) {
  const id = (more && more.id) || fieldId(name);
  return html`<div class="${fieldClass(cls)}"><label for="${id}">${label}</label><select id="${id}"${nameAttribute(name)}>${options}</select></div>`;
}

export function imageField(label, name, current = "", cls = "full") {
  const id = fieldId(name);
  return html`<div class="${fieldClass(cls)}"><label for="${id}">${label}</label><div class="image-picker"><img class="image-preview" src="${current || PICTURE_PLACEHOLDER}" alt="ছবি"><div class="image-picker-actions"><input id="${id}" type="file" name="${name}" accept="image/*" capture="environment"><label class="checkline"><input type="checkbox" name="removeImage" value="1"> ছবি মুছুন</label><small>JPG/PNG/WebP · মোবাইল ক্যামেরা/গ্যালারি থেকেও ছবি নেওয়া যাবে</small></div></div></div>`;
}

export function thumb(record) {
  const r = record || {};
  return html`<img class="product-thumb large" src="${r.image || PICTURE_PLACEHOLDER}" alt="${r.name || r.wood || "কাঠ"}">`;
}

// The wood of a purchase or a batch: any name, with the known ones offered.
export function woodField(value) {
  const id = fieldId("wood");
  return html`<div class="field"><label for="${id}">কাঠের ধরন</label><input id="${id}" name="wood" type="text" value="${value}" list="woodChoices" autocomplete="off"><datalist id="woodChoices">${woodChoices(state).map(
    (w) => html`<option value="${w}"></option>`
  )}</datalist></div>`;
}

// The options of a list, the first whose text is `selected` chosen.
export function optionsMarkup(names, selected) {
  let chosen = false;
  return html`${names.map((n) => {
    const mark = !chosen && String(n) === String(selected);
    if (mark) chosen = true;
    return html`<option${mark ? raw(" selected") : ""}>${n}</option>`;
  })}`;
}

// A list with a box above it that narrows the list as the owner types. The
// box has no name, so the form submits the list's choice alone.
export function narrowSelectField(label, name, options, selected, hint) {
  const id = fieldId(name);
  return html`<div class="field narrow"><label for="${id}">${label}</label><input type="search" data-narrow="${name}" placeholder="${hint}" autocomplete="off" aria-label="${label}: ${hint}"><select id="${id}" name="${name}">${optionsMarkup(
    options,
    selected
  )}</select></div>`;
}

// The field builders' markup joined into one dialog or form body.
export function fieldsMarkup(...parts) {
  return html`${parts}`;
}
