// The page's side of the program: the object the program calls
// (Module.kalvora, vid_web.cpp), what it hands the page (pictures, clips,
// printed lines) and whether it still runs.
export const WIDTH = 320, HEIGHT = 200;
export const $ = id => document.getElementById(id);
export function sayIn(id, text) {
  $(id).textContent = text;
}

// A download of the bytes under the name, as the browser saves one.
export function saveDownload(blob, name) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
}

// A file the page loads, by its name as a URL: in an exported page the
// copy it holds (export.js lists them), else the name, beside the page.
export function toBase64(bytes) {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

// A script as a data: URL: from a file:// page a worklet takes no blob: URL
// (its origin is nobody's), and a module no relative name.
const heldURLs = new Map();
export function pageFile(name) {
  const held = window.kalvoraExported && window.kalvoraExported.files[name];
  if (!held) return name;
  if (!heldURLs.has(name))
    heldURLs.set(name, name.endsWith(".js") ? "data:text/javascript;base64," + toBase64(held)
                                            : URL.createObjectURL(new Blob([held])));
  return heldURLs.get(name);
}

// The newest picture the program has shown.
export const picture = { pixels: new Uint8Array(WIDTH * HEIGHT), dac: new Uint8Array(768), graphics: false,
                         retrace: -1, fresh: false };
export let running = true;
export function markEnded() {
  running = false;
}

export const kalvora = {
  keys: [],
  drawnRetrace: -1,          // the retrace of the picture on the canvas; -1: none yet
  drawn: { retrace: -1, pixels: new Uint8Array(WIDTH * HEIGHT), dac: new Uint8Array(768) },
  firstPictureAt: -1,        // performance.now() of the first picture drawn
  firstGraphicsAt: -1,       // ... and of the first in graphics mode
  firstGraphicsRetrace: -1,  // ... and its retrace
  firstLitAt: -1,            // ... and of the first with a colour lit, the picture itself
  firstLit: null,
  status: null,              // the exit status once the program has ended
  latest: picture,
  // The editor: the file the program previews, the reports of its last
  // reading, and when the text was last typed, read and first drawn since.
  scene: null,
  reports: [],
  reads: 0,                  // readings of the scene since the start
  plays: true,               // whether the last reading plays
  typedAt: -1, readAt: -1,
  paused: false,             // the page's wish: the button, the key, a hidden tab
  machinePaused: false,      // the machine's own state, as the program last told it
  turns: 0,                  // the waits in which the program gave the page its turn
  pictures: 0,               // the pictures the program has handed the page
  nextKey() { return this.keys.length ? this.keys.shift() : -1; },
  // The program's answer to Clip or F9: the last 10 s as a GIF, saved as
  // a download; or why there is none.
  lastClip: null,            // the newest clip's name and bytes, or its error
  clip(bytes, error) {
    if (!bytes) {
      this.lastClip = { error };
      outputLines.push("kalvora: " + error + "\n");
      return;
    }
    const name = Module.UTF8ToString(Module._web_clip_name());
    this.lastClip = { name, bytes };
    saveDownload(new Blob([bytes], { type: "image/gif" }), name);
  },
  picture(pixels, dac, graphics, retrace) {
    picture.pixels.set(pixels);
    picture.dac.set(dac);
    picture.graphics = graphics !== 0;
    picture.retrace = retrace;
    picture.fresh = true;
    ++this.pictures;
  },
};
window.kalvora = kalvora;

// Output: the frame sums into #sums, everything else (the program's messages) into #output.
const SUM = /^\d{6,} [0-9A-F]{8}$/;
const sumsElement = $("sums"), outputElement = $("output");
let sumLines = [], outputLines = [];
export const printed = line => (SUM.test(line) ? sumLines : outputLines).push(line + "\n");
export const printedError = line => outputLines.push(line + "\n");
export function flushText() {
  if (sumLines.length) { sumsElement.append(sumLines.join("")); sumLines = []; }
  if (outputLines.length) { outputElement.append(outputLines.join("")); outputLines = []; }
}
