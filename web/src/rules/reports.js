// The reports page's figures for a period, the period before, the twelve
// months of the chart and the ranked tables, each list walked once.

import { num, roundCft, roundMoney, sum, today } from "../core/format.js";
import { ISO_DAY, isDayText, monthStart, previousRange } from "../core/periods.js";
import { chequeCharge, transferFee } from "./accounts.js";
import { isCancelled } from "./records.js";

// The twelve months the chart shows, as "yyyy-mm": a year or an income year
// is itself; a period inside one calendar year shows that year; anything
// else (the whole books, a range across years) the twelve months up to its
// end, or up to this month when it has none.
export function chartMonthKeys(range, todayText) {
  let y;
  let m;
  if (range.from && (range.kind === "year" || range.kind === "fyear")) {
    y = Number(range.from.slice(0, 4));
    m = Number(range.from.slice(5, 7));
  } else if (range.from && range.to && range.from.slice(0, 4) === range.to.slice(0, 4)) {
    y = Number(range.from.slice(0, 4));
    m = 1;
  } else {
    const end = range.to || todayText;
    y = Number(end.slice(0, 4));
    m = Number(end.slice(5, 7)) - 11;
  }
  return Array.from({ length: 12 }, (_, i) => monthStart(y, m, i).slice(0, 7));
}

function emptyFigures() {
  return { sales: 0, salesCount: 0, logs: 0, logCount: 0, expenses: 0, wages: 0, input: 0, output: 0, waste: 0, batches: 0, soldCost: 0, unpricedSales: 0, customerDueLater: 0, supplierDueLater: 0, workerDueLater: 0 };
}

// Sums to figures. Dues are balances, not flows: the due at the end of a
// period is today's stored balance less what records dated after the period
// added to it and plus what payments after it took off; for a period without
// an end that is the stored balance itself.
function finishFigures(f, balances) {
  const sales = f.sales;
  const spent = f.expenses + f.wages;
  return {
    sales: roundMoney(sales),
    salesCount: f.salesCount,
    logs: roundMoney(f.logs),
    logCount: f.logCount,
    expenses: roundMoney(f.expenses),
    wages: roundMoney(f.wages),
    cost: roundMoney(spent),
    input: roundCft(f.input),
    output: roundCft(f.output),
    waste: roundCft(f.waste),
    batches: f.batches,
    // Not capped: a batch that records more output than input shows above 100.
    recovery: f.input !== 0 ? (f.output / f.input) * 100 : 0,
    // The same figure as the dashboard's estimated margin.
    result: roundMoney(sales - f.logs - spent),
    soldCost: roundMoney(f.soldCost),
    unpricedSales: f.unpricedSales,
    margin: roundMoney(sales - f.soldCost - spent),
    customerDue: roundMoney(balances.customer - f.customerDueLater),
    supplierDue: roundMoney(balances.supplier - f.supplierDueLater),
    workerDue: roundMoney(balances.worker - f.workerDueLater),
  };
}

const RANK_SIZE = 10;

const CUSTOMER_FIELDS = ["cft", "amount", "sales"];

const ITEM_FIELDS = ["cft", "pieces", "amount"];

const SUPPLIER_FIELDS = ["cft", "amount", "lots"];

function addBatch(f, p) {
  f.input += num(p.inputCft);
  f.output += num(p.outputCft);
  f.waste += num(p.wasteCft);
  f.batches++;
}

