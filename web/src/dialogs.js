// The one form dialog of the shell, the field builders the business pages
// use, pictures turned into compact JPEG data URLs, and the two record
// operations every page shares (upsert, del).

const PICTURE_PLACEHOLDER = "sawmill-icon.svg";
const MAX_PICTURE_BYTES = 12 * 1024 * 1024;

function fieldClass(extra) {
  return extra ? "field " + extra : "field";
}

function field(label, name, value = "", type = "text", cls = "") {
  // "any" lets number inputs take fractions such as 22.5 CFT.
  const step = type === "number" ? raw(' step="any"') : "";
  return html`<div class="${fieldClass(cls)}"><label>${label}</label><input name="${name}" type="${type}" value="${value}"${step}></div>`;
}

function selectField(label, name, options, selected = "", cls = "") {
  const want = String(selected);
  const opts = (options || []).map((o) => html`<option${String(o) === want ? raw(" selected") : ""}>${o}</option>`);
  return html`<div class="${fieldClass(cls)}"><label>${label}</label><select name="${name}">${opts}</select></div>`;
}

function imageField(label, name, current = "", cls = "full") {
  return html`<div class="${fieldClass(cls)}"><label>${label}</label><div class="image-picker"><img class="image-preview" src="${current || PICTURE_PLACEHOLDER}" alt="ছবি"><div class="image-picker-actions"><input type="file" name="${name}" accept="image/*" capture="environment"><label class="checkline"><input type="checkbox" name="removeImage" value="1"> ছবি মুছুন</label><small>JPG/PNG/WebP · মোবাইল ক্যামেরা/গ্যালারি থেকেও ছবি নেওয়া যাবে</small></div></div></div>`;
}

function bindImagePreview(root = document) {
  for (const picker of $$(".image-picker", root)) {
    const input = $('input[type="file"]', picker);
    const preview = $(".image-preview", picker);
    if (!input) continue;
    input.onchange = () => {
      const file = input.files && input.files[0];
      if (!file || !preview) return;
      const url = URL.createObjectURL(file);
      preview.onload = () => URL.revokeObjectURL(url);
      preview.src = url;
    };
  }
}

function fileToDataURL(file, maxSide = 960, quality = 0.84) {
  return new Promise((resolve, reject) => {
    if (!file || !file.size) {
      resolve("");
      return;
    }
    if (!String(file.type || "").startsWith("image/")) {
      reject(new Error("শুধু ছবি দিন"));
      return;
    }
    if (file.size > MAX_PICTURE_BYTES) {
      reject(new Error("ছবির সাইজ ১২MB-এর কম দিন"));
      return;
    }
    const reader = new FileReader();
    reader.onerror = () => reject(new Error("ছবি পড়া যায়নি"));
    reader.onload = () => {
      const img = new Image();
      img.onerror = () => reject(new Error("ছবিটি সঠিক নয়"));
      img.onload = () => {
        const w0 = img.naturalWidth;
        const h0 = img.naturalHeight;
        // A picture without a size (an SVG without one) would become an
        // empty canvas, stored as a broken picture.
        if (!w0 || !h0) {
          reject(new Error("ছবিটি সঠিক নয়"));
          return;
        }
        const s = Math.min(1, maxSide / Math.max(w0, h0));
        const w = Math.max(1, Math.round(w0 * s));
        const h = Math.max(1, Math.round(h0 * s));
        const canvas = document.createElement("canvas");
        canvas.width = w;
        canvas.height = h;
        const ctx = canvas.getContext("2d");
        if (!ctx) {
          reject(new Error("ছবি পড়া যায়নি"));
          return;
        }
        ctx.drawImage(img, 0, 0, w, h);
        resolve(canvas.toDataURL("image/jpeg", quality));
      };
      img.src = String(reader.result);
    };
    reader.readAsDataURL(file);
  });
}

function thumb(record) {
  const r = record || {};
  return html`<img class="product-thumb large" src="${r.image || PICTURE_PLACEHOLDER}" alt="${r.name || r.wood || "কাঠ"}">`;
}

