// A party's account over a period, the due reminders and the texts sent to
// a party (WhatsApp link, reminder).

import { DEFAULT_NAME } from "../core/document.js";
import { cft, countText, fmtDate, latinDigits, money, num, roundMoney, today } from "../core/format.js";
import { ISO_DAY, dayNumber, isDayText, periodRange } from "../core/periods.js";
import { CHEQUE, paidByText } from "./accounts.js";
import { ADVANCE_RECOVERED, ADVANCE_WORD, dueText, enteredText, isCancelled, partyById } from "./records.js";

export const ADJUSTMENT_TEXT = "আগের জের / সমন্বয়";

export const CANCELLED_TEXT = "বাতিল";

// Per kind of party: where the parties live, which records charge them
// (raise the due) with their amount and the part paid at once, and the
// words of the page. `debitIsCharge` says on which side of the account a
// charge stands: a customer's purchases are debits, a supplier's or a
// worker's bills are credits to them.
export const STATEMENT_KINDS = {
  customer: {
    list: "customers",
    page: "customers",
    payment: "customer",
    debitIsCharge: true,
    title: "গ্রাহকের হিসাব বিবরণী",
    debit: "ডেবিট (বিক্রয়)",
    credit: "ক্রেডিট (জমা)",
    totals: ["মোট বিক্রয়", "বিক্রয়ে নগদ", "আদায়"],
    charges: (doc, name) =>
      listOf(doc.sales)
        .filter((s) => s.customer === name)
        .map((s) => ({
          record: s,
          date: s.date,
          text: "বিক্রয় " + enteredText(s.invoice) + " — " + enteredText(s.product) + ", " + cft(s.cft) + paidWith(doc, s),
          charge: num(s.total),
          settle: num(s.paid),
        })),
  },
  supplier: {
    list: "suppliers",
    page: "suppliers",
    payment: "supplier",
    debitIsCharge: false,
    title: "সাপ্লায়ারের হিসাব বিবরণী",
    debit: "ডেবিট (পরিশোধ)",
    credit: "ক্রেডিট (লগ ক্রয়)",
    totals: ["মোট লগ ক্রয়", "ক্রয়ে পরিশোধ", "পরে পরিশোধ"],
    charges: (doc, name) =>
      listOf(doc.logs)
        .filter((l) => l.supplier === name)
        .map((l) => ({
          record: l,
          date: l.date,
          text: "লগ ক্রয় " + enteredText(l.invoice) + " — " + enteredText(l.wood) + ", " + cft(l.cft) + paidWith(doc, l),
          charge: num(l.total),
          settle: num(l.paid),
        })),
  },
  worker: {
    list: "workers",
    page: "workers",
    payment: "worker",
    debitIsCharge: false,
    title: "শ্রমিকের হিসাব বিবরণী",
    debit: "ডেবিট (পরিশোধ)",
    credit: "ক্রেডিট (মজুরি)",
    totals: ["মোট মজুরি", "মজুরিতে পরিশোধ", "পরে পরিশোধ"],
    charges: (doc, name) =>
      listOf(doc.wages)
        .filter((g) => g.worker === name)
        .map((g) => ({
          record: g,
          date: g.date,
          text: "মজুরি — " + countText(num(g.days)) + " দিন/ইউনিট" + (enteredText(g.note) ? " (" + enteredText(g.note) + ")" : "") + paidWith(doc, g) + (num(g.toAdvance) > 0 ? " — " + ADVANCE_RECOVERED + " " + money(g.toAdvance) : ""),
          charge: num(g.amount),
          settle: num(g.paid),
        })),
  },
};

function listOf(v) {
  return (Array.isArray(v) ? v : []).filter((r) => r && typeof r === "object");
}

// A record's place in time: its date, or "" (the start of the account) for
// a record without a readable date, so it counts before every period.
// Only the form is checked: a date in that form sorts rightly as text, and
// this runs once per record of long lists.
function entryKey(date) {
  return typeof date === "string" && ISO_DAY.test(date) ? date : "";
}

// How the part paid at once was paid, when any was.
function paidWith(doc, r) {
  return num(r.paid) > 0 ? " — পরিশোধ: " + paidByText(doc, r) : "";
}

