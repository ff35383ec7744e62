// What a browser's audio clocks say against the sound it really played: the page from file://
// into a null sink whose monitor is recorded, as the long test does, and every 200 ms in the page
// the context's currentTime, outputLatency, baseLatency and output timestamp, and the sample the
// page holds to be at the speaker. The recording says which sample was at the speaker then; each
// way of reading the clocks is shown as how far ahead of that it puts the speaker (ms), with the
// sound server's view of the stream. A tool for finding out, not a test (nothing is asserted).
// Usage: node clocks_probe.js chromium|firefox PAGE.html RETRACE-RECORD [SECONDS (60)]
//   [PAREC_LATENCY_MS (5: the sink then runs at 5 ms; 200 leaves it to the browser)]
'use strict';

const path = require('path');
const {execFileSync} = require('child_process');
const {launch, startSoundServer} = require('./browser');
const {kNativeRate, sleep, waitFor, Recorder} = require('./page_checks');
const {kRate, wallMs, reference, record, findNear, pageClockAheadMs} = require('./played_sound');

const [kind, pageFile, recorderPath, secondsArg, parecArg] = process.argv.slice(2);
const kSeconds = Number(secondsArg) || 60;
const kParecLatencyMs = Number(parecArg) || 5;

const pactl = (socket, what) =>
  execFileSync('pactl', ['--server', 'unix:' + socket, 'list', what]).toString();
const lines = (text, pattern) =>
  text.split('\n').filter((l) => pattern.test(l)).map((l) => l.trim()).join('; ');

async function main() {
  const recorder = new Recorder(recorderPath);
  const soundServer = await startSoundServer();
  const recording = record(soundServer.socket, kParecLatencyMs);
  const browser = await launch({kind, autoplay: true, sound: soundServer.socket});
  try {
    const page = await browser.newPage();
    await page.goto('file://' + path.resolve(pageFile));
    await waitFor(page, (s) => s.state === 'playing' && s.clock === 'context', 'the sound', 10000);
    const playingFromMs = wallMs();
    await page.evaluate(() => {
      window.probe = [];
      setInterval(() => {
        const sound = window.retrace.output, c = sound.context;
        const nowMs = performance.now();
        const t = c.getOutputTimestamp ? c.getOutputTimestamp() : {};
        const heard = window.retrace.heard();
        // The pace's context time: the sample `played` was at the speaker then.
        const paceTime =
            sound.now('context', nowMs) - (heard - window.retrace.played) / kRetraceNativeRate;
        window.probe.push({atMs: performance.timeOrigin + nowMs, nowMs, currentTime: c.currentTime,
                           outputLatency: c.outputLatency, baseLatency: c.baseLatency,
                           stampContext: t.contextTime, stampMs: t.performanceTime, heard,
                           played: window.retrace.played, paceTime, rate: c.sampleRate,
                           draws: window.retrace.draws});
      }, 200);
    });
    const calls = [];
    let pulse = '';
    const started = Date.now();
    while (Date.now() - started < kSeconds * 1000) {
      const before = wallMs();
      const atMs = await page.evaluate(() => performance.timeOrigin + performance.now());
      calls.push({before, atMs, after: wallMs()});
      if (!pulse && Date.now() - started > kSeconds * 500) {
        pulse = `sink: ${lines(pactl(soundServer.socket, 'sinks'), /Latency|^\s*Sample S/)}\n` +
                `  stream: ${lines(pactl(soundServer.socket, 'sink-inputs'),
                                   /Latency|^\s*Sample S|Resample/)}`;
      }
      await sleep(1000);
    }
    const probe = await page.evaluate(() => window.probe);
    recording.playing(playingFromMs, wallMs());
    await browser.close();
    const played = recording.samples();
    const ref = reference(recorder, Math.ceil(kSeconds + 20));
    const pageAheadMs = pageClockAheadMs(calls);
    // Recording index against reference index, every 5 s, fitted by a line (Firefox's stream
    // runs at the integer part of the context's rate, 18 ppm slow).
    const pairs = [];
    for (const p of probe.filter((_, i) => i % 25 === 10)) {
      const r = Math.round(p.heard / kNativeRate * kRate);
      const k = recording.indexAt(p.atMs - pageAheadMs);
      const f = findNear(played, ref, r, k);
      if (f) pairs.push([f.index, r + f.skip]);
    }
    const n = pairs.length;
    const mk = pairs.reduce((s, [k]) => s + k, 0) / n;
    const mr = pairs.reduce((s, [, r]) => s + r, 0) / n;
    const slope = pairs.reduce((s, [k, r]) => s + (k - mk) * (r - mr), 0) /
                  pairs.reduce((s, [k]) => s + (k - mk) ** 2, 0);
    const refAt = (k) => mr + slope * (k - mk);
    const ways = {'the page': [], 'output timestamp': [], 'currentTime': [],
                  'currentTime - outputLatency': [], 'currentTime - baseLatency': []};
    const shape = {'currentTime - stamp context time': [], 'now - stamp performance time': []};
    for (const p of probe) {
      const truth = refAt(recording.indexAt(p.atMs - pageAheadMs)) / kRate * kNativeRate;
      const at = (speakerContextTime) => p.played + (speakerContextTime - p.paceTime) * kNativeRate;
      const ahead = (sample) => (sample - truth) / kNativeRate * 1000;
      ways['the page'].push(ahead(p.heard));
      if (p.stampMs) {
        ways['output timestamp'].push(ahead(at(p.stampContext + (p.nowMs - p.stampMs) / 1000)));
        shape['currentTime - stamp context time'].push((p.currentTime - p.stampContext) * 1000);
        shape['now - stamp performance time'].push(p.nowMs - p.stampMs);
      }
      ways['currentTime'].push(ahead(at(p.currentTime)));
      ways['currentTime - outputLatency'].push(ahead(at(p.currentTime - (p.outputLatency || 0))));
      ways['currentTime - baseLatency'].push(ahead(at(p.currentTime - (p.baseLatency || 0))));
      if (process.env.DUMP) {
        require('fs').appendFileSync(process.env.DUMP, JSON.stringify(
            {t: (p.atMs - probe[0].atMs) / 1000, page: ahead(p.heard), draws: p.draws,
             top: ahead(at(p.currentTime - (p.outputLatency || 0)))}) + '\n');
      }
    }
    const f = (x) => x.toFixed(1);
    const stats = (v) => !v.length ? 'none' :
        `mean ${f(v.reduce((a, b) => a + b, 0) / v.length)}, ${f(Math.min(...v))} to ` +
        `${f(Math.max(...v))}`;
    const last = probe[probe.length - 1];
    console.log(`${kind}, ${kSeconds} s, parec at ${kParecLatencyMs} ms: context at ` +
                `${last.rate} Hz, outputLatency ${f(1000 * last.outputLatency)} ms, baseLatency ` +
                `${f(1000 * last.baseLatency)} ms; the recording runs ` +
                `${f((slope - 1) * 1e6)} ppm off the reference; the page's clock ` +
                `${pageAheadMs.toFixed(2)} ms ahead`);
    console.log('  the speaker ahead of the sound really played (ms), by');
    for (const [name, v] of Object.entries(ways)) console.log(`    ${name}: ${stats(v)}`);
    for (const [name, v] of Object.entries(shape)) console.log(`  ${name} (ms): ${stats(v)}`);
    console.log('  ' + pulse);
  } finally {
    await browser.close().catch(() => {});
    await recording.close();
    await soundServer.close();
    recorder.close();
  }
}

main().catch((e) => {
  console.error(`clocks probe, ${kind}: FAILED: ${e.stack}`);
  process.exit(1);
});
