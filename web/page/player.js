// The picture and the keys: the canvas the program's pictures are drawn
// on, where it goes on the page, and the show's keys, pause and buttons.
import { WIDTH, HEIGHT, $, picture, running, kalvora, flushText } from "./program.js";
import { editor, textArea, placeMark, tellPaused } from "./studio.js";
import { toggleSound } from "./sound.js";

const MAX_KEYS = 64;
export const screen = $("screen");
const small = document.createElement("canvas");
small.width = WIDTH;
small.height = HEIGHT;
const smallContext = small.getContext("2d");
const image = smallContext.createImageData(WIDTH, HEIGHT);
const image32 = new Uint32Array(image.data.buffer);
const colours = new Uint32Array(256);
const screenContext = screen.getContext("2d", { alpha: false });

// ---- the picture

// Where the picture goes: the whole page, or beside the editor (under it
// on a narrow page). The picture is 4:3, as large as fits and centred. The
// canvas holds it at the smallest whole multiple of 320 x 200 at least
// that large, scaled up without smoothing; the browser's smooth fit from
// there softens only the edges between pixels and keeps them even, as the
// window does.
export function layout() {
  let x = 0, y = 0, w0 = window.innerWidth, h0 = window.innerHeight;
  if (!editor.hidden) {
    const narrow = w0 < 720 || w0 < h0;
    if (narrow) {
      const h = Math.min(Math.floor(w0 * 3 / 4), Math.floor(h0 * 0.45));
      Object.assign(editor.style, { left: "0", top: h + "px", width: w0 + "px", height: h0 - h + "px" });
      h0 = h;
    } else {
      const w = Math.max(340, Math.floor(w0 * 0.42));
      Object.assign(editor.style, { left: "0", top: "0", width: w + "px", height: h0 + "px" });
      x = w;
      w0 -= w;
    }
  }
  // The buttons in the picture's corner.
  $("controls").style.bottom = window.innerHeight - (y + h0) + 10 + "px";
  let w = w0, h = Math.floor(w0 * 3 / 4);
  if (h > h0) { h = h0; w = Math.floor(h0 * 4 / 3); }
  Object.assign(screen.style, { width: w + "px", height: h + "px", left: x + Math.floor((w0 - w) / 2) + "px",
                                top: y + Math.floor((h0 - h) / 2) + "px" });
  const ratio = window.devicePixelRatio || 1;
  const k = Math.min(16, Math.max(1, Math.ceil(w * ratio / WIDTH), Math.ceil(h * ratio / HEIGHT)));
  if (screen.width !== WIDTH * k || screen.height !== HEIGHT * k) {
    screen.width = WIDTH * k;
    screen.height = HEIGHT * k;
  }
  draw();
  placeMark();
}

function draw() {
  if (picture.graphics) {
    const dac = picture.dac;
    // Six-bit DAC components widened to eight bits as the native window does.
    const widen = v => ((v & 63) << 2) | ((v & 63) >> 4);
    for (let i = 0; i < 256; ++i) {
      colours[i] = 0xFF000000 | widen(dac[3 * i + 2]) << 16 | widen(dac[3 * i + 1]) << 8 | widen(dac[3 * i]);
    }
    const pixels = picture.pixels;
    for (let i = 0; i < WIDTH * HEIGHT; ++i)
      image32[i] = colours[pixels[i]];
  } else {
    image32.fill(0xFF000000);
  }
  smallContext.putImageData(image, 0, 0);
  screenContext.imageSmoothingEnabled = false;
  screenContext.drawImage(small, 0, 0, screen.width, screen.height);
  picture.fresh = false;
  kalvora.drawnRetrace = kalvora.drawn.retrace = picture.retrace;
  kalvora.drawn.pixels.set(picture.pixels);
  kalvora.drawn.dac.set(picture.dac);
}

// Whether a pixel of the picture shows a colour other than black.
const lit = ({ pixels, dac }) => pixels.some(p => dac[3 * p] | dac[3 * p + 1] | dac[3 * p + 2]);

