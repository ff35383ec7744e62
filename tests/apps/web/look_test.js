// The page's looks, in Chromium or Firefox. On a 1600 x 1200 window the picture is in the CRT look
// by default and is the recorder's frame in that look (retrace-record --look crt) while the first
// page is held: drawn by the CPU, as WebGL here is in software, and by WebGL with ?webgl=on; by
// the CPU with ?webgl=off, where WebGL 2 is refused, where the shader is, and while the context
// is lost (the show going on meanwhile, and back in WebGL once restored). ?look=sharp gives sharp pixels, the recorder's
// --look sharp, and is remembered for the next visit, until ?look=crt; a 1024 x 768 window (2.4
// rows a scan line) gets sharp pixels by default (the browser's own filtering between rows is not
// the recorder's, so only the look is compared there). The WebGL drawing is also held to the
// goldens on the recorder's frame 700 at 1600 x 1200 and 1920 x 1440, after another frame (only
// what changed drawn anew), beside the CPU's in the same browser; and a screenshot shows the
// picture as read back, in either drawing.
//
// The tolerance: none between WebGL and the CPU in one browser (the shader does the CPU's integer
// arithmetic on the same tables); against the recorder, none in Chromium, whose exp and pow are
// the C library's to the last bit, and one level of a component elsewhere (a table entry rounded
// the other way, as in crt_look_test.js).
// Firefox runs twice: with WebGL (Mesa's llvmpipe) and without (none here, as on a machine
// without a GL driver: the CPU draws the CRT look).
// Usage: node look_test.js chromium|firefox PAGE.html RETRACE-RECORD GOLDEN_DIR
'use strict';

const assert = require('assert');
const path = require('path');
const {execFileSync} = require('child_process');
const {launch, watchErrors} = require('./browser');
const {kHoldFirst, sleep, waitFor, Recorder} = require('./page_checks');

const [kind, pageFile, recorderPath, goldenDir] = process.argv.slice(2);
const recorder = new Recorder(recorderPath);
const tolerance = kind === 'chromium' ? 0 : 1;

const rgbOf = (png) => execFileSync('convert', [png, '-depth', '8', 'rgb:-'], {maxBuffer: 64 << 20});

// The recorder's frame `n` in `look` at width x height, as RGB.
function recorded(n, look, width, height) {
  const png = path.join(recorder.work, `look-${look}-${n}-${width}.png`);
  recorder.run(['--seconds', String(Math.ceil(n / 70) + 1), '--look', look, '--video-size',
                `${width}x${height}`, '--frame', `${n}=${png}`]);
  return rgbOf(png);
}

// How the page's picture is drawn: 'webgl2' or '2d'.
const drawing = (page) => page.evaluate(() => window.retrace.picture.drawing);

async function drawnBy(page, made, what) {
  for (const start = Date.now(); await drawing(page) !== made; await sleep(20)) {
    assert(Date.now() - start < 5000, `${what}: not drawn by ${made}`);
  }
}

// The picture on the page (as drawn, in either drawing) and the frame it shows, read together.
async function shown(page) {
  const {retrace, data} = await page.evaluate(() => {
    const pixels = window.retrace.picture.pixels();
    let text = '';
    for (let i = 0; i < pixels.length; i += 4) {
      text += String.fromCharCode(pixels[i], pixels[i + 1], pixels[i + 2]);
    }
    return {retrace: window.retrace.shownRetrace, data: btoa(text)};
  });
  return {retrace, rgb: Buffer.from(data, 'base64')};
}

// The components of `a` and `b` (RGB) that differ: how many pixels, by how much at most.
function difference(a, b) {
  assert.strictEqual(a.length, b.length, 'the sizes');
  let pixels = 0, most = 0;
  for (let i = 0; i < a.length; i += 3) {
    let off = 0;
    for (let c = 0; c < 3; ++c) off = Math.max(off, Math.abs(a[i + c] - b[i + c]));
    if (off) ++pixels;
    most = Math.max(most, off);
  }
  return {pixels, most};
}

// The picture against the recorder's frame it shows, in `look`.
async function compare(page, look, rect, where) {
  const seen = await shown(page);
  const d = difference(recorded(seen.retrace, look, rect.w, rect.h), seen.rgb);
  const allowed = look === 'crt' ? tolerance : 0;
  assert(d.most <= allowed, `${where}: frame ${seen.retrace} in ${look} differs from the ` +
                            `recorder's in ${d.pixels} pixels, by up to ${d.most}`);
  console.log(`${where}: frame ${seen.retrace} in ${look} is the recorder's` +
              (d.pixels ? ` within ${d.most} (${d.pixels} pixels)` : ''));
}

