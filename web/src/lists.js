// Lists that grow with the books: a page draws its first rows and more when
// the owner asks, so what it costs depends on the screen and not on the
// years behind it. The search box and the period chooser narrow a list, the
// summary line totals what they chose, and printing prints every chosen row.

const LIST_PAGE_SIZE = 100;
const LIST_MORE_TEXT = "আরও দেখুন";

// The phone of a party by its name, for finding a sale or a payment by the
// number the owner has on his phone. Built once per search, never per record.
function phoneBook(list) {
  const book = new Map();
  for (const r of Array.isArray(list) ? list : []) if (r && r.name != null && !book.has(String(r.name))) book.set(String(r.name), r.phone);
  return book;
}

const phoneOf = (book, name) => book.get(String(name == null ? "" : name));

// Each list's texts to search and figures to total. `date` marks a dated
// list (it gets the period chooser); `book` gives what `search` needs from
// the rest of the document; `totals` gives [label, figure, format] over the
// rows that count (cancelled ones left out by the caller).
const LIST_KINDS = {
  sales: {
    noun: "বিক্রয়",
    date: (s) => s.date,
    book: (doc) => phoneBook(doc.customers),
    search: (s, book) => [s.invoice, s.customer, phoneOf(book, s.customer), s.product, s.date],
    totals: (rows) => tradeTotals(rows),
  },
  logs: {
    noun: "লগ ক্রয়",
    date: (l) => l.date,
    book: (doc) => phoneBook(doc.suppliers),
    search: (l, book) => [l.invoice, l.supplier, phoneOf(book, l.supplier), l.wood, l.source, l.vehicle, l.date],
    totals: (rows) => tradeTotals(rows),
  },
  production: {
    noun: "চেরাই ব্যাচ",
    date: (b) => b.date,
    search: (b) => [b.batch, b.wood, b.product, b.worker, b.machine, b.note, b.date],
    totals: (rows) => {
      const input = sumRounded(rows, "inputCft", 3);
      const output = sumRounded(rows, "outputCft", 3);
      return [
        ["ইনপুট", input, "cft"],
        ["আউটপুট", output, "cft"],
        ["রিকভারি", input > 0 ? roundTo((output / input) * 100, 1) : 0, "percent"],
      ];
    },
  },
  customers: {
    noun: "গ্রাহক",
    search: (r) => [r.name, r.phone, r.type],
    totals: (rows) => [
      ["মোট ক্রয়", sumRounded(rows, "totalBuy"), "money"],
      ["বাকি", sumRounded(rows, "due"), "money"],
    ],
  },
  suppliers: {
    noun: "সাপ্লায়ার",
    search: (r) => [r.name, r.phone, r.address],
    totals: (rows) => [
      ["মোট লগ ক্রয়", sumRounded(rows, "totalPurchase"), "money"],
      ["বাকি", sumRounded(rows, "due"), "money"],
    ],
  },
  payments: {
    noun: "লেনদেন",
    date: (p) => p.date,
    book: (doc) => ({ customer: phoneBook(doc.customers), supplier: phoneBook(doc.suppliers), worker: phoneBook(doc.workers) }),
    search: (p, books) => [p.party, phoneOf(books[p.type] || books.supplier, p.party), p.note, paymentKind(p.type).ledger, p.date],
    totals: (rows) => [
      ["আদায়", sumRounded(rows.filter((p) => p.type === "customer"), "amount"), "money"],
      ["পরিশোধ", sumRounded(rows.filter((p) => p.type !== "customer"), "amount"), "money"],
    ],
  },
  wages: {
    noun: "মজুরি এন্ট্রি",
    date: (g) => g.date,
    book: (doc) => phoneBook(doc.workers),
    search: (g, book) => [g.worker, phoneOf(book, g.worker), g.note, g.date],
    totals: (rows) => [
      ["মজুরি", sumRounded(rows, "amount"), "money"],
      ["পরিশোধ", sumRounded(rows, "paid"), "money"],
      ["বাকি", sumRounded(rows, "due"), "money"],
    ],
  },
  workers: {
    noun: "শ্রমিক",
    search: (w) => [w.name, w.phone, w.role, w.status],
  },
  expenses: {
    noun: "খরচ",
    date: (e) => e.date,
    search: (e) => [e.category, e.title, e.note, e.date],
    totals: (rows) => [["পরিমাণ", sumRounded(rows, "amount"), "money"]],
  },
  products: {
    noun: "কাঠ",
    search: (p) => [p.code, p.name, p.category, p.grade, p.size, p.yard],
    totals: (rows) => [
      ["স্টক", sumRounded(rows, "cft", 3), "cft"],
      ["পিস", sumRounded(rows, "pieces", 3), "pieces"],
    ],
  },
  versions: { noun: "সংস্করণ" },
};

