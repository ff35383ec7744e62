// The show paced by the sound device: its clock, its sound, its frames' times, its keys, and the
// pieces it stands on (the program's own stack, the fixed-ratio converter).
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/main_sequence.h"
#include "host/window/chip_sound_converter.h"
#include "host/window/device_clocked_show.h"
#include "host/window/fiber.h"
#include "host/window/frame_queue.h"
#include "pc/pc.h"

namespace {

using host::window::ChipSoundConverter;
using host::window::DeviceClockedShow;
using host::window::Fiber;

constexpr int64_t kMs = 1'000'000;

TEST(FiberTest, RunsTheBodyInPiecesOnTheCallersThreadAndPassesOnWhatItThrows) {
  std::vector<int> steps;
  Fiber* self = nullptr;
  Fiber fiber([&] {
    for (int i = 0; i < 3; ++i) {
      steps.push_back(i);
      self->Suspend();
    }
  });
  self = &fiber;
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(fiber.Resume());
    EXPECT_EQ(steps.size(), static_cast<size_t>(round + 1));
  }
  EXPECT_FALSE(fiber.Resume());  // the loop's end
  EXPECT_TRUE(fiber.Finished());
  EXPECT_FALSE(fiber.Resume());

  Fiber failing([] { throw std::runtime_error("from the body"); });
  EXPECT_THROW(failing.Resume(), std::runtime_error);
  EXPECT_TRUE(failing.Finished());
}

// The converter's lead is enough for every callback to find its sound, at the usual rates and
// for callbacks of any size: the chip's sound is pushed up to each callback's end plus the lead.
TEST(ChipSoundConverterTest, TheLeadCoversEveryCallbackAtTheUsualRates) {
  for (const double rate : {44100.0, 48000.0, 96000.0}) {
    std::string error;
    auto converter = ChipSoundConverter::Create(rate, error);
    ASSERT_TRUE(converter) << error;
    EXPECT_GT(converter->LeadNs(), 1 * kMs) << rate;
    EXPECT_LT(converter->LeadNs(), 12 * kMs) << rate;
    std::mt19937 random(7);
    std::vector<int16_t> in, out;
    uint64_t asked = 0, pushed = 0, short_callbacks = 0;
    for (int k = 0; k < 1500; ++k) {
      const size_t count = k % 2 ? 1024 : 256 + random() % 2048;
      asked += count;
      const double due_s =
          static_cast<double>(asked) / rate + static_cast<double>(converter->LeadNs()) * 1e-9;
      const auto chip_due = static_cast<uint64_t>(due_s * host::window::kChipRateHz);
      in.assign(chip_due - pushed, 1000);
      pushed = chip_due;
      converter->Push(in);
      out.resize(count);
      if (converter->Take(out.data(), count) < count) ++short_callbacks;
    }
    EXPECT_EQ(short_callbacks, 0u) << rate;
  }
}

struct DeviceRun {
  std::vector<int16_t> sound;
  uint64_t underruns = 0;
  pc::RunResult result;
};

std::unique_ptr<DeviceClockedShow> MakeShow(void (*program)(), host::window::FrameQueue* frames,
                                            std::function<int64_t()> wall_now) {
  std::string error;
  auto converter = ChipSoundConverter::Create(48000, error);
  EXPECT_TRUE(converter) << error;
  return std::make_unique<DeviceClockedShow>(
      program, 48000, std::move(converter), frames, [] {}, std::move(wall_now));
}

