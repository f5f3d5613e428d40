// The studio: the editor beside the picture. Its text is the scene the
// program previews with --watch, written into the program's folder as it
// is typed; the program's reports of each reading are listed under it and
// marked in the gutter.
import { $, sayIn, running, kalvora, saveDownload } from "./program.js";
import { layout, screen } from "./player.js";
import { writeFile, encodeText, listFiles } from "./files.js";
import { startWith } from "./share.js";

const WRITE_DELAY_MS = 40;  // typing pauses this long before the program reads the text
export const editor = $("editor"), textArea = $("text");
const gutter = $("gutter"), mark = $("mark");

export const WORKING_SCENE = `# A scene to start from: change a number and see it at once.
eye { 0.0, 0.0, 60.0 }
light { -20.0, -25.0, 90.0 }
background none

object cube {
  center { 0.0, 0.0, 0.0 }
  rotate { 1, 2, 0 }
  surface front { style color 40
    vertex { -10.0, -10.0, 10.0 }
    vertex { 10.0, -10.0, 10.0 }
    vertex { 10.0, 10.0, 10.0 }
    vertex { -10.0, 10.0, 10.0 }
  }
  surface back { style color 44
    vertex { 10.0, -10.0, -10.0 }
    vertex { -10.0, -10.0, -10.0 }
    vertex { -10.0, 10.0, -10.0 }
    vertex { 10.0, 10.0, -10.0 }
  }
  surface right { style color 48
    vertex { 10.0, -10.0, 10.0 }
    vertex { 10.0, -10.0, -10.0 }
    vertex { 10.0, 10.0, -10.0 }
    vertex { 10.0, 10.0, 10.0 }
  }
  surface left { style color 52
    vertex { -10.0, -10.0, -10.0 }
    vertex { -10.0, -10.0, 10.0 }
    vertex { -10.0, 10.0, 10.0 }
    vertex { -10.0, 10.0, -10.0 }
  }
  surface top { style color 56
    vertex { -10.0, -10.0, -10.0 }
    vertex { 10.0, -10.0, -10.0 }
    vertex { 10.0, -10.0, 10.0 }
    vertex { -10.0, -10.0, 10.0 }
  }
  surface bottom { style color 60
    vertex { -10.0, 10.0, 10.0 }
    vertex { 10.0, 10.0, 10.0 }
    vertex { 10.0, 10.0, -10.0 }
    vertex { -10.0, 10.0, -10.0 }
  }
}
`;

// The scene in the editor: its name (what Download saves it as), the file
// the program previews (the name it started with), and the form of its bytes.
export const scene = { name: "", watched: "", isShow: false, form: { bytewise: false, crlf: false } };
let writeTimer = 0, lineCount = 0, typedBeforeWatch = false;

export const say = text => sayIn(editor.hidden ? "notice" : "message", text);

export function showEditor(name, text, form) {
  scene.name = name;
  scene.form = form;
  sayIn("name", name);
  textArea.value = text;
  editor.hidden = false;
  $("edit").hidden = true;
  numberLines();
  layout();
}

function numberLines() {
  const count = textArea.value.split("\n").length;
  if (count !== lineCount) {
    lineCount = count;
    gutter.textContent = Array.from({ length: count }, (_, i) => i + 1).join("\n");
  }
  gutter.scrollTop = textArea.scrollTop;
  placeMark();
}

// The text as the program's file, a moment after the last keystroke.
export function sceneBytes() { return encodeText(textArea.value, scene.form); }
export function writeScene() {
  clearTimeout(writeTimer);
  writeTimer = 0;
  if (startAgain) {
    startAgain = false;
    startWith({ name: scene.name, bytes: sceneBytes() }, true);
    return;
  }
  if (!running) return;
  typedBeforeWatch = kalvora.reads === 0;
  if (typedBeforeWatch) return;
  const bytes = sceneBytes();
  writeFile(scene.watched, bytes);
  if (scene.name !== scene.watched) writeFile(scene.name, bytes);
  setState("Checking...");
}
textArea.addEventListener("input", () => {
  kalvora.typedAt = performance.now();
  numberLines();
  clearTimeout(writeTimer);
  writeTimer = setTimeout(writeScene, WRITE_DELAY_MS);
});
textArea.addEventListener("scroll", () => {
  gutter.scrollTop = textArea.scrollTop;
  placeMark();
});
// Tab indents in the text; Escape leaves the text for the picture.
textArea.addEventListener("keydown", event => {
  if (event.key === "Tab" && !event.ctrlKey && !event.altKey && !event.metaKey) {
    event.preventDefault();
    document.execCommand("insertText", false, "  ");
  } else if (event.key === "Escape") {
    event.preventDefault();
    screen.focus();
  }
});

