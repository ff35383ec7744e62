// The body of the fuzz targets for the DRO and IMF readers: the input read whole as the check
// before playing reads it (time never goes back, every refusal says why), then read again and
// played into two emulated chips for a stretch, passing the end's bookkeeping to ASan and UBSan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "formats/chiplog/byte_source.h"
#include "formats/chiplog/log_reader.h"
#include "formats/chiplog/render.h"
#include "host/player/opl2_target.h"

namespace fuzz_support {

// About 80 ms of sound: enough for many writes, short enough for thousands of runs.
constexpr size_t kStretchSamples = 4096;

template <typename MakeReader>
int RunLogReader(const uint8_t* data, size_t size, MakeReader make) {
  // A copy of exactly the input's size, so that nothing readable follows its end.
  const std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
  if (size > 0) std::copy(data, data + size, copy.get());
  const std::span<const uint8_t> bytes(copy.get(), size);
  formats::chiplog::ChipLogInfo info;
  {
    formats::chiplog::MemorySource source(bytes);
    std::unique_ptr<formats::chiplog::LogReader> reader = make(source);
    if (!reader->Begin()) {
      if (!reader->problem() || reader->problem()->text.empty()) __builtin_trap();
      return 0;
    }
    formats::chiplog::LogWrite write;
    uint64_t last = 0;
    while (reader->Next(write)) {
      if (write.vgm_time < last || write.chip >= reader->info().chips) __builtin_trap();
      last = write.vgm_time;
    }
    if (!reader->Ended()) {
      if (!reader->problem() || reader->problem()->text.empty()) __builtin_trap();
      return 0;
    }
    if (reader->EndVgmTime() < last) __builtin_trap();
    info = reader->info();
  }
  formats::chiplog::MemorySource source(bytes);
  std::unique_ptr<formats::chiplog::LogReader> reader = make(source);
  if (!reader->Begin()) __builtin_trap();  // it was accepted a moment ago
  host::player::Opl2Target chip({}, info.chips);
  formats::chiplog::LogRenderer renderer(*reader, chip, info.clock_hz);
  int16_t block[kStretchSamples];
  (void)renderer.Fill(block, kStretchSamples);
  return 0;
}

}  // namespace fuzz_support
