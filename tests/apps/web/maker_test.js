// The page as a maker, in headless chromium: the tests' own intro dropped on the built-in page
// (its files, its folder, then its .intro) plays the show retrace-record --intro makes (a held frame pixel for
// pixel); bad files show retrace-make's own one-line errors while the show goes on; and "Download
// this intro" gives the page retrace-make writes for those files, which plays from file://.
// Usage: node maker_test.js PAGE.html RETRACE-RECORD RETRACE-MAKE INTRO_DIR
'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const {execFileSync, spawnSync} = require('child_process');
const {launch, serve, watchErrors} = require('./browser');
const {kHoldFirst, kHoldLast, sleep, waitFor, Recorder, checkHeldFrame: checkFrame} =
    require('./page_checks');

const [pageFile, recorderPath, maker, introDir] = process.argv.slice(2);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'retrace-maker-'));
const recorder = new Recorder(recorderPath, ['--intro', introDir]);

// Drops `files` ({name: bytes}) on the page as a drag from the desktop would.
async function drop(page, files) {
  const encoded = Object.entries(files).map(([name, bytes]) => [name, bytes.toString('base64')]);
  await page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const [name, base64] of list) {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      transfer.items.add(new File([bytes], name));
    }
    document.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true,
                                                 cancelable: true}));
  }, encoded);
}

// A 30,000 x 30,000 grey PNG whose rows are all zeros: 112 MB of pixels in about 110 KB.
function pngBomb() {
  const side = 30000;
  const crcTable = Array.from({length: 256}, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xFFFFFFFF;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(side, 4);
  header[8] = 1;  // 1-bit grey
  const rows = zlib.deflateSync(Buffer.alloc(side * (1 + Math.ceil(side / 8))), {level: 9});
  return Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'), chunk('IHDR', header),
                        chunk('IDAT', rows), chunk('IEND', Buffer.alloc(0))]);
}

// Drags the files or folders at `paths` from the desktop onto the page (the browser's own drop).
async function dragIn(page, paths) {
  const cdp = await page.target().createCDPSession();
  const data = {items: [], files: paths.map((p) => path.resolve(p)), dragOperationsMask: 1};
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await cdp.send('Input.dispatchDragEvent', {type, x: 200, y: 200, data});
  }
  await cdp.detach();
}

function introFiles(dir) {
  const files = {};
  for (const name of fs.readdirSync(dir)) files[name] = fs.readFileSync(path.join(dir, name));
  return files;
}

// The frame the page holds on the own intro's first page equals retrace-record --intro's (the
// show the intro was dropped into is playing it from its start by then).
async function checkHeldFrame(page, where) {
  await waitFor(page, (s) => s.state === 'playing' && s.shownRetrace >= kHoldFirst &&
                                s.shownRetrace <= kHoldLast + 200, `${where}: the first page's hold`);
  await checkFrame(page, recorder, `${where}, the own intro`);
}

// retrace-make's errors for `files`, in the names the page uses (the file's own, no directory).
function makeErrors(files) {
  const dir = path.join(work, 'bad');
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(dir);
  for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), bytes);
  const run = spawnSync(maker, [dir, '-o', path.join(work, 'bad.intro')], {encoding: 'utf8'});
  assert.strictEqual(run.status, 1, 'retrace-make accepted a bad intro');
  return run.stderr.trim().split('\n').map((line) => line.replace('retrace-make: ' + dir + '/', '')
      .replace('retrace-make: ' + dir + ':', 'the dropped files:'));
}

