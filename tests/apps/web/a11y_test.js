// The page by keyboard and screen reader, in one browser, from file://: the canvas has a name,
// the prompt, the maker's words and the end are in a live region (Chromium: read from its
// accessibility tree; Firefox, whose driver offers none: from the roles and names in the page),
// and a focused control keeps Enter: Full screen before the start goes full screen and does not
// start the show, End during the show ends it as the recorder's Escape does (Enter never reaching
// the show), Play again plays again.
// Usage: node a11y_test.js chromium|firefox PAGE.html RETRACE-RECORD
'use strict';

const assert = require('assert');
const path = require('path');
const {launch, startSoundServer, watchErrors} = require('./browser');
const {kHoldFirst, sleep, look, waitFor, Recorder, checkEndAsRecorded} = require('./page_checks');

const [kind, pageFile, recorderPath] = process.argv.slice(2);
const recorder = new Recorder(recorderPath);

// The canvas's role and name and the live region's text, from the accessibility tree where the
// driver has one.
async function readOut(page) {
  if (kind === 'chromium') {
    const tree = await page.accessibility.snapshot({interestingOnly: false});
    const found = {image: '', status: null};
    const text = (node) => node.role === 'StaticText' ? node.name :
        (node.children || []).map(text).join('');
    const walk = (node) => {
      if (node.role === 'image') found.image = node.name;
      if (node.role === 'status' && found.status === null) found.status = text(node);
      for (const child of node.children || []) walk(child);
    };
    walk(tree);
    return found;
  }
  return page.evaluate(() => {
    const c = document.getElementById('picture');
    const live = document.querySelector('[role="status"][aria-live="polite"]');
    return {image: c.getAttribute('role') === 'img' ? c.getAttribute('aria-label') : '',
            status: live ? live.textContent : null};
  });
}

// Tabs until `id` has the focus; how many Tabs that took.
async function tabTo(page, id) {
  for (let i = 1; i <= 10; ++i) {
    await page.keyboard.press('Tab');
    if (await page.evaluate(() => document.activeElement && document.activeElement.id) === id) {
      return i;
    }
  }
  throw new Error(`${kind}: Tab never reaches #${id}`);
}

async function main() {
  const soundServer = kind === 'firefox' ? await startSoundServer() : null;
  const browser = await launch({kind, autoplay: false, sound: soundServer && soundServer.socket});
  try {
    const page = await browser.newPage();
    const errors = watchErrors(page);
    await page.goto('file://' + path.resolve(pageFile));
    await sleep(1500);  // not a look before the page has decided: that counts as a gesture
    await waitFor(page, (s) => s.state === 'still' && s.shownRetrace > 0, 'the still');
    let out = await readOut(page);
    assert.strictEqual(out.image, 'Retrace, the show', `${kind}: the canvas's name`);
    assert.strictEqual(out.status, 'Click or press any key to start', `${kind}: the prompt`);

    // Full screen by the keyboard, before the start: full screen, and still the still.
    await tabTo(page, 'fullscreen');
    await page.keyboard.press('Enter');
    let full = false;
    for (let i = 0; i < 40 && !full; ++i) {
      await sleep(50);
      full = await page.evaluate(() => !!document.fullscreenElement);
    }
    assert(full, `${kind}: Enter on Full screen should go full screen`);
    assert.strictEqual((await look(page)).state, 'still', `${kind}: Enter on Full screen started`);
    await page.evaluate(() => document.exitFullscreen());
    await sleep(500);

    // A drop the maker refuses: its words are read out.
    await page.evaluate(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array([1, 2, 3])], 'picture.png'));
      document.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true,
                                                   cancelable: true}));
    });
    await waitFor(page, (t) => t.maker && t.maker.state === 'error', 'the maker', 20000);
    out = await readOut(page);
    assert.match(out.status, /cannot be shown.*picture\.png: not a PNG file/, `${kind}: the maker`);

    // The show, then End by the keyboard during the first page's hold.
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('KeyS');
    await waitFor(page, (s) => s.state === 'playing' && s.shownRetrace >= kHoldFirst, 'the hold');
    const tabs = await tabTo(page, 'end-show');
    await page.keyboard.press('Enter');
    const bytes = [...Array(tabs).fill([0x0f, 0x8f]).flat(), 0x01, 0x81];
    await checkEndAsRecorded(page, recorder, `${kind}, file, End by Enter after ${tabs} Tab`,
                             bytes);
    out = await readOut(page);
    assert.strictEqual(out.status, 'The show has ended.', `${kind}: the end read out`);
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'again',
                       `${kind}: the focus at the end`);
    await page.keyboard.press('Enter');
    await waitFor(page, (s) => s.state === 'playing' && s.shownRetrace > 0, 'Play again');
    assert.deepStrictEqual(errors, [], 'console errors or exceptions');
    console.log(`${kind}, file: the canvas is "${out.image}"; the prompt, the maker's error and ` +
                'the end are read out; Enter on Full screen goes full screen before the start, ' +
                `on End ends the show (never reaching it), on Play again plays` +
                (kind === 'chromium' ? ' (the accessibility tree)' : ' (roles and names)'));
  } finally {
    await browser.close();
    if (soundServer) await soundServer.close();
    recorder.close();
  }
}

main().then(() => console.log(`keyboard and screen reader test, ${kind}: passed`), (e) => {
  console.error(`keyboard and screen reader test, ${kind}: FAILED: ${e.message}`);
  process.exit(1);
});
