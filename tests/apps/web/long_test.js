// Sound and pictures in step over a long run, in one browser, from file://: the browser plays
// into a null sink of a sound server of the test's own, whose monitor is recorded (parec) as it
// plays. Every 30 s the page is asked which of the show's samples it holds to be at the speaker
// now (the moment it draws the pictures for); the recording says when that sample was really
// played (found by matching the recorder's own sound at 48 kHz against it). The two must stay
// within 15 ms of each other all along (the pictures then neither lead nor trail the sound by
// more, however long it plays).
// Usage: node long_test.js chromium|firefox PAGE.html RETRACE-RECORD [MINUTES (10)]
'use strict';

const assert = require('assert');
const fs = require('fs');
const path = require('path');
const {performance} = require('perf_hooks');
const {spawn} = require('child_process');
const {launch, startSoundServer, watchErrors} = require('./browser');
const {kNativeRate, sleep, waitFor, Recorder} = require('./page_checks');

const [kind, pageFile, recorderPath, minutesArg] = process.argv.slice(2);
const kMinutes = Number(minutesArg) || 10;
const kRate = 48000;
const kEveryMs = 30000;
const kToleranceMs = 15;
const kWindow = kRate / 5;  // 200 ms of sound matched
const kSearch = kRate / 4;  // within 250 ms of where the page says it is

const wallMs = () => performance.timeOrigin + performance.now();

// The recorder's sound at 48 kHz, as floats.
function reference(recorder, seconds) {
  const wav = path.join(recorder.work, 'long.wav');
  recorder.run(['--seconds', String(seconds), '--wav', wav]);
  const bytes = fs.readFileSync(wav);
  fs.rmSync(wav);
  let at = 12;
  while (bytes.toString('ascii', at, at + 4) !== 'data') at += 8 + bytes.readUInt32LE(at + 4);
  const channels = bytes.readUInt16LE(22);
  const n = Math.floor(bytes.readUInt32LE(at + 4) / (2 * channels));
  const out = new Float32Array(n);
  for (let i = 0; i < n; ++i) out[i] = bytes.readInt16LE(at + 8 + 2 * channels * i) / 32768;
  return out;
}

// The null sink's monitor, recorded as it plays: the samples, and for each chunk the moment it
// came. The null sink hands each block it renders to the monitor at once, at the moment the
// block's first sample is played by the sink's own clock (the moment the sound server's own
// stream times say, to within a millisecond); so the earliest arrivals, against the first
// sample of each chunk, say when a sample was played. (Against a chunk's last sample they would
// put every sample a chunk's length early: 3 ms with the 5 ms asked for here, 12 with 20.)
function record(socket) {
  const parec = spawn('parec', ['--server', 'unix:' + socket, '--device=retrace_null.monitor',
                                '--format=s16le', `--rate=${kRate}`, '--channels=1',
                                '--latency-msec=5', '--raw'], {stdio: ['ignore', 'pipe', 'pipe']});
  const chunks = [];
  const arrivals = [];  // [samples before the chunk, wall ms]
  let total = 0, rest = null;
  parec.stdout.on('data', (data) => {
    const now = wallMs();
    if (rest) data = Buffer.concat([rest, data]);
    const whole = data.length & ~1;
    rest = whole < data.length ? data.subarray(whole) : null;
    const samples = new Int16Array(data.buffer.slice(data.byteOffset, data.byteOffset + whole));
    chunks.push(samples);
    arrivals.push([total, now]);
    total += samples.length;
  });
  let log = '';
  parec.stderr.on('data', (d) => { log += d; });
  const exited = new Promise((resolve) => parec.on('exit', resolve));
  return {
    samples() {
      const out = new Float32Array(total);
      let at = 0;
      for (const c of chunks) {
        for (let i = 0; i < c.length; ++i) out[at + i] = c[i] / 32768;
        at += c.length;
      }
      return out;
    },
    // The wall time sample `k` of the recording was played: the earliest arrivals around it.
    playedMs(k) {
      let best = Infinity;
      for (const [n, ms] of arrivals) {
        if (Math.abs(n - k) > 10 * kRate) continue;
        best = Math.min(best, ms - n / kRate * 1000);
      }
      return best + k / kRate * 1000;
    },
    // The recording's sample playing at wall time `ms`.
    indexAt(ms) {
      let k = 0;
      for (let i = 0; i < 3; ++i) k = Math.round(k + (ms - this.playedMs(k)) * kRate / 1000);
      return k;
    },
    async close() {
      parec.kill('SIGTERM');
      await exited;
    },
    log: () => log,
  };
}

