// The CSV files of the books: the sales, log purchases, expenses, wage lines
// and payments of a period, one file each, and the cash book of a period,
// for a spreadsheet. Cancelled records are left out, as they are of every
// figure.

import { csvText } from "../core/format.js";
import { inRange } from "../core/periods.js";
import { MOVE_KINDS, accountName, feeExpenses } from "./accounts.js";
import { isCancelled } from "./records.js";

// Plain decimal with a point, no grouping, ASCII digits, also where String()
// would switch to an exponent (1e21, 1e-7).
function csvNumber(v) {
  if (typeof v !== "number" || !Number.isFinite(v)) return csvText(v);
  const s = String(v);
  if (!/e/i.test(s)) return s;
  return v.toLocaleString("en-US", { useGrouping: false, maximumFractionDigits: 20 });
}

function csvQuote(field) {
  return '"' + String(field).replace(/"/g, '""') + '"';
}

// Each file: the collection it reads, its name and its columns as
// [header, field, true for a number].
export const CSV_FILES = {
  sales: {
    list: "sales",
    name: "sawmill-sales",
    columns: [["Invoice", "invoice"], ["Date", "date"], ["Customer", "customer"], ["Product", "product"], ["Pieces", "pieces", true], ["CFT", "cft", true], ["Rate", "rate", true], ["Total", "total", true], ["Paid", "paid", true], ["Due", "due", true]],
  },
  logs: {
    list: "logs",
    name: "sawmill-log-purchases",
    columns: [["Challan", "invoice"], ["Date", "date"], ["Supplier", "supplier"], ["Wood", "wood"], ["Source", "source"], ["Logs", "logs", true], ["CFT", "cft", true], ["Rate", "rate", true], ["Total", "total", true], ["Paid", "paid", true], ["Due", "due", true], ["Vehicle", "vehicle"]],
  },
  expenses: {
    list: "expenses",
    name: "sawmill-expenses",
    columns: [["Date", "date"], ["Category", "category"], ["Title", "title"], ["Amount", "amount", true], ["Note", "note"]],
  },
  wages: {
    list: "wages",
    name: "sawmill-wages",
    columns: [["Date", "date"], ["Worker", "worker"], ["Days", "days", true], ["Amount", "amount", true], ["Paid", "paid", true], ["Due", "due", true], ["Note", "note"]],
  },
  payments: {
    list: "payments",
    name: "sawmill-payments",
    columns: [["Date", "date"], ["Type", "type"], ["Party", "party"], ["Amount", "amount", true], ["Note", "note"]],
  },
};

// The file's text: a byte-order mark so a spreadsheet reads the Bengali as
// UTF-8, a header line, then one line per record of the range that is not
// cancelled, lines joined by LF.
export function csvOf(kind, records, range) {
  const file = CSV_FILES[kind];
  const lines = [file.columns.map(([head]) => csvQuote(head)).join(",")];
  for (const x of Array.isArray(records) ? records : []) {
    const r = x && typeof x === "object" ? x : {};
    if (isCancelled(r) || !inRange(r.date, range)) continue;
    lines.push(file.columns.map(([, key, number]) => csvQuote(number ? csvNumber(r[key]) : csvText(r[key]))).join(","));
  }
  return "\uFEFF" + lines.join("\n");
}

// The records a file lists: its collection's, and for the expenses the
// transfers' fees after them.
export function csvRecords(doc, kind) {
  const list = Array.isArray(doc[CSV_FILES[kind].list]) ? doc[CSV_FILES[kind].list] : [];
  return kind === "expenses" ? list.concat(feeExpenses(doc)) : list;
}

export function salesCSV(sales, range) {
  return csvOf("sales", sales, range);
}

// The whole books keep the plain name; a period is written into the name so
// two exports of different months do not overwrite each other.
export function csvFileName(kind, range) {
  const base = CSV_FILES[kind].name;
  if (!range || (!range.from && !range.to)) return base + ".csv";
  if (range.from === range.to) return base + "-" + range.from + ".csv";
  return base + "-" + (range.from || "start") + "_" + (range.to || "today") + ".csv";
}

// The cash book's cells: numbers bare, as the spreadsheet reads amounts.
function csvCell(v) {
  return typeof v === "number" ? String(v) : csvQuote(csvText(v));
}

// The cash book of a period as CSV: opening, each movement, closing.
export function cashBookCSV(doc, book) {
  const lines = [["Date", "Time", "Kind", "Account", "Party", "Reference", "In", "Out", "Balance"].map(csvCell).join(",")];
  lines.push(["", "", "Opening", "", "", "", "", "", book.opening].map(csvCell).join(","));
  for (const r of book.rows) {
    lines.push([r.date, r.time, MOVE_KINDS[r.kind] || r.kind, accountName(doc, r.account), r.party, r.ref, r.amount > 0 ? r.amount : "", r.amount < 0 ? -r.amount : "", r.balance].map(csvCell).join(","));
  }
  lines.push(["", "", "Closing", "", "", "", book.totalIn, book.totalOut, book.closing].map(csvCell).join(","));
  // The mill's own money moved between its accounts, and openings: in the
  // rows, left out of the totals above.
  for (const [kind, t] of Object.entries(book.apart || {})) lines.push(["", "", (MOVE_KINDS[kind] || kind) + " (not in the totals)", "", "", "", t.in, t.out, ""].map(csvCell).join(","));
  return "\ufeff" + lines.join("\r\n") + "\r\n";
}
