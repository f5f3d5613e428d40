// Seeking in the page, as in the window: N here (the arrows, Page Up,
// Page Down and Home reach the program as the eye's keys, which seek where
// no scene's preview takes them; P is the page's pause, for keyboards
// without a Pause key, so Page Up is the previous entry), a seek bar with the show's entries marked,
// and links that start anywhere: ?t=SECONDS (or M:SS.cc) and ?t=#N, which
// the program reads as --start. The bar shows on hover, while paused, on
// touch and for a moment after a seek; its Link button gives a link to the
// moment on screen.
import { $, running, kalvora } from "./program.js";
import { screen } from "./player.js";

const MAX_KEYS = 64;
// The codes vid_web.cpp reads: a SeekKey (forward, back, next, previous,
// start) after SEEK_KEY, a retrace after SEEK_TO.
const SEEK_KEY = 0x300, SEEK_TO = 0x10000;
const LETTERS = { n: 2, N: 2 };
const SHOWN_AFTER_SEEK_MS = 2000, SHOWN_AFTER_TOUCH_MS = 3000;

// ---- links: ?t= as the program's --start

const START = /^(#[1-9][0-9]*|[0-9]+(\.[0-9]*)?|[0-9]+:[0-5][0-9](\.[0-9]*)?)$/;
export function seekArguments(query) {
  let t = query.get("t");
  // ?t=#3 as typed: the browser reads "#3" as the fragment.
  if (t === "" && /^#[1-9][0-9]*$/.test(location.hash)) t = location.hash;
  return t !== null && START.test(t) ? ["--start=" + t] : [];
}

// ---- the bar

function queue(code) {
  if (running && kalvora.keys.length < MAX_KEYS) kalvora.keys.push(code);
}

// M:SS.cc, the hundredths cut, as --list writes it.
export function timeText(retrace, hz) {
  const hundredths = Math.floor(retrace * 100 / hz + 1e-9);
  const two = n => String(n).padStart(2, "0");
  return Math.floor(hundredths / 6000) + ":" + two(Math.floor(hundredths / 100) % 60) + "." + two(hundredths % 100);
}

const style = document.createElement("style");
style.textContent = `
  #seekbar { position: fixed; display: flex; align-items: center; gap: 8px; box-sizing: border-box;
             padding: 4px 8px; background: rgba(0, 0, 0, 0.7); color: #ddd; font-size: 13px; }
  #seekbar .track { position: relative; flex: 1; height: 8px; background: #444; border-radius: 4px;
                    cursor: pointer; }
  #seekbar .done { position: absolute; left: 0; top: 0; bottom: 0; background: #00c0ff; border-radius: 4px; }
  #seekbar .mark { position: absolute; top: -3px; width: 2px; height: 14px; background: #ffe040; }
  #seekbar .time { white-space: nowrap; min-width: 16ch; }
  #seekbar button { padding: 0 8px; }`;
document.head.append(style);

const bar = document.createElement("div");
bar.id = "seekbar";
bar.hidden = true;
bar.innerHTML = '<div class="track"><div class="done"></div></div><span class="time"></span>' +
                '<button type="button" id="moment" title="A link to the moment on screen">Link</button>';
document.body.append(bar);
const track = bar.querySelector(".track"), done = bar.querySelector(".done"), time = bar.querySelector(".time");

let timeline = null;       // { length, hz, entries: [{ first, name }] } once the program has measured the show
let hovered = false;
let shownUntil = 0;
kalvora.seekbar = { shown: false, timeline: null, seeks: 0, text: "" };
kalvora.seeked = () => {
  ++kalvora.seekbar.seeks;
  shownUntil = performance.now() + SHOWN_AFTER_SEEK_MS;
};

function readTimeline() {
  // The program's functions answer once its runtime is up.
  if (timeline || !kalvora.startedAt || !Module._web_seek_timeline) return;
  const json = Module.UTF8ToString(Module._web_seek_timeline());
  if (!json) return;
  timeline = kalvora.seekbar.timeline = JSON.parse(json);
  for (const entry of timeline.entries) {
    const mark = document.createElement("div");
    mark.className = "mark";
    mark.style.left = (100 * entry.first / Math.max(1, timeline.length)) + "%";
    mark.title = timeText(entry.first, timeline.hz) + " " + entry.name;
    track.append(mark);
  }
}

function entryAt(retrace) {
  let found = timeline.entries[0];
  for (const entry of timeline.entries) if (entry.first <= retrace) found = entry;
  return found;
}

const shownRetrace = () => Math.max(0, kalvora.drawn.retrace);

// Over the foot of the picture.
function place() {
  const r = screen.getBoundingClientRect();
  Object.assign(bar.style, { left: r.left + "px", width: r.width + "px", top: r.bottom - bar.offsetHeight + "px" });
}

function update() {
  if (running) requestAnimationFrame(update);
  readTimeline();
  const now = performance.now();
  const shown = timeline !== null && running &&
                (hovered || kalvora.machinePaused || now < shownUntil);
  if (bar.hidden === shown) bar.hidden = !shown;
  kalvora.seekbar.shown = shown;
  if (shown) {
    const retrace = Math.min(shownRetrace(), timeline.length);
    done.style.width = (100 * retrace / Math.max(1, timeline.length)) + "%";
    const text = timeText(retrace, timeline.hz) + " / " + timeText(timeline.length, timeline.hz) + "  " +
                 entryAt(retrace).name;
    if (time.textContent !== text) time.textContent = text;
    kalvora.seekbar.text = text;
    place();
  }
}
requestAnimationFrame(update);

// Hover: the lower part of the picture, and the bar itself.
screen.addEventListener("mousemove", event => {
  const r = screen.getBoundingClientRect();
  hovered = event.clientY > r.bottom - Math.max(40, r.height / 5);
});
screen.addEventListener("mouseleave", () => { hovered = bar.matches(":hover"); });
bar.addEventListener("mouseenter", () => { hovered = true; });
bar.addEventListener("mouseleave", () => { hovered = false; });
screen.addEventListener("touchstart", () => { shownUntil = performance.now() + SHOWN_AFTER_TOUCH_MS; },
                        { passive: true });

track.addEventListener("click", event => {
  if (!timeline) return;
  const r = track.getBoundingClientRect();
  const part = Math.min(1, Math.max(0, (event.clientX - r.left) / r.width));
  queue(SEEK_TO + Math.round(part * timeline.length));
  screen.focus();
});

// ---- the keys: N seeks, before the show could take it as a letter

window.addEventListener("keydown", event => {
  const focused = document.activeElement;
  if (!timeline || LETTERS[event.key] === undefined || event.ctrlKey || event.altKey || event.metaKey ||
      !running || (focused && focused !== screen && focused !== document.body)) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  queue(SEEK_KEY + LETTERS[event.key]);
}, true);

// ---- a link to the moment on screen

$("moment").addEventListener("click", async event => {
  event.currentTarget.blur();
  if (!timeline) return;
  const url = new URL(location.href);
  url.searchParams.set("t", String(Math.floor(shownRetrace() * 100 / timeline.hz + 1e-9) / 100));
  history.replaceState(null, "", url);
  kalvora.momentLink = url.href;
  try {
    await navigator.clipboard.writeText(url.href);
  } catch { /* no clipboard here: the address bar has it */ }
});
