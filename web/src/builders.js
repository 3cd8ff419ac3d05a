// The pieces every page is built from. Each returns Markup made through the
// `html` template, so document values inside them are always escaped.

// A record table in its frame: `columns` is a list of [header, cell], where
// cell(row, index) gives the cell's value (text, a number or Markup). With no
// rows the table shows its header row alone. `rowClass(row)`, when given,
// gives a row's class (empty for none).
function recordTable(columns, rows, rowClass = null) {
  const list = Array.isArray(rows) ? rows : [];
  const cls = (row) => {
    const c = rowClass ? rowClass(row) : "";
    return c ? html` class="${c}"` : "";
  };
  return html`<div class="tablewrap"><table><thead><tr>${columns.map(([head]) => html`<th>${head}</th>`)}</tr></thead><tbody>${list.map(
    (row, i) => html`<tr${cls(row)}>${columns.map(([, cell]) => html`<td>${cell(row, i)}</td>`)}</tr>`
  )}</tbody></table></div>`;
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
