// Parts of the page kept gzip-compressed (the WebAssembly modules, the modules' scripts, the DOS
// program), each in an element of its own as base-85 text (encode_base85.js): inflated by the
// browser's DecompressionStream when needed.
'use strict';

function retraceBase85(text) {
  const digits =
      '!#$%()*+,.0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_abcdefghijklmnopqrstuvwxyz{|}~';
  const value = new Uint8Array(128);
  for (let i = 0; i < digits.length; ++i) value[digits.charCodeAt(i)] = i;
  // A last group of two to four digits stands for one to three bytes.
  const tail = text.length % 5;
  const bytes = new Uint8Array(Math.floor(text.length / 5) * 4 + (tail ? tail - 1 : 0));
  let out = 0;
  for (let at = 0; at < text.length; at += 5) {
    let group = 0;
    for (let i = at; i < at + 5; ++i) {
      // The missing digits of a last group read as the highest, which leaves its bytes whole.
      group = group * 85 + (i < text.length ? value[text.charCodeAt(i)] : 84);
    }
    for (let shift = 24; shift >= 0 && out < bytes.length; shift -= 8) {
      bytes[out++] = (group >>> shift) & 255;
    }
  }
  return bytes;
}

async function retraceUnpack(id) {
  const packed = retraceBase85(document.getElementById(id).textContent.trim());
  const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}
