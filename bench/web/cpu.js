// CPU use of the page in headless chromium or firefox-esr (with a sound server of its own, a
// null sink, as the page tests have), all of the browser's processes together, as % of one
// core, beside the floors it stands on: reference pages of this script's own that redraw a 320
// x 200 canvas scaled the same way as often as the show changes its picture (no show, no chip),
// without and with a tone played through a worklet at the chip's rate with the page's reports;
// and that tone alone in a hidden tab (what a hidden page may cost at most). Each figure is the
// least of three rounds (a shared machine only ever adds); the page's worker's own CPU (its
// thread, from /proc) is shown apart. Then the page on a 1600 x 1200 window in the CRT look,
// drawn by WebGL (in Chromium SwiftShader's, on the CPU like everything here) and by the CPU on
// a 2D canvas (?webgl=off), and in sharp pixels, side by side (`looks`: only these).
// Usage: node cpu.js PAGE.html [SECONDS] [chromium|firefox] [looks]
'use strict';

const fs = require('fs');
const path = require('path');
const {launch, serve, startSoundServer} = require(path.join(__dirname,
                                                          '../../tests/apps/web/browser'));

const [pageFile, secondsArg, kindArg, only] = process.argv.slice(2);
const seconds = Number(secondsArg) || 30;
const kind = kindArg || 'chromium';
let soundSocket = null;  // firefox's sound server
const ticksPerSecond = 100;  // USER_HZ on Linux
const kRounds = 3;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// utime + stime of every process under `root` (inclusive), by pid.
function treeTicks(root) {
  const parent = {}, ticks = {};
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent[entry] = fields[1];
      ticks[entry] = Number(fields[11]) + Number(fields[12]);
    } catch (e) {
      // gone meanwhile
    }
  }
  const result = {};
  for (const pid of Object.keys(ticks)) {
    for (let p = pid; p && p !== '0' && p !== '1'; p = parent[p]) {
      if (p === String(root)) {
        result[pid] = ticks[pid];
        break;
      }
    }
  }
  return result;
}

// utime + stime of every dedicated worker's thread under `root`, by the browser's name for them.
const kWorkerThread = {chromium: /DedicatedWorker/, firefox: /DOM Worker/}[kind];
function workerTicks(root) {
  let ticks = 0;
  for (const pid of Object.keys(treeTicks(root))) {
    let tasks = [];
    try {
      tasks = fs.readdirSync(`/proc/${pid}/task`);
    } catch (e) {
      continue;
    }
    for (const tid of tasks) {
      try {
        const name = fs.readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8');
        if (!kWorkerThread.test(name)) continue;
        const stat = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        ticks += Number(fields[11]) + Number(fields[12]);
      } catch (e) {
        // gone meanwhile
      }
    }
  }
  return ticks;
}

// The browser's CPU over `seconds`, as % of one core, and its workers' part of it.
async function measure(browser) {
  const pid = browser.process().pid;
  const before = treeTicks(pid);
  const workerBefore = workerTicks(pid);
  await sleep(seconds * 1000);
  const after = treeTicks(pid);
  const workerAfter = workerTicks(pid);
  let used = 0;
  for (const [p, t] of Object.entries(after)) used += t - (before[p] || 0);
  const percent = (ticks) => 100 * ticks / ticksPerSecond / seconds;
  return {cpu: percent(used), worker: percent(workerAfter - workerBefore)};
}

