// Plays a chip log into a chip, sample by sample. The chip sits behind a small interface so the
// timing can be checked against a recording stand-in as well as driven into the real core.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "formats/chiplog/chip_log.h"

namespace formats::chiplog {

class ChipTarget {
 public:
  virtual ~ChipTarget() = default;
  virtual void Write(uint16_t reg, uint8_t value) = 0;
  // A write to one chip of a dual log: a single chip takes the first one's only.
  virtual void WriteChip(uint8_t chip, uint16_t reg, uint8_t value) {
    if (chip == 0) Write(reg, value);
  }
  // Whether that write, made after one or more further samples, would change nothing the chip
  // plays (opl2::WriteChangesNothing): the renderer drops such writes rather than split the
  // samples at them, and applies them after all if a write that changes something follows them
  // before the same sample. False where that is not known.
  virtual bool WriteChangesNothing(uint8_t /*chip*/, uint16_t /*reg*/, uint8_t /*value*/) const {
    return false;
  }
  // Values a sample: 1 (mono), or 2 for left and right interleaved.
  virtual int Channels() const { return 1; }
  // `count` samples: count x Channels() values.
  virtual void Generate(int16_t* out, size_t count) = 0;
};

// The chip sample before which a write at VGM time `vgm_time` (1/44,100 s) takes effect:
// floor(vgm_time × clock / 3,175,200), with 3,175,200 = 44,100 × 72 clocks per sample.
uint64_t ChipSampleAtVgmTime(uint64_t vgm_time, uint32_t clock_hz = kYm3812ClockHz);

// Samples in the render of `log`: ChipSampleAtVgmTime(total of its waits).
uint64_t RenderSampleCount(const ChipLog& log);

// Renders a stream of writes piece by piece, holding one write ahead: every write reaches the
// chip just before the sample its time maps to, writes that map to the same sample arrive
// together in file order, and writes at or after the last sample are still applied at the end.
// A write the chip says changes nothing is dropped instead, so a log that writes the same value
// before every sample is still made in long calls.
class LogRenderer {
 public:
  // The chip runs at `clock_hz` (one sample per 72 clocks).
  LogRenderer(WriteStream& writes, ChipTarget& chip, uint32_t clock_hz = kYm3812ClockHz)
      : writes_(writes), chip_(chip), clock_hz_(clock_hz) {}
  // Up to `max` samples (of the chip's Channels() values each) into `out`, stopping at the next
  // write's sample; 0 once the log has ended (or its stream failed).
  size_t Render(int16_t* out, size_t max);
  // `count` samples into `out`, across the writes on the way; fewer only where the log ends.
  size_t Fill(int16_t* out, size_t count);
  // Moves on to chip sample `target` (or the end, if sooner) without making the samples before
  // it: the writes due up to there reach the chip, in order. Never goes back.
  void SkipTo(uint64_t target);
  // Samples made or skipped so far.
  uint64_t Position() const { return position_; }

 private:
  WriteStream& writes_;
  ChipTarget& chip_;
  uint32_t clock_hz_;
  LogWrite next_{};
  bool started_ = false;
  bool have_next_ = false;
  uint64_t position_ = 0;
  // The writes dropped last, all due before one sample, kept until the next write: should that
  // one change something and be due before the same sample, they reach the chip first.
  static constexpr size_t kMaxDroppedInGap = 64;
  std::vector<LogWrite> dropped_;
  // Writes up to `sample` to the chip, then drops the writes due before `horizon` that change
  // nothing; the sample at which the next one is due, or the end.
  uint64_t ApplyUpTo(uint64_t sample, uint64_t horizon);
};

// Receives the samples in order, in blocks (interleaved by the chip's Channels()); returns false
// to stop the render.
using SampleSink = std::function<bool(std::span<const int16_t>)>;

// Renders the whole stream in blocks of at most a few thousand samples. Returns false if the sink
// stopped it.
bool RenderWrites(WriteStream& writes, ChipTarget& chip, const SampleSink& sink,
                  uint32_t clock_hz = kYm3812ClockHz);
bool RenderChipLog(const ChipLog& log, ChipTarget& chip, const SampleSink& sink);

}  // namespace formats::chiplog
