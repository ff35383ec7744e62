// The live engine: a source paced by the sound device (or the timer in its place), its clock, its
// sound, the times of what it shows, its keys and controls, and the pieces it stands on (the
// source's own stack, the fixed-ratio converter).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "driver/main_sequence.h"
#include "host/live/chip_sound_converter.h"
#include "host/live/fiber.h"
#include "host/live/live_engine.h"
#include "host/live/machine_source.h"
#include "host/live/sound_device.h"
#include "pc/pc.h"
#include "pc/schedule.h"

namespace {

using host::live::ChipSoundConverter;
using host::live::Control;
using host::live::Fiber;
using host::live::LiveEngine;
using host::live::MachineSource;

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
      const auto chip_due = static_cast<uint64_t>(due_s * pc::kOplSampleRateHz);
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

// A program on the machine with the engine that runs it, and the frames it made.
struct Show {
  Show(void (*program)(), std::function<int64_t()> wall_now)
      : source([program](pc::Machine& m) { return m.Run(program); }) {
    std::string error;
    auto converter = ChipSoundConverter::Create(48000, error);
    EXPECT_TRUE(converter) << error;
    engine = std::make_unique<LiveEngine>(
        source, 48000, std::move(converter), [] {}, std::move(wall_now));
    source.Machine().OnFrame(
        [this](const pc::Snapshot& s) { frames.push_back(engine->WallTimeOf(s.time_ns)); });
  }
  void PlayToEnd() {
    std::vector<int16_t> out(1024);
    while (!engine->Ended()) engine->Fill(out.data(), out.size());
  }
  MachineSource source;
  std::unique_ptr<LiveEngine> engine;
  std::vector<int64_t> frames;  // the wall times the frames were due at
};

pc::TimeNs TimeOfSamples(uint64_t samples) {
  return static_cast<pc::TimeNs>(samples * 1'000'000'000 / 48000);
}

// Plays the device: callbacks of the given sizes (cycled) until the show has ended.
DeviceRun PlayDevice(Show& s, const std::vector<size_t>& sizes) {
  LiveEngine& show = *s.engine;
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
  show.Join();
  run.result = s.source.Result();
  return run;
}

TEST(LiveEngineTest, TheShowAdvancesByTheSoundAskedForWhateverTheCallbacksSizes) {
  constexpr pc::TimeNs kShowNs = 4'000'000'000;  // the music has begun by then
  std::vector<DeviceRun> runs;
  for (const std::vector<size_t>& sizes : {std::vector<size_t>{1024}, {480, 1500, 31, 2048}}) {
    Show show(RetraceMain, [] { return int64_t{0}; });
    show.source.Machine().ScheduleBreak(kShowNs);
    runs.push_back(PlayDevice(show, sizes));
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

// A stereo source (a square wave on the left, silence on the right) through a two-channel
// converter: each side stays its own, and the engine counts the device's frames, not its values.
TEST(LiveEngineTest, StereoSoundKeepsItsSidesAndItsTime) {
  struct LeftTone final : host::live::LiveSource {
    pc::TimeNs now = 0;
    uint64_t made = 0;
    void Run(LiveEngine& engine) override {
      for (now = 0; now < 500 * kMs; now += 20 * kMs) engine.WaitUntil(now);
    }
    void RenderChip(pc::TimeNs time_ns, std::vector<int16_t>& out) override {
      const auto to =
          static_cast<uint64_t>(static_cast<double>(time_ns) * 1e-9 * pc::kOplSampleRateHz);
      for (; made < to; ++made) {
        out.push_back(static_cast<int16_t>(made / 50 % 2 ? 8000 : -8000));  // 497 Hz
        out.push_back(0);
      }
    }
    pc::TimeNs Now() const override { return now; }
    void OnControl(const Control&) override {}
  } source;
  std::string error;
  auto converter = ChipSoundConverter::Create(48000, error, pc::kOplSampleRateHz, 2);
  ASSERT_TRUE(converter) << error;
  EXPECT_EQ(converter->Channels(), 2);
  LiveEngine engine(
      source, 48000, std::move(converter), [] {}, [] { return int64_t{0}; });
  std::vector<int16_t> out(2 * 960);
  int left_peak = 0, right_peak = 0;
  uint64_t frames = 0;
  while (!engine.Ended()) {
    engine.Fill(out.data(), out.size());
    frames += 960;
    if (!engine.Ended()) {
      EXPECT_NEAR(static_cast<double>(engine.RunToNs()),
                  static_cast<double>(TimeOfSamples(frames) + engine.LeadNs()), 1);
    }
    for (size_t i = 0; i < out.size(); i += 2) {
      left_peak = std::max(left_peak, std::abs(int{out[i]}));
      right_peak = std::max(right_peak, std::abs(int{out[i + 1]}));
    }
  }
  engine.Join();
  EXPECT_GT(left_peak, 6000);
  EXPECT_EQ(right_peak, 0);
  EXPECT_EQ(engine.Counters().underruns, 0u);
}

TEST(LiveEngineTest, FramesAreTimedByTheCallbacksThatHandTheirSoundOver) {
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
    Show s(RetraceMain, [&] { return wall; });
    LiveEngine* show = s.engine.get();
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
    // The show's frames were handed over, each due a little after the callback that made it.
    EXPECT_GT(s.frames.size(), 400u * 1024 / 48000 * 70 - 5) << c.what;
    show->Post({Control::Kind::kBreak});
    s.PlayToEnd();
  }
  // A stall of the device's thread (a suspended machine): the mapping starts afresh.
  int64_t wall = 0;
  Show s(RetraceMain, [&] { return wall; });
  LiveEngine* show = s.engine.get();
  std::vector<int16_t> out(1024);
  for (int k = 0; k < 10; ++k) {
    wall = k * kPeriodNs;
    show->Fill(out.data(), out.size());
  }
  wall = 10 * kPeriodNs + 3000 * kMs;
  show->Fill(out.data(), out.size());
  EXPECT_EQ(show->WallTimeOf(TimeOfSamples(10 * 1024)), wall);
  show->Post({Control::Kind::kBreak});
  s.PlayToEnd();
}

// A program that waits, a retrace at a time, for Enter, and notes when it saw it.
pc::Machine* g_machine = nullptr;
pc::TimeNs g_enter_seen_ns = -1;
void WaitForEnter() {
  while (PortIn(0x60) != 0x1C) {
    while (PortIn(0x3DA) & 8) {
    }
    while (!(PortIn(0x3DA) & 8)) {
    }
  }
  g_enter_seen_ns = g_machine->Now();
}

TEST(LiveEngineTest, AKeyReachesTheShowInTheNextCallback) {
  int64_t wall = 0;
  Show s(WaitForEnter, [&] { return wall; });
  LiveEngine* show = s.engine.get();
  g_machine = &s.source.Machine();
  g_enter_seen_ns = -1;
  std::vector<int16_t> out(1024);
  for (int k = 0; k < 20; ++k) {
    wall += 21 * kMs;
    show->Fill(out.data(), out.size());
  }
  EXPECT_EQ(g_enter_seen_ns, -1);
  const pc::TimeNs run_to_before = show->RunToNs();
  show->Post({Control::Kind::kKey, 0x1C});
  wall += 10 * kMs;  // the key came 10 ms before the callback
  show->Fill(out.data(), out.size());
  ASSERT_NE(g_enter_seen_ns, -1) << "the key should have reached the show in this callback";
  // The machine takes it where its sound was not yet made, not at its next retrace: the program
  // sees it at the first change of the retrace bit after that.
  EXPECT_GE(g_enter_seen_ns, run_to_before);
  EXPECT_LE(g_enter_seen_ns, show->RunToNs());
  // So its sound is due at the device 10 ms plus the lead after it was pressed, exactly.
  const auto counters = show->Counters();
  EXPECT_EQ(counters.keys, 1u);
  EXPECT_EQ(counters.key_to_sound_max_ns, 10 * kMs + show->LeadNs());
  // Callbacks 21 ms apart, one 10 ms: a change reaches the device the lead after the callback
  // that follows the one which made it.
  EXPECT_EQ(counters.change_to_sound_max_ns, 21 * kMs + show->LeadNs());
  s.PlayToEnd();
  show->Join();
  EXPECT_EQ(s.source.Result().exit_code, 0);
  EXPECT_EQ(show->Counters().underruns, 0u);
  g_machine = nullptr;
}

// A source whose chip plays a constant level, which a seek moves by 8000 a step; it waits a
// millisecond at a time and ends at a stop.
class LevelSource : public host::live::LiveSource {
 public:
  void Run(LiveEngine& engine) override {
    for (pc::TimeNs t = 0; !stopped_;) engine.WaitUntil(t += kMs);
  }
  void RenderChip(pc::TimeNs time_ns, std::vector<int16_t>& out) override {
    const auto to =
        static_cast<uint64_t>(static_cast<double>(time_ns) * 1e-9 * pc::kOplSampleRateHz);
    for (; rendered_ < to; ++rendered_) out.push_back(static_cast<int16_t>(level_));
    now_ = time_ns;
  }
  pc::TimeNs Now() const override { return now_; }
  void OnControl(const Control& control) override {
    ++controls_seen_;
    if (control.kind == Control::Kind::kSeek) level_ += 8000 * control.value;
    if (control.kind == Control::Kind::kStop) stopped_ = true;
  }
  int level_ = 0;
  int controls_seen_ = 0;

 private:
  bool stopped_ = false;
  uint64_t rendered_ = 0;
  pc::TimeNs now_ = 0;
};

// The share of a buffer's second half within 2 % of `level`.
double NearLevel(const std::vector<int16_t>& buffer, int level) {
  int near = 0;
  for (size_t i = buffer.size() / 2; i < buffer.size(); ++i) {
    near += std::abs(buffer[i] - level) <= 330;
  }
  return near / static_cast<double>(buffer.size() / 2);
}

TEST(LiveEngineTest, ControlsPauseAndVolumeAreHeardInTheNextBuffer) {
  LevelSource source;
  std::string error;
  int64_t wall = 0;
  LiveEngine engine(
      source, 48000, ChipSoundConverter::Create(48000, error), [] {}, [&] { return wall; });
  std::vector<int16_t> out(960);
  auto callback = [&] {
    wall += 20 * kMs;
    engine.Fill(out.data(), out.size());
  };
  source.level_ = 4000;
  for (int k = 0; k < 5; ++k) callback();
  EXPECT_EQ(NearLevel(out, 4000), 1.0);

  // A seek reaches the source at the next callback; its sound fills the buffer after the lead.
  engine.Post({Control::Kind::kSeek, 1});
  callback();
  EXPECT_EQ(source.level_, 12000);
  EXPECT_EQ(NearLevel(out, 12000), 1.0);

  // Pause: silence at once, the source's time stands still, and a seek still reaches it.
  engine.SetPaused(true);
  const pc::TimeNs paused_at = engine.RunToNs();
  callback();
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; }));
  engine.Post({Control::Kind::kSeek, -1});
  callback();
  EXPECT_EQ(source.level_, 4000) << "the seek should reach a paused source";
  EXPECT_EQ(engine.RunToNs(), paused_at);
  engine.SetPaused(false);
  callback();
  EXPECT_EQ(NearLevel(out, 4000), 1.0);
  EXPECT_GT(engine.RunToNs(), paused_at);

