// Byte layout of VGM files: header fields and command codes used by the writer and the reader.
#pragma once

#include <cstddef>
#include <cstdint>

namespace formats::chiplog::format {

inline constexpr uint32_t kMagic = 0x206D6756;  // "Vgm " read as a little-endian word
inline constexpr size_t kEofOffsetField = 0x04;
inline constexpr size_t kVersionField = 0x08;
inline constexpr size_t kGd3OffsetField = 0x14;  // relative to the field itself
inline constexpr size_t kTotalSamplesField = 0x18;
inline constexpr size_t kLoopOffsetField = 0x1C;  // relative to the field itself
inline constexpr size_t kLoopSamplesField = 0x20;
inline constexpr size_t kDataOffsetField = 0x34;  // relative to the field itself
inline constexpr size_t kYm3812ClockField = 0x50;
inline constexpr size_t kYm3526ClockField = 0x54;
inline constexpr size_t kY8950ClockField = 0x58;
// Files before 1.50 have no data offset field; their commands start right after 0x40 bytes.
inline constexpr size_t kOldDataStart = 0x40;
// A 1.51 header runs to 0x80; the writer starts its commands there.
inline constexpr size_t kHeaderBytes151 = 0x80;
inline constexpr uint32_t kVersion151 = 0x151;
inline constexpr uint32_t kVersion150 = 0x150;
// Bit 30 of a clock field marks a second chip of the same kind (a dual log); bit 31 a variant.
inline constexpr uint32_t kClockFlagBits = 0xC0000000;
inline constexpr uint32_t kDualChipBit = 0x40000000;

inline constexpr uint8_t kYm3812Write = 0x5A;  // reg, value
inline constexpr uint8_t kYm3526Write = 0x5B;
inline constexpr uint8_t kY8950Write = 0x5C;
inline constexpr size_t kYmf262ClockField = 0x5C;
inline constexpr uint8_t kYmf262Write = 0x5E;  // bank 0 reg, value
inline constexpr uint8_t kYmf262BankOneWrite = 0x5F;
// The same chips' second of a dual log.
inline constexpr uint8_t kSecondChip = 0x50;  // 0xAA = 0x5A + 0x50
inline constexpr uint8_t kWait = 0x61;        // 16-bit count
inline constexpr uint8_t kWait735 = 0x62;     // one NTSC frame
inline constexpr uint8_t kWait882 = 0x63;     // one PAL frame
inline constexpr uint8_t kWaitShort = 0x70;   // 0x7n waits n + 1
inline constexpr uint8_t kEnd = 0x66;
inline constexpr uint8_t kDataBlock = 0x67;  // 0x66 type size32 data...
inline constexpr uint8_t kPcmRamWrite = 0x68;

}  // namespace formats::chiplog::format
