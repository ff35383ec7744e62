// DOSBox's raw OPL captures (.dro), versions 0.1 and 2.0, read as they arrive:
//
//   "DBRAWOPL", then the version as two 16-bit words (major, minor).
//   0.1: length in ms (32 bits), length of the data in bytes (32 bits), the hardware (0 OPL2,
//        1 OPL3, 2 dual OPL2; 32 bits, or one byte in early files). Then commands: 0x00 n waits
//        n + 1 ms, 0x01 nn waits nn + 1 ms (16 bits), 0x02 / 0x03 pick the low / high chip,
//        0x04 r v writes a register below 0x05, any other r v writes r.
//   2.0: length in register pairs and in ms (32 bits each), the hardware (0 OPL2, 1 dual OPL2,
//        2 OPL3), the format (0: interleaved), the compression (0), the short and long delay
//        codes, the code map's length and the map (code → register). Then pairs: the short
//        delay code with n waits n + 1 ms, the long one (n + 1) × 256 ms, any other code c
//        writes register map[c & 0x7F] of the chip bit 7 picks.
//
// Milliseconds become VGM time at floor(ms × 44,100 / 1,000) of the running total, so a DRO log
// and its VGM conversion play the same writes at the same samples. In an OPL3 capture the chip
// bit of 2.0 and the low / high pick of 0.1 are the register banks. The data is bounded by what
// the header says and by the source's own bound.
#pragma once

#include <cstdint>
#include <string>

#include "formats/chiplog/byte_reader.h"
#include "formats/chiplog/log_reader.h"

namespace formats::chiplog {

class DroReader final : public LogReader {
 public:
  explicit DroReader(ByteSource& source) : in_(source) {}
  bool Begin() override;
  bool Next(LogWrite& write) override;
  uint64_t EndVgmTime() const override { return now_ms_ * kVgmRateHz / 1000; }
  bool Ended() const override { return ended_; }
  const std::optional<problem::Problem>& problem() const override { return problem_; }
  const ChipLogInfo& info() const override { return info_; }
  uint64_t writes_read() const override { return writes_; }
  int version_major() const { return major_; }

 private:
  ByteReader in_;
  std::optional<problem::Problem> problem_;
  bool ended_ = false;
  ChipLogInfo info_;
  int major_ = 0;
  uint64_t now_ms_ = 0;
  uint64_t writes_ = 0;
  uint64_t data_left_ = 0;  // 0.1: bytes; 2.0: pairs
  uint8_t chip_ = 0;        // 0.1: the chip the last 0x02 / 0x03 picked
  uint8_t short_delay_ = 0, long_delay_ = 0;
  uint8_t codemap_[128] = {};
  uint8_t codemap_length_ = 0;
  uint8_t pending_[3] = {};  // 0.1 byte form: the data's first bytes, read with the header
  int pending_len_ = 0, pending_pos_ = 0;

  bool Fail(const std::string& what);
  bool Truncated(const char* what);
  // `high`: the second chip of a dual OPL2, or bank 1 of an OPL3.
  bool Take(LogWrite& write, uint8_t high, uint8_t reg, uint8_t value);
  void SetOpl3();
};

}  // namespace formats::chiplog
