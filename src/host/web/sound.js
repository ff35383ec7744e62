// The page's sound output. The context runs at the chip's own rate where the browser allows it
// (the browser then converts to the device's rate itself), else at its default rate with the
// ring's linear steps. The output reports how far it has played; `onProgress` runs the show from
// there, so the sound card paces the show. Where no worklet module can be loaded (Chromium
// refuses blob: modules on file:// pages; a data: URL usually works there) a ScriptProcessorNode
// does the same on the page's thread; with no Web Audio at all the wall clock paces a silent show.
'use strict';

const kRetraceNativeRate = 3579545 / 72;
const kRetraceReportQuanta = 8;  // 128 frames each: about 21 ms between reports
const kRetraceHiddenReportQuanta = 32;  // about 82 ms: nobody sees the picture or presses a key

class RetraceSound {
  // `only` limits the choice for tests: 'script-processor' or 'silent'.
  constructor(workletSource, only) {
    this.workletSource = workletSource;
    this.only = only || '';
    this.kind = 'none';
    this.problem = '';
    this.context = null;
    this.onProgress = () => {};
    this.generation = 0;
    this.position = 0;  // native samples played, at context time `time`
    this.time = 0;
    this.underruns = 0;
    this.node = null;
    this.ring = null;
    this.silentTimer = 0;
    this.reportEvery = kRetraceReportQuanta;
  }

  // Creates the context and its output. Never throws: what failed is in `problem`.
  async open() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context || this.only === 'silent') {
      this.kind = 'silent';
      this.problem = Context ? 'sound is off here: the show runs without sound'
                             : 'this browser has no Web Audio: the show runs without sound';
      return;
    }
    try {
      this.context = new Context({sampleRate: kRetraceNativeRate, latencyHint: 'interactive'});
    } catch (e) {
      this.context = new Context({latencyHint: 'interactive'});
    }
    const step = kRetraceNativeRate / this.context.sampleRate;
    const worklet = this.only !== 'script-processor' && this.context.audioWorklet;
    if (worklet && await this.loadWorklet()) {
      this.node = new AudioWorkletNode(this.context, 'retrace-sound', {
        numberOfInputs: 0,
        numberOfOutputs: 1,
        outputChannelCount: [1],
        processorOptions: {step, reportEvery: kRetraceReportQuanta},
      });
      this.node.port.onmessage = (e) => this.report(e.data);
      this.kind = 'worklet';
    } else if (this.context.createScriptProcessor) {
      this.ring = new RetraceSampleRing(step);
      this.node = this.context.createScriptProcessor(1024, 0, 1);
      this.node.onaudioprocess = (e) => {
        this.ring.read(e.outputBuffer.getChannelData(0));
        this.report({
          generation: this.generation,
          position: this.ring.position,
          time: e.playbackTime + e.outputBuffer.duration,
          underruns: this.ring.underruns,
        });
      };
      this.kind = 'script-processor';
    } else {
      this.kind = 'silent';
      this.problem = 'no audio worklet could be loaded here: the show runs without sound';
      this.context = null;
      return;
    }
    this.node.connect(this.context.destination);
  }

  async loadWorklet() {
    const source = this.workletSource;
    const urls = [() => 'data:text/javascript;charset=utf-8,' + encodeURIComponent(source),
                  () => URL.createObjectURL(new Blob([source], {type: 'text/javascript'}))];
    for (const url of urls) {
      try {
        await this.context.audioWorklet.addModule(url());
        return true;
      } catch (e) {
        // the next way, or the fallback
      }
    }
    return false;
  }

  // True once the browser lets the sound play; waits at most `wait_ms` for it.
  async running(wait_ms) {
    if (!this.context) return true;
    if (this.context.state === 'running') return true;
    const resumed = this.context.resume().then(() => this.context.state === 'running');
    const timeout = new Promise((resolve) => setTimeout(() => resolve(false), wait_ms));
    return Promise.race([resumed, timeout]);
  }

  // From a user gesture: lets the sound start.
  resume() {
    if (this.context && this.context.state !== 'running') this.context.resume();
  }
  suspend() {
    if (this.context) this.context.suspend();
    clearInterval(this.silentTimer);
    this.silentTimer = 0;
  }

  // Fewer reports while the page is hidden: each one wakes the page.
  setHidden(hidden) {
    this.reportEvery = hidden ? kRetraceHiddenReportQuanta : kRetraceReportQuanta;
    if (this.node && this.node.port) this.node.port.postMessage({reportEvery: this.reportEvery});
  }

  // Starts a fresh stream: nothing queued, nothing played.
  reset() {
    ++this.generation;
    this.position = this.underruns = 0;
    this.time = this.now();
    if (this.node && this.node.port) this.node.port.postMessage({reset: this.generation});
    if (this.ring) this.ring.reset();
    if (this.kind === 'silent' && !this.silentTimer) {
      const start = performance.now();
      this.silentTimer = setInterval(() => {
        this.report({generation: this.generation, position: (performance.now() - start) / 1000 *
                     kRetraceNativeRate, time: performance.now() / 1000, underruns: 0});
      }, 10);
    }
  }

  report(data) {
    if (data.generation !== this.generation) return;  // from before the last reset
    this.position = data.position;
    this.time = data.time;
    this.underruns = data.underruns;
    this.onProgress(this.position);
  }

  // Native samples (Int16Array, copied) for the output.
  push(samples) {
    if (this.kind === 'worklet') {
      const copy = samples.slice();
      this.node.port.postMessage(copy, [copy.buffer]);
    } else if (this.ring) {
      this.ring.write(samples);
    }
  }

  // The context time now at the speaker (seconds).
  now() {
    if (!this.context) return performance.now() / 1000;
    if (this.context.getOutputTimestamp) {
      const t = this.context.getOutputTimestamp();
      if (t.contextTime !== undefined && t.performanceTime) {
        return t.contextTime + Math.max(0, performance.now() - t.performanceTime) / 1000;
      }
    }
    return this.context.currentTime - (this.context.outputLatency || this.context.baseLatency || 0);
  }

  // The native sample at the speaker now (fractional).
  heardSample() {
    const rate = this.context ? this.context.sampleRate : kRetraceNativeRate;
    const step = kRetraceNativeRate / rate;
    return Math.max(0, this.position + (this.now() - this.time) * rate * step);
  }
}
