// The dashboard: figures over the whole state document, stock per kind of
// wood, the low-stock list and the three most frequent entry dialogs.

// The figures over the whole books that the dashboard and the status panel
// show, before formatting. Cancelled records count nowhere. Made in one
// pass per version of the books (a change, or books taken from outside),
// so drawing a page again, or both panels at start-up, walks nothing twice.
let figuresMemo = null;

function dashboardFigures() {
  const d = today();
  if (figuresMemo && figuresMemo.doc === state && figuresMemo.version === booksVersion && figuresMemo.day === d) return figuresForDay(figuresMemo, d);
  const f = { sales: 0, todaySales: 0, todayCount: 0, logs: 0, logCount: 0, expenses: 0, wages: 0, batches: 0, output: 0 };
  // Sales dated today or later, by day: all that a later day's "today" can
  // take from the sales, so the figures kept for the next start-up hold on
  // every day after this one.
  const salesOn = new Map();
  for (const s of state.sales) {
    if (isCancelled(s)) continue;
    const total = num(s.total);
    f.sales += total;
    if (typeof s.date === "string" && s.date >= d) {
      const day = salesOn.get(s.date);
      if (day) {
        day[0] += total;
        day[1]++;
      } else salesOn.set(s.date, [total, 1]);
    }
  }
  for (const l of state.logs) {
    if (isCancelled(l)) continue;
    f.logs += num(l.total);
    f.logCount++;
  }
  for (const e of state.expenses) if (!isCancelled(e)) f.expenses += num(e.amount);
  for (const w of state.wages) if (!isCancelled(w)) f.wages += num(w.amount);
  for (const p of state.production) {
    if (isCancelled(p)) continue;
    f.batches++;
    f.output += num(p.outputCft);
  }
  const owing = (list) => list.filter((x) => num(x.due) > 0).length;
  Object.assign(f, {
    cost: f.expenses + f.wages,
    volume: sum(state.products, (p) => p.cft),
    pieces: sum(state.products, (p) => p.pieces),
    customerDue: sum(state.customers, (c) => c.due),
    customersOwing: owing(state.customers),
    supplierDue: sum(state.suppliers, (s) => s.due),
    suppliersOwed: owing(state.suppliers),
  });
  f.margin = f.sales - f.logs - f.cost;
  const made = { doc: state, version: booksVersion, day: d, figures: f, salesOn };
  figuresMemo = made;
  return figuresForDay(made, d);
}

// The figures of `made` (a memo, or figures kept from another start-up) on
// `day`, a day on or after the one they were made on.
function figuresForDay(made, day) {
  const sold = made.salesOn.get(day) || [0, 0];
  made.figures.todaySales = sold[0];
  made.figures.todayCount = sold[1];
  return made.figures;
}

// What start-up needs to draw the dashboard and the status panels before it
// has read the books: the figures, the settings and the stock of one stored
// revision. The books of ten years take a second or more to read; these take
// a few kilobytes, so the owner sees the dashboard at once and the page
// takes the books behind it (held inert until then). Kept in the page's own
// storage, for the last revision this window stored or read; a revision or a
// day that does not match, or anything unreadable, draws nothing early.
const KEPT_DASHBOARD_KEY = "tovin_sawmill_dashboard_v1";
const KEPT_FIGURES = ["sales", "logs", "logCount", "expenses", "wages", "batches", "output", "cost", "volume", "pieces", "customerDue", "customersOwing", "supplierDue", "suppliersOwed", "margin"];
const KEPT_LOGO_LIMIT = 64 * 1024;
let keptRevision = null;
let keepTimer = null;

// Kept at an idle moment after the books were read or stored: the write
// must not lengthen a save, and of several quick saves only the last counts.
function keepDashboardSoon() {
  if (keepTimer !== null) return;
  const run = () => {
    keepTimer = null;
    keepDashboard();
  };
  keepTimer = typeof requestIdleCallback === "function" ? requestIdleCallback(run, { timeout: 5000 }) : setTimeout(run, 0);
}

function keepDashboard() {
  // Books ahead of their stored revision must not be kept as its figures;
  // the write that stores them keeps them when it is done.
  if (!storageReadOk || !stateRevision || stateRevision === keptRevision || changesPending || writeQueue) return;
  try {
    dashboardFigures();
    const made = figuresMemo;
    const figures = {};
    for (const key of KEPT_FIGURES) figures[key] = made.figures[key];
    // Only what the dashboard shows of the stock, without pictures (in the
    // browser they are inside the books); a logo held as a large data URL
    // stays out too, and the default one shows until the books are in. The
    // origin's storage also holds the browser's copy of the books.
    const products = state.products.map((p) => ({ name: p.name, category: p.category, cft: p.cft }));
    const settings = Object.assign({}, state.settings);
    if (typeof settings.logo === "string" && settings.logo.length > KEPT_LOGO_LIMIT) delete settings.logo;
    const kept = { revision: stateRevision, day: made.day, figures, salesOn: [...made.salesOn], settings, products };
    localStorage.setItem(KEPT_DASHBOARD_KEY, JSON.stringify(kept));
    keptRevision = stateRevision;
  } catch (e) {
    // A full or missing storage only costs the early dashboard.
  }
}

