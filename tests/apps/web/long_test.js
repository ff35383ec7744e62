// Sound and pictures in step over a long run, in one browser, from file://: the browser plays
// into a null sink of a sound server of the test's own, whose monitor is recorded (parec) as it
// plays. Every 30 s the page is asked which of the show's samples it holds to be at the speaker
// now (the moment it draws the pictures for); the recording says when that sample was really
// played (found by matching the recorder's own sound at 48 kHz against it). The two must stay
// within 15 ms of each other all along (the pictures then neither lead nor trail the sound by
// more, however long it plays). In Firefox, whose latency the page cannot read safely, the
// pictures lead by it: there the lead must stay within 15 ms of itself.
// Usage: node long_test.js chromium|firefox PAGE.html RETRACE-RECORD [MINUTES (10)]
'use strict';

const assert = require('assert');
const path = require('path');
const {launch, startSoundServer, watchErrors} = require('./browser');
const {kNativeRate, sleep, waitFor, Recorder} = require('./page_checks');
const {kRate, wallMs, reference, record, findNear, pageClockAheadMs} = require('./played_sound');

const [kind, pageFile, recorderPath, minutesArg] = process.argv.slice(2);
const kMinutes = Number(minutesArg) || 10;
const kEveryMs = 30000;
const kToleranceMs = 15;
// The page reads the output's latency everywhere but in Firefox (see sound.js).
const kReadsLatency = kind !== 'firefox';
// The recording asks for more latency than a browser does, so that the sink runs at the one the
// browser asks for, as a sound card's would (one that asks for 5 ms makes it run at 5 ms).
const kParecLatencyMs = 200;

async function main() {
  const recorder = new Recorder(recorderPath);
  const soundServer = await startSoundServer();
  const recording = record(soundServer.socket, kParecLatencyMs);
  const browser = await launch({kind, autoplay: true, sound: soundServer.socket});
  try {
    const page = await browser.newPage();
    const errors = watchErrors(page);
    await page.goto('file://' + path.resolve(pageFile));
    await waitFor(page, (s) => s.state === 'playing' && s.clock === 'context', 'the sound', 10000);
    const playingFromMs = wallMs();
    // What the page holds to be at the speaker, and when on the page's clock; with this
    // process's clock just before and after, which give the two clocks' difference.
    const looks = [];
    const started = Date.now();
    for (let t = 5000; t <= kMinutes * 60000; t += kEveryMs) {
      await sleep(Math.max(0, started + t - Date.now()));
      const before = wallMs();
      const s = await page.evaluate(() => ({atMs: performance.timeOrigin + performance.now(),
                                            heard: window.retrace.heard(),
                                            state: window.retrace.state,
                                            underruns: window.retrace.underruns}));
      s.before = before;
      s.after = wallMs();
      assert.strictEqual(s.state, 'playing', `${kind}: the show stopped`);
      looks.push(s);
    }
    // Firefox's latency is not read, by the page nor here: a read can hang its page (sound.js).
    const latency = kReadsLatency ? await page.evaluate(() => {
      const c = window.retrace.output.context;
      const t = c.getOutputTimestamp();
      return {outputMs: c.outputLatency * 1000,
              withoutLatency: RetraceSound.leavesOutLatency(t, c.currentTime, performance.now())};
    }) : null;
    await sleep(16000);  // the sound after the last look recorded, to find it in
    recording.playing(playingFromMs, wallMs());
    assert.deepStrictEqual(errors, [], `${kind}: console errors or exceptions`);
    await browser.close();
    const played = recording.samples();
    const ref = reference(recorder, Math.ceil(kMinutes * 60 + 10));
    const pageAheadMs = pageClockAheadMs(looks);
    const lines = [];
    const offsets = [];
    for (const look of looks) {
      // The page says reference sample r is at the speaker at look.atMs; the recording says when.
      const atMs = look.atMs - pageAheadMs;
      const r = Math.round(look.heard / kNativeRate * kRate);
      const k = recording.indexAt(atMs);
      // A stretch to match: the next loud one within 15 s that matches only itself.
      const found = findNear(played, ref, r, k);
      assert(found, `${kind}: the sound at ${((look.atMs - looks[0].atMs) / 1000).toFixed(0)} s ` +
                    'was not found in the recording');
      const offsetMs = recording.playedMs(found.index) - (atMs + found.skip / kRate * 1000);
      offsets.push(offsetMs);
      lines.push(`${((look.atMs - looks[0].atMs) / 60000).toFixed(1)} min ${offsetMs.toFixed(1)}`);
    }
    const spread = Math.max(...offsets) - Math.min(...offsets);
    console.log(`${kind}, file, ${kMinutes} min: the sound played after the page's moment by ` +
                `(ms) ${lines.join(', ')}; from ${Math.min(...offsets).toFixed(1)} to ` +
                `${Math.max(...offsets).toFixed(1)}, spread ${spread.toFixed(1)} ms, ` +
                `${looks[looks.length - 1].underruns} underruns; ` +
                (latency ? `outputLatency ${latency.outputMs.toFixed(1)} ms, output timestamps ` +
                           `${latency.withoutLatency ? 'without' : 'with'} it`
                         : 'the output\'s latency not read') +
                `; the page's clock ` +
                `${pageAheadMs.toFixed(2)} ms ahead of the test's`);
    // Where the latency cannot be read, the pictures lead by it: then the lead must stay.
    assert(kReadsLatency || spread <= kToleranceMs,
           `${kind}: the lead of the pictures moved by ${spread.toFixed(1)} ms over the run ` +
           `(at most ${kToleranceMs})`);
    for (const [i, o] of offsets.entries()) {
      if (!kReadsLatency) break;
      assert(Math.abs(o) <= kToleranceMs,
             `${kind}: at ${lines[i].split(' ')[0]} min the sound played ${o.toFixed(1)} ms ` +
             `after the page's moment (at most ${kToleranceMs} either way)`);
    }
  } finally {
    await browser.close().catch(() => {});
    await recording.close();
    await soundServer.close();
    recorder.close();
  }
}

main().then(() => console.log(`long test, ${kind}: passed`), (e) => {
  console.error(`long test, ${kind}: FAILED: ${e.message}`);
  process.exit(1);
});
