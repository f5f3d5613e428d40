// Links: the scene and its pictures in the address's fragment.
//
// #edit=DATA opens the editor with the scene, #play=DATA plays it. DATA is
// base64url of deflate of the records NAME "\n" LENGTH "\n" BYTES, the
// scene's first, then its pictures.

import { $, kalvora, toBase64 } from "./program.js";
import { SCENE_LIMIT, KINDS, encoder, extension, given, ownFiles, refusal, opens } from "./files.js";
import { scene, textArea, say, sceneBytes } from "./studio.js";

const LINK_PICTURES = 32 * 1024;        // a link carries pictures while it stays this small, compressed
const LINK_LIMIT = 2 * 1024 * 1024;     // the longest address a browser keeps

const toBase64Url = bytes => toBase64(bytes).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
function fromBase64Url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error("it holds characters that base64url has not");
  const binary = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
  return Uint8Array.from(binary, c => c.charCodeAt(0));
}
async function streamed(bytes, stream, limit) {
  const reader = new Blob([bytes]).stream().pipeThrough(stream).getReader();
  const chunks = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > limit) {
      reader.cancel();
      throw new RangeError("larger than " + limit + " bytes");
    }
    chunks.push(value);
  }
  const all = new Uint8Array(size);
  let at = 0;
  for (const c of chunks) { all.set(c, at); at += c.length; }
  return all;
}
const deflate = bytes => streamed(bytes, new CompressionStream("deflate"), Infinity);

function pack(records) {
  const parts = [];
  for (const { name, bytes } of records) parts.push(encoder.encode(name + "\n" + bytes.length + "\n"), bytes);
  const all = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) { all.set(p, at); at += p.length; }
  return all;
}
function unpack(bytes) {
  const records = [], decoder = new TextDecoder("utf-8", { fatal: true });
  for (let at = 0; at < bytes.length;) {
    const nameEnd = bytes.indexOf(10, at), sizeEnd = nameEnd < 0 ? -1 : bytes.indexOf(10, nameEnd + 1);
    if (sizeEnd < 0) throw new Error("a record is cut short");
    const name = decoder.decode(bytes.subarray(at, nameEnd));
    const sizeText = decoder.decode(bytes.subarray(nameEnd + 1, sizeEnd));
    const size = Number(sizeText);
    if (!/^\d{1,9}$/.test(sizeText) || sizeEnd + 1 + size > bytes.length) throw new Error("a record is cut short");
    const problem = refusal(name, size);
    if (problem) throw new Error(problem);
    if (records.length === 0 && !opens(name))
      throw new Error(name + " is not where it should be");
    records.push({ name, bytes: bytes.slice(sizeEnd + 1, sizeEnd + 1 + size) });
    at = sizeEnd + 1 + size;
  }
  if (!records.length) throw new Error("it holds no scene");
  return records;
}

export async function readLink(fragment) {
  const m = /^#(edit|play)=(.*)$/s.exec(fragment);
  if (!m) return null;
  if (fragment.length > LINK_LIMIT) throw new Error("This link is too long: " + fragment.length +
                                                    " characters, more than the " + LINK_LIMIT + " a link may have.");
  let packed;
  try {
    packed = await streamed(fromBase64Url(m[2]), new DecompressionStream("deflate"), 2 * SCENE_LIMIT);
  } catch (e) {
    if (e instanceof RangeError) throw new Error("This link is too long: what it holds is " + e.message + ".");
    throw new Error("This link is damaged: it does not unpack (" + (e.message || e) + ").");
  }
  try {
    return { edit: m[1] === "edit", records: unpack(packed) };
  } catch (e) {
    throw new Error("This link is damaged: " + e.message + ".");
  }
}

// The files the text names, of those given to the page: a scene's
// pictures, a show's scenes and theirs.
export function namedFiles(text, besides) {
  const named = new Set(), lower = [text.toLowerCase()];
  for (let more = true; more;) {
    more = false;
    for (const [name, bytes] of given)
      if (name !== besides && !named.has(name) && lower.some(t => t.includes(name.toLowerCase()))) {
        named.add(name);
        if (KINDS[extension(name)] === "scene") lower.push(new TextDecoder().decode(bytes).toLowerCase());
        more = true;
      }
  }
  return [...named];
}

async function share() {
  const sceneRecord = { name: scene.name, bytes: sceneBytes() };
  let pictures = namedFiles(textArea.value, scene.name).sort((a, b) => given.get(a).length - given.get(b).length);
  const missing = [];
  let packed = await deflate(pack([sceneRecord, ...pictures.map(name => ({ name, bytes: given.get(name) }))]));
  // The largest pictures stay out until the pictures fit.
  while (pictures.length) {
    const alone = await deflate(pack([sceneRecord]));
    if (packed.length - alone.length <= LINK_PICTURES) break;
    missing.unshift(pictures.pop());
    packed = await deflate(pack([sceneRecord, ...pictures.map(name => ({ name, bytes: given.get(name) }))]));
  }
  const fragment = "#edit=" + toBase64Url(packed);
  history.replaceState(null, "", location.pathname + fragment);
  const link = location.href;
  let copied = false;
  try {
    await navigator.clipboard.writeText(link);
    copied = true;
  } catch { /* no clipboard here: the address bar has it */ }
  kalvora.shared = link;
  let text = (copied ? "Link copied" : "The link is in the address bar") + ": " + link.length + " characters.";
  for (const name of missing)
    text += "\n" + name + " is too large for the link" + (ownFiles.includes(name)
      ? ": it opens with the show's own " + name + "." : ", and the show has no " + KINDS[extension(name)] +
        " of that name.");
  say(text);
}
// The page again, a scene or show and the given files it names in the link.
export async function startWith(first, edit) {
  const text = new TextDecoder().decode(first.bytes);
  const files = namedFiles(text, first.name).map(name => ({ name, bytes: given.get(name) }));
  const packed = await deflate(pack([first, ...files]));
  const fragment = (edit ? "#edit=" : "#play=") + toBase64Url(packed);
  history.replaceState(null, "", location.pathname + fragment);
  try {
    sessionStorage.setItem(OWN_LINK_KEY, fragment);
  } catch { /* not kept: the link is listed as one opened here */ }
  location.reload();
}
// The link the page made to start itself again, which Browse does not list as one opened.
export const OWN_LINK_KEY = "kalvora.ownLink";

$("share").addEventListener("click", () => share().catch(e => say("Cannot share: " + (e.message || e))));
