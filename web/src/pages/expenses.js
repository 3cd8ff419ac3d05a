// The mill's running expenses: the page and its dialog, over the expense
// rule of rules/operations.js. An expense changes no other record.

import { state } from "../core/app-state.js";
import { fmtDate, html, money, num, raw, today } from "../core/format.js";
import { EXPENSE_CATEGORIES, NEW_EXPENSE, applyExpense } from "../rules/operations.js";
import { findById, formValues } from "../rules/records.js";
import { field, fieldsMarkup, rowButtons, selectField } from "../ui/builders.js";
import { modal } from "../ui/dialogs.js";
import { moneyChooser, moneyGuideOf } from "../ui/money-fields.js";
import { setActions } from "../ui/dom.js";
import { drawList } from "../ui/lists.js";
import { lotTieField } from "./yard.js";

export function renderExpenses(c) {
  setActions(html`<button class="primary" id="addExpense">+ খরচ যোগ</button>`);
  drawList(c, "expenses", state.expenses, {
    columns: [
      ["তারিখ", (e) => fmtDate(e.date)],
      ["ক্যাটাগরি", (e) => e.category],
      ["বিবরণ", (e) => e.title, "wrap"],
      ["পরিমাণ", (e) => html`<b>${money(e.amount)}</b>`, "num"],
      ["নোট", (e) => e.note, "wrap"],
      ["অ্যাকশন", (e) => rowButtons("data-edit-e", "data-del-e", e.id), "act"],
    ],
  });
}

export function expenseForm(id) {
  const old = findById(state.expenses, id);
  const e = old || { ...NEW_EXPENSE, date: today() };
  modal(
    old ? "খরচ সম্পাদনা" : "খরচ যোগ",
    fieldsMarkup(
      field("তারিখ", "date", e.date, "date"),
      selectField("ক্যাটাগরি", "category", EXPENSE_CATEGORIES, e.category),
      field("বিবরণ", "title", e.title, "text", "full"),
      field("পরিমাণ", "amount", e.amount, "number"),
      moneyChooser(state, "expense", old),
      field("নোট", "note", e.note, "text", "full"),
      raw(lotTieField(e.lot || "")),
    ),
    (data, books) => {
      const values = formValues(data);
      return applyExpense(books, values, old ? old.id : undefined);
    },
    null,
    { guide: moneyGuideOf(state, "expense", (values) => num(values.amount), old) },
  );
}
