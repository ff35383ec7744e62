/*
 * Reads a DRO capture in two stages: Begin checks the header and sets the chip kind, the chip
 * count and how much data may follow, then Next decodes commands until one gives a register write.
 * Delays only move a running count of milliseconds, and Take stamps each write with that count
 * turned into VGM time. Begin has to succeed before Next is called, because the version it stores
 * picks the command format. A failure is kept in problem_, and from then on Next returns false.
 */
#include "formats/chiplog/dro_reader.h"

#include <cstring>

namespace formats::chiplog {

namespace {
// Waits that add up past this are more than a VGM file can count (27 h).
constexpr uint64_t kMaxMs = kMaxVgmTime / kVgmRateHz * 1000;
}  // namespace

bool DroReader::Fail(const std::string& what) {
  problem_ = problem::Problem{.byte = in_.offset(), .text = what};
  return false;
}

bool DroReader::Truncated(const char* what) {
  // A failed read can be the source's own trouble rather than the end of the file, so the source's
  // problem is passed on if it has one.
  if (in_.source_problem()) {
    problem_ = in_.source_problem();
    return false;
  }
  return Fail(std::string("the file ends inside ") + what);
}

bool DroReader::Begin() {
  char mark[8];
  for (char& c : mark) {
    uint8_t b;
    if (!in_.Get(b)) return Truncated("the DRO header");
    c = static_cast<char>(b);
  }
  if (std::memcmp(mark, "DBRAWOPL", 8) != 0) return Fail("not a DRO file (no \"DBRAWOPL\" mark)");
  uint16_t major, minor;
  if (!in_.Get16(major) || !in_.Get16(minor)) return Truncated("the DRO header");
  major_ = major;
  uint8_t hardware;
  if (major == 0 && minor == 1) {
    uint32_t length_ms, length_bytes;
    if (!in_.Get32(length_ms) || !in_.Get32(length_bytes) || !in_.Get(hardware))
      return Truncated("the DRO header");
    data_left_ = length_bytes;
    // The hardware is a 32-bit word in most files and a single byte in the earliest. Three zero
    // bytes after it are taken as the word's rest: a guess (data could begin 00 00 00, two waits),
    // but the word form is by far the commoner.
    uint8_t rest[3];
    int got = 0;
    while (got < 3 && in_.Get(rest[got])) ++got;
    if (got < 3 || rest[0] != 0 || rest[1] != 0 || rest[2] != 0) {
      // The byte form: those bytes were commands already.
      pending_len_ = got;
      // Next takes these bytes before it reads on. They belong to the data length in the header,
      // so data_left_ stays as it is and Next counts them off like the rest.
      std::memcpy(pending_, rest, static_cast<size_t>(got));
    }
    if (hardware > 2)
      return Fail("hardware type " + std::to_string(hardware) + " is not one DRO 0.1 has");
    info_.chips = hardware == 2 ? 2 : 1;
    if (hardware == 1) SetOpl3();
    return true;
  }
  if (major == 2 && minor == 0) {
    uint32_t pairs, length_ms;
    uint8_t format, compression;
    if (!in_.Get32(pairs) || !in_.Get32(length_ms) || !in_.Get(hardware) || !in_.Get(format) ||
        !in_.Get(compression) || !in_.Get(short_delay_) || !in_.Get(long_delay_) ||
        !in_.Get(codemap_length_))
      return Truncated("the DRO header");
    if (hardware > 2)
      return Fail("hardware type " + std::to_string(hardware) + " is not one DRO 2.0 has");
    if (format != 0)
      return Fail("data format " + std::to_string(format) + " is not the interleaved one (0)");
    if (compression != 0)
      return Fail("compression " + std::to_string(compression) + " is not none (0)");
    // A code has 7 bits of index, so 128 entries are all it can reach and all codemap_ can hold.
    if (codemap_length_ > 128)
      return Fail("a code map of " + std::to_string(codemap_length_) + " entries (at most 128)");
    for (int i = 0; i < codemap_length_; ++i)
      if (!in_.Get(codemap_[i])) return Truncated("the code map");
    // The numbers differ from 0.1: here 1 is the dual OPL2 and 2 the OPL3. An OPL3 stays one chip,
    // its second half being a register bank.
    info_.chips = hardware == 1 ? 2 : 1;
    if (hardware == 2) SetOpl3();
    data_left_ = pairs;
    return true;
  }
  return Fail("DRO version " + std::to_string(major) + "." + std::to_string(minor) +
              " (0.1 and 2.0 are read)");
}

void DroReader::SetOpl3() {
  info_.kind = ChipKind::kYmf262;
  info_.clock_hz = kYmf262ClockHz / 4;
}

// Gives false for a write that is left out, and Next then goes on to the following command. On an
// OPL3 `high` becomes bit 8 of the register: high 1 with reg 0x20 gives 0x120. A running total of
// 15 ms gives VGM time 661 (661.5 rounded down).
bool DroReader::Take(LogWrite& write, uint8_t high, uint8_t reg, uint8_t value) {
  if (info_.kind == ChipKind::kYmf262) {
    write = {now_ms_ * kVgmRateHz / 1000, static_cast<uint16_t>(high << 8 | reg), value, 0};
    ++writes_;
    return true;
  }
  const uint8_t chip = high;
  if (chip >= info_.chips) {
    ++info_.left_out["second chip the header does not have"];
    return false;
  }
  write = {now_ms_ * kVgmRateHz / 1000, reg, value, chip};
  ++writes_;
  return true;
}

bool DroReader::Next(LogWrite& write) {
  if (ended_ || problem_) return false;
  const auto byte = [&](uint8_t& b) {
    if (pending_pos_ < pending_len_) {
      b = pending_[pending_pos_++];
      return true;
    }
    return in_.Get(b);
  };
  for (;;) {
    if (data_left_ == 0) {
      ended_ = true;
      return false;
    }
    // One unit is a whole pair in 2.0 but only the command byte in 0.1, where the operands are
    // taken off further down.
    --data_left_;
    if (major_ == 2) {
      uint8_t code, value;
      if (!byte(code) || !byte(value)) return Truncated("the data its header counts");
      // The delay codes are tested before the code map, so a code equal to one of them is a wait
      // even if its low 7 bits are a valid index.
      if (code == short_delay_) {
        now_ms_ += value + 1u;
      } else if (code == long_delay_) {
        now_ms_ += (value + 1u) * 256u;
      } else {
        const uint8_t index = code & 0x7F;
        if (index >= codemap_length_)
          return Fail("code " + std::to_string(code) + " is not in the code map");
        if (Take(write, code >> 7, codemap_[index], value)) return true;
        continue;
      }
    } else {
      uint8_t code;
      if (!byte(code)) return Truncated("the data its header counts");
      if (code == 0x00 || code == 0x01) {
        uint8_t lo, hi = 0;
        if (!byte(lo) || (code == 0x01 && !byte(hi))) return Truncated("a delay");
        // The count is tested only between commands, so the last command may run past it. The min
        // keeps the unsigned count from wrapping round to a huge value.
        data_left_ -= std::min<uint64_t>(data_left_, code == 0x01 ? 2 : 1);
        // The bytes 01 2C 01 give lo 0x2C and hi 1, that is 300, and so a wait of 301 ms.
        now_ms_ += (lo | hi << 8) + 1u;
      } else if (code == 0x02 || code == 0x03) {
        // The pick holds for all later writes until another 0x02 or 0x03.
        chip_ = code - 0x02;
      } else {
        uint8_t reg = code, value;
        if (code == 0x04 && !byte(reg)) return Truncated("a register write");
        if (!byte(value)) return Truncated("a register write");
        data_left_ -= std::min<uint64_t>(data_left_, code == 0x04 ? 2 : 1);
        if (Take(write, chip_, reg, value)) return true;
        continue;
      }
    }
    // Only delays and chip picks get here, since a write returns or continues above. The limit is
    // 97,391,000 ms.
    if (now_ms_ > kMaxMs) return Fail("the delays pass 27 h, more than a VGM file can count");
  }
}

}  // namespace formats::chiplog
