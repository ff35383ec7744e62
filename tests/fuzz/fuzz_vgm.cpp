// libFuzzer target: a byte string as a chip log from outside, plain or gzip-compressed. It is read
// as retrace-play reads it (the stream, the bounds, the header, every command, the tag), then
// played into the emulated chip through the live view's register decoding: a stretch from the
// start, a seek forward, another stretch, so the renderer's bookkeeping is watched by ASan and
// UBSan without rendering hours of sound.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "formats/chiplog/byte_source.h"
#include "formats/chiplog/looped_log.h"
#include "formats/chiplog/render.h"
#include "formats/chiplog/vgm_reader.h"
#include "host/player/chip_view.h"
#include "host/player/opl2_target.h"

namespace {

// About 80 ms of sound per stretch: enough for many writes, short enough for thousands of runs.
constexpr size_t kStretchSamples = 4096;
// The input is small, so a bound far below the real one makes the bound's own path reachable.
constexpr uint64_t kFuzzByteLimit = 1u << 20;

std::unique_ptr<formats::chiplog::ByteSource> Source(std::span<const uint8_t> bytes) {
  auto memory = std::make_unique<formats::chiplog::MemorySource>(bytes);
  if (bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B)
    return std::make_unique<formats::chiplog::GzipSource>(std::move(memory), kFuzzByteLimit);
  return memory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so that nothing readable follows its end.
  const std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
  if (size > 0) std::copy(data, data + size, copy.get());
  const std::span<const uint8_t> bytes(copy.get(), size);

  // First the whole log, as the check before playing does.
  uint64_t total = 0;
  {
    auto source = Source(bytes);
    formats::chiplog::VgmReader reader(*source);
    if (!reader.Begin()) return 0;
    formats::chiplog::LogWrite write;
    uint64_t last = 0;
    while (reader.Next(write)) {
      if (write.vgm_time < last) __builtin_trap();  // time never goes back
      last = write.vgm_time;
    }
    if (!reader.Ended()) {
      if (!reader.problem() || reader.problem()->text.empty()) __builtin_trap();  // says why
      return 0;
    }
    total = formats::chiplog::ChipSampleAtVgmTime(reader.EndVgmTime());
    formats::chiplog::Gd3Tag tag;
    (void)reader.ReadGd3(tag);
  }

  auto source = Source(bytes);
  formats::chiplog::VgmReader reader(*source);
  if (!reader.Begin()) __builtin_trap();  // it was accepted a moment ago
  host::player::Opl2Target chip;
  host::player::ChipView view(chip);
  formats::chiplog::LogRenderer renderer(reader, view);
  int16_t block[kStretchSamples];
  (void)renderer.Fill(block, kStretchSamples);
  renderer.SkipTo(total / 2);
  for (const auto& channel : view.channels())
    (void)host::player::ChipNoteText(channel.fnum, channel.block);
  view.TakeStrikes();
  (void)renderer.Render(block, kStretchSamples);
  if (renderer.Position() > total) __builtin_trap();

  // Three passes by the loop point: each pass's writes come later than the last one's.
  const auto open = [&]() -> std::unique_ptr<formats::chiplog::LogReader> {
    auto owned = std::make_unique<formats::chiplog::OwningReader>(
        Source(bytes), [](formats::chiplog::ByteSource& s) {
          return std::make_unique<formats::chiplog::VgmReader>(s);
        });
    if (!owned->Begin()) return nullptr;
    return owned;
  };
  formats::chiplog::LoopedLog looped(open(), open, 3);
  formats::chiplog::LogWrite write;
  uint64_t last = 0;
  for (int n = 0; n < 100000 && looped.Next(write); ++n) {
    if (write.vgm_time < last) __builtin_trap();
    last = write.vgm_time;
  }
  if (looped.EndVgmTime() < last) __builtin_trap();
  return 0;
}
