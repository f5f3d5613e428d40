// The page in a real browser: Debian's chromium, headless, driven over its
// DevTools protocol on a pipe (no packages beyond node), the page served
// from 127.0.0.1 by a server of its own. What the page does is compared
// with what the native program prints for the same arguments.
//
//   node page_test.mjs --web DIR --kalvora BINARY --data DIR CASE...
// CASE: plays, sums, escape, errors, edit, preview, files, links, pause, clip, browse, export, sound, measure (prints
// the figures, checks nothing).
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";

const options = {};
const cases = [];
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  if (a.startsWith("--")) options[a.slice(2)] = process.argv[++i];
  else cases.push(a);
}
for (const required of ["web", "kalvora", "data"])
  if (!options[required]) throw new Error("page_test: --" + required + " is missing");
for (const name of ["web", "data", "kalvora"]) options[name] = path.resolve(options[name]);

// Hangs only: nothing here waits for a speed, only for something to happen.
const HANG_MS = Number(process.env.KALVORA_HANG_MS || 120_000);
let failures = 0;
function check(condition, what) {
  if (!condition) {
    ++failures;
    console.log("FAILED: " + what);
  }
}

// ---- the native program, the reference
function native(args, cwd = options.data) {
  // Not the settings of the user running the tests: a folder that is not there.
  const env = { ...process.env, XDG_CONFIG_HOME: path.join(os.tmpdir(), "kalvora-no-settings") };
  const run = spawnSync(options.kalvora, args, { cwd, env, encoding: "utf8", maxBuffer: 1 << 26,
                                                  stdio: ["ignore", "pipe", "pipe"] });
  return { status: run.status, out: run.stdout, err: run.stderr };
}

// The native program on files of its own folder (a scene, its pictures),
// the show's own files from the data directory.
function nativeIn(files, args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kalvora-page-"));
  try {
    for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), bytes);
    return native(["--data", options.data, ...args], dir);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// ---- CRC-32, the zlib polynomial, to match the program's frame sums
const CRC_TABLE = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(chunks) {
  let crc = 0xFFFFFFFF;
  for (const bytes of chunks)
    for (const b of bytes) crc = CRC_TABLE[(crc ^ b) & 0xFF] ^ (crc >>> 8);
  return ((crc ^ 0xFFFFFFFF) >>> 0).toString(16).toUpperCase().padStart(8, "0");
}

// ---- a static server for the page, counting what it serves
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
                ".data": "application/octet-stream" };
const served = new Map(), missing = [];
const server = http.createServer((request, response) => {
  const name = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname).replace(/^\/+/, "") || "index.html";
  const file = path.join(options.web, path.normalize(name));
  if (!file.startsWith(path.resolve(options.web)) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    missing.push(name);
    response.writeHead(404);
    response.end();
    return;
  }
  const body = fs.readFileSync(file);
  served.set(name, body.length);
  response.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream",
                            "Cache-Control": "no-store" });
  response.end(body);
});
await new Promise(resolve => server.listen(0, "127.0.0.1", resolve));
const base = "http://127.0.0.1:" + server.address().port + "/";

// ---- chromium over the DevTools pipe (fd 3 in, fd 4 out, messages end in NUL)
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "kalvora-chromium-"));
const WIDTH = 1000, HEIGHT = 640;  // wider than 4:3: black bars left and right
const flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync", "--disable-extensions", "--mute-audio",
               "--remote-debugging-pipe", "--no-proxy-server", "--user-data-dir=" + profile, "--window-size=" + WIDTH + "," + HEIGHT,
               "--force-device-scale-factor=1"];
