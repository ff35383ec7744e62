/*
 * Converts between the intro block in the program's own memory and a decoded Intro, in both
 * directions.
 */
#include "host/intro/intro_block.h"

#include <cstring>

#include "assets/assets.h"

namespace host::intro {

formats::intro::Intro BuiltinIntro() {
  const auto* block = reinterpret_cast<const uint8_t*>(&IntroBlock);
  // The tune's size is stored low byte first (0x34 0x12 is 0x1234) and decides how much of the
  // block is decoded.
  const uint16_t tune_bytes =
      static_cast<uint16_t>(block[IntroTuneSizeOffset] | block[IntroTuneSizeOffset + 1] << 8);
  std::vector<uint8_t> bytes(block, block + IntroFixedBytes + tune_bytes);
  formats::intro::DecodedIntro decoded = formats::intro::DecodeIntro(bytes);
  return std::move(*decoded.intro);
}

void InstallIntro(const formats::intro::Intro& intro) {
  const std::vector<uint8_t> bytes = formats::intro::EncodeIntro(intro);
  auto* block = reinterpret_cast<uint8_t*>(&IntroBlock);
  std::memcpy(block, bytes.data(), bytes.size());
  std::memset(block + bytes.size(), 0, sizeof(IntroBlock) - bytes.size());
}

}  // namespace host::intro