// A sale or a log purchase: its amount, what was paid, the due and the volume.
function tradeTotals(rows) {
  return [
    ["মোট", sumRounded(rows, "total"), "money"],
    ["পরিশোধ", sumRounded(rows, "paid"), "money"],
    ["বাকি", sumRounded(rows, "due"), "money"],
    ["পরিমাণ", sumRounded(rows, "cft", 3), "cft"],
  ];
}

function sumRounded(rows, key, places = 2) {
  return roundTo(sum(rows, (r) => r[key]), places);
}

// ---------- the search ----------

const BENGALI_DIGITS = "০১২৩৪৫৬৭৮৯";

// One form for the stored text and the typed one: Bengali digits as Latin
// digits, ya/dda/ddha with a nukta as the single letters this app stores,
// lower case, white space runs as one space. Most texts need little of it
// (Bengali has no case), and are spared the rest: a first search over years
// of records folds every one of them.
const FOLD_NEEDED = /[\u09E6-\u09EF\u09BC]|[^\S ]|  /;
const CASED = /[A-Z\u00C0-\u097F\u0A00-\uFFFF]/;

function searchFold(text) {
  let s = String(text == null ? "" : text);
  if (FOLD_NEEDED.test(s)) {
    s = s
      .replace(/[\u09E6-\u09EF]/g, (d) => String(BENGALI_DIGITS.indexOf(d)))
      .replace(/\u09AF\u09BC/g, "\u09DF")
      .replace(/\u09A1\u09BC/g, "\u09DC")
      .replace(/\u09A2\u09BC/g, "\u09DD")
      .replace(/\s+/g, " ");
  }
  return CASED.test(s) ? s.toLowerCase() : s;
}

// The words of a query; a record matches when its texts hold every word.
function searchTerms(query) {
  return searchFold(query)
    .split(" ")
    .filter(Boolean);
}

// Each record's folded search text, kept per list with the record object as
// the key, so a keystroke builds no text over thousands of records, and a
// page drawn again builds none it had. A change forgets the texts of the
// records it touched (a changed party's name or phone, those of every list
// that shows it); books taken from outside are new objects, found by none.
let searchTextCache = new Map();

function forgetSearchTexts() {
  searchTextCache = new Map();
}

// The lists whose texts hold a party's name or phone.
const PARTY_READERS = { customers: ["sales", "payments"], suppliers: ["logs", "payments"], workers: ["wages", "payments"] };
const PARTY_TEXT_KEYS = new Set(["name", "phone"]);

function forgetSearchTextsOf(change) {
  if (change.whole || change.replaced) return forgetSearchTexts();
  for (const op of change.ops) {
    const [kind, index, key] = op.segments || [];
    if (PARTY_READERS[kind] && (index === undefined || key === undefined || PARTY_TEXT_KEYS.has(key))) {
      for (const reader of PARTY_READERS[kind]) searchTextCache.delete(reader);
    }
    const cache = searchTextCache.get(kind);
    if (!cache) continue;
    if (index === undefined) {
      searchTextCache.delete(kind);
      continue;
    }
    const list = change.root[kind];
    if (Array.isArray(list) && list[index]) cache.delete(list[index]);
    if (op.holder) cache.delete(op.holder);
    if (op.value && typeof op.value === "object") cache.delete(op.value);
  }
}