if (process.getuid?.() === 0) flags.push("--no-sandbox");
// Without a browser (or node, which CMake sees) the page tests skip.
const SKIP = 77;
const chromium = process.env.CHROMIUM || "/usr/bin/chromium";
if (!fs.existsSync(chromium) || !fs.existsSync(path.join(options.web, "index.html"))) {
  console.log("skipped: no " + (fs.existsSync(chromium) ? "browser build in " + options.web : chromium));
  fs.rmSync(profile, { recursive: true, force: true });
  process.exit(SKIP);
}
const browser = spawn(chromium, [...flags, "about:blank"],
                      { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
let browserLog = "";
browser.stdio[2].on("data", d => { browserLog = (browserLog + d).slice(-4000); });
const toBrowser = browser.stdio[3], fromBrowser = browser.stdio[4];
let nextId = 1, pending = new Map(), inbox = "";
const listeners = [];
fromBrowser.on("data", chunk => {
  inbox += chunk;
  let end;
  while ((end = inbox.indexOf("\0")) >= 0) {
    const message = JSON.parse(inbox.slice(0, end));
    inbox = inbox.slice(end + 1);
    if (message.id && pending.has(message.id)) {
      const { resolve, reject } = pending.get(message.id);
      pending.delete(message.id);
      if (message.error) reject(new Error(JSON.stringify(message.error)));
      else resolve(message.result);
    } else if (message.method) {
      for (const l of listeners) l(message);
    }
  }
});
function send(method, params = {}, sessionId) {
  const id = nextId++;
  toBrowser.write(JSON.stringify({ id, method, params, sessionId }) + "\0");
  return new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
}

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// A fresh tab at the page with the given arguments; in a browser context
// of its own (a fresh profile) when given one, its requests kept when asked.
async function openPage(args, at = null, { context = null, requests = null } = {}) {
  const { targetId } = await send("Target.createTarget", { url: "about:blank",
                                                           ...(context ? { browserContextId: context } : {}) });
  const { sessionId } = await send("Target.attachToTarget", { targetId, flatten: true });
  const page = {
    send: (method, params) => send(method, params, sessionId),
    async evaluate(expression) {
      const r = await this.send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
      if (r.exceptionDetails) throw new Error(expression + ": " + JSON.stringify(r.exceptionDetails));
      return r.result.value;
    },
    async waitFor(expression, what) {
      const start = Date.now();
      for (;;) {
        // A tab that never gets its turn back never answers at all.
        let timer;
        const silent = new Promise((_, reject) => {
          timer = setTimeout(() => reject(new Error("the page stopped answering, waiting for " + what)), HANG_MS);
        });
        let value;
        try {
          value = await Promise.race([this.evaluate(expression), silent]).finally(() => clearTimeout(timer));
        } catch (error) {
          // A page that is loading again (the show started again) has no
          // document to ask until it is there: asked again.
          if (!/navigated or closed|context was destroyed|Cannot find context/.test(error.message)) throw error;
        }
        if (value) return value;
        if (Date.now() - start > HANG_MS)
          throw new Error("timed out waiting for " + what + " at " + await this.evaluate(
            "location.href + ' ' + document.readyState + ', title ' + document.title + ', output ' + " +
            "(document.getElementById('output') || {}).textContent + ', state ' + (document.getElementById('state') || {}).textContent + ', reads ' + (window.kalvora && kalvora.reads)"));
        await sleep(50);
      }
    },
    close: () => send("Target.closeTarget", { targetId }),
  };
  await page.send("Page.enable");
  await page.send("Runtime.enable");
  if (requests) {
    listeners.push(m => {
      if (m.sessionId === sessionId && m.method === "Network.requestWillBeSent") requests.push(m.params.request.url);
    });
    await page.send("Network.enable");
  }
  if (process.env.KALVORA_PAGE_LOG)
    listeners.push(m => {
      if (m.sessionId !== sessionId) return;
      if (m.method === "Runtime.consoleAPICalled") console.log("page:", m.params.args.map(a => a.value ?? a.description).join(" "));
      if (m.method === "Runtime.exceptionThrown") console.log("page exception:", JSON.stringify(m.params.exceptionDetails).slice(0, 600));
    });
  await page.send("Emulation.setDeviceMetricsOverride", { width: WIDTH, height: HEIGHT, deviceScaleFactor: 1,
                                                           mobile: false });
  const url = at !== null ? (/^(http|file):/.test(at) ? at : base + "index.html" + at)
              : base + "index.html" + (args === null ? "" : "?args=" + encodeURIComponent(args));
  const navigation = await page.send("Page.navigate", { url });
  if (navigation.errorText) throw new Error(url + ": " + navigation.errorText);
  await page.waitFor("document.readyState === 'complete' && !!window.kalvora", "the page to load");
  return page;
}

const ENDED = "document.title.startsWith('KALVORA ended') && document.title";
const text = id => `document.getElementById('${id}').textContent`;

// ---- the cases

// The opening in real time: the picture on the canvas is one the native
// program shows too, with the first line and the stars; the canvas is the
// picture scaled sharp, 4:3, centred on black.
async function plays() {
  served.clear();
  missing.length = 0;
  const page = await openPage(null);
  await page.waitFor("kalvora.drawnRetrace >= 420", "six seconds of the opening");
  // The same picture as a native frame, pixels and DAC. A page that falls
  // behind the clock on a loaded machine shows the frames of the native run
  // only while the show holds a line steady: a few looks, one must match.
  // The picture the page draws is judged by itself: one of its pictures is
  // a native frame of the opening with the first line and stars lit.
  const reference = native(["--headless", "--sums", "--frames", "0-3000"]).out;
  const lit = "(look => { const n = i => { let k = 0; for (const p of look.pixels) k += p === i; return k; }, " +
              "on = i => look.dac[3 * i] + look.dac[3 * i + 1] + look.dac[3 * i + 2] > 0; " +
              "return n(1) > 100 && on(1) && n(2) > 20 && on(2); })(look)";
  const look = await nativeShown(page, reference, "the opening", lit);
  const line = reference.split("\n").find(l => l.endsWith(" " + look.sum));
  const loaded = [...served.values()].reduce((a, b) => a + b, 0);
  check(served.size >= 4 && loaded <= 1_000_000, `the page loads at most 1 MB: ${loaded} bytes in ${served.size} files`);
  check(missing.length === 0, "the page asks for nothing it does not have (a favicon): " + missing.join(", "));
  // Not when: a page kept waiting falls behind its clock.
  if (line) console.log(`the page's retrace ${look.retrace} shows the native ${line}`);
  const count = index => look.pixels.filter(p => p === index).length;
  const shown = index => look.dac[3 * index] + look.dac[3 * index + 1] + look.dac[3 * index + 2] > 0;
  check(count(1) > 100 && shown(1), "the first line (colour 1) is shown: " + count(1) + " pixels");
  check(count(2) > 20 && shown(2), "stars (colour 2) are shown: " + count(2) + " pixels");

  // Stop drawing (the page's loop asks for each next animation frame), then
  // compare the drawn picture, the canvas and a screenshot.
  // (A frame already asked for may still draw: the picture is read once it has.)
  await page.evaluate("new Promise(resolve => { const ask = window.requestAnimationFrame.bind(window); " +
                      "window.requestAnimationFrame = () => 0; ask(() => resolve(true)); })");
  const shot = await page.evaluate(`(() => {
    const s = document.getElementById('screen'), r = s.getBoundingClientRect(), k = s.width / 320;
    const big = s.getContext('2d').getImageData(0, 0, s.width, s.height).data, centres = [];
    for (let y = 0; y < 200; ++y)
      for (let x = 0; x < 320; ++x) {
        const i = 4 * ((Math.floor(y * k + k / 2)) * s.width + Math.floor(x * k + k / 2));
        centres.push(big[i], big[i + 1], big[i + 2]);
      }
    let unlike = 0;  // canvas pixels unlike the middle of their block: smoothing
    for (let y = 0; y < s.height; ++y)
      for (let x = 0; x < s.width; ++x) {
        const i = 4 * (y * s.width + x), c = 3 * (Math.floor(y / k) * 320 + Math.floor(x / k));
        if (big[i] !== centres[c] || big[i + 1] !== centres[c + 1] || big[i + 2] !== centres[c + 2]) ++unlike;
      }
    const d = kalvora.drawn, b = document.getElementById('controls').getBoundingClientRect();
    return { rect: [r.left, r.top, r.width, r.height], button: [b.left, b.top, b.right, b.bottom],
             canvas: [s.width, s.height], centres, unlike, pixels: Array.from(d.pixels), dac: Array.from(d.dac) };
  })()`);
  const { data: png } = await page.send("Page.captureScreenshot", { format: "png" });
  await page.close();
  if (process.env.KALVORA_SCREENSHOT) fs.writeFileSync(process.env.KALVORA_SCREENSHOT, Buffer.from(png, "base64"));

  // The canvas: the picture at a whole multiple, every pixel's centre its colour.
  const [left, top, w, h] = shot.rect;
  check(Math.abs(w / h - 4 / 3) < 0.01 && (w === WIDTH || h === HEIGHT), "4:3 and filling the page: " + shot.rect);
  check(Math.abs(left - (WIDTH - w) / 2) <= 1 && Math.abs(top - (HEIGHT - h) / 2) <= 1, "centred: " + shot.rect);
  check(shot.canvas[0] % 320 === 0 && shot.canvas[1] === shot.canvas[0] / 320 * 200 &&
        shot.canvas[0] >= w && shot.canvas[1] >= h, "the canvas a whole multiple, shrunk to fit: " + shot.canvas);
  const widen = v => ((v & 63) << 2) | ((v & 63) >> 4);
  let wrong = 0;
  for (let i = 0; i < 64000; ++i)
    for (let c = 0; c < 3; ++c)
      if (shot.centres[3 * i + c] !== widen(shot.dac[3 * shot.pixels[i] + c])) ++wrong;
  check(wrong === 0, "the canvas holds the picture's colours: " + wrong + " components differ");
  check(shot.unlike === 0, "each picture pixel a block of one colour: " + shot.unlike + " canvas pixels differ");

  // The screenshot: black around the picture, the picture's colours inside, sharp.
  const raw = spawnSync("convert", ["png:-", "-depth", "8", "rgb:-"], { input: Buffer.from(png, "base64"),
                                                                         maxBuffer: 1 << 26 }).stdout;
  check(raw && raw.length === WIDTH * HEIGHT * 3, "the screenshot decodes");
  if (raw && raw.length === WIDTH * HEIGHT * 3) {
    let outside = 0, blurred = 0;
    for (let y = 0; y < HEIGHT; ++y)
      for (let x = 0; x < WIDTH; ++x) {
        const j = 3 * (y * WIDTH + x);
        const [bl, bt, br, bb] = shot.button;
        if (x >= bl - 1 && x <= br + 1 && y >= bt - 1 && y <= bb + 1) continue;  // the buttons over the picture
        const inside = x >= left && x < left + w && y >= top && y < top + h;
        if (!inside) {
          if (raw[j] || raw[j + 1] || raw[j + 2]) ++outside;
          continue;
        }
        const sx = Math.floor((x - left) * 320 / w), sy = Math.floor((y - top) * 200 / h);
        // Only the middle of each picture pixel: at the edges a shrink of at most one step may blend.
        const fx = (x - left) * 320 / w - sx, fy = (y - top) * 200 / h - sy;
        if (fx < 0.3 || fx > 0.7 || fy < 0.3 || fy > 0.7) continue;
        const i = 3 * (sy * 320 + sx);
        for (let c = 0; c < 3; ++c)
          if (Math.abs(raw[j + c] - shot.centres[i + c]) > 24) { ++blurred; break; }
      }
    check(outside === 0, "black around the picture: " + outside + " pixels are not");
    check(blurred === 0, "the screenshot shows the picture sharp: " + blurred + " pixels differ");
  }
}

// Headless runs in the page print exactly the native lines.
async function sums() {
  for (const args of ["--headless --sums --frames 0-2000", "--headless --sums --frames 0-2000 2",
                      "--headless --sums --scene torus2.def --hold 2", "--headless --sums --show example.show"]) {
    const expected = native(args.split(" "));
    const page = await openPage(args);
    const title = await page.waitFor(ENDED, "the end of " + args);
    const lines = await page.evaluate(text("sums"));
    await page.close();
    check(expected.status === 0 && expected.out.length > 0, "native " + args + ": " + expected.err);
    check(title === "KALVORA ended " + expected.status, args + ": " + title);
    check(lines === expected.out, args + ": the page's " + lines.split("\n").length + " lines are the native "
          + expected.out.split("\n").length);
  }
  // A headless run gives the page its turn: its lines come while it runs, even one without an end.
  // Lines on the page, then more of them: the page is drawn while the run goes on.
  const page = await openPage("--headless --sums loop");
  const lines = text("sums") + ".split('\\n').length";
  const first = await page.waitFor(`${lines} > 100 && ${lines}`, "the lines of a run without an end");
  await page.waitFor(`${lines} > ${first}`, "more lines of a run without an end");
  check(await page.evaluate("kalvora.status") === null, "the run without an end goes on");
  await page.close();
}

// Full screen and back; Escape ends the show; the page says so and plays it again.
async function escape() {
  const page = await openPage(null);
  await page.waitFor("kalvora.firstGraphicsAt >= 0", "the first picture in graphics mode");
  // Full screen by a double-click on the picture, back by the button.
  const mouse = (type, x, y, clickCount) =>
    page.send("Input.dispatchMouseEvent", { type, x, y, button: "left", clickCount });
  for (const clicks of [1, 2]) {
    await mouse("mousePressed", WIDTH / 2, HEIGHT / 2, clicks);
    await mouse("mouseReleased", WIDTH / 2, HEIGHT / 2, clicks);
  }
  await page.waitFor("document.fullscreenElement !== null", "full screen after a double-click");
  const button = await page.evaluate("(b => [b.left + b.width / 2, b.top + b.height / 2])" +
                                     "(document.getElementById('fullscreen').getBoundingClientRect())");
  await mouse("mousePressed", button[0], button[1], 1);
  await mouse("mouseReleased", button[0], button[1], 1);
  await page.waitFor("document.fullscreenElement === null", "the button to leave full screen");
  await page.send("Input.dispatchKeyEvent", { type: "keyDown", key: "Escape", code: "Escape",
                                              windowsVirtualKeyCode: 27 });
  const title = await page.waitFor(ENDED, "the end after Escape");
  check(title === "KALVORA ended 0", "Escape ends with status 0: " + title);
  check(await page.evaluate("!document.getElementById('ended').hidden && " + text("ended") + ".includes('The show has ended.')"),
        "the page says the show has ended");
  await page.evaluate("document.getElementById('again').click(), true");
  await page.waitFor("document.title === 'KALVORA' && window.kalvora && kalvora.firstPictureAt >= 0",
                     "the show to start again");
  await page.close();
}

// Clip 12 s into the opening: the page downloads a GIF of the last 10 s
// that the browser's own decoder takes, frame by frame.
async function clip() {
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "kalvora-downloads-"));
  // The GIFs downloaded, once there are as many as wanted (or the hang bound has passed).
  const gifs = async wanted => {
    let saved = [];
    for (const start = Date.now(); Date.now() - start < HANG_MS && saved.length < wanted;) {
      saved = fs.readdirSync(downloads).filter(n => n.endsWith(".gif"));
      if (saved.length < wanted) await sleep(100);
    }
    return saved;
  };
  const page = await openPage(null);
  try {
    await page.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    await page.waitFor("kalvora.drawnRetrace >= 12 * 70", "twelve seconds of the opening");
    // However slowly the page runs, it has been handed pictures of its last
    // 10 s: two frames of a GIF apart at least, so the clip holds two.
    await page.waitFor("kalvora.pictures >= 2 && (kalvora.clipSeen = kalvora.clipSeen || []).push(kalvora.latest.retrace) && " +
                       "new Set(kalvora.clipSeen.filter(r => r >= kalvora.latest.retrace - 9 * 70)).size >= 2 && " +
                       "Math.max(...kalvora.clipSeen) - Math.min(...kalvora.clipSeen.filter(r => r >= kalvora.latest.retrace - 9 * 70)) >= 3",
                       "two pictures of the last seconds");
    const button = await page.evaluate("(b => [b.left + b.width / 2, b.top + b.height / 2])" +
                                       "(document.getElementById('clip').getBoundingClientRect())");
    const asked = Date.now();
    for (const type of ["mousePressed", "mouseReleased"])
      await page.send("Input.dispatchMouseEvent", { type, x: button[0], y: button[1], button: "left", clickCount: 1 });
    await page.waitFor("kalvora.lastClip !== null", "the clip");
    console.log(`the clip came ${Date.now() - asked} ms after the click (a figure, not judged)`);
    const failed = await page.evaluate("kalvora.lastClip.error || ''");
    check(!failed, "the clip is written: " + failed);
    if (failed) return;
    const decoded = await page.evaluate(`(async () => {
      const { name, bytes } = kalvora.lastClip;
      const decoder = new ImageDecoder({ data: bytes, type: "image/gif" });
      await decoder.tracks.ready;
      const frames = decoder.tracks.selectedTrack.frameCount;
      let microseconds = 0, sized = 0;
      for (let i = 0; i < frames; ++i) {
        const { image } = await decoder.decode({ frameIndex: i });
        microseconds += image.duration;
        if (image.displayWidth === 320 && image.displayHeight === 200) ++sized;
        image.close();
      }
      return { name, size: bytes.length, frames, sized, seconds: microseconds / 1e6 };
    })()`);
    check(/^kalvora-\d{8}-\d{6}\.gif$/.test(decoded.name), "the clip's name: " + decoded.name);
    // How many frames a page keeps is its speed; that it keeps what it showed is not.
    console.log(`the clip holds ${decoded.frames} frames (at most 501 in 10 s: a figure, not judged)`);
    check(decoded.frames >= 2 && decoded.frames <= 501 && decoded.sized === decoded.frames,
          `${decoded.frames} frames of 320x200 decode, as many as the two pictures the page was handed at least`);
    check(Math.abs(decoded.seconds - 10) <= 0.02, "the clip lasts 10 s: " + decoded.seconds);
    // Pressing F9 does the same.
    await page.evaluate("kalvora.lastClip = null, true");
    await page.send("Input.dispatchKeyEvent", { type: "keyDown", key: "F9", code: "F9", windowsVirtualKeyCode: 120 });
    await page.waitFor("kalvora.lastClip !== null", "the clip after F9");
    let saved = await gifs(2);
    check(saved.length === 2 && saved.some(n => fs.statSync(path.join(downloads, n)).size === decoded.size),
          "both clips are downloaded: " + saved.join(", "));
    // Two more within a second of each other: a name of their own each.
    const names = await page.evaluate(`(() => {
      const bytes = kalvora.lastClip.bytes, names = [];
      for (let i = 0; i < 2; ++i) kalvora.clip(bytes, ""), names.push(kalvora.lastClip.name);
      return names;
    })()`);
    check(names[0] !== names[1] && /^kalvora-\d{8}-\d{6}(-[2-9])?\.gif$/.test(names[1]), "two clips in a second: " + names);
    saved = await gifs(4);
    check(saved.length === 4 && names.every(n => saved.includes(n)), "all four clips are downloaded: " + saved.join(", "));
    // Asked for, a clip is the 4:3 picture at 1600x1200, and the setting is kept.
    const firstSize = clipped => clipped.evaluate(`(async () => {
      if (kalvora.lastClip.error) return kalvora.lastClip.error;
      const decoder = new ImageDecoder({ data: kalvora.lastClip.bytes, type: "image/gif" });
      await decoder.tracks.ready;
      const { image } = await decoder.decode({ frameIndex: 0 });
      const size = image.displayWidth + "x" + image.displayHeight;
      image.close();
      return size;
    })()`);
    await page.evaluate("(s => { s.value = '1600x1200'; s.dispatchEvent(new Event('change')); })" +
                        "(document.getElementById('clip-size')), kalvora.lastClip = null, true");
    await page.send("Input.dispatchKeyEvent", { type: "keyDown", key: "F9", code: "F9", windowsVirtualKeyCode: 120 });
    await page.waitFor("kalvora.lastClip !== null", "the large clip");
    const large = await firstSize(page) + " " + await page.evaluate("localStorage.getItem('kalvora.clipSize')");
    check(large === "1600x1200 1600x1200", "the clip at 1600x1200 when asked, the setting kept: " + large);
    // Without the page's setting (a fresh profile), the clip is as the command line says.
    const context = (await send("Target.createBrowserContext", {})).browserContextId;
    const told = await openPage("--clip-size 1600x1200", null, { context });
    try {
      await told.waitFor("kalvora.pictures >= 2", "pictures to clip");
      await told.send("Input.dispatchKeyEvent", { type: "keyDown", key: "F9", code: "F9", windowsVirtualKeyCode: 120 });
      await told.waitFor("kalvora.lastClip !== null", "the clip of --clip-size");
      const size = await firstSize(told);
      check(size === "1600x1200", "--clip-size 1600x1200 in the page's address: " + size);
    } finally {
      await told.close();
      await send("Target.disposeBrowserContext", { browserContextId: context });
    }
  } finally {
    await page.close();
    fs.rmSync(downloads, { recursive: true, force: true });
  }
}

