// Workers and their wages: the page with its two tables and the worker and
// wage dialogs, over the rules of rules/people.js. A wage entry names its
// worker by name and adds its unpaid part to that worker's running due.

import { state } from "../core/app-state.js";
import { fmtDate, html, money, num, raw, today } from "../core/format.js";
import { selectRows } from "../rules/lists.js";
import { NEW_WORKER, WAGE_TYPES, WORKER_ROLES, WORKER_STATUSES, applyWage, applyWorker, editWage } from "../rules/people.js";
import { ADVANCE_RECOVERED, ADVANCE_WORD, dueText, enteredText, findById, formValues, isCancelled } from "../rules/records.js";
import { field, fieldsMarkup, recordTable, rowButton, rowButtons, selectField } from "../ui/builders.js";
import { cancelledRowClass, correctionButtons } from "../ui/corrections.js";
import { modal } from "../ui/dialogs.js";
import { moneyChooser, moneyGuideOf } from "../ui/money-fields.js";
import { setActions, toast } from "../ui/dom.js";
import { drawList } from "../ui/lists.js";
import { STATEMENT_BUTTON } from "./statements.js";
import { lotTieField } from "./yard.js";

export function renderWorkers(c) {
  setActions(html`<button class="primary" id="addWorker">+ শ্রমিক যোগ</button><button class="secondary" id="addWage">+ মজুরি এন্ট্রি</button>`);
  // The workers are few: the search narrows them and all that match are
  // drawn, above the wage lines, which grow with time.
  const workers = (choice) =>
    recordTable(
      [
        ["শ্রমিক", (w) => html`<b>${w.name}</b><br><span class="small">${w.phone}</span>`, "wrap"],
        ["কাজ", (w) => w.role, "wrap"],
        ["মজুরি", (w) => html`${money(w.rate)} / ${w.wageType}`, "num"],
        ["বাকি", (w) => dueText(w.due), "num"],
        ["অবস্থা", (w) => w.status],
        ["অ্যাকশন", (w) => html`${num(w.due) > 0 ? html`${rowButton("primary", "data-pay-w", w.id, "মজুরি পরিশোধ")} ` : ""}${rowButton("secondary", "data-adv-w", w.id, ADVANCE_WORD)} ${rowButton("secondary", "data-stmt-w", w.id, STATEMENT_BUTTON)} ${rowButtons("data-edit-w", "data-del-w", w.id)}`, "act"],
      ],
      selectRows("workers", state.workers, { q: choice.q }, today()),
    );
  drawList(c, "wages", state.wages, {
    lead: workers,
    title: "মজুরি",
    columns: [
      ["তারিখ", (g) => fmtDate(g.date)],
      ["শ্রমিক", (g) => g.worker, "wrap"],
      ["দিন/ইউনিট", (g) => g.days, "num"],
      ["মজুরি", (g) => money(g.amount), "num"],
      ["পরিশোধ", (g) => money(g.paid), "num"],
      ["বাকি", (g) => html`<b>${money(g.due)}</b>${num(g.toAdvance) > 0 ? html`<br><span class="small">${ADVANCE_RECOVERED} ${money(g.toAdvance)}</span>` : ""}`, "num"],
      ["অ্যাকশন", (g) => correctionButtons(g, { edit: "data-edit-wg", cancel: "data-cancel-wg" }), "act"],
    ],
    rowClass: cancelledRowClass,
  });
}

export function workerForm(id) {
  const old = findById(state.workers, id);
  const w = old || NEW_WORKER;
  modal(
    old ? "শ্রমিক সম্পাদনা" : "নতুন শ্রমিক",
    fieldsMarkup(
      field("নাম", "name", w.name),
      field("ফোন", "phone", w.phone),
      selectField("কাজ", "role", WORKER_ROLES, w.role),
      selectField("মজুরি ধরন", "wageType", WAGE_TYPES, w.wageType),
      field("মজুরি হার", "rate", w.rate, "number"),
      field("বর্তমান বাকি", "due", w.due, "number"),
      selectField("অবস্থা", "status", WORKER_STATUSES, w.status),
    ),
    (data, books) => applyWorker(books, formValues(data), old ? old.id : undefined),
  );
}

// The wage dialog: a new line, or with an id the recorded line filled in.
export function wageForm(id) {
  const old = id ? state.wages.find((g) => g && g.id === id) : null;
  if (id && (!old || isCancelled(old))) return;
  if (!state.workers.length) {
    toast("আগে শ্রমিক যোগ করুন", true);
    return;
  }
  const first = state.workers[0];
  const names = state.workers.map((w) => enteredText(w.name));
  // The amount is proposed once, from the first worker; choosing another
  // worker leaves it alone.
  const g = old || { date: today(), worker: names[0], days: 1, amount: num(first.rate), paid: 0, note: "" };
  modal(
    old ? "মজুরি এন্ট্রি সম্পাদনা" : "মজুরি এন্ট্রি",
    fieldsMarkup(
      field("তারিখ", "date", g.date, "date"),
      selectField("শ্রমিক", "worker", names, g.worker),
      field("দিন/ইউনিট", "days", g.days, "number"),
      field("মোট মজুরি", "amount", g.amount, "number"),
      field("পরিশোধ", "paid", g.paid, "number"),
      moneyChooser(state, "wage", old),
      field("নোট", "note", g.note),
      raw(lotTieField(g.lot || "")),
    ),
    (data, books) => {
      const values = formValues(data);
      return old ? editWage(books, old.id, values) : applyWage(books, values);
    },
    null,
    { guide: moneyGuideOf(state, "wage", (values) => Math.min(num(values.amount), num(values.paid)), old) },
  );
}
