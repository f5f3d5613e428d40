// The page around the program: it owns the canvas, the keys and the
// animation frames. The program hands it pictures (palette indices and
// the DAC) and takes keys; the arguments come from ?args=... as on the
// command line, split at spaces. With ?edit (or a shared link) the page is
// also an editor: the text is the scene the program previews with --watch,
// written into the program's folder as it is typed.
import { $, sayIn, running, markEnded, kalvora, printed, printedError, flushText } from "./program.js";
import { layout, frame, applyPause } from "./player.js";
import { editor, scene, WORKING_SCENE, showEditor, sceneBytes, parseReports, showReports,
         startAgainWhenFixed } from "./studio.js";
import { readLink, startWith } from "./share.js";
import "./sound.js";
import { FOLDER, encoder, extension, plainName, given, ownFiles, findOwnFiles, writeFile,
         decodeText } from "./files.js";

// ---- the start: what the program runs, and the files it is given

const query = new URLSearchParams(location.search);
const args = (query.get("args") || "").split(" ").filter(a => a !== "");
const editName = query.get("edit");
let prepared;
async function prepare() {
  // An exported page holds its show; it plays it and nothing else.
  if (window.kalvoraExported) {
    const [first, ...pictures] = window.kalvoraExported.records;
    return { name: first.name, bytes: first.bytes, pictures, edit: false, exported: true };
  }
  let link = null;
  try {
    link = await readLink(location.hash);
  } catch (e) {
    sayIn("notice", e.message);
  }
  if (link) {
    const [first, ...pictures] = link.records;
    import("./browse.js").then(browse => browse.rememberLink(location.hash, first.name));
    return { name: first.name, bytes: first.bytes, pictures, edit: link.edit };
  }
  if (editName === null) return null;
  if (editName === "") return { name: "mine.def", bytes: encoder.encode(WORKING_SCENE), pictures: [], edit: true };
  if (!plainName(editName) || !["def", "show"].includes(extension(editName))) {
    sayIn("notice", editName + ": the editor opens a scene (.def) or a show (.show) of the page's folder");
    return { name: "mine.def", bytes: encoder.encode(WORKING_SCENE), pictures: [], edit: true };
  }
  return { name: editName, bytes: null, pictures: [], edit: true };
}

// The scene's files go into the folder once the show's own are there,
// just before the program starts.
function writeStartFiles(start) {
  findOwnFiles();
  if (!start) return;
  for (const p of start.pictures) {
    writeFile(p.name, p.bytes);
    given.set(p.name, p.bytes);
  }
  let bytes = start.bytes;
  if (bytes) writeFile(start.name, bytes);
  else if (ownFiles.includes(start.name)) bytes = Module.FS.readFile(FOLDER + start.name);
  else bytes = new Uint8Array(0);
  scene.watched = start.name;
  scene.isShow = extension(start.name) === "show";
  kalvora.scene = start.name;
  if (start.edit) {
    const { text, ...form } = decodeText(bytes);
    showEditor(start.name, text, form);
  }
}

$("edit").addEventListener("click", () => { location.href = location.pathname + "?edit"; });
// Browse and Export are loaded when first asked for.
$("browse").addEventListener("click", () => import("./browse.js").then(browse => browse.showBrowse()));
$("export").addEventListener("click", () => import("./export.js").then(exporter => exporter.exportShow()));

// Again with the text as it stands, when there is an editor.
$("again").addEventListener("click", () => {
  if (editor.hidden) location.reload();
  else startWith({ name: scene.name, bytes: sceneBytes() }, true);
});

function finish(status, verdict) {
  if (!running) return;
  markEnded();
  kalvora.status = status;
  kalvora.endedAt = performance.now();
  flushText();
  if (status !== 0 && startAgainWhenFixed()) return;
  sayIn("verdict", verdict);
  $("ended").hidden = false;
  $("again").focus();
  document.title = "KALVORA ended " + status;
}

window.Module = {
  arguments: args,
  thisProgram: "kalvora",
  kalvora,
  print: line => {
    if (kalvora.apart && kalvora.apart.active) return kalvora.apart.printed.push(line + "\n");
    // The first reading's reports, before the preview tells of any other.
    if (scene.watched && kalvora.reads === 0 && line.startsWith(scene.watched + ":"))
      showReports([...kalvora.reports, ...parseReports(line, scene.watched)]);
    printed(line);
  },
  printErr: printedError,
  onExit: status => finish(status, status === 0 ? "The show has ended." : "The show ended with status " + status + "."),
  onAbort: what => finish(1, "The show stopped: " + what),
  // The program starts once the link is read; its arguments then say what it plays.
  preRun: [() => {
    Module.addRunDependency("page");
    prepared.then(start => {
      // The name as the option's own value (--scene=NAME): one that begins
      // with "--" is still a name, never an option.
      if (start) args.unshift((extension(start.name) === "show" ? "--show=" : "--scene=") + start.name,
                              ...(start.exported ? [] : ["--watch", "--format", "gnu"]));
      Module.kalvora.start = start;
      Module.removeRunDependency("page");
    });
  }],
  onRuntimeInitialized: () => {
    kalvora.startedAt = performance.now();
    writeStartFiles(Module.kalvora.start);
    applyPause();
  },
};
prepared = prepare();
layout();
requestAnimationFrame(frame);
