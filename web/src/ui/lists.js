// Lists that grow with the books: a page draws its first rows and more when
// the owner asks, so what it costs depends on the screen and not on the
// years behind it. The search box and the period chooser narrow a list, the
// summary line totals what they chose, and printing prints every chosen row.

import { booksVersion, current, state } from "../core/app-state.js";
import { DEFAULT_NAME } from "../core/document.js";
import { countText, html, raw, today } from "../core/format.js";
import { periodLabel, periodRange } from "../core/periods.js";
import { LIST_KINDS, LIST_PAGE_SIZE } from "../rules/list-kinds.js";
import { listSearchText } from "../rules/list-search.js";
import { FIGURE_FORMATS, chosenTotals } from "../rules/list-totals.js";
import { selectRows } from "../rules/lists.js";
import { PARTY_NOUNS, chosenParties, partyBoxText, readPartyBox, severalPartyKinds } from "../rules/party-box.js";
import { periodChooser, tableFrame, tableHead, tableRows } from "./builders.js";
import { $ } from "./dom.js";
import { menuLabel } from "./page-table.js";

export const LIST_MORE_TEXT = "আরও দেখুন";

// The search texts of the list on show are made while the owner looks at
// it, a slice at a time when the page is idle, so the first letter typed
// finds them made. A change of the books stops it (a party's phone may have
// changed); the page drawn after the change starts it again.
let searchWarmUp = null;

const WARM_SLICE_MS = 4;

function warmSearchTexts(kind, rows) {
  if (searchWarmUp) searchWarmUp.stopped = true;
  const spec = LIST_KINDS[kind] || {};
  if (!spec.search || !Array.isArray(rows) || typeof requestIdleCallback !== "function") return;
  const job = (searchWarmUp = { stopped: false, version: booksVersion, doc: state });
  const book = spec.book ? spec.book(state) : null;
  let i = 0;
  // Short slices: a save's answer from the store, or a click, that comes
  // while a slice runs waits for it to end, and an idle period may run to
  // 50 ms. Where the browser has background tasks the slices follow each
  // other as such (anything else waiting goes first); an idle callback asked
  // for from an idle callback would wait for the next idle period, and ten
  // years of sales would take minutes to be made.
  const step = (deadline) => {
    if (job.stopped || job.version !== booksVersion || job.doc !== state) return;
    const until = performance.now() + WARM_SLICE_MS;
    while (i < rows.length && (!deadline || deadline.timeRemaining() > 1) && performance.now() < until) {
      const end = Math.min(rows.length, i + 50);
      for (; i < end; i++) if (rows[i] && typeof rows[i] === "object") listSearchText(kind, rows[i], book);
    }
    if (i < rows.length) nextSlice(step);
  };
  requestIdleCallback(step);
}

function nextSlice(step) {
  const tasks = typeof scheduler !== "undefined" && scheduler && typeof scheduler.postTask === "function" ? scheduler : null;
  if (tasks) tasks.postTask(() => step(null), { priority: "background" });
  else requestIdleCallback(step);
}

// ---------- what the owner chose, per list, for as long as the window lives ----------

const listChoices = new Map();

function listChoice(kind) {
  if (!listChoices.has(kind)) listChoices.set(kind, { q: "", party: "", period: "all", from: "", to: "", shown: LIST_PAGE_SIZE });
  return listChoices.get(kind);
}

function summaryMarkup(kind, chosen, choice, whole = false) {
  const spec = LIST_KINDS[kind] || {};
  const t = chosenTotals(kind, chosen, whole);
  const range = spec.date ? periodRange(choice.period || "all", today(), choice.from, choice.to) : null;
  const q = String(choice.q || "").trim();
  const meant = chosenParties(kind, choice);
  const party = meant ? meant.parties.map(partyText).join(", ") : "";
  return html`${range ? html`<span class="sum-period">${periodLabel(range)}</span>` : ""}${party ? html`<span class="sum-party">${party}</span>` : ""}${q ? html`<span>খোঁজ: “${q}”</span>` : ""}<span><b>${countText(t.count)}টি</b> ${spec.noun || ""}</span>${
    t.cancelled ? html`<span class="muted">বাতিল ${countText(t.cancelled)}টি (হিসাবের বাইরে)</span>` : ""
  }${t.figures.map(([label, value, format]) => html`<span>${label} <b>${FIGURE_FORMATS[format](value)}</b></span>`)}`;
}

