// The page as a maker, opened from disk (file://) in Chromium or Firefox: a picture dropped
// alone on the built-in page plays with the built-in pages and tune (the frame retrace-record
// --intro makes of those sources); bad files, and text as editors save it, get retrace-make's own
// lines or its very .intro; the own intro's files dropped from the desktop, a folder (or the one
// line saying to drop its files), and the file button reached by Tab play the show retrace-record
// --intro makes (a held frame pixel for pixel); and, in Chromium, "Download this intro" gives the
// page retrace-make writes for those files, titled, which plays from file://.
// Usage: node maker_test.js chromium|firefox PAGE.html RETRACE-RECORD RETRACE-MAKE INTRO_DIR
'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const {execFileSync, spawnSync} = require('child_process');
const {launch, startSoundServer, watchErrors} = require('./browser');
const {kHoldFirst, kHoldLast, sleep, waitFor, Recorder, checkHeldFrame: checkFrame} =
    require('./page_checks');

const [kind, pageFile, recorderPath, maker, introDir] = process.argv.slice(2);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'retrace-maker-'));
const recorder = new Recorder(recorderPath, ['--intro', introDir]);
// The built-in intro's sources with the own intro's picture: what a picture dropped alone on the
// built-in page makes.
const pictureOnlyDir = path.join(work, 'picture-only');
const pictureRecorder = new Recorder(recorderPath, ['--intro', pictureOnlyDir]);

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
async function checkHeldFrame(page, where, by = recorder) {
  await waitFor(page, (s) => s.state === 'playing' && s.shownRetrace >= kHoldFirst &&
                                s.shownRetrace <= kHoldLast + 200, `${where}: the first page's hold`);
  await checkFrame(page, by, `${where}, the own intro`);
}

// retrace-make's .intro for `files`, in base64 as the page keeps it; or its errors.
function makeIntro(files) {
  const dir = path.join(work, 'good');
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(dir);
  for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), bytes);
  const out = path.join(work, 'good.intro');
  execFileSync(maker, [dir, '-o', out]);
  return fs.readFileSync(out).toString('base64');
}

const kEncodingNote = 'save it as UTF-8';

