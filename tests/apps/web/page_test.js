// The page against the deterministic recorder, in one browser: the picture held on the first
// page, where Escape ends the show, the chip's first 5 s, the browser's own keys left to it, the
// still before a gesture and a fresh run after it, and no console error or uncaught exception on
// the way. Served over http, then once from file://. Firefox gets a sound server of the test's
// own (pulseaudio with a null sink) so that its Web Audio runs.
// Usage: node page_test.js chromium|firefox PAGE.html RETRACE-RECORD [SCREENSHOT.png]
'use strict';

const assert = require('assert');
const path = require('path');
const {spawnSync} = require('child_process');
const {launch, serve, startSoundServer, watchErrors} = require('./browser');
const {kNativeRate, sleep, look, waitFor, Recorder, checkHeldFrame,
       checkEndAsRecorded, capturedSamples} = require('./page_checks');

const [kind, pageFile, recorderPath, screenshot] = process.argv.slice(2);
const recorder = new Recorder(recorderPath);
const kCaptureSeconds = 5;
let server, soundServer = null;

const open = (options) => launch({kind, sound: soundServer && soundServer.socket, ...options});

async function checkSound(page) {
  const count = Math.round(kCaptureSeconds * kNativeRate);
  const pageSamples = await capturedSamples(page, count);
  const expected = recorder.samples(count);
  let first = -1;
  for (let i = 0; i < count && first < 0; ++i) if (pageSamples[i] !== expected[i]) first = i;
  assert.strictEqual(first, -1, `the page's sample ${first} differs from the recorder's`);
  let loud = 0;
  for (let i = 0; i < count; ++i) loud = Math.max(loud, Math.abs(expected[i]));
  assert(loud > 1000, 'the recorded sound is silent');
  const {underruns} = await look(page);
  assert.strictEqual(underruns, 0, 'underruns while the sound was captured');
  console.log(`${kind}, http: the first ${count} samples equal the recorder's (peak ${loud}), ` +
              'no underrun');
}

// Keys during the hold, then Escape; the recorder is given every byte at the moment the page says
// it took effect, and must end after the same number of retraces with the same exit code.
async function checkKeysAndEscape(page, where) {
  await page.keyboard.press('KeyA');
  await page.keyboard.press('ArrowUp');
  await sleep(50);
  await page.keyboard.down('Escape');
  await sleep(150);
  await page.keyboard.up('Escape');
  await checkEndAsRecorded(page, recorder, `${kind}, ${where}`,
                           [0x1e, 0x9e, 0xe0, 0x48, 0xe0, 0xc8, 0x01, 0x81]);
}

// The browser's own keys reach the program but are not kept from the browser; the program's own
// keys are. The test's listener, added after the page's, sees what the page did and then keeps
// the browser from acting itself (a reload would end the test).
async function checkBrowserKeys(page) {
  await page.evaluate(() => {
    window.retraceTestKeys = [];
    window.addEventListener('keydown', (e) => {
      window.retraceTestKeys.push({code: e.code, alt: e.altKey, prevented: e.defaultPrevented});
      e.preventDefault();
    });
  });
  const keysBefore = await page.evaluate(() => window.retrace.keys.length);
  const press = async (code, modifier) => {
    if (modifier) await page.keyboard.down(modifier);
    await page.keyboard.press(code);
    if (modifier) await page.keyboard.up(modifier);
  };
  await press('F5');
  await press('ArrowLeft', 'Alt');
  await press('F12');
  await press('Tab');
  await press('KeyR', 'Control');
  await press('KeyB');
  await press(' ');  // Space: firefox's driver takes it by its key only
  await sleep(200);
  const {seen, posted} = await page.evaluate((from) => ({
    seen: window.retraceTestKeys,
    posted: window.retrace.keys.slice(from).filter((k) => !(k.scanCode & 0x80) ||
                                                     k.scanCode === 0xe0).map((k) => k.code),
  }), keysBefore);
  const prevented = (code) => seen.filter((k) => k.code === code).map((k) => k.prevented);
  for (const code of ['F5', 'ArrowLeft', 'F12', 'Tab', 'KeyR']) {
    assert.deepStrictEqual(prevented(code), [false], `${kind}: ${code} was kept from the browser`);
  }
  for (const code of ['KeyB', 'Space']) {
    assert.deepStrictEqual(prevented(code), [true], `${kind}: ${code} reached the browser`);
  }
  for (const code of ['F5', 'AltLeft', 'ArrowLeft', 'F12', 'Tab', 'ControlLeft', 'KeyR', 'KeyB',
                      'Space']) {
    assert(posted.includes(code), `${kind}: ${code} did not reach the program: ${posted}`);
  }
  console.log(`${kind}: F5, Alt+Left, F12, Tab and Ctrl+R reach the program and the browser; ` +
              'B and Space only the program');
}