// A party as the summary and the printed header name it.
function partyText(p) {
  return (PARTY_NOUNS[p.type] || "") + ": " + p.name + (p.phone ? " (" + p.phone + ")" : "");
}

export function listCountText(total, shown) {
  return countText(total) + "টির মধ্যে " + countText(shown) + "টি দেখানো হচ্ছে";
}

// ---------- drawing ----------

// The list on show: its kind, all its records, how it draws (`columns` for
// a table or `card` for cards, `lead(choice)` for what stands above its
// summary, `head()` for what stands above its controls, `rowClass(row)` for
// a row's class) and the rows the choice selected.
export let activeList = null;

// A list left behind no longer answers its controls.
export function forgetActiveList() {
  activeList = null;
}

function listTools(kind, choice) {
  const spec = LIST_KINDS[kind] || {};
  return html`<div class="listtools" data-list="${kind}">${
    spec.search
      ? html`<label class="list-search"><span>খুঁজুন</span><span class="search-box"><input type="search" id="listSearch" aria-label="খুঁজুন" placeholder="নাম, ফোন, চালান নম্বর…" value="${choice.q}" autocomplete="off"${
          spec.party ? html` list="listSearchNames"` : ""
        }><button type="button" class="search-clear" id="listSearchClear" aria-label="খোঁজ মুছুন" title="খোঁজ মুছুন"${choice.q ? "" : html` hidden`}>×</button></span></label>${
          spec.party ? html`<datalist id="listSearchNames"></datalist>` : ""
        }`
      : ""
  }${spec.party ? partyChooser(kind, choice) : ""}${spec.date ? periodChooser(choice) : ""}${spec.search ? html`<button type="button" class="secondary list-print" id="listPrint">প্রিন্ট</button>` : ""}</div>`;
}

// The party filter: a box that offers the parties matching what is typed
// (by part of a name or phone), so the page holds a handful of suggestions
// and not every party of the books. Enter takes the first match.
function partyChooser(kind, choice) {
  const meant = choice.party ? chosenParties(kind, { party: choice.party }) : null;
  const shown = meant ? partyBoxText(meant.parties[0], severalPartyKinds(kind)) : "";
  return html`<label class="list-party"><span>পার্টি</span><input type="search" id="listParty" list="listPartyNames" placeholder="সব পার্টি" autocomplete="off" value="${shown}"></label><datalist id="listPartyNames"></datalist>`;
}

// The suggestions under a box: the parties that match, at most a dozen.
function offerParties(listId, parties, several) {
  const list = document.getElementById(listId);
  if (!list) return;
  const markup = String(html`${parties.map((p) => html`<option value="${several ? partyBoxText(p, true) : p.name}">${p.phone}</option>`)}`);
  // The same suggestions are left alone: the browser works out its
  // suggestion list again on every change of the options.
  if (offeredMarkup.get(list) === markup) return;
  offeredMarkup.set(list, markup);
  list.innerHTML = markup;
}

const offeredMarkup = new WeakMap();

// Each row's markup by itself, so a redraw can tell the rows that stay
// from those that are new.
function rowMarkups(view, rows, first = 0) {
  if (view.columns) return rows.map((row, i) => String(tableRows(view.columns, [row], first + i, view.rowClass || null)));
  return rows.map((row, i) => String(view.card(row, first + i)));
}

function listFrame(view, rowsMarkup) {
  if (view.columns) return tableFrame(html`<table class="list-table">${tableHead(view.columns)}<tbody data-list-rows>${raw(rowsMarkup)}</tbody></table>`, view.title);
  return html`<div class="cards-list" data-list-rows>${raw(rowsMarkup)}</div>`;
}

// The markup each drawn row was made from. A redraw that finds the same
// markup keeps the element: after a save the one new row is put in and the
// others stay, which costs the browser a row's layout, not a list's.
const drawnRowMarkup = new WeakMap();

// Notes the markups of the elements last added to `holder`; false when they
// do not pair up one to one (the next redraw then draws all anew).
function noteRowMarkups(holder, markups, from) {
  const els = holder.children;
  if (els.length !== from + markups.length) return false;
  for (let i = 0; i < markups.length; i++) drawnRowMarkup.set(els[from + i], markups[i]);
  return true;
}

