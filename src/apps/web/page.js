// The page: starts the show's worker and the sound output and joins them, starts the show (at
// once where sound may start, else after a still of the first page and a click, tap or key),
// draws the newest due picture at each display refresh, passes keys on, offers full screen and
// an end on every screen, and shows the end. The show itself never runs on this thread, so
// nothing here (nor anything else a host page does) can keep it or its sound waiting.
'use strict';

(() => {
  const kStillRetrace = 600;  // a frame of the first page's hold
  const kSoundStartMs = 1000;  // how long the sound may take to start, at load or after a gesture
  const kAllowedSoundStartMs = 2000;  // and at load where the browser lets it start (Firefox)
  const kIdlePointerMs = 2000;  // the pointer and the controls hide after this long unused
  const kTapControlsMs = 4000;  // a tap shows the controls this long
  const kEscapeHoldMs = 100;  // End holds Escape this long, as a quick press would
  // A key takes effect this long after what was heard at its press, every event the same, so
  // that a press keeps its length: beyond the moment the show goes on at, which runs up to its
  // lead (220 ms, 300 after underruns) plus the output's latency ahead of the speaker.
  const kKeyDelayNs = 300e6;
  const kMaxQueued = 64;  // pictures waiting for their moment (about 2 s; 220 ms is usual)
  const kSpareBatch = 8;  // buffers handed back at once

  const $ = (id) => document.getElementById(id);

  $('blocked').hidden = true;
  $('controls').hidden = false;
  const picture = new RetracePicture($('picture'));
  const cadence = new RetraceCadence();
  const params = new URLSearchParams(location.search);
  const sound = new RetraceSound($('retrace-worklet').textContent, params.get('output'));
  const captureSamples = Math.round((Number(params.get('capture')) || 0) * kRetraceNativeRate);
  // A smaller heap, as on a fuller PC (the recorder's --free-memory): shows a run-time error.
  const freeMemory = Number(params.get('free-memory')) || 0;
  const touch = navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches;

  // What the page shows and did, for people and tests.
  const status = window.retrace = {
    state: 'loading',  // still (waiting for a gesture), playing, ended, failed
    shownRetrace: 0,   // the frame on the canvas
    draws: 0,          // new pictures drawn
    received: 0,       // pictures received from the worker
    leadMs: 0,         // how far the show's clock is ahead of the speaker
    drawMs: 0,         // time spent drawing pictures on this thread
    played: 0,         // the show's samples at the speaker (native rate), as last reported
    heard: () => sound.heardSample(pace),  // and now
    clock: '',         // what paces the show: 'context' (the sound) or 'wall'
    underruns: 0,      // reads of the output that found too few samples
    gapSamples: 0,     // the output's samples those left silent
    lastRetrace: 0,    // after the end
    exitCode: null,
    report: '',
    keys: [],          // {code, scanCode, timeNs}: each byte posted and where it took effect
    sound: '',
    touch,
    handedOver: false, // the sound started after the show and took over its pace
    capture: null,
    captured: 0,
    frameCanvas: picture.frame,
    picture,           // its layout: picture.rect (device pixels), picture.cssRect()
    output: sound,
    worker: null,
  };

  let worker = null;
  let queue = [];  // pictures from the worker, oldest first: {retrace, timeNs, rgba}
  let pace = {played: 0, time: 0, clock: 'wall'};
  let frameLoop = 0;
  let runId = 0;  // the current run's: what the worker sends about an earlier one is dropped

  const sampleNs = (sample) => sample * 72 / 3579545 * 1e9;

  // The worker from the page's own text (kept compressed): a blob: URL, else a data: URL (a page
  // from disk may refuse one or the other).
  async function startWorker() {
    const text = async (id) => new TextDecoder().decode(await retraceUnpack(id));
    const source = (await text('retrace-module-js')) + '\n' + (await text('retrace-worker-js'));
    const urls = [() => URL.createObjectURL(new Blob([source], {type: 'text/javascript'})),
                  () => 'data:text/javascript;charset=utf-8,' + encodeURIComponent(source)];
    for (const url of urls) {
      try {
        return new Worker(url());
      } catch (e) {
        // the next way
      }
    }
    throw new Error('no worker could be started here');
  }

  function onWorkerMessage(e) {
    const d = e.data;
    if (d.run !== undefined && d.run !== runId) {
      if (d.pictures) giveBack(d.pictures);
      return;
    }
    switch (d.type) {
      case 'pictures':
        for (const p of d.pictures) queue.push(p);
        status.received += d.pictures.length;
        if (queue.length > kMaxQueued) giveBack(queue.splice(0, queue.length - kMaxQueued));
        pace = d.pace;
        status.played = pace.played;
        status.clock = pace.clock;
        status.underruns = pace.underruns;
        status.gapSamples = pace.gapSamples;
        status.captured = d.captured;
        status.leadMs = (d.nowNs - sampleNs(sound.heardSample(pace))) / 1e6;
        picture.checkRatio();
        wantFrames();
        break;
      case 'keys':
        status.keys.push(...d.keys);
        break;
      case 'capture':
        status.capture = d.samples;
        break;
      case 'still':
        if (status.state !== 'still') break;
        picture.layout();
        picture.show(new Uint8ClampedArray(d.rgba));
        status.shownRetrace = d.retrace;
        break;
      case 'sound-started':
        status.handedOver = true;
        if (!sound.problem) note('');
        break;
      case 'ended':
        finish(d);
        break;
      case 'failed':
        fail('The show failed: ' + d.message);
        break;
      case 'intro-loaded':
        if (introLoaded) {
          const resolve = introLoaded;
          introLoaded = null;
          resolve(d.problem);
        }
        break;
    }
  }

  // Drawn pictures' buffers go back to the worker for reuse, a few at a time: each message wakes
  // it.
  let spare = [];
  function giveBack(pictures) {
    for (const p of pictures) spare.push(p.rgba);
    if (spare.length < kSpareBatch) return;
    worker.postMessage({type: 'buffers', list: spare}, spare);
    spare = [];
  }

  // The newest picture up to the frame the cadence chooses for this refresh (cadence.js), by the
  // moment now at the speaker, if there is a new one.
  function drawDue(refreshMs) {
    const heardNs = sampleNs(sound.heardSample(pace));
    const chosen = cadence.frameFor(refreshMs * 1e6, heardNs);
    let due = 0;
    while (due < queue.length && queue[due].retrace <= chosen) ++due;
    if (!due) return;
    const start = performance.now();
    const taken = queue.splice(0, due);
    const newest = taken[taken.length - 1];
    picture.show(new Uint8ClampedArray(newest.rgba));
    status.drawMs += performance.now() - start;
    status.shownRetrace = newest.retrace;
    ++status.draws;
    giveBack(taken);
  }

  // Animation frames only while pictures wait: in the show's long holds nothing wakes the page
  // (nor makes the compositor draw) until the next batch comes.
  function onAnimationFrame(refreshMs) {
    frameLoop = 0;
    if (status.state !== 'playing' || document.hidden) return;
    drawDue(refreshMs);
    wantFrames();
  }
  function wantFrames() {
    if (!frameLoop && queue.length && status.state === 'playing' && !document.hidden) {
      frameLoop = requestAnimationFrame(onAnimationFrame);
    }
  }

  function show(layer) {
    $('prompt').hidden = layer !== 'prompt';
    $('end').hidden = layer !== 'end';
    $('end-show').hidden = status.state !== 'playing';
  }

  // Read out by screen readers (a live region; what is shown stays as it is).
  function announce(text) {
    $('announce').textContent = text;
  }

  function note(text) {
    $('note').textContent = text;
    $('note').hidden = !text;
    if (text) announce(text);
  }

  function makeStill() {
    status.state = 'still';
    $('prompt').textContent = touch ? 'Tap to start' : 'Click or press any key to start';
    show('prompt');
    announce($('prompt').textContent);
    worker.postMessage({type: 'still', retrace: kStillRetrace});
  }

  // From a gesture, or at once where sound may start: a fresh run. The sound may take up to
  // `soundWaitMs` to start before the show starts without it.
  async function play(soundWaitMs = kSoundStartMs) {
    if (status.state === 'playing') return;
    status.state = 'playing';
    sound.resume();
    show(null);
    giveBack(queue);
    queue = [];
    Object.assign(status, {shownRetrace: 0, captured: 0, capture: null, keys: [], underruns: 0,
                           gapSamples: 0, played: 0, handedOver: false});
    pace = {played: 0, time: sound.now('wall'), clock: 'wall'};
    held.clear();
    let withSound = sound.isRunning();
    if (!withSound && sound.context) {
      // Where the context never starts (no sound device, say) the show goes on under the wall
      // clock and takes the sound's pace from its first report, if it ever starts.
      withSound = await sound.running(soundWaitMs);
      if (status.state !== 'playing') return;
      if (!withSound) {
        note('The sound did not start (no sound device?): the show runs without it for now');
      }
    }
    worker.postMessage({type: 'run', run: ++runId, sound: withSound, freeMemory,
                        capture: captureSamples, hidden: document.hidden});
  }

  function finish(end) {
    status.state = 'ended';
    status.exitCode = end.code;
    status.lastRetrace = end.lastRetrace;
    status.report = end.report;
    $('report').textContent = status.report;
    $('report').hidden = !status.report;
    $('ended').hidden = !!status.report;
    show('end');
    announce(status.report || $('ended').textContent);
    sound.suspend();
    picture.clear();
    giveBack(queue);
    queue = [];
    $('again').focus();
  }

  // What a host's Content-Security-Policy refused, to name it when the page fails.
  const refused = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    if (!refused.includes(e.effectiveDirective)) refused.push(e.effectiveDirective);
  });

  function fail(message) {
    if (status.state === 'failed') return;
    status.state = 'failed';
    if (refused.length && !/Content-Security-Policy/.test(message)) {
      message += `\nThe site's Content-Security-Policy refused ${refused.join(', ')}; the page ` +
                 'needs script-src \'unsafe-inline\' \'wasm-unsafe-eval\' blob: and worker-src blob:.';
    }
    $('report').textContent = message;
    $('report').hidden = false;
    $('ended').hidden = true;
    $('again').hidden = true;
    $('controls').hidden = true;
    show('end');
    announce(message);
    sound.suspend();
    if (worker) worker.postMessage({type: 'stop'});
  }

  // --- full screen, the pointer and the controls ---
  let keyboardLocked = false;
  const fullscreenElement = () => document.fullscreenElement || document.webkitFullscreenElement;
  function toggleFullscreen() {
    const root = document.documentElement;
    const request = root.requestFullscreen || root.webkitRequestFullscreen;
    if (fullscreenElement()) {
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
    } else if (request) {
      Promise.resolve(request.call(root, {navigationUI: 'hide'})).then(() => {
        // With the lock Escape reaches the show; without it the browser leaves full screen.
        if (navigator.keyboard && navigator.keyboard.lock) {
          navigator.keyboard.lock(['Escape']).then(() => { keyboardLocked = true; }, () => {});
        }
      }).catch(() => {});
    } else {
      // No Fullscreen API (iPhone Safari): the picture fills the viewport as far as its shape lets it.
      document.body.classList.toggle('filled');
      picture.fill = document.body.classList.contains('filled');
      picture.relayout();
    }
  }
  const onFullscreenChange = () => {
    if (!fullscreenElement()) {
      keyboardLocked = false;
      if (navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
    }
  };
  document.addEventListener('fullscreenchange', onFullscreenChange);
  document.addEventListener('webkitfullscreenchange', onFullscreenChange);
  $('fullscreen').addEventListener('click', (e) => {
    e.stopPropagation();
    toggleFullscreen();
  });
  document.addEventListener('dblclick', toggleFullscreen);
  let idleTimer = 0;
  const showControls = (ms) => {
    document.body.classList.remove('idle');
    clearTimeout(idleTimer);
    idleTimer = setTimeout(() => document.body.classList.add('idle'), ms);
  };
  document.addEventListener('mousemove', () => showControls(kIdlePointerMs));
  // Keyboard focus on a control shows them all (CSS keeps a focused one shown).
  $('controls').addEventListener('focusin', () => showControls(kIdlePointerMs));
  document.addEventListener('pointerdown', (e) => {
    if (e.pointerType !== 'mouse') showControls(kTapControlsMs);
  });
  showControls(touch ? kTapControlsMs : kIdlePointerMs);
  $('end-show').addEventListener('click', (e) => {
    e.stopPropagation();
    if (status.state !== 'playing') return;
    const at = performance.now();
    postKey('Escape', false, at);
    postKey('Escape', true, at + kEscapeHoldMs);
  });

  // --- keys: every one goes to the show; only those that mean nothing to the browser here are
  // kept from it (reload, history, developer tools, focus keys and every Ctrl/Alt/Meta
  // combination keep working) ---
  const held = new Set();  // keys pressed during this run: only their releases go to the show
  // `atMs`: the event's moment on the performance clock (its timeStamp).
  function postKey(code, release, atMs) {
    if (status.state !== 'playing') return;
    if (release && !held.delete(code)) return;
    if (!release) held.add(code);
    const scanCodes = retraceScanCodes(code, release);
    if (!scanCodes.length) return;
    const heardNs = Math.round(sampleNs(sound.heardSample(pace, atMs)));
    worker.postMessage({type: 'key', code, scanCodes, heardNs, atNs: heardNs + kKeyDelayNs});
  }
  const kOwnKeys = /^(Key[A-Z]|Digit[0-9]|Space|Enter|NumpadEnter|Arrow(Up|Down|Left|Right))$/;
  function ownKey(e) {
    if (e.ctrlKey || e.altKey || e.metaKey) return false;
    if (e.code === 'Escape') return keyboardLocked && !!fullscreenElement();
    return kOwnKeys.test(e.code);
  }
  // Enter and Space on a focused button are the button's (End, Full screen, Play again).
  const forControl = (e) => e.target instanceof HTMLButtonElement &&
                            /^(Enter|NumpadEnter|Space)$/.test(e.code);
  window.addEventListener('keydown', (e) => {
    if (forControl(e)) return;
    if (e.code === 'F11' || (e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter'))) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (status.state === 'still') {
      // Any key starts, but a browser's own key (F5, Ctrl+..., Tab) is left to the browser.
      if (ownKey(e) || e.code === 'Escape') {
        e.preventDefault();
        play();
      }
      return;
    }
    if (status.state !== 'playing') return;
    if (ownKey(e)) e.preventDefault();
    if (!sound.isRunning()) sound.resume();  // a gesture: the sound may start after all
    postKey(e.code, false, e.timeStamp);
  });
  window.addEventListener('keyup', (e) => {
    if (status.state === 'playing' && e.code !== 'F11') postKey(e.code, true, e.timeStamp);
  });
  document.addEventListener('click', () => {
    if (status.state === 'still') play();
    else if (status.state === 'playing' && !sound.isRunning()) sound.resume();
  });
  $('again').addEventListener('click', (e) => {
    e.stopPropagation();
    play();
  });

  // --- a hidden page draws nothing and gets no pictures; the show and its sound go on ---
  document.addEventListener('visibilitychange', () => {
    if (!worker || status.state !== 'playing') return;
    worker.postMessage({type: 'hidden', hidden: document.hidden});
    if (document.hidden) {
      giveBack(queue);
      queue = [];
    }
  });
  window.addEventListener('resize', () => picture.relayout());

  window.addEventListener('error', (e) => fail('The page failed: ' + e.message));
  window.addEventListener('unhandledrejection', (e) => fail('The page failed: ' + e.reason));

  // An intro goes into the program's intro block in the worker, checked there by the same reader
  // as the native programs' (any run is stopped first): resolves to true, or shows the refusal
  // and resolves to false.
  let introLoaded = null;
  function loadIntro(bytes) {
    const title = new TextDecoder().decode(bytes.subarray(20, 64)).replace(/\0+$/, '');
    return new Promise((resolve) => {
      introLoaded = resolve;
      worker.postMessage({type: 'intro', bytes});
    }).then((problem) => {
      if (problem) {
        fail('This page\'s intro cannot be shown: ' + problem);
        return false;
      }
      if (title) document.title = title;
      return true;
    });
  }
  // An intro put into the page by retrace-make is shown from the first run on.
  function takeIntro() {
    const place = document.getElementById('retrace-intro');
    const text = place ? place.textContent.trim() : '';
    if (!text) return Promise.resolve(true);
    return loadIntro(Uint8Array.from(atob(text), (c) => c.charCodeAt(0)));
  }

  // What the browser or the host must allow, in plain words, before anything is tried.
  function missing() {
    if (typeof DecompressionStream === 'undefined') {
      return 'This browser is too old for this page: it needs Chromium or Chrome 80, Edge 80, ' +
             'Firefox 113 or Safari 16.4 or later.';
    }
    if (typeof WebAssembly === 'undefined') return 'This browser cannot run WebAssembly, which the page needs.';
    try {
      new WebAssembly.Module(new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
    } catch (e) {
      return 'The site that serves this page does not let it run WebAssembly: its ' +
             'Content-Security-Policy must allow script-src \'wasm-unsafe-eval\'.';
    }
    return '';
  }

  async function start() {
    picture.layout();
    const problem = missing();
    if (problem) {
      fail(problem);
      return;
    }
    worker = status.worker = await startWorker();
    const ready = new Promise((resolve, reject) => {
      worker.onmessage = (e) => {
        if (e.data.type === 'ready') resolve();
        else if (e.data.type === 'failed') reject(new Error(e.data.message));
      };
      worker.onerror = (e) => reject(new Error(e.message || 'the worker did not start'));
    });
    // The module's WebAssembly is in the page compressed (packed.js): inflated here, handed over.
    const wasm = await retraceUnpack('retrace-module-wasm');
    worker.postMessage({type: 'module', wasm}, [wasm.buffer]);
    await sound.open();
    status.sound = sound.kind;
    if (sound.port) worker.postMessage({type: 'output', port: sound.port}, [sound.port]);
    await ready;
    worker.onmessage = onWorkerMessage;
    worker.onerror = (e) => fail('The show failed: ' + e.message);
    if (!(await takeIntro())) return;
    // The maker (maker.js): an intro dropped on the page, once checked, is shown from the start.
    retraceMaker.listen(async (bytes) => {
      status.state = 'loading';
      if (!(await loadIntro(bytes))) return $('report').textContent;
      $('again').hidden = false;  // hidden when the page's own intro was refused
      if (await sound.running(300)) play(); else makeStill();
      return '';
    });
    if (sound.problem) note(sound.problem);
    // Where the browser says it lets the sound start without a gesture (Firefox, which may take
    // two seconds to start it), the show starts, with the sound or, later, handed over to it;
    // where it says not, the still at once; where it says nothing, a second decides.
    const policy = navigator.getAutoplayPolicy ? navigator.getAutoplayPolicy('audiocontext') : '';
    if (sound.kind === 'silent') {
      play();
    } else if (policy === 'allowed') {
      await sound.running(kAllowedSoundStartMs);
      play(0);
    } else if (await sound.running(policy === 'disallowed' ? 0 : kSoundStartMs)) {
      play();
    } else {
      makeStill();
    }
  }
  start().catch((e) => fail('The page failed: ' + (e && e.message ? e.message : e)));
})();