// A payment names how it was paid; a cheque of the books of before that
// bounced says so, with the reason (a cheque returned since has a row of
// its own on the day it came back).
function paymentMeans(doc, p) {
  const how = " — " + paidByText(doc, p);
  if (p.method !== CHEQUE || p.chequeState !== "bounced") return how;
  return how + " ফেরত এসেছে" + (enteredText(p.bounceReason) ? ": " + enteredText(p.bounceReason) : "");
}

// The rows of the cheques of the party that came back: each puts the
// cheque's amount on the account again on the day it came back.
function chequeReturns(doc, key, test) {
  return listOf(doc[key])
    .filter((r) => r.method === CHEQUE && r.chequeState === "returned" && test(r))
    .map((r) => ({
      record: r,
      date: r.returnedOn,
      text: "চেক ফেরত — চেক " + enteredText(r.chequeNo) + (enteredText(r.returnReason) ? ": " + enteredText(r.returnReason) : ""),
      charge: key === "sales" ? num(r.paid) : num(r.amount),
      settle: 0,
      isReturn: true,
    }));
}

// Every record of the party, oldest first. On one day the bills come before
// the payments; records of one kind keep the order they were made in (the
// lists are newest first).
function partyEntries(doc, kind, name) {
  const k = STATEMENT_KINDS[kind];
  const bills = k.charges(doc, name).map((e, i, all) => ({ ...e, phase: 0, seq: all.length - i }));
  const paid = listOf(doc.payments).filter((p) => p.type === k.payment && p.party === name);
  const returned = chequeReturns(doc, "payments", (p) => p.type === k.payment && p.party === name);
  if (kind === "customer") returned.push(...chequeReturns(doc, "sales", (s) => s.customer === name));
  const returns = returned.map((e, i) => ({ ...e, phase: 2, seq: i }));
  const payments = paid.map((p, i) => ({
    record: p,
    date: p.date,
    text: (p.advance === true ? ADVANCE_WORD : kind === "customer" ? "আদায়" : "পরিশোধ") + (enteredText(p.note) ? " — " + enteredText(p.note) : "") + paymentMeans(doc, p),
    charge: 0,
    settle: num(p.amount),
    phase: 1,
    seq: paid.length - i,
  }));
  const all = bills.concat(payments, returns).map((e) => ({ ...e, key: entryKey(e.date), cancelled: isCancelled(e.record) }));
  all.sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : a.phase - b.phase || a.seq - b.seq));
  return all;
}

const movement = (e) => (e.cancelled ? 0 : e.charge - e.settle);

// The statement of the party with that id over a range (periods.js). Null
// when there is no such party.
export function buildStatement(doc, kind, id, range) {
  const k = STATEMENT_KINDS[kind];
  const party = k ? partyById(doc[k.list], id) : null;
  if (!party) return null;
  const r = range || { kind: "all", from: null, to: null };
  const name = party.name;
  const entries = partyEntries(doc, kind, name);
  const due = roundMoney(num(party.due));
  const adjustment = roundMoney(due - entries.reduce((t, e) => t + movement(e), 0));
  const live = entries.filter((e) => !e.cancelled);
  // The account starts at its first record; without records, before any period.
  const start = live.length ? live[0].key : null;
  let adjustmentAt = "before";
  if (!r.from) adjustmentAt = "in";
  else if (start && start >= r.from) adjustmentAt = r.to && start > r.to ? "after" : "in";

  let opening = adjustmentAt === "before" ? adjustment : 0;
  const rows = [];
  if (r.from) for (const e of entries) if (e.key < r.from) opening += movement(e);
  opening = roundMoney(opening);
  let balance = opening;
  if (adjustmentAt === "in" && adjustment !== 0) {
    balance = roundMoney(balance + adjustment);
    rows.push({ adjustment: true, date: "", text: ADJUSTMENT_TEXT, charge: Math.max(adjustment, 0), settle: Math.max(-adjustment, 0), cancelled: false, balance });
  }
  const totals = [0, 0, 0];
  for (const e of entries) {
    // "" (no readable date) sorts before every day: it belongs to the start.
    if ((r.from && e.key < r.from) || (r.to && e.key > r.to)) continue;
    if (!e.cancelled) {
      balance = roundMoney(balance + movement(e));
      if (e.phase === 0) {
        totals[0] += e.charge;
        totals[1] += e.settle;
      } else if (e.phase === 1) totals[2] += e.settle;
    }
    rows.push({ record: e.record, date: e.date, text: e.text, charge: e.charge, settle: e.settle, cancelled: e.cancelled, balance });
  }
  return {
    kind,
    party,
    name: enteredText(name),
    phone: enteredText(party.phone),
    address: enteredText(party.address),
    range: r,
    opening,
    adjustment,
    adjustmentInOpening: adjustmentAt === "before" && adjustment !== 0 && !!r.from,
    rows,
    closing: balance,
    due,
    totals: totals.map(roundMoney),
    recent: live.slice(-3),
  };
}

