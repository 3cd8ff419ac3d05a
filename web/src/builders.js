// The pieces every page is built from. Each returns Markup made through the
// `html` template, so document values inside them are always escaped.

// A record table in its frame: `columns` is a list of [header, cell, kind],
// where cell(row, index) gives the cell's value (text, a number or Markup)
// and the optional kind is a class of the column's cells: "num" for amounts
// and volumes (right-aligned, figures of one width), "act" for row buttons,
// "wrap" for a text that may take two lines. With no rows the table shows its
// header row alone. `rowClass(row)`, when given, gives a row's class (empty
// for none).
function recordTable(columns, rows, rowClass = null) {
  return html`<div class="tablewrap"><table>${tableHead(columns)}<tbody>${tableRows(columns, rows, 0, rowClass)}</tbody></table></div>`;
}

function columnClass(kind) {
  return kind ? html` class="${kind}"` : "";
}

function tableHead(columns) {
  return html`<thead><tr>${columns.map(([head, , kind]) => html`<th${columnClass(kind)}>${head}</th>`)}</tr></thead>`;
}

// The rows alone; `first` is the index of the first row in the whole list,
// for rows added under those already drawn.
function tableRows(columns, rows, first = 0, rowClass = null) {
  const list = Array.isArray(rows) ? rows : [];
  const cls = (row) => columnClass(rowClass ? rowClass(row) : "");
  return html`${list.map((row, i) => html`<tr${cls(row)}>${columns.map(([, cell, kind]) => html`<td${columnClass(kind)}>${cell(row, first + i)}</td>`)}</tr>`)}`;
}

// A grid of record cards; an empty list leaves the grid empty.
function cardGrid(rows, card) {
  const list = Array.isArray(rows) ? rows : [];
  return html`<div class="cards-list">${list.map((row, i) => card(row, i))}</div>`;
}

// A pill label: kind "ok" for a good state, "warn" for one that needs a look.
function tag(text, kind) {
  return html`<span class="tag ${kind}">${text}</span>`;
}

// One row button: the attribute names the action, its value the record's id.
// The attribute name is fixed by the caller, never taken from the document.
function rowButton(cls, attr, id, text) {
  return html`<button class="${cls}" ${raw(attr)}="${id}">${text}</button>`;
}

// The usual pair: edit, then delete. Without an edit attribute only the
// delete button is made.
function rowButtons(editAttr, delAttr, id, editText = "সম্পাদনা", delText = "মুছুন") {
  return html`${editAttr ? html`${rowButton("secondary", editAttr, id, editText)} ` : ""}${rowButton("danger", delAttr, id, delText)}`;
}

// One label and its value on a line.
function reportLine(label, value) {
  return html`<div class="reportline"><span>${label}</span><b>${value}</b></div>`;
}