// The reference: the page's own drawing path (see picture.js) on a changing 320 x 200 frame,
// `rate` times a second, at each display refresh that is due one.
const referencePage = (rate, withSound) => `<!DOCTYPE html><html><head><link rel="icon" href="data:,">
<style>html,body{margin:0;height:100%;background:#000;overflow:hidden}
canvas{position:absolute;display:block}</style></head><body><canvas id="c"></canvas><script>
const c = document.getElementById('c'), ctx = c.getContext('2d', {alpha: false});
const frame = document.createElement('canvas'); frame.width = 320; frame.height = 200;
const fctx = frame.getContext('2d', {alpha: false});
const pre = document.createElement('canvas');
const r = devicePixelRatio || 1, ww = Math.round(innerWidth * r), wh = Math.round(innerHeight * r);
let w = Math.min(ww, Math.floor(wh * 4 / 3)), h = Math.floor(w * 3 / 4);
const k = Math.min(Math.floor(ww / 320), Math.floor(wh / 240));
if (k >= 1 && k * 320 >= 0.8 * w) { w = k * 320; h = k * 240; }
c.width = w; c.height = h;
c.style.left = (ww - w) / 2 / r + 'px'; c.style.top = (wh - h) / 2 / r + 'px';
c.style.width = w / r + 'px'; c.style.height = h / r + 'px';
pre.width = Math.ceil(w / 320) * 320; pre.height = Math.ceil(h / 200) * 200;
const pctx = pre.getContext('2d', {alpha: false}); pctx.imageSmoothingEnabled = false;
ctx.imageSmoothingEnabled = true; ctx.imageSmoothingQuality = 'low';
const rgba = new Uint8ClampedArray(320 * 200 * 4);
let drawn = 0; const start = performance.now();
function tick(now) {
  requestAnimationFrame(tick);
  if (drawn >= (now - start) / 1000 * ${rate}) return;
  ++drawn;
  for (let i = 0; i < rgba.length; i += 4) {
    rgba[i] = (i >> 2) + drawn; rgba[i + 1] = i >> 10; rgba[i + 2] = drawn * 3; rgba[i + 3] = 255;
  }
  fctx.putImageData(new ImageData(rgba, 320, 200), 0, 0);
  pctx.drawImage(frame, 0, 0, pre.width, pre.height);
  ctx.drawImage(pre, 0, 0, w, h);
}
requestAnimationFrame(tick);
</script>${withSound ? quietSound : ''}</body></html>`;

// A quiet tone at the chip's rate through a worklet that reports every 32 render quanta, as the
// page's does.
const quietSound = `<script>
const source = "registerProcessor('quiet', class extends AudioWorkletProcessor {" +
  "constructor() { super(); this.n = 0; this.phase = 0; }" +
  "process(i, o) { const out = o[0][0];" +
  " for (let k = 0; k < out.length; ++k) out[k] = 0.1 * Math.sin(this.phase += 0.0553);" +
  " if (++this.n % 32 === 0) this.port.postMessage(this.n); return true; } });";
(async () => {
  const context = new AudioContext({sampleRate: 3579545 / 72, latencyHint: 'interactive'});
  await context.audioWorklet.addModule('data:text/javascript,' + encodeURIComponent(source));
  const node = new AudioWorkletNode(context, 'quiet', {numberOfInputs: 0, outputChannelCount: [1]});
  node.port.onmessage = () => {};
  node.connect(context.destination);
  // Firefox's context may take a second or two to start.
  const started = () => { window.toneStarted = context.state === 'running'; };
  context.onstatechange = started;
  started();
})();
</script>`;
const soundPage = `<!DOCTYPE html><html><head><link rel="icon" href="data:,"></head><body>
${quietSound}</body></html>`;

async function run(url, {hide = false, settle_ms = 3000, tone = false, width = 960,
                         height = 720} = {}) {
  const browser = await launch({kind, autoplay: true, width, height, sound: soundSocket});
  try {
    const page = await browser.newPage();
    await page.goto(url);
    if (hide) {
      const other = await browser.newPage();
      await other.bringToFront();
      const state = await page.evaluate(() => document.visibilityState);
      if (state !== 'hidden') throw new Error('the page could not be hidden: ' + state);
    }
    await sleep(settle_ms);
    if (tone && !await page.evaluate(() => window.toneStarted)) throw new Error('no tone: ' + url);
    const look = () => page.evaluate(() => window.retrace && {
      draws: window.retrace.draws, state: window.retrace.state, underruns: window.retrace.underruns,
      drawMs: window.retrace.drawMs, leadMs: window.retrace.leadMs,
      outputMs: 1000 * (window.retrace.output.context.outputLatency ||
                        window.retrace.output.context.baseLatency || 0)});
    const before = await look();
    const {cpu, worker} = await measure(browser);
    const status = await look();
    if (status && status.state !== 'playing') throw new Error('the show stopped: ' + status.state);
    const drawing = await page.evaluate(() => window.retrace && window.retrace.picture.drawing);
    // The page's drawing on its main thread, as % of one core.
    const draw = status ? (status.drawMs - before.drawMs) / seconds / 10 : 0;
    return {cpu, worker, drawRate: status ? (status.draws - before.draws) / seconds : 0, status,
            draw, drawing};
  } finally {
    await browser.close();
  }
}

