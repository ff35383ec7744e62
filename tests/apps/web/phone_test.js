// The page on a phone (Chromium's touch emulation, 390 x 844 at three device pixels a CSS pixel):
// "Tap to start", a tap starts the show, another shows the controls, End ends it where the
// recorder ends for the same Escape; the prompt, the note and the controls never overlap nor
// leave the screen, in portrait and landscape down to 320 x 480; where the Fullscreen API is
// missing, Full screen fills the viewport instead.
// Usage: node phone_test.js chromium PAGE.html RETRACE-RECORD [SCREENSHOT.png]
'use strict';

const assert = require('assert');
const {launch, serve, watchErrors} = require('./browser');
const {sleep, waitFor, Recorder, checkEndAsRecorded} = require('./page_checks');

const [kind, pageFile, recorderPath, screenshot] = process.argv.slice(2);
const recorder = new Recorder(recorderPath);
const phone = (width, height) => ({width, height, deviceScaleFactor: 3, isMobile: true,
                                   hasTouch: true, isLandscape: width > height});

// The boxes of what shows on the bar: none may cross another or the screen's edge.
async function checkBoxes(page, where) {
  const {boxes, width, height} = await page.evaluate(() => {
    const visible = (e) => !e.hidden && getComputedStyle(e).visibility !== 'hidden' &&
                           e.getClientRects().length > 0;
    const boxes = {};
    for (const id of ['prompt', 'note', 'fullscreen', 'end-show']) {
      const e = document.getElementById(id);
      if (!visible(e)) continue;
      const r = e.getBoundingClientRect();
      boxes[id] = {left: r.left, top: r.top, right: r.right, bottom: r.bottom};
    }
    return {boxes, width: innerWidth, height: innerHeight};
  });
  const ids = Object.keys(boxes);
  for (const id of ids) {
    const b = boxes[id];
    assert(b.left >= 0 && b.top >= 0 && b.right <= width && b.bottom <= height,
           `${where}: ${id} leaves the ${width} x ${height} screen: ${JSON.stringify(b)}`);
    for (const other of ids.filter((o) => o > id)) {
      const c = boxes[other];
      const apart = b.right <= c.left || c.right <= b.left || b.bottom <= c.top || c.bottom <= b.top;
      assert(apart, `${where}: ${id} ${JSON.stringify(b)} overlaps ${other} ${JSON.stringify(c)}`);
    }
  }
  return ids;
}

const centre = (viewport) => [viewport.width / 2, viewport.height / 2];

// The still on a phone of each size: the prompt and the controls apart.
async function checkStillLayouts(browser, url) {
  for (const [w, h] of [[390, 844], [844, 390], [320, 480], [480, 320]]) {
    const page = await browser.newPage();
    await page.emulate({viewport: phone(w, h), userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile'});
    await page.goto(url);
    await sleep(1500);  // not a look before the page has decided: that counts as a gesture
    await waitFor(page, (s) => s.state === 'still' && s.shownRetrace > 0, 'the still');
    const prompt = await page.evaluate(() => document.getElementById('prompt').textContent);
    assert.strictEqual(prompt, 'Tap to start', `${w} x ${h}: the prompt`);
    const ids = await checkBoxes(page, `still, ${w} x ${h}`);
    assert(ids.includes('prompt') && ids.includes('fullscreen'), `${w} x ${h}: shown: ${ids}`);
    if (screenshot && w === 390) await page.screenshot({path: screenshot});
    await page.close();
  }
  console.log(`${kind}, phone: "Tap to start" apart from Full screen at 390 x 844, 844 x 390, ` +
              '320 x 480 and 480 x 320');
}

// Tap to start, a tap for the controls, Full screen without the API, End.
async function checkTapsAndEnd(browser, url) {
  const page = await browser.newPage();
  const errors = watchErrors(page);
  const viewport = phone(390, 844);
  await page.emulate({viewport, userAgent: 'Mozilla/5.0 (iPhone) Mobile'});
  await page.evaluateOnNewDocument(() => {
    // As on an iPhone: no Fullscreen API at all.
    delete Element.prototype.requestFullscreen;
    delete Element.prototype.webkitRequestFullscreen;
  });
  await page.goto(url);
  await sleep(1500);
  await waitFor(page, (s) => s.state === 'still', 'the still');
  await page.touchscreen.tap(...centre(viewport));
  await waitFor(page, (s) => s.state === 'playing' && s.clock === 'context', 'the start', 5000);
  await sleep(5000);  // the controls hide
  const idle = () => page.evaluate(() => document.body.classList.contains('idle'));
  assert(await idle(), 'the controls should hide while nobody touches the screen');
  await page.touchscreen.tap(...centre(viewport));
  await sleep(400);
  assert(!await idle(), 'a tap should show the controls');
  const ids = await checkBoxes(page, 'playing, 390 x 844');
  assert(ids.includes('fullscreen') && ids.includes('end-show'), `shown while playing: ${ids}`);
  const width = () => page.evaluate(() => window.retrace.picture.cssRect().w);
  const before = await width();
  await page.tap('#fullscreen');
  await sleep(300);
  const filled = await width();
  assert(filled > before && Math.abs(filled - viewport.width) <= 1,
         `Full screen should fill the viewport's width: ${before} -> ${filled}`);
  await page.setViewport(phone(844, 390));
  await page.touchscreen.tap(422, 195);
  await sleep(400);
  await checkBoxes(page, 'playing, 844 x 390');
  await page.tap('#end-show');
  await checkEndAsRecorded(page, recorder, `${kind}, phone, End`, [0x01, 0x81]);
  assert.deepStrictEqual(errors, [], 'console errors or exceptions');
  console.log(`${kind}, phone: a tap starts, a tap shows the controls, Full screen fills the ` +
              `viewport without the API (${before} -> ${filled} px wide), End ends the show`);
  await page.close();
}

async function main() {
  const server = await serve(pageFile);
  const browser = await launch({kind, autoplay: false});
  try {
    await checkStillLayouts(browser, server.url);
    await checkTapsAndEnd(browser, server.url);
  } finally {
    await browser.close();
    await server.close();
    recorder.close();
  }
}

main().then(() => console.log(`phone test, ${kind}: passed`), (e) => {
  console.error(`phone test, ${kind}: FAILED: ${e.message}`);
  process.exit(1);
});
