// The picture on the page: the 320 x 200 frame at the 4:3 shape of a VGA monitor (each pixel 1.2
// times as tall as wide), centred on black, in one of two looks. `sharp`: an integer scale when
// it fills at least 80 % of the width a free fit would, and sharp-bilinear (nearest to a whole
// multiple of 320 x 200, then linear down) in either case for the 1.2 stretch. `crt`: the frame
// as a VGA monitor showed it (crt_look.js, the window's and the recorder's look, the same bytes),
// at the full fit. The look is `?look=crt` or `?look=sharp` in the page's address (remembered
// for the next visit), else the last one asked for, else crt where the picture gets at least 3
// screen rows for each of the 400 scan lines and sharp below, chosen again at every size.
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
    this.hasFrame = false;
    this.fill = false;  // as large as the window allows, whole multiples or not
    this.asked = RetracePicture.askedLook();
    this.look = 'sharp';  // the one in use
    this.crt = null;      // RetraceCrt.Look at the canvas's size, in the crt look
    this.crtImage = null;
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

  // Sizes the canvas to the window (device pixels); true when that changed.
  layout() {
    const ratio = window.devicePixelRatio || 1;
    const ww = Math.round(window.innerWidth * ratio), wh = Math.round(window.innerHeight * ratio);
    const key = ww + 'x' + wh + (this.fill ? ' fill' : '');
    if (key === this.layoutKey) return false;
    this.layoutKey = key;
    const fit = RetracePicture.rect(ww, wh, true);
    this.look = this.asked || RetraceCrt.lookForRows(fit.h);
    const r = this.look === 'crt' ? fit : RetracePicture.rect(ww, wh, this.fill);
    const c = this.canvas;
    c.width = Math.max(1, r.w);
    c.height = Math.max(1, r.h);
    c.style.left = r.x / ratio + 'px';
    c.style.top = r.y / ratio + 'px';
    c.style.width = r.w / ratio + 'px';
    c.style.height = r.h / ratio + 'px';
    if (this.look === 'crt') {
      this.crt = new RetraceCrt.Look(c.width, c.height);
      this.crtImage = new ImageData(this.crt.rgba, c.width, c.height);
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

  // The picture's rectangle in a window of w x h pixels (`fill`: no whole multiples).
  static rect(ww, wh, fill) {
    if (ww <= 0 || wh <= 0) return {x: 0, y: 0, w: 0, h: 0};
    let w = Math.min(ww, Math.floor(wh * 4 / 3));
    let h = Math.floor(w * 3 / 4);
    const k = Math.min(Math.floor(ww / 320), Math.floor(wh / 240));
    if (!fill && k >= 1 && k * 320 >= 0.8 * w) {
      w = k * 320;
      h = k * 240;
    }
    return {x: Math.floor((ww - w) / 2), y: Math.floor((wh - h) / 2), w, h};
  }

  // Takes a new 320 x 200 RGBA frame and draws it.
  show(rgba) {
    this.frameContext.putImageData(new ImageData(rgba, 320, 200), 0, 0);
    this.hasFrame = true;
    if (this.crt) {
      // Only the rows the change reached.
      const rows = this.crt.draw(rgba);
      if (rows) this.context.putImageData(this.crtImage, 0, 0, 0, rows[0], this.crt.width,
                                          rows[1] - rows[0]);
      return;
    }
    this.draw();
  }

  draw() {
    if (!this.hasFrame) return;
    if (this.crt) {
      this.context.putImageData(this.crtImage, 0, 0);
      return;
    }
    const p = this.prescaled, c = this.canvas;
    this.prescaledContext.drawImage(this.frame, 0, 0, p.width, p.height);
    this.context.drawImage(p, 0, 0, c.width, c.height);
  }

  clear() {
    this.hasFrame = false;
    if (this.crt) {
      this.crt = new RetraceCrt.Look(this.crt.width, this.crt.height);
      this.crtImage = new ImageData(this.crt.rgba, this.crt.width, this.crt.height);
    }
    this.context.fillStyle = '#000';
    this.context.fillRect(0, 0, this.canvas.width, this.canvas.height);
  }
}
