// A YMF262 stream of the die model's kind (VGM with 0x5E / 0x5F writes only), as writes timed
// in chip samples, for the tests and the benchmark.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace opl2::testing {

// A YMF262 stream's writes, each with the chip sample it lands before.
struct TimedWrite {
  uint64_t sample;
  uint16_t reg;
  uint8_t value;
};

struct Opl3Stream {
  std::vector<TimedWrite> writes;
  uint64_t samples = 0;
};

// The streams hold only 0x5E / 0x5F writes, waits and the end. A write with cumulative wait t
// (44,100 Hz units) lands before sample floor(t * 14,318,180 / 12,700,800).
inline bool LoadOpl3Stream(const std::string& path, Opl3Stream& stream) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> data{std::istreambuf_iterator<char>(file), {}};
  if (data.size() < 0x40) return false;
  const auto word = [&](size_t at) {
    return static_cast<uint32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 |
                                 data[at + 3] << 24);
  };
  const auto sample_at = [](uint64_t wait) { return wait * 14318180 / 12700800; };
  uint64_t wait = 0;
  for (size_t at = 0x34 + word(0x34); at < data.size();) {
    const uint8_t command = data[at];
    if (command == 0x5E || command == 0x5F) {
      if (at + 2 >= data.size()) return false;
      stream.writes.push_back({sample_at(wait),
                               static_cast<uint16_t>((command == 0x5F ? 0x100 : 0) | data[at + 1]),
                               data[at + 2]});
      at += 3;
    } else if (command == 0x61) {
      if (at + 2 >= data.size()) return false;
      wait += static_cast<uint32_t>(data[at + 1] | data[at + 2] << 8);
      at += 3;
    } else if (command == 0x62 || command == 0x63) {
      wait += command == 0x62 ? 735 : 882;
      ++at;
    } else if ((command & 0xF0) == 0x70) {
      wait += (command & 0x0F) + 1u;
      ++at;
    } else if (command == 0x66) {
      stream.samples = sample_at(wait);
      return true;
    } else {
      return false;
    }
  }
  return false;
}

}  // namespace opl2::testing