// Another tab in front for two seconds: nothing drawn meanwhile, and the show kept its time.
async function checkHidden(browser, page) {
  const other = await browser.newPage();
  await other.bringToFront();
  const before = await look(page);
  if (!before.hidden) {
    // Headless firefox keeps every tab visible: there is nothing to see here.
    await other.close();
    await page.bringToFront();
    console.log(`${kind}: a tab behind another stays visible here; not checked hidden`);
    return;
  }
  await sleep(2000);
  const during = await look(page);
  await other.close();
  await page.bringToFront();
  await waitFor(page, (s) => s.shownRetrace > before.shownRetrace, 'a picture after the return');
  await sleep(200);
  const after = await look(page);
  assert.strictEqual(during.draws, before.draws, 'a hidden page drew');
  const frames = after.shownRetrace - before.shownRetrace;  // 140 in two seconds, plus look-ups
  assert(frames >= 140 && frames < 200, `the show did not keep its time while hidden: ${frames}`);
  const played = (during.played - before.played) / kNativeRate;
  // As last reported, up to 250 ms before the look.
  assert(played > 1.5, `the sound did not go on while hidden: ${played.toFixed(3)} s played`);
  assert.strictEqual(after.underruns, 0, 'underruns while hidden');
  console.log(`${kind}, http: hidden for 2 s, nothing drawn; the show went on ${frames} frames`);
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
  const run = spawnSync(recorderPath, ['--free-memory', '1000'], {encoding: 'utf8'});
  // The location is that of the call in each build's own code.
  const general = (text) => text.replace(/ at [0-9A-F]{4}:[0-9A-F]{4}\./, ' at XXXX:XXXX.');
  assert.match(end.report, /^Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\.\r?\n$/);
  assert.strictEqual(general(end.report), general(run.stdout), 'the report');
  assert.strictEqual(end.shown, end.report, 'the report on the end screen');
  assert.strictEqual(end.exitCode, run.status, 'exit code');
  assert(end.again, 'no Play again');
  assert.deepStrictEqual(errors, [], 'console errors or exceptions');
  console.log(`${kind}, http: the end screen shows "${end.report.trim()}" (exit code ${end.exitCode})`);
  await page.close();
}

// The fallbacks: a ScriptProcessorNode where no worklet loads, the wall clock without Web Audio.
async function checkFallbacks(browser) {
  for (const output of ['script-processor', 'silent']) {
    const page = await browser.newPage();
    const errors = watchErrors(page);
    await page.goto(server.url + '?output=' + output);
    // Moving: the first picture comes at once, the show's clock once the output has started.
    await waitFor(page, (s) => s.state === 'playing' && s.shownRetrace > 0 &&
                               ['context', 'wall'].includes(s.clock), 'the start');
    const before = await look(page);
    await sleep(1000);
    const after = await look(page);
    assert.strictEqual(after.sound, output);
    const played = (after.heard - before.heard) / kNativeRate;
    assert(played > 0.75 && played < 1.25, `${output}: ${played.toFixed(3)} s played in a second`);
    const frames = after.shownRetrace - before.shownRetrace;
    assert(frames > 50 && frames < 90, `${output}: ${frames} frames in a second`);
    if (output === 'silent') assert.match(after.note, /without sound/);
    assert.deepStrictEqual(errors, [], `${output}: console errors or exceptions`);
    console.log(`${kind}, http, ${output}: ${frames} frames and ${played.toFixed(2)} s of sound ` +
                `in a second${after.note ? ', with the note "' + after.note + '"' : ''}`);
    await page.close();
  }
}