// A missing file and a bad argument: the native message in the page, and the status.
async function errors() {
  for (const args of (process.env.ERR_CASES || "--scene nowhere.def|--headless --scene nowhere.def|--bogus|--frames 1-2").split("|")) {
    const expected = native(["--headless", ...args.split(" ").filter(a => a !== "--headless")]);
    const page = await openPage(args);
    const title = await page.waitFor(ENDED, "the end of " + args);
    const output = await page.evaluate(text("output"));
    const shown = await page.evaluate("!document.getElementById('ended').hidden");
    await page.close();
    check(expected.status !== 0, "native " + args + " fails");
    check(title === "KALVORA ended " + expected.status, args + ": " + title + ", native " + expected.status);
    check(output === expected.out + expected.err, args + ": the page shows " + JSON.stringify(output));
    check(shown, args + ": the message is on view");
  }
}

// The figures: what the page loads, how soon it shows a picture, and the CPU
// the browser's processes take while the opening plays.
function cpuSeconds(pid) {
  let total = 0;
  const children = spawnSync("ps", ["-o", "pid=", "--ppid", String(pid)], { encoding: "utf8" }).stdout;
  for (const child of children.split("\n").filter(s => s.trim())) total += cpuSeconds(Number(child));
  try {
    const fields = fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
    total += (Number(fields[11]) + Number(fields[12])) / 100;
  } catch { /* gone */ }
  return total;
}
async function measure() {
  served.clear();
  const page = await openPage(null);
  await page.waitFor("kalvora.firstGraphicsAt >= 0", "the first picture in graphics mode");
  const times = await page.evaluate("({ picture: kalvora.firstPictureAt, graphics: kalvora.firstGraphicsAt, " +
                                    "retrace: kalvora.firstGraphicsRetrace })");
  const c0 = cpuSeconds(browser.pid), t0 = Date.now();
  await sleep(10_000);
  const c1 = cpuSeconds(browser.pid), t1 = Date.now();
  await page.close();
  let total = 0;
  for (const [name, size] of served) {
    const gz = spawnSync("gzip", ["-9c", path.join(options.web, name)], { maxBuffer: 1 << 26 }).stdout.length;
    console.log(`served ${name}: ${size} bytes (gzip -9: ${gz})`);
    total += size;
  }
  console.log(`served in all: ${total} bytes`);
  let gzipped = 0;
  for (const name of served.keys())
    if (!name.endsWith(".data"))
      gzipped += spawnSync("gzip", ["-9c", path.join(options.web, name)], { maxBuffer: 1 << 26 }).stdout.length;
  console.log(`the page's code, gzip -9: ${gzipped} bytes, ${(gzipped / 150_000).toFixed(2)} x its floor of 150000`);

  // The whole show headless, in the page and natively, beside its floor of
  // twice the native time.
  const whole = ["--headless", "--sums"];
  const n0 = process.hrtime.bigint();
  native(whole);
  const nativeMs = Number(process.hrtime.bigint() - n0) / 1e6;
  const run = await openPage(whole.join(" "));
  await run.waitFor(ENDED, "the end of the headless show");
  const pageMs = await run.evaluate("kalvora.endedAt - kalvora.startedAt");
  await run.close();
  console.log(`the headless show: ${pageMs.toFixed(0)} ms in the page, ${nativeMs.toFixed(0)} ms native: ` +
              `${(pageMs / nativeMs).toFixed(2)} x native, ${(pageMs / nativeMs / 2).toFixed(2)} x its floor of 2 x native`);
  const first = Number(native(["--headless", "--sums", "--frames", "0-1000"]).out.slice(0, 6));
  console.log(`first picture ${times.picture.toFixed(0)} ms after the page's start; first graphics picture ` +
              `${times.graphics.toFixed(0)} ms, at retrace ${times.retrace} (the native program's is ${first}, ` +
              `${(1000 * first / 70.086).toFixed(0)} ms into the show)`);
  console.log(`browser CPU while the opening plays: ${(100 * (c1 - c0) / ((t1 - t0) / 1000)).toFixed(1)} % of one core`);

  // Keystroke to picture, against its floor: the page waits WRITE_DELAY_MS
  // (web/page/studio.js) after the last key and tells the program, which
  // reads the text at its next retrace and shows it at the one after.
  const editor = await openEditor("?edit");
  await editor.waitFor("kalvora.firstLitAt >= 0", "the first preview");
  const started = await editor.evaluate("({ lit: kalvora.firstLitAt - kalvora.startedAt, " +
                                        "picture: kalvora.firstPictureAt - kalvora.startedAt })");
  const litFloor = started.picture + 1000 / 70.086;
  console.log(`the studio's first preview: ${started.lit.toFixed(0)} ms after the program's start, ` +
              `${(started.lit / litFloor).toFixed(2)} x its floor of ${litFloor.toFixed(0)} ms (its first picture, ` +
              `then a retrace)`);
  // Several edits, each to colour 9 and back: the mean, and the time to the reading apart.
  const delays = [], reads = [];
  for (let i = 0; i < 8; ++i) {
    await watchForColour9(editor);
    await typeOver(editor, "style color 40", "style color 9");
    await editor.waitFor("kalvora.colourSeenAt >= 0", "the new colour on the canvas");
    const t = await editor.evaluate("({ typed: kalvora.typedAt, read: kalvora.readAt, seen: kalvora.colourSeenAt })");
    delays.push(t.seen - t.typed);
    reads.push(t.read - t.typed);
    await typeOver(editor, "style color 9", "style color 40");
    await editor.waitFor("!kalvora.drawn.pixels.includes(9)", "the old colour on the canvas");
  }
  await editor.close();
  const WRITE_DELAY_MS = 40;
  const floor = WRITE_DELAY_MS + 1000 / 70.086, mean = list => list.reduce((a, b) => a + b, 0) / list.length;
  console.log(`last keystroke to the new picture: ${mean(delays).toFixed(0)} ms (${Math.min(...delays).toFixed(0)} to ` +
              `${Math.max(...delays).toFixed(0)}; read after ${mean(reads).toFixed(0)}), ` +
              `${(mean(delays) / floor).toFixed(2)} x its floor of ${floor.toFixed(0)} ms`);
}

