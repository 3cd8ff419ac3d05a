// The dashboard: figures over the whole state document, stock per kind of
// wood, the low-stock list and the three most frequent entry dialogs.

// The figures over the whole books that the dashboard and the status panel
// show, before formatting. Cancelled records count nowhere. Made in one
// pass per version of the books (a change, or books taken from outside),
// so drawing a page again, or both panels at start-up, walks nothing twice.
let figuresMemo = null;

function dashboardFigures() {
  const d = today();
  if (figuresMemo && figuresMemo.doc === state && figuresMemo.version === booksVersion && figuresMemo.day === d) return figuresMemo.figures;
  const f = { sales: 0, todaySales: 0, todayCount: 0, logs: 0, logCount: 0, expenses: 0, wages: 0, batches: 0, output: 0 };
  for (const s of state.sales) {
    if (isCancelled(s)) continue;
    f.sales += num(s.total);
    if (s.date === d) {
      f.todaySales += num(s.total);
      f.todayCount++;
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
  figuresMemo = { doc: state, version: booksVersion, day: d, figures: f };
  return f;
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