// Full screen by a double-click, Alt+Enter and F11; the pointer hides after two still seconds.
async function checkFullScreenAndPointer(page) {
  // Firefox takes a while to go in and out.
  const full = async (expected) => {
    for (let i = 0; i < 40; ++i) {
      if (await page.evaluate(() => !!document.fullscreenElement) === expected) return true;
      await sleep(50);
    }
    return false;
  };
  const idle = () => page.evaluate(() => document.body.classList.contains('idle'));
  await page.mouse.click(400, 300, {count: 2});
  assert(await full(true), 'a double-click should go full screen');
  await page.keyboard.down('Alt');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Alt');
  assert(await full(false), 'Alt+Enter should leave full screen');
  await page.keyboard.press('F11');
  assert(await full(true), 'F11 should go full screen');
  await page.mouse.move(10, 10);
  assert(!await idle(), 'the pointer should show when it moves');
  await sleep(2500);
  assert(await idle(), 'the pointer should hide after two seconds without movement');
  console.log(`${kind}: full screen by double-click, Alt+Enter and F11; the pointer hides when still`);
}

async function main() {
  server = await serve(pageFile);
  if (kind === 'firefox') soundServer = await startSoundServer();
  try {
    // Where sound may start at once: the whole cycle, from the start to Play again.
    let browser = await open({autoplay: true});
    try {
      const page = await browser.newPage();
      const errors = watchErrors(page);
      await page.goto(server.url + '?capture=' + kCaptureSeconds);
      const status = await waitFor(page, (s) => s.state === 'playing' && s.sound, 'the show to start');
      assert.strictEqual(status.sound, 'worklet', 'http: the sound should go through a worklet');
      await checkSound(page);
      await checkHeldFrame(page, recorder, `${kind}, http`);
      await checkKeysAndEscape(page, 'http');
      await page.click('#again');
      // The first picture at once; the show moves once the sound has started again.
      await waitFor(page, (s) => s.state === 'playing' && s.shownRetrace > 0, 'a fresh run');
      const again = await page.evaluate(() => window.retrace.shownRetrace);
      await waitFor(page, (s) => s.clock === 'context', 'the sound again', 5000);
      assert(again < 200, `Play again should start afresh, shows frame ${again}`);
      await checkBrowserKeys(page);
      await checkHidden(browser, page);
      await checkHeldFrame(page, recorder, `${kind}, http, played again`);
      assert.deepStrictEqual(errors, [], 'console errors or exceptions over the cycle');
      console.log(`${kind}, http: Play again starts afresh; no console error over the cycle`);
      await page.close();
      await checkRunTimeError(browser);
      await checkFallbacks(browser);
    } finally {
      await browser.close();
    }

    // Without a gesture: the still of the held first page, then a click starts the show afresh.
    browser = await open({autoplay: false});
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
        await page.mouse.move(900, 680);  // the controls show while the pointer moves
        await page.screenshot({path: screenshot});
      }
      await checkHeldFrame(page, recorder, `${kind}, still`);
      await page.mouse.click(480, 360);
      await waitFor(page, (s) => s.state === 'playing' && s.shownRetrace > 0, 'the start');
      // Firefox may start the sound after the show (its context takes about 1.8 s here).
      await waitFor(page, (s) => s.clock === 'context', 'the sound after the click', 5000);
      const handedOver = await page.evaluate(() => window.retrace.handedOver);
      if (handedOver) {
        await sleep(1000);
        const s = await look(page);
        assert.strictEqual(s.underruns, 0, 'underruns after the sound took over');
        assert.strictEqual(s.note, '', 'the note should go when the sound starts');
        console.log(`${kind}, still: the sound started after the show and took over its pace`);
      }
      const first = await page.evaluate(() => window.retrace.shownRetrace);
      assert(first < 200, `the click should start the show afresh, shows frame ${first}`);
      await checkFullScreenAndPointer(page);
      assert.deepStrictEqual(errors, [], 'console errors or exceptions');
      console.log(`${kind}, still: the held page under "${prompt}"; a click starts afresh`);
    } finally {
      await browser.close();
    }

    // From disk: the picture and the keys.
    browser = await open({autoplay: true});
    try {
      const page = await browser.newPage();
      const errors = watchErrors(page);
      await page.goto('file://' + path.resolve(pageFile));
      const status = await waitFor(page, (s) => s.state === 'playing' && s.sound, 'the show to start');
      await checkHeldFrame(page, recorder, `${kind}, file`);
      await checkKeysAndEscape(page, 'file');
      assert.deepStrictEqual(errors, [], 'console errors or exceptions');
      console.log(`${kind}, file: sound through ${status.sound}`);
    } finally {
      await browser.close();
    }
  } finally {
    await server.close();
    if (soundServer) await soundServer.close();
    recorder.close();
  }
}

main().then(() => console.log(`page test, ${kind}: passed`), (e) => {
  console.error(`page test, ${kind}: FAILED: ${e.message}`);
  process.exit(1);
});
