#include "host/vgm/vgm_reader.h"

#include <cstdarg>
#include <cstdio>

#include "host/vgm/vgm_format.h"

namespace host::vgm {

namespace {

uint32_t Le32(std::span<const uint8_t> f, size_t at) {
  return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | static_cast<uint32_t>(f[at + 3]) << 24;
}

bool Fail(std::string& error, size_t offset, const char* format, ...) {
  char what[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(what, sizeof what, format, args);
  va_end(args);
  char line[200];
  std::snprintf(line, sizeof line, "byte 0x%zX: %s", offset, what);
  error = line;
  return false;
}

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
  // Codes such as 0x96 end up here. Next then refuses the file, because without a length it cannot
  // tell where the following command starts.
  return -1;
}

}  // namespace

bool ParseVgm(std::span<const uint8_t> f, ChipLog& log, std::string& error) {
  log = ChipLog{};
  if (f.size() < format::kOldDataStart)
    return Fail(error, f.size(), "the file ends inside the VGM header (%zu of at least %zu bytes)",
                f.size(), format::kOldDataStart);
  if (Le32(f, 0) != format::kMagic) return Fail(error, 0, "not a VGM file (no \"Vgm \" mark)");
  log.version = Le32(f, format::kVersionField);
  log.header_total_samples = Le32(f, format::kTotalSamplesField);

  size_t data_start = format::kOldDataStart;
  const uint32_t data_offset = Le32(f, format::kDataOffsetField);
  if (log.version >= format::kVersion150 && data_offset != 0)
    data_start = format::kDataOffsetField + static_cast<size_t>(data_offset);
  if (data_start < format::kOldDataStart)
    return Fail(error, format::kDataOffsetField, "data offset 0x%X points into the header",
                data_offset);
  if (data_start >= f.size())
    return Fail(error, format::kDataOffsetField,
                "data offset 0x%X points past the end of the file (%zu bytes)", data_offset,
                f.size());
  // The clock field is part of the header only if the commands start after it.
  if (data_start < format::kYm3812ClockField + 4)
    return Fail(error, format::kYm3812ClockField, "the header has no YM3812 clock field");
  log.ym3812_clock_hz = Le32(f, format::kYm3812ClockField) & ~format::kClockFlagBits;
  if (log.ym3812_clock_hz == 0)
    return Fail(error, format::kYm3812ClockField, "no YM3812 in this file (its clock is 0)");

  uint64_t now = 0;
  size_t at = data_start;
  for (;;) {
    if (at >= f.size()) return Fail(error, at, "the data ends without an end command (0x66)");
    const uint8_t code = f[at];
    if (code == format::kDataBlock) {
      // 0x67 0x66 type size32, then the block: no YM3812 data lives in these.
      if (at + 7 > f.size()) return Fail(error, at, "command 0x67 runs past the end of the file");
      if (f[at + 1] != format::kEnd)
        return Fail(error, at, "data block without its 0x66 mark (0x%02X)", f[at + 1]);
      const uint64_t size = Le32(f, at + 3) & 0x7FFFFFFF;
      if (size > f.size() - (at + 7))
        return Fail(error, at, "data block of %llu bytes runs past the end of the file",
                    static_cast<unsigned long long>(size));
      at += 7 + static_cast<size_t>(size);
      continue;
    }
    const int operands = OperandBytes(code);
    if (operands < 0) return Fail(error, at, "unknown command 0x%02X", code);
    if (static_cast<size_t>(operands) > f.size() - at - 1)
      return Fail(error, at, "command 0x%02X runs past the end of the file", code);
    const uint8_t* op = &f[at + 1];
    if (code == format::kYm3812Write) {
      log.writes.push_back({now, op[0], op[1]});
    } else if (code == format::kWait) {
      now += op[0] | op[1] << 8;
    } else if (code == format::kWait735) {
      now += 735;
    } else if (code == format::kWait882) {
      now += 882;
    } else if (code >= 0x70 && code <= 0x7F) {
      now += (code & 0x0F) + 1;
    } else if (code >= 0x80 && code <= 0x8F) {
      now += code & 0x0F;  // the DAC byte itself belongs to another chip
    } else if (code == format::kEnd) {
      log.total_vgm_time = now;
      return true;
    }
    at += 1 + static_cast<size_t>(operands);
  }
}

}  // namespace host::vgm
