// The start, in one browser, from file://: the first picture comes at once, whether the sound
// starts with it or later (Firefox's context takes up to two seconds): the run's first frame is
// drawn before the sound has started where it starts late, and the show then moves with its
// sound. Three starts each, after a click and where sound may start by itself; the times from the
// click and from the page's opening to the first picture are printed (a figure, not a check: on
// a quiet machine 20-50 ms and 100-350 ms).
// Usage: node start_test.js chromium|firefox PAGE.html RETRACE-RECORD
'use strict';

const assert = require('assert');
const path = require('path');
const {launch, startSoundServer, watchErrors} = require('./browser');
const {sleep, waitFor} = require('./page_checks');

const [kind, pageFile] = process.argv.slice(2);
const kStarts = 3;
let waited = 0;  // first pictures drawn while the show waited for its sound

async function start(browser, autoplay) {
  const page = await browser.newPage();
  const errors = watchErrors(page);
  await page.evaluateOnNewDocument(() => {
    window.addEventListener('click', (e) => { window.retraceTestClickMs = e.timeStamp; }, true);
  });
  await page.goto('file://' + path.resolve(pageFile));
  let ms;
  if (autoplay) {
    const s = await waitFor(page, (t) => t.state === 'playing' && t.shownRetrace > 0, 'the start');
    ms = await page.evaluate(() => window.retrace.firstDrawMs);  // from the page's opening
    assert(s.shownRetrace < 100, `${kind}: the first picture is frame ${s.shownRetrace}`);
  } else {
    await sleep(1500);  // not a look before the page has decided: that counts as a gesture
    await waitFor(page, (t) => t.state === 'still' && t.shownRetrace > 0, 'the still');
    await page.mouse.click(480, 360);
    await waitFor(page, (t) => t.state === 'playing' && t.shownRetrace > 0 &&
                               t.shownRetrace < 100, 'the first picture');
    ms = await page.evaluate(() => window.retrace.firstDrawMs - window.retraceTestClickMs);
  }
  // Drawn before the show's clock moved where the sound came late: the picture did not wait.
  const first = await page.evaluate(() => ({clock: window.retrace.clock,
                                            draws: window.retrace.draws}));
  if (first.clock === 'waiting') waited += 1;
  await waitFor(page, (t) => t.clock === 'context', 'the sound', 5000);
  assert.deepStrictEqual(errors, [], `${kind}: console errors or exceptions`);
  await page.close();
  return ms;
}

async function main() {
  const soundServer = kind === 'firefox' ? await startSoundServer() : null;
  try {
    for (const autoplay of [true, false]) {
      const browser = await launch({kind, autoplay, sound: soundServer && soundServer.socket});
      try {
        const times = [];
        for (let i = 0; i < kStarts; ++i) times.push(await start(browser, autoplay));
        console.log(`${kind}, file: the first picture ${times.map((t) => t.toFixed(0)).join(', ')}` +
                    ` ms after ${autoplay ? 'the page opened (sound allowed)' : 'the click'}; ` +
                    `then the sound (${waited} of them drawn before it started)`);
        waited = 0;
      } finally {
        await browser.close();
      }
    }
  } finally {
    if (soundServer) await soundServer.close();
  }
}

main().then(() => console.log(`start test, ${kind}: passed`), (e) => {
  console.error(`start test, ${kind}: FAILED: ${e.message}`);
  process.exit(1);
});