export function frame(now) {
  if (picture.fresh) {
    draw();
    if (kalvora.firstPictureAt < 0) kalvora.firstPictureAt = now;
    if (picture.graphics && kalvora.firstGraphicsAt < 0) {
      kalvora.firstGraphicsAt = now;
      kalvora.firstGraphicsRetrace = picture.retrace;
    }
    if (picture.graphics && kalvora.firstLitAt < 0 && lit(picture)) {
      kalvora.firstLitAt = now;
      kalvora.firstLit = { retrace: picture.retrace, pixels: picture.pixels.slice(), dac: picture.dac.slice() };
    }
  }
  flushText();
  // The button tells what the machine does, not what was last asked of it.
  const button = kalvora.machinePaused ? "Play" : "Pause";
  if ($("pause").textContent !== button) {
    $("pause").textContent = button;
    tellPaused();
  }
  if (running) requestAnimationFrame(frame);
}

// ---- keys: the show's when the picture has the focus, the text's in the editor

const KEY_CODES = { Escape: 27, Enter: 13, Backspace: 8, Tab: 9 };
// The page's own codes beside the show's keys (vid_web.cpp reads them).
const COMMAND = { preview: 0x100, shifted: 0x80, pause: 0x200, resume: 0x201, clip: 0x202,
                  clipSized: { "320x200": 0x203, "1600x1200": 0x204 } };
const EYE_KEYS = { ArrowLeft: 0, ArrowRight: 1, ArrowUp: 2, ArrowDown: 3, PageUp: 4, PageDown: 5, Home: 6 };
const pictureFocused = () => document.activeElement === screen || document.activeElement === document.body ||
                             document.activeElement === null;
function queue(code) {
  if (running && kalvora.keys.length < MAX_KEYS) kalvora.keys.push(code);
}
window.addEventListener("keydown", event => {
  // A key of the text stays there, Escape too, which moves the focus to the picture first.
  if (event.target === textArea) return;
  if (event.ctrlKey || event.altKey || event.metaKey || !running || !pictureFocused()) return;
  if (event.key === "Pause" || event.key === "p" || event.key === "P") {
    event.preventDefault();
    if (!event.repeat) setPaused(!userPaused);
    return;
  }
  if (event.key === "m" || event.key === "M") {
    event.preventDefault();
    if (!event.repeat) toggleSound();
    return;
  }
  if (event.key === "F9") {
    event.preventDefault();
    if (!event.repeat) queue(clipCommand());
    return;
  }
  if (EYE_KEYS[event.key] !== undefined) {
    event.preventDefault();
    queue(COMMAND.preview + EYE_KEYS[event.key] + (event.shiftKey ? COMMAND.shifted : 0));
    return;
  }
  let code = KEY_CODES[event.key];
  if (code === undefined && event.key.length === 1) {
    const c = event.key.charCodeAt(0);
    if (c >= 32 && c < 127) code = c;
  }
  if (code === undefined) return;
  event.preventDefault();
  // The show can only see its key with its clock running.
  if (code === 27 && kalvora.paused) setPaused(false);
  queue(code);
});

// ---- pause: the button and key, and by itself while the tab is hidden

let userPaused = false;
export function applyPause() {
  const paused = userPaused || document.hidden;
  if (paused === kalvora.paused || !running) return;
  kalvora.paused = paused;
  kalvora.keys.push(paused ? COMMAND.pause : COMMAND.resume);
}
function setPaused(paused) {
  userPaused = paused;
  applyPause();
}
$("pause").addEventListener("click", event => {
  event.currentTarget.blur();
  setPaused(!userPaused);
});
document.addEventListener("visibilitychange", applyPause);

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen();
}
$("fullscreen").addEventListener("click", event => {
  event.currentTarget.blur();
  toggleFullscreen();
});
$("clip").addEventListener("click", event => {
  event.currentTarget.blur();
  queue(clipCommand());
});
// The clip's size, a setting the browser keeps; until one is chosen, the
// program's own (320x200, or as --clip-size says).
const CLIP_SIZE_KEY = "kalvora.clipSize", clipSize = $("clip-size");
let chosenSize = null;
try {
  chosenSize = localStorage.getItem(CLIP_SIZE_KEY);
} catch { /* nothing kept here */ }
if (COMMAND.clipSized[chosenSize]) clipSize.value = chosenSize;
else chosenSize = null;
clipSize.addEventListener("change", () => {
  chosenSize = clipSize.value;
  try {
    localStorage.setItem(CLIP_SIZE_KEY, chosenSize);
  } catch { /* not kept: it holds for this page */ }
  clipSize.blur();
});
const clipCommand = () => (chosenSize ? COMMAND.clipSized[chosenSize] : COMMAND.clip);
screen.addEventListener("dblclick", toggleFullscreen);
window.addEventListener("resize", layout);
screen.addEventListener("mousedown", () => screen.focus());
