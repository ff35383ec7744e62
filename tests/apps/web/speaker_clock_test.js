// The page's speaker clock (src/apps/web/sound.js) in Node, on contexts that report their
// output as the browsers do: a timestamp that carries the output's latency (Chromium), one that
// is the current time against now moved back by the latency on both sides (Firefox), none at
// all, and one from before the output started. Each must put the same context time at the
// speaker: the current time less the output's latency.
'use strict';
const path = require('path');
const {performance} = require('perf_hooks');
const RetraceSound = require(path.join(__dirname, '../../../src/apps/web/sound.js'));

let failed = false;
function check(what, ok, detail) {
  console.log((ok ? 'ok ' : 'FAILED ') + what + (detail ? ': ' + detail : ''));
  if (!ok) failed = true;
}

const kCurrentTime = 12.5, kLatencyS = 0.0347, kTimestampAgeS = 0.006;
const contexts = {
  'a timestamp with the latency': {
    currentTime: kCurrentTime, outputLatency: kLatencyS, baseLatency: 0.0116,
    getOutputTimestamp: () => ({contextTime: kCurrentTime - kLatencyS - kTimestampAgeS,
                                performanceTime: performance.now() - kTimestampAgeS * 1000}),
  },
  'a timestamp without it': {
    currentTime: kCurrentTime, outputLatency: kLatencyS, baseLatency: 0,
    getOutputTimestamp: () => ({contextTime: kCurrentTime - kLatencyS,
                                performanceTime: performance.now() - kLatencyS * 1000}),
  },
  'no timestamps': {currentTime: kCurrentTime, outputLatency: kLatencyS},
  'a timestamp before the start': {
    currentTime: kCurrentTime, outputLatency: kLatencyS,
    getOutputTimestamp: () => ({contextTime: 0, performanceTime: 0}),
  },
};
for (const [what, context] of Object.entries(contexts)) {
  const sound = new RetraceSound('', '');
  sound.context = context;
  const atMs = performance.now();
  const errorMs = (sound.now('context', atMs) - (kCurrentTime - kLatencyS)) * 1000;
  check(what, Math.abs(errorMs) < 0.5, `${errorMs.toFixed(3)} ms off`);
}
process.exit(failed ? 1 : 0);
