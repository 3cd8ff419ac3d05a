// The settings page: the business profile printed on invoices and shown in
// the shell, the logo, the low-stock threshold, and the reset to the demo
// document. A save or a reset is one change of the document: when its write
// fails, memory and disk stay as they were.

import { IS_DESKTOP, state } from "../core/app-state.js";
import { seed } from "../core/document.js";
import { html } from "../core/format.js";
import { commitChange } from "../platform/store.js";
import { formValues } from "../rules/records.js";
import { MONEY_DEFAULT_KINDS, defaultAccount } from "../rules/money-guide.js";
import { LOGO_MAX_SIDE, LOGO_QUALITY, SETTINGS_FIELDS, applySettingsForm } from "../rules/settings.js";
import { accountName, offeredAccounts } from "../rules/accounts.js";
import { PICTURE_PLACEHOLDER, field, fieldsMarkup, imageField, selectField } from "../ui/builders.js";
import { errorText } from "../ui/dialogs.js";
import { toast } from "../ui/dom.js";
import { bindImagePreview, fileToDataURL } from "../ui/pictures.js";
import { resolvedLogo, showSavedSettings } from "../ui/shell.js";
import { backupSection, loadBackupSection } from "./backup.js";
import { confirmReplacingBooks, historySection, loadVersionList } from "./history.js";

// The logo a save stores: the stored one, cleared by either box ("use the
// default logo" or the picker's own "remove picture"), replaced by a chosen
// file, which wins over both boxes.
// `scale` makes the stored JPEG of a chosen file (the page's canvas unless told).
export async function settingsLogo(values, stored, scale = fileToDataURL) {
  let logo = stored == null ? "" : String(stored);
  if (values.resetLogo === "1" || values.removeImage === "1") logo = "";
  const file = values.logoFile;
  if (file && file.size) logo = await scale(file, LOGO_MAX_SIDE, LOGO_QUALITY);
  return logo;
}

// Where each kind of new entry starts; the drawer unless set here.
function moneyDefaultsMarkup() {
  const accounts = offeredAccounts(state, null).map((a) => [a.id, accountName(state, a.id)]);
  const choices = Object.entries(MONEY_DEFAULT_KINDS).map(([kind, k]) => selectField(k.label, "moneyDefault_" + kind, accounts, defaultAccount(state, kind)));
  return html`<fieldset class="full money-defaults"><legend>নতুন এন্ট্রি কোন মাধ্যমে শুরু হবে</legend><p class="small muted">প্রতিটি নতুন এন্ট্রি এখানে বাছাই করা মাধ্যমে শুরু হয়; ক্যাশ ছাড়া অন্য মাধ্যমে গেলে ফর্মে ও সংরক্ষণের বার্তায় তা লেখা থাকে। চেক শুধু হাতে বাছাই করা যায়।</p><div class="formgrid">${choices}</div></fieldset>`;
}

export function renderSettings(c) {
  const s = state.settings;
  const fields = fieldsMarkup(...SETTINGS_FIELDS.map(([label, key, type, cls]) => field(label, key, s[key], type, cls)));
  c.innerHTML = html`<form id="settingsForm" class="card settings"><div class="settings-head"><div><h3>স মিল ও ব্র্যান্ড সেটিংস</h3><p>দোকান/স মিলের নাম, ঠিকানা, যোগাযোগ, লোগো ও চালানের তথ্য পরিবর্তন করুন।</p></div><img class="settings-logo-preview" src="${resolvedLogo()}" alt="লোগো"></div><div class="formgrid">${fields}${imageField("স মিল/দোকানের লোগো", "logoFile", s.logo || PICTURE_PLACEHOLDER)}<label class="checkline full"><input type="checkbox" name="resetLogo" value="1"> ডিফল্ট লোগো ব্যবহার করুন</label>${moneyDefaultsMarkup()}<div class="actionrow full"><button class="primary" type="submit" id="saveSettings">সেটিংস সংরক্ষণ</button><button class="danger" type="button" id="resetBtn">ডেমো ডেটা রিসেট</button></div></div></form>${backupSection()}${historySection()}`;
  bindImagePreview(c);
  loadBackupSection();
  if (IS_DESKTOP) loadVersionList();
}

// The save button's click, also the one the browser makes for Enter in a
// field: the page saves by itself instead of the browser sending the form.
export function submitSettings(button, event) {
  event.preventDefault();
  saveSettings(button.form);
}

// The browser checks the form first (the e-mail field); its own message
// shows and nothing runs when a value fails.
export async function saveSettings(form) {
  if (!form.reportValidity()) return;
  const values = formValues(new FormData(form));
  try {
    const logo = await settingsLogo(values, state.settings.logo);
    await commitChange((books) => applySettingsForm(books, values, logo));
  } catch (err) {
    // The form keeps what the owner entered; the document is as it was.
    toast(errorText(err, "সংরক্ষণ হয়নি"), true);
    return;
  }
  showSavedSettings("সেটিংস সংরক্ষণ হয়েছে");
}

export async function resetDemo() {
  if (!confirmReplacingBooks("সব Local data মুছে ডেমো ডেটা ফেরত আনবেন?")) return;
  try {
    await commitChange((books, change) => change.replace(seed()));
  } catch (err) {
    // The owner's books are back in memory and still on show.
    toast("ডেমো ডেটা রিসেট হয়নি: " + errorText(err, ""), true);
    return;
  }
  showSavedSettings("ডেমো ডেটা রিসেট হয়েছে");
}