// The largest first by `key`, equal ones by name so the order never depends
// on the order of the records; beyond the first ten, one row for the rest.
function rankRows(map, key) {
  const all = Array.from(map.values()).sort((a, b) => b[key] - a[key] || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  const top = all.slice(0, RANK_SIZE);
  const rest = all.slice(RANK_SIZE);
  const fields = Object.keys(all[0] || {}).filter((k) => typeof all[0][k] === "number");
  const total = (rows, name) => {
    const row = { name, count: rows.length };
    for (const k of fields) row[k] = rows.reduce((t, r) => t + r[k], 0);
    return row;
  };
  return { rows: top, rest: rest.length ? total(rest, "") : null, total: total(all, ""), size: all.length };
}

// The row of a ranked table, made with its fields at 0 on first use.
function rankRow(map, key, name, fields) {
  let row = map.get(key);
  if (!row) {
    row = { name: name == null ? "" : String(name) };
    for (const k of fields) row[k] = 0;
    map.set(key, row);
  }
  return row;
}

// Everything the page shows, in one walk over each collection: the figures
// of the period and of the one before, the twelve months of the chart and
// the three ranked tables.
export function reportData(doc, range, todayText = today()) {
  const day = isDayText(todayText) ? todayText : today();
  const before = previousRange(range, day);
  const keys = chartMonthKeys(range, day);
  const months = keys.map((key) => ({ key, sales: 0, logs: 0, cost: 0 }));
  const cur = emptyFigures();
  const prev = emptyFigures();
  const list = (name) => (Array.isArray(doc[name]) ? doc[name] : []);
  const dated = (d) => (typeof d === "string" && ISO_DAY.test(d) ? d : null);
  // Where a record's day falls: in the period, in the one before, after the
  // end of either (for the dues), and which chart month.
  const open = !range.from && !range.to;
  const inCur = (d) => open || (d !== null && (!range.from || d >= range.from) && (!range.to || d <= range.to));
  const inPrev = (d) => before !== null && d !== null && d >= before.from && d <= before.to;
  const afterCur = (d) => range.to !== null && d !== null && d > range.to;
  const afterPrev = (d) => before !== null && d !== null && d > before.to;
  // The chart month of a day, from its digits: no text is cut per record.
  const firstMonth = Number(keys[0].slice(0, 4)) * 12 + Number(keys[0].slice(5, 7)) - 1;
  const digit = (d, i) => d.charCodeAt(i) - 48;
  const month = (d) => {
    if (d === null) return undefined;
    const i = (digit(d, 0) * 1000 + digit(d, 1) * 100 + digit(d, 2) * 10 + digit(d, 3)) * 12 + digit(d, 5) * 10 + digit(d, 6) - 1 - firstMonth;
    return i >= 0 && i < 12 ? i : undefined;
  };

  // A record dated before the period, the one before it and the chart's
  // first month counts in none of them: passed over with one comparison, so
  // a month's report does not walk every record of the years before it
  // (the dues come from the balances kept on the parties).
  const starts = [range.from, before && before.from, keys[0] + "-01"].filter(Boolean).sort();
  const earliest = open ? null : starts[0];
  const early = (x) => earliest !== null && !(typeof x.date === "string" && x.date >= earliest);

  const productsById = new Map();
  const productsByName = new Map();
  for (const p of list("products")) {
    if (!p || typeof p !== "object") continue;
    if (!productsById.has(p.id)) productsById.set(p.id, p);
    if (!productsByName.has(p.name)) productsByName.set(p.name, p);
  }
  const dueOf = (name) => {
    const m = new Map();
    for (const x of list(name)) if (x && typeof x === "object" && !m.has(x.name)) m.set(x.name, num(x.due));
    return m;
  };
  const customerDue = dueOf("customers");
  const supplierDue = dueOf("suppliers");
  const balances = {
    customer: sum(list("customers"), (x) => x && x.due),
    supplier: sum(list("suppliers"), (x) => x && x.due),
    worker: sum(list("workers"), (x) => x && x.due),
  };

  const customers = new Map();
  const items = new Map();
  const suppliers = new Map();

  for (const s of list("sales")) {
    if (!s || typeof s !== "object" || early(s) || isCancelled(s)) continue;
    const d = dated(s.date);
    const total = num(s.total);
    const volume = num(s.cft);
    // A sale's timber at its item's buy rate; an item that is gone (looked
    // up by id, then by name) is counted at the sale's own amount, so it
    // adds no margin that cannot be shown.
    const item = productsById.get(s.productId) || productsByName.get(s.product);
    const soldCost = item ? volume * num(item.buyRate) : total;
    if (inCur(d)) {
      cur.sales += total;
      cur.salesCount++;
      cur.soldCost += soldCost;
      if (!item) cur.unpricedSales++;
      const buyer = rankRow(customers, s.customer, s.customer, CUSTOMER_FIELDS);
      buyer.cft += volume;
      buyer.amount += total;
      buyer.sales++;
      const sold = rankRow(items, item ? "id:" + item.id : "name:" + s.product, item ? item.name : s.product, ITEM_FIELDS);
      sold.cft += volume;
      sold.pieces += num(s.pieces);
      sold.amount += total;
    }
    if (inPrev(d)) {
      prev.sales += total;
      prev.salesCount++;
      prev.soldCost += soldCost;
    }
    if (afterCur(d)) cur.customerDueLater += num(s.due);
    if (afterPrev(d)) prev.customerDueLater += num(s.due);
    const i = month(d);
    if (i !== undefined) months[i].sales += total;
  }

  for (const l of list("logs")) {
    if (!l || typeof l !== "object" || early(l) || isCancelled(l)) continue;
    const d = dated(l.date);
    const total = num(l.total);
    if (inCur(d)) {
      cur.logs += total;
      cur.logCount++;
      const seller = rankRow(suppliers, l.supplier, l.supplier, SUPPLIER_FIELDS);
      seller.cft += num(l.cft);
      seller.amount += total;
      seller.lots++;
    }
    if (inPrev(d)) {
      prev.logs += total;
      prev.logCount++;
    }
    if (afterCur(d)) cur.supplierDueLater += num(l.due);
    if (afterPrev(d)) prev.supplierDueLater += num(l.due);
    const i = month(d);
    if (i !== undefined) months[i].logs += total;
  }

  for (const [name, field] of [["expenses", "expenses"], ["wages", "wages"]]) {
    for (const x of list(name)) {
      if (!x || typeof x !== "object" || early(x) || isCancelled(x)) continue;
      const d = dated(x.date);
      const amount = num(x.amount);
      if (inCur(d)) cur[field] += amount;
      if (inPrev(d)) prev[field] += amount;
      if (field === "wages") {
        if (afterCur(d)) cur.workerDueLater += num(x.due);
        if (afterPrev(d)) prev.workerDueLater += num(x.due);
      }
      const i = month(d);
      if (i !== undefined) months[i].cost += amount;
    }
  }

  // A transfer's fee is an expense of its day.
  for (const m of list("moneyMoves")) {
    if (!m || typeof m !== "object" || early(m)) continue;
    const fee = transferFee(m);
    if (!fee) continue;
    const d = dated(m.date);
    if (inCur(d)) cur.expenses += fee;
    if (inPrev(d)) prev.expenses += fee;
    const i = month(d);
    if (i !== undefined) months[i].cost += fee;
  }

  // A bank's charge for a cheque that came back is an expense of the day it came back.
  for (const key of ["payments", "sales"]) {
    for (const r of list(key)) {
      const charge = chequeCharge(r);
      if (!charge || early(r)) continue;
      const d = dated(r.returnedOn);
      if (inCur(d)) cur.expenses += charge;
      if (inPrev(d)) prev.expenses += charge;
      const i = month(d);
      if (i !== undefined) months[i].cost += charge;
    }
  }

  for (const p of list("production")) {
    if (!p || typeof p !== "object" || early(p) || isCancelled(p)) continue;
    const d = dated(p.date);
    if (inCur(d)) addBatch(cur, p);
    if (inPrev(d)) addBatch(prev, p);
  }

  // A payment dated after a period had not yet lowered the balance then.
  const PAID = { customer: "customerDueLater", supplier: "supplierDueLater", worker: "workerDueLater" };
  for (const p of list("payments")) {
    if (!p || typeof p !== "object" || early(p) || isCancelled(p) || !Object.prototype.hasOwnProperty.call(PAID, p.type)) continue;
    const d = dated(p.date);
    if (afterCur(d)) cur[PAID[p.type]] -= num(p.amount);
    if (afterPrev(d)) prev[PAID[p.type]] -= num(p.amount);
  }

  for (const row of customers.values()) row.due = customerDue.has(row.name) ? customerDue.get(row.name) : 0;
  for (const row of suppliers.values()) row.due = supplierDue.has(row.name) ? supplierDue.get(row.name) : 0;

  return {
    range,
    before,
    // A period that holds today is still filling up.
    inProgress: !!(range.from && range.to && day >= range.from && day <= range.to),
    figures: finishFigures(cur, balances),
    previous: before ? finishFigures(prev, balances) : null,
    months: months.map((m) => ({ key: m.key, sales: roundMoney(m.sales), logs: roundMoney(m.logs), cost: roundMoney(m.cost), result: roundMoney(m.sales - m.logs - m.cost) })),
    customers: rankRows(customers, "amount"),
    items: rankRows(items, "cft"),
    suppliers: rankRows(suppliers, "amount"),
  };
}

// The figures of one range (the whole books without one).
export function reportFigures(doc, range = { kind: "all", from: null, to: null }) {
  return reportData(doc, range).figures;
}

// One decimal in ASCII digits, unlike the localised figures around it.
export function recoveryText(r) {
  return r.toFixed(1) + "%";
}

// The change from the period before in whole percent of the earlier figure
// (its size, so a smaller loss is a rise); none when there was nothing
// before to compare with.
export function changePercent(now, before) {
  if (before == null || num(before) === 0) return null;
  return ((num(now) - num(before)) / Math.abs(num(before))) * 100;
}

// Whole percent, halves away from zero: a fall of 22.5% reads as 23.
export function wholePercent(p) {
  return Math.sign(p) * Math.round(Math.abs(p));
}