// ---- the editor, files, links and pause

const fragmentOf = bytes => Buffer.from(bytes).toString("base64url");
const deflated = bytes => zlib.deflateSync(bytes);

// Whether the page shows a picture that the native program shows too, for
// the same files. A page behind its clock shows pictures of its own in
// between (a palette given late, a page flipped early), so every picture
// the page draws is summed in the page itself, at each animation frame,
// until one is a native one; none within the hang bound is the fault.
async function showsNative(page, files, scene, what, wanted = "true") {
  const reference = nativeIn(files, ["--headless", "--sums", "--scene", scene]);
  check(reference.status === 0, what + ": native " + reference.err + reference.out.slice(-300));
  return nativeShown(page, reference.out, what, wanted);
}

// SUMS: native --sums lines; WANTED: an expression of `look` (retrace,
// pixels, dac) that the picture must also meet.
async function nativeShown(page, sums, what, wanted = "true") {
  const known = sums.split("\n").filter(l => l).map(l => l.split(" ")[1]);
  await page.evaluate(`(() => {
    const table = new Uint32Array(256).map((_, n) => {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
      return c >>> 0;
    });
    const crc = chunks => {
      let c = 0xFFFFFFFF;
      for (const bytes of chunks) for (let i = 0; i < bytes.length; ++i) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
      return ((c ^ 0xFFFFFFFF) >>> 0).toString(16).toUpperCase().padStart(8, "0");
    };
    const known = new Set(${JSON.stringify(known)}), m = kalvora.matching = { looks: 0, found: null, last: -1 };
    const look = () => {
      if (kalvora.matching !== m) return;
      const d = kalvora.drawn;
      if (d.retrace !== m.last) {
        m.last = d.retrace;
        ++m.looks;
        const look = { retrace: d.retrace, pixels: d.pixels, dac: d.dac };
        if (known.has(crc([d.pixels, d.dac])) && (${wanted})) {
          m.found = { retrace: d.retrace, sum: crc([d.pixels, d.dac]), pixels: Array.from(d.pixels), dac: Array.from(d.dac) };
          return;
        }
      }
      requestAnimationFrame(look);
    };
    look();
    return true;
  })()`);
  let found = null;
  try {
    found = await page.waitFor("kalvora.matching.found", what + ": a picture the native program shows");
  } catch (e) {
    check(false, what + ": none of the page's " + await page.evaluate("kalvora.matching.looks") +
          " pictures is one the native program shows (" + e.message.split(" at ")[0] + ")");
    found = await page.evaluate("({ retrace: kalvora.drawn.retrace, pixels: Array.from(kalvora.drawn.pixels), " +
                                "dac: Array.from(kalvora.drawn.dac) })");
  }
  await page.evaluate("kalvora.matching = null, true");
  return found;
}

// The native reports of a text, as the editor lists them.
function nativeReports(files, scene) {
  const run = nativeIn(files, ["--check", scene, "--format", "gnu"]);
  const reports = [];
  for (const l of run.out.split("\n")) {
    const m = /^[^:]*:(?:(\d+):)?(?:(\d+):)? (error|warning): (.*)$/.exec(l);
    if (m) reports.push({ line: m[1] ? Number(m[1]) : 0, column: m[2] ? Number(m[2]) : 0, kind: m[3], message: m[4] });
  }
  return { status: run.status, reports };
}

// kalvora.looks: how often the program has looked at the scene it
// previews (a stat of the file), so that a test of "nothing happened" can
// wait until the program has had its chance to see something.
async function openEditor(at) {
  const page = await openPage(null, at);
  await page.waitFor("!document.getElementById('editor').hidden && kalvora.reads > 0",
                     "the editor and the preview");
  await page.evaluate(`(() => {
    const FS = Module.FS, stat = FS.stat;
    kalvora.looks = 0;
    FS.stat = (path, ...rest) => {
      if (String(path).replace(/^\\/+/, "") === kalvora.scene) ++kalvora.looks;
      return stat(path, ...rest);
    };
    return true;
  })()`);
  await page.waitFor("kalvora.looks > 0", "the program to look at the scene it previews");
  return page;
}

const editorText = page => page.evaluate("document.getElementById('text').value");

// Types over the first FIND in the editor as a user does: the text
// selected, the new text inserted by the keyboard. Resolves once the
// program has read the text and said whether it plays.
async function typeOver(page, find, replacement) {
  const text = await editorText(page);
  const at = text.indexOf(find);
  if (at < 0) throw new Error("no " + find + " in the editor");
  const reads = await page.evaluate("kalvora.reads");
  await page.evaluate(`(t => { t.focus(); t.setSelectionRange(${at}, ${at + find.length}); return true; })` +
                      "(document.getElementById('text'))");
  await page.send("Input.insertText", { text: replacement });
  await page.waitFor(`kalvora.reads > ${reads}`, "the program to read " + replacement);
  return text.slice(0, at) + replacement + text.slice(at + find.length);
}

// Files given as a drop of the browser's own DataTransfer.
async function drop(page, files) {
  const list = Object.entries(files).map(([name, bytes]) => [name, Array.from(bytes)]);
  await page.evaluate(`(() => {
    const transfer = new DataTransfer();
    for (const [name, bytes] of ${JSON.stringify(list)}) transfer.items.add(new File([new Uint8Array(bytes)], name));
    window.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    return true;
  })()`);
}

function gifOf(colour, size = "16x16") {
  const gif = spawnSync("convert", ["-size", size, "xc:" + colour, "gif:-"], { maxBuffer: 1 << 26 }).stdout;
  if (!gif || !gif.length) throw new Error("convert made no GIF");
  return gif;
}

// kalvora.colourSeenAt: when the page first drew colour 9 after a reading.
const watchForColour9 = page => page.evaluate(`(() => {
  kalvora.colourSeenAt = -1;
  const look = () => {
    if (kalvora.drawn.pixels.includes(9) && kalvora.readAt >= 0) kalvora.colourSeenAt = performance.now();
    else requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
  return true;
})()`);