function upsert(key, record) {
  const list = state[key];
  const i = list.findIndex((x) => x && x.id === record.id);
  if (i >= 0) list[i] = record;
  else list.unshift(record);
}

// A dialog's entries as a plain object, the first value of each name (text,
// or a File for a picture field), so the save rules take plain values.
function formValues(data) {
  const values = {};
  for (const [name, value] of data.entries()) {
    if (!Object.prototype.hasOwnProperty.call(values, name)) values[name] = value;
  }
  return values;
}

// After a change is stored, a fault while drawing must not read as a failed
// save: the owner would enter the sale again. It is logged instead.
function redrawAfterSave() {
  try {
    drawPage();
  } catch (err) {
    console.error(err);
  }
}

function errorText(err, fallback) {
  const m = err && err.message ? String(err.message).trim() : "";
  return m || fallback;
}

// Each opened dialog gets a number, so a save that finishes after the user
// has closed its dialog and opened another does not close the new one.
let dialogSerial = 0;

function closeModal() {
  $("#modal").classList.add("hidden");
}

// The first entry of the dialog: where the owner starts typing.
const FIRST_FIELD = "#modalBody input:not([type=hidden]):not([type=file]):not([type=checkbox]), #modalBody select, #modalBody textarea";

// `onInput(event)`, when given, hears every input and change inside the
// form, for dialogs whose fields follow one another (the sale dialog).
function modal(title, body, onSave, onInput = null) {
  const serial = ++dialogSerial;
  const form = $("#modalForm");
  $("#modalTitle").textContent = title;
  $("#modalBody").innerHTML = String(html`<div class="formgrid">${raw(body)}</div>`);
  $("#modal").classList.remove("hidden");
  bindImagePreview($("#modal"));
  form.oninput = onInput;
  form.onchange = onInput;
  // A dialog opens at its top, whatever the one before was scrolled to.
  for (const el of [$("#modal"), $("#modal .modalbox")]) if (el) el.scrollTop = 0;
  const first = $(FIRST_FIELD);
  if (first) first.focus({ preventScroll: true });
  let saving = false;
  form.onsubmit = async (e) => {
    e.preventDefault();
    // One save at a time: a second press while the first is still writing
    // would apply the same change (a sale, a payment) twice.
    if (saving) return;
    saving = true;
    const buttons = $$('button[type="submit"], input[type="submit"]', form);
    buttons.forEach((b) => (b.disabled = true));
    try {
      const data = new FormData(form);
      try {
        await commitChange(() => onSave(data));
      } catch (err) {
        // The document is as it was before the save; the entries stay.
        toast(errorText(err, "সংরক্ষণ হয়নি"), true);
        return;
      }
      if (serial === dialogSerial) closeModal();
      redrawAfterSave();
      toast("সংরক্ষণ হয়েছে");
    } finally {
      saving = false;
      buttons.forEach((b) => (b.disabled = false));
    }
  };
}

function bindDialogButtons() {
  const close = $("#modalClose");
  const cancel = $("#modalCancel");
  if (close) close.addEventListener("click", closeModal);
  if (cancel) cancel.addEventListener("click", closeModal);
}

// Deletions under way, by collection and id, so a second press on the same
// delete button cannot start another one.
const deleting = new Set();

async function del(key, id, question = "এই তথ্য মুছবেন?") {
  const mark = key + "\u0000" + id;
  if (deleting.has(mark)) return;
  if (!confirm(question)) return;
  deleting.add(mark);
  try {
    await commitChange(() => {
      state[key] = state[key].filter((x) => !(x && x.id === id));
    });
  } catch (err) {
    // The record is back in the document; show it again with the reason.
    renderPage();
    toast(errorText(err, "মুছে ফেলা যায়নি"), true);
    return;
  } finally {
    deleting.delete(mark);
  }
  redrawAfterSave();
  toast("মুছে ফেলা হয়েছে");
}
