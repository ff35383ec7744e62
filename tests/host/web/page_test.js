// The page against the deterministic recorder: the picture held on the first page, where Escape
// ends the show, the chip's first 5 s, the still before a gesture and a fresh run after it, and no
// console error or uncaught exception on the way. Served over http, then once from file://.
// Usage: node page_test.js PAGE.html RETRACE-RECORD [SCREENSHOT.png]
'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {execFileSync, spawnSync} = require('child_process');
const {launch, serve, watchErrors} = require('./browser');

const [pageFile, recorder, screenshot] = process.argv.slice(2);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'retrace-page-test-'));
const kNativeRate = 3579545 / 72;
const kCaptureSeconds = 5;
// The first page stands complete from retrace 482; its hold ends at 994.
const kHoldFirst = 500, kHoldLast = 950;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(page, test, what, timeout_ms = 30000) {
  const start = Date.now();
  for (;;) {
    const status = await page.evaluate(() => window.retrace && {
      state: window.retrace.state, shownRetrace: window.retrace.shownRetrace,
      captured: window.retrace.captured, sound: window.retrace.sound,
    });
    if (status && test(status)) return status;
    if (Date.now() - start > timeout_ms) {
      throw new Error(`timed out waiting for ${what}: ${JSON.stringify(status)}`);
    }
    await sleep(50);
  }
}

// Runs the recorder; a run cut off by --seconds ends as a break would (exit code 255).
function record(args) {
  const run = spawnSync(recorder, args, {encoding: 'utf8'});
  if (run.error || (run.status !== 0 && run.status !== 255)) {
    throw new Error(`${recorder} ${args.join(' ')}: ${run.error || run.stderr}`);
  }
  return run.stderr;
}

// The recorder's frame N as RGB bytes.
function recordedFrame(n) {
  const png = path.join(work, `frame-${n}.png`);
  record(['--seconds', String(Math.ceil(n / 70) + 1), '--frame', `${n}=${png}`]);
  return execFileSync('convert', [png, '-depth', '8', 'rgb:-']);
}

// The canvas the page draws its frames into, read back with the frame number it shows.
async function shownFrame(page) {
  const {retrace, rgba} = await page.evaluate(() => {
    const c = window.retrace.frameCanvas;
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    return {retrace: window.retrace.shownRetrace, rgba: Array.from(data)};
  });
  const rgb = Buffer.alloc(320 * 200 * 3);
  for (let i = 0; i < 320 * 200; ++i) {
    rgb[3 * i] = rgba[4 * i];
    rgb[3 * i + 1] = rgba[4 * i + 1];
    rgb[3 * i + 2] = rgba[4 * i + 2];
  }
  return {retrace, rgb};
}

async function checkHeldFrame(page, where) {
  await waitFor(page, (s) => s.shownRetrace >= kHoldFirst, 'the first page\'s hold');
  const {retrace, rgb} = await shownFrame(page);
  assert(retrace >= kHoldFirst && retrace <= kHoldLast, `${where}: frame ${retrace} is not in the hold`);
  const expected = recordedFrame(retrace);
  let differ = 0;
  for (let i = 0; i < rgb.length; ++i) differ += rgb[i] !== expected[i];
  assert.strictEqual(differ, 0, `${where}: frame ${retrace} differs from the recorder's in ${differ} bytes`);
  console.log(`${where}: frame ${retrace} equals the recorder's`);
}

const seconds = (ns) => (ns / 1e9).toFixed(9);

// Keys during the hold, then Escape; the recorder is given every byte at the moment the page says
// it took effect, and must end after the same number of retraces with the same exit code.
async function checkKeysAndEscape(page, where) {
  await page.keyboard.press('KeyA');
  await page.keyboard.press('ArrowUp');
  await sleep(50);
  await page.keyboard.down('Escape');
  await sleep(150);
  await page.keyboard.up('Escape');
  await waitFor(page, (s) => s.state === 'ended', 'the end');
  const end = await page.evaluate(() => ({
    keys: window.retrace.keys, lastRetrace: window.retrace.lastRetrace,
    exitCode: window.retrace.exitCode, endVisible: !document.getElementById('end').hidden,
  }));
  assert.deepStrictEqual(end.keys.map((k) => k.scanCode),
                         [0x1e, 0x9e, 0xe0, 0x48, 0xe0, 0xc8, 0x01, 0x81], `${where}: key bytes`);
  assert(end.endVisible, `${where}: no end screen`);
  const args = ['--seconds', '60'];
  for (const k of end.keys) {
    const released = (k.scanCode & 0x80) !== 0 && k.scanCode !== 0xe0;
    args.push(released ? '--key-up' : '--key-down',
              `${seconds(k.timeNs)}:0x${(k.scanCode & (released ? 0x7f : 0xff)).toString(16)}`);
  }
  const line = record(args);
  const match = /exit code (\d+)[^,]*, [\d.]+ virtual seconds, (\d+) retraces/.exec(line);
  assert(match, `${where}: no summary from the recorder: ${line}`);
  assert.strictEqual(end.lastRetrace, Number(match[2]), `${where}: last retrace`);
  assert.strictEqual(end.exitCode, Number(match[1]), `${where}: exit code`);
  console.log(`${where}: keys at ${end.keys.map((k) => seconds(k.timeNs)).join(' ')} s; ` +
              `ended after retrace ${end.lastRetrace} with exit code ${end.exitCode}, as recorded`);
}


