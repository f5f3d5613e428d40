// The files of the program's folder: what the page takes, how it writes
// them where the program reads them, and the files dropped or picked.
import { $, running } from "./program.js";
import { scene, say, showEditor, writeScene } from "./studio.js";
import { startWith } from "./share.js";

export const SCENE_LIMIT = 16 * 1024 * 1024;  // a scene file's limit in the program
const SHOW_LIMIT = 1 << 20;                    // a show file's (SHOW_FILE_LIMIT)
export const FOLDER = "/";                     // the program's working folder, the show's own files in it
const MODULE_LIMIT = 16 * 1024 * 1024;        // a module's, the show's music
export const KINDS = { def: "scene", show: "show", gif: "picture", pxm: "picture",
                       mod: "module", xm: "module", s3m: "module", it: "module" };
// The largest file of each kind the program reads.
const LIMITS = { def: [SCENE_LIMIT, "a scene"], show: [SHOW_LIMIT, "a show"], gif: [1 << 20, "a GIF picture"],
                 pxm: [4 + 65535, "a PXM picture"], mod: [MODULE_LIMIT, "a module"], xm: [MODULE_LIMIT, "a module"],
                 s3m: [MODULE_LIMIT, "a module"], it: [MODULE_LIMIT, "a module"] };
// A scene or a show opens; pictures and modules are what they name.
export const opens = name => KINDS[extension(name)] === "scene" || KINDS[extension(name)] === "show";

export const encoder = new TextEncoder();
export const extension = name => (name.match(/\.([^./]+)$/) || ["", ""])[1].toLowerCase();
export const plainName = name => /^[^/\\\0]{1,255}$/.test(name) && name !== "." && name !== "..";
export const given = new Map();   // the files given to the page (dropped, picked, from a link): name -> bytes
export let ownFiles = [];          // the show's own files, as the page started
export function findOwnFiles() {
  ownFiles = Module.FS.readdir(FOLDER).filter(n => Module.FS.isFile(Module.FS.stat(FOLDER + n).mode));
}
// What a file may be: "" when it is welcome, else why not.
export function refusal(name, size) {
  const kind = KINDS[extension(name)];
  if (!plainName(name) || !kind)
    return name + ": the page takes scenes (.def), shows (.show), pictures (.gif, .pxm) and modules (.mod, .xm, " +
           ".s3m, .it) only";
  const [limit, what] = LIMITS[extension(name)];
  if (size > limit) return name + ": larger than " + limit + " bytes, the limit for " + what;
  return "";
}

// The folder's clock counts whole seconds, and the program sees a change
// by a file's size and time: each write is stamped a second after the one
// before at least, so that no change of the same size goes unseen.
// A file is written whole beside its name and then renamed over it, as an
// editor saves: the program may be in the middle of reading the file
// (its reading gives the page its turn), and a file truncated and written
// again under its open reading would hand it the old bytes followed by
// the new text's tail.
let lastStamp = 0;
export function writeFile(name, bytes) {
  const fresh = FOLDER + ".writing-" + name;
  Module.FS.writeFile(fresh, bytes);
  lastStamp = Math.max(Date.now(), lastStamp + 1000);
  Module.FS.utime(fresh, lastStamp, lastStamp);
  Module.FS.rename(fresh, FOLDER + name);
  Module._web_file_written();
}

// The text of a scene as its bytes: UTF-8, or else one byte a character,
// and its line ends as the file had them, so that a file saved again is
// the file it was.
export function decodeText(bytes) {
  let text, bytewise = false;
  try {
    text = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    bytewise = true;
    text = Array.from(bytes, b => String.fromCharCode(b)).join("");
  }
  const lines = text.split("\n").length - 1, crlf = lines > 0 && text.split("\r\n").length - 1 === lines;
  return { text: crlf ? text.replace(/\r\n/g, "\n") : text, bytewise, crlf };
}
export function encodeText(text, form) {
  if (form.crlf) text = text.replace(/\n/g, "\r\n");
  if (!form.bytewise) return encoder.encode(text);
  return Uint8Array.from(text, c => c.charCodeAt(0) & 0xFF);
}

// ---- files given to the page: dropped or picked

