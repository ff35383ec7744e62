#include "host/live/chip_sound_converter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace host::live {

namespace {

soxr_t CreateSoxr(double chip_rate_hz, double device_rate_hz, std::string& error,
                  unsigned channels = 1) {
  // No dither: the same show always gives the same sound.
  soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  io.flags |= SOXR_NO_DITHER;
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  // Flat to 20.4 kHz at 48 kHz (soxr's own choice is 21.9 kHz): above what anyone hears, and the
  // gentler slope halves the filter, so its blocks and the lead (see LeadNs) halve too: 8.3 ->
  // 4.0 ms at 48 kHz, for the same work per callback.
  quality.passband_end = 0.85;
  soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  // 2^8-point transforms instead of soxr's 2^10 to 2^17: the shortest blocks this filter allows.
  runtime.log2_min_dft_size = 8;
  runtime.log2_large_dft_size = 8;
  soxr_error_t failure = nullptr;
  soxr_t soxr =
      soxr_create(chip_rate_hz, device_rate_hz, channels, &failure, &io, &quality, &runtime);
  if (!soxr || failure) {
    error = std::string("sound converter: ") + (failure ? failure : "refused");
    if (soxr) soxr_delete(soxr);
    return nullptr;
  }
  return soxr;
}

// How far soxr's output falls behind its input at most: found by feeding it a few seconds of
// silence in small pieces (a few milliseconds of work), plus half a millisecond to spare.
int64_t MeasureLeadNs(double chip_rate_hz, double device_rate_hz, std::string& error) {
  soxr_t soxr = CreateSoxr(chip_rate_hz, device_rate_hz, error);
  if (!soxr) return -1;
  constexpr size_t kPieceSamples = 64;
  constexpr int kPieces = 3000;  // 3.9 s of the chip's sound
  const std::vector<int16_t> in(kPieceSamples);
  std::vector<int16_t> out(8192);
  uint64_t pushed = 0, made = 0;
  double worst_samples = 0;
  for (int k = 0; k < kPieces; ++k) {
    size_t used = 0, produced = 0;
    soxr_process(soxr, in.data(), in.size(), &used, out.data(), out.size(), &produced);
    pushed += used;
    made += produced;
    const double due = static_cast<double>(pushed) * device_rate_hz / chip_rate_hz;
    worst_samples = std::max(worst_samples, due - static_cast<double>(made));
  }
  soxr_delete(soxr);
  return static_cast<int64_t>(worst_samples * 1e9 / device_rate_hz) + 500'000;
}

}  // namespace

std::unique_ptr<ChipSoundConverter> ChipSoundConverter::Create(double device_rate_hz,
                                                               std::string& error,
                                                               double chip_rate_hz, int channels) {
  // The lead is the filter's, whatever the channels.
  const int64_t lead_ns = MeasureLeadNs(chip_rate_hz, device_rate_hz, error);
  if (lead_ns < 0) return nullptr;
  soxr_t soxr = CreateSoxr(chip_rate_hz, device_rate_hz, error, static_cast<unsigned>(channels));
  if (!soxr) return nullptr;
  return std::unique_ptr<ChipSoundConverter>(
      new ChipSoundConverter(soxr, lead_ns, static_cast<size_t>(channels)));
}

ChipSoundConverter::~ChipSoundConverter() {
  soxr_delete(soxr_);
}

void ChipSoundConverter::Push(std::span<const int16_t> chip_samples) {
  if (taken_ > 0) {
    converted_.erase(converted_.begin(), converted_.begin() + static_cast<ptrdiff_t>(taken_));
    taken_ = 0;
  }
  // soxr counts frames.
  const size_t frames = chip_samples.size() / channels_;
  size_t in_done = 0;
  while (in_done < frames) {
    // Room for everything this input gives, plus a block soxr may be holding back.
    const size_t room = (frames - in_done) + 4096;
    const size_t old_size = converted_.size();
    converted_.resize(old_size + room * channels_);
    size_t used = 0, made = 0;
    soxr_process(soxr_, chip_samples.data() + in_done * channels_, frames - in_done, &used,
                 converted_.data() + old_size, room, &made);
    converted_.resize(old_size + made * channels_);
    in_done += used;
    if (used == 0 && made == 0) break;  // soxr takes no more: cannot happen with this room
  }
}

void ChipSoundConverter::Flush() {
  for (;;) {
    const size_t old_size = converted_.size();
    converted_.resize(old_size + 4096 * channels_);
    size_t made = 0;
    soxr_process(soxr_, nullptr, 0, nullptr, converted_.data() + old_size, 4096, &made);
    converted_.resize(old_size + made * channels_);
    if (made == 0) return;
  }
}

size_t ChipSoundConverter::Take(int16_t* out, size_t count) {
  const size_t n = std::min(count, Waiting());
  std::memcpy(out, converted_.data() + taken_, n * sizeof *out);
  taken_ += n;
  return n;
}

}  // namespace host::live
