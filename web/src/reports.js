// The reports page: totals over the whole document, the sawing recovery and
// the estimated result with the open dues. It only reads; the figures are
// computed afresh each time it is drawn.

function reportFigures(doc) {
  const sales = sum(doc.sales, (s) => s.total);
  const logs = sum(doc.logs, (l) => l.total);
  const expenses = sum(doc.expenses, (e) => e.amount);
  const wages = sum(doc.wages, (w) => w.amount);
  const input = sum(doc.production, (p) => p.inputCft);
  const output = sum(doc.production, (p) => p.outputCft);
  return {
    sales: roundMoney(sales),
    salesCount: doc.sales.length,
    logs: roundMoney(logs),
    logCount: doc.logs.length,
    cost: roundMoney(expenses + wages),
    input: roundCft(input),
    output: roundCft(output),
    waste: roundCft(sum(doc.production, (p) => p.wasteCft)),
    // Not capped: a batch that records more output than input shows above 100.
    recovery: input !== 0 ? (output / input) * 100 : 0,
    // The same figure as the dashboard's estimated margin.
    result: roundMoney(sales - logs - expenses - wages),
    customerDue: roundMoney(sum(doc.customers, (x) => x.due)),
    supplierDue: roundMoney(sum(doc.suppliers, (x) => x.due)),
    workerDue: roundMoney(sum(doc.workers, (x) => x.due)),
  };
}

// One decimal in ASCII digits, unlike the localised figures around it.
function recoveryText(r) {
  return r.toFixed(1) + "%";
}

function renderReports(c) {
  setActions(html`<button class="secondary" id="csvBtn">CSV Export</button><button class="secondary" data-print-report>প্রিন্ট</button>`);
  const f = reportFigures(state);
  c.innerHTML = html`<div class="grid g3">${stat("মোট বিক্রয়", money(f.sales), "চালান " + f.salesCount, "var(--purple)")}${stat("গাছ/লগ ক্রয়", money(f.logs), "লট " + f.logCount, "var(--pink)")}${stat("খরচ + মজুরি", money(f.cost), "অপারেশন খরচ", "var(--gold)")}</div><div class="grid g2" style="margin-top:10px"><div class="card"><h3>চেরাই রিকভারি</h3>${reportLine("মোট ইনপুট লগ", cft(f.input))}${reportLine("প্রস্তুত কাঠ আউটপুট", cft(f.output))}${reportLine("রিকভারি", recoveryText(f.recovery))}${reportLine("বর্জ্য/করাত", cft(f.waste))}</div><div class="card"><h3>লাভ/বাকি সারাংশ</h3>${reportLine("আনুমানিক ফলাফল", money(f.result))}${reportLine("গ্রাহকের বাকি", money(f.customerDue))}${reportLine("সাপ্লায়ার বাকি", money(f.supplierDue))}${reportLine("শ্রমিক বাকি", money(f.workerDue))}</div></div>`;
}