// The show's own files that a given one of the same name stands over, kept
// so that removing it brings them back.
const covered = new Map();
function keepCovered(name) {
  if (ownFiles.includes(name) && !given.has(name) && !covered.has(name))
    covered.set(name, Module.FS.readFile(FOLDER + name));
}

// Files given together are taken together: all of them are written first,
// then a show among them opens (its scenes and pictures are beside it), or
// else a scene.
async function takeFiles(files) {
  const problems = [], taken = [];
  for (const file of files) {
    const problem = refusal(file.name, file.size);
    if (problem) { problems.push(problem); continue; }
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (!running) break;
    keepCovered(file.name);
    writeFile(file.name, bytes);
    given.set(file.name, bytes);
    taken.push({ name: file.name, bytes });
  }
  const ofKind = kind => taken.filter(f => KINDS[extension(f.name)] === kind);
  say([...problems, ...taken.filter(f => !opens(f.name)).map(f => f.name + ": a " + KINDS[extension(f.name)] + " of " +
                                                            f.bytes.length + " bytes, now among the page's files")].join("\n"));
  listFiles();
  const opened = ofKind("show").pop() || ofKind("scene").pop() || null;
  // A scene opens in the editor and the preview plays it (a show's
  // scenes are the show's files); a show, or a scene given to a page that
  // previews none, plays from its start with the editor open.
  const kind = opened && KINDS[extension(opened.name)];
  if (kind === "scene" && scene.watched && !scene.isShow) {
    const { text, ...form } = decodeText(opened.bytes);
    showEditor(opened.name, text, form);
    writeScene();
  } else if (kind === "show" || (opened && !scene.watched)) {
    startWith(opened, true);
  } else if (scene.watched && taken.length) {
    writeScene();   // a picture or module the text names, read again with it
  }
}

// ---- the panel of the files the page holds: the show's own and those
// given, which the editor holds and which plays; a given one can go.

const heldList = $("held-list");
function removeGiven(name) {
  given.delete(name);
  if (covered.has(name)) {
    writeFile(name, covered.get(name));
    covered.delete(name);
  } else {
    Module.FS.unlink(FOLDER + name);
    Module._web_file_written();
  }
  listFiles();
  if (scene.watched) writeScene();   // read again without it
}
export function listFiles() {
  if (!running || !Module.FS) return;
  const names = Module.FS.readdir(FOLDER).filter(n => !n.startsWith(".writing-") &&
                                                      Module.FS.isFile(Module.FS.stat(FOLDER + n).mode));
  heldList.replaceChildren(...names.sort().map(name => {
    const item = document.createElement("li"), notes = [];
    notes.push(Module.FS.stat(FOLDER + name).size + " bytes");
    notes.push(ownFiles.includes(name) && !given.has(name) ? "the data's" : "given");
    if (name === scene.name && !editorHidden()) notes.push("in the editor");
    if (name === scene.watched) notes.push("plays");
    item.dataset.name = name;
    item.textContent = name + " (" + notes.join(", ") + ")";
    if (given.has(name) && name !== scene.watched && name !== scene.name) {
      const remove = document.createElement("button");
      remove.type = "button";
      remove.textContent = "Remove";
      remove.title = "Remove " + name + " from the page's files";
      remove.addEventListener("click", () => removeGiven(name));
      item.append(" ", remove);
    }
    return item;
  }));
}
const editorHidden = () => $("editor").hidden;
$("held").addEventListener("toggle", listFiles);

let dragDepth = 0;
window.addEventListener("dragenter", event => {
  event.preventDefault();
  if (++dragDepth === 1) $("drop").hidden = false;
});
window.addEventListener("dragleave", () => {
  if (--dragDepth <= 0) { dragDepth = 0; $("drop").hidden = true; }
});
window.addEventListener("dragover", event => event.preventDefault());
window.addEventListener("drop", event => {
  event.preventDefault();
  dragDepth = 0;
  $("drop").hidden = true;
  if (event.dataTransfer && event.dataTransfer.files.length) takeFiles([...event.dataTransfer.files]);
});
$("files").addEventListener("change", event => {
  takeFiles([...event.target.files]);
  event.target.value = "";
});
