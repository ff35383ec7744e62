// The picture's placement, in one browser, at device pixel ratios of 1, 1.25, 1.5, 2 and 3 (the
// window sizes where its edges used to blur or its shape came out a few pixels off), from
// file://: a test pattern of one-pixel stripes drawn as a frame, read back from a screenshot in
// device pixels. Every edge must be sharp (no pixel but the pattern's colours and black; across
// rows, only the 1.2 stretch's one blended row at a boundary), the area 4:3 to the pixel at the
// whole scale the page chose, where the page says it is. Then the ratio alone changes (a window
// moved to another monitor) and the picture must follow. In sharp pixels (?look=sharp): at the
// larger ratios the page would show the CRT look.
// Usage: node dpr_test.js chromium|firefox PAGE.html RETRACE-RECORD
'use strict';

const assert = require('assert');
const path = require('path');
const {execFileSync} = require('child_process');
const {launch, watchErrors} = require('./browser');
const {sleep, waitFor} = require('./page_checks');

const [kind, pageFile] = process.argv.slice(2);
const kCases = [  // [ratio, CSS width, CSS height]
  [1, 801, 600], [1.25, 1366, 768], [1.5, 960, 720], [2, 1202, 901], [3, 801, 601],
];
const kColours = [[255, 0, 0], [0, 255, 0]];

// Draws stripes one frame pixel wide: columns (`across` false) or rows, red and green in turn.
const drawPattern = (page, rows) => page.evaluate((rows) => {
  const rgba = new Uint8ClampedArray(320 * 200 * 4);
  for (let y = 0; y < 200; ++y) {
    for (let x = 0; x < 320; ++x) {
      const odd = (rows ? y : x) & 1;
      rgba.set([odd ? 0 : 255, odd ? 255 : 0, 0, 255], 4 * (320 * y + x));
    }
  }
  window.retrace.picture.show(rgba);
  // Nothing over the picture or the black around it.
  for (const id of ['bar', 'maker']) document.getElementById(id).hidden = true;
}, rows);

// The screenshot as {w, h, rgb}.
async function screen(page) {
  const png = await page.screenshot({type: 'png'});
  const [w, h] = execFileSync('identify', ['-format', '%w %h', 'png:-'], {input: png})
      .toString().split(' ').map(Number);
  const rgb = execFileSync('convert', ['png:-', '-depth', '8', 'rgb:-'], {input: png,
                                                                          maxBuffer: 1 << 28});
  return {w, h, rgb};
}

// Checks the screenshot against the page's rectangle; returns a line about it.
function checkShot(shot, rect, rows, where) {
  const {w, h, rgb} = shot;
  const kind = (x, y) => {
    const i = 3 * (w * y + x);
    const [r, g, b] = [rgb[i], rgb[i + 1], rgb[i + 2]];
    if (!r && !g && !b) return 'black';
    for (const [n, c] of kColours.entries()) if (r === c[0] && g === c[1] && b === c[2]) return n;
    return 'blend';
  };
  let x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (let y = 0; y < h; ++y) {
    for (let x = 0; x < w; ++x) {
      if (kind(x, y) === 'black') continue;
      x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
    }
  }
  const box = {x: x0, y: y0, w: x1 - x0 + 1, h: y1 - y0 + 1};
  assert.deepStrictEqual(box, rect, `${where}: the picture is not where the page put it`);
  assert.strictEqual(box.w * 3, box.h * 4, `${where}: ${box.w} x ${box.h} is not 4:3`);
  const blendRows = [];
  for (let y = y0; y <= y1; ++y) {
    let blends = 0;
    for (let x = x0; x <= x1; ++x) {
      const k = kind(x, y);
      assert.notStrictEqual(k, 'black', `${where}: black at ${x}, ${y} inside the picture`);
      if (k === 'blend') ++blends;
      else if (rows) assert.strictEqual(blends, 0, `${where}: row ${y} is not one colour`);
    }
    if (!rows) assert.strictEqual(blends, 0, `${where}: ${blends} blended pixels in row ${y}`);
    else if (blends) blendRows.push(y);
  }
  if (!rows) {
    // Columns: 320 stripes, each as wide as the whole scale.
    const scale = box.w / 320;
    assert(Number.isInteger(scale), `${where}: ${box.w} px wide is not a whole scale`);
    let runs = 0;
    for (let x = x0; x <= x1; ++x) if (x === x0 || kind(x, y0) !== kind(x - 1, y0)) ++runs;
    assert.strictEqual(runs, 320, `${where}: ${runs} columns`);
    return `${box.w} x ${box.h} at (${box.x}, ${box.y}), ${scale} device pixels a column, no blend`;
  }
  // Rows: the 1.2 stretch blends at most one device row at a boundary, never two in a row; each
  // row is one colour from edge to edge.
  for (let i = 1; i < blendRows.length; ++i) {
    assert(blendRows[i] > blendRows[i - 1] + 1, `${where}: two blended rows at ${blendRows[i]}`);
  }
  return `${blendRows.length} rows blended by the 1.2 stretch, each one row alone`;
}

