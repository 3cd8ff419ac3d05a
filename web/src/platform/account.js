import { IS_DESKTOP } from "../core/app-state.js";
import { api } from "./host-api.js";

export const ACCOUNT_KEY = "dkhsr_kgmstoc_xtimhxo_e9";

export const SESSION_KEY = "gixob_ebvergi_igkpyct_y6";

// Bangladeshi mobile number: optional country prefix 88 (itself optionally
// after a plus sign), then 01, an operator digit 3 to 9 and eight digits.
const MOBILE_RE = /^(?:\+?88)?01[3-9][0-9]{8}$/;

export function isValidMobile(text) {
  return MOBILE_RE.test(String(text));
}

export async function getAccount() {
  try {
    const account = IS_DESKTOP ? await api("/api/account") : JSON.parse(localStorage.getItem(ACCOUNT_KEY));
    return account && typeof account === "object" ? account : null;
  } catch (e) {
    return null;
  }
}

export async function saveAccount(account) {
  const text = JSON.stringify(account);
  if (IS_DESKTOP) {
    await api("/api/account", { method: "POST", headers: { "Content-Type": "application/json" }, body: text });
  } else {
    localStorage.setItem(ACCOUNT_KEY, text);
  }
}

// 32-bit FNV-1a over the first UTF-16 unit of each code point, for pages
// where the browser offers no Web Crypto digest.
export function fnv1a(text) {
  let h = 2166136261;
  for (const ch of String(text)) {
    h ^= ch.charCodeAt(0);
    h = Math.imul(h, 16777619) >>> 0;
  }
  return String(h >>> 0);
}

export async function digest(text) {
  const subtle = window.crypto && window.crypto.subtle;
  if (subtle && typeof subtle.digest === "function") {
    const bytes = new TextEncoder().encode(String(text));
    const hash = new Uint8Array(await subtle.digest("SHA-256", bytes));
    return Array.from(hash, (b) => b.toString(16).padStart(2, "0")).join("");
  }
  return fnv1a(text);
}