pc::TimeNs TimeOfSamples(uint64_t samples) {
  return static_cast<pc::TimeNs>(samples * 1'000'000'000 / 48000);
}

// Plays the device: callbacks of the given sizes (cycled) until the show has ended.
DeviceRun PlayDevice(DeviceClockedShow& show, const std::vector<size_t>& sizes) {
  DeviceRun run;
  std::vector<int16_t> out;
  for (size_t k = 0; !show.Ended(); ++k) {
    const size_t count = sizes[k % sizes.size()];
    out.resize(count);
    show.Fill(out.data(), count);
    run.sound.insert(run.sound.end(), out.begin(), out.end());
    // The show has been run exactly as far as the sound asked for, plus the converter's lead.
    if (!show.Ended() && show.Counters().callbacks < 100) {
      EXPECT_NEAR(static_cast<double>(show.RunToNs()),
                  static_cast<double>(TimeOfSamples(run.sound.size()) + show.LeadNs()), 1)
          << "callback " << k;
    }
  }
  run.underruns = show.Counters().underruns;
  run.result = show.Join();
  return run;
}

TEST(DeviceClockedShowTest, TheShowAdvancesByTheSoundAskedForWhateverTheCallbacksSizes) {
  constexpr pc::TimeNs kShowNs = 4'000'000'000;  // the music has begun by then
  std::vector<DeviceRun> runs;
  for (const std::vector<size_t>& sizes : {std::vector<size_t>{1024}, {480, 1500, 31, 2048}}) {
    auto show = MakeShow(RetraceMain, nullptr, [] { return int64_t{0}; });
    show->Machine().ScheduleBreak(kShowNs);
    runs.push_back(PlayDevice(*show, sizes));
  }
  for (const DeviceRun& run : runs) {
    EXPECT_EQ(run.underruns, 0u);
    EXPECT_TRUE(run.result.break_request);
    EXPECT_EQ(run.result.exit_code, 255);
    // The whole show and its tail, then at most one callback's silence.
    EXPECT_GE(run.sound.size(), size_t{4 * 48000});
    EXPECT_LT(run.sound.size(), size_t{4 * 48000 + 4 * 2048});
  }
  // The same sound, sample for sample, however the device cut it up.
  const size_t common = std::min(runs[0].sound.size(), runs[1].sound.size());
  ASSERT_GT(common, size_t{4 * 48000});
  EXPECT_TRUE(
      std::equal(runs[0].sound.begin(), runs[0].sound.begin() + common, runs[1].sound.begin()));
  int loud = 0;
  for (size_t i = 0; i < common; ++i) loud += std::abs(runs[0].sound[i]) > 2000;
  EXPECT_GT(loud, 1000) << "the music should be playing";
}

TEST(DeviceClockedShowTest, FramesAreTimedByTheCallbacksThatHandTheirSoundOver) {
  constexpr int64_t kPeriodNs = 1024LL * 1'000'000'000 / 48000;
  struct Case {
    const char* what;
    double device_speed;  // of the device's clock against the wall clock
    int64_t jitter_ns;    // callbacks come this much late, every other one
    int64_t worst_ns;     // how far a frame's time may be from the exact mapping
  };
  const Case cases[] = {
      {"an exact device", 1.0, 0, 1000},
      {"callbacks half a millisecond late now and then", 1.0, kMs / 2, kMs * 3 / 10},
      {"a device 1 % fast (SDL's dummy driver)", 1.01, 0, 2 * kMs},
  };
  for (const Case& c : cases) {
    int64_t wall = 0;
    host::window::FrameQueue frames;
    auto show = MakeShow(RetraceMain, &frames, [&] { return wall; });
    std::vector<int16_t> out(1024);
    int64_t worst = 0;
    for (int k = 0; k < 400; ++k) {
      const auto exact = static_cast<int64_t>(static_cast<double>(k * kPeriodNs) / c.device_speed);
      wall = 5000 * kMs + exact + (k % 2) * c.jitter_ns;
      show->Fill(out.data(), out.size());
      // The moment of this callback's first sample is due at the callback's time.
      if (k > 40) {
        const int64_t error =
            show->WallTimeOf(TimeOfSamples(uint64_t(k) * 1024)) - (5000 * kMs + exact);
        worst = std::max<int64_t>(worst, std::llabs(error));
      }
    }
    EXPECT_LE(worst, c.worst_ns) << c.what;
    // The show's frames went to the window.
    std::unique_ptr<pc::Snapshot> frame;
    EXPECT_TRUE(frames.TakeDue(INT64_MAX, frame)) << c.what;
    show->PostBreak();
    while (!show->Ended()) show->Fill(out.data(), out.size());
  }
  // A stall of the device's thread (a suspended machine): the mapping starts afresh.
  int64_t wall = 0;
  auto show = MakeShow(RetraceMain, nullptr, [&] { return wall; });
  std::vector<int16_t> out(1024);
  for (int k = 0; k < 10; ++k) {
    wall = k * kPeriodNs;
    show->Fill(out.data(), out.size());
  }
  wall = 10 * kPeriodNs + 3000 * kMs;
  show->Fill(out.data(), out.size());
  EXPECT_EQ(show->WallTimeOf(TimeOfSamples(10 * 1024)), wall);
  show->PostBreak();
  while (!show->Ended()) show->Fill(out.data(), out.size());
}

// A program that waits, a retrace at a time, for Enter, and notes when it saw it.
DeviceClockedShow* g_show = nullptr;
pc::TimeNs g_enter_seen_ns = -1;
void WaitForEnter() {
  while (PortIn(0x60) != 0x1C) {
    while (PortIn(0x3DA) & 8) {
    }
    while (!(PortIn(0x3DA) & 8)) {
    }
  }
  g_enter_seen_ns = g_show->Machine().Now();
}

TEST(DeviceClockedShowTest, AKeyReachesTheShowInTheNextCallback) {
  int64_t wall = 0;
  auto show = MakeShow(WaitForEnter, nullptr, [&] { return wall; });
  g_show = show.get();
  g_enter_seen_ns = -1;
  std::vector<int16_t> out(1024);
  for (int k = 0; k < 20; ++k) {
    wall += 21 * kMs;
    show->Fill(out.data(), out.size());
  }
  EXPECT_EQ(g_enter_seen_ns, -1);
  const pc::TimeNs run_to_before = show->RunToNs();
  show->PostKey(0x1C);
  wall += 10 * kMs;  // the key came 10 ms before the callback
  show->Fill(out.data(), out.size());
  ASSERT_NE(g_enter_seen_ns, -1) << "the key should have reached the show in this callback";
  EXPECT_GT(g_enter_seen_ns, run_to_before - 15 * kMs);
  EXPECT_LE(g_enter_seen_ns, show->RunToNs());
  // Its sound is due at the device 10 ms plus the lead (and at most the retrace the program was
  // waiting for) after it was pressed.
  const auto counters = show->Counters();
  EXPECT_EQ(counters.keys, 1u);
  EXPECT_GE(counters.key_to_sound_max_ns, 10 * kMs + show->LeadNs());
  EXPECT_LE(counters.key_to_sound_max_ns, 10 * kMs + show->LeadNs() + 15 * kMs);
  // Callbacks 21 ms apart, one 10 ms: a change reaches the device the lead after the callback
  // that follows the one which made it.
  EXPECT_EQ(counters.change_to_sound_max_ns, 21 * kMs + show->LeadNs());
  while (!show->Ended()) show->Fill(out.data(), out.size());
  EXPECT_EQ(show->Join().exit_code, 0);
  EXPECT_EQ(show->Counters().underruns, 0u);
  g_show = nullptr;
}

}  // namespace
