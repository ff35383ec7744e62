// The page's sound output. The context runs at the chip's own rate where the browser allows it
// and converts in step with the device (Firefox), else at its default rate with the ring's
// linear steps (Chromium, whose conversion drifts). The output and the show's worker talk over a
// MessagePort of their own (`port`, handed to the worker): samples one way, reports of how far it
// has played the other, so the sound card paces the show without the page's thread in between.
// Where no worklet module can be loaded (Chromium refuses blob: modules on file:// pages; a data:
// URL usually works there) a ScriptProcessorNode does the same on the page's thread; with no Web
// Audio at all the worker's wall clock paces a silent show.
'use strict';

const kRetraceNativeRate = 3579545 / 72;
const kRetraceReportQuanta = 32;  // 128 frames each: 82 ms between reports (the worker's choice)
// Firefox answers a read of the output's latency (outputLatency, getOutputTimestamp) by asking
// the sound server, the audio graph locked on the page's thread, until an answer is not 0; when
// the server is in the stream's callback just then, that callback waits for the graph, and the
// page's thread hangs for good (one start in about 40 on a busy machine). No moment for the one
// read it would keep is safe: suspended it answers 0 and keeps nothing, and a read between two
// of the output's calls still hung (README). There the speaker clock does without: the
// context's time stands for the speaker's, ahead of it by the latency.
const kRetraceReadsLatency =
    typeof navigator === 'undefined' || !/\bFirefox\//.test(navigator.userAgent);

class RetraceSound {
  // `only` limits the choice for tests: 'script-processor' or 'silent'.
  constructor(workletSource, only) {
    this.workletSource = workletSource;
    this.only = only || '';
    this.kind = 'none';
    this.problem = '';
    this.context = null;
    this.node = null;
    this.port = null;  // for the worker
    this.speaker = null;  // the followed context time at the speaker: {performanceMs, contextTime}
    this.tops = [];  // the last reads of the current time less the latency (speakerClock)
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
    // Chromium's own conversion from the chip's rate lets the context's clock run ahead of the
    // device's (20 ppm here: the pictures 11 ms ahead of the sound after ten minutes, 70 after
    // an hour): there the context runs at the device's rate and the ring steps between samples.
    const convertsInStep = !('userAgentData' in navigator);
    try {
      if (!convertsInStep) throw new Error('the device\'s rate');
      this.context = new Context({sampleRate: kRetraceNativeRate, latencyHint: 'interactive'});
    } catch (e) {
      this.context = new Context({latencyHint: 'interactive'});
    }
    const step = kRetraceNativeRate / this.context.sampleRate;
    const channel = new MessageChannel();
    this.port = channel.port2;
    const worklet = this.only !== 'script-processor' && this.context.audioWorklet;
    if (worklet && await this.loadWorklet()) {
      this.node = new AudioWorkletNode(this.context, 'retrace-sound', {
        numberOfInputs: 0,
        numberOfOutputs: 1,
        outputChannelCount: [1],
        processorOptions: {step, reportEvery: kRetraceReportQuanta},
      });
      this.node.port.postMessage({port: channel.port1}, [channel.port1]);
      this.kind = 'worklet';
    } else if (this.context.createScriptProcessor) {
      this.scriptProcessor(channel.port1, step);
      this.kind = 'script-processor';
    } else {
      this.kind = 'silent';
      this.problem = 'no audio worklet could be loaded here: the show runs without sound';
      this.context = null;
      this.port = null;
      return;
    }
    this.node.connect(this.context.destination);
  }

  // The worklet's job on the page's thread, with the same messages.
  scriptProcessor(port, step) {
    const ring = new RetraceSampleRing(step);
    let generation = 0, reportEvery = kRetraceReportQuanta, quanta = 0;
    port.onmessage = (e) => {
      const data = e.data;
      if (data.reset !== undefined) {
        ring.reset();
        generation = data.reset;
        quanta = -1;
      }
      if (data.reportEvery) {
        reportEvery = data.reportEvery;
      } else if (data.reset === undefined) {
        ring.write(data);
      }
    };
    const frames = 1024;  // 8 quanta of 128
    this.node = this.context.createScriptProcessor(frames, 0, 1);
    this.node.onaudioprocess = (e) => {
      ring.read(e.outputBuffer.getChannelData(0));
      // At once after a reset (the show may wait for it), then every `reportEvery` quanta.
      const first = quanta < 0;
      quanta += frames / 128;
      if (!first && quanta < reportEvery) return;
      quanta = 0;
      port.postMessage({generation, position: ring.position, underruns: ring.underruns,
                        gapSamples: ring.gapSamples,
                        time: e.playbackTime + e.outputBuffer.duration});
    };
  }

  async loadWorklet() {
    const source = this.workletSource;
    // Chromium takes only the data: URL on a page from disk; a strict policy (a host's header,
    // or on disk a <meta>), only blob:. Each refusal would be logged.
    const urls = [() => 'data:text/javascript;charset=utf-8,' + encodeURIComponent(source),
                  () => URL.createObjectURL(new Blob([source], {type: 'text/javascript'}))];
    const policy = document.querySelector('meta[http-equiv="Content-Security-Policy" i]');
    if (location.protocol !== 'file:' || policy) urls.reverse();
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
    if (!this.context) return false;
    if (this.context.state === 'running') return true;
    const resumed = this.context.resume().then(() => this.context.state === 'running',
                                                () => false);
    if (wait_ms <= 0) return false;
    const timeout = new Promise((resolve) => setTimeout(() => resolve(false), wait_ms));
    return Promise.race([resumed, timeout]);
  }

