// The local account gate: one account (name, mobile number, salted password
// digest) per data folder or browser origin, and a login flag that lasts as
// long as this browser window.

import { uid } from "../core/format.js";
import { SESSION_KEY, digest, getAccount, isValidMobile, saveAccount } from "../platform/account.js";
import { $, $$ } from "../ui/dom.js";

function showAuthTab(which) {
  for (const b of $$("[data-auth]")) b.classList.toggle("active", b.dataset.auth === which);
  $("#loginForm").classList.toggle("hidden", which !== "login");
  $("#registerForm").classList.toggle("hidden", which !== "register");
}

function setLoginFlag(on) {
  try {
    if (on) sessionStorage.setItem(SESSION_KEY, "active");
    else sessionStorage.removeItem(SESSION_KEY);
  } catch (e) {
    // Without session storage the user simply signs in after each reload.
  }
}

function loginFlagSet() {
  try {
    return sessionStorage.getItem(SESSION_KEY) === "active";
  } catch (e) {
    return false;
  }
}

function authMessage(el, text, ok = false) {
  el.style.color = ok ? "var(--purple)" : "";
  el.textContent = text;
}

export async function register(e) {
  e.preventDefault();
  const msg = $("#registerMessage");
  const name = $("#registerName").value.trim();
  const mobile = $("#registerMobile").value.trim();
  const password = $("#registerPassword").value;
  const confirmText = $("#registerConfirm").value;
  if (!isValidMobile(mobile)) return authMessage(msg, "সঠিক মোবাইল নম্বর দিন");
  if (password.length < 4) return authMessage(msg, "পাসওয়ার্ড কমপক্ষে ৪ অক্ষরের দিন");
  if (confirmText !== password) return authMessage(msg, "দুই পাসওয়ার্ড মিলছে না");
  const salt = uid("SALT");
  const hash = await digest(salt + password);
  try {
    await saveAccount({ name, mobile, salt, hash });
  } catch (err) {
    const reason = err && err.message ? String(err.message).trim() : "";
    return authMessage(msg, "অ্যাকাউন্ট সংরক্ষণ করা যায়নি" + (reason ? ": " + reason : ""));
  }
  authMessage(msg, "Local registration সম্পন্ন।", true);
  setTimeout(() => showAuthTab("login"), 800);
}

export async function login(e) {
  e.preventDefault();
  const msg = $("#loginMessage");
  const mobile = $("#loginMobile").value.trim();
  const password = $("#loginPassword").value;
  const account = await getAccount();
  if (!account) return authMessage(msg, "প্রথমে Register করুন");
  if (mobile !== account.mobile || (await digest(String(account.salt) + password)) !== account.hash) {
    return authMessage(msg, "Mobile বা Password সঠিক নয়");
  }
  setLoginFlag(true);
  authMessage(msg, "");
  $("#authGate").classList.add("hidden");
  $("#profileName").textContent = account.name == null ? "" : String(account.name);
}

export function logout() {
  setLoginFlag(false);
  $("#authGate").classList.remove("hidden");
}

export function bindAuthTabs() {
  for (const b of $$("[data-auth]")) b.addEventListener("click", () => showAuthTab(b.dataset.auth));
}

export function bindRegistration() {
  $("#registerForm").addEventListener("submit", register);
}

export function bindLogin() {
  $("#loginForm").addEventListener("submit", login);
}

export function bindLogout() {
  $("#logoutBtn").addEventListener("click", logout);
}

// Start-up: prefill from the stored account and uncover the app when this
// window is still signed in.
export async function accountStartup() {
  const account = await getAccount();
  if (!account) return;
  $("#loginMobile").value = account.mobile == null ? "" : String(account.mobile);
  $("#profileName").textContent = account.name == null ? "" : String(account.name);
  if (loginFlagSet()) $("#authGate").classList.add("hidden");
}
