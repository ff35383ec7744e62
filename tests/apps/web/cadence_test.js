// The page's frame cadence (src/apps/web/cadence.js) on a controlled clock, in Node: animation
// frames at 60, 120 and 144 Hz, the speaker's moment off by up to 3 ms each time and its clock
// 0.05 % off the display's, frames every retrace. At 60 Hz 1 frame in 7 is left out, never two in
// a row, none shown twice; at 120 and 144 Hz each frame stays for 1 or 2, or 2 or 3 refreshes,
// and any 7 frames in a row for the same number of refreshes within one.
'use strict';
const path = require('path');
const RetraceCadence = require(path.join(__dirname, '../../../src/apps/web/cadence.js'));

let failed = false;
function check(what, ok, detail) {
  console.log((ok ? 'ok ' : 'FAILED ') + what + (detail ? ': ' + detail : ''));
  if (!ok) failed = true;
}

// A small deterministic generator, for the wobble.
function random(seed) {
  let s = seed >>> 0;
  return () => ((s = (s * 1664525 + 1013904223) >>> 0) / 4294967296);
}

for (const hz of [60, 120, 144]) {
  for (let seed = 1; seed <= 5; ++seed) {
    const next = random(seed);
    const cadence = new RetraceCadence();
    const refreshNs = 1e9 / hz;
    const counts = new Map();  // frame -> refreshes shown
    let shown = 0, leftOutInARow = 0, mostLeftOut = 0, leftOut = 0, frames = 0;
    for (let k = 0; k < hz * 30; ++k) {
      const t = 5e9 + k * refreshNs;  // the animation frame's timestamp
      const heard = (t - 5e9) * 1.0005 + 40e6 + (next() - 0.5) * 6e6;
      const frame = cadence.frameFor(t, heard);
      if (k < hz) {  // the first second, while the place settles
        shown = frame;
        continue;
      }
      if (frame > shown) {
        const skipped = frame - shown - 1;
        leftOut += skipped;
        frames += frame - shown;
        leftOutInARow = skipped;
        mostLeftOut = Math.max(mostLeftOut, leftOutInARow);
        shown = frame;
      }
      counts.set(frame, (counts.get(frame) || 0) + 1);
    }
    const what = hz + ' Hz, seed ' + seed;
    const list = [...counts.values()].slice(1, -1);
    if (hz === 60) {
      check(what + ': 1 in 7 left out', Math.abs(leftOut / frames - (1 - 60 / 70.086)) < 0.005,
            (leftOut / frames).toFixed(4));
      check(what + ': never two in a row', mostLeftOut === 1);
      check(what + ': none twice', Math.max(...list) === 1);
    } else {
      const fewest = hz === 120 ? 1 : 2;
      check(what + ': none left out', leftOut === 0, String(leftOut));
      check(what + ': ' + fewest + ' or ' + (fewest + 1) + ' refreshes each',
            Math.min(...list) === fewest && Math.max(...list) === fewest + 1);
      const perFrame = hz / 70.086;
      let worst = 0;
      for (let i = 0; i + 7 <= list.length; ++i) {
        let sum = 0;
        for (let j = i; j < i + 7; ++j) sum += list[j];
        worst = Math.max(worst, Math.abs(sum - 7 * perFrame));
      }
      check(what + ': a fixed pattern', worst < 1, worst.toFixed(3));
    }
  }
}
process.exit(failed ? 1 : 0);