// The kept figures of `revision`, for today; null when there are none.
function keptDashboardOf(revision) {
  let kept;
  try {
    kept = JSON.parse(localStorage.getItem(KEPT_DASHBOARD_KEY));
  } catch (e) {
    return null;
  }
  const d = today();
  if (!kept || typeof kept !== "object" || !revision || kept.revision !== revision) return null;
  if (typeof kept.day !== "string" || kept.day > d || !kept.settings || typeof kept.settings !== "object" || !Array.isArray(kept.products)) return null;
  if (!kept.figures || KEPT_FIGURES.some((key) => !Number.isFinite(kept.figures[key])) || !Array.isArray(kept.salesOn)) return null;
  const salesOn = new Map();
  for (const entry of kept.salesOn) {
    if (!Array.isArray(entry) || !Array.isArray(entry[1]) || !Number.isFinite(entry[1][0]) || !Number.isFinite(entry[1][1])) return null;
    salesOn.set(String(entry[0]), [entry[1][0], entry[1][1]]);
  }
  return { day: d, figures: Object.assign({}, kept.figures), salesOn, settings: kept.settings, products: kept.products };
}

// Draws the dashboard from the kept figures of `revision` while the books
// are read. The document in place meanwhile holds only the settings and the
// stock; every list is empty, and the page cannot be used until the books
// replace it. Returns whether anything was drawn.
function showKeptDashboard(revision) {
  const kept = keptDashboardOf(revision);
  if (!kept) return false;
  const preview = {};
  for (const [key, value] of Object.entries(seed())) preview[key] = Array.isArray(value) ? [] : value;
  preview.settings = kept.settings;
  preview.products = kept.products;
  state = preview;
  booksVersion++;
  figuresMemo = { doc: state, version: booksVersion, day: kept.day, figures: kept.figures, salesOn: kept.salesOn };
  figuresForDay(figuresMemo, kept.day);
  applySettings();
  openPage("dashboard");
  return true;
}

// Volume per wood type, in order of first appearance; categories compare exactly.
function stockByWood() {
  const rows = new Map();
  for (const p of state.products) {
    const key = p.category == null ? "" : String(p.category);
    rows.set(key, (rows.get(key) || 0) + num(p.cft));
  }
  return Array.from(rows, ([category, volume]) => ({ category, volume }));
}

// The dashboard's action buttons, by their data-act value. Each page adds
// the line of its own dialog.
const DASHBOARD_ACTIONS = {
  sale: () => saleForm(),
  log: () => logForm(),
  prod: () => productionForm(),
  dues: () => openDueReminders(),
};

function renderDashboard(c) {
  const f = dashboardFigures();
  const threshold = state.settings ? state.settings.lowStock : undefined;
  const low = state.products.filter((p) => isLowStock(p, threshold));

  setActions(
    html`<button class="primary" data-act="sale">+ বিক্রয়</button><button class="secondary" data-act="log">+ লগ ক্রয়</button><button class="secondary" data-act="prod">+ চেরাই</button>`
  );

  c.innerHTML = String(html`<div class="grid g4">${[
    stat("আজকের বিক্রয়", money(f.todaySales), f.todayCount + "টি চালান", "var(--gold)"),
    stat("প্রস্তুত কাঠ স্টক", cft(f.volume), pcs(f.pieces), "var(--pink)"),
    stat("গাছ/লগ ক্রয়", money(f.logs), f.logCount + "টি লট", "var(--purple)"),
    stat("গ্রাহকের বাকি", money(f.customerDue), f.customersOwing + " জন", "var(--gold)", "dues"),
  ]}</div><div class="grid g4" style="margin-top:10px">${[
    stat("মোট বিক্রয়", money(f.sales), "সব চালান", "var(--purple)"),
    stat("চেরাই ব্যাচ", f.batches.toLocaleString("bn-BD") + " টি", cft(f.output) + " উৎপাদন", "var(--pink)"),
    stat("আনুমানিক মার্জিন", money(f.margin), "বিক্রয় - লগ ক্রয় - খরচ/মজুরি", "var(--green)"),
    stat("সাপ্লায়ার বাকি", money(f.supplierDue), f.suppliersOwed + " জন", "var(--gold)"),
  ]}</div><div class="grid g2" style="margin-top:10px"><div class="card"><h3>কাঠের ধরন অনুযায়ী স্টক</h3>${stockByWood().map((r) =>
    reportLine(r.category, cft(r.volume))
  )}</div><div class="card"><h3>স্টক সতর্কতা</h3>${
    low.length
      ? low.map((p) => html`<div class="notice" style="margin-bottom:6px">⚠️ ${p.name} — ${cft(p.cft)}</div>`)
      : html`<div class="empty">কোন Low Stock নেই</div>`
  }</div></div>`);
}
