// The page's looks in Chromium: on a 1600 x 1200 window the picture is in the CRT look by default
// and is the recorder's frame in that look (retrace-record --look crt), byte for byte, while the
// first page is held; ?look=sharp gives sharp pixels, the recorder's --look sharp, and is
// remembered for the next visit, until ?look=crt; a 1024 x 768 window (2.4 rows a scan line)
// gets sharp pixels by default (its canvas 960 x 720; the browser's own filtering between rows
// is not the recorder's, so only its size is compared there).
// Usage: node look_test.js PAGE.html RETRACE-RECORD
'use strict';

const assert = require('assert');
const fs = require('fs');
const path = require('path');
const {execFileSync} = require('child_process');
const {launch, serve, watchErrors} = require('./browser');
const {waitFor, Recorder} = require('./page_checks');

const [pageFile, recorderPath] = process.argv.slice(2);
const recorder = new Recorder(recorderPath);

// The recorder's frame `n` in `look` at width x height, as RGB.
function recorded(n, look, width, height) {
  const png = path.join(recorder.work, `look-${look}-${n}.png`);
  recorder.run(['--seconds', String(Math.ceil(n / 70) + 1), '--look', look, '--video-size',
                `${width}x${height}`, '--frame', `${n}=${png}`]);
  return execFileSync('convert', [png, '-depth', '8', 'rgb:-'], {maxBuffer: 64 << 20});
}

// The picture on the page and the frame it shows, read together.
async function shown(page) {
  const {retrace, width, height, data} = await page.evaluate(() => {
    const canvas = document.getElementById('picture');
    const image = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    return {retrace: window.retrace.shownRetrace, width: canvas.width, height: canvas.height,
            data: Array.from(image.data)};
  });
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0, j = 0; i < data.length; i += 4, j += 3) {
    rgb[j] = data[i];
    rgb[j + 1] = data[i + 1];
    rgb[j + 2] = data[i + 2];
  }
  return {retrace, width, height, rgb};
}

async function held(browser, server, query, look, width, height, compare = true) {
  const page = await browser.newPage();
  const errors = watchErrors(page);
  await page.goto(server.url + query);
  await waitFor(page, (s) => s.shownRetrace >= 520, 'the first page\'s hold', 60000);
  const seen = await shown(page);
  assert.strictEqual(seen.width, width, `${query}: canvas width`);
  assert.strictEqual(seen.height, height, `${query}: canvas height`);
  if (!compare) {
    console.log(`chromium ${width}x${height} ${query || '(no query)'}: ${look}, ${width}x${height}`);
    await page.close();
    return;
  }
  const expected = recorded(seen.retrace, look, width, height);
  let differ = 0;
  for (let i = 0; i < expected.length; i += 3) {
    if (expected[i] !== seen.rgb[i] || expected[i + 1] !== seen.rgb[i + 1] ||
        expected[i + 2] !== seen.rgb[i + 2]) ++differ;
  }
  assert.strictEqual(differ, 0, `${query || 'no query'}: frame ${seen.retrace} in ${look} ` +
                                `differs from the recorder's in ${differ} pixels`);
  assert.deepStrictEqual(errors, []);
  console.log(`chromium ${width}x${height} ${query || '(no query)'}: frame ${seen.retrace} in ` +
              `${look} equals the recorder's`);
  await page.close();
}

(async () => {
  const server = await serve(pageFile);
  let browser = null;
  try {
    browser = await launch({kind: 'chromium', width: 1600, height: 1200});
    await held(browser, server, '', 'crt', 1600, 1200);
    await held(browser, server, '?look=sharp', 'sharp', 1600, 1200);
    await held(browser, server, '', 'sharp', 1600, 1200);  // remembered
    await held(browser, server, '?look=crt', 'crt', 1600, 1200);
    await browser.close();
    browser = await launch({kind: 'chromium', width: 1024, height: 768});
    await held(browser, server, '', 'sharp', 960, 720, false);
  } finally {
    if (browser) await browser.close();
    await server.close();
    recorder.close();
  }
})().catch((e) => {
  console.error('FAILED: ' + (e.stack || e));
  process.exit(1);
});
