// The page's CRT look (src/apps/web/crt_look.js) against the goldens the recorder and the window
// are held to, in Node: the show's frame (the recorder's 320 x 200 PNG) drawn at 1600 x 1200 and
// 1920 x 1440, at once and after the frames before it, within one level of a component (the
// browser's exp and pow may round a table entry the other way; here, Node's V8 as in Chromium).
// Usage: node crt_look_test.js FRAME_700.png GOLDEN_DIR
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const RetraceCrt = require(path.join(__dirname, '../../../src/apps/web/crt_look.js'));

// An 8-bit RGB PNG, not interlaced, as libpng writes the recorder's files: width, height, RGB.
function readPng(file) {
  const data = fs.readFileSync(file);
  let width = 0, height = 0;
  const idat = [];
  for (let p = 8; p < data.length;) {
    const length = data.readUInt32BE(p);
    const type = data.toString('latin1', p + 4, p + 8);
    const body = data.subarray(p + 8, p + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 2 || body[12] !== 0) throw new Error(file + ': not 8-bit RGB');
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    p += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * 3, rgb = new Uint8Array(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= 3 ? rgb[y * stride + i - 3] : 0;
      const b = y > 0 ? rgb[(y - 1) * stride + i] : 0;
      const c = i >= 3 && y > 0 ? rgb[(y - 1) * stride + i - 3] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rgb[y * stride + i] = v & 255;
    }
  }
  return {width, height, rgb};
}

function rgba(image) {
  const out = new Uint8ClampedArray(image.width * image.height * 4);
  for (let i = 0; i < image.width * image.height; ++i) {
    out.set(image.rgb.subarray(3 * i, 3 * i + 3), 4 * i);
    out[4 * i + 3] = 255;
  }
  return out;
}

let failed = false;
function check(what, ok, detail) {
  console.log((ok ? 'ok ' : 'FAILED ') + what + (detail ? ': ' + detail : ''));
  if (!ok) failed = true;
}

const frame = rgba(readPng(process.argv[2]));
for (const [file, width, height] of [['crt_1600x1200.png', 1600, 1200],
                                     ['crt_1920x1440.png', 1920, 1440]]) {
  const golden = readPng(path.join(process.argv[3], file));
  // A frame of another picture first, then the golden's: what changed is drawn anew.
  const look = new RetraceCrt.Look(width, height);
  const other = frame.slice();
  for (let i = 0; i < other.length; i += 4 * 7) other[i] ^= 0x55;
  look.draw(other);
  const rows = look.draw(frame);
  check(file + ': rows redrawn', rows !== null && rows[0] === 0 && rows[1] === height);
  let differing = 0, most = 0;
  for (let i = 0, j = 0; i < golden.rgb.length; i += 3, j += 4) {
    let off = 0;
    for (let c = 0; c < 3; ++c) off = Math.max(off, Math.abs(golden.rgb[i + c] - look.rgba[j + c]));
    if (off) ++differing;
    most = Math.max(most, off);
  }
  check(file + ' drawn by the page', most <= 1, differing + ' pixels differ, by at most ' + most);
  check(file + ': the same frame again changes nothing', look.draw(frame) === null);
}
check('the look by the rows a scan line gets',
      RetraceCrt.lookForRows(1199) === 'sharp' && RetraceCrt.lookForRows(1200) === 'crt');
process.exit(failed ? 1 : 0);
