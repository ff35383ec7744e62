// Sound that does not start. Firefox with no sound server at all, as on a machine without a sound
// device: its Web Audio never starts, even after a click. The page says so and runs the show on
// the wall clock within two seconds of the click (and of the load, where the browser would let
// sound start by itself). Chromium with a context that starts 1.5 s after the click: the show
// starts on the wall clock, and the sound takes over its pace when it comes, without a gap.
// Usage: node no_sound_test.js firefox|chromium PAGE.html RETRACE-RECORD
'use strict';

const assert = require('assert');
const {launch, serve, watchErrors} = require('./browser');
const {kNativeRate, sleep, look, waitFor} = require('./page_checks');

const [kind, pageFile] = process.argv.slice(2);

async function checkRunsSilently(page, from, where, forOneSecond = true) {
  const s = await waitFor(page, (t) => t.state === 'playing' && t.shownRetrace > 0 && t.note,
                          'the note and a running show', 5000);
  const within = (Date.now() - from) / 1000;
  assert(within <= 2, `${where}: ${within.toFixed(2)} s to the note and the show`);
  assert.match(s.note, /sound did not start/);
  if (!forOneSecond) return;
  await sleep(1000);
  const later = await look(page);
  const frames = later.shownRetrace - s.shownRetrace;
  assert(frames > 50 && frames < 90, `${where}: ${frames} frames in a second`);
  assert.strictEqual(later.clock, 'wall');
  const played = (later.heard - s.heard) / kNativeRate;
  assert(played > 0.8 && played < 1.2, `${where}: the wall clock went ${played.toFixed(2)} s`);
  console.log(`${kind}, ${where}: "${s.note}" and the show running ${within.toFixed(2)} s ` +
              `after; ${frames} frames in the next second`);
}

async function checkLateSound(url) {
  const browser = await launch({kind, autoplay: false});
  try {
    const page = await browser.newPage();
    const errors = watchErrors(page);
    await page.evaluateOnNewDocument(() => {
      // Before the click nothing resumes (the driver's looks count as gestures here); after it,
      // only 1.5 s later.
      let clicked = false;
      window.addEventListener('click', () => { clicked = true; }, true);
      const resume = AudioContext.prototype.resume;
      AudioContext.prototype.resume = function() {
        if (!clicked) return Promise.resolve();
        return new Promise((done) => setTimeout(() => done(resume.call(this)), 1500));
      };
    });
    await page.goto(url);
    await sleep(1500);
    await waitFor(page, (s) => s.state === 'still', 'the still');
    const clicked = Date.now();
    await page.mouse.click(480, 360);
    await checkRunsSilently(page, clicked, 'sound starting 1.5 s after the click', false);
    const s = await waitFor(page, (t) => t.clock === 'context', 'the sound', 5000);
    await sleep(2000);
    const later = await look(page);
    assert.strictEqual(later.underruns, 0, 'underruns after the sound took over');
    assert.strictEqual(later.gapSamples, 0, 'silence after the sound took over');
    assert.strictEqual(later.note, '', 'the note should go when the sound starts');
    const frames = later.shownRetrace - s.shownRetrace;
    assert(frames > 120, `the show did not go on after the sound took over: ${frames} frames`);
    assert.deepStrictEqual(errors, [], 'console errors or exceptions');
    console.log(`${kind}: the sound, starting late, took over the show's pace without a gap; ` +
                'the note went');
  } finally {
    await browser.close();
  }
}

async function main() {
  const server = await serve(pageFile);
  try {
    if (kind === 'chromium') {
      await checkLateSound(server.url);
      return;
    }
    for (const autoplay of [false, true]) {
      const browser = await launch({kind, autoplay, sound: null});
      try {
        const page = await browser.newPage();
        const errors = watchErrors(page);
        const loaded = Date.now();
        await page.goto(server.url);
        if (autoplay) {
          // The browser would let sound start: the page waits two seconds for it, then goes on.
          await sleep(1000);
          await checkRunsSilently(page, loaded + 1000, 'sound allowed but never starting');
        } else {
          await sleep(1500);
          await waitFor(page, (s) => s.state === 'still' && s.shownRetrace > 0, 'the still');
          const clicked = Date.now();
          await page.mouse.click(480, 360);
          await checkRunsSilently(page, clicked, 'after the click');
        }
        assert.deepStrictEqual(errors, [], 'console errors or exceptions');
      } finally {
        await browser.close();
      }
    }
  } finally {
    await server.close();
  }
}

main().then(() => console.log(`no-sound test, ${kind}: passed`), (e) => {
  console.error(`no-sound test, ${kind}: FAILED: ${e.message}`);
  process.exit(1);
});