// The debit and credit cells of a line, by the side a charge stands on.
export function sides(kind, line) {
  const k = STATEMENT_KINDS[kind];
  return k.debitIsCharge ? [line.charge, line.settle] : [line.settle, line.charge];
}

/* ---------- WhatsApp and the reminder text ---------- */

// A Bangladeshi mobile number in the international form WhatsApp's address
// takes (8801XXXXXXXXX), from 01XXXXXXXXX, +8801..., 8801... or 008801...,
// typed with spaces, dashes, dots or brackets and in either script.
// Otherwise the reason the button is off.
export function whatsappNumber(phone) {
  const typed = latinDigits(enteredText(phone));
  const bare = typed.replace(/[\s\-.()]/g, "");
  if (!bare) return { number: "", reason: "ফোন নম্বর নেই" };
  const m = /^(?:\+88|0088|88)?(01[3-9]\d{8})$/.exec(bare);
  if (!m) return { number: "", reason: "মোবাইল নম্বর নয়: " + typed.trim() };
  return { number: "88" + m[1], reason: "" };
}

// encodeURIComponent leaves ! ' ( ) * as they are; they are encoded too, so
// no character of a name can end or change the address.
function encodeQueryText(text) {
  return encodeURIComponent(text).replace(/[!'()*]/g, (ch) => "%" + ch.charCodeAt(0).toString(16).toUpperCase());
}

export function whatsappLink(number, text) {
  return "https://wa.me/" + number + "?text=" + encodeQueryText(text);
}

const DUE_WORDS = {
  customer: ["আপনার বর্তমান বাকি", "আপনার কোনো বাকি নেই।", "আমাদের কাছে আপনার জমা"],
  supplier: ["আমাদের কাছে আপনার পাওনা", "আমাদের কাছে আপনার কোনো পাওনা নেই।", "আপনার কাছে আমাদের দেওয়া"],
  worker: ["আপনার পাওনা মজুরি", "আপনার কোনো পাওনা নেই।", "আপনার নেওয়া"],
};

// The reminder as plain text: it is never markup, wherever it goes.
export function reminderText(st, settings) {
  const s = settings || {};
  const words = DUE_WORDS[st.kind];
  const lines = [enteredText(s.businessName || DEFAULT_NAME), "", "প্রিয় " + st.name + ","];
  lines.push(st.due > 0 ? words[0] + ": " + money(st.due) : st.due < 0 ? words[2] + ": " + dueText(st.due) : words[1]);
  if (st.recent.length) {
    lines.push("", "সাম্প্রতিক লেনদেন:");
    for (const e of st.recent.slice().reverse()) {
      const amount = e.phase === 0 ? money(e.charge) + (e.settle ? ", পরিশোধ " + money(e.settle) : "") : money(e.settle);
      lines.push("• " + String(fmtDate(e.date)) + " — " + e.text + ": " + amount);
    }
  }
  const phone = enteredText(s.phone).trim();
  lines.push("", phone ? "যোগাযোগ: " + phone : "", "ধন্যবাদ।");
  return lines.filter((l, i, all) => !(l === "" && all[i - 1] === "")).join("\n");
}

/* ---------- the due around one sale, for its invoice ---------- */

// The customer's due just before a sale and just after it, read from the
// customer's account as the statement draws it (the reconciling line at its
// start, every record in date order), so an invoice reprinted months later
// shows the figures of its own day and the newest sale ends on the card's
// due. Null when no customer carries the sale's name any more.
export function dueAroundSale(doc, sale) {
  const customer = listOf(doc.customers).find((c) => c.name === sale.customer);
  if (!customer) return null;
  const st = buildStatement(doc, "customer", customer.id, { kind: "all", from: null, to: null });
  let before = st.opening;
  for (const line of st.rows) {
    if (line.record === sale) {
      return { customer, before, after: line.cancelled ? before : line.balance };
    }
    if (!line.cancelled) before = line.balance;
  }
  return { customer, before: st.closing, after: st.closing };
}

/* ---------- বাকি তাগাদা: who owes, and since when ---------- */

// The date of the customer's oldest sale whose unpaid part is still in the
// due, taking collections as paying the oldest dues first: the due is made
// of the newest unpaid parts, so they are added from the newest back until
// they reach it. Null when the due reaches back past every sale (to the
// balance the account started with) or there is no due.
export function oldestUnpaidSale(sales, due) {
  if (!(due > 0)) return null;
  const list = sales.filter((s) => !isCancelled(s)).map((s, i, all) => ({ s, key: entryKey(s.date), seq: all.length - i }));
  list.sort((a, b) => (a.key < b.key ? 1 : a.key > b.key ? -1 : b.seq - a.seq));
  let covered = 0;
  for (const { s, key } of list) {
    covered = roundMoney(covered + Math.max(0, num(s.total) - num(s.paid)));
    if (covered >= due) return key || null;
  }
  return null;
}

// Customers with a due, largest first, each with the oldest unpaid sale
// and the days since it; with a limit, only the first so many, whose sales
// alone are then read. The sales are walked once, grouped by name.
export function dueReminders(doc, todayText, limit = Infinity) {
  const owing = listOf(doc.customers)
    .map((c) => ({ c, due: roundMoney(num(c.due)) }))
    .filter((r) => r.due > 0)
    .sort((a, b) => b.due - a.due);
  const total = owing.length;
  const shown = owing.slice(0, limit);
  const names = new Set(shown.map((r) => r.c.name));
  const byName = new Map();
  for (const s of listOf(doc.sales)) {
    if (!names.has(s.customer)) continue;
    if (!byName.has(s.customer)) byName.set(s.customer, []);
    byName.get(s.customer).push(s);
  }
  const now = dayNumber(todayText);
  const rows = shown.map(({ c, due }) => {
    const since = oldestUnpaidSale(byName.get(c.name) || [], due);
    const days = since && now !== null && dayNumber(since) !== null ? Math.max(0, now - dayNumber(since)) : null;
    return { customer: c, due, since, days };
  });
  rows.total = total;
  return rows;
}

// The period a customer's statement opens on from a due reminder: from the
// oldest sale whose unpaid part is still in the due up to today, so the
// lines that make the due are on it; the whole account when the due
// reaches back past every sale; this month when nothing is due.
export function reminderChoice(doc, customerId, todayText) {
  const c = partyById(listOf(doc.customers), customerId);
  const due = c ? roundMoney(num(c.due)) : 0;
  if (!(due > 0)) return { period: "month", from: "", to: "" };
  const since = oldestUnpaidSale(listOf(doc.sales).filter((s) => s.customer === c.name), due);
  return since ? { period: "custom", from: since, to: isDayText(todayText) ? todayText : today() } : { period: "all", from: "", to: "" };
}

// The dates a statement covers for a chosen period. A period still in
// progress ends today: its closing line is today's balance, dated today,
// not a day still to come.
export function statementRange(choice, todayText) {
  const day = isDayText(todayText) ? todayText : today();
  const c = choice || {};
  const range = periodRange(c.period, day, c.from, c.to);
  return range.to && range.from && range.from <= day && range.to > day ? { ...range, to: day } : range;
}

/* ---------- every customer's statement at once, for হালখাতা ---------- */

// The mill's year of accounts runs from পহেলা বৈশাখ (14 April) to the next;
// the printed statements cover the current one up to today unless another
// period is chosen.
export function boishakhChoice(todayText) {
  const t = isDayText(todayText) ? todayText : today();
  const y = Number(t.slice(0, 4));
  const from = t >= y + "-04-14" ? y + "-04-14" : y - 1 + "-04-14";
  return { period: "custom", from, to: t };
}
