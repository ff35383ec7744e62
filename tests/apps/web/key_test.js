// Quick key presses, from file:// in one browser: taps of Escape of 0, 15, 30 and 60 ms during
// the first page's hold. Every key event must reach the machine at its own moment, the same
// delay after what was heard at the press, so the press keeps its length in the show's time; the
// recorder, given the same moments, must end the same way (a tap the program's polls miss leaves
// the show going: a long press then ends it, for both).
// Usage: node key_test.js chromium|firefox PAGE.html RETRACE-RECORD
'use strict';

const assert = require('assert');
const path = require('path');
const {launch, startSoundServer, watchErrors} = require('./browser');
const {kHoldFirst, sleep, look, waitFor, Recorder, checkEndAsRecorded} = require('./page_checks');

const [kind, pageFile, recorderPath] = process.argv.slice(2);
const recorder = new Recorder(recorderPath);
const kTapsMs = [0, 15, 30, 60];
// The page's key delay (page.js), and how far a press's length may come out off in the show's
// time: the speaker's clock is read from the output's timestamp at each event.
const kKeyDelayNs = 300e6;
const kLengthToleranceMs = 3;
let untouched = null;
const showLength = () => untouched || (untouched = recorder.end([]));

// Presses and releases Escape `holdMs` apart; the events' own times as the page saw them.
async function tap(page, holdMs) {
  await page.keyboard.down('Escape');
  if (holdMs) await sleep(holdMs);
  await page.keyboard.up('Escape');
}

async function checkTap(page, holdMs) {
  await waitFor(page, (s) => s.state === 'playing' && s.shownRetrace >= kHoldFirst + 20,
                'the first page\'s hold');
  const from = await page.evaluate(() => window.retraceTestEvents.length);
  await tap(page, holdMs);
  await sleep(300);
  // Whether the program sees the tap, from the recorder: if not, a long press ends both.
  const tapKeys = await page.evaluate(() => window.retrace.keys);
  const seen = recorder.end(tapKeys).lastRetrace !== showLength().lastRetrace;
  const where = `${kind}, file, a tap of ${holdMs} ms`;
  await checkEndAsRecorded(page, recorder, where);
  const {keys, events} = await page.evaluate((from) => ({
    keys: window.retrace.keys.filter((k) => !k.byPage),
    events: window.retraceTestEvents.slice(from)}), from);
  assert.strictEqual(keys.length, events.length, `${where}: key events lost`);
  for (const k of keys) {
    assert(!k.late, `${where}: ${JSON.stringify(k)} came too late for its moment`);
    assert.strictEqual(k.timeNs - k.heardNs, kKeyDelayNs, `${where}: the delay of ${k.code}`);
  }
  const showMs = (keys[1].timeNs - keys[0].timeNs) / 1e6;
  const eventMs = events[1] - events[0];
  assert(Math.abs(showMs - eventMs) <= kLengthToleranceMs,
         `${where}: held ${eventMs.toFixed(1)} ms, in the show ${showMs.toFixed(1)} ms`);
  console.log(`${where}: held ${eventMs.toFixed(1)} ms, ${showMs.toFixed(1)} ms in the show; ` +
              (seen ? 'seen by the program' : 'missed by the program\'s polls') + ', as recorded');
  return seen;
}

// End and Escape a second into the show, before the program takes Escape (it does from its
// first page on, as on the PC): the end shows on its way at once and until the show ends, which
// it does, the page pressing Escape again every second, as the recorder's does for the same
// moments.
async function checkEarlyEnd(page) {
  for (const how of ['End', 'Escape']) {
    await page.click('#again');
    await waitFor(page, (s) => s.state === 'playing' && s.clock === 'context' &&
                               s.shownRetrace >= 70, 'a second of a fresh run');
    if (how === 'End') {
      await page.click('#end-show');
    } else {
      await page.keyboard.down('Escape');
      await sleep(100);
      await page.keyboard.up('Escape');
    }
    const asked = Date.now();
    const notes = new Set();
    let s = await look(page);
    assert.strictEqual(s.note, 'Ending the show\u2026', `${kind}, ${how}: no sign of the end`);
    for (; s.state === 'playing' && Date.now() - asked < 30000; s = await look(page)) {
      notes.add(s.note);
      await sleep(100);
    }
    assert.deepStrictEqual([...notes], ['Ending the show\u2026'], `${kind}, ${how}: the note`);
    const presses = (await page.evaluate(() => window.retrace.keys))
        .filter((k) => k.scanCode === 0x01).length;
    await checkEndAsRecorded(page, recorder, `${kind}, file, ${how} a second in, ` +
                             `"Ending the show\u2026" until the end (${presses} presses)`);
  }
}

async function main() {
  const soundServer = kind === 'firefox' ? await startSoundServer() : null;
  const browser = await launch({kind, autoplay: true, sound: soundServer && soundServer.socket});
  try {
    const page = await browser.newPage();
    const errors = watchErrors(page);
    await page.evaluateOnNewDocument(() => {
      window.retraceTestEvents = [];
      const take = (e) => { if (e.code === 'Escape') window.retraceTestEvents.push(e.timeStamp); };
      window.addEventListener('keydown', take, true);
      window.addEventListener('keyup', take, true);
    });
    await page.goto('file://' + path.resolve(pageFile));
    const seen = [];
    for (const [i, holdMs] of kTapsMs.entries()) {
      if (i) {
        await page.click('#again');
        await waitFor(page, (s) => s.state === 'playing' && s.shownRetrace < 200, 'a fresh run');
      }
      seen.push(await checkTap(page, holdMs));
    }
    assert(seen[seen.length - 1], `a tap of ${kTapsMs[kTapsMs.length - 1]} ms was missed`);
    await checkEarlyEnd(page);
    assert.deepStrictEqual(errors, [], 'console errors or exceptions');
  } finally {
    await browser.close();
    if (soundServer) await soundServer.close();
    recorder.close();
  }
}

main().then(() => console.log(`key test, ${kind}: passed`), (e) => {
  console.error(`key test, ${kind}: FAILED: ${e.message}`);
  process.exit(1);
});
