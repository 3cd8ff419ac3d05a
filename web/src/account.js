// The local account gate: one account (name, mobile number, salted password
// digest) per data folder or browser origin, and a login flag that lasts as
// long as this browser window.

const ACCOUNT_KEY = "dkhsr_kgmstoc_xtimhxo_e9";
const SESSION_KEY = "gixob_ebvergi_igkpyct_y6";

// Bangladeshi mobile number: optional country prefix 88 (itself optionally
// after a plus sign), then 01, an operator digit 3 to 9 and eight digits.
const MOBILE_RE = /^(?:\+?88)?01[3-9][0-9]{8}$/;

function isValidMobile(text) {
  return MOBILE_RE.test(String(text));
}

async function getAccount() {
  try {
    const account = IS_DESKTOP ? await api("/api/account") : JSON.parse(localStorage.getItem(ACCOUNT_KEY));
    return account && typeof account === "object" ? account : null;
  } catch (e) {
    return null;
  }
}

async function saveAccount(account) {
  const text = JSON.stringify(account);
  if (IS_DESKTOP) {
    await api("/api/account", { method: "POST", headers: { "Content-Type": "application/json" }, body: text });
  } else {
    localStorage.setItem(ACCOUNT_KEY, text);
  }
}

// 32-bit FNV-1a over the first UTF-16 unit of each code point, for pages
// where the browser offers no Web Crypto digest.
function fnv1a(text) {
  let h = 2166136261;
  for (const ch of String(text)) {
    h ^= ch.charCodeAt(0);
    h = Math.imul(h, 16777619) >>> 0;
  }
  return String(h >>> 0);
}

async function digest(text) {
  const subtle = window.crypto && window.crypto.subtle;
  if (subtle && typeof subtle.digest === "function") {
    const bytes = new TextEncoder().encode(String(text));
    const hash = new Uint8Array(await subtle.digest("SHA-256", bytes));
    return Array.from(hash, (b) => b.toString(16).padStart(2, "0")).join("");
  }
  return fnv1a(text);
}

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

async function register(e) {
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

async function login(e) {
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

function logout() {
  setLoginFlag(false);
  $("#authGate").classList.remove("hidden");
}

function bindAuthTabs() {
  for (const b of $$("[data-auth]")) b.addEventListener("click", () => showAuthTab(b.dataset.auth));
}

function bindRegistration() {
  $("#registerForm").addEventListener("submit", register);
}

function bindLogin() {
  $("#loginForm").addEventListener("submit", login);
}

function bindLogout() {
  $("#logoutBtn").addEventListener("click", logout);
}

// Start-up: prefill from the stored account and uncover the app when this
// window is still signed in.
async function accountStartup() {
  const account = await getAccount();
  if (!account) return;
  $("#loginMobile").value = account.mobile == null ? "" : String(account.mobile);
  $("#profileName").textContent = account.name == null ? "" : String(account.name);
  if (loginFlagSet()) $("#authGate").classList.add("hidden");
}
