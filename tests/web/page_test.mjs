// The page in a real browser: Debian's chromium, headless, driven over its
// DevTools protocol on a pipe (no packages beyond node), the page served
// from 127.0.0.1 by a server of its own. What the page does is compared
// with what the native program prints for the same arguments.
//
//   node page_test.mjs --web DIR --kalvora BINARY --data DIR CASE...
// CASE: plays, sums, escape, errors, measure (prints the figures, checks nothing).
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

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
function native(args) {
  const run = spawnSync(options.kalvora, args, { cwd: options.data, encoding: "utf8", maxBuffer: 1 << 26,
                                                  stdio: ["ignore", "pipe", "pipe"] });
  return { status: run.status, out: run.stdout, err: run.stderr };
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
const served = new Map();
const server = http.createServer((request, response) => {
  const name = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname).replace(/^\/+/, "") || "index.html";
  const file = path.join(options.web, path.normalize(name));
  if (!file.startsWith(path.resolve(options.web)) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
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
const browser = spawn(process.env.CHROMIUM || "/usr/bin/chromium", [...flags, "about:blank"],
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

// A fresh tab at the page with the given arguments.
async function openPage(args) {
  const { targetId } = await send("Target.createTarget", { url: "about:blank" });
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
        const value = await Promise.race([this.evaluate(expression), silent]).finally(() => clearTimeout(timer));
        if (value) return value;
        if (Date.now() - start > HANG_MS)
          throw new Error("timed out waiting for " + what + " at " + await this.evaluate(
            "location.href + ' ' + document.readyState + ', title ' + document.title + ', output ' + " +
            "(document.getElementById('output') || {}).textContent"));
        await sleep(50);
      }
    },
    close: () => send("Target.closeTarget", { targetId }),
  };
  await page.send("Page.enable");
  await page.send("Runtime.enable");
  await page.send("Emulation.setDeviceMetricsOverride", { width: WIDTH, height: HEIGHT, deviceScaleFactor: 1,
                                                           mobile: false });
  const url = base + "index.html" + (args === null ? "" : "?args=" + encodeURIComponent(args));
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
  const page = await openPage(null);
  await page.waitFor("kalvora.drawnRetrace >= 420", "six seconds of the opening");
  // The same picture as a native frame, pixels and DAC. A page that falls
  // behind the clock on a loaded machine shows the frames of the native run
  // only while the show holds a line steady: a few looks, one must match.
  const reference = native(["--headless", "--sums", "--frames", "0-3000"]).out.split("\n");
  let look, line;
  for (let attempt = 0; attempt < 5 && !line; ++attempt) {
    if (attempt) await sleep(500);
    look = await page.evaluate("({ retrace: kalvora.drawn.retrace, pixels: Array.from(kalvora.drawn.pixels), " +
                               "dac: Array.from(kalvora.drawn.dac) })");
    const sum = crc32([look.pixels, look.dac]);
    line = reference.find(l => l.endsWith(" " + sum));
  }
  const loaded = [...served.values()].reduce((a, b) => a + b, 0);
  check(served.size >= 4 && loaded <= 1_000_000, `the page loads at most 1 MB: ${loaded} bytes in ${served.size} files`);
  // Not when: a page kept waiting falls behind its clock.
  check(line !== undefined, `the page's picture of retrace ${look.retrace} is one the native program shows`);
  if (line) console.log(`the page's retrace ${look.retrace} shows the native ${line}`);
  const count = index => look.pixels.filter(p => p === index).length;
  const lit = index => look.dac[3 * index] + look.dac[3 * index + 1] + look.dac[3 * index + 2] > 0;
  check(count(1) > 100 && lit(1), "the first line (colour 1) is shown: " + count(1) + " pixels");
  check(count(2) > 20 && lit(2), "stars (colour 2) are shown: " + count(2) + " pixels");

  // Stop drawing (the page's loop asks for each next animation frame), then
  // compare the drawn picture, the canvas and a screenshot.
  await page.evaluate("window.requestAnimationFrame = () => 0; true");
  await sleep(200);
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
    const d = kalvora.drawn, b = document.getElementById('fullscreen').getBoundingClientRect();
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
        if (x >= bl - 1 && x <= br + 1 && y >= bt - 1 && y <= bb + 1) continue;  // the button over the picture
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
                      "--headless --sums --scene torus2.def --hold 2"]) {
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
  const page = await openPage("--headless --sums loop");
  await page.waitFor(text("sums") + ".split('\\n').length > 20000", "the lines of a run without an end");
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
  const first = Number(native(["--headless", "--sums", "--frames", "0-1000"]).out.slice(0, 6));
  console.log(`first picture ${times.picture.toFixed(0)} ms after the page's start; first graphics picture ` +
              `${times.graphics.toFixed(0)} ms, at retrace ${times.retrace} (the native program's is ${first}, ` +
              `${(1000 * first / 70.086).toFixed(0)} ms into the show)`);
  console.log(`browser CPU while the opening plays: ${(100 * (c1 - c0) / ((t1 - t0) / 1000)).toFixed(1)} % of one core`);
}

const CASES = { plays, sums, escape, errors, measure };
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
