// Pictures kept beside the books in desktop mode. A picture chosen in a
// dialog becomes a JPEG data URL (fileToDataURL); before the document is
// written, every such data URL is posted to the host, which stores the JPEG
// as pictures/<sha-256>.jpg, and the document keeps that short name. So the
// document stays small however many photos the mill takes, and every save
// sends only the books. Backups put the pictures back inside as data URLs,
// so a backup stays one self-contained file for any PC or browser mode.
// Browser mode keeps data URLs in the document: IndexedDB has room for them
// and there is no host to keep the files.

import { isRecord } from "../core/document.js";
import { readBlob } from "./files.js";
import { hooks } from "./hooks.js";
import { api } from "./host-api.js";

const JPEG_DATA_URL = "data:image/jpeg;base64,";

const PICTURE_NAME = /^pictures\/[0-9a-f]{64}\.jpg$/;

// The host takes no larger picture; fileToDataURL's output is far smaller.
const PICTURE_UPLOAD_LIMIT = 4 * 1024 * 1024;

function isPictureName(value) {
  return typeof value === "string" && PICTURE_NAME.test(value);
}

// The transit pass a log purchase carries, photo and all, or null.
const passOf = (rec) => (isRecord(rec) && isRecord(rec.pass) ? rec.pass : null);

// The places of a document that hold a picture, as [object, key] pairs in
// document order: timber stock items, log purchases (each its own picture,
// then its transit pass's photo), then the logo.
function pictureSlots(doc) {
  const slots = [];
  if (!doc || typeof doc !== "object") return slots;
  for (const key of ["products", "logs"]) {
    const list = Array.isArray(doc[key]) ? doc[key] : [];
    for (const rec of list) {
      if (!rec || typeof rec !== "object") continue;
      slots.push([rec, "image"]);
      const pass = key === "logs" && passOf(rec);
      if (pass) slots.push([pass, "image"]);
    }
  }
  if (doc.settings && typeof doc.settings === "object") slots.push([doc.settings, "logo"]);
  return slots;
}

// Mirrors the host's test of a whole JPEG stream: the image start, marker
// segments that fit up to the scan, and the image end as the last bytes.
function isJpegBytes(b) {
  const n = b.length;
  if (n < 4 || b[0] !== 0xff || b[1] !== 0xd8 || b[n - 2] !== 0xff || b[n - 1] !== 0xd9) return false;
  let at = 2;
  for (;;) {
    if (at >= n || b[at] !== 0xff) return false;
    while (at < n && b[at] === 0xff) at++;
    if (at >= n) return false;
    const marker = b[at++];
    if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;
    if (marker === 0x00 || marker === 0xd8 || marker === 0xd9) return false;
    if (at + 2 > n) return false;
    const length = (b[at] << 8) | b[at + 1];
    if (length < 2 || at + length > n) return false;
    if (marker === 0xda) return at + length <= n - 2;
    at += length;
  }
}

// The JPEG inside a data URL, or null when it is none the host would take
// (such a picture simply stays inside the document).
function jpegBytesOf(dataURL) {
  if (typeof dataURL !== "string" || !dataURL.startsWith(JPEG_DATA_URL)) return null;
  let text;
  try {
    text = atob(dataURL.slice(JPEG_DATA_URL.length));
  } catch (e) {
    return null;
  }
  if (text.length > PICTURE_UPLOAD_LIMIT) return null;
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return isJpegBytes(bytes) ? bytes : null;
}

async function uploadPicture(bytes) {
  let reply;
  try {
    reply = await api("/api/pictures", { method: "POST", headers: { "Content-Type": "image/jpeg" }, body: bytes });
  } catch (err) {
    const reason = err && err.message ? String(err.message).trim() : "";
    throw new Error("ছবি সংরক্ষণ করা যায়নি" + (reason ? ": " + reason : ""));
  }
  if (!reply || !isPictureName(reply.name)) throw new Error("ছবি সংরক্ষণ করা যায়নি");
  return reply.name;
}

function isInlinePicture(value) {
  return typeof value === "string" && value.startsWith(JPEG_DATA_URL);
}

export function holdsInlinePictures(doc) {
  return pictureSlots(doc).some(([rec, key]) => isInlinePicture(rec[key]));
}

// From this many pictures on, a move shows how far it has got: the first
// save of old books may move hundreds.
const PICTURE_PROGRESS_FROM = 2;

function pictureCount(n) {
  return n.toLocaleString("bn-BD", { useGrouping: false });
}