// Everything of ours but the canvas, back to back in a worker of its own: the page's module runs
// `seconds` of the show in the steps the page's worker takes (a report every 82.4 ms), with its
// sound rendered and handed to a port and every new picture converted and copied out, as there.
async function backToBack(url) {
  const browser = await launch({kind, autoplay: false, sound: soundSocket});
  try {
    const page = await browser.newPage();
    await page.goto(url);
    await sleep(1500);  // the page's own still is made
    return await page.evaluate((seconds) => new Promise(async (resolve, reject) => {
      const driver = `(async () => {
        let wake = null, pictures = 0;
        const wasm = await new Promise((got) => { self.onmessage = (e) => got(e.data); });
        const m = await RetraceModule({onShowWaits: (w) => { wake = w; }, onPicture: () => {},
                                       wasmBinary: wasm});
        m.onShowWaits = (w) => { wake = w; };
        m.onPicture = () => {
          const at = m._retrace_rgba();
          new Uint8ClampedArray(m.HEAPU8.buffer, at, 320 * 200 * 4).slice();
          ++pictures;
        };
        m._retrace_want_frames(1);
        m.ccall('retrace_run', 'number', ['number', 'number'], [1, 0], {async: true});
        const port = new MessageChannel().port1;
        const stepNs = 32 * 128 * 72 / 3579545 * 1e9;
        const start = performance.now();
        for (let t = stepNs; t < ${seconds} * 1e9; t += stepNs) {
          m._retrace_allow(t + 220e6);
          const w = wake;
          wake = null;
          w();
          const n = m._retrace_render_sound();
          const at = m._retrace_sound_data() >> 1;
          const copy = m.HEAP16.slice(at, at + n);
          port.postMessage(copy, [copy.buffer]);
        }
        postMessage({share: (performance.now() - start) / ${seconds} / 10,
                     pictures: pictures / ${seconds}});
      })();`;
      const module = new TextDecoder().decode(await retraceUnpack('retrace-module-js'));
      const source = module + '\n' + driver;
      const worker = new Worker(URL.createObjectURL(new Blob([source])));
      const wasm = await retraceUnpack('retrace-module-wasm');
      worker.postMessage(wasm, [wasm.buffer]);
      worker.onmessage = (e) => resolve(e.data);
      worker.onerror = (e) => reject(new Error(e.message));
    }), seconds);
  } finally {
    await browser.close();
  }
}

// The least of each figure over the rounds (and the most underruns).
function least(rounds) {
  const best = {...rounds[0]};
  for (const r of rounds) {
    for (const key of ['cpu', 'worker', 'draw']) best[key] = Math.min(best[key], r[key]);
    if (r.status && r.status.underruns > best.status.underruns) best.status = r.status;
  }
  return best;
}

// The page at 1600 x 1200 in its looks: crt by WebGL (asked for: here it renders in software),
// crt as the page chooses (by the CPU here), sharp.
async function looks(server, f, all, underruns, rounds) {
  const large = {width: 1600, height: 1200};
  const runs = {gl: '?look=crt&webgl=on', cpu: '?look=crt', sharp: '?look=sharp'};
  for (let round = 0; round < kRounds; ++round) {
    for (const [key, query] of Object.entries(runs)) {
      (rounds[key] = rounds[key] || []).push(await run(server.url + query, large));
    }
  }
  const [gl, cpu, sharp] = ['gl', 'cpu', 'sharp'].map((k) => least(rounds[k]));
  // Headless Chromium always has SwiftShader's WebGL; another browser may have none here.
  if (gl.drawing !== 'webgl2' && kind === 'chromium') {
    throw new Error('the crt look was not drawn by WebGL here');
  }
  const chosen = cpu.drawing === 'webgl2' ? 'WebGL' : 'the CPU';
  const line = (what, k, r) => console.log(`page at 1600x1200, ${what}: ${f(r.cpu)}% [${all(k)}] ` +
      `(drawing on the page's thread ${f(r.draw)}%, ${f(r.drawRate)} pictures a second, ` +
      `${underruns(k)} underruns)`);
  line('crt by WebGL (?look=crt&webgl=on)', 'gl', gl);
  line(`crt by ${chosen} (?look=crt)`, 'cpu', cpu);
  line('sharp (?look=sharp)', 'sharp', sharp);
  console.log(`  crt above sharp: by WebGL ${f(gl.cpu - sharp.cpu)} points, by ${chosen} as the ` +
              `page chose ${f(cpu.cpu - sharp.cpu)} points (goal: at most 1)`);
}