// Where in `recording` the reference's window from `r` best matches, near `k`; with its match.
function find(recording, ref, r, k) {
  let energy = 0;
  for (let i = 0; i < kWindow; ++i) energy += ref[r + i] * ref[r + i];
  let best = {lag: 0, score: -Infinity};
  for (let lag = -kSearch; lag <= kSearch; ++lag) {
    const from = k + lag;
    if (from < 0 || from + kWindow > recording.length) continue;
    let dot = 0, power = 0;
    for (let i = 0; i < kWindow; ++i) {
      const x = recording[from + i];
      dot += x * ref[r + i];
      power += x * x;
    }
    const score = dot / Math.sqrt(energy * power + 1e-12);
    if (score > best.score) best = {lag, score};
  }
  return {index: k + best.lag, score: best.score, loud: Math.sqrt(energy / kWindow)};
}

async function main() {
  const recorder = new Recorder(recorderPath);
  const soundServer = await startSoundServer();
  const recording = record(soundServer.socket);
  const browser = await launch({kind, autoplay: true, sound: soundServer.socket});
  try {
    const page = await browser.newPage();
    const errors = watchErrors(page);
    await page.goto('file://' + path.resolve(pageFile));
    await waitFor(page, (s) => s.state === 'playing' && s.clock === 'context', 'the sound', 10000);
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
    const latency = await page.evaluate(() => {
      const c = window.retrace.output.context;
      const t = c.getOutputTimestamp();
      return {outputMs: c.outputLatency * 1000,
              withoutLatency: RetraceSound.leavesOutLatency(t, c.currentTime, performance.now())};
    });
    await sleep(1000);
    assert.deepStrictEqual(errors, [], `${kind}: console errors or exceptions`);
    await browser.close();
    const played = recording.samples();
    const ref = reference(recorder, Math.ceil(kMinutes * 60 + 10));
    // Both clocks are the wall's, from origins taken apart: their difference, from the quickest
    // calls (the page read its clock between `before` and `after`).
    const quickest = [...looks].sort((a, b) => (a.after - a.before) - (b.after - b.before));
    const differences = quickest.slice(0, 5).map((l) => l.atMs - (l.before + l.after) / 2).sort();
    const pageAheadMs = differences[Math.floor(differences.length / 2)];
    const lines = [];
    const offsets = [];
    for (const look of looks) {
      // The page says reference sample r is at the speaker at look.atMs; the recording says when.
      const atMs = look.atMs - pageAheadMs;
      const r = Math.round(look.heard / kNativeRate * kRate);
      const k = recording.indexAt(atMs);
      // A loud stretch to match: the next within two seconds.
      let found = null;
      for (let skip = 0; skip < 2 * kRate && !found; skip += kWindow) {
        const f = find(played, ref, r + skip, k + skip);
        if (f.loud > 0.01 && f.score > 0.9) found = {...f, skip};
      }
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
                `${looks[looks.length - 1].underruns} underruns; outputLatency ` +
                `${latency.outputMs.toFixed(1)} ms, output timestamps ` +
                `${latency.withoutLatency ? 'without' : 'with'} it; the page's clock ` +
                `${pageAheadMs.toFixed(2)} ms ahead of the test's`);
    for (const [i, o] of offsets.entries()) {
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