// Typing a colour, an error and its fix: the picture follows the text, the
// reports are the native ones.
async function edit() {
  // ?edit=NAME: a scene of the page's folder.
  const torus = await openEditor("?edit=torus.def");
  const own = fs.readFileSync(path.join(options.data, "torus.def"), "utf8");
  check(await editorText(torus) === own && await torus.evaluate("document.getElementById('name').textContent") === "torus.def",
        "?edit=torus.def opens the show's torus.def");
  await showsNative(torus, { "torus.def": own }, "torus.def", "?edit=torus.def");
  await torus.close();

  const page = await openEditor("?edit");
  let text = await editorText(page);
  await showsNative(page, { "mine.def": text }, "mine.def", "the working scene");

  // A new colour for the face in front, drawn after the keystroke (how soon
  // is a figure of bench/page, not a verdict here).
  await watchForColour9(page);
  text = await typeOver(page, "style color 40", "style color 9");
  await page.waitFor("kalvora.colourSeenAt >= 0", "the new colour on the canvas");
  const times = await page.evaluate("({ typed: kalvora.typedAt, read: kalvora.readAt, seen: kalvora.colourSeenAt, plays: kalvora.plays })");
  const delay = times.seen - times.typed;
  console.log(`last keystroke to the new picture: ${delay.toFixed(0)} ms (read after ${(times.read - times.typed).toFixed(0)} ms)`);
  check(times.plays && times.seen >= times.read && times.read >= times.typed, "the new colour shows once the text is read: " +
        JSON.stringify(times));
  const good = text;
  await showsNative(page, { "mine.def": good }, "mine.def", "the scene in its new colour");

  // A broken edit: the native reports, the last good scene plays on.
  text = await typeOver(page, "vertex { 10.0, -10.0, -10.0 }", "vertex { 10.0, -10.0 -10.0 }");
  text = await typeOver(page, "eye { 0.0, 0.0, 60.0 }", "eye { 0.0, 0.0, 60.5 }");
  const expected = nativeReports({ "mine.def": text }, "mine.def");
  const shown = await page.evaluate("({ plays: kalvora.plays, reports: kalvora.reports, " +
    "items: [...document.querySelectorAll('#reports li')].map(li => [li.className, li.textContent]), " +
    "mark: !document.getElementById('mark').hidden })");
  check(expected.status === 1 && expected.reports.some(r => r.kind === "error"), "native reports errors: " + JSON.stringify(expected));
  check(!shown.plays, "the broken text does not play");
  check(JSON.stringify(shown.reports) === JSON.stringify(expected.reports),
        "the page lists the native reports: " + JSON.stringify(shown.reports) + " native " + JSON.stringify(expected.reports));
  const first = expected.reports.find(r => r.kind === "error") || {};
  check(shown.items.some(([kind, t]) => kind === "error" && t === `error${first.line}:${first.column ? first.column + ":" : ""} ${first.message}`),
        "the report reads LINE:COLUMN: MESSAGE: " + JSON.stringify(shown.items));
  check(shown.mark, "the first bad line is marked");
  await showsNative(page, { "mine.def": good }, "mine.def", "the last good scene after a broken edit");
  // A click on the report puts the cursor there.
  const index = shown.reports.indexOf(shown.reports.find(r => r.kind === "error"));
  const cursor = await page.evaluate(`(() => { document.querySelectorAll('#reports li')[${index}].click();
    const t = document.getElementById('text'); return [document.activeElement === t, t.selectionStart]; })()`);
  const lines = text.split("\n");
  const offset = lines.slice(0, first.line - 1).reduce((n, l) => n + l.length + 1, 0) + Math.max(0, (first.column || 1) - 1);
  check(cursor[0] && cursor[1] === offset, "the click puts the cursor at the report: " + cursor + ", expected " + offset);

  // Fixed, it plays again, and the reports are gone but the warning.
  text = await typeOver(page, "vertex { 10.0, -10.0 -10.0 }", "vertex { 10.0, -10.0, -10.0 }");
  // A warning alone: it plays, the warning listed apart.
  const warned = await page.evaluate("({ plays: kalvora.plays, reports: kalvora.reports, mark: !document.getElementById('mark').hidden, " +
    "items: [...document.querySelectorAll('#reports li')].map(li => [li.className, li.textContent]) })");
  const nativeWarned = nativeReports({ "mine.def": text }, "mine.def");
  check(warned.plays && JSON.stringify(warned.reports) === JSON.stringify(nativeWarned.reports) &&
        nativeWarned.reports.length === 1 && nativeWarned.reports[0].kind === "warning",
        "a warning alone plays and is listed: " + JSON.stringify(warned) + " native " + JSON.stringify(nativeWarned));
  check(warned.items.length === 1 && warned.items[0][0] === "warning" && warned.items[0][1] ===
        "warning2: " + nativeWarned.reports[0].message && !warned.mark, "the warning is told apart: " + JSON.stringify(warned.items));
  text = await typeOver(page, "eye { 0.0, 0.0, 60.5 }", "eye { 0.0, 0.0, 60.0 }");
  check(await page.evaluate("kalvora.plays && kalvora.reports.length === 0"), "the fixed text plays with no reports");
  await showsNative(page, { "mine.def": text }, "mine.def", "the fixed scene");

  // The eye keys on the picture, shown; keys in the text never reach the show.
  await page.evaluate("document.getElementById('screen').focus(), true");
  await page.send("Input.dispatchKeyEvent", { type: "keyDown", key: "ArrowLeft", code: "ArrowLeft",
                                              windowsVirtualKeyCode: 37, modifiers: 8 });
  await page.waitFor("document.getElementById('eye').textContent.includes('eye { -10.0, 0.0, 60.0 }')", "the eye moved left by 10");
  await page.evaluate("document.getElementById('text').focus(), true");
  for (const key of ["q", "Escape"])
    await page.send("Input.dispatchKeyEvent", { type: "keyDown", key, code: key === "q" ? "KeyQ" : key,
                                                windowsVirtualKeyCode: key === "q" ? 81 : 27 });
  // Then a key on the picture: once the program has taken it, it has taken
  // whatever was queued before it.
  await page.evaluate("document.getElementById('screen').focus(), true");
  await page.send("Input.dispatchKeyEvent", { type: "keyDown", key: "ArrowRight", code: "ArrowRight",
                                              windowsVirtualKeyCode: 39, modifiers: 8 });
  await page.waitFor("document.getElementById('eye').textContent.includes('eye { 0.0, 0.0, 60.0 }')", "the eye moved back");
  check(await page.evaluate("kalvora.status === null && kalvora.keys.length === 0"), "keys in the text go to the text alone");

  // The picture beside the editor, and under it on a narrow page.
  const placed = () => page.evaluate("(([s, e]) => ({ s: [s.left, s.top, s.right, s.bottom], e: [e.left, e.top, e.right, e.bottom] }))" +
    "([document.getElementById('screen').getBoundingClientRect(), document.getElementById('editor').getBoundingClientRect()])");
  let at = await placed();
  check(at.s[0] >= at.e[2] && at.s[2] <= WIDTH && at.s[2] - at.s[0] > 300, "the picture beside the editor: " + JSON.stringify(at));
  await page.send("Emulation.setDeviceMetricsOverride", { width: 480, height: 800, deviceScaleFactor: 1, mobile: false });
  await page.waitFor("window.innerWidth === 480 && document.getElementById('editor').getBoundingClientRect().top > 0",
                     "a narrow page, laid out");
  at = await placed();
  check(at.s[3] <= at.e[1] && at.s[2] - at.s[0] > 400, "the picture above the editor on a narrow page: " + JSON.stringify(at));

  // Escape on the picture ends the show; played again, the text is the one typed.
  await page.evaluate("document.getElementById('screen').focus(), true");
  await page.send("Input.dispatchKeyEvent", { type: "keyDown", key: "Escape", code: "Escape", windowsVirtualKeyCode: 27 });
  await page.waitFor(ENDED, "the end after Escape");
  await page.evaluate("document.getElementById('again').click(), true");
  await page.waitFor("document.title.startsWith('KALVORA -') && !document.getElementById('editor').hidden && kalvora.reads > 0",
                     "the editor again");
  check(await editorText(page) === text, "played again, the editor holds the text as typed");
  await page.close();
}

// The studio's first preview is the scene held at the file's eye: the
// first picture that lights a colour is one that the native preview of the
// same text shows, so no fade and no fly-in comes before it.
async function preview() {
  const page = await openPage(null, "?edit");
  await page.waitFor("kalvora.firstLitAt >= 0 && kalvora.reads > 0", "the first preview");
  const first = await page.evaluate("({ pixels: Array.from(kalvora.firstLit.pixels), dac: Array.from(kalvora.firstLit.dac) })");
  const text = await editorText(page);
  await page.close();
  const reference = nativeIn({ "mine.def": text }, ["--headless", "--sums", "--scene", "mine.def", "--watch",
                                                   "--keys", "esc@2"]);
  check(reference.status === 0 && reference.out.length > 0, "the native preview: " + reference.err);
  const sum = crc32([Uint8Array.from(first.pixels), Uint8Array.from(first.dac)]);
  check(reference.out.split("\n").some(l => l.endsWith(" " + sum)),
        "the first picture lit in the studio is one of the native preview's held frames: " + sum);
}

// Files: a dropped GIF textures the scene that names it, a dropped scene
// opens and plays, wrong kinds and sizes are refused; Download gives the
// text byte for byte.
async function files() {
  const page = await openEditor("?edit");
  const gif = gifOf("#FF00FF");
  let text = await typeOver(page, "style color 40", "style textured mine.gif");
  check(await page.evaluate("!kalvora.plays && kalvora.reports.length > 0"), "a picture not there yet: reports");
  let reads = await page.evaluate("kalvora.reads");
  await drop(page, { "mine.gif": gif });
  await page.waitFor(`kalvora.reads > ${reads} && kalvora.plays`, "the scene to play with the dropped picture");
  const look = await showsNative(page, { "mine.def": text, "mine.gif": gif }, "mine.def", "the dropped picture");
  // Magenta, as the scene's palette shows it: red and blue far above green.
  const magenta = look.pixels.filter(p => look.dac[3 * p] > 48 && look.dac[3 * p + 2] > 48 &&
                                          look.dac[3 * p + 1] < look.dac[3 * p] - 16).length;
  check(magenta > 100, "the texture's colour is on the picture: " + magenta + " pixels");
  // A texture whose palette changes the other faces' colours is warned of, as natively.
  const noisy = spawnSync("convert", ["-size", "16x16", "xc:", "+noise", "Random", "-colors", "256", "gif:-"],
                          { maxBuffer: 1 << 26 }).stdout;
  reads = await page.evaluate("kalvora.reads");
  await drop(page, { "noisy.gif": noisy });
  await page.waitFor(`kalvora.reads > ${reads}`, "the scene read again with noisy.gif there");
  text = await typeOver(page, "style textured mine.gif", "style textured noisy.gif");
  const warned = nativeReports({ "mine.def": text, "noisy.gif": noisy }, "mine.def");
  const shown = await page.evaluate("kalvora.reports");
  check(warned.reports.some(r => r.kind === "warning" && r.message.startsWith("the palette of texture noisy.gif changes colours")) &&
        JSON.stringify(shown) === JSON.stringify(warned.reports), "the palette warning is listed: " + JSON.stringify(shown));
  text = await typeOver(page, "style textured noisy.gif", "style textured mine.gif");

  // A dropped scene, with line ends and bytes of its own, opens and plays; Download saves it as it came.
  const other = Buffer.concat([Buffer.from("# caf"), Buffer.from([0xE9]), Buffer.from(" -- bytes of another encoding\r\n"),
                               Buffer.from(fs.readFileSync(path.join(options.data, "solid.def"), "utf8").replace(/\n/g, "\r\n"))]);
  reads = await page.evaluate("kalvora.reads");
  await drop(page, { "other.def": other });
  await page.waitFor(`kalvora.reads > ${reads} && document.getElementById('name').textContent === 'other.def'`, "the dropped scene");
  check(await page.evaluate("kalvora.plays"), "the dropped scene plays");
  await showsNative(page, { "mine.def": other }, "mine.def", "the dropped scene");
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "kalvora-downloads-"));
  try {
    await page.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    await page.evaluate("document.getElementById('download').click(), true");
    const saved = path.join(downloads, "other.def");
    for (const t = Date.now(); Date.now() - t < HANG_MS && !(fs.existsSync(saved) && fs.statSync(saved).size >= other.length);) await sleep(50);
    check(fs.existsSync(saved) && Buffer.compare(fs.readFileSync(saved), other) === 0, "Download saves the dropped scene byte for byte");
    // ... and an edited text as it is typed.
    text = await typeOver(page, "eye { 0.0, 0.0, 55.0 }", "eye { 0.0, 0.0, 56.0 }");
    fs.rmSync(saved, { force: true });
    await page.evaluate("document.getElementById('download').click(), true");
    const edited = Buffer.from(other.toString("latin1").replace("eye { 0.0, 0.0, 55.0 }", "eye { 0.0, 0.0, 56.0 }"), "latin1");
    for (const t = Date.now(); Date.now() - t < HANG_MS && !(fs.existsSync(saved) && fs.statSync(saved).size >= edited.length);) await sleep(50);
    check(fs.existsSync(saved) && Buffer.compare(fs.readFileSync(saved), edited) === 0, "Download saves the edited text byte for byte");
  } finally {
    fs.rmSync(downloads, { recursive: true, force: true });
  }

  // The file button: wrong kinds and sizes get a message, and nothing changes.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kalvora-files-"));
  try {
    fs.writeFileSync(path.join(dir, "notes.txt"), "hello");
    const big = path.join(dir, "big.def");
    fs.writeFileSync(big, "");
    fs.truncateSync(big, 16 * 1024 * 1024 + 1);
    const bigGif = path.join(dir, "big.gif");
    fs.writeFileSync(bigGif, "");
    fs.truncateSync(bigGif, 1024 * 1024 + 1);
    const bigModule = path.join(dir, "big.xm");
    fs.writeFileSync(bigModule, "");
    fs.truncateSync(bigModule, 16 * 1024 * 1024 + 1);
    const { root } = await page.send("DOM.getDocument", {});
    const { nodeId } = await page.send("DOM.querySelector", { nodeId: root.nodeId, selector: "#files" });
    reads = await page.evaluate("kalvora.reads");
    await page.send("DOM.setFileInputFiles", { nodeId, files: [path.join(dir, "notes.txt"), big, bigGif, bigModule] });
    const message = await page.waitFor("document.getElementById('message').textContent", "the message about the files");
    check(message.includes("notes.txt: the page takes scenes (.def), shows (.show), pictures (.gif, .pxm) and modules " +
                           "(.mod, .xm, .s3m, .it) only") &&
          message.includes("big.def: larger than 16777216 bytes, the limit for a scene") &&
          message.includes("big.gif: larger than 1048576 bytes, the limit for a GIF picture") &&
          message.includes("big.xm: larger than 16777216 bytes, the limit for a module"), "the refusals are told: " + message);
    // Nothing changed even after the program has looked at its files again, twice.
    const looks = await page.evaluate("kalvora.looks");
    await page.waitFor(`kalvora.looks >= ${looks + 2}`, "the program to look at its files again");
    check(await page.evaluate(`kalvora.reads === ${reads} && document.getElementById('name').textContent === 'other.def'`),
          "refused files change nothing");
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  await page.close();

  // Given to the show's page, a scene opens in the editor and plays; a show plays, its text in the editor.
  // (Shows only where the program plays show files.)
  const given = [["other.def", other, "--scene"], ["my.show", Buffer.from('scene "solid.def" 3\n'), "--show"]]
    .filter(([, , args]) => native(["--help"]).out.includes(args + " "));
  for (const [name, bytes, args] of given) {
    const show = await openPage(null);
    await show.waitFor("kalvora.firstPictureAt >= 0", "the show");
    await drop(show, { [name]: bytes });
    // (The page starts again: until it stands, nothing of it is there.)
    await show.waitFor(`(() => { try { return !document.getElementById('editor').hidden && Module.arguments[0] === '${args}=${name}' && ` +
                       "kalvora.firstGraphicsAt >= 0; } catch { return false; } })()", name + " in the editor, playing");
    check(await show.evaluate("document.getElementById('name').textContent") === name &&
          Buffer.from(await editorText(show), "latin1").length > 0, name + " opens in the editor");
    if (name === "other.def") await showsNative(show, { "mine.def": other }, "mine.def", "a scene given to the show's page");
    // A show is watched as a scene is: a change is read, a broken one reported.
    if (name === "my.show") {
      await show.waitFor("kalvora.reads > 0", "the show's watch");
      await typeOver(show, '"solid.def" 3', '"solid.def" 4');
      check(await show.evaluate("kalvora.plays && kalvora.reports.length === 0"), "the changed show plays");
      await typeOver(show, '"solid.def" 4', '"nowhere.def" 4');
      check(await show.evaluate("!kalvora.plays"), "the broken show is reported: " + await show.evaluate("JSON.stringify(kalvora.reports)"));
    }
    check(await show.evaluate("kalvora.status") === null, name + " plays");
    await show.close();
  }
}