async function main() {
  // The reference pages come from the same server: a worklet needs a secure context, which a
  // data: URL is not.
  const pages = {};
  const server = await serve(pageFile, pages);
  const soundServer = kind === 'firefox' ? await startSoundServer() : null;
  soundSocket = soundServer && soundServer.socket;
  const rounds = {};
  const f = (x) => x.toFixed(1);
  const all = (k) => rounds[k].map((r) => f(r.cpu)).join(', ');
  const underruns = (k) => rounds[k].reduce((n, r) => n + r.status.underruns, 0);
  try {
    if (only === 'looks') {
      console.log(`${kind}: the least of ${kRounds} rounds of ${seconds} s each (every round in ` +
                  'brackets):');
      await looks(server, f, all, underruns, rounds);
      return;
    }
    const ours = await backToBack(server.url);
    Object.assign(rounds, {visible: [], drawing: [], floor: [], hidden: [], sound: []});
    for (let round = 0; round < kRounds; ++round) {
      const visible = await run(server.url);
      rounds.visible.push(visible);
      if (round === 0) {
        pages['drawing.html'] = referencePage(visible.drawRate, false);
        pages['drawing-sound.html'] = referencePage(visible.drawRate, true);
        pages['sound.html'] = soundPage;
      }
      rounds.drawing.push(await run(server.base + 'drawing.html'));
      rounds.floor.push(await run(server.base + 'drawing-sound.html', {tone: true}));
      rounds.hidden.push(await run(server.url, {hide: true}));
      rounds.sound.push(await run(server.base + 'sound.html', {hide: true, tone: true}));
    }
    const [visible, drawing, floor, hidden, sound] =
        ['visible', 'drawing', 'floor', 'hidden', 'sound'].map((k) => least(rounds[k]));
    console.log(`${kind}: the least of ${kRounds} rounds of ${seconds} s each (every round in ` +
                'brackets):');
    console.log(`page, visible:      ${f(visible.cpu)}% of one core [${all('visible')}] ` +
                `(${f(visible.drawRate)} pictures a second, ${underruns('visible')} underruns)`);
    console.log(`  of which its worker (the show, the chip, the hand-over): ${f(visible.worker)}%; ` +
                `drawing on the page's thread: ${f(visible.draw)}% (wall-clock time)`);
    console.log(`  the show's clock ahead of the speaker: ${f(visible.status.leadMs)} ms ` +
                `(of which the output's own latency: ${f(visible.status.outputMs)} ms)`);
    console.log(`reference, drawing: ${f(drawing.cpu)}% [${all('drawing')}] (the same drawing as ` +
                'often, nothing else)');
    console.log(`reference, drawing and a tone through a worklet: ${f(floor.cpu)}% [${all('floor')}]`);
    console.log(`  the page above the drawing: ${f(visible.cpu - drawing.cpu)} points; ` +
                `above drawing and sound: ${f(visible.cpu - floor.cpu)} points (goal: at most 2)`);
    console.log(`ours back to back in a worker (show, chip, hand-over, ${f(ours.pictures)} ` +
                `pictures a second converted): ${f(ours.share)}% of one core`);
    console.log(`page, hidden:       ${f(hidden.cpu)}% [${all('hidden')}] (${underruns('hidden')} ` +
                `underruns; its worker ${f(hidden.worker)}%)`);
    console.log(`a tone through a worklet, hidden: ${f(sound.cpu)}% [${all('sound')}]`);
    console.log(`  the hidden page above it: ${f(hidden.cpu - sound.cpu)} points`);
    await looks(server, f, all, underruns, rounds);
  } finally {
    await server.close();
    if (soundServer) await soundServer.close();
  }
}

if (require.main === module) {
  main().catch((e) => {
    console.error('cpu.js: ' + e.message);
    process.exit(1);
  });
}
module.exports = {referencePage, soundPage};
