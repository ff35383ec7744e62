// The chip's samples on their way to the speaker: a ring of native-rate samples read at the
// output's rate (linear steps between samples when the two differ; a plain copy when the output
// runs at the chip's rate, as it does where the browser takes that rate). Runs in the audio
// worklet, or on the page behind a ScriptProcessorNode where no worklet can be loaded.
'use strict';

class RetraceSampleRing {
  constructor(step) {
    // Native samples per output sample. A context made at the chip's rate holds it as a float32,
    // 1.4e-7 off: that is a plain copy (the show follows the output's pace anyway).
    this.step = Math.abs(step - 1) < 1e-5 ? 1 : step;
    this.samples = new Float32Array(1 << 17);  // 2.6 s
    this.mask = this.samples.length - 1;
    this.written = 0;  // native samples ever written
    this.position = 0;  // native samples ever read (fractional)
    this.underruns = 0;  // reads that found too few samples, once the stream has begun
    this.gapSamples = 0;  // the output samples those left silent
    this.started = false;
  }

  reset() {
    this.written = this.position = this.underruns = this.gapSamples = 0;
    this.started = false;
  }

  write(chunk) {
    const s = this.samples, mask = this.mask;
    for (let i = 0; i < chunk.length; ++i) s[(this.written + i) & mask] = chunk[i] / 32768;
    this.written += chunk.length;
    this.started = true;
  }

  // Fills `out`; what is missing stays silent and counts as an underrun.
  read(out) {
    const s = this.samples, mask = this.mask;
    let i = 0;
    if (this.step === 1) {
      const n = Math.min(out.length, this.written - this.position);
      for (; i < n; ++i) out[i] = s[(this.position + i) & mask];
      this.position += n;
    } else {
      for (; i < out.length; ++i) {
        const p = Math.floor(this.position), f = this.position - p;
        if (p + 1 >= this.written) break;
        out[i] = s[p & mask] + f * (s[(p + 1) & mask] - s[p & mask]);
        this.position += this.step;
      }
    }
    if (i < out.length) {
      out.fill(0, i);
      if (this.started) {
        ++this.underruns;
        this.gapSamples += out.length - i;
      }
    }
  }
}

// Reports how far it has read every few render quanta (82 ms) to the show's worker, over a
// port the page hands it: the worker runs the show on each report, so the show is paced by the
// sound card and never drifts from it, and neither waits for the page's thread.
if (typeof registerProcessor === 'function') {
  registerProcessor('retrace-sound', class extends AudioWorkletProcessor {
    constructor(options) {
      super();
      this.ring = new RetraceSampleRing(options.processorOptions.step);
      this.reportEvery = options.processorOptions.reportEvery;
      this.quanta = 0;
      this.generation = 0;
      this.show = null;
      this.port.onmessage = (e) => {
        this.show = e.data.port;
        this.show.onmessage = (m) => this.take(m.data);
      };
    }

    take(data) {
      if (data.reset !== undefined) {
        this.ring.reset();
        this.generation = data.reset;
        this.quanta = -1;  // a report at once: the show may be waiting for the sound to start
      }
      if (data.reportEvery) {
        this.reportEvery = data.reportEvery;
      } else if (data.reset === undefined) {
        this.ring.write(data);
      }
    }

    process(inputs, outputs) {
      this.ring.read(outputs[0][0]);
      if (++this.quanta % this.reportEvery === 0 && this.show) {
        this.quanta = 0;
        this.show.postMessage({
          generation: this.generation,
          position: this.ring.position,
          time: currentTime + outputs[0][0].length / sampleRate,
          underruns: this.ring.underruns,
          gapSamples: this.ring.gapSamples,
        });
      }
      return true;
    }
  });
}