function listSearchText(kind, record, book) {
  let cache = searchTextCache.get(kind);
  if (!cache) searchTextCache.set(kind, (cache = new WeakMap()));
  let text = cache.get(record);
  if (text === undefined) {
    // Joined by a character no query holds, so no word spans two fields.
    text = searchFold(LIST_KINDS[kind].search(record, book).filter((v) => v != null && v !== "").join("\u0001"));
    cache.set(record, text);
  }
  return text;
}

// The search texts of the list on show are made while the owner looks at
// it, a slice at a time when the page is idle, so the first letter typed
// finds them made. A change of the books stops it (a party's phone may have
// changed); the page drawn after the change starts it again.
let searchWarmUp = null;

function warmSearchTexts(kind, rows) {
  if (searchWarmUp) searchWarmUp.stopped = true;
  const spec = LIST_KINDS[kind] || {};
  if (!spec.search || !Array.isArray(rows) || typeof requestIdleCallback !== "function") return;
  const job = (searchWarmUp = { stopped: false, version: booksVersion, doc: state });
  const book = spec.book ? spec.book(state) : null;
  let i = 0;
  const step = (deadline) => {
    if (job.stopped || job.version !== booksVersion || job.doc !== state) return;
    while (i < rows.length && deadline.timeRemaining() > 1) {
      const end = Math.min(rows.length, i + 500);
      for (; i < end; i++) if (rows[i] && typeof rows[i] === "object") listSearchText(kind, rows[i], book);
    }
    if (i < rows.length) requestIdleCallback(step);
  };
  requestIdleCallback(step);
}

// The rows of a list that a choice { q, period, from, to } selects, in the
// list's own order (newest first). `doc` is the document the parties' phones
// are read from.
function selectRows(kind, rows, choice, todayText, doc = state) {
  const spec = LIST_KINDS[kind] || {};
  const list = (Array.isArray(rows) ? rows : []).filter((r) => r && typeof r === "object");
  const c = choice || {};
  const range = spec.date ? periodRange(c.period || "all", todayText, c.from, c.to) : null;
  const dated = range && (range.from || range.to);
  const terms = spec.search ? searchTerms(c.q) : [];
  if (!dated && !terms.length) return list;
  const book = terms.length && spec.book ? spec.book(doc || {}) : null;
  return list.filter(
    (r) => (!dated || inRange(spec.date(r), range)) && (!terms.length || matchesTerms(listSearchText(kind, r, book), terms))
  );
}

function matchesTerms(text, terms) {
  for (const t of terms) if (!text.includes(t)) return false;
  return true;
}

// The summary figures of chosen rows: how many, how many of them cancelled,
// and the list's totals over the others.
function listTotals(kind, rows) {
  const spec = LIST_KINDS[kind] || {};
  const list = Array.isArray(rows) ? rows : [];
  const counted = list.filter((r) => !isCancelled(r));
  return { count: list.length, cancelled: list.length - counted.length, figures: spec.totals ? spec.totals(counted) : [] };
}

// ---------- what the owner chose, per list, for as long as the window lives ----------

const listChoices = new Map();

function listChoice(kind) {
  if (!listChoices.has(kind)) listChoices.set(kind, { q: "", period: "all", from: "", to: "", shown: LIST_PAGE_SIZE });
  return listChoices.get(kind);
}

function countText(n) {
  return num(n).toLocaleString("bn-BD");
}

const FIGURE_FORMATS = {
  money: (v) => money(v),
  cft: (v) => cft(v),
  pieces: (v) => pcs(v),
  percent: (v) => num(v).toLocaleString("bn-BD", { maximumFractionDigits: 1 }) + "%",
};

// The totals of a whole list (no search, no period), kept per version of
// the books: a page opened again, or drawn again with nothing changed, sums
// nothing anew.
const wholeListTotals = new Map();