// Puts the rows of `markups` into `holder` in order, keeping every element
// whose markup is unchanged; gives false when a drawn row's markup is not
// known, or a row's markup is not one element (the caller then draws the
// list anew). New rows that come together go in by one parse: a search
// that changes every row on show costs one, not a hundred.
function patchRows(holder, markups) {
  const old = Array.from(holder.children);
  const spare = new Map();
  for (const el of old) {
    const m = drawnRowMarkup.get(el);
    if (m === undefined) return false;
    if (!spare.has(m)) spare.set(m, []);
    spare.get(m).push(el);
  }
  const kept = new Set();
  let cur = holder.firstElementChild;
  let fresh = [];
  const putFresh = () => {
    if (!fresh.length) return true;
    const before = holder.childElementCount;
    if (cur) cur.insertAdjacentHTML("beforebegin", fresh.join(""));
    else holder.insertAdjacentHTML("beforeend", fresh.join(""));
    if (holder.childElementCount !== before + fresh.length) return false;
    let el = cur ? cur.previousElementSibling : holder.lastElementChild;
    for (let i = fresh.length - 1; i >= 0; i--, el = el.previousElementSibling) {
      drawnRowMarkup.set(el, fresh[i]);
      kept.add(el);
    }
    fresh = [];
    return true;
  };
  for (const m of markups) {
    while (cur && kept.has(cur)) cur = cur.nextElementSibling;
    const same = spare.get(m);
    const el = same && same.length ? same.shift() : null;
    if (!el) {
      fresh.push(m);
      continue;
    }
    // A kept row goes after the new ones before it.
    if (!putFresh()) return false;
    if (el !== cur) holder.insertBefore(el, cur);
    else cur = cur.nextElementSibling;
    kept.add(el);
  }
  if (!putFresh()) return false;
  for (const el of old) if (!kept.has(el)) el.remove();
  return true;
}

const LIST_FOOT = { count: "listCount", more: "listMore" };

function listFoot(total, shown) {
  return pageFoot(total, shown, LIST_FOOT);
}

// ---------- rows a page at a time ----------

// What stands under rows shown a page at a time: how many of how many, and
// the button that shows the next page while any is left.
function pageFoot(total, shown, ids) {
  return html`<span id="${ids.count}">${listCountText(total, shown)}</span>${shown < total ? html`<button type="button" class="secondary" id="${ids.more}">${LIST_MORE_TEXT}</button>` : ""}`;
}

// The next page of `rows` goes under those drawn in `holder`; nothing drawn
// is drawn again, and the button stays the same element (a keyboard user
// keeps the focus on it) until nothing is left to show. Gives the markups
// added and where they start, or null when every row was on show.
function addPage(holder, foot, rows, markupsOf, ids) {
  const from = holder.children.length;
  if (from >= rows.length) return null;
  const to = Math.min(rows.length, from + LIST_PAGE_SIZE);
  const markups = markupsOf(rows.slice(from, to), from);
  holder.insertAdjacentHTML("beforeend", markups.join(""));
  const count = $("#" + ids.count, foot);
  if (count) count.textContent = listCountText(rows.length, to);
  if (to >= rows.length) {
    const more = $("#" + ids.more, foot);
    if (more) more.remove();
  }
  return { from, to, markups };
}

// A table shown a page at a time as the lists are, for a page with controls
// of its own. `paged` is { columns, rows, shown, name, ids: { rows, count,
// more } }; it lives as long as the page's choice, so a redraw shows as many
// rows again. The foot is drawn only when the rows fill more than what is
// shown.
export function pagedTable(paged) {
  const { columns, rows, shown, ids } = paged;
  const table = tableFrame(html`<table>${tableHead(columns)}<tbody id="${ids.rows}">${tableRows(columns, rows.slice(0, shown))}</tbody></table>`, paged.name);
  return html`${table}${rows.length > shown ? html`<div class="list-foot">${pageFoot(rows.length, shown, ids)}</div>` : ""}`;
}

export function showMorePaged(paged) {
  const holder = document.getElementById(paged.ids.rows);
  const more = document.getElementById(paged.ids.more);
  if (!holder || !more) return;
  const added = addPage(holder, more.parentElement, paged.rows, (rows, from) => rows.map((row, i) => String(tableRows(paged.columns, [row], from + i))), paged.ids);
  if (added) paged.shown = added.to;
}

