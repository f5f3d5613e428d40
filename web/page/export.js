// Export: the show in the editor as one HTML file that plays it from a
// file:// address with no server and no network: the page, its modules, the
// program, its data and the show's own files inside it, as base64.
//
// The modules cannot load each other by relative names from a file (a
// browser fetches no module from file://), so each is a data: URL, and an
// import map names them; their imports of "./NAME.js" are rewritten to the
// map's "kalvora-page/NAME.js".
import { kalvora, saveDownload, toBase64 } from "./program.js";
import { scene, say, sceneBytes } from "./studio.js";
import { given, extension } from "./files.js";
import { namedFiles } from "./share.js";

// Every file the exported page holds beside its modules and the show's
// own: the one place to name another (a library the page loads), which the
// page then finds with pageFile (program.js). The sound's renderer is held
// apart, below, as it needs its library inside it.
export const PAGE_FILES = ["kalvora.js", "kalvora.wasm", "kalvora.data"];
// The sound's renderer, held where the show has music. A held copy (a
// data: URL, program.js) resolves no relative import, so its library's
// code stands in its import.
const WORKLET = "page/sound.worklet.js", LIBRARY = "chiptune3/libopenmpt.worklet.js";
const LIBRARY_IMPORT = `import libopenmpt from "../${LIBRARY}";`;   // as the worklet takes it
const LIBRARY_EXPORT = /\bexport default libopenmpt;?\s*$/;           // as the library gives it
const ENTRY = "main.js";           // the page's first module; the others are found from its imports
const MAPPED = "kalvora-page/";    // the import map's prefix for a module

const IMPORTS = /(\bfrom\s*|\bimport\s*\(\s*|\bimport\s+)"\.\/([\w.-]+\.js)"/g;

// A file of the page as bytes: from its server, or from the exported page
// that holds it.
async function pageBytes(name) {
  const held = window.kalvoraExported && window.kalvoraExported.files[name];
  if (held) return held;
  const response = await fetch(name);
  if (!response.ok) throw new Error(name + ": " + response.status + " " + response.statusText);
  return new Uint8Array(await response.arrayBuffer());
}
const pageText = async name => new TextDecoder().decode(await pageBytes(name));

// The modules main.js imports, and theirs, rewritten for the map.
async function modules() {
  const found = new Map(), waiting = [ENTRY];
  while (waiting.length) {
    const name = waiting.pop();
    if (found.has(name)) continue;
    const text = await pageText("page/" + name);
    found.set(name, text.replace(IMPORTS, (all, before, imported) => {
      waiting.push(imported);
      return before + '"' + MAPPED + imported + '"';
    }));
  }
  return found;
}

async function heldWorklet() {
  const text = await pageText(WORKLET);
  if (!text.includes(LIBRARY_IMPORT)) return new TextEncoder().encode(text);
  const library = await pageText(LIBRARY);
  if (!LIBRARY_EXPORT.test(library)) throw new Error(LIBRARY + " does not end as the page expects");
  return new TextEncoder().encode(text.replace(LIBRARY_IMPORT, () => library.replace(LIBRARY_EXPORT, "\n")));
}

// What the exported page runs first: the files out of their base64, the
// modules in, the program's wasm and data handed to it as bytes, then the
// program's own script, which the page's modules must precede.
const START = `
const held = JSON.parse(document.getElementById("kalvora-held").textContent);
const bytes = text => Uint8Array.from(atob(text), c => c.charCodeAt(0));
const files = {};
for (const [name, text] of Object.entries(held.files)) files[name] = bytes(text);
window.kalvoraExported = { files, records: held.records.map(r => ({ name: r.name, bytes: bytes(r.bytes) })) };
await import("${MAPPED}${ENTRY}");
document.getElementById("edit").hidden = true;
document.getElementById("browse").hidden = true;
Module.wasmBinary = files["kalvora.wasm"];
Module.getPreloadedPackage = () => files["kalvora.data"].buffer;
for (const name of held.scripts) {
  const script = document.createElement("script");
  script.textContent = new TextDecoder().decode(files[name]);
  document.body.append(script);
}
`;

// The page's own index.html with its scripts taken out: the modules by the
// map, the classic scripts (the program's) run by START in their order.
async function exportedPage(records, music) {
  const page = new DOMParser().parseFromString(await pageText("index.html"), "text/html");
  const scripts = [];
  for (const script of [...page.querySelectorAll("script[src]")]) {
    if (script.type !== "module") scripts.push(script.getAttribute("src"));
    script.remove();
  }
  const files = {};
  for (const name of new Set([...PAGE_FILES, ...scripts])) files[name] = toBase64(await pageBytes(name));
  if (music) files[WORKLET] = toBase64(await heldWorklet());
  const imports = {};
  for (const [name, text] of await modules())
    imports[MAPPED + name] = "data:text/javascript;base64," + toBase64(new TextEncoder().encode(text));
  const map = page.createElement("script"), held = page.createElement("script"), start = page.createElement("script");
  map.type = "importmap";
  map.textContent = JSON.stringify({ imports });
  held.type = "application/json";
  held.id = "kalvora-held";
  // JSON of base64 and plain names holds no "<" that could end the script.
  held.textContent = JSON.stringify({ files, scripts,
                                      records: records.map(r => ({ name: r.name, bytes: toBase64(r.bytes) })) });
  start.type = "module";
  start.textContent = START;
  page.head.append(map);
  page.body.append(held, start);
  return "<!DOCTYPE html>\n" + page.documentElement.outerHTML;
}

// The show (or scene) as the editor holds it, with the given files it
// names; the show's own files are in the data.
export async function exportShow() {
  try {
    const first = { name: scene.name, bytes: sceneBytes() };
    const text = new TextDecoder().decode(first.bytes);
    const records = [first, ...namedFiles(text, first.name).map(name => ({ name, bytes: given.get(name) }))];
    const html = await exportedPage(records, /^[ \t]*music[ \t]/m.test(text));
    const name = scene.name.slice(0, scene.name.length - extension(scene.name).length - 1) + ".html";
    const blob = new Blob([html], { type: "text/html" });
    saveDownload(blob, name);
    kalvora.exported = { name, size: blob.size };
    say(name + ": " + blob.size + " bytes, plays " + records.map(r => r.name).join(", ") + " with no server.");
  } catch (e) {
    say("Cannot export: " + (e.message || e));
  }
}