// The reports of a reading, as --check --format gnu prints them:
// FILE:LINE:COLUMN: error: MESSAGE, FILE:LINE: warning: MESSAGE, FILE: error: MESSAGE.
export function parseReports(text, file) {
  const reports = [];
  for (const line of text.split("\n")) {
    if (!line.startsWith(file + ":")) continue;
    const m = /^(?:(\d+):)?(?:(\d+):)? (error|warning): (.*)$/.exec(line.slice(file.length + 1));
    if (m) reports.push({ line: m[1] ? Number(m[1]) : 0, column: m[2] ? Number(m[2]) : 0, kind: m[3],
                          message: m[4] });
  }
  return reports;
}

export function showReports(reports) {
  kalvora.reports = reports;
  const list = $("reports");
  list.replaceChildren(...reports.map(r => {
    const item = document.createElement("li"), kind = document.createElement("span");
    item.className = r.kind;
    kind.className = "kind";
    kind.textContent = r.kind;
    item.append(kind, (r.line ? r.line + ":" + (r.column ? r.column + ":" : "") + " " : "") + r.message);
    item.title = "Put the cursor there";
    item.addEventListener("click", () => goTo(r.line, r.column));
    return item;
  }));
  placeMark();
}

function goTo(line, column) {
  if (!line) return;
  const lines = textArea.value.split("\n");
  let at = 0;
  for (let i = 0; i < Math.min(line, lines.length) - 1; ++i) at += lines[i].length + 1;
  at += Math.max(0, Math.min((column || 1) - 1, (lines[line - 1] || "").length));
  textArea.focus();
  textArea.setSelectionRange(at, at);
  // The line in view, a few lines below the top.
  const lineHeight = 18;
  if ((line - 1) * lineHeight < textArea.scrollTop || line * lineHeight > textArea.scrollTop + textArea.clientHeight)
    textArea.scrollTop = Math.max(0, (line - 4) * lineHeight);
}

// The first bad line, marked in the gutter.
export function placeMark() {
  const bad = kalvora.reports.find(r => r.kind === "error" && r.line > 0);
  mark.hidden = !bad || editor.hidden;
  if (bad) mark.style.top = 4 + (bad.line - 1) * 18 - textArea.scrollTop + "px";
}

// The program has read the scene (vid_web.cpp): first when the preview
// begins to look for changes, the reports of that reading printed before,
// then after each change. What was typed before the first is written now.
kalvora.sceneRead = (plays, reports) => {
  const first = kalvora.reads++ === 0;
  kalvora.plays = plays;
  if (!first || reports) showReports(parseReports(reports, scene.watched));
  setState(plays ? "Playing." : "Not played: the last good scene stays.");
  if ($("held").open) listFiles();   // the text's new size
  if (first) {
    if (typedBeforeWatch) writeScene();
    return;
  }
  kalvora.readAt = performance.now();
};
kalvora.titled = title => {
  kalvora.title = title;
  sayIn("eye", title.replace(/^KALVORA( - )?/, ""));
  tellPaused();
};

// The status and the page's title tell what the machine does: a stopped
// clock is "Paused.", whatever the last reading said.
let stateText = "";
function setState(text) {
  stateText = text;
  tellPaused();
}
export function tellPaused() {
  const paused = kalvora.machinePaused && running;
  sayIn("state", paused ? "Paused." : stateText);
  const title = kalvora.title || "KALVORA";
  if (running) document.title = paused && !title.includes("Paused.") ? title + " - Paused." : title;
}

$("download").addEventListener("click", () => saveDownload(new Blob([sceneBytes()], { type: "application/octet-stream" }),
                                                          scene.name));

// A scene that cannot play at the start ends the program before it
// previews anything: the editor stays, and the next change starts the
// page again with the text it then holds.
let startAgain = false;
export function startAgainWhenFixed() {
  if (editor.hidden || kalvora.reads !== 0 || !kalvora.reports.length) return false;
  startAgain = true;
  setState("Not played: the scene has errors. Fix them and it plays.");
  return true;
}
