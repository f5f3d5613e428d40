// The show's soundtrack in the page. A browser lets a page make no sound
// before the visitor's first click or key, so the sound starts there; the
// Sound button and M turn it off and on, and a hidden tab is silent. The
// music follows the show's clock (sound.worklet.js), so a pause, a seek or
// a show that fell behind takes it along. The music library is loaded only
// when the sound is first turned on.
import { $, sayIn, kalvora, running, pageFile } from "./program.js";

const RATE = 48000;          // the module's rendering (sound.worklet.js)
const RETRACE_HZ = 70.086;   // the machine's retraces a second
const TELL_MS = 50;          // the renderer hears where the show is this often, well within its slack
const button = $("sound");
// --mute and --volume among the program's arguments, which it has checked.
const args = ` ${new URLSearchParams(location.search).get("args") || ""} `;
const volume = Number((/ --volume[= ](\d+) /.exec(args) || ["", "100"])[1]) / 100;

export const sound = {
  file: "",                  // the module the show plays, a path in the program's folder; "": none
  named: 0,                  // how often the program has named it
  on: !args.includes(" --mute "),   // the visitor's wish
  context: null,             // the AudioContext, made at the first click or key
  opened: null,              // whether the renderer could read the module; null: not told yet
  position: -1,              // the sample the renderer reached, as it last reported
  target: -1,                // ... and the show's sample it was following there
  paused: true,              // whether the renderer holds still, as it last reported
  error: "",
};
kalvora.sound = sound;

let node = null, teller = 0;
const audible = () => sound.on && sound.context !== null && sound.context.state === "running";

function label() {
  button.hidden = !sound.file;
  const text = "Sound: " + (audible() ? "on" : "off");
  if (button.textContent !== text) button.textContent = text;
}

// The sound as it should be now: made at the first chance, running only
// for a visible tab with the show running and the visitor's wish on.
function apply() {
  const should = sound.on && !document.hidden && running && sound.file !== "";
  // (Where the browser cannot tell of a click yet, the context waits suspended for one.)
  if (should && !sound.context && navigator.userActivation?.hasBeenActive !== false) start();
  const c = sound.context;
  if (c && should && c.state === "suspended") c.resume();
  if (c && !should && c.state === "running") c.suspend();
  label();
}

function start() {
  const context = sound.context = new AudioContext({ sampleRate: RATE });
  context.addEventListener("statechange", label);
  context.audioWorklet.addModule(pageFile("page/sound.worklet.js")).then(() => {
    node = new AudioWorkletNode(context, "kalvora-music", { numberOfInputs: 0, outputChannelCount: [2] });
    node.port.onmessage = event => {
      Object.assign(sound, event.data);
      if (event.data.opened === false && sound.file) sayIn("notice", sound.file + ": not a module the player takes");
    };
    node.onprocessorerror = () => { sound.error = "the music stopped: its renderer failed"; };
    const gain = new GainNode(context, { gain: volume });
    node.connect(gain).connect(context.destination);
    sendModule();
    teller = setInterval(tell, TELL_MS);
  }).catch(e => { sound.error = "cannot play the music: " + (e.message || e); });
}

function sendModule() {
  let bytes = new Uint8Array(0);
  try {
    if (sound.file) bytes = Module.FS.readFile(sound.file);
  } catch {
    sound.error = sound.file + ": cannot be read";
  }
  sound.opened = null;
  node.port.postMessage({ bytes }, [bytes.buffer]);
}

// Where the show is, as the sample heard at this frame of the audio clock:
// what is rendered now is heard the card's latency later.
function tell() {
  const c = sound.context;
  if (!running) {
    clearInterval(teller);
    apply();
    return;
  }
  // Work run apart (a scene's check) has a clock of its own, which is not the show's.
  if (c.state !== "running" || (kalvora.apart && kalvora.apart.active)) return;
  const latency = c.outputLatency || c.baseLatency || 0;
  node.port.postMessage({ sample: Math.round((Module._web_show_retrace() / RETRACE_HZ + latency) * RATE),
                          frame: Math.round(c.currentTime * RATE), paused: kalvora.machinePaused });
}

// The program names the show's soundtrack as it reads the show.
kalvora.music = path => {
  sound.file = path;
  ++sound.named;
  if (node) sendModule();
  apply();
};

export function toggleSound() {
  sound.on = !audible();
  apply();
}

// The first click or key anywhere starts the sound; the Sound button and
// M decide for themselves.
const decides = event => event.target === button ||
  (event.type === "keydown" && (event.key === "m" || event.key === "M") && event.target.tagName !== "TEXTAREA");
for (const type of ["pointerdown", "keydown"])
  window.addEventListener(type, event => { if (!decides(event)) apply(); }, true);
button.addEventListener("click", event => {
  event.currentTarget.blur();
  toggleSound();
});
document.addEventListener("visibilitychange", apply);
