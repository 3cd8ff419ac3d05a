// Sawing for hire (চেরাই সেবা): the customer's own logs sawn for a fee per
// cft. A job is income of its own, never a timber sale: it moves no stock
// and draws from no lot; its unpaid part goes on the customer's due, and
// its cash into the money account named. The cft is the tally's (the log
// yard's quarter-girth tally, each log rounded first) or typed.

import { bnDigits, num, refuseNegative, roundMoney, today, uid } from "../core/format.js";
import { findRecord } from "../core/recorder.js";
import { hireTargets, undoHireJob } from "./corrections.js";
import { moneyFields } from "./money.js";
import { refuseTakenNumber } from "./numbers.js";
import { byExactName, enteredText, findById, isCancelled, nextInvoice, placeRecord } from "./records.js";
import { readTally, tallyTotals } from "./tally.js";

export const HIRE_EXTRAS = [
  ["blade", "ব্লেড ক্ষতি (পেরেক/পাথর)"],
  ["loading", "লোডিং"],
  ["carrying", "বহন"],
];

export const HIRE_INPUT_ERROR = "সঠিক চেরাইয়ের তথ্য দিন";
export const WALK_IN_DUE_ERROR = "বাকি রাখতে হলে তালিকার গ্রাহক বাছাই করুন";
const HIRE_NOT_FOUND = "চেরাইয়ের এন্ট্রিটি পাওয়া যায়নি";

// The rate a new job proposes: the settings' rate per cft, 0 when unset.
export function defaultHireRate(doc) {
  return num(doc && doc.settings && doc.settings.hireRate);
}

// The job's figures from the dialog's entries, every test made and
// nothing changed. A customer of the list is found by name; else the name
// and phone are a walk-in's, who pays on the spot.
export function figureHireJob(doc, values) {
  refuseNegative(values, ["cft", "rate", "paid", ...HIRE_EXTRAS.map(([k]) => k)]);
  const tally = readTally(values.tally);
  const totals = tally ? tallyTotals(tally) : null;
  const volume = totals ? totals.cft : roundMoney(num(values.cft));
  const logs = totals ? totals.logs : num(values.logs);
  const rate = num(values.rate);
  const charge = roundMoney(volume * rate);
  const extras = {};
  for (const [key] of HIRE_EXTRAS) extras[key] = roundMoney(num(values[key]));
  const total = roundMoney(charge + extras.blade + extras.loading + extras.carrying);
  const paid = Math.max(0, Math.min(total, num(values.paid)));
  return { tally, logs, cft: volume, rate, charge, ...extras, total, paid, due: roundMoney(total - paid) };
}

function chosenCustomer(doc, values) {
  const name = enteredText(values.customer);
  return name === "" ? null : byExactName(doc.customers, name);
}

function planHireJob(doc, values) {
  const f = figureHireJob(doc, values);
  const customer = chosenCustomer(doc, values);
  const walkIn = enteredText(values.walkInName).trim();
  if (!customer && walkIn === "") throw new Error(HIRE_INPUT_ERROR);
  if (f.cft <= 0) throw new Error(HIRE_INPUT_ERROR);
  if (!customer && f.due > 0) throw new Error(WALK_IN_DUE_ERROR);
  return { f, customer, walkIn };
}

function jobFields(plan, values) {
  const { f, customer } = plan;
  return {
    date: enteredText(values.date) || today(),
    customer: customer ? customer.name : plan.walkIn,
    walkIn: !customer,
    phone: customer ? enteredText(customer.phone) : enteredText(values.walkInPhone),
    wood: enteredText(values.wood),
    logs: f.logs,
    cft: f.cft,
    tally: f.tally,
    rate: f.rate,
    charge: f.charge,
    blade: f.blade,
    loading: f.loading,
    carrying: f.carrying,
    total: f.total,
    paid: f.paid,
    due: f.due,
    note: enteredText(values.note),
  };
}

// A new job: numbered "SAW-" with the year, its due on the customer.
export function applyHireJob(doc, values) {
  const plan = planHireJob(doc, values);
  const money = moneyFields(doc, values, null);
  if (!Array.isArray(doc.hireJobs)) doc.hireJobs = [];
  const job = { id: uid("H"), invoice: nextInvoice("SAW", doc.hireJobs), ...jobFields(plan, values), ...money };
  if (plan.customer) plan.customer.due = roundMoney(num(plan.customer.due) + job.due);
  doc.hireJobs.unshift(job);
  return job;
}

// An edited job: the old due taken off, the new one put on, in one step;
// the job keeps its id and, unless changed, its number.
export function editHireJob(doc, id, values) {
  const old = findById(doc.hireJobs, id);
  if (!old) throw new Error(HIRE_NOT_FOUND);
  if (isCancelled(old)) throw new Error("এন্ট্রিটি আগেই বাতিল করা হয়েছে");
  refuseTakenNumber(doc, "hireJobs", values.invoice, id, old);
  const targets = hireTargets(doc, old);
  const plan = planHireJob(doc, values);
  const money = moneyFields(doc, values, old);
  undoHireJob(doc, old, targets);
  const job = { ...old, ...jobFields(plan, values), ...money, id: old.id };
  job.invoice = values.invoice == null || String(values.invoice).trim() === "" ? old.invoice : String(values.invoice);
  if (plan.customer) plan.customer.due = roundMoney(num(plan.customer.due) + job.due);
  placeRecord(doc, "hireJobs", job);
  return job;
}

// The sawing income of the books: every job not cancelled.
export function hireTotals(jobs, range = null) {
  const t = { count: 0, cft: 0, total: 0, paid: 0, due: 0 };
  for (const j of Array.isArray(jobs) ? jobs : []) {
    if (!j || isCancelled(j)) continue;
    if (range && ((range.from && j.date < range.from) || (range.to && j.date > range.to))) continue;
    t.count++;
    t.cft += num(j.cft);
    t.total += num(j.total);
    t.paid += num(j.paid);
    t.due += num(j.due);
  }
  for (const k of ["cft", "total", "paid", "due"]) t[k] = roundMoney(t[k]);
  return t;
}

export function hireJobLabel(job) {
  return "চেরাই " + enteredText(job.invoice) + " • " + enteredText(job.customer) + " • " + bnDigits(num(job.total));
}

export const findHireJob = (doc, id) => findRecord(doc.hireJobs, (j) => j && j.id === id) || null;