async function main() {
  const own = introFiles(introDir);
  const introFile = path.join(work, 'own.intro');
  execFileSync(maker, [introDir, '-o', introFile]);
  const server = await serve(pageFile);
  const browser = await launch({autoplay: true});
  try {
    const page = await browser.newPage();
    const errors = watchErrors(page);
    await page.goto(server.url);
    await waitFor(page, (s) => s.state === 'playing', 'the built-in show');
    const downloads = path.join(work, 'downloads');
    fs.mkdirSync(downloads);
    const cdp = await page.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});

    // Bad files: retrace-make's own lines, all of them at once; the built-in show goes on.
    const pages = own['pages.txt'].toString();
    const badDrops = [
      ['a PNG bomb and a line of 41 glyphs', {...own, 'picture.png': pngBomb(),
        'pages.txt': Buffer.from(pages.replace('|', '|' + 'A'.repeat(41)))}],
      ['not a PNG and a page of 17 lines', {...own, 'picture.png': Buffer.from('GIF89a, no PNG'),
        'pages.txt': Buffer.from(pages.replace('== page 2 ==', '|17th line\n== page 2 =='))}],  // page 1 has 16
      ['only a picture', {'picture.png': own['picture.png']}],
    ];
    for (const [what, files] of badDrops) {
      const expected = makeErrors(files);
      assert(expected.length >= 2, `${what}: retrace-make reported ${expected.length} errors`);
      await page.evaluate(() => { window.retrace.maker = null; });
      await drop(page, files);
      const refused = await waitFor(page, (s) => s.maker && s.maker.state === 'error', what);
      assert.deepStrictEqual(refused.maker.lines, expected, what);
      assert.strictEqual(refused.state, 'playing');
      assert.strictEqual(refused.title, 'Retrace');
      console.log(`${what}: the page shows retrace-make's lines, the show goes on:\n  ` +
                  expected.join('\n  '));
    }
    await drop(page, {'own.intro': Buffer.from('RETRACE INTRO\r\n\x1a\x09\x00')});
    const badIntro = await waitFor(page, (s) => s.maker && s.maker.state === 'error' &&
                                             s.maker.lines[0].startsWith('own.intro: '), 'a bad .intro');
    assert.strictEqual(badIntro.maker.lines.length, 1);
    console.log(`a bad .intro: ${badIntro.maker.lines[0]}`);

    // The own intro's files (README.txt among them is left alone), then its folder.
    await drop(page, {...own, 'README.txt': Buffer.from('notes')});
    await waitFor(page, (s) => s.maker && s.maker.state === 'done', 'the own intro\'s files');
    await page.evaluate(() => { window.retrace.maker = null; });
    await dragIn(page, [introDir]);
    const made = await waitFor(page, (s) => s.maker && s.maker.state === 'done', 'the own intro');
    assert(made.maker.lines.some((l) => l.startsWith('picture.png: scaled from')), made.maker.lines);
    await waitFor(page, (s) => s.title === 'Own intro' && s.state === 'playing' &&
                              s.shownRetrace < kHoldFirst, 'the own intro from its start');
    await checkHeldFrame(page, 'dropped files');

    // The download: one HTML file that plays the intro from file://.
    await page.mouse.move(20, 20);  // the button fades while the pointer rests
    await sleep(400);
    await page.click('#maker-download');
    let saved = null;
    for (let i = 0; i < 200 && !saved; ++i) {
      await sleep(50);
      saved = fs.readdirSync(downloads).find((n) => n.endsWith('.html'));
    }
    assert(saved, 'no download');
    assert.strictEqual(saved, 'Own intro.html');
    const ownPage = path.join(work, 'own.html');
    execFileSync(maker, [introDir, '-o', ownPage, '--page', pageFile]);
    assert(fs.readFileSync(path.join(downloads, saved)).equals(fs.readFileSync(ownPage)),
           'the download is not the page retrace-make writes for the same files');
    console.log('the download is the page retrace-make writes for the same files, byte for byte');
    // And as a DOS program: the .com retrace-make writes for the same files.
    await page.mouse.move(20, 20);
    await sleep(400);
    await page.click('#maker-dos');
    let com = null;
    for (let i = 0; i < 200 && !com; ++i) {
      await sleep(50);
      com = fs.readdirSync(downloads).find((n) => n.endsWith('.COM'));
    }
    assert(com, 'no DOS download');
    assert.strictEqual(com, 'OWNINTRO.COM');
    const ownCom = path.join(work, 'OWN.COM');
    execFileSync(maker, [introDir, '-o', ownCom]);
    assert(fs.readFileSync(path.join(downloads, com)).equals(fs.readFileSync(ownCom)),
           'the DOS download is not the .com retrace-make writes for the same files');
    console.log('the DOS download is the .com retrace-make writes for the same files, byte for byte');
    const offline = await browser.newPage();
    const offlineErrors = watchErrors(offline);
    await offline.goto('file://' + path.join(downloads, saved));
    await waitFor(offline, (s) => s.state === 'playing' && s.title === 'Own intro', 'the download');
    await checkHeldFrame(offline, 'the download from file://');
    assert.deepStrictEqual(offlineErrors, [], 'the download: console errors or exceptions');
    await offline.close();

    // A .intro dropped on the page plays as well.
    await page.reload();
    await waitFor(page, (s) => s.state === 'playing', 'the built-in show again');
    await dragIn(page, [introFile]);
    await waitFor(page, (s) => s.title === 'Own intro' && s.state === 'playing' &&
                              s.shownRetrace < kHoldFirst, 'the dropped .intro');
    await checkHeldFrame(page, 'a dropped .intro');
    assert.deepStrictEqual(errors, [], 'console errors or exceptions');
  } finally {
    await browser.close();
    await server.close();
    recorder.close();
    fs.rmSync(work, {recursive: true, force: true});
  }
}

main().then(() => console.log('maker test: passed'), (e) => {
  console.error('maker test: FAILED: ' + e.message);
  process.exit(1);
});
