// Debian's chromium, headless, driven by puppeteer-core; and a static server for the page on
// 127.0.0.1 that serves that one file and nothing else.
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const {execFileSync} = require('child_process');
const puppeteer = require('puppeteer-core');

// RETRACE_CHROMIUM names the browser; else the first chromium on the PATH.
function chromiumPath() {
  if (process.env.RETRACE_CHROMIUM) return process.env.RETRACE_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', 'command -v "$0"', name]).toString().trim();
    } catch (e) {
      // the next name
    }
  }
  throw new Error('no chromium on the PATH (set RETRACE_CHROMIUM)');
}

async function launch({autoplay = true, width = 960, height = 720, extra = []} = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'retrace-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--user-data-dir=' + profile, `--window-size=${width},${height}`,
    '--autoplay-policy=' + (autoplay ? 'no-user-gesture-required' : 'document-user-activation-required'),
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // root has no sandbox
  args.push('--mute-audio', ...extra);
  // Exactly these switches: puppeteer's defaults would keep hidden pages from being throttled.
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(), headless: false, args, ignoreDefaultArgs: true,
    defaultViewport: {width, height},
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}

// Serves `file` at /retrace.html, and each of `pages` (name -> HTML text) at /NAME; nothing else.
// Resolves to {url, base, close}.
function serve(file, pages = {}) {
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://x').pathname.slice(1);
    if (request.method !== 'GET' || (name !== 'retrace.html' && !(name in pages))) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': 'text/html; charset=utf-8'});
    if (name === 'retrace.html') {
      fs.createReadStream(file).pipe(response);
    } else {
      response.end(pages[name]);
    }
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const base = `http://127.0.0.1:${server.address().port}/`;
      resolve({
        url: base + 'retrace.html',
        base,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}

// Every console error and uncaught exception of a page.
function watchErrors(page) {
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push('console: ' + m.text()); });
  page.on('pageerror', (e) => errors.push('exception: ' + e.message));
  return errors;
}

// The frame on the page's test canvas: {retrace, rgba} (320 x 200 RGBA).
function shownFrame(page) {
  return page.evaluate(() => {
    const c = window.retrace.frameCanvas;
    return {retrace: window.retrace.shownRetrace,
      rgba: Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data)};
  });
}

// How many colour bytes of `rgba` differ from the recorder's PNG `png`.
function differingBytes(rgba, png) {
  const expected = execFileSync('convert', [png, '-depth', '8', 'rgb:-']);
  let differ = 0;
  for (let i = 0; i < 320 * 200; ++i) {
    for (let c = 0; c < 3; ++c) differ += rgba[4 * i + c] !== expected[3 * i + c];
  }
  return differ;
}

module.exports = {launch, serve, watchErrors, shownFrame, differingBytes};
