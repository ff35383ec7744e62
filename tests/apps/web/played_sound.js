// The sound as the browser played it and as the recorder makes it, for the tests that hold the
// page's pictures to its sound (long_test.js, clocks_probe.js): the null sink's monitor recorded
// with parec as it plays, the moment each of its samples was played, the recorder's sound at
// the same rate, and where a stretch of the one is found in the other.
'use strict';

const fs = require('fs');
const path = require('path');
const {performance} = require('perf_hooks');
const {spawn} = require('child_process');

const kRate = 48000;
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

// The null sink's monitor, recorded as it plays (parec asking for `latencyMs`): the samples, and
// for each chunk the moment it came. The null sink hands each block it renders to the monitor at
// once, as the block's first sample is played by the sink's own clock (where the sound server's
// own stream times put it, to within 0.3 ms); so the earliest arrivals, against the first sample
// of each chunk, say when a sample was played. (Against a chunk's last sample they would put
// every sample a chunk's length early: 3 ms with parec at 5 ms, 12 at 20, 70 at 200.)
function record(socket, latencyMs) {
  const parec = spawn('parec', ['--server', 'unix:' + socket, '--device=retrace_null.monitor',
                                '--format=s16le', `--rate=${kRate}`, '--channels=1',
                                `--latency-msec=${latencyMs}`, '--raw'],
                      {stdio: ['ignore', 'pipe', 'pipe']});
  const chunks = [];
  const arrivals = [];  // [samples before the chunk, wall ms]
  let total = 0, rest = null, playingFromMs = -Infinity, playingToMs = Infinity;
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
    // Only what came between these wall times counts for playedMs: the sink renders in blocks
    // of the latency asked of it, which is the recording's own 200 ms before the browser plays
    // and after, and a block rendered ahead of its time would make every sample near it early.
    playing(fromMs, toMs) {
      playingFromMs = fromMs;
      playingToMs = toMs;
    },
    // The wall time sample `k` of the recording was played: the earliest arrivals around it.
    playedMs(k) {
      let best = Infinity;
      for (const [n, ms] of arrivals) {
        if (Math.abs(n - k) > 10 * kRate || ms < playingFromMs || ms > playingToMs) continue;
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

// How well the reference's window from `r` matches itself elsewhere within the search (1 ms and
// more away, every fourth sample): near 1 where a held note repeats its wave, so that a match
// could land a period or two off (the tune holds notes long; many windows match themselves 0.95
// and more a few milliseconds away). A window to match should stay well below.
function selfMatch(ref, r) {
  let energy = 0;
  for (let i = 0; i < kWindow; ++i) energy += ref[r + i] * ref[r + i];
  let most = -Infinity;
  for (let lag = -kSearch; lag <= kSearch; lag += 4) {
    if (Math.abs(lag) < kRate / 1000 || r + lag < 0 || r + lag + kWindow > ref.length) continue;
    let dot = 0, power = 0;
    for (let i = 0; i < kWindow; ++i) {
      const x = ref[r + lag + i];
      dot += x * ref[r + i];
      power += x * x;
    }
    most = Math.max(most, dot / Math.sqrt(energy * power + 1e-12));
  }
  return most;
}

// Where the recording has the sound of the reference's sample `r`, starting near recording index
// `k`: the first window from there (in steps of a window, up to `seconds` on: the tune holds its
// notes for up to 8 s) that is loud, matches itself nowhere else and is found in the recording;
// null if none is.
function findNear(recording, ref, r, k, seconds = 15) {
  for (let skip = 0; skip < seconds * kRate; skip += kWindow) {
    if (r + skip + kSearch + kWindow > ref.length) break;
    if (k + skip + kSearch + kWindow > recording.length) break;
    let energy = 0;
    for (let i = 0; i < kWindow; ++i) energy += ref[r + skip + i] * ref[r + skip + i];
    if (Math.sqrt(energy / kWindow) <= 0.01 || selfMatch(ref, r + skip) >= 0.8) continue;
    const f = find(recording, ref, r + skip, k + skip);
    if (f.score > 0.9) return {...f, skip};
  }
  return null;
}

// The page's clock less this process's (both the wall's, from origins taken apart), from calls
// that read the page's `atMs` between this process's `before` and `after`: the quickest few.
function pageClockAheadMs(calls) {
  const quickest = [...calls].sort((a, b) => (a.after - a.before) - (b.after - b.before));
  const differences = quickest.slice(0, 5).map((c) => c.atMs - (c.before + c.after) / 2).sort();
  return differences[Math.floor(differences.length / 2)];
}

module.exports = {kRate, kWindow, wallMs, reference, record, find, findNear, pageClockAheadMs};
