// The show's worker: the program, the virtual PC and the chip, away from the page's thread. The
// sound output (the audio worklet, over a MessagePort of its own that bypasses the page) reports
// how far it has played every 82 ms; on each report the show runs to a lead beyond that and its
// sound goes straight back to the output. Each new picture goes to the page as soon as it is
// made, in a transferred buffer, with the moment it was scanned out; the page draws the one due
// at the speaker. Where the sound never starts (or there is no Web Audio) the wall clock paces
// the show, and the first report from the output, whenever it comes, hands the pace over to the
// sound.
//
// Page -> worker: first {type: 'module', wasm} (the module's WebAssembly, which the page keeps
// compressed); then {type: 'run', run, sound ('running' or 'waiting' for the output to start),
// freeMemory, capture, hidden}, 'wall' (the output did not start: the wall clock paces), 'still', 'stop',
// 'intro' (an intro's .intro bytes for the runs from then on), 'key', 'hidden', 'buffers'
// (pictures' buffers handed back for reuse), 'output' (the port), and for the tests 'stall' (a
// busy worker) and 'slow' (a slower CPU, which DevTools cannot make of a worker).
// Worker -> page: 'ready', 'still', 'failed', 'intro-loaded' (with the reader's problem, or ''),
// and about a run (with its number): 'pictures' (with the pace: what is at the speaker when),
// 'keys', 'capture', 'sound-started', 'ended'.
'use strict';

