// The picture on the page: the 320 x 200 frame at the 4:3 shape of a VGA monitor (each pixel 1.2
// times as tall as wide), centred on black, in one of two looks. `sharp`: an integer scale when
// it fills at least 80 % of the width a free fit would, and sharp-bilinear (nearest to a whole
// multiple of 320 x 200, then linear down) in either case for the 1.2 stretch. `crt`: the frame
// as a VGA monitor showed it (crt_look.js, the window's and the recorder's look, the same bytes),
// at the full fit. The look is `?look=crt` or `?look=sharp` in the page's address (remembered
// for the next visit), else the last one asked for, else crt where the picture gets at least 3
// device pixels for each of the 400 scan lines and sharp below, chosen again at every size.
//
// The canvas covers the whole window and holds exactly its device pixels (the browser's own
// count of them where it gives one, `device-pixel-content-box`): the picture is drawn into it at
// whole device pixels, so no position or size in CSS pixels, fractional at ratios like 1.25, can
// make the browser blend its edges. A change of the ratio alone (a window moved to another
// monitor) lays it out anew too.
//
// The CRT look is drawn by WebGL 2 where the browser has it on a GPU (crt_gl.js, the same bytes),
// on a second canvas over the first, and by the CPU on the first where it has not (or renders
// in software, unless `?webgl=on`; or `?webgl=off`), or its context is lost (until it is
// restored) or refuses the shader: the picture goes on in the other drawing from the frame on
// show, in the same task.
'use strict';

