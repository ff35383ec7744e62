// KeyboardEvent.code to the bytes a PC keyboard sends for the key in scan code set 1 (what the
// keyboard controller hands to port 0x60 with translation on): the make code for a press or an
// automatic repeat, the make code with bit 7 set for a release, extended keys after 0xE0.
'use strict';

const retraceScanCodes = (() => {
  const plain = {}, extended = {};
  // Letters: set 1 numbers them along the keyboard rows, not alphabetically.
  const letters = [0x1e, 0x30, 0x2e, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                   0x31, 0x18, 0x19, 0x10, 0x13, 0x1f, 0x14, 0x16, 0x2f, 0x11, 0x2d, 0x15, 0x2c];
  letters.forEach((code, i) => { plain['Key' + String.fromCharCode(65 + i)] = code; });
  for (let i = 1; i <= 9; ++i) plain['Digit' + i] = 0x01 + i;
  plain.Digit0 = 0x0b;
  Object.assign(plain, {
    Enter: 0x1c, Escape: 0x01, Backspace: 0x0e, Tab: 0x0f, Space: 0x39, Minus: 0x0c, Equal: 0x0d,
    BracketLeft: 0x1a, BracketRight: 0x1b, Backslash: 0x2b, Semicolon: 0x27, Quote: 0x28,
    Backquote: 0x29, Comma: 0x33, Period: 0x34, Slash: 0x35, CapsLock: 0x3a, F11: 0x57,
    F12: 0x58, ScrollLock: 0x46, NumLock: 0x45, NumpadMultiply: 0x37, NumpadSubtract: 0x4a,
    NumpadAdd: 0x4e, IntlBackslash: 0x56, ControlLeft: 0x1d, ShiftLeft: 0x2a, AltLeft: 0x38,
    ShiftRight: 0x36,
  });
  for (let i = 1; i <= 10; ++i) plain['F' + i] = 0x3a + i;
  // Keypad digits and point: the navigation keys' codes without the prefix.
  const keypad = [0x52, 0x4f, 0x50, 0x51, 0x4b, 0x4c, 0x4d, 0x47, 0x48, 0x49];
  keypad.forEach((code, i) => { plain['Numpad' + i] = code; });
  plain.NumpadDecimal = 0x53;
  Object.assign(extended, {
    Insert: 0x52, Home: 0x47, PageUp: 0x49, Delete: 0x53, End: 0x4f, PageDown: 0x51,
    ArrowRight: 0x4d, ArrowLeft: 0x4b, ArrowDown: 0x50, ArrowUp: 0x48, NumpadDivide: 0x35,
    NumpadEnter: 0x1c, ContextMenu: 0x5d, MetaLeft: 0x5b, ControlRight: 0x1d, AltRight: 0x38,
    MetaRight: 0x5c,
  });

  // The bytes for one key event; empty for keys a PC keyboard does not have.
  return function bytes(code, release) {
    if (code === 'PrintScreen') return release ? [0xe0, 0xb7, 0xe0, 0xaa] : [0xe0, 0x2a, 0xe0, 0x37];
    if (code === 'Pause') return release ? [] : [0xe1, 0x1d, 0x45, 0xe1, 0x9d, 0xc5];
    const bit = release ? 0x80 : 0;
    if (code in plain) return [plain[code] | bit];
    if (code in extended) return [0xe0, extended[code] | bit];
    return [];
  };
})();
