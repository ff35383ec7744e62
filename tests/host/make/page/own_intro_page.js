// The page retrace-make writes for the tests' own intro, in headless chromium against
// retrace-record --intro on the same intro: the frame held on the first page pixel for pixel, the
// chip's first 5 s sample for sample, its title, and the same frame from file://.
// Usage: node own_intro_page.js RETRACE-MAKE RETRACE-RECORD INTRO_DIR PAGE_BASE.html
'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {execFileSync, spawnSync} = require('child_process');
const {launch, serve, watchErrors, shownFrame, differingBytes} =
    require('../../web/browser');

const [maker, recorder, introDir, pageBase] = process.argv.slice(2);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'retrace-own-page-'));
const kNativeRate = 3579545 / 72;
const kCaptureSeconds = 5;
const kHoldFirst = 500, kHoldLast = 950;  // page 1 stands complete from retrace 482 to 994
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function record(args) {
  const run = spawnSync(recorder, ['--intro', introDir, ...args], {encoding: 'utf8'});
  if (run.error || (run.status !== 0 && run.status !== 255)) {
    throw new Error(`${recorder} ${args.join(' ')}: ${run.error || run.stderr}`);
  }
}

async function waitFor(page, test, what, timeoutMs = 30000) {
  const start = Date.now();
  for (;;) {
    const s = await page.evaluate(() => window.retrace && {
      state: window.retrace.state, shownRetrace: window.retrace.shownRetrace,
      captured: window.retrace.captured});
    if (s && test(s)) return s;
    if (Date.now() - start > timeoutMs) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

async function checkHeldFrame(page, where) {
  await waitFor(page, (s) => s.shownRetrace >= kHoldFirst, 'the first page\'s hold');
  const {retrace, rgba} = await shownFrame(page);
  assert(retrace >= kHoldFirst && retrace <= kHoldLast, `${where}: frame ${retrace} is not in the hold`);
  const png = path.join(work, `frame-${retrace}.png`);
  record(['--seconds', String(Math.ceil(retrace / 70) + 1), '--frame', `${retrace}=${png}`]);
  const differ = differingBytes(rgba, png);
  assert.strictEqual(differ, 0, `${where}: frame ${retrace} differs from the recorder's in ${differ} bytes`);
  console.log(`${where}: frame ${retrace} of the own intro equals the recorder's`);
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
  const shown = new Int16Array(buffer.buffer, buffer.byteOffset, count);
  const wav = path.join(work, 'native.wav');
  record(['--seconds', String(kCaptureSeconds + 1), '--native', '--wav', wav]);
  const bytes = fs.readFileSync(wav);
  let at = 12;
  while (bytes.toString('ascii', at, at + 4) !== 'data') at += 8 + bytes.readUInt32LE(at + 4);
  const expected = new Int16Array(bytes.buffer.slice(bytes.byteOffset + at + 8,
                                                     bytes.byteOffset + at + 8 + 2 * count));
  let first = -1, loud = 0;
  for (let i = 0; i < count; ++i) {
    if (first < 0 && shown[i] !== expected[i]) first = i;
    loud = Math.max(loud, Math.abs(expected[i]));
  }
  assert.strictEqual(first, -1, `the page's sample ${first} differs from the recorder's`);
  assert(loud > 1000, 'the recorded sound is silent');
  console.log(`http: the own intro's first ${count} samples equal the recorder's (peak ${loud})`);
}

async function main() {
  const pageFile = path.join(work, 'own.html');
  execFileSync(maker, [introDir, '-o', pageFile, '--page', pageBase]);
  const server = await serve(pageFile);
  try {
    for (const where of ['http', 'file']) {
      const browser = await launch({autoplay: true});
      try {
        const page = await browser.newPage();
        const errors = watchErrors(page);
        await page.goto(where === 'http' ? server.url + '?capture=' + kCaptureSeconds
                                         : 'file://' + pageFile);
        await waitFor(page, (s) => s.state === 'playing', 'the show to start');
        assert.strictEqual(await page.title(), 'Own intro');
        if (where === 'http') await checkSound(page);
        await checkHeldFrame(page, where);
        assert.deepStrictEqual(errors, [], `${where}: console errors or exceptions`);
      } finally {
        await browser.close();
      }
    }
  } finally {
    await server.close();
    fs.rmSync(work, {recursive: true, force: true});
  }
}

main().then(() => console.log('own intro page test: passed'), (e) => {
  console.error('own intro page test: FAILED: ' + e.message);
  process.exit(1);
});
