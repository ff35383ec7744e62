// The page's speaker clock (src/apps/web/sound.js) in Node, on contexts that report their
// output as the browsers do: a timestamp that carries the output's latency (Chromium), one that
// is the current time against now moved back by the latency on both sides (Firefox), none at
// all, and one from before the output started. Each must put the same context time at the
// speaker: the current time less the output's latency. Then over ten seconds of a current time
// that steps once per callback of 40 ms and stands still between, read at random moments: the
// clock must follow the steps' line (reads between steps lag it by up to a callback), and take
// a stall of the output at once.
'use strict';
const path = require('path');

let nowMs = 1000;
globalThis.performance = {now: () => nowMs, timeOrigin: 0};
const RetraceSound = require(path.join(__dirname, '../../../src/apps/web/sound.js'));

let failed = false;
function check(what, ok, detail) {
  console.log((ok ? 'ok ' : 'FAILED ') + what + (detail ? ': ' + detail : ''));
  if (!ok) failed = true;
}

function soundOn(context) {
  const sound = new RetraceSound('', '');
  sound.context = context;
  return sound;
}

const kCurrentTime = 12.5, kLatencyS = 0.0347, kTimestampAgeS = 0.006;
const contexts = {
  'a timestamp with the latency': {
    currentTime: kCurrentTime, outputLatency: kLatencyS, baseLatency: 0.0116,
    getOutputTimestamp: () => ({contextTime: kCurrentTime - kLatencyS - kTimestampAgeS,
                                performanceTime: nowMs - kTimestampAgeS * 1000}),
  },
  'a timestamp without it': {
    currentTime: kCurrentTime, outputLatency: kLatencyS, baseLatency: 0,
    getOutputTimestamp: () => ({contextTime: kCurrentTime - kLatencyS,
                                performanceTime: nowMs - kLatencyS * 1000}),
  },
  'no timestamps': {currentTime: kCurrentTime, outputLatency: kLatencyS},
  'a timestamp before the start': {
    currentTime: kCurrentTime, outputLatency: kLatencyS,
    getOutputTimestamp: () => ({contextTime: 0, performanceTime: 0}),
  },
};
for (const [what, context] of Object.entries(contexts)) {
  const errorMs = (soundOn(context).now('context') - (kCurrentTime - kLatencyS)) * 1000;
  check(what, Math.abs(errorMs) < 0.01, `${errorMs.toFixed(3)} ms off`);
}

// Callbacks every kCallbackMs of the output's time; each renders the next 40 ms of the context
// (the current time steps to their end) whose last sample is heard kLatencyS later. A stall of
// the output's time puts everything later by its length.
const kCallbackMs = 40, startMs = nowMs;
let stalledMs = 0;
const outputMs = () => nowMs - startMs - stalledMs;
const stepping = {
  outputLatency: kLatencyS,
  get currentTime() {
    return (Math.floor(outputMs() / kCallbackMs) + 1) * kCallbackMs / 1000;
  },
  getOutputTimestamp() {
    return {contextTime: this.currentTime - kLatencyS, performanceTime: nowMs - kLatencyS * 1000};
  },
};
const speakerAt = () => (outputMs() + kCallbackMs) / 1000 - kLatencyS;
const sound = soundOn(stepping);
let seed = 7, worstMs = 0;
const next = () => ((seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0) / 4294967296);
for (; nowMs < startMs + 10000; nowMs += 5 + 90 * next()) {
  const errorMs = (sound.now('context') - speakerAt()) * 1000;
  if (nowMs > startMs + 5000) worstMs = Math.max(worstMs, Math.abs(errorMs));
}
check('a current time in steps', worstMs < 2, `at most ${worstMs.toFixed(2)} ms off`);
// The output stands still for 300 ms, then goes on from where it stood.
nowMs += 300;
stalledMs = 300;
for (let i = 0; i < 3; ++i, nowMs += 20) sound.now('context');
const afterMs = (sound.now('context') - speakerAt()) * 1000;
check('a stall of the output', Math.abs(afterMs) <= kCallbackMs, `${afterMs.toFixed(2)} ms off`);
process.exit(failed ? 1 : 0);
