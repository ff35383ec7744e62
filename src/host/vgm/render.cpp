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

bool RenderChipLog(const ChipLog& log, ChipTarget& chip, const SampleSink& sink) {
  const uint64_t total = RenderSampleCount(log);
  int16_t block[kBlockSamples];
  uint64_t rendered = 0;
  size_t next = 0;
  while (rendered < total) {
    while (next < log.writes.size() && ChipSampleAtVgmTime(log.writes[next].vgm_time) <= rendered) {
      chip.Write(log.writes[next].reg, log.writes[next].value);
      ++next;
    }
    uint64_t stop = total;
    if (next < log.writes.size())
      stop = std::min(stop, ChipSampleAtVgmTime(log.writes[next].vgm_time));
    stop = std::min(stop, rendered + kBlockSamples);
    const size_t n = static_cast<size_t>(stop - rendered);
    chip.Generate(block, n);
    rendered = stop;
    if (!sink(std::span<const int16_t>(block, n))) return false;
  }
  for (; next < log.writes.size(); ++next) chip.Write(log.writes[next].reg, log.writes[next].value);
  return true;
}

}  // namespace host::vgm
