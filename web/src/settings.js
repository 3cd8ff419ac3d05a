// The settings page: the business profile printed on invoices and shown in
// the shell, the logo, the low-stock threshold, and the reset to the demo
// document. A save or a reset is one change of the document: when its write
// fails, memory and disk stay as they were.

const SETTINGS_TEXT_KEYS = ["businessName", "tagline", "owner", "phone", "whatsapp", "email", "website", "tradeLicense", "address", "invoiceNote"];

// Label, key, input type and width of each field, in the form's order.
const SETTINGS_FIELDS = [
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

const LOGO_MAX_SIDE = 720;
const LOGO_QUALITY = 0.88;

// The logo a save stores: the stored one, cleared by either box ("use the
// default logo" or the picker's own "remove picture"), replaced by a chosen
// file, which wins over both boxes.
async function settingsLogo(values, stored) {
  let logo = stored == null ? "" : String(stored);
  if (values.resetLogo === "1" || values.removeImage === "1") logo = "";
  const file = values.logoFile;
  if (file && file.size) logo = await fileToDataURL(file, LOGO_MAX_SIDE, LOGO_QUALITY);
  return logo;
}

// Every key the form does not own (`theme`, keys of later versions) stays.
function applySettingsForm(doc, values, logo) {
  const s = doc.settings;
  for (const key of SETTINGS_TEXT_KEYS) s[key] = values[key] == null ? "" : String(values[key]).trim();
  s.lowStock = num(values.lowStock);
  s.logo = logo;
}

function renderSettings(c) {
  const s = state.settings;
  const fields = fieldsMarkup(...SETTINGS_FIELDS.map(([label, key, type, cls]) => field(label, key, s[key], type, cls)));
  c.innerHTML = html`<form id="settingsForm" class="card settings"><div class="settings-head"><div><h3>স মিল ও ব্র্যান্ড সেটিংস</h3><p>দোকান/স মিলের নাম, ঠিকানা, যোগাযোগ, লোগো ও চালানের তথ্য পরিবর্তন করুন।</p></div><img class="settings-logo-preview" src="${resolvedLogo()}" alt="লোগো"></div><div class="formgrid">${fields}${imageField("স মিল/দোকানের লোগো", "logoFile", s.logo || PICTURE_PLACEHOLDER)}<label class="checkline full"><input type="checkbox" name="resetLogo" value="1"> ডিফল্ট লোগো ব্যবহার করুন</label><div class="actionrow full"><button class="primary" type="submit" id="saveSettings">সেটিংস সংরক্ষণ</button><button class="danger" type="button" id="resetBtn">ডেমো ডেটা রিসেট</button></div></div></form>${historySection()}`;
  bindImagePreview(c);
  if (IS_DESKTOP) loadVersionList();
}

// Shell and page follow the stored settings; a fault while redrawing must
// not be taken for a failed save, which is already on disk.
function showSavedSettings(message) {
  try {
    applySettings();
    renderPage();
  } catch (err) {
    console.error(err);
  }
  toast(message);
}

// The save button's click, also the one the browser makes for Enter in a
// field: the page saves by itself instead of the browser sending the form.
function submitSettings(button, event) {
  event.preventDefault();
  saveSettings(button.form);
}

// The browser checks the form first (the e-mail field); its own message
// shows and nothing runs when a value fails.
async function saveSettings(form) {
  if (!form.reportValidity()) return;
  const values = formValues(new FormData(form));
  try {
    const logo = await settingsLogo(values, state.settings.logo);
    await commitChange(() => applySettingsForm(state, values, logo));
  } catch (err) {
    // The form keeps what the owner entered; the document is as it was.
    toast(errorText(err, "সংরক্ষণ হয়নি"), true);
    return;
  }
  showSavedSettings("সেটিংস সংরক্ষণ হয়েছে");
}

async function resetDemo() {
  if (!confirmReplacingBooks("সব Local data মুছে ডেমো ডেটা ফেরত আনবেন?")) return;
  try {
    await commitChange(() => {
      state = seed();
    });
  } catch (err) {
    // The owner's books are back in memory and still on show.
    toast("ডেমো ডেটা রিসেট হয়নি: " + errorText(err, ""), true);
    return;
  }
  showSavedSettings("ডেমো ডেটা রিসেট হয়েছে");
}
