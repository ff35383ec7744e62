// The CRT look on the page: src/host/look (crt_profile.cpp, crt_look.cpp) in JavaScript, the same
// tables from the same arithmetic and the same integer drawing, so the page shows the bytes the
// window and the recorder show (a table entry can differ by one where the browser's exp or pow
// rounds its last bit otherwise than the C library). Drawn into an RGBA buffer of the picture's
// size, only where the picture changed.
'use strict';

const RetraceCrt = (() => {
  const kWidth = 320, kRows = 200, kScanLines = 400;
  const kLightOne = 4096;
  const kSpreadPixels = 0.30;
  const kDarkLineSigma = 0.16, kBrightLineSigma = 0.32;
  const kTubeGamma = 2.4, kDisplayGamma = 2.2;
  const kMaskOther = 0.72;
  const kMaskGain = 3.0 / (1.0 + 2.0 * kMaskOther);

  function erf(x) {
    const z = Math.abs(x);
    const t = 1.0 / (1.0 + 0.3275911 * z);
    const poly =
        t * (0.254829592 +
             t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))));
    const y = 1.0 - poly * Math.exp(-z * z);
    return x < 0 ? -y : y;
  }
  function gaussianShare(a, b, s) {
    const k = 1.0 / (s * Math.sqrt(2.0));
    return 0.5 * (erf(b * k) - erf(a * k));
  }
  const tubeLight = value => Math.pow(value / 255.0, kTubeGamma);
  // lround for the positive values the tables hold.
  const round = v => Math.floor(v + 0.5);

  function columnTaps(width) {
    const first = new Int32Array(width), weights = new Int32Array(width * 3);
    for (let x = 0; x < width; ++x) {
      const u = (x + 0.5) * kWidth / width;
      const centre = Math.min(kWidth - 1, Math.floor(u));
      first[x] = centre - 1;
      const share = [0, 0, 0];
      let total = 0;
      for (let t = 0; t < 3; ++t) {
        const i = first[x] + t;
        share[t] = gaussianShare(i - u, i + 1 - u, kSpreadPixels);
        total += share[t];
      }
      let sum = 0;
      for (let t = 0; t < 3; ++t) {
        weights[3 * x + t] = round(256 * share[t] / total);
        sum += weights[3 * x + t];
      }
      weights[3 * x + 1] += 256 - sum;
      for (let t = 0; t < 3; ++t) {
        const i = first[x] + t;
        if (i < 0 || i >= kWidth) weights[3 * x + t] = 0;
      }
    }
    return {first, weights};
  }

  function rowTaps(height) {
    const rows = new Int32Array(height), row = new Int32Array(height * 2);
    const table = new Int32Array(height * 2);
    const tables = [];
    const known = new Map();
    let maxLight = 0;
    const rowLines = kScanLines / height;
    for (let y = 0; y < height; ++y) {
      const v = (y + 0.5) * rowLines;
      const nearest = Math.floor(v);
      const lines = [];
      let key = '';
      let count = 0;
      for (let s = nearest - 1; s <= nearest + 1; ++s) {
        if (s < 0 || s >= kScanLines) continue;
        const r = s >> 1;
        let t = 0;
        while (t < count && row[2 * y + t] !== r) ++t;
        if (t === count) row[2 * y + count++] = r;
        const d = v - (s + 0.5);
        lines.push([t, d]);
        key += t + ':' + Math.round(d * 1e6) + ',';
      }
      rows[y] = count;
      for (let t = 0; t < count; ++t) {
        const tableKey = key + (100 + t);
        let index = known.get(tableKey);
        if (index === undefined) {
          index = tables.length;
          known.set(tableKey, index);
          const entries = new Uint16Array(256);
          for (let value = 0; value < 256; ++value) {
            const l = tubeLight(value);
            const sigma = kDarkLineSigma + (kBrightLineSigma - kDarkLineSigma) * Math.sqrt(l);
            let light = 0;
            for (const [lineTap, d] of lines) {
              if (lineTap !== t) continue;
              light += l * gaussianShare(d - rowLines / 2, d + rowLines / 2, sigma) / rowLines;
            }
            entries[value] = round(light * kLightOne);
          }
          tables.push(entries);
        }
        table[2 * y + t] = index;
      }
      let most = 0;
      for (let t = 0; t < count; ++t) {
        let m = 0;
        for (const e of tables[table[2 * y + t]]) m = Math.max(m, e);
        most += m;
      }
      maxLight = Math.max(maxLight, most);
    }
    return {rows, row, table, tables, maxLight};
  }

  function encoding(maxLight) {
    const own = new Uint8Array(maxLight + 1), other = new Uint8Array(maxLight + 1);
    const encode = x => round(255 * Math.pow(Math.min(1, Math.max(0, x)), 1.0 / kDisplayGamma));
    for (let l = 0; l <= maxLight; ++l) {
      const light = kMaskGain * l / kLightOne;
      own[l] = encode(light);
      other[l] = encode(light * kMaskOther);
    }
    return {own, other};
  }

  // For each picture line, the screen lines that depend on it: [begin, end).
  function dependentLines(screenLines, pictureLines, deps) {
    const begin = new Int32Array(pictureLines).fill(screenLines);
    const end = new Int32Array(pictureLines);
    for (let d = 0; d < screenLines; ++d) {
      const [a, b] = deps(d);
      for (let line = Math.max(0, a); line <= Math.min(pictureLines - 1, b); ++line) {
        begin[line] = Math.min(begin[line], d);
        end[line] = Math.max(end[line], d + 1);
      }
    }
    for (let line = 0; line < pictureLines; ++line) {
      if (end[line] === 0) end[line] = begin[line];
    }
    return {begin, end};
  }

  // Everything the drawing needs at one size: the taps, the tables, the encoding and which screen
  // lines depend on each picture line (crt_gl.js uploads the same).
  function profile(width, height) {
    const columns = columnTaps(width);
    const rt = rowTaps(height);
    const {own, other} = encoding(rt.maxLight);
    const columnDeps = dependentLines(width, kWidth, x => [columns.first[x], columns.first[x] + 2]);
    const rowDeps = dependentLines(height, kRows, y => rt.rows[y] === 0 ? [1, 0] :
                                   [rt.row[2 * y], rt.row[2 * y + rt.rows[y] - 1]]);
    return {columns, rowTaps: rt, own, other, columnDeps, rowDeps};
  }

  class Look {
    // Draws into `rgba` (width x height x 4, the picture's own size).
    constructor(width, height) {
      this.width = width;
      this.height = height;
      this.rgba = new Uint8ClampedArray(width * height * 4);
      Object.assign(this, profile(width, height));
      this.image = new Uint32Array(kWidth * kRows);  // 0xRRGGBB, the last picture
      this.soft = new Uint8Array(kRows * width * 3);
      this.differs = new Uint8Array(kRows * width).fill(1);
      this.redoBegin = new Int32Array(height);
      this.redoEnd = new Int32Array(height);
      this.fresh = true;
      this.zero = new Uint16Array(256);
      for (let i = 3; i < this.rgba.length; i += 4) this.rgba[i] = 255;
    }

    // Takes a 320 x 200 RGBA frame; returns the rows of the picture it rewrote, [first, end), or
    // null when nothing changed.
    draw(frame) {
      const w = this.width;
      this.redoBegin.fill(w);
      this.redoEnd.fill(0);
      let any = false;
      for (let row = 0; row < kRows; ++row) {
        let first = kWidth, last = -1;
        for (let x = 0; x < kWidth; ++x) {
          const p = (row * kWidth + x) * 4;
          const c = frame[p] << 16 | frame[p + 1] << 8 | frame[p + 2];
          if (c !== this.image[row * kWidth + x] || this.fresh) {
            if (first > x) first = x;
            last = x;
            this.image[row * kWidth + x] = c;
          }
        }
        if (first > last) continue;
        const begin = this.columnDeps.begin[first], end = this.columnDeps.end[last];
        if (begin >= end) continue;
        this.soften(row, begin, end);
        this.markRepeats(row, begin, end);
        any = true;
        for (let y = this.rowDeps.begin[row]; y < this.rowDeps.end[row]; ++y) {
          this.redoBegin[y] = Math.min(this.redoBegin[y], begin);
          this.redoEnd[y] = Math.max(this.redoEnd[y], end);
        }
      }
      this.fresh = false;
      if (!any) return null;
      let top = -1, bottom = -1;
      for (let y = 0; y < this.height; ++y) {
        if (this.redoBegin[y] >= this.redoEnd[y]) continue;
        this.compose(y, this.redoBegin[y], this.redoEnd[y]);
        if (top < 0) top = y;
        bottom = y + 1;
      }
      return top < 0 ? null : [top, bottom];
    }

    soften(row, begin, end) {
      const source = this.image, base = row * kWidth;
      const {first, weights} = this.columns;
      let s = (row * this.width + begin) * 3;
      for (let x = begin; x < end; ++x, s += 3) {
        const f = first[x];
        if (f >= 0 && f + 2 < kWidth && source[base + f] === source[base + f + 1] &&
            source[base + f + 1] === source[base + f + 2]) {
          const c = source[base + f];
          this.soft[s] = c >> 16;
          this.soft[s + 1] = c >> 8 & 255;
          this.soft[s + 2] = c & 255;
          continue;
        }
        let r = 128, g = 128, b = 128;
        for (let t = 0; t < 3; ++t) {
          const wt = weights[3 * x + t];
          if (wt === 0) continue;
          const c = source[base + f + t];
          r += wt * (c >> 16);
          g += wt * (c >> 8 & 255);
          b += wt * (c & 255);
        }
        this.soft[s] = r >> 8;
        this.soft[s + 1] = g >> 8;
        this.soft[s + 2] = b >> 8;
      }
    }

    markRepeats(row, begin, end) {
      const w = this.width, soft = this.soft, base = row * w * 3;
      end = Math.min(w, end + 3);
      for (let x = begin; x < end; ++x) {
        const p = base + 3 * x;
        this.differs[row * w + x] = x < 3 || soft[p] !== soft[p - 9] ||
            soft[p + 1] !== soft[p - 8] || soft[p + 2] !== soft[p - 7] ? 1 : 0;
      }
    }

    compose(y, begin, end) {
      const w = this.width, rt = this.rowTaps, out = this.rgba;
      const count = rt.rows[y];
      let o = (y * w + begin) * 4;
      if (count === 0) {
        for (let x = begin; x < end; ++x, o += 4) out[o] = out[o + 1] = out[o + 2] = 0;
        return;
      }
      const second = count === 2 ? 1 : 0;
      const ra = rt.row[2 * y], rb = rt.row[2 * y + second];
      const a = ra * w * 3, b = rb * w * 3;
      const da = ra * w, db = rb * w;
      const ta = rt.tables[rt.table[2 * y]];
      const tb = count === 2 ? rt.tables[rt.table[2 * y + 1]] : this.zero;
      const soft = this.soft, differs = this.differs, own = this.own, other = this.other;
      for (let x = begin; x < end; ++x, o += 4) {
        if (!(differs[da + x] | differs[db + x])) {
          out[o] = out[o - 12];
          out[o + 1] = out[o - 11];
          out[o + 2] = out[o - 10];
          continue;
        }
        const stripe = x % 3, pa = a + 3 * x, pb = b + 3 * x;
        out[o] = (stripe === 0 ? own : other)[ta[soft[pa]] + tb[soft[pb]]];
        out[o + 1] = (stripe === 1 ? own : other)[ta[soft[pa + 1]] + tb[soft[pb + 1]]];
        out[o + 2] = (stripe === 2 ? own : other)[ta[soft[pa + 2]] + tb[soft[pb + 2]]];
      }
    }
  }

  // The look a picture `rows` high gets unless one is asked for: crt from 3 screen rows a scan
  // line.
  const lookForRows = rows => rows >= 3 * kScanLines ? 'crt' : 'sharp';

  return {Look, profile, lookForRows};
})();

if (typeof module !== 'undefined') module.exports = RetraceCrt;
