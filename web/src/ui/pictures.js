import { enteredText } from "../rules/records.js";
import { $, $$ } from "./dom.js";

const MAX_PICTURE_BYTES = 12 * 1024 * 1024;

export function bindImagePreview(root = document) {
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

export function fileToDataURL(file, maxSide = 960, quality = 0.84) {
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

// The picture a saved record keeps: its current one, emptied by the remove
// box, replaced by a newly chosen file, which wins over the box. The log
// purchase dialog uses it too. In desktop mode the write that follows posts
// a new picture to the host and keeps its name instead (pictures.js).
export async function settleRecordPicture(current, values) {
  let picture = values.removeImage === "1" ? "" : enteredText(current);
  const file = values.imageFile;
  if (file && file.size) picture = await fileToDataURL(file);
  return picture;
}
