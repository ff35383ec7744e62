// The page's looks in Chromium: on a 1600 x 1200 window the picture is in the CRT look by default
// and is the recorder's frame in that look (retrace-record --look crt), byte for byte, while the
// first page is held; ?look=sharp gives sharp pixels, the recorder's --look sharp, and is
// remembered for the next visit, until ?look=crt; a 1024 x 768 window (2.4 rows a scan line)
// gets sharp pixels by default (the browser's own filtering between rows is not the recorder's,
// so only the look is compared there).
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

// The picture on the page (its rectangle in the canvas, which covers the window) and the frame it
// shows, read together.
async function shown(page, rect) {
  const {retrace, data} = await page.evaluate((r) => {
    const canvas = document.getElementById('picture');
    const image = canvas.getContext('2d').getImageData(r.x, r.y, r.w, r.h);
    return {retrace: window.retrace.shownRetrace, data: Array.from(image.data)};
  }, rect);
  const rgb = Buffer.alloc(rect.w * rect.h * 3);
  for (let i = 0, j = 0; i < data.length; i += 4, j += 3) {
    rgb[j] = data[i];
    rgb[j + 1] = data[i + 1];
    rgb[j + 2] = data[i + 2];
  }
  return {retrace, rgb};
}

// `rect`: where the picture lies in the window's canvas in that look.
async function held(browser, server, query, look, rect, compare = true) {
  const page = await browser.newPage();
  const errors = watchErrors(page);
  await page.goto(server.url + query);
  await waitFor(page, (s) => s.shownRetrace >= 520, 'the first page\'s hold', 60000);
  const inUse = await page.evaluate(() => window.retrace.picture.look);
  const placed = await page.evaluate(() => window.retrace.picture.rect);
  assert.deepStrictEqual(placed, rect, `${query}: the picture's place`);
  const where = `chromium ${rect.w}x${rect.h} ${query || '(no query)'}`;
  assert.strictEqual(inUse, look, `${where}: the look`);
  if (compare) {
    const seen = await shown(page, rect);
    const expected = recorded(seen.retrace, look, rect.w, rect.h);
    let differ = 0;
    for (let i = 0; i < expected.length; i += 3) {
      if (expected[i] !== seen.rgb[i] || expected[i + 1] !== seen.rgb[i + 1] ||
          expected[i + 2] !== seen.rgb[i + 2]) ++differ;
    }
    assert.strictEqual(differ, 0, `${where}: frame ${seen.retrace} in ${look} differs from the ` +
                                  `recorder's in ${differ} pixels`);
    console.log(`${where}: frame ${seen.retrace} in ${look} equals the recorder's`);
  } else {
    console.log(`${where}: ${look}`);
  }
  assert.deepStrictEqual(errors, []);
  await page.close();
}

(async () => {
  const server = await serve(pageFile);
  let browser = null;
  try {
    browser = await launch({kind: 'chromium', width: 1600, height: 1200});
    const whole = {x: 0, y: 0, w: 1600, h: 1200};
    await held(browser, server, '', 'crt', whole);
    await held(browser, server, '?look=sharp', 'sharp', whole);
    await held(browser, server, '', 'sharp', whole);  // remembered
    await held(browser, server, '?look=crt', 'crt', whole);
    await browser.close();
    browser = await launch({kind: 'chromium', width: 1024, height: 768});
    await held(browser, server, '', 'sharp', {x: 32, y: 24, w: 960, h: 720}, false);
  } finally {
    if (browser) await browser.close();
    await server.close();
    recorder.close();
  }
})().catch((e) => {
  console.error('FAILED: ' + (e.stack || e));
  process.exit(1);
});
