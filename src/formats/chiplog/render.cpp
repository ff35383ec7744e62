/*
 * Plays a stream of timed writes into a chip and collects the samples it makes. LogRenderer turns
 * each write's VGM time into a chip sample, applies the writes that are due, then lets the chip
 * run up to the next one, so a write takes effect exactly between two samples. RenderWrites
 * repeats this block by block into a sink until the log ends or the sink declines. Writes that
 * would change nothing are held back, so that they do not cut the runs short.
 */
#include "formats/chiplog/render.h"
#include "pc/schedule.h"

#include <algorithm>

namespace formats::chiplog {

namespace {
constexpr uint64_t kVgmTicksPerSampleScale = kVgmRateHz * pc::kOplClocksPerSample;  // 3,175,200
constexpr size_t kBlockSamples = 1024;
}  // namespace

uint64_t ChipSampleAtVgmTime(uint64_t vgm_time, uint32_t clock_hz) {
  // Whole multiples of 3,175,200 first, then the remainder: exact, and no overflow for any time a
  // VGM file can reach.
  const uint64_t whole = vgm_time / kVgmTicksPerSampleScale;
  const uint64_t rest = vgm_time % kVgmTicksPerSampleScale;
  // At a clock of 3,579,545 Hz, VGM time 44,100 has whole 0 and rest 44,100, which gives sample
  // 49,715 (rounded down).
  return whole * clock_hz + rest * clock_hz / kVgmTicksPerSampleScale;
}

// The same conversion of the end time as the one Render stops at, so the count agrees with what is
// rendered.
uint64_t RenderSampleCount(const ChipLog& log) {
  return ChipSampleAtVgmTime(log.total_vgm_time, log.info.clock_hz);
}

const char* ChipKindName(ChipKind kind) {
  switch (kind) {
    case ChipKind::kYm3812:
      return "YM3812 (OPL2)";
    case ChipKind::kYm3526:
      return "YM3526 (OPL)";
    case ChipKind::kY8950:
      return "Y8950 (MSX-AUDIO)";
    case ChipKind::kYmf262:
      return "YMF262 (OPL3)";
  }
  return "?";
}

namespace {
std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the digits left are a multiple of three: 1234567 gets one before the 2
    // and one before the 5.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}
}  // namespace

std::string LeftOutLine(const ChipLogInfo& info) {
  std::string line;
  for (const auto& [chip, count] : info.left_out) {
    line += line.empty() ? "left out: " + Grouped(count) + (count == 1 ? " write" : " writes")
                         : ", " + Grouped(count);
    line += " for the " + std::string(chip);
  }
  return line;
}

// Applies what is due by `sample` and returns the sample of the next write still waiting, or the
// log's end if none is left. `horizon` is how far ahead writes without effect may be passed over.
uint64_t LogRenderer::ApplyUpTo(uint64_t sample, uint64_t horizon) {
  if (!started_) {
    started_ = true;
    have_next_ = writes_.Next(next_);
  }
  const auto due_of = [&](const LogWrite& w) { return ChipSampleAtVgmTime(w.vgm_time, clock_hz_); };
  while (have_next_) {
    const uint64_t due = due_of(next_);
    // Held writes all share one due sample; once a later one comes up they are discarded. With
    // writes without effect at 100 and 120 and a real one at 120, the first is discarded, and the
    // second goes to the chip just before the real one.
    if (!dropped_.empty() && due_of(dropped_.front()) != due) dropped_.clear();
    if (due <= sample) {
      for (const LogWrite& w : dropped_) chip_.WriteChip(w.chip, w.reg, w.value);
      dropped_.clear();
      chip_.WriteChip(next_.chip, next_.reg, next_.value);
    } else if (due < horizon && dropped_.size() < kMaxDroppedInGap &&
               chip_.WriteChangesNothing(next_.chip, next_.reg, next_.value)) {
      dropped_.push_back(next_);
    } else {
      // The horizon bounds the look ahead: a loop of such writes alone never ends.
      return due;
    }
    have_next_ = writes_.Next(next_);
  }
  return ChipSampleAtVgmTime(writes_.EndVgmTime(), clock_hz_);
}

size_t LogRenderer::Render(int16_t* out, size_t max) {
  // Until its end a stream's time is that of the write it handed out last, so this bound only
  // bites at the end, and for logs whose last writes lie past the end of their waits.
  const uint64_t next = ApplyUpTo(position_, position_ + max);
  const uint64_t stop = std::min(next, ChipSampleAtVgmTime(writes_.EndVgmTime(), clock_hz_));
  // The log's end: the writes still left go to the chip without any samples after them, and 0
  // tells the caller to stop.
  if (stop <= position_) {
    if (have_next_ && !dropped_.empty() && dropped_.front().vgm_time == next_.vgm_time) {
      for (const LogWrite& w : dropped_) chip_.WriteChip(w.chip, w.reg, w.value);
    }
    dropped_.clear();
    for (; have_next_; have_next_ = writes_.Next(next_))
      chip_.WriteChip(next_.chip, next_.reg, next_.value);
    return 0;
  }
  // With the next write 1,500 samples away and room for 1,024, this call makes 1,024 and the
  // following one 476.
  const size_t n = static_cast<size_t>(std::min<uint64_t>(stop - position_, max));
  chip_.Generate(out, n);  // n x Channels() values
  position_ += n;
  return n;
}

size_t LogRenderer::Fill(int16_t* out, size_t count) {
  size_t made = 0;
  while (made < count) {
    // One call stops at the next write, so a full buffer can take many. A result below `count`
    // means the log has ended.
    const size_t n = Render(out + made, count - made);
    if (n == 0) break;
    made += n;
  }
  return made;
}

void LogRenderer::SkipTo(uint64_t target) {
  if (target <= position_) return;
  // With the horizon at the target, nothing beyond it is passed over. The chip gets the writes but
  // generates none of the skipped samples.
  ApplyUpTo(target, target);
  position_ =
      std::max(position_, std::min(target, ChipSampleAtVgmTime(writes_.EndVgmTime(), clock_hz_)));
}

bool RenderWrites(WriteStream& writes, ChipTarget& chip, const SampleSink& sink,
                  uint32_t clock_hz) {
  LogRenderer renderer(writes, chip, clock_hz);
  const auto channels = static_cast<size_t>(chip.Channels());
  int16_t block[2 * kBlockSamples];
  size_t n;
  // The block holds 2,048 values: 2,048 samples for one channel, 1,024 for two.
  while ((n = renderer.Render(block, sizeof block / sizeof block[0] / channels)) > 0) {
    if (!sink(std::span<const int16_t>(block, n * channels))) return false;
  }
  // Also reached when the stream stopped on a failure, so the caller has to ask the stream how it
  // ended.
  return true;
}

bool RenderChipLog(const ChipLog& log, ChipTarget& chip, const SampleSink& sink) {
  ChipLogStream stream(log);
  return RenderWrites(stream, chip, sink, log.info.clock_hz);
}

}  // namespace formats::chiplog