function chosenTotals(kind, chosen, whole) {
  if (!whole) return listTotals(kind, chosen);
  const kept = wholeListTotals.get(kind);
  if (kept && kept.list === state[kind] && kept.version === booksVersion && kept.count === chosen.length) return kept.totals;
  const totals = listTotals(kind, chosen);
  wholeListTotals.set(kind, { list: state[kind], version: booksVersion, count: chosen.length, totals });
  return totals;
}

function summaryMarkup(kind, chosen, choice, whole = false) {
  const spec = LIST_KINDS[kind] || {};
  const t = chosenTotals(kind, chosen, whole);
  const range = spec.date ? periodRange(choice.period || "all", today(), choice.from, choice.to) : null;
  const q = String(choice.q || "").trim();
  return html`${range ? html`<span class="sum-period">${periodLabel(range)}</span>` : ""}${q ? html`<span>খোঁজ: “${q}”</span>` : ""}<span><b>${countText(t.count)}টি</b> ${spec.noun || ""}</span>${
    t.cancelled ? html`<span class="muted">বাতিল ${countText(t.cancelled)}টি (হিসাবের বাইরে)</span>` : ""
  }${t.figures.map(([label, value, format]) => html`<span>${label} <b>${FIGURE_FORMATS[format](value)}</b></span>`)}`;
}

function listCountText(total, shown) {
  return countText(total) + "টির মধ্যে " + countText(shown) + "টি দেখানো হচ্ছে";
}

// ---------- drawing ----------

// The list on show: its kind, all its records, how it draws (`columns` for
// a table or `card` for cards, `lead(choice)` for what stands above its
// summary, `head()` for what stands above its controls, `rowClass(row)` for
// a row's class) and the rows the choice selected.
let activeList = null;

function listTools(kind, choice) {
  const spec = LIST_KINDS[kind] || {};
  return html`<div class="listtools" data-list="${kind}">${
    spec.search
      ? html`<label class="list-search"><span>খুঁজুন</span><input type="search" id="listSearch" aria-label="খুঁজুন" placeholder="নাম, ফোন, চালান নম্বর…" value="${choice.q}" autocomplete="off"></label>`
      : ""
  }${spec.date ? periodChooser(choice) : ""}${spec.search ? html`<button type="button" class="secondary list-print" id="listPrint">প্রিন্ট</button>` : ""}</div>`;
}

// Each row's markup by itself, so a redraw can tell the rows that stay
// from those that are new.
function rowMarkups(view, rows, first = 0) {
  if (view.columns) return rows.map((row, i) => String(tableRows(view.columns, [row], first + i, view.rowClass || null)));
  return rows.map((row, i) => String(view.card(row, first + i)));
}

function listFrame(view, rowsMarkup) {
  if (view.columns) return html`<div class="tablewrap"><table class="list-table">${tableHead(view.columns)}<tbody data-list-rows>${raw(rowsMarkup)}</tbody></table></div>`;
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
// whose markup is unchanged; gives false, touching nothing, when a drawn
// row's markup is not known.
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
  for (const m of markups) {
    while (cur && kept.has(cur)) cur = cur.nextElementSibling;
    const same = spare.get(m);
    let el = same && same.length ? same.shift() : null;
    if (el) {
      if (el !== cur) holder.insertBefore(el, cur);
      else cur = cur.nextElementSibling;
    } else {
      if (cur) {
        cur.insertAdjacentHTML("beforebegin", m);
        el = cur.previousElementSibling;
      } else {
        holder.insertAdjacentHTML("beforeend", m);
        el = holder.lastElementChild;
      }
      drawnRowMarkup.set(el, m);
    }
    kept.add(el);
  }
  for (const el of old) if (!kept.has(el)) el.remove();
  return true;
}

function listFoot(total, shown) {
  return html`<span id="listCount">${listCountText(total, shown)}</span>${shown < total ? html`<button type="button" class="secondary" id="listMore">${LIST_MORE_TEXT}</button>` : ""}`;
}