// The screen as shown (a screenshot) against the picture as drawn, on the rows that stay the same
// while the screenshot is taken (the held page changes only in its bars; a row of a bar can be
// the same colour before and after, so its neighbours are left out too): the canvas drawn is the
// one seen, the right way up.
async function onScreen(page, rect, where) {
  // Without the note along the bottom (Firefox here has no sound device).
  await page.evaluate(() => { document.getElementById('bar').style.visibility = 'hidden'; });
  const before = (await shown(page)).rgb;
  const shot = await page.screenshot({type: 'png'});
  const after = (await shown(page)).rgb;
  await page.evaluate(() => { document.getElementById('bar').style.visibility = ''; });
  const screen = execFileSync('convert', ['png:-', '-depth', '8', 'rgb:-'], {input: shot,
                                                                             maxBuffer: 64 << 20});
  const line = 3 * rect.w, screenLine = 3 * page.viewport().width;
  const kept = new Uint8Array(rect.h).fill(1);
  for (let y = 0; y < rect.h; ++y) {
    if (before.compare(after, y * line, (y + 1) * line, y * line, (y + 1) * line) === 0) continue;
    for (let n = Math.max(0, y - 8); n < Math.min(rect.h, y + 9); ++n) kept[n] = 0;
  }
  let rows = 0, differ = 0;
  for (let y = 0; y < rect.h; ++y) {
    if (!kept[y]) continue;
    ++rows;
    const at = (rect.y + y) * screenLine + 3 * rect.x;
    if (screen.compare(before, y * line, (y + 1) * line, at, at + line) !== 0) ++differ;
  }
  assert(rows >= 0.8 * rect.h, `${where}: the picture changed while it was shot (${rows} rows kept)`);
  assert.strictEqual(differ, 0, `${where}: ${differ} of ${rows} rows on the screen are not the ` +
                                'picture\'s');
}

// Opens `query` and waits for the first page's hold; `before` runs in the page before its scripts.
async function open(browser, address, query, before = null) {
  const page = await browser.newPage();
  const errors = watchErrors(page);
  if (before) await page.evaluateOnNewDocument(before);
  await page.goto(address + query);
  await waitFor(page, (s) => s.shownRetrace >= kHoldFirst + 20, 'the first page\'s hold', 60000);
  return {page, errors};
}

// `rect`: where the picture lies in the window's canvas in that look; `made`: its drawing.
async function held(browser, address, query, look, made, rect,
                    {compare: against = true, before = null, label = ''} = {}) {
  const {page, errors} = await open(browser, address, query, before);
  const where = `${kind} ${rect.w}x${rect.h} ${query || '(no query)'}${label}`;
  assert.strictEqual(await page.evaluate(() => window.retrace.picture.look), look,
                     `${where}: the look`);
  assert.deepStrictEqual(await page.evaluate(() => window.retrace.picture.rect), rect,
                         `${where}: the picture's place`);
  assert.strictEqual(await drawing(page), made, `${where}: drawn by`);
  if (against) {
    await compare(page, look, rect, `${where}, ${made}`);
    await onScreen(page, rect, `${where}, ${made}`);
  } else {
    console.log(`${where}: ${look}`);
  }
  assert.deepStrictEqual(errors, []);
  await page.close();
}

// The WebGL context lost while the show plays, then restored.
async function contextLost(browser, address, rect) {
  const {page, errors} = await open(browser, address, '?webgl=on');
  const where = `${kind} ${rect.w}x${rect.h} context lost`;
  assert.strictEqual(await drawing(page), 'webgl2', `${where}: drawn by`);
  await page.evaluate(() => {
    const gl = window.retrace.picture.glCanvas.getContext('webgl2');
    window.loseContext = gl.getExtension('WEBGL_lose_context');
    window.loseContext.loseContext();
  });
  await drawnBy(page, '2d', where);
  const lost = (await waitFor(page, () => true, 'a look')).shownRetrace;
  const going = await waitFor(page, (s) => s.shownRetrace >= lost + 35, 'the show going on');
  assert.strictEqual(going.state, 'playing', `${where}: the show`);
  await compare(page, 'crt', rect, `${where}, 2d`);
  await page.evaluate(() => window.loseContext.restoreContext());
  await drawnBy(page, 'webgl2', `${where}, restored`);
  await compare(page, 'crt', rect, `${where}, restored, webgl2`);
  assert.deepStrictEqual(errors, []);
  await page.close();
}

