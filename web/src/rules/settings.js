// The settings form's rule: which texts are kept and how.

import { bnDigits, num } from "../core/format.js";
import { MONEY_DEFAULT_KINDS, readMoneyDefaults } from "./money-guide.js";

const SETTINGS_TEXT_KEYS = ["businessName", "tagline", "owner", "phone", "whatsapp", "email", "website", "tradeLicense", "millLicence", "licenceExpiry", "address", "invoiceNote"];

// Label, key, input type and width of each field, in the form's order.
export const SETTINGS_FIELDS = [
  ["স মিল/ব্যবসার নাম", "businessName", "text", ""],
  ["ট্যাগলাইন", "tagline", "text", ""],
  ["মালিকের নাম", "owner", "text", ""],
  ["মোবাইল", "phone", "text", ""],
  ["হোয়াটসঅ্যাপ", "whatsapp", "text", ""],
  ["ই-মেইল", "email", "email", ""],
  ["ওয়েবসাইট", "website", "text", ""],
  ["ট্রেড লাইসেন্স", "tradeLicense", "text", ""],
  ["স মিল লাইসেন্স নম্বর", "millLicence", "text", ""],
  ["লাইসেন্সের মেয়াদ শেষ", "licenceExpiry", "date", ""],
  ["পূর্ণ ঠিকানা", "address", "text", "full"],
  ["Low Stock সতর্কতা (ঘনফুট)", "lowStock", "number", ""],
  ["চালানের নোট", "invoiceNote", "text", "full"],
];

export const LOGO_MAX_SIDE = 720;

export const LOGO_QUALITY = 0.88;

// Every key the form does not own (`theme`, keys of later versions) stays.
export function applySettingsForm(doc, values, logo) {
  const s = doc.settings;
  for (const key of SETTINGS_TEXT_KEYS) s[key] = values[key] == null ? "" : String(values[key]).trim();
  s.lowStock = num(values.lowStock);
  s.logo = logo;
  // A form without the account choices (an older caller) leaves them be.
  if (Object.keys(MONEY_DEFAULT_KINDS).some((kind) => values["moneyDefault_" + kind] !== undefined)) s.moneyDefaults = readMoneyDefaults(doc, values);
}

// How many backups are kept: every one of the last `keepDays` days and one a
// month for `keepMonths` months, whole numbers within the limits the host
// keeps to and hands on with its status (`keepLimits`: each one's min, max
// and default), so they are set in one place. A box left empty keeps the
// number set before; anything else that is no such number is refused with
// the reason, never saved as if it were.
const BACKUP_KEEP_LABELS = { keepDays: "দিনের সংখ্যা", keepMonths: "মাসের সংখ্যা" };

export function readBackupKeep(texts, limits) {
  const keep = {};
  for (const [key, label] of Object.entries(BACKUP_KEEP_LABELS)) {
    const limit = limits[key];
    const text = String(texts[key] == null ? "" : texts[key]).trim();
    if (text === "") continue;
    const n = Number(text);
    if (!Number.isInteger(n) || n < limit.min || n > limit.max) {
      return { error: `${label} ${bnDigits(limit.min)} থেকে ${bnDigits(limit.max)} এর মধ্যে একটি পূর্ণ সংখ্যা দিন` };
    }
    keep[key] = n;
  }
  return { keep };
}

// The saw-mill licence is renewed every year: from 30 days before its
// expiry the dashboard says how many days are left, or that it has run out.
export const LICENCE_WARN_DAYS = 30;

export function licenceReminder(settings, day) {
  const expiry = settings && typeof settings.licenceExpiry === "string" ? settings.licenceExpiry : "";
  const end = Date.parse(expiry + "T00:00:00Z");
  const now = Date.parse(String(day) + "T00:00:00Z");
  if (!Number.isFinite(end) || !Number.isFinite(now)) return null;
  const days = Math.round((end - now) / 86400000);
  if (days > LICENCE_WARN_DAYS) return null;
  return { days, expired: days < 0, expiry };
}
