// The picture on the page: the 320 x 200 frame at the 4:3 shape of a VGA monitor (each pixel 1.2
// times as tall as wide), centred on black, sharp: an integer scale when it fills at least 80 %
// of the width a free fit would, and sharp-bilinear (nearest to a whole multiple of 320 x 200,
// then linear down) in either case for the 1.2 stretch.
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
  }

  // Sizes the canvas to the window (device pixels); true when that changed.
  layout() {
    const ratio = window.devicePixelRatio || 1;
    const ww = Math.round(window.innerWidth * ratio), wh = Math.round(window.innerHeight * ratio);
    const key = ww + 'x' + wh + (this.fill ? ' fill' : '');
    if (key === this.layoutKey) return false;
    this.layoutKey = key;
    const r = RetracePicture.rect(ww, wh, this.fill);
    const c = this.canvas;
    c.width = Math.max(1, r.w);
    c.height = Math.max(1, r.h);
    c.style.left = r.x / ratio + 'px';
    c.style.top = r.y / ratio + 'px';
    c.style.width = r.w / ratio + 'px';
    c.style.height = r.h / ratio + 'px';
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
    this.draw();
  }

  draw() {
    if (!this.hasFrame) return;
    const p = this.prescaled, c = this.canvas;
    this.prescaledContext.drawImage(this.frame, 0, 0, p.width, p.height);
    this.context.drawImage(p, 0, 0, c.width, c.height);
  }

  clear() {
    this.hasFrame = false;
    this.context.fillStyle = '#000';
    this.context.fillRect(0, 0, this.canvas.width, this.canvas.height);
  }
}
