// What a money dialog says before it saves: the account each kind of entry
// starts on (the drawer, or the one the owner set for that kind; never the
// account used last, which put the next cash sale into a wallet), where the
// money goes when it is not the drawer, and a warning when the save would
// take an account below zero (usually the wrong account chosen; the owner
// may still save).

import { money, num, roundMoney } from "../core/format.js";
import { CASH, accountName, accountParts, bookStart, eachMove, movementsOf, offeredAccounts } from "./accounts.js";
import { MONEY_KEYS, balanceAfter, moneyBook } from "./cashbook.js";

// The kinds of entry that start on an account of their own, as the settings
// page names them; `sign` is the way their money moves.
export const MONEY_DEFAULT_KINDS = {
  sale: { label: "বিক্রয়", sign: 1, key: "sales" },
  collection: { label: "বাকি আদায়", sign: 1, key: "payments" },
  supplier: { label: "সাপ্লায়ারকে পরিশোধ", sign: -1, key: "payments" },
  wage: { label: "মজুরি পরিশোধ", sign: -1, key: "wages" },
  expense: { label: "খরচ", sign: -1, key: "expenses" },
  log: { label: "লগ ক্রয়", sign: -1, key: "logs" },
};

// The kind of a payment dialog by its type.
export function paymentDefaultKind(type) {
  return type === "customer" ? "collection" : type === "worker" ? "wage" : "supplier";
}

// The account a new entry of `kind` starts on: the owner's choice while that
// account is open, else the drawer. A cheque is never a default.
export function defaultAccount(doc, kind) {
  const set = doc && doc.settings && doc.settings.moneyDefaults;
  const want = set && typeof set === "object" && typeof set[kind] === "string" ? set[kind] : CASH;
  return offeredAccounts(doc, null).some((a) => a.id === want) ? want : CASH;
}

// The settings form's choices, each checked against the open accounts; a
// choice that is no open account falls back to the drawer.
export function readMoneyDefaults(doc, values) {
  const out = {};
  for (const kind of Object.keys(MONEY_DEFAULT_KINDS)) {
    const v = values["moneyDefault_" + kind];
    const want = v == null || v === "" ? CASH : String(v);
    out[kind] = offeredAccounts(doc, null).some((a) => a.id === want) ? want : CASH;
  }
  return out;
}

// "বিকাশে", "নগদ (ওয়ালেট)-এ": the place money goes to. A name that ends on
// a bare consonant takes the vowel sign; anything else takes "-এ".
export function intoName(name) {
  const last = name.charCodeAt(name.length - 1);
  const consonant = (last >= 0x0995 && last <= 0x09b9) || (last >= 0x09dc && last <= 0x09df) || last === 0x09ce;
  return consonant ? name + "ে" : name + "-এ";
}

// The line and the saved toast's words for money through `account`; empty
// for the drawer and for no money, where nothing needs saying.
export function whereMoneyGoes(doc, account, amount) {
  const a = roundMoney(num(amount));
  if (!a || !account || account === CASH) return "";
  const { name, number } = accountParts(doc, account);
  const which = number ? ` (${number})` : "";
  return a > 0 ? `${intoName(name)} জমা ${money(a)}${which}` : `${name} থেকে পরিশোধ ${money(-a)}${which}`;
}

// The guide of a dialog. `entry`: { kind, account, amount (the money as
// entered, positive), date, old (the record edited, or null) }. A cheque or
// an empty account moves nothing now. The balance is checked at the end of
// the entry's day and at the end of the books, each with the change.
export function moneyGuide(doc, entry) {
  const kind = MONEY_DEFAULT_KINDS[entry.kind];
  const account = entry.account == null || entry.account === "" ? CASH : String(entry.account);
  const moves = kind && !entry.cheque ? roundMoney(kind.sign * Math.max(0, num(entry.amount))) : 0;
  return { where: whereMoneyGoes(doc, account, moves), warning: belowZeroWarning(doc, account, moves, entry.date, kind ? kind.key : "", entry.old) };
}

const LAST_DAY = "9999-12-31";

// The warning for `amount` more (negative: less) in `account` on `date`,
// with the movements of `old` (the record edited, under `key`) taken off.
export function belowZeroWarning(doc, account, amount, date, key = "", old = null) {
  let change = Math.round(num(amount) * 100);
  const start = bookStart(doc);
  if (old && key) for (const m of movementsOf(key, old)) if (m.account === account && !(m.date < start)) change -= m.cents;
  const day = typeof date === "string" && date ? date : LAST_DAY;
  if (change >= 0 || day < start) return "";
  const made = moneyBook(doc);
  const lowest = Math.min(Math.round(balanceAfter(made, account, day) * 100), Math.round(balanceAfter(made, account, LAST_DAY) * 100)) + change;
  if (lowest >= 0) return "";
  return `সতর্কতা: এতে ${accountName(doc, account)} শূন্যের নিচে নামবে (${money(lowest / 100)})। মাধ্যম ঠিক আছে তো? তবুও সংরক্ষণ করা যাবে।`;
}

// The money an account holds at the end of the books, walked afresh: a rule
// asks it of books it is changing, which the kept figures do not follow
// until the change is stored. Only closing an account asks it.
export function accountBalanceNow(doc, account) {
  const ctx = { account, cents: 0, start: bookStart(doc) };
  for (const key of MONEY_KEYS) for (const r of Array.isArray(doc[key]) ? doc[key] : []) eachMove(key, r, addHeld, ctx);
  return ctx.cents / 100;
}

// Money dated before the cash book starts counts toward no balance.
function addHeld(ctx, account, cents, kind, date) {
  if (account === ctx.account && !(date < ctx.start)) ctx.cents += cents;
}