// Share: a link opened in a new page shows the same picture, its pictures
// in it while they fit, the show's own of the same name when not; a damaged
// or too long link is told and plays nothing of it.
async function links() {
  const page = await openEditor("?edit");
  // A reading under way when the page writes the text goes on with the
  // text it began with: the rest of it, not the new text's tail.
  const began = Buffer.from(await editorText(page));
  const half = Math.floor(began.length / 2);
  const read = what => `(() => { const b = new Uint8Array(${what}); ` +
    "return Array.from(b.subarray(0, Module.FS.read(kalvora.reading, b, 0, b.length))); })()";
  await page.evaluate("(kalvora.reading = Module.FS.open('/mine.def', 0)), true");
  const head = await page.evaluate(read(half));
  await typeOver(page, "eye { 0.0, 0.0, 60.0 }", "eye { 0.0, 0.0, 60.25 }");
  const rest = await page.evaluate(read(1 << 16));
  await page.evaluate("Module.FS.close(kalvora.reading), true");
  check(Buffer.compare(Buffer.from([...head, ...rest]), began) === 0,
        "a reading under way while the text is written reads the text it began with: " +
        JSON.stringify(Buffer.from([...head, ...rest]).toString().slice(-40)));
  await typeOver(page, "eye { 0.0, 0.0, 60.25 }", "eye { 0.0, 0.0, 60.0 }");
  const gif = gifOf("#FF00FF");
  await drop(page, { "mine.gif": gif });
  // Noise does not compress: a picture too large for the link, named as one of the show's own.
  const noise = spawnSync("convert", ["-size", "320x200", "xc:", "+noise", "Random", "-colors", "128", "gif:-"],
                          { maxBuffer: 1 << 26 }).stdout;
  await drop(page, { "sky.gif": noise });
  // ... and a module the text names, which the show has none of.
  await drop(page, { "noise.xm": noise });
  await typeOver(page, "# A scene to start from", "# To noise.xm, a scene to start from");
  let text = await typeOver(page, "style color 40", "style textured mine.gif");
  text = await typeOver(page, "background none", "background sky.gif");
  check(await page.evaluate("kalvora.plays"), "the scene with both pictures plays: " + await page.evaluate("JSON.stringify(kalvora.reports)"));
  await page.evaluate("document.getElementById('share').click(), true");
  const message = await page.waitFor("kalvora.shared && document.getElementById('message').textContent", "the share");
  const link = await page.evaluate("kalvora.shared");
  check(message.includes(link.length + " characters"), "the share tells the link's length: " + message);
  check(message.includes("sky.gif is too large for the link: it opens with the show's own sky.gif."),
        "the share tells which picture is missing: " + message);
  check(message.includes("noise.xm is too large for the link, and the show has no module of that name."),
        "the share tells which module is missing: " + message);
  check(await page.evaluate("location.href") === link, "the link is the page's address");
  await page.close();

  const opened = await openEditor(link);
  check(await editorText(opened) === text, "the link opens the editor with the text");
  // The show's own sky.gif in place of the one left out.
  await showsNative(opened, { "mine.def": text, "mine.gif": gif }, "mine.def", "the shared scene");
  await opened.close();
  // #play=: the same scene without the editor.
  const played = await openPage(null, link.replace("#edit=", "#play="));
  await played.waitFor("kalvora.reads > 0", "the linked scene to play");
  check(await played.evaluate("document.getElementById('editor').hidden"), "#play= plays without the editor");
  await showsNative(played, { "mine.def": text, "mine.gif": gif }, "mine.def", "the scene of a #play= link");
  await played.close();

  // Damaged and too long: a message, and the show as without the link.
  const bomb = fragmentOf(deflated(Buffer.alloc(40 * 1024 * 1024, 32)));
  for (const [fragment, says] of [["#edit=AAAA$$", "This link is damaged: it does not unpack"],
                                  ["#edit=" + fragmentOf(Buffer.from("not deflate at all")), "This link is damaged: it does not unpack"],
                                  ["#play=" + fragmentOf(deflated(Buffer.from("mine.def\n999\nshort"))), "This link is damaged: a record is cut short."],
                                  ["#play=" + fragmentOf(deflated(Buffer.from("evil.sh\n2\nhi"))), "This link is damaged: evil.sh: the page takes"],
                                  ["#edit=" + bomb, "This link is too long: what it holds is larger than"]]) {
    const bad = await openPage(null, fragment);
    await bad.waitFor("kalvora.firstPictureAt >= 0", "a picture after a bad link");
    const shown = await bad.evaluate("({ notice: document.getElementById('notice').textContent, scene: kalvora.scene, " +
                                     "editing: !document.getElementById('editor').hidden, status: kalvora.status })");
    await bad.close();
    check(shown.notice.startsWith(says), fragment.slice(0, 40) + ": " + JSON.stringify(shown.notice));
    check(shown.scene === null && !shown.editing && shown.status === null, fragment.slice(0, 40) + ": the show plays, nothing of the link");
  }
}

