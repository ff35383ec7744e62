// A register log of the YM3812's family (the OPL3 too) as a VGM file holds it: writes stamped in
// VGM time.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pc/schedule.h"

namespace formats::chiplog {

// VGM counts time in samples of 44,100 Hz, whatever the chips in it.
inline constexpr uint64_t kVgmRateHz = 44100;
// The header counts samples in 32 bits: no log can be longer (27 h 3 min).
inline constexpr uint64_t kMaxVgmTime = 0xFFFFFFFF;
// The YM3812's clock on a PC sound card (the NTSC colour-burst crystal) is pc::kOplMasterClockHz;
// the chip makes one sample per pc::kOplClocksPerSample clocks.
inline constexpr uint32_t kYm3812ClockHz = static_cast<uint32_t>(pc::kOplMasterClockHz);
// The YMF262 runs at four times that clock and makes one sample per 288 clocks: the same rate.
inline constexpr uint32_t kYmf262ClockHz = 4 * kYm3812ClockHz;
inline constexpr uint32_t kYmf262ClocksPerSample =
    4 * static_cast<uint32_t>(pc::kOplClocksPerSample);

struct LogWrite {
  uint64_t vgm_time;  // in 1/44,100 s since the start
  uint16_t reg;       // 0x100 x bank + index: bank 1 is the YMF262's second
  uint8_t value;
  uint8_t chip = 0;  // 0, or 1 for the second chip of a dual log
};

// The chips of the YM3812's family that a log may be for. All have the same operator core; the
// YM3526 and the Y8950 lack the YM3812's waveform select (their operators are sines), and the
// Y8950 adds an ADPCM unit, which is not played. The YMF262 (OPL3) has two register banks and
// stereo outputs.
enum class ChipKind { kYm3812, kYm3526, kY8950, kYmf262 };
const char* ChipKindName(ChipKind kind);  // "YM3812 (OPL2)"

// What a log's header says about its chips, and what of the log is not played.
struct ChipLogInfo {
  ChipKind kind = ChipKind::kYm3812;
  // The clock of one sample per 72 clocks: a YMF262's own clock / 4, so its sample rate.
  uint32_t clock_hz = kYm3812ClockHz;
  int chips = 1;  // 2: a dual log
  // Writes stepped over, by chip name ("SN76489", "YMF262 (OPL3)", "Y8950 ADPCM").
  std::map<std::string, uint64_t> left_out;
};

// "left out: 1,234 writes for a SN76489, 20 for a YMF262 (OPL3)", or "" when nothing is.
std::string LeftOutLine(const ChipLogInfo& info);

// A log's writes pulled one at a time, in file order, so that a log of any length can be played
// without holding it.
class WriteStream {
 public:
  virtual ~WriteStream() = default;
  // The next write; false when there are no more, at the end of the log or on a failure that the
  // stream itself reports.
  virtual bool Next(LogWrite& write) = 0;
  // The total of all waits up to the end, once Next has returned false at the end.
  virtual uint64_t EndVgmTime() const = 0;
};

struct ChipLog {
  uint32_t version = 0;  // BCD, 0x151 = 1.51
  ChipLogInfo info;
  uint32_t ym3812_clock_hz = 0;       // as the header has it, flag bits removed
  uint32_t header_total_samples = 0;  // the header's own count; the waits are what counts
  std::vector<LogWrite> writes;       // in file order
  uint64_t total_vgm_time = 0;        // all waits up to the end command
};

// A whole log in memory as a stream.
class ChipLogStream final : public WriteStream {
 public:
  explicit ChipLogStream(const ChipLog& log) : log_(log) {}
  bool Next(LogWrite& write) override {
    if (next_ == log_.writes.size()) return false;
    write = log_.writes[next_++];
    return true;
  }
  uint64_t EndVgmTime() const override { return log_.total_vgm_time; }

 private:
  const ChipLog& log_;
  size_t next_ = 0;
};

}  // namespace formats::chiplog
