// node encode_base85.js IN OUT: IN's bytes as text for an element of the page, five characters for
// every four bytes (base64 takes 5.33): each group of four bytes, big-endian, as five digits of
// base 85, the most significant first; a last group of one to three bytes as its first two to
// four digits (it is padded with zeros). The digits are printable ASCII without < > & " ' ` \ / -,
// so that no "</script" or "<!--" can appear; packed.js reads them back.
'use strict';
const fs = require('fs');

const kDigits =
    '!#$%()*+,.0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_abcdefghijklmnopqrstuvwxyz{|}~';
if (kDigits.length !== 85) throw new Error('the digits must be 85');
const [input, output] = process.argv.slice(2);
const bytes = fs.readFileSync(input);
const out = [];
for (let at = 0; at < bytes.length; at += 4) {
  const count = Math.min(4, bytes.length - at);
  let value = 0;
  for (let i = 0; i < 4; ++i) value = value * 256 + (i < count ? bytes[at + i] : 0);
  const digits = new Array(5);
  for (let i = 4; i >= 0; --i) {
    digits[i] = kDigits[value % 85];
    value = Math.floor(value / 85);
  }
  out.push(digits.slice(0, count + 1).join(''));
}
fs.writeFileSync(output, out.join(''));
