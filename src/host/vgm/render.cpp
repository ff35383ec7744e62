#include "host/vgm/render.h"

#include <algorithm>

namespace host::vgm {

namespace {
constexpr uint64_t kVgmTicksPerSampleScale = kVgmRateHz * kChipClocksPerSample;  // 3,175,200
constexpr size_t kBlockSamples = 1024;
}  // namespace

uint64_t ChipSampleAtVgmTime(uint64_t vgm_time) {
  // Whole multiples of 3,175,200 first, then the remainder: exact, and no overflow for any time a
  // VGM file can reach.
  const uint64_t whole = vgm_time / kVgmTicksPerSampleScale;
  const uint64_t rest = vgm_time % kVgmTicksPerSampleScale;
  return whole * kYm3812ClockHz + rest * kYm3812ClockHz / kVgmTicksPerSampleScale;
}

uint64_t RenderSampleCount(const ChipLog& log) {
  return ChipSampleAtVgmTime(log.total_vgm_time);
}

uint64_t LogRenderer::ApplyUpTo(uint64_t sample) {
  if (!started_) {
    started_ = true;
    have_next_ = writes_.Next(next_);
  }
  while (have_next_ && ChipSampleAtVgmTime(next_.vgm_time) <= sample) {
    chip_.Write(next_.reg, next_.value);
    have_next_ = writes_.Next(next_);
  }
  return have_next_ ? ChipSampleAtVgmTime(next_.vgm_time)
                    : ChipSampleAtVgmTime(writes_.EndVgmTime());
}

size_t LogRenderer::Render(int16_t* out, size_t max) {
  // Until its end a stream's time is that of the write it handed out last, so this bound only
  // bites at the end, and for logs whose last writes lie past the end of their waits.
  const uint64_t next = ApplyUpTo(position_);
  const uint64_t stop = std::min(next, ChipSampleAtVgmTime(writes_.EndVgmTime()));
  if (stop <= position_) {
    for (; have_next_; have_next_ = writes_.Next(next_)) chip_.Write(next_.reg, next_.value);
    return 0;
  }
  const size_t n = static_cast<size_t>(std::min<uint64_t>(stop - position_, max));
  chip_.Generate(out, n);
  position_ += n;
  return n;
}

void LogRenderer::SkipTo(uint64_t target) {
  if (target <= position_) return;
  ApplyUpTo(target);
  position_ = std::max(position_, std::min(target, ChipSampleAtVgmTime(writes_.EndVgmTime())));
}

bool RenderWrites(WriteStream& writes, ChipTarget& chip, const SampleSink& sink) {
  LogRenderer renderer(writes, chip);
  int16_t block[kBlockSamples];
  size_t n;
  while ((n = renderer.Render(block, kBlockSamples)) > 0) {
    if (!sink(std::span<const int16_t>(block, n))) return false;
  }
  return true;
}

bool RenderChipLog(const ChipLog& log, ChipTarget& chip, const SampleSink& sink) {
  ChipLogStream stream(log);
  return RenderWrites(stream, chip, sink);
}

}  // namespace host::vgm