  // Volume: the next buffer's gain, down to silence.
  engine.SetVolume(0.5);
  callback();
  EXPECT_EQ(NearLevel(out, 2000), 1.0);
  engine.SetVolume(0);
  callback();
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; }));

  // A stop ends the run at the next callback, paused or not.
  engine.SetVolume(1);
  engine.SetPaused(true);
  engine.Stop();
  callback();
  EXPECT_TRUE(engine.Ended());
  engine.Join();
  EXPECT_EQ(engine.Counters().underruns, 0u);
}

// Without a device the timer calls at the device's period of wall time, on absolute deadlines.
TEST(TimerDeviceTest, CallsForEachBufferAtTheDevicesPace) {
  struct Counting : host::live::SoundSource {
    void Fill(int16_t* out, size_t count) override {
      std::fill(out, out + count, int16_t{1});
      calls.fetch_add(1);
      sizes_right = sizes_right && count == 480;
    }
    std::atomic<int> calls{0};
    bool sizes_right = true;
  } counting;
  const auto start = std::chrono::steady_clock::now();
  {
    host::live::TimerDevice timer(48000, 480);  // 10 ms
    EXPECT_FALSE(timer.Audible());
    timer.Start(&counting);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  const double elapsed_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // Never ahead of the wall clock (the first call comes at once); behind only by scheduling.
  EXPECT_LE(counting.calls.load(), static_cast<int>(elapsed_ms / 10) + 1);
  EXPECT_GE(counting.calls.load(), 5);
  EXPECT_TRUE(counting.sizes_right);
}

// Without a device the same engine runs the show on the timer's thread at the wall clock's pace:
// the show's time never runs ahead of the wall clock by more than a buffer and the lead.
TEST(TimerDeviceTest, RunsTheShowOnTheWallClock) {
  Show show(RetraceMain, [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  });
  constexpr pc::TimeNs kShowNs = 600 * kMs;
  show.source.Machine().ScheduleBreak(kShowNs);
  const auto start = std::chrono::steady_clock::now();
  {
    host::live::TimerDevice timer;
    timer.Start(show.engine.get());
    show.engine->Join();
  }
  const auto elapsed_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
          .count();
  EXPECT_GE(elapsed_ns, kShowNs - 20 * kMs - show.engine->LeadNs());
  EXPECT_TRUE(show.source.Result().break_request);
  EXPECT_EQ(show.source.Result().exit_code, 255);
  EXPECT_GT(show.frames.size(), 30u);
  EXPECT_EQ(show.engine->Counters().underruns, 0u);
}

}  // namespace
