// The page under load: the sound has no gap (no underrun, no silent sample counted by the output)
// in the first second of ten starts, across stalls of the page's thread of 50, 100 and 250 ms and
// of the worker of 100 ms, and, in Chromium, over 30 s with the CPU four times slower (DevTools
// throttling of the page, the worker spinning out each step to four times its length), where the
// show also keeps the sound card's time.
// Usage: node load_test.js chromium|firefox PAGE.html RETRACE-RECORD
'use strict';

const assert = require('assert');
const {launch, serve, startSoundServer, watchErrors} = require('./browser');
const {kNativeRate, sleep, look, waitFor} = require('./page_checks');

const [kind, pageFile] = process.argv.slice(2);
const kStarts = 10;
const kThrottledSeconds = 30;

const noGap = (s, where) => {
  assert.strictEqual(s.underruns, 0, `${where}: ${s.underruns} underruns`);
  assert.strictEqual(s.gapSamples, 0, `${where}: ${s.gapSamples} samples of silence`);
};

async function checkStarts(browser, url) {
  for (let i = 0; i < kStarts; ++i) {
    let step = 'opening a page';
    try {
      const page = await browser.newPage();
      const errors = watchErrors(page);
      step = 'loading it';
      await page.goto(url);
      step = 'its first second';
      const s = await waitFor(page, (t) => t.played >= kNativeRate, 'a second of sound', 10000);
      assert.strictEqual(s.clock, 'context', 'no sound');
      noGap(s, 'the first second');
      assert.deepStrictEqual(errors, [], 'console errors or exceptions');
      step = 'closing it';
      await page.close();
    } catch (e) {
      e.message = `start ${i}, ${step}: ${e.message}`;
      throw e;
    }
  }
  console.log(`${kind}: ${kStarts} starts, no gap in the first second of any`);
}

// A busy thread: the page's by an evaluation that spins, the worker's by a message that does.
const stallPage = (page, ms) => page.evaluate((ms) => {
  const until = performance.now() + ms;
  while (performance.now() < until) { /* busy */ }
}, ms);
const stallWorker = (page, ms) => page.evaluate((ms) => {
  window.retrace.worker.postMessage({type: 'stall', ms});
}, ms);

async function checkStalls(page) {
  const before = await look(page);
  const stalls = [['page', 50], ['page', 100], ['page', 250], ['worker', 100], ['page', 50],
                  ['page', 100], ['page', 250], ['worker', 100]];
  for (const [where, ms] of stalls) {
    await sleep(1500);
    await (where === 'page' ? stallPage : stallWorker)(page, ms);
  }
  await sleep(1000);
  const after = await look(page);
  noGap(after, 'stalls');
  assert(after.draws > before.draws + 100, `too few pictures drawn: ${after.draws - before.draws}`);
  console.log(`${kind}: stalls of the page of 50, 100 and 250 ms and of the worker of 100 ms, ` +
              `twice each: no gap; ${after.draws - before.draws} pictures drawn`);
}

async function checkThrottled(page) {
  // DevTools slows only pages down; the worker is slowed by itself, each of its steps spun out to
  // four times its length.
  const session = await page.createCDPSession();
  const slow = (factor) => Promise.all([
    session.send('Emulation.setCPUThrottlingRate', {rate: factor}),
    page.evaluate((factor) => window.retrace.worker.postMessage({type: 'slow', factor}), factor),
  ]);
  await slow(4);
  await sleep(1000);
  const t0 = Date.now();
  const before = await look(page);
  await sleep(kThrottledSeconds * 1000);
  const t1 = Date.now();
  const after = await look(page);
  await slow(1);
  noGap(after, 'four times slower');
  const played = (after.heard - before.heard) / kNativeRate;
  const drift = played / ((t1 - t0) / 1000) - 1;
  assert(Math.abs(drift) < 0.005, `the show drifted from the clock by ${(100 * drift).toFixed(2)} %`);
  const draws = after.draws - before.draws;
  assert(draws > 20 * kThrottledSeconds, `too few pictures drawn: ${draws}`);
  console.log(`${kind}: ${kThrottledSeconds} s four times slower: no gap, the show kept time ` +
              `(${(100 * drift).toFixed(2)} % against the wall clock), ${draws} pictures drawn`);
}

async function main() {
  const server = await serve(pageFile);
  const soundServer = kind === 'firefox' ? await startSoundServer() : null;
  const browser = await launch({kind, autoplay: true, sound: soundServer && soundServer.socket});
  try {
    await checkStarts(browser, server.url);
    const page = await browser.newPage();
    const errors = watchErrors(page);
    await page.goto(server.url);
    await waitFor(page, (s) => s.state === 'playing' && s.played > kNativeRate, 'the show');
    await checkStalls(page);
    if (kind === 'chromium') await checkThrottled(page);  // DevTools' throttling
    assert.deepStrictEqual(errors, [], 'console errors or exceptions');
  } finally {
    await browser.close();
    await server.close();
    if (soundServer) await soundServer.close();
  }
}

main().then(() => console.log(`load test, ${kind}: passed`), (e) => {
  console.error(`load test, ${kind}: FAILED: ${e.message}`);
  process.exit(1);
});