async function checkCase(browser, ratio, width, height) {
  const page = await browser.newPage();
  const errors = watchErrors(page);
  await page.setViewport({width, height, deviceScaleFactor: ratio});
  await page.goto('file://' + path.resolve(pageFile) + '?look=sharp');
  await sleep(1500);  // not a look before the page has decided: that counts as a gesture
  await waitFor(page, (s) => s.state === 'still' && s.shownRetrace > 0, 'the still');
  const where = `${kind}, ${width} x ${height} at ${ratio}`;
  const lines = [];
  for (const rows of [false, true]) {
    await drawPattern(page, rows);
    await sleep(100);
    const rect = await page.evaluate(() => window.retrace.picture.rect);
    lines.push(checkShot(await screen(page), rect, rows, where));
  }
  assert.deepStrictEqual(errors, [], `${where}: console errors or exceptions`);
  console.log(`${where}: ${lines.join('; ')}`);
  return page;
}

// The ratio alone changes while the show plays: the canvas must hold the window's new device
// pixels, and the picture stay sharp (the show then stopped, so that the pattern stays).
async function checkRatioChange(browser, width, height, from, to) {
  const page = await browser.newPage();
  const errors = watchErrors(page);
  await page.setViewport({width, height, deviceScaleFactor: from});
  await page.goto('file://' + path.resolve(pageFile) + '?look=sharp');
  await sleep(1500);
  await waitFor(page, (s) => s.state === 'still', 'the still');
  await page.mouse.click(width / 2, height / 2);
  await waitFor(page, (s) => s.state === 'playing' && s.shownRetrace > 70, 'the show');
  await page.setViewport({width, height, deviceScaleFactor: to});
  await sleep(600);
  await page.evaluate(() => window.retrace.worker.postMessage({type: 'stop'}));
  await sleep(300);
  const where = `${kind}, ${width} x ${height}, the ratio changed from ${from} to ${to}`;
  const s = await page.evaluate(() => ({w: window.retrace.picture.canvas.width,
                                        rect: window.retrace.picture.rect}));
  await drawPattern(page, false);
  await sleep(100);
  const shot = await screen(page);
  assert.strictEqual(s.w, shot.w, `${where}: the canvas holds ${s.w} device pixels of ${shot.w}`);
  const line = checkShot(shot, s.rect, false, where);
  assert.deepStrictEqual(errors, [], `${where}: console errors or exceptions`);
  console.log(`${where}: followed; ${line}`);
  await page.close();
}

async function main() {
  const browser = await launch({kind, autoplay: false});
  try {
    for (const [ratio, width, height] of kCases) await (await checkCase(browser, ratio, width, height)).close();
    await checkRatioChange(browser, 960, 720, 1, 2);
    await checkRatioChange(browser, 960, 720, 2, 1.25);
  } finally {
    await browser.close();
  }
}

main().then(() => console.log(`pixel ratio test, ${kind}: passed`), (e) => {
  console.error(`pixel ratio test, ${kind}: FAILED: ${e.message}`);
  process.exit(1);
});
