#include "formats/chiplog/vgm_reader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "formats/chiplog/vgm_format.h"
#include "pc/schedule.h"

namespace formats::chiplog {

namespace {

constexpr size_t kBufferBytes = 65536;
// Header fields are read from the first bytes only, however far the data offset points.
constexpr size_t kHeaderKept = 0x100;
// A GD3 tag longer than this is not read (names of a few hundred characters are plenty).
constexpr uint32_t kMaxGd3Bytes = 32768;

// Bytes after the command byte, for every command that has a fixed length; -1 for codes that
// mean nothing. Waits and the end are included; the data block (variable length) is not.
constexpr int OperandBytes(uint8_t code) {
  if (code >= 0x30 && code <= 0x3F) return 1;  // reserved one-operand range
  if (code >= 0x40 && code <= 0x4E) return 2;  // reserved two-operand range
  if (code == 0x4F || code == 0x50) return 1;  // Game Gear stereo, SN76489
  if (code >= 0x51 && code <= 0x5F) return 2;  // register writes of the FM chips
  if (code == format::kWait) return 2;
  if (code == format::kWait735 || code == format::kWait882 || code == format::kEnd) return 0;
  if (code == format::kPcmRamWrite) return 11;
  if (code >= 0x70 && code <= 0x8F) return 0;  // short waits, YM2612 DAC write + wait
  switch (code) {                              // DAC stream control
    case 0x90:
      return 4;
    case 0x91:
      return 4;
    case 0x92:
      return 5;
    case 0x93:
      return 10;
    case 0x94:
      return 1;
    case 0x95:
      return 4;
    default:
      break;
  }
  if (code >= 0xA0 && code <= 0xBF) return 2;
  if (code >= 0xC0 && code <= 0xDF) return 3;
  if (code >= 0xE0) return 4;
  return -1;
}

// The chips a VGM header has clock fields for, beyond the YM3812's family: named when a log is
// for one of them alone. (offset, name, version the field came with)
struct OtherChip {
  size_t field;
  const char* name;
};
constexpr OtherChip kOtherChips[] = {
    {0x5C, "YMF262 (OPL3)"}, {0x60, "YMF278B (OPL4)"}, {0x0C, "SN76489"}, {0x10, "YM2413 (OPLL)"},
    {0x2C, "YM2612"},        {0x30, "YM2151"},         {0x44, "YM2203"},  {0x48, "YM2608"},
    {0x4C, "YM2610"},        {0x64, "YMF271"},         {0x68, "YMZ280B"}, {0x74, "AY8910"},
};

// The chip a command is for, as the "left out" line names it.
const char* CommandChip(uint8_t code) {
  if (code >= 0xA0 && code <= 0xAF && code != 0xA0) code = static_cast<uint8_t>(code - 0x50);
  switch (code) {
    case 0x30:
    case 0x3F:
    case 0x4F:
    case 0x50:
      return "SN76489";
    case 0x51:
      return "YM2413 (OPLL)";
    case 0x52:
    case 0x53:
      return "YM2612";
    case 0x54:
      return "YM2151";
    case 0x55:
      return "YM2203";
    case 0x56:
    case 0x57:
      return "YM2608";
    case 0x58:
    case 0x59:
      return "YM2610";
    case 0x5A:
      return "YM3812 (OPL2)";
    case 0x5B:
      return "YM3526 (OPL)";
    case 0x5C:
      return "Y8950 (MSX-AUDIO)";
    case 0x5D:
      return "YMZ280B";
    case 0x5E:
    case 0x5F:
      return "YMF262 (OPL3)";
    case 0xA0:
      return "AY8910";
    default:
      return "other chips";
  }
}

}  // namespace

VgmReader::VgmReader(ByteSource& source) : source_(source), buffer_(kBufferBytes) {}

bool VgmReader::Fail(uint64_t offset, const char* format, ...) {
  char what[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(what, sizeof what, format, args);
  va_end(args);
  problem_ = problem::Problem{.byte = offset, .text = what};
  return false;
}

bool VgmReader::SourceFailed() {
  if (!source_problem_) return false;
  problem_ = source_problem_;
  return true;
}

bool VgmReader::Need(size_t n) {
  if (len_ - pos_ >= n) return true;
  if (source_problem_) return false;
  std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(pos_),
            buffer_.begin() + static_cast<std::ptrdiff_t>(len_), buffer_.begin());
  base_ += pos_;
  len_ -= pos_;
  pos_ = 0;
  while (len_ < n) {
    const size_t got = source_.Read(&buffer_[len_], buffer_.size() - len_, source_problem_);
    if (got == 0) return false;
    len_ += got;
  }
  return true;
}

bool VgmReader::Skip(uint64_t n) {
  while (n > len_ - pos_) {
    n -= len_ - pos_;
    pos_ = len_;
    if (!Need(1)) return false;
  }
  pos_ += static_cast<size_t>(n);
  return true;
}

uint32_t VgmReader::Le32(size_t at) const {
  const uint8_t* f = &buffer_[pos_ + at];
  return f[0] | f[1] << 8 | f[2] << 16 | static_cast<uint32_t>(f[3]) << 24;
}

bool VgmReader::Begin() {
  if (!Need(format::kOldDataStart)) {
    if (SourceFailed()) return false;
    return Fail(len_, "the file ends inside the VGM header (%zu of at least %zu bytes)", len_,
                format::kOldDataStart);
  }
  if (Le32(0) != format::kMagic) return Fail(0, "not a VGM file (no \"Vgm \" mark)");
  version_ = Le32(format::kVersionField);
  header_total_samples_ = Le32(format::kTotalSamplesField);
  if (const uint32_t gd3 = Le32(format::kGd3OffsetField); gd3 != 0)
    gd3_at_ = format::kGd3OffsetField + static_cast<uint64_t>(gd3);
  if (const uint32_t loop = Le32(format::kLoopOffsetField); loop != 0) {
    loop_at_ = format::kLoopOffsetField + static_cast<uint64_t>(loop);
    header_loop_samples_ = Le32(format::kLoopSamplesField);
  }

  uint64_t data_start = format::kOldDataStart;
  const uint32_t data_offset = Le32(format::kDataOffsetField);
  if (version_ >= format::kVersion150 && data_offset != 0)
    data_start = format::kDataOffsetField + static_cast<uint64_t>(data_offset);
  if (data_start < format::kOldDataStart)
    return Fail(format::kDataOffsetField, "data offset %u points into the header", data_offset);
  // A clock field is part of the header only if the commands start after it.
  const size_t kept = static_cast<size_t>(std::min<uint64_t>(data_start, kHeaderKept));
  uint32_t clocks[3] = {};
  uint32_t other_clock = 0;
  const char* other_name = nullptr;
  uint32_t ymf262_field = 0;
  if (Need(kept)) {
    if (kept >= format::kYmf262ClockField + 4) ymf262_field = Le32(format::kYmf262ClockField);
    const size_t fields[3] = {format::kYm3812ClockField, format::kYm3526ClockField,
                              format::kY8950ClockField};
    for (int i = 0; i < 3; ++i)
      if (kept >= fields[i] + 4) clocks[i] = Le32(fields[i]);
    for (const OtherChip& chip : kOtherChips) {
      if (other_name || kept < chip.field + 4) continue;
      other_clock = Le32(chip.field) & ~format::kClockFlagBits;
      if (other_clock != 0) other_name = chip.name;
    }
  }
  if (!Skip(data_start) || !Need(1)) {
    if (SourceFailed()) return false;
    return Fail(format::kDataOffsetField,
                "data offset %u points past the end of the file (%llu bytes)", data_offset,
                static_cast<unsigned long long>(Offset()));
  }
  const ChipKind kinds[3] = {ChipKind::kYm3812, ChipKind::kYm3526, ChipKind::kY8950};
  const uint8_t codes[3] = {format::kYm3812Write, format::kYm3526Write, format::kY8950Write};
  for (int i = 0; i < 3; ++i) {
    if ((clocks[i] & ~format::kClockFlagBits) == 0) continue;
    info_.kind = kinds[i];
    info_.clock_hz = clocks[i] & ~format::kClockFlagBits;
    info_.chips = clocks[i] & format::kDualChipBit ? 2 : 1;
    write_code_ = codes[i];
    // The chip's sample rate, clock / 72, must be one a sound file can hold.
    if (info_.clock_hz < pc::kOplClocksPerSample * 1000 ||
        info_.clock_hz > pc::kOplClocksPerSample * 200000)
      return Fail(format::kYm3812ClockField + 4 * static_cast<size_t>(i),
                  "a %s clock of %u Hz is far outside what the chip runs at",
                  ChipKindName(kinds[i]), info_.clock_hz);
    return true;
  }
  {
    const uint32_t field = ymf262_field;
    const uint32_t clock = field & ~format::kClockFlagBits;
    if (clock != 0) {
      // One sample per 288 of its clocks: the rate of a YM3812 at a quarter of that clock.
      info_.kind = ChipKind::kYmf262;
      info_.clock_hz = clock / 4;
      info_.chips = field & format::kDualChipBit ? 2 : 1;
      write_code_ = format::kYmf262Write;
      if (info_.clock_hz < 72 * 1000 || info_.clock_hz > 72 * 200000)
        return Fail(format::kYmf262ClockField,
                    "a YMF262 (OPL3) clock of %u Hz is far outside what the chip runs at", clock);
      return true;
    }
  }
  if (other_name) {
    problem_ = problem::Problem{
        .text = std::string("this log is for a ") + other_name +
                ", which retrace-play does not play (it plays the YM3812, YM3526, Y8950 and "
                "YMF262)"};
    return false;
  }
  if (kept < format::kYm3812ClockField + 4)
    return Fail(format::kYm3812ClockField, "the header has no YM3812 clock field");
  return Fail(format::kYm3812ClockField, "no YM3812 in this file (its clock is 0)");
}

bool VgmReader::Next(LogWrite& write) {
  if (ended_ || problem_) return false;
  for (;;) {
    const uint64_t at = Offset();
    if (at == loop_at_) {
      loop_reached_ = true;
      loop_vgm_time_ = now_;
    }
    if (!Need(1)) {
      if (SourceFailed()) return false;
      return Fail(at, "the data ends without an end command (0x66)");
    }
    const uint8_t code = buffer_[pos_];
    if (code == format::kDataBlock) {
      // 0x67 0x66 type size32, then the block: no YM3812 data lives in these.
      if (!Need(7)) {
        if (SourceFailed()) return false;
        return Fail(at, "command 0x67 runs past the end of the file");
      }
      if (buffer_[pos_ + 1] != format::kEnd)
        return Fail(at, "data block without its 0x66 mark (0x%02X)", buffer_[pos_ + 1]);
      const uint64_t size = Le32(3) & 0x7FFFFFFF;
      if (!Skip(7 + size)) {
        if (SourceFailed()) return false;
        return Fail(at, "data block of %llu bytes runs past the end of the file",
                    static_cast<unsigned long long>(size));
      }
      continue;
    }
    const int operands = OperandBytes(code);
    if (operands < 0) return Fail(at, "unknown command 0x%02X", code);
    if (!Need(1 + static_cast<size_t>(operands))) {
      if (SourceFailed()) return false;
      return Fail(at, "command 0x%02X runs past the end of the file", code);
    }
    const uint8_t* op = &buffer_[pos_ + 1];
    pos_ += 1 + static_cast<size_t>(operands);
    // The YMF262's bank 1 has a command of its own, one above bank 0's.
    const bool opl3 = info_.kind == ChipKind::kYmf262;
    const uint8_t base = opl3 ? static_cast<uint8_t>(code & ~1) : code;
    const bool first = base == write_code_;
    const bool second = base == write_code_ + format::kSecondChip;
    if (first || (second && info_.chips == 2)) {
      uint8_t reg = op[0], value = op[1];
      if (!Played(reg, value)) continue;
      const auto reg_9bit = static_cast<uint16_t>((opl3 && (code & 1) ? 0x100 : 0) | reg);
      write = {now_, reg_9bit, value, static_cast<uint8_t>(second ? 1 : 0)};
      ++writes_;
      return true;
    }
    if ((code >= 0x30 && code <= 0x5F) || (code >= 0xA0 && code <= 0xBF) || code >= 0xC0 ||
        (code >= 0x90 && code <= 0x95) || code == format::kPcmRamWrite)
      LeaveOut(code);
    if (code == format::kWait) {
      now_ += op[0] | op[1] << 8;
    } else if (code == format::kWait735) {
      now_ += 735;
    } else if (code == format::kWait882) {
      now_ += 882;
    } else if (code >= 0x70 && code <= 0x7F) {
      now_ += (code & 0x0F) + 1;
    } else if (code >= 0x80 && code <= 0x8F) {
      now_ += code & 0x0F;  // the DAC byte itself belongs to another chip
      LeaveOut(0x52);
    } else if (code == format::kEnd) {
      ended_ = true;
      return false;
    }
    if (now_ > kMaxVgmTime)
      return Fail(at, "the waits pass %llu samples (27 h), more than a VGM file can count",
                  static_cast<unsigned long long>(kMaxVgmTime));
  }
}

bool VgmReader::Played(uint8_t& reg, uint8_t& value) {
  if (info_.kind == ChipKind::kYm3812 || info_.kind == ChipKind::kYmf262) return true;
  // The YM3526 and the Y8950 have no waveform select: their operators are always sines.
  if (reg >= 0xE0 && reg <= 0xF5) return false;
  if (reg == 0x01) value &= static_cast<uint8_t>(~0x20);
  // The Y8950's ADPCM unit, sample memory, DAC and I/O ports.
  if (info_.kind == ChipKind::kY8950 &&
      (reg == 0x07 || (reg >= 0x09 && reg <= 0x12) || (reg >= 0x15 && reg <= 0x1A))) {
    ++info_.left_out["Y8950's ADPCM unit"];
    return false;
  }
  return true;
}

void VgmReader::LeaveOut(uint8_t code) {
  // A second chip the header does not announce is as much left out as any other.
  if (code == write_code_ + format::kSecondChip) {
    ++info_.left_out[std::string("second ") + ChipKindName(info_.kind)];
    return;
  }
  if (code >= 0x90 && code <= 0x95) return;  // stream control: its writes are counted as played
  if (code == format::kPcmRamWrite) return;
  ++info_.left_out[CommandChip(code)];
}

bool VgmReader::ReadGd3(Gd3Tag& tag) {
  if (!ended_ || gd3_at_ < Offset()) return false;
  if (!Skip(gd3_at_ - Offset()) || !Need(12)) return false;
  const uint32_t length = Le32(8);
  if (length > kMaxGd3Bytes || !Need(12 + static_cast<size_t>(length))) return false;
  const auto decoded = DecodeGd3(std::span<const uint8_t>(&buffer_[pos_], 12 + length));
  if (!decoded) return false;
  tag = *decoded;
  return true;
}

std::optional<problem::Problem> ParseVgm(std::span<const uint8_t> file, ChipLog& log) {
  log = ChipLog{};
  MemorySource source(file);
  VgmReader reader(source);
  if (!reader.Begin()) return reader.problem();
  log.version = reader.version();
  log.ym3812_clock_hz = reader.ym3812_clock_hz();
  log.info = reader.info();
  log.header_total_samples = reader.header_total_samples();
  LogWrite write;
  while (reader.Next(write)) log.writes.push_back(write);
  if (!reader.Ended()) return reader.problem();
  log.total_vgm_time = reader.EndVgmTime();
  log.info = reader.info();
  return std::nullopt;
}

}  // namespace formats::chiplog