class RetracePicture {
  constructor(canvas) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d', {alpha: false});
    // The frame as it came from the show: the canvas the tests read back.
    this.frame = document.createElement('canvas');
    this.frame.width = 320;
    this.frame.height = 200;
    this.frameContext = this.frame.getContext('2d', {alpha: false});
    this.prescaled = document.createElement('canvas');
    this.prescaledContext = null;
    this.layoutKey = '';
    this.rect = {x: 0, y: 0, w: 0, h: 0};  // the picture's, in the canvas's device pixels
    this.hasFrame = false;
    this.fill = false;  // as large as the window allows, whole multiples or not
    this.devicePixels = null;  // the canvas's size in device pixels, as the browser counts them
    this.asked = RetracePicture.askedLook();
    this.look = 'sharp';  // the one in use
    this.crt = null;      // RetraceCrt.Look at the picture's size, in the crt look by the CPU
    this.crtImage = null;
    this.gl = null;       // RetraceCrtGl.Look, in the crt look by WebGL
    this.glCanvas = null;  // its canvas, made at the first use
    this.glLost = false;
    this.glUnusable = false;
    this.drawing = '2d';  // 'webgl2' while the crt look is drawn by WebGL (for the tests)
    this.followSize();
    this.followRatio();
  }

  // Whether the CRT look may be drawn by WebGL: 'off', 'on' (also by a renderer in software) or
  // '' (on a GPU only).
  static webglAsked() {
    const asked = new URLSearchParams(window.location.search).get('webgl');
    return asked === 'off' || asked === 'on' ? asked : '';
  }

  // 'crt' or 'sharp' from the address (and remembered), or remembered, or '' for the default.
  static askedLook() {
    let asked = '';
    try {
      asked = new URLSearchParams(window.location.search).get('look') || '';
      if (asked === 'crt' || asked === 'sharp') {
        window.localStorage.setItem('retrace-look', asked);
      } else {
        asked = window.localStorage.getItem('retrace-look') || '';
      }
    } catch (e) {
      // No storage (a private window, a file: page in some browsers): the address alone.
    }
    return asked === 'crt' || asked === 'sharp' ? asked : '';
  }

  // The browser's own count of the canvas's device pixels, whenever it changes.
  followSize() {
    if (typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver((entries) => {
      const box = entries[entries.length - 1].devicePixelContentBoxSize;
      if (box && box[0]) this.devicePixels = {w: box[0].inlineSize, h: box[0].blockSize};
      this.relayout();
    });
    try {
      observer.observe(this.canvas, {box: 'device-pixel-content-box'});
    } catch (e) {
      observer.observe(this.canvas);  // no such box here: the window's size times the ratio
    }
  }

  // A change of the device pixel ratio, which need not resize the window (nor, in Firefox, make
  // the observer count the device pixels anew).
  followRatio() {
    this.ratio = window.devicePixelRatio || 1;
    const query = matchMedia(`(resolution: ${this.ratio}dppx)`);
    const changed = () => {
      query.removeEventListener('change', changed);
      this.checkRatio();
    };
    query.addEventListener('change', changed);
  }

  // Also called by the page on the worker's news (every 250 ms at most while the show plays):
  // Chromium's emulated ratios change without a media query's change.
  checkRatio() {
    if ((window.devicePixelRatio || 1) === this.ratio) return;
    this.devicePixels = null;  // the window's size times the new ratio, until counted anew
    this.followRatio();
    this.relayout();
  }

  // Lays out anew and redraws where the size or the ratio changed.
  relayout() {
    if (this.layout()) this.draw();
  }

  // The canvas's size in device pixels: the browser's count where it agrees with the ratio (an
  // emulated ratio, as in the tests, leaves the count at CSS pixels), else the size times it.
  size() {
    const ratio = window.devicePixelRatio || 1;
    const box = this.canvas.getBoundingClientRect();
    const w = box.width * ratio, h = box.height * ratio;
    const counted = this.devicePixels;
    if (counted && Math.abs(counted.w - w) < 1 && Math.abs(counted.h - h) < 1) return counted;
    return {w: Math.round(w), h: Math.round(h)};
  }

  // Sizes the canvas to the window's device pixels; true when that changed.
  layout() {
    const {w: ww, h: wh} = this.size();
    const key = ww + 'x' + wh + (this.fill ? ' fill' : '');
    if (key === this.layoutKey) return false;
    this.layoutKey = key;
    const fit = RetracePicture.rect(ww, wh, true);
    this.look = this.asked || RetraceCrt.lookForRows(fit.h);
    this.rect = this.look === 'crt' ? fit : RetracePicture.rect(ww, wh, this.fill);
    const c = this.canvas;
    c.width = Math.max(1, ww);  // black (the context has no alpha) until drawn
    c.height = Math.max(1, wh);
    const r = this.rect;
    if (this.look === 'crt' && r.w > 0 && this.layoutGl(ww, wh)) return true;
    this.hideGl();
    if (this.look === 'crt' && r.w > 0) {
      this.crt = new RetraceCrt.Look(r.w, r.h);
      this.crtImage = new ImageData(this.crt.rgba, r.w, r.h);
      // The frame shown so far, anew at this size (its buffer went back to the worker).
      if (this.hasFrame) this.crt.draw(this.frameContext.getImageData(0, 0, 320, 200).data);
      return true;
    }
    this.crt = this.crtImage = null;
    const up = (length, unit) => Math.max(1, Math.ceil(length / unit)) * unit;
    this.prescaled.width = up(r.w, 320);
    this.prescaled.height = up(r.h, 200);
    this.prescaledContext = this.prescaled.getContext('2d', {alpha: false});
    this.prescaledContext.imageSmoothingEnabled = false;
    this.context.imageSmoothingEnabled = true;
    this.context.imageSmoothingQuality = 'low';
    return true;
  }

  // The CRT look by WebGL on a canvas of ww x wh over the first; false where it cannot be.
  layoutGl(ww, wh) {
    if (this.glLost || this.glUnusable || RetracePicture.webglAsked() === 'off') return false;
    if (!this.glCanvas) {
      const c = document.createElement('canvas');
      c.id = 'picture-gl';
      c.hidden = true;
      c.setAttribute('aria-hidden', 'true');
      if (!RetraceCrtGl.context(c, RetracePicture.webglAsked() === 'on')) {
        this.glUnusable = true;  // none, or not worth it: the CPU draws it
        return false;
      }
      c.addEventListener('webglcontextlost', (e) => {
        e.preventDefault();  // so that it may be restored
        this.glLost = true;
        this.gl = null;
        this.layoutKey = '';
        this.relayout();
      });
      c.addEventListener('webglcontextrestored', () => {
        this.glLost = false;
        this.layoutKey = '';
        this.relayout();
      });
      this.canvas.after(c);
      this.glCanvas = c;
    }
    const c = this.glCanvas;
    c.width = Math.max(1, ww);
    c.height = Math.max(1, wh);
    try {
      if (!this.gl) this.gl = new RetraceCrtGl.Look(c.getContext('webgl2'));
    } catch (e) {
      this.glUnusable = !c.getContext('webgl2').isContextLost();  // a shader refused: for good
      return false;
    }
    if (!this.gl.setPlace(this.rect, c.height)) return false;  // too large here: the CPU draws it
    this.crt = this.crtImage = null;
    this.drawing = 'webgl2';
    return true;
  }

  // The first canvas shows again (drawn already, in the same task).
  hideGl() {
    if (this.glCanvas) this.glCanvas.hidden = true;
    this.drawing = '2d';
  }

  // The picture's rectangle in a window of w x h pixels (`fill`: no whole multiples), exactly 4:3.
  static rect(ww, wh, fill) {
    if (ww <= 0 || wh <= 0) return {x: 0, y: 0, w: 0, h: 0};
    let w = 4 * Math.floor(Math.min(ww, wh * 4 / 3) / 4);
    let h = w / 4 * 3;
    const k = Math.min(Math.floor(ww / 320), Math.floor(wh / 240));
    if (!fill && k >= 1 && k * 320 >= 0.8 * w) {
      w = k * 320;
      h = k * 240;
    }
    return {x: Math.floor((ww - w) / 2), y: Math.floor((wh - h) / 2), w, h};
  }

  // The picture's rectangle in CSS pixels (for the tests and the page).
  cssRect() {
    const ratio = this.canvas.getBoundingClientRect().width / Math.max(1, this.canvas.width);
    const r = this.rect;
    return {x: r.x * ratio, y: r.y * ratio, w: r.w * ratio, h: r.h * ratio};
  }

  // Takes a new 320 x 200 RGBA frame and draws it.
  show(rgba) {
    this.frameContext.putImageData(new ImageData(rgba, 320, 200), 0, 0);
    this.hasFrame = true;
    if (this.drawing === 'webgl2') {
      this.gl.draw(rgba);
      this.glCanvas.hidden = false;
      return;
    }
    if (this.crt) {
      // Only the rows the change reached.
      const rows = this.crt.draw(rgba), r = this.rect;
      if (rows) this.context.putImageData(this.crtImage, r.x, r.y, 0, rows[0], r.w, rows[1] - rows[0]);
      return;
    }
    this.draw();
  }

  draw() {
    if (!this.hasFrame) return;
    if (this.drawing === 'webgl2') {
      this.gl.draw(this.frameContext.getImageData(0, 0, 320, 200).data);
      this.glCanvas.hidden = false;
      return;
    }
    if (this.crt) {
      this.context.putImageData(this.crtImage, this.rect.x, this.rect.y);
      return;
    }
    const p = this.prescaled, r = this.rect;
    this.prescaledContext.drawImage(this.frame, 0, 0, p.width, p.height);
    this.context.drawImage(p, r.x, r.y, r.w, r.h);
  }

  // The picture as shown, RGBA from its top row down (for the tests).
  pixels() {
    const r = this.rect;
    if (this.drawing === 'webgl2') return this.gl.pixels();
    return this.context.getImageData(r.x, r.y, r.w, r.h).data;
  }

  clear() {
    this.hasFrame = false;
    if (this.drawing === 'webgl2') {
      this.gl.setPlace(this.rect, this.glCanvas.height);
      this.glCanvas.hidden = true;
    }
    if (this.crt) {
      this.crt = new RetraceCrt.Look(this.rect.w, this.rect.h);
      this.crtImage = new ImageData(this.crt.rgba, this.rect.w, this.rect.h);
    }
    this.context.fillStyle = '#000';
    this.context.fillRect(0, 0, this.canvas.width, this.canvas.height);
  }
}
