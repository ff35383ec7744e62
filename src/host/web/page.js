// The page: starts the show (at once where sound may start, else after a still of the first
// page and a click or key), paces it by the sound output, shows the newest due picture at each
// display refresh, passes keys on, and shows the end.
'use strict';

(() => {
  const kStillRetrace = 600;  // a frame of the first page's hold
  const kStillStepNs = 250e6;  // the still is made in slices of virtual time, between tasks
  // How far the show runs beyond what the output has played: 30 ms (a report's period and 9 ms
  // to spare), and 5 ms more after each underrun (a busy machine) up to 50 ms.
  const kLeadSamples = Math.round(0.030 * kRetraceNativeRate);
  const kLeadStepSamples = Math.round(0.005 * kRetraceNativeRate);
  const kMaxLeadSamples = Math.round(0.050 * kRetraceNativeRate);
  // Hidden, the output reports less often, so the show runs further ahead.
  const kHiddenLeadSamples = Math.round(0.250 * kRetraceNativeRate);
  // At the start the first report may come late (the code is still being compiled).
  const kStartLeadSamples = Math.round(0.060 * kRetraceNativeRate);
  const kIdlePointerMs = 2000;

  const $ = (id) => document.getElementById(id);
  const picture = new RetracePicture($('picture'));
  const params = new URLSearchParams(location.search);
  const sound = new RetraceSound($('retrace-worklet').textContent, params.get('output'));
  const captureSamples = Math.round((Number(params.get('capture')) || 0) * kRetraceNativeRate);
  // A smaller heap, as on a fuller PC (the recorder's --free-memory): shows a run-time error.
  const freeMemory = Number(params.get('free-memory')) || 0;

  // What the page shows and did, for people and tests.
  const status = window.retrace = {
    state: 'loading',  // still (waiting for a gesture), playing, ended, failed
    shownRetrace: 0,   // the frame on the canvas
    draws: 0,          // new pictures drawn
    leadMs: 0,         // how far the show's clock is ahead of the speaker
    showMs: 0,         // time spent running the show,
    soundMs: 0,        // making its sound and handing it over,
    drawMs: 0,         // and converting and drawing its pictures
    lastRetrace: 0,    // after the end
    exitCode: null,
    report: '',
    keys: [],          // {code, scanCode, timeNs}: each byte posted and where it took effect
    sound: '',
    underruns: 0,
    capture: captureSamples ? new Int16Array(captureSamples) : null,
    captured: 0,
    frameCanvas: picture.frame,
    output: sound,
  };

  let m = null;          // the module
  let wake = null;       // resumes the waiting show
  let run = null;        // the current run's promise
  let allowedNs = 0;
  let frameLoop = 0;
  let leadSamples = kLeadSamples;

  const sampleNs = (sample) => sample * 72 / 3579545 * 1e9;

  // Lets the show run up to `untilNs`; returns once it waits again (or has ended).
  function letRun(untilNs) {
    if (untilNs <= allowedNs) return;
    allowedNs = untilNs;
    m._retrace_allow(untilNs);
    if (wake) {
      const w = wake;
      wake = null;
      w();
    }
  }

  function startRun(withSound) {
    allowedNs = 0;
    wake = null;
    run = m.ccall('retrace_run', 'number', ['number', 'number'], [withSound ? 1 : 0, freeMemory],
                  {async: true});
    return run;
  }

  async function stopRun() {
    if (!run) return;
    m._retrace_stop();
    if (wake) {
      const w = wake;
      wake = null;
      w();
    }
    await run;
    run = null;
  }

  function pushSound() {
    const n = m._retrace_render_sound();
    if (!n) return;
    const at = m._retrace_sound_data() >> 1;
    const samples = m.HEAP16.subarray(at, at + n);
    if (status.capture && status.captured < status.capture.length) {
      const take = Math.min(n, status.capture.length - status.captured);
      status.capture.set(samples.subarray(0, take), status.captured);
      status.captured += take;
    }
    sound.push(samples);
  }

  // The sound output has played up to `position`: the show makes what comes next.
  sound.onProgress = (position) => {
    if (status.state !== 'playing') return;
    if (sound.underruns > status.underruns) {
      leadSamples = Math.min(kMaxLeadSamples, leadSamples + kLeadStepSamples);
      status.underruns = sound.underruns;
    }
    runAhead(position, document.hidden ? kHiddenLeadSamples : leadSamples);
  };

  function runAhead(position, lead) {
    const start = performance.now();
    letRun(sampleNs(position + lead));
    const ran = performance.now();
    pushSound();
    status.showMs += ran - start;
    status.soundMs += performance.now() - ran;
  }

  function drawDue(untilNs) {
    if (picture.layout()) picture.draw();
    const start = performance.now();
    if (!m._retrace_take_frame(untilNs)) return;
    const at = m._retrace_rgba();
    picture.show(new Uint8ClampedArray(m.HEAPU8.buffer, at, 320 * 200 * 4));
    status.drawMs += performance.now() - start;
    status.shownRetrace = m._retrace_shown_retrace();
    ++status.draws;
  }

  function onAnimationFrame() {
    frameLoop = 0;
    if (status.state !== 'playing' || document.hidden) return;
    const heardNs = sampleNs(sound.heardSample());
    status.leadMs = (m._retrace_now_ns() - heardNs) / 1e6;
    drawDue(heardNs);
    frameLoop = requestAnimationFrame(onAnimationFrame);
  }

  function show(layer) {
    $('prompt').hidden = layer !== 'prompt';
    $('end').hidden = layer !== 'end';
  }

  function note(text) {
    $('note').textContent = text;
    $('note').hidden = !text;
  }

  // The still: the show run ahead on its virtual clock, without sound, to a frame of the first
  // page's hold, in slices so the page stays responsive.
  async function makeStill() {
    status.state = 'still';
    show('prompt');
    const ended = startRun(false);
    const stillNs = m._retrace_scan_out_ns(kStillRetrace);
    for (let t = kStillStepNs; status.state === 'still'; t += kStillStepNs) {
      letRun(Math.min(t, stillNs));
      if (t >= stillNs) break;
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    if (status.state !== 'still') return;
    picture.layout();
    drawDue(stillNs);
    await stopRun();
    void ended;
  }

  async function play() {
    if (status.state === 'playing') return;
    status.state = 'playing';
    sound.resume();
    show(null);
    await stopRun();
    sound.reset();
    status.shownRetrace = 0;
    status.captured = 0;
    status.keys = [];
    held.clear();
    status.underruns = 0;
    leadSamples = kLeadSamples;
    m._retrace_want_frames(document.hidden ? 0 : 1);
    sound.setHidden(document.hidden);
    const ended = startRun(true);
    runAhead(0, document.hidden ? kHiddenLeadSamples : kStartLeadSamples);
    if (!frameLoop) frameLoop = requestAnimationFrame(onAnimationFrame);
    const code = await ended;
    if (code >= 0) finish(code);
  }

  function finish(code) {
    run = null;
    status.state = 'ended';
    status.exitCode = code;
    status.lastRetrace = m._retrace_last_retrace();
    status.report = m.UTF8ToString(m._retrace_report());
    $('report').textContent = status.report;
    $('report').hidden = !status.report;
    $('ended').hidden = !!status.report;
    show('end');
    sound.suspend();
    picture.clear();
    $('again').focus();
  }

  function fail(message) {
    if (status.state === 'failed') return;
    status.state = 'failed';
    $('report').textContent = message;
    $('report').hidden = false;
    $('ended').hidden = true;
    $('again').hidden = true;
    show('end');
    sound.suspend();
  }

  // --- full screen and the pointer ---
  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen({navigationUI: 'hide'}).then(() => {
        // With the lock Escape reaches the show; without it the browser leaves full screen.
        if (navigator.keyboard && navigator.keyboard.lock) {
          navigator.keyboard.lock(['Escape']).catch(() => {});
        }
      }).catch(() => {});
    }
  }
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement && navigator.keyboard && navigator.keyboard.unlock) {
      navigator.keyboard.unlock();
    }
  });
  $('fullscreen').addEventListener('click', (e) => {
    e.stopPropagation();
    toggleFullscreen();
  });
  document.addEventListener('dblclick', toggleFullscreen);
  let idleTimer = 0;
  const wakePointer = () => {
    document.body.classList.remove('idle');
    clearTimeout(idleTimer);
    idleTimer = setTimeout(() => document.body.classList.add('idle'), kIdlePointerMs);
  };
  document.addEventListener('mousemove', wakePointer);
  wakePointer();

  // --- keys ---
  const held = new Set();  // keys pressed during this run: only their releases go to the show
  function postKey(code, release) {
    if (release && !held.delete(code)) return;
    if (!release) held.add(code);
    const pending = m._retrace_pending_ns();
    for (const scanCode of retraceScanCodes(code, release)) {
      m._retrace_post_key(scanCode);
      status.keys.push({code, scanCode, timeNs: pending});
    }
  }
  window.addEventListener('keydown', (e) => {
    if (e.code === 'F11' || (e.altKey && e.code === 'Enter')) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (status.state === 'still') {
      e.preventDefault();
      play();
      return;
    }
    if (status.state !== 'playing') return;
    if (!e.ctrlKey && !e.metaKey) e.preventDefault();  // the browser's own shortcuts stay
    postKey(e.code, false);
  });
  window.addEventListener('keyup', (e) => {
    if (status.state === 'playing' && e.code !== 'F11') postKey(e.code, true);
  });
  document.addEventListener('click', () => {
    if (status.state === 'still') play();
  });
  $('again').addEventListener('click', (e) => {
    e.stopPropagation();
    play();
  });

  // --- a hidden page draws nothing and keeps no frames; the show and its sound go on ---
  document.addEventListener('visibilitychange', () => {
    if (!m || status.state !== 'playing') return;
    m._retrace_want_frames(document.hidden ? 0 : 1);
    sound.setHidden(document.hidden);
    if (document.hidden) runAhead(sound.position, kHiddenLeadSamples);  // before the next report
    if (!document.hidden && !frameLoop) frameLoop = requestAnimationFrame(onAnimationFrame);
  });
  window.addEventListener('resize', () => {
    if (picture.layout()) picture.draw();
  });

  window.addEventListener('error', (e) => fail('The page failed: ' + e.message));
  window.addEventListener('unhandledrejection', (e) => fail('The page failed: ' + e.reason));

  // An intro put into the page by retrace-make goes into the program's intro block before the
  // first run, checked by the same reader as the native programs'.
  function takeIntro() {
    const place = document.getElementById('retrace-intro');
    const text = place ? place.textContent.trim() : '';
    if (!text) return true;
    return loadIntro(Uint8Array.from(atob(text), (c) => c.charCodeAt(0)));
  }
  function loadIntro(bytes) {
    const at = m.ccall('retrace_intro_buffer', 'number', ['number'], [bytes.length]);
    m.HEAPU8.set(bytes, at);
    const problem = m.UTF8ToString(m.ccall('retrace_load_intro', 'number', [], []));
    if (problem) {
      fail('This page\'s intro cannot be shown: ' + problem);
      return false;
    }
    const title = String.fromCharCode(...bytes.subarray(20, 64)).replace(/\0+$/, '');
    if (title) document.title = title;
    return true;
  }

  async function start() {
    picture.layout();
    m = await RetraceModule({onShowWaits: (w) => { wake = w; },
                             wasmBinary: await retraceUnpack('retrace-module-wasm')});
    m.onShowWaits = (w) => { wake = w; };
    if (!takeIntro()) return;
    // The maker (maker.js): an intro dropped on the page, once checked, is shown from the start.
    retraceMaker.listen(async (bytes) => {
      await stopRun();
      if (!loadIntro(bytes)) return $('report').textContent;
      status.state = 'loading';
      $('again').hidden = false;  // hidden when the page's own intro was refused
      if (await sound.running(300)) play(); else await makeStill();
      return '';
    });
    await sound.open();
    status.sound = sound.kind;
    if (sound.problem) note(sound.problem);
    if (await sound.running(300)) {
      play();
    } else {
      await makeStill();
    }
  }
  start().catch((e) => fail('The page failed: ' + (e && e.message ? e.message : e)));
})();
