// Bytes taken one at a time from a ByteSource through a small buffer, counting the offset: for
// the readers of formats simple enough to need no look-ahead (DRO, IMF).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/chiplog/byte_source.h"

namespace formats::chiplog {

class ByteReader {
 public:
  explicit ByteReader(ByteSource& source) : source_(source), buffer_(kBufferBytes) {}
  // The next byte; false at the end of the source or on its failure (source_problem() then set).
  bool Get(uint8_t& byte) {
    if (pos_ == len_ && !Fill()) return false;
    byte = buffer_[pos_++];
    ++offset_;
    return true;
  }
  bool Get16(uint16_t& value) {
    uint8_t lo, hi;
    if (!Get(lo) || !Get(hi)) return false;
    value = static_cast<uint16_t>(lo | hi << 8);
    return true;
  }
  bool Get32(uint32_t& value) {
    uint16_t lo, hi;
    if (!Get16(lo) || !Get16(hi)) return false;
    value = lo | static_cast<uint32_t>(hi) << 16;
    return true;
  }
  uint64_t offset() const { return offset_; }
  const std::optional<problem::Problem>& source_problem() const { return source_problem_; }

 private:
  static constexpr size_t kBufferBytes = 65536;
  ByteSource& source_;
  std::vector<uint8_t> buffer_;
  size_t pos_ = 0, len_ = 0;
  uint64_t offset_ = 0;
  std::optional<problem::Problem> source_problem_;
  bool Fill() {
    if (source_problem_) return false;
    len_ = source_.Read(buffer_.data(), buffer_.size(), source_problem_);
    pos_ = 0;
    return len_ > 0;
  }
};

}  // namespace formats::chiplog
