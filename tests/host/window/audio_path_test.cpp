#include "host/window/audio_path.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using host::window::AudioPath;
using host::window::AudioPathConfig;
using host::window::kChipRateHz;

// Drives a path as a player on the wall clock does; each side keeps its own clock. The device
// takes `device_samples` at a time; the player keeps a frame ahead in steps of one frame.
class AudioPathSim {
 public:
  explicit AudioPathSim(double producer_speed, size_t device_samples = 512)
      : producer_speed_(producer_speed), device_samples_(device_samples) {
    std::string error;
    path_ = AudioPath::Create(AudioPathConfig{}, error);
    EXPECT_TRUE(path_) << error;
  }

  // Runs `seconds` of device time; the producer is silent from `stall_from` for `stall_s`.
  void Run(double seconds, double stall_from = -1, double stall_s = 0) {
    const double device_period = static_cast<double>(device_samples_) / 48000;
    const double frame_s = 359200.0 / 25175000;
    for (double end = t_ + seconds; t_ < end; t_ += device_period) {
      const bool stalled = t_ >= stall_from && t_ < stall_from + stall_s;
      const double ahead_until = t_ + frame_s;
      while (!stalled && produced_until_ < ahead_until) {
        // The frame ahead, at the producer's clock.
        produced_until_ += frame_s;
        const double want = produced_until_ * kChipRateHz * producer_speed_;
        std::vector<int16_t> chunk;
        while (phase_samples_ < want) {
          chunk.push_back(static_cast<int16_t>(
              8000 * std::sin(2 * M_PI * 1000 * phase_samples_ / kChipRateHz)));
          ++phase_samples_;
        }
        path_->Produce(chunk);
      }
      if (stalled) produced_until_ = std::max(produced_until_, t_);
      std::vector<int16_t> out(device_samples_);
      path_->Consume(out.data(), out.size());
      double sum = 0;
      for (int16_t v : out) sum += double(v) * v;
      last_rms_ = std::sqrt(sum / static_cast<double>(out.size()));
      fill_s_ = path_->FillSeconds();
      // The sound just taken plays over the next period; its first sample is the virtual moment
      // `fill` before the producer's front, which is that far ahead of the device's clock.
      const double delay_s = device_period + fill_s_ - (produced_until_ - t_);
      max_delay_s_ = std::max(max_delay_s_, delay_s);
    }
  }

  AudioPath& Path() { return *path_; }
  double LastRms() const { return last_rms_; }
  double FillSeconds() const { return fill_s_; }
  // The longest delay from a moment of the show to its sound leaving the device.
  double MaxDelaySeconds() const { return max_delay_s_; }

 private:
  std::unique_ptr<AudioPath> path_;
  double producer_speed_;
  size_t device_samples_;
  double max_delay_s_ = 0;
  double t_ = 0, produced_until_ = 0, phase_samples_ = 0, last_rms_ = 0, fill_s_ = 0;
};

TEST(AudioPathTest, HoldsTheFillAgainstClockDriftWithoutUnderruns) {
  for (const double drift : {-0.002, 0.0, 0.002}) {
    AudioPathSim sim(1 + drift);
    sim.Run(60);
    const auto counters = sim.Path().Counters();
    EXPECT_EQ(counters.underruns, 0u) << drift;
    EXPECT_EQ(counters.overflow_skips, 0u) << drift;
    // Near its target: 20 ms, give or take the frame-sized steps of the producer.
    EXPECT_NEAR(sim.FillSeconds(), 0.020, 0.012) << drift;
    // The ratio has followed the producer's clock.
    const double nominal = kChipRateHz / 48000;
    EXPECT_NEAR(sim.Path().CurrentRatio() / nominal - 1, drift, 0.0005) << drift;
    // A 1 kHz sine at 8000 peak has an RMS of about 5657.
    EXPECT_NEAR(sim.LastRms(), 5657, 300) << drift;
  }
}

TEST(AudioPathTest, ACountedUnderruneAfterAStallThenTheExcessIsDroppedAndSoundResumes) {
  AudioPathSim sim(1.0);
  sim.Run(2);
  ASSERT_EQ(sim.Path().Counters().underruns, 0u);
  // The show's thread stalls for 150 ms; the sound runs dry. Then it catches up in a burst.
  sim.Run(3, 2.5, 0.150);
  const auto counters = sim.Path().Counters();
  EXPECT_GE(counters.underruns, 1u);
  EXPECT_LE(counters.underruns, 2u);
  EXPECT_LE(sim.FillSeconds(), 0.060);
  EXPECT_NEAR(sim.LastRms(), 5657, 300);
}

}  // namespace