// The recorder's first samples at the chip's rate.
function recordedSamples(count) {
  const wav = path.join(work, 'native.wav');
  record(['--seconds', String(kCaptureSeconds + 1), '--native', '--wav', wav]);
  const bytes = fs.readFileSync(wav);
  let at = 12;
  while (bytes.toString('ascii', at, at + 4) !== 'data') at += 8 + bytes.readUInt32LE(at + 4);
  const data = bytes.subarray(at + 8, at + 8 + bytes.readUInt32LE(at + 4));
  return new Int16Array(data.buffer.slice(data.byteOffset, data.byteOffset + 2 * count));
}

async function checkSound(page) {
  const count = Math.round(kCaptureSeconds * kNativeRate);
  await waitFor(page, (s) => s.captured >= count, 'five seconds of sound');
  const base64 = await page.evaluate(() => {
    const bytes = new Uint8Array(window.retrace.capture.buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  });
  const buffer = Buffer.from(base64, 'base64');
  const page_samples = new Int16Array(buffer.buffer, buffer.byteOffset, count);
  const expected = recordedSamples(count);
  let first = -1;
  for (let i = 0; i < count && first < 0; ++i) if (page_samples[i] !== expected[i]) first = i;
  assert.strictEqual(first, -1, `the page's sample ${first} differs from the recorder's`);
  let loud = 0;
  for (let i = 0; i < count; ++i) loud = Math.max(loud, Math.abs(expected[i]));
  assert(loud > 1000, 'the recorded sound is silent');
  console.log(`http: the first ${count} samples equal the recorder's (peak ${loud})`);
}

// Another tab in front for two seconds: nothing drawn meanwhile, and the show kept its time.
async function checkHidden(browser, page) {
  const look = () => page.evaluate(() => ({
    draws: window.retrace.draws, shown: window.retrace.shownRetrace,
    played: window.retrace.output.position, hidden: document.hidden}));
  const other = await browser.newPage();
  await other.bringToFront();
  const before = await look();
  assert(before.hidden, 'the page should be hidden behind another tab');
  await sleep(2000);
  const during = await look();
  await other.close();
  await page.bringToFront();
  await waitFor(page, (s) => s.shownRetrace > before.shown, 'a picture after the return');
  await sleep(200);
  const after = await look();
  assert.strictEqual(during.draws, before.draws, 'a hidden page drew');
  const frames = after.shown - before.shown;  // 140 in two seconds, plus the look-ups
  assert(frames >= 140 && frames < 200, `the show did not keep its time while hidden: ${frames}`);
  const played = (during.played - before.played) / kNativeRate;
  assert(played > 1.8, `the sound did not go on while hidden: ${played.toFixed(3)} s played`);
  console.log(`http: hidden for 2 s, nothing drawn; the show went on ${frames} frames`);
}

// A heap too small for the program: the end screen shows the run-time error's report as the
// recorder prints it.
async function checkRunTimeError(browser) {
  const page = await browser.newPage();
  const errors = watchErrors(page);
  await page.goto(server.url + '?free-memory=1000');
  await waitFor(page, (s) => s.state === 'ended', 'the end');
  const end = await page.evaluate(() => ({
    exitCode: window.retrace.exitCode, report: window.retrace.report,
    shown: document.getElementById('report').textContent,
    again: !document.getElementById('again').hidden}));
  const run = spawnSync(recorder, ['--free-memory', '1000'], {encoding: 'utf8'});
  // The location is that of the call in each build's own code.
  const general = (text) => text.replace(/ at [0-9A-F]{4}:[0-9A-F]{4}\./, ' at XXXX:XXXX.');
  assert.match(end.report, /^Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\.\r?\n$/);
  assert.strictEqual(general(end.report), general(run.stdout), 'the report');
  assert.strictEqual(end.shown, end.report, 'the report on the end screen');
  assert.strictEqual(end.exitCode, run.status, 'exit code');
  assert(end.again, 'no Play again');
  assert.deepStrictEqual(errors, [], 'console errors or exceptions');
  console.log(`http: the end screen shows "${end.report.trim()}" (exit code ${end.exitCode})`);
  await page.close();
}

// The fallbacks: a ScriptProcessorNode where no worklet loads, the wall clock without Web Audio.
async function checkFallbacks(browser) {
  for (const output of ['script-processor', 'silent']) {
    const page = await browser.newPage();
    const errors = watchErrors(page);
    await page.goto(server.url + '?output=' + output);
    await waitFor(page, (s) => s.state === 'playing' && s.shownRetrace > 0, 'the start');
    const look = () => page.evaluate(() => ({
      shown: window.retrace.shownRetrace, played: window.retrace.output.position,
      sound: window.retrace.sound, note: document.getElementById('note').hidden ? '' :
        document.getElementById('note').textContent}));
    const before = await look();
    await sleep(1000);
    const after = await look();
    assert.strictEqual(after.sound, output);
    const played = (after.played - before.played) / kNativeRate;
    assert(played > 0.8 && played < 1.2, `${output}: ${played.toFixed(3)} s played in a second`);
    const frames = after.shown - before.shown;
    assert(frames > 50 && frames < 90, `${output}: ${frames} frames in a second`);
    if (output === 'silent') assert.match(after.note, /without sound/);
    assert.deepStrictEqual(errors, [], `${output}: console errors or exceptions`);
    console.log(`http, ${output}: ${frames} frames and ${played.toFixed(2)} s of sound in a ` +
                `second${after.note ? ', with the note "' + after.note + '"' : ''}`);
    await page.close();
  }
}

// Full screen by a double-click, Alt+Enter and F11; the pointer hides after two still seconds.
async function checkFullScreenAndPointer(page) {
  const full = () => page.evaluate(() => !!document.fullscreenElement);
  const idle = () => page.evaluate(() => document.body.classList.contains('idle'));
  await page.mouse.click(400, 300, {clickCount: 2});
  await sleep(300);
  assert(await full(), 'a double-click should go full screen');
  await page.keyboard.down('Alt');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Alt');
  await sleep(300);
  assert(!await full(), 'Alt+Enter should leave full screen');
  await page.keyboard.press('F11');
  await sleep(300);
  assert(await full(), 'F11 should go full screen');
  await page.mouse.move(10, 10);
  assert(!await idle(), 'the pointer should show when it moves');
  await sleep(2500);
  assert(await idle(), 'the pointer should hide after two seconds without movement');
  console.log('full screen by double-click, Alt+Enter and F11; the pointer hides when still');
}

let server;

async function main() {
  server = await serve(pageFile);
  try {
    // Where sound may start at once: the whole cycle, from the start to Play again.
    let browser = await launch({autoplay: true});
    try {
      const page = await browser.newPage();
      const errors = watchErrors(page);
      await page.goto(server.url + '?capture=' + kCaptureSeconds);
      const status = await waitFor(page, (s) => s.state === 'playing', 'the show to start');
      assert.strictEqual(status.sound, 'worklet', 'http: the sound should go through a worklet');
      await checkSound(page);
      await checkHeldFrame(page, 'http');
      await checkKeysAndEscape(page, 'http');
      await page.click('#again');
      await waitFor(page, (s) => s.state === 'playing' && s.shownRetrace > 0, 'a fresh run');
      const again = await page.evaluate(() => window.retrace.shownRetrace);
      assert(again < 200, `Play again should start afresh, shows frame ${again}`);
      await checkHidden(browser, page);
      await checkHeldFrame(page, 'http, played again');
      assert.deepStrictEqual(errors, [], 'console errors or exceptions over the cycle');
      console.log('http: Play again starts afresh; no console error over the cycle');
      await page.close();
      await checkRunTimeError(browser);
      await checkFallbacks(browser);
    } finally {
      await browser.close();
    }

    // Without a gesture: the still of the held first page, then a click starts the show afresh.
    browser = await launch({autoplay: false});
    try {
      const page = await browser.newPage();
      const errors = watchErrors(page);
      await page.goto(server.url);
      // Not a look at the page before it has decided: puppeteer's evaluate counts as a gesture.
      await sleep(1500);
      await waitFor(page, (s) => s.state === 'still' && s.shownRetrace > 0, 'the still');
      const prompt = await page.evaluate(() => {
        const p = document.getElementById('prompt');
        return p.hidden ? '' : p.textContent.trim();
      });
      assert.match(prompt, /click or press any key to start/i);
      if (screenshot) {
        await page.mouse.move(900, 680);  // the full-screen button shows while the pointer moves
        await page.screenshot({path: screenshot});
      }
      await checkHeldFrame(page, 'still');
      await page.mouse.click(480, 360);
      await waitFor(page, (s) => s.state === 'playing' && s.shownRetrace > 0, 'the start');
      const first = await page.evaluate(() => window.retrace.shownRetrace);
      assert(first < 200, `the click should start the show afresh, shows frame ${first}`);
      await checkFullScreenAndPointer(page);
      assert.deepStrictEqual(errors, [], 'console errors or exceptions');
      console.log(`still: the held page under "${prompt}"; a click starts afresh`);
    } finally {
      await browser.close();
    }

    // From disk: the picture and the keys.
    browser = await launch({autoplay: true});
    try {
      const page = await browser.newPage();
      const errors = watchErrors(page);
      await page.goto('file://' + path.resolve(pageFile));
      const status = await waitFor(page, (s) => s.state === 'playing', 'the show to start');
      await checkHeldFrame(page, 'file');
      await checkKeysAndEscape(page, 'file');
      assert.deepStrictEqual(errors, [], 'console errors or exceptions');
      console.log(`file: sound through ${status.sound}`);
    } finally {
      await browser.close();
    }
  } finally {
    await server.close();
    fs.rmSync(work, {recursive: true, force: true});
  }
}

main().then(() => console.log('page test: passed'), (e) => {
  console.error('page test: FAILED: ' + e.message);
  process.exit(1);
});