(() => {
  const kNativeRate = 3579545 / 72;
  // The output reports every 32 render quanta of 128 samples (82.4 ms at the chip's rate): each
  // report wakes the worker, and each batch of pictures the page, and a wake-up costs about
  // 0.3 ms of CPU here (bench/web/cpu.sh: 4.3 points above the floor with reports every 41 ms).
  const kReportQuanta = 32;
  // How far the show runs beyond what the output has played: a report's period, a worker kept
  // from its next report for up to 100 ms (a garbage collection, a busy machine), and 30 ms for
  // the messages' way and the run itself (about 2 ms for 82 ms of show here, a few more on a CPU
  // four times slower). 10 ms more after each underrun, up to 300 ms.
  const kLeadSamples = Math.round(0.220 * kNativeRate);
  const kLeadStepSamples = Math.round(0.010 * kNativeRate);
  const kMaxLeadSamples = Math.round(0.300 * kNativeRate);
  const kWallTickMs = 10;  // the wall clock's pace where there is no sound
  const kStatusEveryMs = 250;  // the pace goes to the page at least this often
  const kStillStepNs = 250e6;  // the still is made in slices of virtual time, between tasks
  const kPictureBytes = 320 * 200 * 4;

  const sampleNs = (sample) => sample * 72 / 3579545 * 1e9;
  const wallSeconds = () => (performance.timeOrigin + performance.now()) / 1000;

  let m = null;
  let wake = null;  // resumes the waiting show
  let run = null;  // the current run's promise
  let allowedNs = 0;
  let output = null;  // the port to the sound output
  let generation = 0;  // the output's stream: reports from an earlier one are ignored
  // still, sound (the output paces), waiting (for the output to start), wall (the wall clock
  // paces), idle
  let mode = 'idle';
  let hidden = false;
  let lead = kLeadSamples;
  // The pace: the show's sample `played` is at the speaker at `time` on `clock` (the output's
  // context time, or wall seconds).
  const pace = {played: 0, time: 0, clock: 'wall', underruns: 0, gapSamples: 0};
  let base = 0;  // the show's samples before the output's first (a hand-over from the wall clock)
  let outputUnderruns = 0, outputGaps = 0;  // counted by the output in its stream
  let held = [];  // samples made under the wall clock, not yet due (Int16Arrays, oldest first)
  let heldFrom = 0;  // the show's sample index of held[0][0]
  let wallStart = 0, wallTimer = 0;
  let capture = null, captured = 0;
  let pictures = [], transfer = [];
  const buffers = [];
  let still = null;  // while the still is made: {untilNs, picture}
  let lastStatus = 0;
  let slowFactor = 1;  // the tests: each step of the show takes this many times as long
  let lastKeyNs = 0;  // the moment of the run's latest key event

  let runId = 0;  // the page's number for the current run, on every message about it
  const send = (message, list) => postMessage(message, list || []);
  const sendOfRun = (message, list) => send({run: runId, ...message}, list);

  function letRun(untilNs) {
    if (untilNs <= allowedNs) return;
    allowedNs = untilNs;
    m._retrace_allow(untilNs);
    if (wake) {
      const w = wake;
      wake = null;
      w();
    }
  }

  function onPicture(retrace, timeNs) {
    const at = m._retrace_rgba();
    const rgba = new Uint8ClampedArray(m.HEAPU8.buffer, at, kPictureBytes);
    if (still) {
      if (timeNs <= still.untilNs) still.picture = {retrace, timeNs, rgba: rgba.slice()};
      return;
    }
    const buffer = buffers.pop() || new ArrayBuffer(kPictureBytes);
    new Uint8ClampedArray(buffer).set(rgba);
    pictures.push({retrace, timeNs, rgba: buffer});
    transfer.push(buffer);
  }

  // The chip's sound made since the last call, up to where the show goes on.
  function makeSound() {
    const n = m._retrace_render_sound();
    if (!n) return null;
    const at = m._retrace_sound_data() >> 1;
    const samples = m.HEAP16.slice(at, at + n);
    if (capture && captured < capture.length) {
      const take = Math.min(n, capture.length - captured);
      capture.set(samples.subarray(0, take), captured);
      captured += take;
      if (captured === capture.length) sendOfRun({type: 'capture', samples: capture});
    }
    return samples;
  }

  // Runs the show to `lead` beyond the speaker, hands its sound on, and tells the page.
  function runAhead() {
    const start = performance.now();
    letRun(sampleNs(pace.played + lead));
    const samples = makeSound();
    if (samples && mode === 'sound') {
      output.postMessage(samples, [samples.buffer]);
    } else if (samples && (mode === 'wall' || mode === 'waiting')) {
      held.push(samples);
      dropPlayed();
    }
    tellPage();
    if (slowFactor > 1) spin((slowFactor - 1) * (performance.now() - start));
  }

  function spin(ms) {
    const until = performance.now() + ms;
    while (performance.now() < until) { /* busy, as a slow or busy worker would be */ }
  }

  function tellPage() {
    const now = performance.now();
    if (!pictures.length && now - lastStatus < kStatusEveryMs) return;
    lastStatus = now;
    pace.underruns = outputUnderruns;
    pace.gapSamples = outputGaps;
    sendOfRun({type: 'pictures', pictures, pace, nowNs: m._retrace_now_ns(), captured}, transfer);
    pictures = [];
    transfer = [];
  }

  // Under the wall clock: forgets the samples the speaker would have played by now.
  function dropPlayed() {
    while (held.length && heldFrom + held[0].length <= pace.played) heldFrom += held.shift().length;
  }

  function onReport(r) {
    if (r.generation !== generation) return;  // from before the last reset
    if (mode === 'wall' || mode === 'waiting') handOver();
    if (mode !== 'sound') return;
    if (r.underruns > outputUnderruns) lead = Math.min(kMaxLeadSamples, lead + kLeadStepSamples);
    outputUnderruns = r.underruns;
    outputGaps = r.gapSamples;
    pace.played = base + r.position;
    pace.time = r.time;
    pace.clock = 'context';
    runAhead();
  }

  // The sound has started after the wall clock began: the output goes on from the sample the
  // wall clock has reached, so the show keeps its moments (the pictures wait for it at most a
  // report's period).
  function handOver() {
    clearInterval(wallTimer);
    wallTimer = 0;
    mode = 'sound';
    const at = Math.floor(pace.played);
    dropPlayed();
    base = at;
    for (const samples of held) {
      const from = Math.max(0, at - heldFrom);
      heldFrom += samples.length;
      if (from >= samples.length) continue;
      const part = samples.slice(from);
      output.postMessage(part, [part.buffer]);
    }
    held = [];
    sendOfRun({type: 'sound-started'});
  }

  // The wall clock paces the show from now; the output's first report, if one ever comes, takes
  // over (handOver).
  function startWall() {
    mode = 'wall';
    wallStart = wallSeconds() - pace.played / kNativeRate;
    wallTimer = setInterval(wallTick, kWallTickMs);
    wallTick();
  }

  function wallTick() {
    pace.played = (wallSeconds() - wallStart) * kNativeRate;
    pace.time = wallSeconds();
    pace.clock = 'wall';
    runAhead();
  }

  async function stopRun() {
    if (!run) return;
    m._retrace_stop();
    if (wake) {
      const w = wake;
      wake = null;
      w();
    }
    await run;
    run = null;
  }

  function startRun(withSound, freeMemory) {
    allowedNs = 0;
    wake = null;
    run = m.ccall('retrace_run', 'number', ['number', 'number'], [withSound ? 1 : 0, freeMemory],
                  {async: true});
    return run;
  }

  async function play(message) {
    still = null;
    mode = 'idle';
    clearInterval(wallTimer);
    wallTimer = 0;
    await stopRun();
    runId = message.run;
    hidden = message.hidden;
    lastKeyNs = 0;
    lead = kLeadSamples;
    base = heldFrom = 0;
    held = [];
    outputUnderruns = outputGaps = 0;
    Object.assign(pace, {played: 0, time: wallSeconds(), clock: 'wall', underruns: 0,
                         gapSamples: 0});
    capture = message.capture ? new Int16Array(message.capture) : null;
    captured = 0;
    pictures = [];
    transfer = [];
    ++generation;
    if (output) output.postMessage({reset: generation, reportEvery: kReportQuanta});
    m._retrace_want_frames(hidden ? 0 : 1);
    const ended = startRun(true, message.freeMemory || 0);
    const myRun = ended;
    if (output && message.sound === 'running') {
      mode = 'sound';  // the output's reports pace the show from its first one
      runAhead();
    } else if (message.sound === 'waiting') {
      // The output has not started (nor perhaps come): the show makes its first lead (its first pictures and the
      // sound, kept) and waits; the output's first report starts both (handOver), or the page
      // gives up on it ('wall').
      mode = 'waiting';
      pace.clock = 'waiting';
      runAhead();
    } else {
      startWall();
    }
    const code = await ended;
    if (run !== myRun) return;  // abandoned for a newer run
    run = null;
    clearInterval(wallTimer);
    wallTimer = 0;
    mode = 'idle';
    tellPage();
    if (code >= 0) {
      sendOfRun({type: 'ended', code, lastRetrace: m._retrace_last_retrace(),
            report: m.UTF8ToString(m._retrace_report())});
    }
  }

  // The still: the show run ahead on its virtual clock, without sound, to a frame of the first
  // page's hold, in slices so that a message to play is taken at once.
  async function makeStill(retrace) {
    await stopRun();
    mode = 'still';
    const untilNs = m._retrace_scan_out_ns(retrace);
    still = {untilNs, picture: null};
    const mine = still;
    m._retrace_want_frames(1);
    startRun(false, 0);
    for (let t = kStillStepNs; still === mine; t += kStillStepNs) {
      letRun(Math.min(t, untilNs));
      if (t >= untilNs) break;
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    if (still !== mine) return;
    still = null;
    mode = 'idle';
    await stopRun();
    const p = mine.picture;
    if (p) send({type: 'still', retrace: p.retrace, timeNs: p.timeNs, rgba: p.rgba.buffer},
                [p.rgba.buffer]);
  }

  function stopAll() {
    still = null;
    mode = 'idle';
    clearInterval(wallTimer);
    wallTimer = 0;
    return stopRun();
  }

  // An intro's .intro bytes into the program's intro block, checked by the native programs'
  // reader: '' or the first problem. Only between runs: the program reads the block as it runs.
  function loadIntro(bytes) {
    const at = m.ccall('retrace_intro_buffer', 'number', ['number'], [bytes.length]);
    m.HEAPU8.set(bytes, at);
    return m.UTF8ToString(m.ccall('retrace_load_intro', 'number', [], []));
  }

  // A key event reaches the machine at its own moment (`atNs`, the page's: a fixed delay after
  // what was heard at the press), so a press keeps its length however the reports fall. Only a
  // moment the show has already reached (a lead raised after underruns, a late message) is
  // taken where the show goes on instead; a later event never goes before an earlier one.
  function postKey(code, scanCodes, atNs, heardNs, byPage) {
    if (!run || mode === 'still') return;
    const pendingNs = m._retrace_pending_ns();
    const timeNs = Math.max(Math.round(atNs) || 0, lastKeyNs);
    const keys = [];
    for (const scanCode of scanCodes) {
      if (timeNs > pendingNs) {
        m._retrace_schedule_key(timeNs, scanCode);
        keys.push({code, scanCode, timeNs, heardNs, byPage});
      } else {
        m._retrace_post_key(scanCode);
        keys.push({code, scanCode, timeNs: pendingNs, heardNs, byPage, late: true});
      }
    }
    if (keys.length) lastKeyNs = keys[keys.length - 1].timeNs;
    sendOfRun({type: 'keys', keys});
  }

  const handlers = {
    run: play,
    still: (message) => makeStill(message.retrace),
    stop: stopAll,
    intro: async (message) => {
      await stopAll();
      send({type: 'intro-loaded', problem: loadIntro(message.bytes)});
    },
    key: (message) => postKey(message.code, message.scanCodes, message.atNs, message.heardNs,
                              message.byPage),
    hidden: (message) => {
      hidden = message.hidden;
      m._retrace_want_frames(hidden ? 0 : 1);
    },
    buffers: (message) => { for (const b of message.list) buffers.push(b); },
    output: (message) => {
      output = message.port;
      output.onmessage = (e) => { if (m && mode !== 'idle') onReport(e.data); };
      // It may come after the run has begun.
      output.postMessage({reset: generation, reportEvery: kReportQuanta});
    },
    wall: () => { if (mode === 'waiting') startWall(); },
    stall: (message) => spin(message.ms),
    slow: (message) => { slowFactor = message.factor; },
  };

  const fail = (e) => send({type: 'failed', message: String(e && e.message ? e.message : e)});
  // The page's first message is the module's WebAssembly (kept in the page compressed); every
  // other waits for the module.
  let ready = null;
  self.onmessage = (e) => {
    if (e.data.type === 'module') {
      ready = RetraceModule({onShowWaits: (w) => { wake = w; }, onPicture,
                             wasmBinary: e.data.wasm}).then((module) => {
        m = module;
        m.onShowWaits = (w) => { wake = w; };
        m.onPicture = onPicture;
        send({type: 'ready'});
      });
      ready.catch(fail);
      return;
    }
    if (!ready) {
      fail('the show\'s module was not handed over first');
      return;
    }
    ready.then(() => handlers[e.data.type](e.data)).catch(fail);
  };
  self.onerror = (e) => fail(e.message);
})();