// Posts the JPEG data URL of each place ([holder, key, ...]) to the host,
// one after another in the order given and each distinct picture once, and
// then calls put(place, name, dataURL) for each place. All or nothing: when
// one upload fails no place is touched and the error (a user-readable text)
// reaches the save that asked. Gives how many places got a name.
async function movePictures(places, put) {
  const names = new Map();
  for (const [holder, key] of places) if (isInlinePicture(holder[key])) names.set(holder[key], null);
  const total = names.size;
  let done = 0;
  for (const url of names.keys()) {
    done++;
    if (total >= PICTURE_PROGRESS_FROM) hooks.notice("ছবি সরানো হচ্ছে " + pictureCount(done) + "/" + pictureCount(total));
    const bytes = jpegBytesOf(url);
    names.set(url, bytes ? await uploadPicture(bytes) : null);
  }
  let moved = 0;
  for (const place of places) {
    const url = place[0][place[1]];
    const name = isInlinePicture(url) ? names.get(url) : null;
    if (!name) continue;
    put(place, name, url);
    moved++;
  }
  return moved;
}

// Desktop mode, before a whole-document write: moves out every picture of
// the document, in document order.
export function movePicturesOut(doc) {
  return movePictures(pictureSlots(doc), ([rec, key], name) => (rec[key] = name));
}

// The picture places a recorded change wrote ([holder, key, op]; op is the
// patch operation that wrote the text itself, null where the holder was
// written whole): a record's image, the logo, or a record, list or settings
// written whole. Costs what the change costs.
function changedPictureSlots(ops) {
  const places = [];
  for (const op of ops) {
    if (op.op === "remove") continue;
    const [top, second, third] = op.segments;
    const n = op.segments.length;
    const v = op.value;
    if (top === "settings") {
      if (n === 1 && isRecord(v)) places.push([v, "logo", null]);
      else if (n === 2 && second === "logo") places.push([op.holder, "logo", op]);
    } else if (top === "products" || top === "logs") {
      const whole = (rec) => {
        if (!isRecord(rec)) return;
        places.push([rec, "image", null]);
        const pass = top === "logs" && passOf(rec);
        if (pass) places.push([pass, "image", null]);
      };
      if (n === 1 && Array.isArray(v)) v.forEach(whole);
      else if (n === 2) whole(v);
      else if (n === 3 && third === "image") places.push([op.holder, "image", op]);
      else if (top === "logs" && n === 3 && third === "pass" && isRecord(v)) places.push([v, "image", null]);
      else if (top === "logs" && n === 4 && third === "pass" && op.segments[3] === "image") places.push([op.holder, "image", op]);
    }
  }
  return places;
}

// Desktop mode, before a change is stored: moves out the pictures the change
// put in, and, with `insideLeft` (books from outside that may still hold
// some, old books), every picture inside the books. A moved picture's name
// takes its place in the document and in the patch, so the patch never
// carries the picture. Gives whether every picture inside the books was
// looked at, so the caller need not look again.
export async function movePicturesOfChange(change, insideLeft) {
  if (change.replaced) {
    await movePicturesOut(change.replacement);
    return true;
  }
  const places = changedPictureSlots(change.ops);
  // Through the recording view, so these names are recorded as changes too.
  if (insideLeft) for (const [rec, key] of pictureSlots(change.view)) places.push([rec, key, null]);
  if (!places.length) return insideLeft;
  await movePictures(places, ([holder, key, op], name, url) => {
    if (op && op.value === url) op.value = name;
    if (holder[key] === url) holder[key] = name;
  });
  return true;
}

async function pictureDataURL(name) {
  const reply = await fetch(name);
  if (!reply.ok) throw new Error(reply.statusText || String(reply.status));
  const blob = await reply.blob();
  return readBlob(new Blob([blob], { type: "image/jpeg" }), "readAsDataURL");
}

// Puts the pictures named in a copy of the document back inside it as JPEG
// data URLs. Gives how many could not be read; those keep their names.
export async function inlinePictures(doc) {
  const urls = new Map();
  let missing = 0;
  for (const [rec, key] of pictureSlots(doc)) {
    const value = rec[key];
    if (!isPictureName(value)) continue;
    if (!urls.has(value)) urls.set(value, await pictureDataURL(value).catch(() => null));
    const url = urls.get(value);
    if (url) rec[key] = url;
    else missing++;
  }
  return missing;
}
