// Browse: the scenes and shows of the page's data, each with a picture of
// it the program drew, to play or to open in the studio; and the links
// opened here before, kept in the browser.
//
// The pictures are drawn when the list is first opened, by the program
// itself: a headless run of each file in a hidden frame of this page
// writes the one retrace as a GIF (--gif --frames), which is shown
// shrunk. Nothing is built or loaded for them before they are asked for.
import { $, running } from "./program.js";
import { KINDS, extension, ownFiles } from "./files.js";
import { OWN_LINK_KEY } from "./share.js";

// The moment each picture shows, 7 s in (where the slowest scene has
// flown in); Escape a second later ends the run.
const PICTURE_RETRACE = 500, PICTURE_RUN_SECONDS = 8;
const PICTURE_RUN = "--headless --gif /browse.gif --frames " + PICTURE_RETRACE + "-" + PICTURE_RETRACE +
                    " --keys esc@" + PICTURE_RUN_SECONDS;
const AT_ONCE = 2;               // frames drawing at the same time
const LINKS_KEY = "kalvora.links";
const LINKS_KEPT = 20;

// ---- the links opened here: the newest first, each once

function keptLinks() {
  try {
    const links = JSON.parse(localStorage.getItem(LINKS_KEY) || "[]");
    return Array.isArray(links) ? links.filter(l => l && typeof l.hash === "string") : [];
  } catch {
    return [];
  }
}
function keepLinks(links) {
  try {
    localStorage.setItem(LINKS_KEY, JSON.stringify(links.slice(0, LINKS_KEPT)));
  } catch { /* the browser keeps nothing here, or no more: the list stays as it was */ }
}
export function rememberLink(hash, name) {
  try {
    if (sessionStorage.getItem(OWN_LINK_KEY) === hash) return;
  } catch { /* nothing kept: the link is one opened */ }
  keepLinks([{ hash, name, opened: new Date().toISOString() }, ...keptLinks().filter(l => l.hash !== hash)]);
}

// ---- the pictures, drawn by the program in frames of their own

const pictures = new Map();      // file name -> promise of a blob URL, or of null when none was drawn
let drawing = 0;
const queued = [];
function drawnPicture(name) {
  if (!pictures.has(name))
    pictures.set(name, new Promise(resolve => { queued.push({ name, resolve }); drawNext(); }));
  return pictures.get(name);
}
function drawNext() {
  if (drawing >= AT_ONCE || !queued.length) return;
  const { name, resolve } = queued.shift();
  ++drawing;
  const frame = document.createElement("iframe");
  frame.hidden = true;
  frame.tabIndex = -1;
  const args = PICTURE_RUN + (extension(name) === "show" ? " --show " : " --scene ") + name;
  frame.src = location.pathname + "?args=" + encodeURIComponent(args);
  const done = url => {
    clearInterval(watch);
    frame.remove();
    --drawing;
    resolve(url);
    drawNext();
  };
  // The frame's program has ended when its page says so.
  const watch = setInterval(() => {
    const inner = frame.contentWindow;
    if (!inner || !inner.kalvora || inner.kalvora.status === null || inner.kalvora.status === undefined) return;
    let url = null;
    try {
      url = URL.createObjectURL(new Blob([inner.Module.FS.readFile("/browse.gif")], { type: "image/gif" }));
    } catch { /* no picture at that moment: the entry goes without */ }
    done(url);
  }, 100);
  document.body.append(frame);
}

// ---- the list

function button(text, title, action) {
  const b = document.createElement("button");
  b.type = "button";
  b.textContent = text;
  b.title = title;
  b.addEventListener("click", action);
  return b;
}
const go = query => { location.href = location.pathname + query; };
function reopen(hash) {
  history.replaceState(null, "", location.pathname + hash);
  location.reload();
}

function fileEntry(name) {
  const item = document.createElement("li"), picture = document.createElement("img"), label = document.createElement("span");
  const show = extension(name) === "show";
  item.dataset.name = name;
  picture.alt = "";
  picture.width = 160;
  picture.height = 120;   // 4:3, as the page shows the picture
  drawnPicture(name).then(url => {
    if (url) picture.src = url;
    else picture.classList.add("none");
  });
  label.textContent = name + (show ? " (show)" : " (scene)");
  item.append(picture, label,
              button("Play", "Play " + name, () => go("?args=" + encodeURIComponent((show ? "--show " : "--scene ") + name))),
              button("Edit", "Open " + name + " in the studio", () => go("?edit=" + encodeURIComponent(name))));
  return item;
}

function linkEntry(link) {
  const item = document.createElement("li"), label = document.createElement("span");
  label.textContent = link.name + " (a link opened " + link.opened.slice(0, 16).replace("T", " ") + ")";
  item.dataset.hash = link.hash;
  item.append(label, button("Open", "Open the link again", () => reopen(link.hash)),
              button("Remove", "Forget this link", () => {
                keepLinks(keptLinks().filter(l => l.hash !== link.hash));
                item.remove();
              }));
  return item;
}

let panel = null;
function buildPanel() {
  panel = document.createElement("div");
  panel.id = "browsing";
  panel.setAttribute("role", "dialog");
  panel.setAttribute("aria-label", "Browse");
  panel.tabIndex = -1;   // a click on it keeps the keys from the show
  const style = document.createElement("style");
  style.textContent = `
    #browsing { position: fixed; inset: 5vh 5vw; overflow: auto; background: rgba(16, 16, 16, 0.96);
                border: 1px solid #555; border-radius: 6px; padding: 10px 16px; }
    #browsing ul { list-style: none; margin: 0; padding: 0; display: flex; flex-wrap: wrap; gap: 12px; }
    #browsing li { display: flex; flex-direction: column; gap: 4px; width: 170px; }
    #browsing .links li { flex-direction: row; flex-wrap: wrap; width: auto; align-items: center; }
    #browsing img { width: 160px; height: 120px; background: #000; }
    #browsing h2 { font-size: 16px; margin: 8px 0; }`;
  const files = document.createElement("ul"), links = document.createElement("ul"), title = document.createElement("h2");
  const linksTitle = document.createElement("h2");
  title.textContent = "Scenes and shows";
  linksTitle.textContent = "Links opened here";
  files.className = "files";
  links.className = "links";
  const names = ownFiles.filter(n => ["scene", "show"].includes(KINDS[extension(n)])).sort();
  files.append(...names.map(fileEntry));
  const kept = keptLinks();
  links.append(...kept.map(linkEntry));
  linksTitle.hidden = links.hidden = kept.length === 0;
  panel.append(style, button("Close", "Close (Escape)", hideBrowse), title, files, linksTitle, links);
  panel.addEventListener("keydown", event => {
    if (event.key === "Escape") {
      event.stopPropagation();
      hideBrowse();
    }
  });
  document.body.append(panel);
}

export function showBrowse() {
  if (!panel) buildPanel();
  panel.hidden = false;
  const first = panel.querySelector(".files button");
  (first || panel.querySelector("button")).focus();
}
function hideBrowse() {
  panel.hidden = true;
  if (running) $("screen").focus();
}