// Draws a list page into `c`: the search and period controls, then the
// list's body. When the controls of the same list are already there (a
// redraw after a save or another window's change), only the body is drawn
// anew, so a box being typed in keeps its focus and caret.
// `view.head()` gives what stands above the controls; it is drawn anew
// each time.
export function drawList(c, kind, rows, view) {
  const choice = listChoice(kind);
  activeList = { kind, rows, view, chosen: [], container: c };
  const tools = Array.from(c.children).find((el) => el.classList.contains("listtools"));
  const keep = tools && tools.getAttribute("data-list") === kind && $("#listBody", c);
  const head = view.head ? view.head(choice) : "";
  if (!keep) {
    c.innerHTML = String(html`${head}${listTools(kind, choice)}<div id="listBody" class="listbody"></div>`);
  } else {
    putHead(c, tools, head);
  }
  drawListBody();
  warmSearchTexts(kind, rows);
}

function drawListBody(all = false) {
  const a = activeList;
  const body = a && a.container.isConnected !== false ? $("#listBody", a.container) : null;
  if (!body) return;
  const choice = listChoice(a.kind);
  a.chosen = selectRows(a.kind, a.rows, choice, today());
  // Nothing narrowed it: the list's own records, drawn from the books.
  const whole = a.rows === state[a.kind] && a.chosen.length === a.rows.length && !String(choice.q || "").trim() && !choice.party && (choice.period || "all") === "all";
  const shown = all ? a.chosen.length : Math.min(a.chosen.length, choice.shown);
  const head = String(
    html`<div class="print-only list-print-title">${printTitle(a.kind, choice)}</div>${a.view.lead ? a.view.lead(choice) : ""}${a.view.title ? html`<h3 class="list-title">${a.view.title}</h3>` : ""}<div id="listSummary" class="list-summary">${summaryMarkup(
      a.kind,
      a.chosen,
      choice,
      whole
    )}</div>`
  );
  const foot = String(listFoot(a.chosen.length, shown));
  const markups = rowMarkups(a.view, a.chosen.slice(0, shown));
  // The same list drawn again (a save, a search, another window's change):
  // what stands around the rows is made anew, the rows are patched.
  const frame = String(listFrame(a.view, ""));
  const holder = $("[data-list-rows]", body);
  const footEl = $(".list-foot", body);
  const frameEl = holder && (holder.closest(".tablewrap") || holder);
  if (frameEl && footEl && drawnFrames.get(body) === frame && frameEl.parentNode === body && patchRows(holder, markups)) {
    while (body.firstChild && body.firstChild !== frameEl) body.firstChild.remove();
    frameEl.insertAdjacentHTML("beforebegin", head);
    footEl.innerHTML = foot;
  } else {
    body.innerHTML = head + String(listFrame(a.view, markups.join(""))) + `<div class="list-foot">${foot}</div>`;
    const rows = $("[data-list-rows]", body);
    drawnFrames.set(body, rows && noteRowMarkups(rows, markups, 0) ? frame : null);
  }
  watchListEnd();
}

// The empty frame (table head or card list) a list body was last drawn
// with: rows are patched only into a frame of the same look.
const drawnFrames = new WeakMap();

// On paper the list is headed by the business and the page it came from.
// A list narrowed to a party and a period says so on paper, as on screen.
function printTitle(kind, choice) {
  const name = (state && state.settings && state.settings.businessName) || DEFAULT_NAME;
  const meant = chosenParties(kind, choice);
  const spec = LIST_KINDS[kind] || {};
  const range = spec.date ? periodRange(choice.period || "all", today(), choice.from, choice.to) : null;
  return [name, menuLabel(current), meant ? meant.parties.map(partyText).join(", ") : "", range ? periodLabel(range) : ""].filter(Boolean).join(" — ");
}

// The next rows go under those drawn; nothing drawn is drawn again.
function showMoreRows() {
  const a = activeList;
  const holder = a ? $("#listBody [data-list-rows]", a.container) : null;
  const foot = a ? $("#listBody .list-foot", a.container) : null;
  if (!holder || !foot) return;
  const added = addPage(holder, foot, a.chosen, (rows, from) => rowMarkups(a.view, rows, from), LIST_FOOT);
  if (!added) return;
  const choice = listChoice(a.kind);
  choice.shown = Math.max(choice.shown, added.to);
  const body = $("#listBody", a.container);
  if (!noteRowMarkups(holder, added.markups, added.from) && body) drawnFrames.delete(body);
  if (added.to >= a.chosen.length && listEndWatch) listEndWatch.disconnect();
}

// Scrolling to the end of a list shows more, as the button does.
let listEndWatch = null;

