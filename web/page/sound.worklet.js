// The soundtrack's renderer, in the browser's audio thread: libopenmpt (the
// WebAssembly build the chiptune3 package ships) renders the module, and
// the position it renders is the show's, not a count of what was played.
// The page tells it, now and then, which sample the show is at on which of
// the audio clock's frames (sound.js); between tellings the audio clock
// carries it on, and a gap wider than SLACK (a seek, a show that fell
// behind, the two clocks drifting apart) is closed by rendering from the
// show's sample, exactly.
import libopenmpt from "../chiptune3/libopenmpt.worklet.js";

const RATE = 48000;               // the module's rendering, whatever the card runs at
const SLACK = RATE * 40 / 1000;   // a gap no listener hears as out of step
const CHUNK = 4096;               // frames rendered at a time while seeking
const REPORT_EVERY = 8;           // render quanta between reports to the page

let lib = null;
const ready = libopenmpt().then(l => { lib = l; });

class Music extends AudioWorkletProcessor {
  constructor() {
    super();
    this.module = 0;            // libopenmpt's openmpt_module *, 0: none
    this.at = 0;                // the sample rendered next
    this.told = null;           // the page's last telling: { sample, frame, paused }
    this.paused = true;         // as last reported
    this.quanta = 0;
    this.port.onmessage = event => {
      if (event.data.bytes !== undefined) ready.then(() => this.open(event.data.bytes));
      else this.told = event.data;
    };
  }

  open(bytes) {
    this.close();
    if (!this.left) {
      this.left = lib._malloc(4 * CHUNK);
      this.right = lib._malloc(4 * CHUNK);
    }
    if (bytes.length) {
      const file = lib._malloc(bytes.length);
      lib.HEAPU8.set(bytes, file);
      this.module = lib._openmpt_module_create_from_memory(file, bytes.length, 0, 0, 0);
      lib._free(file);
      // Once through and then silence, as the show's own music ends with it.
      if (this.module) lib._openmpt_module_set_repeat_count(this.module, 0);
    }
    this.at = 0;
    this.port.postMessage({ opened: this.module !== 0 });
  }

  close() {
    if (this.module) lib._openmpt_module_destroy(this.module);
    this.module = 0;
  }

  render(frames) {
    return lib._openmpt_module_read_float_stereo(this.module, RATE, frames, this.left, this.right);
  }

  // libopenmpt seeks to the first row that starts at the time asked or
  // after it: asked earlier and earlier until the row it finds starts no
  // later than the sample, and the rest of the way rendered and dropped, so
  // that the next sample out is the one asked for.
  seek(sample) {
    const seconds = Math.max(0, sample) / RATE;
    let landed = lib._openmpt_module_set_position_seconds(this.module, seconds);
    for (let back = 0.02; landed > seconds; back *= 2)
      landed = lib._openmpt_module_set_position_seconds(this.module, Math.max(0, seconds - back));
    for (let at = Math.round(landed * RATE); at < sample;) {
      const n = Math.min(CHUNK, sample - at);
      if (this.render(n) === 0) break;
      at += n;
    }
    this.at = sample;
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    const told = this.told, paused = !told || told.paused;
    if (this.module && paused !== this.paused) this.port.postMessage({ paused: this.paused = paused });
    if (this.module && !paused) {
      const wanted = told.sample + (currentFrame - told.frame);
      if (Math.abs(wanted - this.at) > SLACK) this.seek(wanted);
      const got = this.render(left.length);
      const heap = lib.HEAPF32;
      left.set(heap.subarray(this.left / 4, this.left / 4 + got));
      right.set(heap.subarray(this.right / 4, this.right / 4 + got));
      this.at += left.length;
      if (++this.quanta % REPORT_EVERY === 0) this.port.postMessage({ position: this.at, target: wanted + left.length });
    }
    return true;
  }
}

registerProcessor("kalvora-music", Music);
