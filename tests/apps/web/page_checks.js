// What the page tests share: waiting on the page's state, the recorder's frames, samples and end
// for the same keys, and the checks against them.
'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {execFileSync, spawnSync} = require('child_process');

const kNativeRate = 3579545 / 72;
// The first page stands complete from retrace 482; its hold ends at 994.
const kHoldFirst = 500, kHoldLast = 950;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const seconds = (ns) => (ns / 1e9).toFixed(9);

// The page's state, as far as the tests look at it.
const look = (page) => page.evaluate(() => window.retrace && {
  state: window.retrace.state, shownRetrace: window.retrace.shownRetrace,
  captured: window.retrace.captured, sound: window.retrace.sound, played: window.retrace.played,
  heard: window.retrace.heard(),
  clock: window.retrace.clock, underruns: window.retrace.underruns,
  gapSamples: window.retrace.gapSamples, draws: window.retrace.draws,
  hidden: document.hidden,
  note: document.getElementById('note').hidden ? '' : document.getElementById('note').textContent,
  title: document.title, maker: window.retrace.maker || null,
});

async function waitFor(page, test, what, timeout_ms = 30000) {
  const start = Date.now();
  for (;;) {
    let status;
    try {
      status = await look(page);
    } catch (e) {
      e.message = `while waiting for ${what}: ${e.message}`;
      throw e;
    }
    if (status && test(status)) return status;
    if (Date.now() - start > timeout_ms) {
      throw new Error(`timed out waiting for ${what}: ${JSON.stringify(status)}`);
    }
    await sleep(50);
  }
}

// The recorder (build/default's retrace-record), in a temporary directory removed by close();
// `extra` goes before every run's arguments (['--intro', DIR] for an intro of the tests' own).
class Recorder {
  constructor(program, extra = []) {
    this.program = program;
    this.extra = extra;
    this.work = fs.mkdtempSync(path.join(os.tmpdir(), 'retrace-page-test-'));
  }

  close() {
    fs.rmSync(this.work, {recursive: true, force: true});
  }

  // Runs it; a run cut off by --seconds ends as a break would (exit code 255).
  run(args) {
    args = [...this.extra, ...args];
    const run = spawnSync(this.program, args, {encoding: 'utf8'});
    if (run.error || (run.status !== 0 && run.status !== 255)) {
      throw new Error(`${this.program} ${args.join(' ')}: ${run.error || run.stderr}`);
    }
    return run;
  }

  // Its frame N as RGB bytes.
  frame(n) {
    const png = path.join(this.work, `frame-${n}.png`);
    this.run(['--seconds', String(Math.ceil(n / 70) + 1), '--frame', `${n}=${png}`]);
    return execFileSync('convert', [png, '-depth', '8', 'rgb:-']);
  }

  // Its first `count` samples at the chip's rate.
  samples(count) {
    const wav = path.join(this.work, 'native.wav');
    this.run(['--seconds', String(Math.ceil(count / kNativeRate) + 1), '--native', '--wav', wav]);
    const bytes = fs.readFileSync(wav);
    let at = 12;
    while (bytes.toString('ascii', at, at + 4) !== 'data') at += 8 + bytes.readUInt32LE(at + 4);
    const data = bytes.subarray(at + 8, at + 8 + bytes.readUInt32LE(at + 4));
    return new Int16Array(data.buffer.slice(data.byteOffset, data.byteOffset + 2 * count));
  }

  // Its end for the page's keys, each byte at the moment the page says it took effect:
  // {exitCode, lastRetrace}.
  end(keys) {
    const args = ['--seconds', '60'];
    for (const k of keys) {
      const released = (k.scanCode & 0x80) !== 0 && k.scanCode !== 0xe0;
      args.push(released ? '--key-up' : '--key-down',
                `${seconds(k.timeNs)}:0x${(k.scanCode & (released ? 0x7f : 0xff)).toString(16)}`);
    }
    const line = this.run(args).stderr;
    const match = /exit code (\d+)[^,]*, [\d.]+ virtual seconds, (\d+) retraces/.exec(line);
    assert(match, `no summary from the recorder: ${line}`);
    return {exitCode: Number(match[1]), lastRetrace: Number(match[2])};
  }
}

// The first `count` samples the page captured (?capture=SECONDS), once it has them.
async function capturedSamples(page, count) {
  await waitFor(page, (s) => s.captured >= count, 'the captured sound');
  const base64 = await page.evaluate(() => {
    const bytes = new Uint8Array(window.retrace.capture.buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  });
  const buffer = Buffer.from(base64, 'base64');
  return new Int16Array(buffer.buffer, buffer.byteOffset, count);
}

// The canvas the page draws its frames into, read back with the frame number it shows.
async function shownFrame(page) {
  const {retrace, rgba} = await page.evaluate(() => {
    const c = window.retrace.frameCanvas;
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return {retrace: window.retrace.shownRetrace, rgba: btoa(text)};
  });
  const bytes = Buffer.from(rgba, 'base64');
  const rgb = Buffer.alloc(320 * 200 * 3);
  for (let i = 0; i < 320 * 200; ++i) {
    rgb[3 * i] = bytes[4 * i];
    rgb[3 * i + 1] = bytes[4 * i + 1];
    rgb[3 * i + 2] = bytes[4 * i + 2];
  }
  return {retrace, rgb};
}

async function checkHeldFrame(page, recorder, where) {
  await waitFor(page, (s) => s.shownRetrace >= kHoldFirst, 'the first page\'s hold');
  const {retrace, rgb} = await shownFrame(page);
  assert(retrace >= kHoldFirst && retrace <= kHoldLast, `${where}: frame ${retrace} is not in the hold`);
  const expected = recorder.frame(retrace);
  let differ = 0;
  for (let i = 0; i < rgb.length; ++i) differ += rgb[i] !== expected[i];
  assert.strictEqual(differ, 0, `${where}: frame ${retrace} differs from the recorder's in ${differ} bytes`);
  console.log(`${where}: frame ${retrace} equals the recorder's`);
}

// After the end: the page ended where the recorder ends for the same keys.
async function checkEndAsRecorded(page, recorder, where, expectedBytes) {
  await waitFor(page, (s) => s.state === 'ended', 'the end');
  const end = await page.evaluate(() => ({
    keys: window.retrace.keys, lastRetrace: window.retrace.lastRetrace,
    exitCode: window.retrace.exitCode, endVisible: !document.getElementById('end').hidden,
  }));
  if (expectedBytes) {
    // Then only the page's own Escapes, pressed again every second until the end.
    const bytes = end.keys.map((k) => k.scanCode);
    assert.deepStrictEqual(bytes.slice(0, expectedBytes.length), expectedBytes, `${where}: key bytes`);
    const again = bytes.slice(expectedBytes.length);
    assert(again.every((b, i) => b === (i % 2 ? 0x81 : 0x01)), `${where}: key bytes ${bytes}`);
  }
  assert(end.endVisible, `${where}: no end screen`);
  const recorded = recorder.end(end.keys);
  assert.strictEqual(end.lastRetrace, recorded.lastRetrace, `${where}: last retrace`);
  assert.strictEqual(end.exitCode, recorded.exitCode, `${where}: exit code`);
  console.log(`${where}: keys at ${end.keys.map((k) => seconds(k.timeNs)).join(' ')} s; ` +
              `ended after retrace ${end.lastRetrace} with exit code ${end.exitCode}, as recorded`);
}

module.exports = {kNativeRate, kHoldFirst, kHoldLast, sleep, look, waitFor,
                  Recorder, capturedSamples, shownFrame, checkHeldFrame, checkEndAsRecorded};
