// The IMF music of DOS games (.imf, .wlf), read as it arrives. Records of four bytes: register,
// value, then a 16-bit delay in ticks that follows the write. Type 0 is the records alone, to the
// end of the file; type 1 begins with the records' length in bytes (16 bits) and may have a tag
// after them. A file starting with a zero word is type 0 (its first record then writes register 0,
// which the chip does not have), anything else type 1. The format has no rate of its own: the games
// ran their timers at 280 Hz (Duke Nukem II), 560 Hz (Commander Keen) or 700 Hz (Wolfenstein 3-D).
//
// Ticks become VGM time at floor(ticks × 44,100 / rate) of the running total, so an IMF log and
// its VGM conversion play the same writes at the same samples.
#pragma once

#include <cstdint>
#include <string>

#include "formats/chiplog/byte_reader.h"
#include "formats/chiplog/log_reader.h"

namespace formats::chiplog {

class ImfReader final : public LogReader {
 public:
  ImfReader(ByteSource& source, uint32_t rate_hz) : in_(source), rate_hz_(rate_hz) {}
  bool Begin() override;
  bool Next(LogWrite& write) override;
  uint64_t EndVgmTime() const override { return now_ticks_ * kVgmRateHz / rate_hz_; }
  bool Ended() const override { return ended_; }
  const std::optional<problem::Problem>& problem() const override { return problem_; }
  const ChipLogInfo& info() const override { return info_; }
  uint64_t writes_read() const override { return writes_; }
  int type() const { return type_; }

 private:
  ByteReader in_;
  uint32_t rate_hz_;
  std::optional<problem::Problem> problem_;
  bool ended_ = false;
  ChipLogInfo info_;
  int type_ = 0;
  uint64_t data_left_ = UINT64_MAX;  // type 1: bytes of records still to come
  uint64_t now_ticks_ = 0;
  uint64_t writes_ = 0;
  uint8_t first_[2] = {};  // type 0: the first record's start, read to tell the type
  bool first_pending_ = false;
};

}  // namespace formats::chiplog
