#include "apps/window/scan_codes.h"

#include <array>

namespace apps::window {

namespace {

struct Set1Key {
  uint8_t code = 0;  // 0: the PC keyboard has no such key
  bool extended = false;
};

// SDL's scan codes follow the USB HID usage table; this maps each usage that an 102-key PC
// keyboard has to the code that keyboard sends for it.
constexpr std::array<Set1Key, SDL_NUM_SCANCODES> BuildTable() {
  std::array<Set1Key, SDL_NUM_SCANCODES> t{};
  auto plain = [&t](SDL_Scancode key, uint8_t code) { t[key] = {code, false}; };
  auto extended = [&t](SDL_Scancode key, uint8_t code) { t[key] = {code, true}; };
  // Letters: set 1 numbers them along the keyboard rows, not alphabetically.
  constexpr uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                    0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                    0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  for (int i = 0; i < 26; ++i) plain(static_cast<SDL_Scancode>(SDL_SCANCODE_A + i), kLetters[i]);
  // 1..9 then 0 are 0x02..0x0B, in the same order as SDL's.
  for (int i = 0; i < 10; ++i) plain(static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i), 0x02 + i);
  plain(SDL_SCANCODE_RETURN, 0x1C);
  plain(SDL_SCANCODE_ESCAPE, 0x01);
  plain(SDL_SCANCODE_BACKSPACE, 0x0E);
  plain(SDL_SCANCODE_TAB, 0x0F);
  plain(SDL_SCANCODE_SPACE, 0x39);
  plain(SDL_SCANCODE_MINUS, 0x0C);
  plain(SDL_SCANCODE_EQUALS, 0x0D);
  plain(SDL_SCANCODE_LEFTBRACKET, 0x1A);
  plain(SDL_SCANCODE_RIGHTBRACKET, 0x1B);
  plain(SDL_SCANCODE_BACKSLASH, 0x2B);
  plain(SDL_SCANCODE_NONUSHASH, 0x2B);
  plain(SDL_SCANCODE_SEMICOLON, 0x27);
  plain(SDL_SCANCODE_APOSTROPHE, 0x28);
  plain(SDL_SCANCODE_GRAVE, 0x29);
  plain(SDL_SCANCODE_COMMA, 0x33);
  plain(SDL_SCANCODE_PERIOD, 0x34);
  plain(SDL_SCANCODE_SLASH, 0x35);
  plain(SDL_SCANCODE_CAPSLOCK, 0x3A);
  for (int i = 0; i < 10; ++i) plain(static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + i), 0x3B + i);
  plain(SDL_SCANCODE_F11, 0x57);
  plain(SDL_SCANCODE_F12, 0x58);
  plain(SDL_SCANCODE_SCROLLLOCK, 0x46);
  extended(SDL_SCANCODE_INSERT, 0x52);
  extended(SDL_SCANCODE_HOME, 0x47);
  extended(SDL_SCANCODE_PAGEUP, 0x49);
  extended(SDL_SCANCODE_DELETE, 0x53);
  extended(SDL_SCANCODE_END, 0x4F);
  extended(SDL_SCANCODE_PAGEDOWN, 0x51);
  extended(SDL_SCANCODE_RIGHT, 0x4D);
  extended(SDL_SCANCODE_LEFT, 0x4B);
  extended(SDL_SCANCODE_DOWN, 0x50);
  extended(SDL_SCANCODE_UP, 0x48);
  plain(SDL_SCANCODE_NUMLOCKCLEAR, 0x45);
  extended(SDL_SCANCODE_KP_DIVIDE, 0x35);
  plain(SDL_SCANCODE_KP_MULTIPLY, 0x37);
  plain(SDL_SCANCODE_KP_MINUS, 0x4A);
  plain(SDL_SCANCODE_KP_PLUS, 0x4E);
  extended(SDL_SCANCODE_KP_ENTER, 0x1C);
  // Keypad 1..9, 0 and the point: the same codes as the navigation keys, without the prefix.
  constexpr uint8_t kKeypad[11] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D,
                                   0x47, 0x48, 0x49, 0x52, 0x53};
  for (int i = 0; i < 11; ++i) plain(static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + i), kKeypad[i]);
  plain(SDL_SCANCODE_NONUSBACKSLASH, 0x56);
  extended(SDL_SCANCODE_APPLICATION, 0x5D);
  plain(SDL_SCANCODE_LCTRL, 0x1D);
  plain(SDL_SCANCODE_LSHIFT, 0x2A);
  plain(SDL_SCANCODE_LALT, 0x38);
  extended(SDL_SCANCODE_LGUI, 0x5B);
  extended(SDL_SCANCODE_RCTRL, 0x1D);
  plain(SDL_SCANCODE_RSHIFT, 0x36);
  extended(SDL_SCANCODE_RALT, 0x38);
  extended(SDL_SCANCODE_RGUI, 0x5C);
  return t;
}

constexpr std::array<Set1Key, SDL_NUM_SCANCODES> kTable = BuildTable();

}  // namespace

std::vector<uint8_t> Set1Bytes(SDL_Scancode key, bool release) {
  // Print Screen and Pause send sequences of their own.
  if (key == SDL_SCANCODE_PRINTSCREEN) {
    if (release) return {0xE0, 0xB7, 0xE0, 0xAA};
    return {0xE0, 0x2A, 0xE0, 0x37};
  }
  if (key == SDL_SCANCODE_PAUSE) {
    if (release) return {};  // Pause sends its release with the press
    return {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
  }
  if (key < 0 || key >= SDL_NUM_SCANCODES) return {};
  const Set1Key k = kTable[key];
  if (k.code == 0) return {};
  const uint8_t code = release ? static_cast<uint8_t>(k.code | 0x80) : k.code;
  if (k.extended) return {0xE0, code};
  return {code};
}

}  // namespace apps::window