  isRunning() {
    return !!this.context && this.context.state === 'running';
  }

  // From a user gesture: lets the sound start.
  resume() {
    if (this.context && this.context.state !== 'running') this.context.resume().catch(() => {});
  }
  suspend() {
    if (this.context) this.context.suspend().catch(() => {});
  }

  // The time at the speaker on `clock` (the context's seconds, or the wall's) at `atMs` on the
  // page's performance clock (now by default).
  now(clock, atMs = performance.now()) {
    if (clock !== 'context' || !this.context) return (performance.timeOrigin + atMs) / 1000;
    const c = this.speakerClock();
    return c.contextTime + (atMs - c.performanceMs) / 1000;
  }

  // The context's time at the speaker against the performance clock, followed smoothly: the
  // output's timestamps wander by several milliseconds from one read to the next, which would
  // shorten or lengthen a quick key press and make pictures jitter. Each read moves the line a
  // part of the way (the time since the last read over kSpeakerSmoothMs); a jump of more than
  // kSpeakerJumpS (a start, a stall of the output) or a new latency is taken at once.
  // Where the timestamps say nothing (Firefox's) the context time at the speaker is the current
  // time less the output's latency. The current time steps once per output callback and stands
  // still between: at a step it is that far ahead of the speaker, at a read between steps less,
  // by up to a callback's length (10 ms here with a sound server's sink at 5 ms, 40 with one at
  // 19). So the line goes to the top of those reads over the last kSpeakerTopMs, each carried to
  // now; a read more than kSpeakerStallS below that top (the output stood still) starts afresh.
  speakerClock() {
    const kSpeakerSmoothMs = 1000, kSpeakerJumpS = 0.03, kSpeakerTopMs = 5000;
    const kSpeakerStallS = 0.1;
    const context = this.context;
    const t = kRetraceReadsLatency && context.getOutputTimestamp ? context.getOutputTimestamp() : null;
    let performanceMs = performance.now();
    const latency = (kRetraceReadsLatency && context.outputLatency) || context.baseLatency || 0;
    let contextTime = context.currentTime - latency;
    let basis = latency;  // what the line comes from: 'stamp', or the latency taken off
    const last = this.speaker;
    if (t && t.contextTime > 0 && t.performanceTime &&
        !RetraceSound.leavesOutLatency(t, context.currentTime, performanceMs)) {
      performanceMs = t.performanceTime;
      contextTime = t.contextTime;
      basis = 'stamp';
      this.tops = [];
    } else {
      // Each read as its line's context time at performance time 0; only those that could still
      // be the top are kept, oldest first.
      const tops = last && last.basis === basis ? this.tops : [];
      const at0 = contextTime - performanceMs / 1000;
      while (tops.length && tops[tops.length - 1].at0 <= at0) tops.pop();
      tops.push({performanceMs, at0});
      while (tops[0].performanceMs < performanceMs - kSpeakerTopMs) tops.shift();
      if (at0 < tops[0].at0 - kSpeakerStallS) tops.splice(0, tops.length - 1);
      this.tops = tops;
      contextTime = tops[0].at0 + performanceMs / 1000;
    }
    if (last && performanceMs >= last.performanceMs) {
      const elapsedMs = performanceMs - last.performanceMs;
      const predicted = last.contextTime + elapsedMs / 1000;
      const error = contextTime - predicted;
      if (Math.abs(error) <= kSpeakerJumpS && last.basis === basis) {
        contextTime = predicted + Math.min(1, elapsedMs / kSpeakerSmoothMs) * error;
      }
    } else if (last) {
      return last;  // an older timestamp than the last one taken
    }
    this.speaker = {performanceMs, contextTime, basis};
    return this.speaker;
  }

  // Whether an output timestamp is only the context's current time against now, both moved back
  // by the same amount: that puts the output's latency on neither side (Firefox moves both by
  // its outputLatency), so the pair says nothing about the speaker. Read in one task with
  // `currentTime` and `nowMs` (a millisecond apart at most, as coarse as Firefox's clock may be);
  // a timestamp that carries the latency lies the latency apart.
  static leavesOutLatency(t, currentTime, nowMs) {
    const kSameS = 0.002;
    return Math.abs((currentTime - t.contextTime) - (nowMs - t.performanceTime) / 1000) < kSameS;
  }

  // The show's native sample at the speaker (fractional) at `atMs`, from the worker's last pace
  // (which stands still while the show waits for the sound to start).
  heardSample(pace, atMs) {
    if (pace.clock === 'waiting') return pace.played;
    return Math.max(0, pace.played + (this.now(pace.clock, atMs) - pace.time) * kRetraceNativeRate);
  }
}

if (typeof module !== 'undefined') module.exports = RetraceSound;