// What retrace-make makes of `files`: {intro} (base64) or {lines} (its errors, as the page names
// them).
function makeOutcome(files) {
  const dir = path.join(work, 'any');
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(dir);
  for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), bytes);
  const out = path.join(work, 'any.intro');
  const run = spawnSync(maker, [dir, '-o', out], {encoding: 'utf8'});
  if (run.status === 0) return {intro: fs.readFileSync(out).toString('base64')};
  return {lines: run.stderr.trim().split('\n').map((line) => line.replace('retrace-make: ' + dir +
      '/', ''))};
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
  execFileSync(maker, ['--init', pictureOnlyDir]);
  fs.copyFileSync(path.join(introDir, 'picture.png'), path.join(pictureOnlyDir, 'picture.png'));
  const pageUrl = 'file://' + path.resolve(pageFile);
  const soundServer = kind === 'firefox' ? await startSoundServer() : null;
  const browser = await launch({kind, autoplay: true, sound: soundServer && soundServer.socket});
  const chromium = kind === 'chromium';
  try {
    // From disk, as a page retrace-make wrote or a download is opened.
    const page = await browser.newPage();
    const errors = watchErrors(page);
    await page.goto(pageUrl);
    await waitFor(page, (s) => s.state === 'playing', 'the built-in show');
    const downloads = path.join(work, 'downloads');
    fs.mkdirSync(downloads);
    if (chromium) {
      const cdp = await page.target().createCDPSession();
      await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    }

    // A picture dropped alone (from the desktop, in Chromium) replaces the built-in intro's.
    await page.evaluate(() => { window.retrace.maker = null; });
    if (chromium) {
      const photo = path.join(work, 'photo.png');
      fs.copyFileSync(path.join(introDir, 'picture.png'), photo);
      await dragIn(page, [photo]);
    } else {
      await drop(page, {'photo.png': own['picture.png']});
    }
    const alone = await waitFor(page, (s) => s.maker && s.maker.state !== 'busy', 'a picture alone');
    assert.strictEqual(alone.maker.state, 'done', alone.maker.lines.join('\n'));
    assert(alone.maker.lines.includes('font.txt, pages.txt, tune.radtext, intro.toml: from the ' +
                                      'built-in intro, as the dropped files replace only their own ' +
                                      'parts'),
           alone.maker.lines.join('\n'));
    await waitFor(page, (s) => s.title === 'Retrace' && s.state === 'playing' &&
                              s.shownRetrace < kHoldFirst, 'the picture from the start');
    await checkHeldFrame(page, `${kind}: a picture alone on the built-in intro`, pictureRecorder);
    console.log(`${kind}: a picture dropped alone plays with the built-in pages and tune ` +
                '(the frame retrace-record --intro makes of those sources)');

    // A font alone that the pages playing cannot be written in: the pages are named as not dropped.
    await page.evaluate(() => { window.retrace.maker = null; });
    await drop(page, {'greek font.txt': Buffer.from(own['font.txt'].toString()
        .replace(/^glyph 23 W$/m, 'glyph 23 \u03a9'))});
    const fontAlone = await waitFor(page, (s) => s.maker && s.maker.state === 'error', 'a font alone');
    assert(fontAlone.maker.lines.every((l) => l.startsWith('pages.txt (from the intro playing ' +
        'before):')) && fontAlone.maker.lines.some((l) => l.includes("character 'W' has no glyph")),
           fontAlone.maker.lines.join('\n'));
    console.log(`${kind}: a font alone, refused for the pages playing: ${fontAlone.maker.lines[0]}`);

    // Bad files: retrace-make's own lines, all of them at once; the show goes on.
    const pages = own['pages.txt'].toString();
    const settings = own['intro.toml'].toString();
    const utf16 = Buffer.concat([Buffer.from([0xFF, 0xFE]), Buffer.from(pages, 'utf16le')]);
    const badDrops = [
      ['a PNG bomb and a line of 41 glyphs', {...own, 'picture.png': pngBomb(),
        'pages.txt': Buffer.from(pages.replace('|', '|' + 'A'.repeat(41)))}, 2],
      ['not a PNG and a page of 17 lines', {...own, 'picture.png': Buffer.from('GIF89a, no PNG'),
        'pages.txt': Buffer.from(pages.replace('== page 2 ==', '|17th line\n== page 2 =='))}, 2],
      ['pages saved as UTF-16', {...own, 'pages.txt': utf16}, 1],
      ['pages in Windows-1252', {...own, 'pages.txt': Buffer.concat([Buffer.from(pages),
        Buffer.from('# caf\xe9\n', 'latin1')])}, 1],
      ['a no-break space and a Greek question mark', {...own, 'pages.txt':
        Buffer.from(pages.replace('|', '|A\u00a0B\u037e'))}, 2],
      // Numbers with a fraction, which the page's maker reads with strtod and retrace-make through
      // a stream: one that underflows is still a number, one that overflows none.
      ['a setting of 1e-400',
        {...own, 'intro.toml': Buffer.from(settings + '\nzoom = 1e-400\n')}, 1],
      ['a setting of 1.5e400',
        {...own, 'intro.toml': Buffer.from(settings + '\nzoom = 1.5e400\n')}, 1],
    ];
    for (const [what, files, count] of badDrops) {
      const expected = makeErrors(files);
      assert.strictEqual(expected.length, count, `${what}: retrace-make said ${expected.join('\n')}`);
      await page.evaluate(() => { window.retrace.maker = null; });
      await drop(page, files);
      const refused = await waitFor(page, (s) => s.maker && s.maker.state === 'error', what);
      assert.deepStrictEqual(refused.maker.lines, expected, what);
      assert.strictEqual(refused.state, 'playing');
      assert.strictEqual(refused.title, 'Retrace');
      console.log(`${kind}: ${what}: the page shows retrace-make's lines, the show goes on:\n  ` +
                  expected.join('\n  '));
    }
    assert(makeErrors(badDrops[2][1])[0].endsWith(kEncodingNote));
    await drop(page, {'own.intro': Buffer.from('RETRACE INTRO\r\n\x1a\x09\x00')});
    const badIntro = await waitFor(page, (s) => s.maker && s.maker.state === 'error' &&
                                             s.maker.lines[0].startsWith('own.intro: '), 'a bad .intro');
    assert.strictEqual(badIntro.maker.lines.length, 1);
    console.log(`${kind}: a bad .intro: ${badIntro.maker.lines[0]}`);

    // Text as editors write it, accepted as retrace-make accepts it: the same .intro.
    const greekFont = own['font.txt'].toString().replace(/^glyph 26 Z$/m, 'glyph 26 \u03a9')
        .replace(/^glyph 25 Y$/m, 'glyph 25 \u03a3');
    const goodDrops = [
      ['pages with a byte-order mark and CR LF', {...own, 'pages.txt':
        Buffer.from('\ufeff' + pages.replace(/\n/g, '\r\n'))}],
      ['a Greek letter, a final sigma and accents', {...own, 'font.txt': Buffer.from(greekFont),
        'pages.txt': Buffer.from(pages.replace('|', '|\u03c9\u03ce\u03a9 \u03c3\u03c2 '))}],
      ['notes.txt beside pages.txt', {...own, 'notes.txt': Buffer.from('my notes')}],
    ];
    for (const [what, files] of goodDrops) {
      const expected = makeIntro(files);
      await page.evaluate(() => { window.retrace.maker = null; });
      await drop(page, files);
      const made = await waitFor(page, (s) => s.maker && s.maker.state !== 'busy', what);
      assert.strictEqual(made.maker.state, 'done', `${what}: ${made.maker.lines.join('\n')}`);
      assert.strictEqual(await page.evaluate(() => retraceMaker.introBase64), expected, what);
      console.log(`${kind}: ${what}: the .intro retrace-make makes of the same files`);
    }

    // Every text file of the intro as editors save it: what retrace-make makes of it (the same
    // .intro, or the same one line), the page's maker makes.
    const encodings = [
      ['with a byte-order mark', (t) => Buffer.from('\ufeff' + t)],
      ['with CR LF', (t) => Buffer.from(t.replace(/\n/g, '\r\n'))],
      ['as UTF-16', (t) => Buffer.concat([Buffer.from([0xFF, 0xFE]), Buffer.from(t, 'utf16le')])],
      ['as UTF-16 without a mark', (t) => Buffer.from(t, 'utf16le')],
      ['with a NUL', (t) => Buffer.from(t.replace('\n', '\n#\0\n'))],
      ['in Windows-1252', (t) => Buffer.from(t.replace('\n', '\n# caf\xe9\n'), 'latin1')],
    ];
    for (const name of ['pages.txt', 'font.txt', 'tune.radtext', 'intro.toml']) {
      for (const [how, write] of encodings) {
        const what = `${name} ${how}`;
        const files = {...own, [name]: write(own[name].toString())};
        const refused = makeOutcome(files);
        await page.evaluate(() => { window.retrace.maker = null; });
        await drop(page, files);
        const made = await waitFor(page, (s) => s.maker && s.maker.state !== 'busy', what);
        if (refused.lines) {
          assert.deepStrictEqual(made.maker.lines, refused.lines, what);
          assert.strictEqual(refused.lines.length, 1, what);
        } else {
          assert.strictEqual(made.maker.state, 'done', `${what}: ${made.maker.lines.join('\n')}`);
          assert.strictEqual(await page.evaluate(() => retraceMaker.introBase64), refused.intro, what);
        }
      }
    }
    console.log(`${kind}: pages, font, tune and settings with a mark, CR LF, as UTF-16, with a NUL ` +
                'and in Windows-1252: what retrace-make makes of each');

    // A folder: read where the browser lets the page read it, else one line says what to do.
    await page.evaluate(() => { window.retrace.maker = null; });
    if (chromium) {
      await dragIn(page, [introDir]);
      const folder = await waitFor(page, (s) => s.maker && s.maker.state !== 'busy', 'a folder');
      if (folder.maker.state === 'error') {
        assert.deepStrictEqual(folder.maker.lines, [`${path.basename(introDir)}: this browser ` +
            'does not let a page opened from disk read a dropped folder; drop the files in it ' +
            'instead (select them all), or use "Open a folder\u2026"']);
        console.log(`${kind}: a folder dropped from disk: ${folder.maker.lines[0]}`);
      } else {
        assert.strictEqual(folder.maker.state, 'done');
      }
      // Its files, dragged from the desktop as a file manager drops them.
      await page.evaluate(() => { window.retrace.maker = null; });
      await dragIn(page, Object.keys(own).map((name) => path.join(introDir, name)));
    } else {
      await drop(page, own);
    }
    const made = await waitFor(page, (s) => s.maker && s.maker.state !== 'busy', 'the own intro');
    assert.strictEqual(made.maker.state, 'done', made.maker.lines.join('\n'));
    assert(made.maker.lines.some((l) => l.startsWith('picture.png: scaled from')), made.maker.lines);
    await waitFor(page, (s) => s.title === 'Own intro' && s.state === 'playing' &&
                              s.shownRetrace < kHoldFirst, 'the own intro from its start');
    await checkHeldFrame(page, `${kind}: dropped files`);
    console.log(`${kind}: the own intro's files dropped from disk play as retrace-record shows them`);

    // The file button: reached by Tab, labelled, and its picker takes several files.
    await page.reload();
    await waitFor(page, (s) => s.state === 'playing', 'the built-in show again');
    let focused = null;
    for (let i = 0; i < 8 && !(focused && focused.id === 'maker-open'); ++i) {
      await page.keyboard.press('Tab');
      focused = await page.evaluate(() => ({id: document.activeElement.id,
        label: document.activeElement.textContent, opacity: getComputedStyle(
            document.getElementById('maker')).opacity}));
    }
    assert.strictEqual(focused.id, 'maker-open', 'Tab does not reach the file button');
    assert.strictEqual(focused.label, 'Open intro files\u2026');
    assert.notStrictEqual(focused.opacity, '0', 'the focused button is not shown');
    const paths = Object.keys(own).map((name) => path.join(introDir, name));
    if (chromium) {
      // The picker is taken over only once the browser has the request to: a command sent after
      // it has come back (pressed at once, the key could open the picker before it, unseen).
      const choosing = page.waitForFileChooser();
      await page.evaluate(() => 0);
      await page.keyboard.press('Enter');
      const chooser = await choosing;
      assert(chooser.isMultiple());
      await chooser.accept(paths);
    } else {
      const input = await page.$('#maker-files');
      await input.uploadFile(...paths);
    }
    await waitFor(page, (s) => s.maker && s.maker.state === 'done', 'the picked files');
    await waitFor(page, (s) => s.title === 'Own intro' && s.state === 'playing' &&
                              s.shownRetrace < kHoldFirst, 'the picked intro from its start');
    await checkHeldFrame(page, `${kind}: files picked with the button`);
    console.log(`${kind}: the file button, reached by Tab, takes the own intro's files`);
    assert.deepStrictEqual(errors, [], 'console errors or exceptions');
    if (!chromium) return;

    // The download: one HTML file, titled, that plays the intro from file://.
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
    assert(fs.readFileSync(ownPage, 'utf8').includes('<title>Own intro</title>'));
    console.log('the download is the page retrace-make writes for the same files, byte for byte,' +
                ' titled "Own intro"');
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
    if (soundServer) await soundServer.close();
    recorder.close();
    pictureRecorder.close();
    fs.rmSync(work, {recursive: true, force: true});
  }
}

main().then(() => console.log(`maker test, ${kind}: passed`), (e) => {
  console.error(`maker test, ${kind}: FAILED: ` + e.message);
  process.exit(1);
});