function watchListEnd() {
  if (listEndWatch) listEndWatch.disconnect();
  const more = $("#listMore");
  if (!more || typeof IntersectionObserver !== "function") return;
  listEndWatch = new IntersectionObserver((entries) => {
    if (!listPrinting && entries.some((e) => e.isIntersecting)) showMoreRows();
  });
  listEndWatch.observe(more);
}

function redrawChosen() {
  listChoice(activeList ? activeList.kind : "").shown = LIST_PAGE_SIZE;
  drawListBody();
}

// What stands above the controls, made anew.
function putHead(c, tools, head) {
  while (c.firstElementChild && c.firstElementChild !== tools) c.firstElementChild.remove();
  if (head) tools.insertAdjacentHTML("beforebegin", String(head));
}

const PERIOD_KEYS = new Set(["period", "from", "to"]);

function setListChoice(key, value) {
  if (!activeList) return;
  const choice = listChoice(activeList.kind);
  choice[key] = value == null ? "" : String(value);
  // A head whose figures follow the period (the payments page's cards) is
  // made anew with it.
  const a = activeList;
  if (PERIOD_KEYS.has(key) && a.view.headFollowsPeriod && a.view.head) {
    const tools = Array.from(a.container.children).find((el) => el.classList.contains("listtools"));
    if (tools) putHead(a.container, tools, a.view.head(choice));
  }
  redrawChosen();
}

function choosePeriod(value) {
  const custom = $("#content .period-custom");
  if (custom) custom.hidden = value !== "custom";
  setListChoice("period", value);
}

// What is typed in the party box: a party named exactly (or picked from the
// suggestions) narrows the list to it; anything else shows every party and
// offers the matches.
function typePartyBox(value) {
  if (!activeList) return;
  const kind = activeList.kind;
  const read = readPartyBox(kind, value);
  offerParties("listPartyNames", read.matches, severalPartyKinds(kind));
  const key = read.party ? read.party.key : "";
  if (key !== listChoice(kind).party) setListChoice("party", key);
}

// Enter in the party box takes its first match, as the dialogs' narrowing
// boxes do.
function pickFirstParty(box) {
  if (!activeList) return;
  const kind = activeList.kind;
  const read = readPartyBox(kind, box.value);
  const p = read.party || read.matches[0];
  if (!p) return;
  box.value = partyBoxText(p, severalPartyKinds(kind));
  offerParties("listPartyNames", [], false);
  if (p.key !== listChoice(kind).party) setListChoice("party", p.key);
}

// The controls every list page answers, for its `inputs` and `clicks` tables.
export const LIST_INPUTS = {
  "#listSearch": (value) => {
    const clear = $("#listSearchClear");
    if (clear) clear.hidden = !value;
    setListChoice("q", value);
    if (activeList && LIST_KINDS[activeList.kind].party) offerParties("listSearchNames", readPartyBox(activeList.kind, value, state, 12).matches, false);
  },
  "#listParty": (value) => typePartyBox(value),
  "#listPeriod": (value) => choosePeriod(value),
  "#listFrom": (value) => setListChoice("from", value),
  "#listTo": (value) => setListChoice("to", value),
};

export const LIST_CLICKS = {
  "#listMore": () => showMoreRows(),
  "#listSearchClear": () => {
    const box = $("#listSearch");
    if (box) {
      box.value = "";
      box.focus();
    }
    const clear = $("#listSearchClear");
    if (clear) clear.hidden = true;
    setListChoice("q", "");
  },
  "#listPrint": () => window.print(),
};

// Printing a list prints every chosen row, not only those drawn; the screen
// gets its rows back afterwards.
let listPrinting = false;

export function printChosenRows() {
  if (listPrinting || !activeList) return;
  listPrinting = true;
  drawListBody(true);
}

export function afterPrintingRows() {
  if (!listPrinting) return;
  listPrinting = false;
  drawListBody();
}

export function bindListPrinting() {
  document.addEventListener("keydown", (event) => {
    const box = event.target;
    if (event.key === "Enter" && box && box.id === "listParty") {
      event.preventDefault();
      pickFirstParty(box);
    }
  });
  window.addEventListener("beforeprint", printChosenRows);
  window.addEventListener("afterprint", afterPrintingRows);
  // Print media without the print events (a preview, a PDF made by a tool)
  // still gets every row.
  if (typeof window.matchMedia === "function") {
    const media = window.matchMedia("print");
    if (media && typeof media.addEventListener === "function") {
      media.addEventListener("change", (e) => (e.matches ? printChosenRows() : afterPrintingRows()));
    }
  }
}