// Draws a list page into `c`: the search and period controls, then the
// list's body. When the controls of the same list are already there (a
// redraw after a save or another window's change), only the body is drawn
// anew, so a box being typed in keeps its focus and caret.
// `view.head()` gives what stands above the controls; it is drawn anew
// each time.
function drawList(c, kind, rows, view) {
  const choice = listChoice(kind);
  activeList = { kind, rows, view, chosen: [], container: c };
  const tools = Array.from(c.children).find((el) => el.classList.contains("listtools"));
  const keep = tools && tools.getAttribute("data-list") === kind && $("#listBody", c);
  const head = view.head ? view.head() : "";
  if (!keep) {
    c.innerHTML = String(html`${head}${listTools(kind, choice)}<div id="listBody" class="listbody"></div>`);
  } else {
    while (c.firstElementChild && c.firstElementChild !== tools) c.firstElementChild.remove();
    if (head) tools.insertAdjacentHTML("beforebegin", String(head));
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
  const whole = a.rows === state[a.kind] && a.chosen.length === a.rows.length && !String(choice.q || "").trim() && (choice.period || "all") === "all";
  const shown = all ? a.chosen.length : Math.min(a.chosen.length, choice.shown);
  const head = String(
    html`<div class="print-only list-print-title">${printTitle()}</div>${a.view.lead ? a.view.lead(choice) : ""}${a.view.title ? html`<h3 class="list-title">${a.view.title}</h3>` : ""}<div id="listSummary" class="list-summary">${summaryMarkup(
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
function printTitle() {
  const name = (state && state.settings && state.settings.businessName) || DEFAULT_NAME;
  return name + " — " + menuLabel(current);
}

// The next rows go under those drawn; nothing drawn is drawn again.
function showMoreRows() {
  const a = activeList;
  const holder = a ? $("#listBody [data-list-rows]", a.container) : null;
  const foot = a ? $("#listBody .list-foot", a.container) : null;
  if (!holder || !foot) return;
  const choice = listChoice(a.kind);
  const from = holder.children.length;
  if (from >= a.chosen.length) return;
  const to = Math.min(a.chosen.length, from + LIST_PAGE_SIZE);
  choice.shown = Math.max(choice.shown, to);
  const markups = rowMarkups(a.view, a.chosen.slice(from, to), from);
  holder.insertAdjacentHTML("beforeend", markups.join(""));
  const body = $("#listBody", a.container);
  if (!noteRowMarkups(holder, markups, from) && body) drawnFrames.delete(body);
  // The button stays the same element (a keyboard user keeps the focus on
  // it) until nothing is left to show.
  const count = $("#listCount", foot);
  if (count) count.textContent = listCountText(a.chosen.length, to);
  if (to >= a.chosen.length) {
    const more = $("#listMore", foot);
    if (more) more.remove();
    if (listEndWatch) listEndWatch.disconnect();
  }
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

function setListChoice(key, value) {
  if (!activeList) return;
  listChoice(activeList.kind)[key] = value == null ? "" : String(value);
  redrawChosen();
}

function choosePeriod(value) {
  const custom = $("#content .period-custom");
  if (custom) custom.hidden = value !== "custom";
  setListChoice("period", value);
}

// The controls every list page answers, for its `inputs` and `clicks` tables.
const LIST_INPUTS = {
  "#listSearch": (value) => setListChoice("q", value),
  "#listPeriod": (value) => choosePeriod(value),
  "#listFrom": (value) => setListChoice("from", value),
  "#listTo": (value) => setListChoice("to", value),
};

const LIST_CLICKS = {
  "#listMore": () => showMoreRows(),
  "#listPrint": () => window.print(),
};

// Printing a list prints every chosen row, not only those drawn; the screen
// gets its rows back afterwards.
let listPrinting = false;

function printChosenRows() {
  if (listPrinting || !activeList) return;
  listPrinting = true;
  drawListBody(true);
}

function afterPrintingRows() {
  if (!listPrinting) return;
  listPrinting = false;
  drawListBody();
}

function bindListPrinting() {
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