// The recorder's frame 700 drawn by WebGL and by the CPU in the browser against the goldens.
async function goldens(browser, address) {
  const {page, errors} = await open(browser, address, '');
  const framePng = path.join(recorder.work, 'frame-700.png');
  recorder.run(['--seconds', '10.1', '--frame', `700=${framePng}`]);
  const frame = rgbOf(framePng).toString('base64');
  for (const [file, w, h] of [['crt_1600x1200.png', 1600, 1200], ['crt_1920x1440.png', 1920, 1440]]) {
    const result = await page.evaluate((frameText, w, h) => {
      const rgb = atob(frameText), frame = new Uint8ClampedArray(320 * 200 * 4);
      for (let i = 0; i < 320 * 200; ++i) {
        for (let c = 0; c < 3; ++c) frame[4 * i + c] = rgb.charCodeAt(3 * i + c);
        frame[4 * i + 3] = 255;
      }
      const canvas = document.createElement('canvas');
      canvas.width = w;
      canvas.height = h;
      const look = new RetraceCrtGl.Look(RetraceCrtGl.context(canvas, true));
      look.setPlace({x: 0, y: 0, w, h}, h);
      const other = frame.slice();
      for (let i = 0; i < other.length; i += 4 * 7) other[i] ^= 0x55;
      const drewOther = look.draw(other);
      const drew = look.draw(frame);
      const again = look.draw(frame);
      const gl = look.pixels();
      const cpu = new RetraceCrt.Look(w, h);
      cpu.draw(frame);
      let differ = 0, text = '';
      for (let i = 0; i < gl.length; i += 4) {
        if (gl[i] !== cpu.rgba[i] || gl[i + 1] !== cpu.rgba[i + 1] || gl[i + 2] !== cpu.rgba[i + 2]) {
          ++differ;
        }
        text += String.fromCharCode(gl[i], gl[i + 1], gl[i + 2]);
      }
      return {drewOther, drew, again, differ, rgb: btoa(text)};
    }, frame, w, h);
    assert(result.drewOther && result.drew, `${kind} ${file}: drawn`);
    assert(!result.again, `${kind} ${file}: the same frame again draws nothing`);
    assert.strictEqual(result.differ, 0, `${kind} ${file}: WebGL differs from the CPU`);
    const d = difference(rgbOf(path.join(goldenDir, file)), Buffer.from(result.rgb, 'base64'));
    assert(d.most <= tolerance, `${kind} ${file}: ${d.pixels} pixels differ, by up to ${d.most}`);
    console.log(`${kind} ${file} drawn by WebGL: the CPU's, and the golden` +
                (d.pixels ? ` within ${d.most} (${d.pixels} pixels)` : ''));
  }
  assert.deepStrictEqual(errors, []);
  await page.close();
}

// Made to fail before the page's scripts run: no WebGL 2 context, a shader that does not link.
function noWebgl2() {
  const own = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function(type, ...rest) {
    return type === 'webgl2' ? null : own.call(this, type, ...rest);
  };
}
function noShader() {
  WebGL2RenderingContext.prototype.getProgramParameter = () => false;
}
// And one that makes the software renderer look like a GPU: the page then takes it by itself.
function aGpu() {
  const own = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function(type, options) {
    return own.call(this, type, {...options, failIfMajorPerformanceCaveat: false});
  };
  const parameter = WebGL2RenderingContext.prototype.getParameter;
  WebGL2RenderingContext.prototype.getParameter = function(name) {
    const value = parameter.call(this, name);
    return typeof value === 'string' && name !== this.VERSION ? 'A GPU' : value;
  };
}

(async () => {
  // From disk, as a page saved and opened.
  const address = 'file://' + path.resolve(pageFile);
  let browser = null;
  try {
    const whole = {x: 0, y: 0, w: 1600, h: 1200};
    const large = {kind, width: 1600, height: 1200, webgl: true};
    browser = await launch(large);
    await goldens(browser, address);
    // WebGL here renders in software, so only when asked for.
    await held(browser, address, '', 'crt', '2d', whole, {label: ', WebGL in software'});
    await held(browser, address, '?webgl=on', 'crt', 'webgl2', whole);
    await held(browser, address, '', 'crt', 'webgl2', whole, {before: aGpu, label: ', a GPU'});
    await held(browser, address, '?webgl=off', 'crt', '2d', whole);
    await held(browser, address, '?webgl=on', 'crt', '2d', whole,
               {before: noWebgl2, label: ', no WebGL 2'});
    await held(browser, address, '?webgl=on', 'crt', '2d', whole,
               {before: noShader, label: ', the shader refused'});
    await contextLost(browser, address, whole);
    await held(browser, address, '?look=sharp&webgl=on', 'sharp', '2d', whole);
    await held(browser, address, '?webgl=on', 'sharp', '2d', whole);  // remembered
    await held(browser, address, '?look=crt&webgl=on', 'crt', 'webgl2', whole);
    await browser.close();
    browser = null;
    if (kind === 'firefox') {
      browser = await launch({...large, webgl: false});
      await held(browser, address, '', 'crt', '2d', whole, {label: ', no WebGL at all'});
      await browser.close();
      browser = null;
    }
    browser = await launch({kind, width: 1024, height: 768});
    await held(browser, address, '', 'sharp', '2d', {x: 32, y: 24, w: 960, h: 720},
               {compare: false});
    console.log(`look test, ${kind}: passed`);
  } finally {
    if (browser) await browser.close();
    recorder.close();
  }
})().catch((e) => {
  console.error('FAILED: ' + (e.stack || e));
  process.exit(1);
});
