// The dashboard: figures over the whole state document, stock per kind of
// wood, the low-stock list and the three most frequent entry dialogs.

// The figures the dashboard shows, before formatting. Cancelled records
// count nowhere.
function dashboardFigures() {
  const d = today();
  const sales = liveRecords(state.sales);
  const logs = liveRecords(state.logs);
  const batches = liveRecords(state.production);
  const todaySales = sales.filter((s) => s.date === d);
  const S = sum(sales, (s) => s.total);
  const L = sum(logs, (l) => l.total);
  const C = sum(liveRecords(state.expenses), (e) => e.amount) + sum(liveRecords(state.wages), (w) => w.amount);
  return {
    sales: S,
    todaySales: sum(todaySales, (s) => s.total),
    todayCount: todaySales.length,
    logs: L,
    logCount: logs.length,
    cost: C,
    volume: sum(state.products, (p) => p.cft),
    pieces: sum(state.products, (p) => p.pieces),
    customerDue: sum(state.customers, (c) => c.due),
    customersOwing: state.customers.filter((c) => num(c.due) > 0).length,
    supplierDue: sum(state.suppliers, (s) => s.due),
    suppliersOwed: state.suppliers.filter((s) => num(s.due) > 0).length,
    batches: batches.length,
    output: sum(batches, (p) => p.outputCft),
    margin: S - L - C,
  };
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
