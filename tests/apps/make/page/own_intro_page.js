// The page retrace-make writes for the tests' own intro, in headless chromium against
// retrace-record --intro on the same intro: the frame held on the first page pixel for pixel, the
// chip's first 5 s sample for sample, its title, and the same frame from file://.
// Usage: node own_intro_page.js RETRACE-MAKE RETRACE-RECORD INTRO_DIR PAGE_BASE.html
'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {execFileSync} = require('child_process');
const {launch, serve, watchErrors} = require('../../web/browser');
const {kNativeRate, waitFor, Recorder, capturedSamples, checkHeldFrame} =
    require('../../web/page_checks');

const [maker, recorderPath, introDir, pageBase] = process.argv.slice(2);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'retrace-own-page-'));
const recorder = new Recorder(recorderPath, ['--intro', introDir]);
const kCaptureSeconds = 5;

async function checkSound(page) {
  const count = Math.round(kCaptureSeconds * kNativeRate);
  const shown = await capturedSamples(page, count);
  const expected = recorder.samples(count);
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
        await checkHeldFrame(page, recorder, `${where}, the own intro`);
        assert.deepStrictEqual(errors, [], `${where}: console errors or exceptions`);
      } finally {
        await browser.close();
      }
    }
  } finally {
    await server.close();
    recorder.close();
    fs.rmSync(work, {recursive: true, force: true});
  }
}

main().then(() => console.log('own intro page test: passed'), (e) => {
  console.error('own intro page test: FAILED: ' + e.message);
  process.exit(1);
});