// Pause: the key and the button stop the clock, and a hidden tab pauses by
// itself. The machine tells the page when it has paused; from then on no
// new picture comes, however many turns the program gives the page.
async function pause() {
  const page = await openPage(null);
  await page.waitFor("kalvora.drawnRetrace >= 140", "two seconds of the show");
  const stands = async what => {
    await page.waitFor("kalvora.machinePaused", what + ": the machine to pause");
    // A picture of the retrace the pause came in may still be on its way.
    let turns = await page.evaluate("kalvora.turns");
    await page.waitFor(`kalvora.turns >= ${turns + 2}`, what + ": the paused program's waits");
    const a = await page.evaluate("[kalvora.latest.retrace, kalvora.pictures]");
    turns = await page.evaluate("kalvora.turns");
    await page.waitFor(`kalvora.turns >= ${turns + 3}`, what + ": more of the paused program's waits");
    const b = await page.evaluate("[kalvora.latest.retrace, kalvora.pictures, kalvora.machinePaused]");
    check(b[0] === a[0] && b[1] === a[1] && b[2], what + ": the show stands still: " + JSON.stringify([a, b]));
  };
  const runs = async what => {
    await page.waitFor("!kalvora.machinePaused", what + ": the machine to run again");
    const a = await page.evaluate("kalvora.latest.retrace");
    await page.waitFor(`kalvora.latest.retrace > ${a}`, what + ": the show to run again");
  };
  await page.send("Input.dispatchKeyEvent", { type: "keyDown", key: "p", code: "KeyP", windowsVirtualKeyCode: 80 });
  await stands("P");
  await page.waitFor("document.title === 'KALVORA - Paused.'", "the show's title to say Paused.");
  await page.send("Input.dispatchKeyEvent", { type: "keyDown", key: "p", code: "KeyP", windowsVirtualKeyCode: 80 });
  await runs("P again");
  await page.waitFor("document.title === 'KALVORA'", "the show's title without Paused.");
  await page.evaluate("document.getElementById('pause').click(), true");
  await stands("the Pause button");
  await page.waitFor("document.getElementById('pause').textContent === 'Play'", "the button to say Play");
  await page.evaluate("document.getElementById('pause').click(), true");
  await runs("the Play button");
  await page.evaluate("Object.defineProperty(document, 'hidden', { value: true, configurable: true }), " +
                      "document.dispatchEvent(new Event('visibilitychange')), true");
  await stands("a hidden tab");
  await page.evaluate("Object.defineProperty(document, 'hidden', { value: false, configurable: true }), " +
                      "document.dispatchEvent(new Event('visibilitychange')), true");
  await runs("the tab shown again");
  await page.close();

  // The studio's status and the page's title say what the machine does.
  const studio = await openEditor("?edit");
  const told = `[${text("state")}, document.title]`;
  await studio.evaluate("document.getElementById('screen').focus(), true");
  await studio.send("Input.dispatchKeyEvent", { type: "keyDown", key: "p", code: "KeyP", windowsVirtualKeyCode: 80 });
  await studio.waitFor("kalvora.machinePaused", "the studio's machine to pause");
  let [state, title] = await studio.waitFor(`${told}[0] === 'Paused.' && ${told}`, "the status to say Paused.");
  check(title.startsWith("KALVORA - ") && title.endsWith(" - Paused."), "the title says Paused.: " + title);
  await studio.send("Input.dispatchKeyEvent", { type: "keyDown", key: "p", code: "KeyP", windowsVirtualKeyCode: 80 });
  [state, title] = await studio.waitFor(`!kalvora.machinePaused && ${told}[0] !== 'Paused.' && ${told}`, "the status after the pause");
  check(state === "Playing." && !title.includes("Paused."), "playing again, the status and title say so: " + [state, title]);
  await studio.close();
}

// A tracker module of the smallest kind (four-channel MOD): one pattern of
// a looped square wave struck every fourth row, played `orders` times.
function moduleOf(orders) {
  const header = Buffer.alloc(1084), pattern = Buffer.alloc(64 * 4 * 4), wave = Buffer.alloc(1024);
  header.write("page test", 0, "latin1");
  header.writeUInt16BE(wave.length / 2, 20 + 22);   // the first sample's length in words
  header[20 + 25] = 64;                             // its volume
  header.writeUInt16BE(wave.length / 2, 20 + 28);   // looped whole
  header[950] = orders;
  header[951] = 127;
  header.write("M.K.", 1080, "latin1");
  for (let row = 0; row < 64; row += 4) {
    const cell = row * 16, period = 428;            // C-2 on the first channel, sample 1
    pattern[cell] = period >> 8;
    pattern[cell + 1] = period & 0xFF;
    pattern[cell + 2] = 1 << 4;
  }
  for (let i = 0; i < wave.length; ++i) wave[i] = (i & 16) ? 0x60 : 0xA0;
  return Buffer.concat([header, pattern, wave]);
}

// Sound: none before the visitor's first click; after a real click the
// audio runs and the music's position follows the show's retraces; it
// holds while the show is paused, stops while the tab is hidden, and M
// and the Sound button turn it off and on. The studio plays the module a
// show's music line names, one dropped on the page too.
async function sound() {
  // The built-in show plays the data's own soundtrack, where the data has one, and is silent without.
  const own = fs.existsSync(path.join(options.data, "kalvora.xm"));
  const builtIn = await openPage(null);
  await builtIn.waitFor("kalvora.sound.named > 0", "the program to name the built-in show's music");
  for (const type of ["mousePressed", "mouseReleased"])
    await builtIn.send("Input.dispatchMouseEvent", { type, x: WIDTH / 2, y: HEIGHT / 2, button: "left", clickCount: 1 });
  if (own) await builtIn.waitFor("kalvora.sound.opened && kalvora.sound.position > 0", "the data's soundtrack to play");
  const heard = await builtIn.evaluate("({ file: kalvora.sound.file, button: !document.getElementById('sound').hidden })");
  check(heard.file === (own ? "kalvora.xm" : "") && heard.button === own,
        "the built-in show " + (own ? "plays the data's kalvora.xm" : "is silent without one") + ": " + JSON.stringify(heard));
  await builtIn.close();

  const show = Buffer.from('music "beat.mod"\nscene "solid.def" 600\n'), beat = moduleOf(16);
  const records = Buffer.concat([Buffer.from("my.show\n" + show.length + "\n"), show,
                                 Buffer.from("beat.mod\n" + beat.length + "\n"), beat]);
  const page = await openPage(null, "#edit=" + fragmentOf(deflated(records)));
  await page.waitFor("kalvora.sound.named > 0", "the program to name the show's music");
  check(await page.evaluate("kalvora.sound.file") === "beat.mod", "the show's music line names the module: " +
        await page.evaluate("kalvora.sound.file"));
  const state = "({ context: kalvora.sound.context && kalvora.sound.context.state, button: " + text("sound") +
                ", shown: !document.getElementById('sound').hidden })";
  const before = await page.evaluate(state);
  check(before.context === null && before.button === "Sound: off" && before.shown,
        "no sound before a click, and the button says so: " + JSON.stringify(before));
  for (const type of ["mousePressed", "mouseReleased"])
    await page.send("Input.dispatchMouseEvent", { type, x: WIDTH / 2, y: HEIGHT / 2, button: "left", clickCount: 1 });
  // The show's sample now, as the page's renderer is told it (sound.js).
  const showSample = "(Module._web_show_retrace() / 70.086 + (kalvora.sound.context.outputLatency || " +
                     "kalvora.sound.context.baseLatency || 0)) * 48000";
  // In step: the renderer at the sample it follows, and that one the show's
  // (within 0.2 s: a report crosses to the page in a few ms).
  const inStep = past => `kalvora.sound.position > ${past} && Math.abs(kalvora.sound.position - kalvora.sound.target) <= 2048 && ` +
                         `Math.abs(kalvora.sound.target - ${showSample}) < 9600 && kalvora.sound.position`;
  const follows = async (what, past = 0) => {
    const at = await page.waitFor(inStep(past), what + ": the music in step with the show");
    await page.waitFor(inStep(at + 48000), what + ": a second of music on, still in step");
    const s = await page.evaluate(state);
    check(s.context === "running" && s.button === "Sound: on", what + ": the sound is on and says so: " + JSON.stringify(s));
  };
  await page.waitFor("kalvora.sound.opened", "the renderer to read the module");
  await follows("after a click");

  // Paused, the music holds where it is; it goes on from there.
  await page.send("Input.dispatchKeyEvent", { type: "keyDown", key: "p", code: "KeyP", windowsVirtualKeyCode: 80 });
  await page.waitFor("kalvora.machinePaused && kalvora.sound.paused", "the music to pause with the show");
  const held = await page.evaluate("kalvora.sound.position");
  const turns = await page.evaluate("kalvora.turns");
  await page.waitFor(`kalvora.turns >= ${turns + 3}`, "the paused program's waits");
  check(await page.evaluate("kalvora.sound.position") === held, "the paused music holds its sample");
  await page.send("Input.dispatchKeyEvent", { type: "keyDown", key: "p", code: "KeyP", windowsVirtualKeyCode: 80 });
  await follows("resumed", held);

  // A hidden tab is silent; shown again, the sound is back in step.
  const hidden = value => page.evaluate(`Object.defineProperty(document, 'hidden', { value: ${value}, configurable: true }), ` +
                                        "document.dispatchEvent(new Event('visibilitychange')), true");
  await hidden(true);
  await page.waitFor("kalvora.sound.context.state === 'suspended'", "the sound to stop in a hidden tab");
  await hidden(false);
  await follows("the tab shown again", await page.evaluate("kalvora.sound.position"));

  // M and the Sound button: off, and on again in step.
  const m = () => page.send("Input.dispatchKeyEvent", { type: "keyDown", key: "m", code: "KeyM", windowsVirtualKeyCode: 77 });
  const button = await page.evaluate("(b => [b.left + b.width / 2, b.top + b.height / 2])" +
                                     "(document.getElementById('sound').getBoundingClientRect())");
  const click = async () => {
    for (const type of ["mousePressed", "mouseReleased"])
      await page.send("Input.dispatchMouseEvent", { type, x: button[0], y: button[1], button: "left", clickCount: 1 });
  };
  for (const [what, toggle] of [["M", m], ["the Sound button", click]]) {
    await toggle();
    await page.waitFor("kalvora.sound.context.state === 'suspended' && " + text("sound") + " === 'Sound: off'",
                       what + ": the sound off, and the button says so");
    await toggle();
    await follows(what + " again", await page.evaluate("kalvora.sound.position"));
  }

  // A module dropped and named by the music line plays in the other's place.
  await drop(page, { "other.mod": moduleOf(17) });
  await typeOver(page, '"beat.mod"', '"other.mod"');
  await page.waitFor("kalvora.sound.file === 'other.mod' && kalvora.sound.opened", "the dropped module to play");
  await follows("the dropped module", 0);
  check(await page.evaluate("kalvora.status") === null, "the show plays on");
  await page.close();
}

