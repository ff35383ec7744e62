/*
 * Checks the translation of SDL scancodes into the bytes a PC keyboard sends in scan code set 1. A
 * table pins exact press and release sequences for chosen keys, then a sweep over the whole SDL
 * range looks for two keys with the same press bytes. Set1Bytes takes the key and a flag that is
 * true for the release; an empty result means nothing is sent.
 */
#include "apps/window/scan_codes.h"

#include <SDL2/SDL_keyboard.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using apps::window::Set1Bytes;
using Bytes = std::vector<uint8_t>;

TEST(ScanCodesTest, PressAndReleaseOfPlainAndExtendedKeys) {
  struct Case {
    SDL_Scancode key;
    // A release repeats the press with bit 7 set on the code, so 0x1E becomes 0x9E, while an 0xE0
    // prefix stays as it is. Print Screen also releases its two parts in reverse order.
    Bytes press, release;
  };
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
      {SDL_SCANCODE_A, {0x1E}, {0x9E}},
      {SDL_SCANCODE_Z, {0x2C}, {0xAC}},
      {SDL_SCANCODE_1, {0x02}, {0x82}},
      {SDL_SCANCODE_0, {0x0B}, {0x8B}},
      {SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},
      {SDL_SCANCODE_SPACE, {0x39}, {0xB9}},
      {SDL_SCANCODE_F1, {0x3B}, {0xBB}},
      {SDL_SCANCODE_F10, {0x44}, {0xC4}},
      {SDL_SCANCODE_F11, {0x57}, {0xD7}},
      {SDL_SCANCODE_LALT, {0x38}, {0xB8}},
      {SDL_SCANCODE_KP_7, {0x47}, {0xC7}},
      {SDL_SCANCODE_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
      {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
      {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
      {SDL_SCANCODE_HOME, {0xE0, 0x47}, {0xE0, 0xC7}},
      {SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
      {SDL_SCANCODE_DELETE, {0xE0, 0x53}, {0xE0, 0xD3}},
      {SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}, {0xE0, 0xB5}},
      {SDL_SCANCODE_PRINTSCREEN, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
      {SDL_SCANCODE_PAUSE, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Set1Bytes(c.key, false), c.press) << SDL_GetScancodeName(c.key);
    EXPECT_EQ(Set1Bytes(c.key, true), c.release) << SDL_GetScancodeName(c.key);
  }
}

TEST(ScanCodesTest, KeysAPcKeyboardLacksSendNothing) {
  EXPECT_TRUE(Set1Bytes(SDL_SCANCODE_F13, false).empty());
  EXPECT_TRUE(Set1Bytes(SDL_SCANCODE_AUDIOPLAY, false).empty());
  EXPECT_TRUE(Set1Bytes(SDL_SCANCODE_UNKNOWN, true).empty());
}

TEST(ScanCodesTest, NoTwoKeysShareAMakeCode) {
  // Keyed by the bytes as a string: GCC 12 at -O3 warns falsely on ordering byte vectors.
  std::map<std::string, SDL_Scancode> seen;
  for (int k = 0; k < SDL_NUM_SCANCODES; ++k) {
    const auto key = static_cast<SDL_Scancode>(k);
    const Bytes make = Set1Bytes(key, false);
    // Hash is the same key as backslash; Pause sends its release along with the press.
    if (make.empty() || key == SDL_SCANCODE_NONUSHASH || key == SDL_SCANCODE_PAUSE) continue;
    // The whole sequence is the key, so keypad 7 (0x47) and Home (0xE0 0x47) do not clash. On a
    // clash emplace keeps the earlier entry, which lets the message name both keys.
    const auto [it, fresh] = seen.emplace(std::string(make.begin(), make.end()), key);
    EXPECT_TRUE(fresh) << SDL_GetScancodeName(key) << " and " << SDL_GetScancodeName(it->second);
    // Every make code is a press: bit 7 clear on the code itself.
    EXPECT_EQ(make.back() & 0x80, 0) << SDL_GetScancodeName(key);
  }
  // Without this floor, a translation that returned nothing for every key would pass the loop.
  EXPECT_GE(seen.size(), 100u);
}

}  // namespace
