import { num } from "../core/format.js";

const SETTINGS_TEXT_KEYS = ["businessName", "tagline", "owner", "phone", "whatsapp", "email", "website", "tradeLicense", "address", "invoiceNote"];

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
}
