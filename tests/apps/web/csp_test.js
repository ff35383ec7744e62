// The page under a strict host's Content-Security-Policy, in one browser, over http (the header)
// and from file:// (the same policy in a <meta> of a copy): with the policy the page needs, its
// layout holds (no margin, no scroll bar, the picture and the prompt in view), the show plays
// the recorder's frames, a drop reaches the maker and no console error is logged; where the
// policy refuses the page's scripts, or WebAssembly, a plain sentence says what it must allow;
// in a browser without DecompressionStream, one names the browsers the page needs.
// Usage: node csp_test.js chromium|firefox PAGE.html RETRACE-RECORD
'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {launch, serve, startSoundServer, watchErrors} = require('./browser');
const {sleep, waitFor, Recorder, checkHeldFrame} = require('./page_checks');

const [kind, pageFile, recorderPath] = process.argv.slice(2);
const recorder = new Recorder(recorderPath);
const kNeeded = "default-src 'self'; script-src 'self' 'unsafe-inline' 'wasm-unsafe-eval' blob:; " +
                'worker-src blob:';
const kNoInline = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' blob:; worker-src blob:";
const kNoWasm = "default-src 'self'; script-src 'self' 'unsafe-inline' blob:; worker-src blob:";

// The page with the policy in a <meta>, in a directory of its own, for file://.
function copyWithPolicy(dir, name, policy) {
  const text = fs.readFileSync(pageFile, 'utf8').replace(
      '<meta charset="utf-8">',
      `<meta charset="utf-8">\n<meta http-equiv="Content-Security-Policy" content="${policy}">`);
  const file = path.join(dir, name);
  fs.writeFileSync(file, text);
  return 'file://' + file;
}

const visibleText = (page, id) => page.evaluate((id) => {
  const e = document.getElementById(id);
  const r = e.getBoundingClientRect();
  return e.hidden || !r.width || r.bottom > innerHeight ? '' : e.textContent.replace(/\s+/g, ' ');
}, id);

async function checkNeeded(browser, url, where) {
  const page = await browser.newPage();
  const errors = watchErrors(page);
  await page.goto(url);
  await sleep(1500);  // not a look before the page has decided: that counts as a gesture
  await waitFor(page, (s) => s.state === 'still' && s.shownRetrace > 0, 'the still');
  const layout = await page.evaluate(() => {
    const box = (id) => document.getElementById(id).getBoundingClientRect();
    const inView = (r) => r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;
    const root = document.documentElement;
    return {margin: getComputedStyle(document.body).margin,
            scrolls: root.scrollWidth > innerWidth || root.scrollHeight > innerHeight,
            picture: inView(box('picture')) && box('picture').width > 320,
            prompt: inView(box('prompt')) && box('prompt').width > 0,
            blocked: !document.getElementById('blocked').hidden};
  });
  assert.deepStrictEqual(layout, {margin: '0px', scrolls: false, picture: true, prompt: true,
                                  blocked: false}, `${where}: the layout`);
  await page.mouse.click(480, 360);
  await waitFor(page, (s) => s.state === 'playing' && s.shownRetrace > 0, 'the start');
  await checkHeldFrame(page, recorder, `${kind}, ${where}, strict host`);
  // Chromium takes no blob: worklet on a page from disk, and the policy no data: one.
  const expected = kind === 'chromium' && where === 'file' ? 'script-processor' : 'worklet';
  const sound = await page.evaluate(() => window.retrace.sound);
  assert.strictEqual(sound, expected, `${where}: the sound's way`);
  await page.evaluate(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array([1, 2, 3])], 'picture.png'));
    document.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true,
                                                 cancelable: true}));
  });
  const s = await waitFor(page, (t) => t.maker && t.maker.state === 'error', 'the maker', 20000);
  assert.match(s.maker.lines[0], /^picture\.png: not a PNG file/, `${where}: the maker`);
  assert.deepStrictEqual(errors, [], `${where}: console errors or exceptions`);
  console.log(`${kind}, ${where}, the policy the page needs: no margin nor scroll bar, the ` +
              `picture and the prompt in view, the recorder's frames, sound through ${sound}, ` +
              'the maker\'s own errors, no console error');
  await page.close();
}

async function checkRefused(browser, url, where, id, pattern, before) {
  const page = await browser.newPage();
  if (before) await page.evaluateOnNewDocument(before);
  await page.goto(url);
  let text = '';
  for (let i = 0; i < 100 && !pattern.test(text); ++i) {
    await sleep(50);
    text = await visibleText(page, id);
  }
  assert.match(text, pattern, `${where}: no sentence`);
  const buttons = await page.evaluate(() => Array.from(document.querySelectorAll('button'))
      .filter((b) => b.getClientRects().length).map((b) => b.textContent));
  assert.deepStrictEqual(buttons, [], `${where}: buttons that do nothing`);
  console.log(`${kind}, ${where}: "${text.trim()}"`);
  await page.close();
}

async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'retrace-csp-'));
  const servers = [];
  const soundServer = kind === 'firefox' ? await startSoundServer() : null;
  const browser = await launch({kind, autoplay: false, sound: soundServer && soundServer.socket});
  try {
    const at = async (policy, name) => {
      const server = await serve(pageFile, {}, {'Content-Security-Policy': policy});
      servers.push(server);
      return [[server.url, 'http'], [copyWithPolicy(dir, name, policy), 'file']];
    };
    for (const [url, where] of await at(kNeeded, 'needed.html')) {
      await checkNeeded(browser, url, where);
    }
    for (const [url, where] of await at(kNoInline, 'no-inline.html')) {
      await checkRefused(browser, url, `${where}, no 'unsafe-inline'`, 'blocked',
                         /Content-Security-Policy must allow them \(script-src 'unsafe-inline'/);
    }
    for (const [url, where] of await at(kNoWasm, 'no-wasm.html')) {
      await checkRefused(browser, url, `${where}, no 'wasm-unsafe-eval'`, 'report',
                         /does not let it run WebAssembly: .*must allow script-src 'wasm-unsafe-eval'/);
    }
    // A browser older than the page: it says which are new enough.
    await checkRefused(browser, 'file://' + path.resolve(pageFile), 'file, no DecompressionStream',
                       'report', /too old for this page: it needs Chromium .* Firefox 113/,
                       () => { delete window.DecompressionStream; });
  } finally {
    await browser.close();
    for (const server of servers) await server.close();
    if (soundServer) await soundServer.close();
    fs.rmSync(dir, {recursive: true, force: true});
    recorder.close();
  }
}

main().then(() => console.log(`strict host test, ${kind}: passed`), (e) => {
  console.error(`strict host test, ${kind}: FAILED: ${e.message}`);
  process.exit(1);
});