// Browse: every scene and show of the data, each with the picture the
// program draws of it (the native GIF of the same moment, byte for byte),
// opened by the keyboard; a link opened here is listed, and removed.
async function browse() {
  const names = fs.readdirSync(options.data).filter(n => /\.(def|show)$/.test(n)).sort();
  const linked = await openPage(null, "#play=" + fragmentOf(deflated(Buffer.from("linked.def\n0\n"))));
  await linked.waitFor("(localStorage.getItem('kalvora.links') || '').includes('linked.def')", "the link to be kept");
  await linked.close();
  const page = await openPage(null);
  await page.waitFor("kalvora.firstPictureAt >= 0", "the show");
  await page.evaluate("document.getElementById('browse').click(), true");
  const listed = await page.waitFor(`(async () => {
    const items = [...document.querySelectorAll('#browsing .files li')];
    if (!items.length || !items.every(li => li.querySelector('img').naturalWidth > 0 || li.querySelector('img').classList.contains('none')))
      return false;
    return Promise.all(items.map(async li => ({ name: li.dataset.name, src: li.querySelector('img').src,
      bytes: li.querySelector('img').src ? Array.from(new Uint8Array(await (await fetch(li.querySelector('img').src)).arrayBuffer())) : [] })));
  })()`, "the list and its pictures");
  check(JSON.stringify(listed.map(l => l.name)) === JSON.stringify(names), "each scene and show is listed: " + listed.map(l => l.name));
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kalvora-browse-"));
  try {
    for (const { name, bytes } of listed) {
      const gif = path.join(dir, name + ".gif");
      const run = native(["--headless", "--gif", gif, "--frames", "500-500", "--keys", "esc@8",
                          name.endsWith(".show") ? "--show" : "--scene", name]);
      check(run.status === 0 && fs.existsSync(gif) && Buffer.compare(fs.readFileSync(gif), Buffer.from(bytes)) === 0,
            name + ": the picture is the program's own at retrace 500 (" + bytes.length + " bytes)");
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  check(await page.evaluate("[...document.querySelectorAll('#browsing .links li')].map(li => li.textContent).join()")
        .then(t => t.startsWith("linked.def")), "the link opened before is listed");
  // The keyboard: the list has the focus, Tab goes on to the next button, Enter opens.
  const key = (key, code, windowsVirtualKeyCode, extra = {}) =>
    page.send("Input.dispatchKeyEvent", { type: "keyDown", key, code, windowsVirtualKeyCode, ...extra });
  check(await page.evaluate("document.activeElement.textContent === 'Play' && document.activeElement.closest('li').dataset.name") === names[0],
        "the first entry's Play has the focus");
  await key("Tab", "Tab", 9);
  await page.waitFor(`document.activeElement.textContent + ' ' + document.activeElement.closest('li').dataset.name === 'Edit ${names[0]}'`,
                     "Tab to go on to the first entry's Edit");
  await page.evaluate("[...document.querySelectorAll('#browsing .links li button')].find(b => b.textContent === 'Remove').focus(), true");
  await key("Enter", "Enter", 13, { text: "\r" });
  await page.waitFor("document.querySelectorAll('#browsing .links li').length === 0 && !localStorage.getItem('kalvora.links').includes('linked.def')",
                     "Remove to forget the link");
  const show = names.find(n => n.endsWith(".show")), scene = names.find(n => n.endsWith(".def"));
  await page.evaluate(`[...document.querySelectorAll('#browsing .files li')].find(li => li.dataset.name === '${scene}').querySelector('button').focus(), true`);
  await key("Enter", "Enter", 13, { text: "\r" });
  await page.waitFor(`(() => { try { return Module.arguments.join(' ') === '--scene ${scene}' && kalvora.firstGraphicsAt >= 0; } catch { return false; } })()`,
                     "Play to play " + scene);
  await page.evaluate("document.getElementById('browse').click(), true");
  await page.waitFor("document.querySelectorAll('#browsing .files li').length > 0", "the list again");
  await page.evaluate(`[...document.querySelectorAll('#browsing .files li')].find(li => li.dataset.name === '${show}').querySelectorAll('button')[1].focus(), true`);
  await key("Enter", "Enter", 13, { text: "\r" });
  await page.waitFor(`(() => { try { return !document.getElementById('editor').hidden && kalvora.reads > 0 && Module.arguments[0] === '--show=${show}'; } catch { return false; } })()`,
                     "Edit to open " + show + " in the studio");
  check(await editorText(page) === fs.readFileSync(path.join(options.data, show), "utf8"), "the studio holds " + show);
  await page.close();
}

// A show dropped with its scene and a large picture plays the show; the
// files panel lists them; Export makes one HTML file that plays it from
// file:// in a fresh profile, with nothing fetched from elsewhere, frame
// for frame as the native program does.
async function exporting() {
  const big = spawnSync("convert", ["-size", "320x200", "xc:", "+noise", "Random", "-colors", "256", "gif:-"],
                        { maxBuffer: 1 << 26 }).stdout;
  check(big.length > 80 * 1024, "the picture is over 80 KB: " + big.length);
  const files = { "my.show": Buffer.from('music "beat.mod"\nline "Mine" 1\ntitle "Noise"\nscene "mine.def" 1\ncredit "The end"\n'),
                  "big.gif": big, "extra.gif": gifOf("#00FF00"), "beat.mod": moduleOf(16),
                  "mine.def": Buffer.from(fs.readFileSync(path.join(options.data, "solid.def"), "utf8")
                    .replace("background none", "background big.gif")) };
  const reference = nativeIn(files, ["--headless", "--sums", "--show", "my.show"]);
  check(reference.status === 0 && reference.out.length > 0, "native my.show: " + reference.err);
  const page = await openPage(null);
  await page.waitFor("kalvora.firstPictureAt >= 0", "the show");
  await drop(page, files);   // the scene last: the show still opens
  await page.waitFor("(() => { try { return !document.getElementById('editor').hidden && kalvora.reads > 0 && " +
                     "Module.arguments[0] === '--show=my.show'; } catch { return false; } })()", "the dropped show");
  await nativeShown(page, reference.out, "the dropped show", "new Set(look.pixels).size > 64");
  check(await page.evaluate("import('./page/browse.js').then(() => !(localStorage.getItem('kalvora.links') || '').includes('my.show'))"),
        "the link the page made for the drop is not listed as one opened");
  await page.evaluate("document.getElementById('held').open = true");
  const held = await page.waitFor("document.querySelectorAll('#held-list li').length > 0 && " +
    "Object.fromEntries([...document.querySelectorAll('#held-list li')].map(li => [li.dataset.name, li.textContent]))", "the files panel");
  check(/^my\.show \(\d+ bytes, given, in the editor, plays\)$/.test(held["my.show"]) &&
        held["big.gif"] === `big.gif (${big.length} bytes, given) Remove` && held["solid.def"] === "solid.def (" +
        fs.statSync(path.join(options.data, "solid.def")).size + " bytes, the data's)",
        "the files panel lists the files: " + JSON.stringify(held));
  // A picture dropped is named; removed, it is gone from the panel and the page's files.
  await drop(page, { "extra.gif": files["extra.gif"] });
  check((await page.waitFor(text("message"), "the message of the drop")) ===
        `extra.gif: a picture of ${files["extra.gif"].length} bytes, now among the page's files`, "the dropped picture is named");
  await page.waitFor("[...document.querySelectorAll('#held-list li')].some(li => li.dataset.name === 'extra.gif')", "extra.gif listed");
  await page.evaluate("document.querySelector('#held-list li[data-name=\"extra.gif\"] button').click(), true");
  check(await page.evaluate("![...document.querySelectorAll('#held-list li')].some(li => li.dataset.name === 'extra.gif') && " +
                            "!Module.FS.analyzePath('/extra.gif').exists"), "Remove takes the dropped picture away");

  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "kalvora-export-"));
  const context = (await send("Target.createBrowserContext", {})).browserContextId;
  try {
    await page.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    await page.evaluate("document.getElementById('export').click(), true");
    const { size } = await page.waitFor("kalvora.exported", "the export");
    const saved = path.join(downloads, "my.html");
    for (const t = Date.now(); Date.now() - t < HANG_MS && !(fs.existsSync(saved) && fs.statSync(saved).size === size);) await sleep(50);
    check(fs.existsSync(saved) && fs.statSync(saved).size === size, "my.html is downloaded: " + size + " bytes");
    await page.close();
    const requests = [];
    const url = "file://" + saved + "?args=" + encodeURIComponent("--headless --sums");
    const played = await openPage(null, url, { context, requests });
    await played.waitFor(ENDED, "the exported show's end");
    const sums = await played.evaluate(text("sums"));
    const args = await played.evaluate("Module.arguments.join(' ')");
    await played.close();
    check(args === "--show=my.show --headless --sums", "the exported page plays its show: " + args);
    check(sums === reference.out, "the exported show's " + sums.split("\n").length + " lines are the native " +
          reference.out.split("\n").length);
    // Played in a window's way, its music plays after a click, from the file alone.
    const heard = await openPage(null, "file://" + saved, { context, requests });
    await heard.waitFor("kalvora.sound.named > 0", "the exported show to name its music");
    for (const type of ["mousePressed", "mouseReleased"])
      await heard.send("Input.dispatchMouseEvent", { type, x: WIDTH / 2, y: HEIGHT / 2, button: "left", clickCount: 1 });
    const played_ = await heard.waitFor("kalvora.sound.error || kalvora.sound.position > 48000 && kalvora.sound.file",
                                        "the exported show's music to play");
    check(played_ === "beat.mod", "the exported show plays its music: " + played_ + " " +
          await heard.evaluate("JSON.stringify({ ...kalvora.sound, context: kalvora.sound.context && kalvora.sound.context.state })"));
    await heard.close();
    const elsewhere = requests.filter(r => !/^(file|data|blob):/.test(r));
    check(requests.length > 0 && elsewhere.length === 0, "nothing is fetched but the file: " + elsewhere.join(", "));
  } finally {
    await send("Target.disposeBrowserContext", { browserContextId: context });
    fs.rmSync(downloads, { recursive: true, force: true });
  }
}

const CASES = { plays, sums, escape, errors, edit, preview, files, links, pause, clip, browse, export: exporting, sound,
                measure };
let exitCode = 0;
try {
  await send("Target.setDiscoverTargets", { discover: false });
  for (const name of cases) {
    if (!CASES[name]) throw new Error("page_test: no case " + name);
    const before = failures;
    await CASES[name]();
    console.log((failures === before ? "ok " : "FAILED ") + name);
  }
} catch (e) {
  console.log("FAILED: " + e.stack + "\nchromium said: " + browserLog);
  exitCode = 1;
} finally {
  // Closed through the protocol, so that the browser's own processes end
  // with it and leave the profile alone; killed only if that hangs.
  const gone = new Promise(resolve => browser.once("exit", resolve));
  send("Browser.close").catch(() => {});
  const killer = setTimeout(() => browser.kill("SIGKILL"), 10_000);
  await gone;
  clearTimeout(killer);
  server.close();
  fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}
process.exit(failures || exitCode ? 1 : 0);
