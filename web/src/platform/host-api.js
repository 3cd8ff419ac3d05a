// The host's document API on the page's own origin: reads, whole writes and
// patches of the books, each on the revision the caller names. What to do
// with the answer is the store's business; these only speak HTTP.

// The host's error reply as an Error carrying its text.
async function replyError(reply) {
  const text = await reply.text();
  return new Error(text || reply.statusText);
}

function replyBody(reply) {
  const type = reply.headers.get("Content-Type") || "";
  return type.includes("json") ? reply.json() : reply.text();
}

export async function api(path, opts) {
  const reply = await fetch(path, opts);
  if (!reply.ok) throw await replyError(reply);
  return replyBody(reply);
}

const STALE_AGAIN_MESSAGE = "অন্য উইন্ডো একই সময়ে সংরক্ষণ করছে, আবার চেষ্টা করুন";

export function staleWriteError() {
  const err = new Error(STALE_AGAIN_MESSAGE);
  err.staleWrite = true;
  return err;
}

export function isStaleWrite(err) {
  return !!(err && err.staleWrite);
}

// The books are read packed where the page can unpack them: years of books
// cross into the page several times faster as raw DEFLATE than as their
// own bytes. The page's address asks the host for this very read ahead of
// the script (a preload), so it is written the same here.
const PACKED_STATE_PATH = "/api/state?packed=deflate-raw";

async function unpackedJson(reply) {
  const text = await new Response(reply.body.pipeThrough(new DecompressionStream("deflate-raw"))).text();
  return JSON.parse(text);
}

// Desktop read: the document and its revision, or null when `ifNoneMatch`
// names the revision still stored.
export async function desktopRead(ifNoneMatch, early) {
  const headers = ifNoneMatch ? { "If-None-Match": ifNoneMatch } : {};
  const packed = typeof DecompressionStream === "function";
  const reply = await fetch(packed ? PACKED_STATE_PATH : "/api/state", { cache: "no-store", headers });
  if (reply.status === 304) return null;
  if (!reply.ok) throw await replyError(reply);
  if (early) await early(reply.headers.get("ETag") || null);
  // A host from before packing answers with the document itself.
  const type = reply.headers.get("Content-Type") || "";
  const doc = packed && type.startsWith("application/octet-stream") ? await unpackedJson(reply) : await replyBody(reply);
  return { doc, revision: reply.headers.get("ETag") || null };
}

// ---- a change counts once ------------------------------------------------------

const NOT_SAVED_MESSAGE = "সংরক্ষণ হয়নি";

// An identity for one change, made once and sent with every try of it.
export function newChangeId() {
  const random =
    typeof crypto !== "undefined" && typeof crypto.randomUUID === "function"
      ? crypto.randomUUID()
      : Date.now().toString(36) + "-" + Math.random().toString(36).slice(2, 12) + Math.random().toString(36).slice(2, 12);
  return "c-" + random;
}

// How long the page keeps asking a host that does not answer whether a
// change whose reply was lost was applied (a host starting again).
const ASK_TRIES = 20;
const ASK_PAUSE_MS = 300;

// A write whose request went out but whose reply never came (the
// connection dropped, the host ended): the host is asked whether it applied
// the change. Applied: its revision, with `earlier` set. Not applied: the
// error says so, and the host will never apply it now. No answer at all:
// the outcome stays unknown, and sending the change again (same identity)
// is still safe.
async function outcomeOfLostReply(changeId, lost) {
  for (let i = 0; i < ASK_TRIES; i++) {
    try {
      const reply = await fetch("/api/changes/" + encodeURIComponent(changeId), { cache: "no-store" });
      if (reply.ok) {
        const answer = await reply.json();
        if (answer && answer.applied) return { revision: answer.revision || null, earlier: true };
        const err = new Error(NOT_SAVED_MESSAGE);
        err.notApplied = true;
        throw err;
      }
    } catch (err) {
      if (err.notApplied) throw err;
    }
    await new Promise((resolve) => setTimeout(resolve, ASK_PAUSE_MS));
  }
  lost.outcomeUnknown = true;
  throw lost;
}

// One write of a change to the host. A reply that says the host had the
// change already (sent before, its reply lost) is marked `earlier`.
async function sendChange(path, opts, changeId) {
  if (changeId) opts.headers["Change-Id"] = changeId;
  let reply;
  try {
    reply = await fetch(path, opts);
  } catch (err) {
    if (!changeId) throw err;
    return { outcome: await outcomeOfLostReply(changeId, err) };
  }
  return { reply };
}

export async function desktopWrite(doc, revision, changeId) {
  const headers = { "Content-Type": "application/json" };
  if (revision) headers["If-Match"] = revision;
  const sent = await sendChange("/api/state", { method: "POST", headers, body: JSON.stringify(doc) }, changeId);
  if (sent.outcome) return sent.outcome;
  const reply = sent.reply;
  if (reply.status === 412) throw staleWriteError();
  if (!reply.ok) throw await replyError(reply);
  return { revision: reply.headers.get("ETag") || null, earlier: !!reply.headers.get("Change-Applied") };
}

// The answer of a host that takes no patches at all.
export const PATCHES_UNKNOWN = Symbol("host takes no patches");

// A host from before patches answers PATCH as a method or path it does not
// know; the change then goes as the whole document, on the same revision.
const PATCH_UNKNOWN = new Set([404, 405, 501]);

// Refusals of a patch this client should never have sent (a malformed body,
// no revision): the document is unchanged, so the whole document goes instead.
const PATCH_NOT_TAKEN = new Set([400, 415, 428]);

// Sends one change as a JSON Patch on the revision this window holds;
// yields { revision, earlier } (earlier: the host had applied this very
// change before), PATCHES_UNKNOWN from a host without patches, or
// undefined when the whole document must be
// written instead. 412: another window stored the books meanwhile. 409: the
// host's document is not the one this window thinks it is; either way the
// window re-reads and applies the change again, and after a 409 that change
// goes whole, so a patch that cannot apply is never sent twice.
export async function desktopPatch(text, revision, changeId) {
  const headers = { "Content-Type": "application/json-patch+json", "If-Match": revision };
  const sent = await sendChange("/api/state", { method: "PATCH", headers, body: text }, changeId);
  if (sent.outcome) return sent.outcome;
  const reply = sent.reply;
  if (reply.status === 412) throw staleWriteError();
  if (reply.status === 409) {
    const err = staleWriteError();
    err.patchRefused = true;
    throw err;
  }
  if (PATCH_UNKNOWN.has(reply.status)) return PATCHES_UNKNOWN;
  if (PATCH_NOT_TAKEN.has(reply.status)) {
    console.error("patch refused: " + reply.status + " " + (await reply.text().catch(() => "")));
    return undefined;
  }
  if (!reply.ok) throw await replyError(reply);
  return { revision: reply.headers.get("ETag") || null, earlier: !!reply.headers.get("Change-Applied") };
}
