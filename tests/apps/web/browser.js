// Debian's chromium (over the DevTools protocol) and firefox-esr (over WebDriver BiDi), headless,
// driven by puppeteer-core; a sound server of the test's own for firefox; and a static server for
// the page on 127.0.0.1 that serves that one file and nothing else.
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const {execFileSync, spawn} = require('child_process');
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

// `kind`: 'chromium' or 'firefox'; `sound`: the socket of a sound server (firefox: else none at
// all, a machine without a sound device, where Web Audio never starts; chromium: else muted).
// WebGL: chromium's is SwiftShader's, always; firefox has none unless `webgl` (Mesa's llvmpipe
// through a surfaceless EGL display).
async function launch({kind = 'chromium', autoplay = true, width = 960, height = 720, extra = [],
                       sound = null, webgl = false} = {}) {
  if (kind === 'firefox') return launchFirefox({autoplay, width, height, sound, webgl});
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'retrace-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--user-data-dir=' + profile, `--window-size=${width},${height}`,
    '--autoplay-policy=' + (autoplay ? 'no-user-gesture-required' : 'document-user-activation-required'),
    // WebGL in software, asked for by name (chromium no longer falls back to it by itself).
    '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // root has no sandbox
  if (!sound) args.push('--mute-audio');
  args.push(...extra);
  const env = {...process.env};
  if (sound) env.PULSE_SERVER = 'unix:' + sound;
  // Exactly these switches: puppeteer's defaults would keep hidden pages from being throttled.
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(), headless: false, args, ignoreDefaultArgs: true,
    defaultViewport: {width, height}, env,
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}

function firefoxPath() {
  if (process.env.RETRACE_FIREFOX) return process.env.RETRACE_FIREFOX;
  return execFileSync('sh', ['-c', 'command -v firefox-esr || command -v firefox']).toString().trim();
}

async function launchFirefox({autoplay, width, height, sound, webgl}) {
  const env = {...process.env};
  // A server that cannot be there: firefox then finds no other (nor a system one).
  env.PULSE_SERVER = sound ? 'unix:' + sound : 'unix:/nonexistent/retrace-no-sound';
  delete env.DISPLAY;
  if (webgl) {
    env.MOZ_WEBGL_FORCE_EGL = '1';
    env.EGL_PLATFORM = 'surfaceless';
  } else {
    delete env.MOZ_WEBGL_FORCE_EGL;
  }
  return puppeteer.launch({
    browser: 'firefox', executablePath: firefoxPath(), headless: true, env,
    defaultViewport: {width, height},
    extraPrefsFirefox: {
      // 0 lets every page play; 5 blocks audible and inaudible media until a gesture.
      'media.autoplay.default': autoplay ? 0 : 5,
      'media.autoplay.block-webaudio': !autoplay,
      ...(webgl ? {'webgl.force-enabled': true} : {}),
    },
  });
}

// Debian's pulseaudio with a null sink (nothing reaches a device), on a socket in a directory of
// its own, for firefox's Web Audio. Resolves to {socket, close}.
async function startSoundServer() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'retrace-pulse-'));
  const socket = path.join(dir, 'native');
  const server = spawn('pulseaudio', [
    '-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no', '--disable-shm=true',
    '--log-target=stderr', '--log-level=error',
    '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`,
    '-L', 'module-null-sink sink_name=retrace_null rate=48000 channels=1',
  ], {env: {...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, XDG_CONFIG_HOME: dir},
      stdio: ['ignore', 'ignore', 'pipe']});
  let log = '';
  server.stderr.on('data', (d) => { log += d; });
  const exited = new Promise((resolve) => server.on('exit', resolve));
  const close = async () => {
    if (server.exitCode === null) server.kill('SIGTERM');
    await exited;
    fs.rmSync(dir, {recursive: true, force: true});
  };
  for (let i = 0; i < 100 && !fs.existsSync(socket); ++i) {
    if (server.exitCode !== null) break;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  if (!fs.existsSync(socket)) {
    await close();
    throw new Error('pulseaudio did not start: ' + log);
  }
  return {socket, close};
}

// Serves `file` at /retrace.html, and each of `pages` (name -> HTML text) at /NAME; nothing else.
// `headers` go with the page (a Content-Security-Policy, say). Resolves to {url, base, close}.
function serve(file, pages = {}, headers = {}) {
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://x').pathname.slice(1);
    if (request.method !== 'GET' || (name !== 'retrace.html' && !(name in pages))) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': 'text/html; charset=utf-8', ...headers});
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

module.exports = {launch, serve, startSoundServer, watchErrors};
