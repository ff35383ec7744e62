// What retrace-play plays live, on the live engine as the sound device drives it: the same sound
// whatever the device's callback sizes, and a pause, a seek and a stop heard at the next buffer.
#include "host/player/chip_log_player.h"
#include "host/player/module_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "formats/chiplog/render.h"
#include "formats/chiplog/vgm_writer.h"
#include "formats/radtext/modtext.h"
#include "host/live/chip_sound_converter.h"
#include "support/problem_print.h"

namespace host::player {
namespace {

using host::live::Control;

constexpr int64_t kMs = 1'000'000;
constexpr size_t kRateHz = 48000;

std::vector<uint8_t> TuneFile() {
  std::ifstream in(std::string(RETRACE_SOURCE_DIR) + "/src/assets/tune.radtext");
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return formats::radtext::EncodeModuleText(text, "tune.radtext").bytes;
}

// The engine's clock is the test's own `wall`, captured by reference, so `wall` must outlive the
// engine; the tests declare it first for that reason. Time stands still unless a test moves it.
std::unique_ptr<host::live::LiveEngine> MakeEngine(host::live::LiveSource& source, int64_t& wall) {
  std::string error;
  auto converter = host::live::ChipSoundConverter::Create(kRateHz, error);
  // EXPECT, as ASSERT can only be used in a function returning void.
  EXPECT_TRUE(converter) << error;
  return std::make_unique<host::live::LiveEngine>(
      source, kRateHz, std::move(converter), [] {}, [&wall] { return wall; });
}

// Callbacks of the given sizes (cycled) until `samples` have been handed over.
std::vector<int16_t> Play(host::live::LiveEngine& engine, int64_t& wall,
                          const std::vector<size_t>& sizes, size_t samples) {
  std::vector<int16_t> sound, out;
  // Only whole callbacks are played, so the result can be longer than `samples`: sizes 480, 1500,
  // 31, 2048 reach 144045 for a request of 144000.
  for (size_t k = 0; sound.size() < samples; ++k) {
    out.resize(sizes[k % sizes.size()]);
    // The clock moves by the buffer's own length before the buffer is filled: 960 samples are 20
    // ms at 48 kHz.
    wall += static_cast<int64_t>(out.size()) * 1'000'000'000 / static_cast<int64_t>(kRateHz);
    engine.Fill(out.data(), out.size());
    sound.insert(sound.end(), out.begin(), out.end());
  }
  return sound;
}

// Stop takes effect through the callbacks, so buffers are filled until the engine reports its end,
// and only then is it joined. The clock is not moved here.
void StopAndEnd(host::live::LiveEngine& engine) {
  engine.Stop();
  std::vector<int16_t> out(960);
  while (!engine.Ended()) engine.Fill(out.data(), out.size());
  engine.Join();
}

// Silence means exact zeros over [from, to); `to` must not pass the end of `sound`.
bool Silent(const std::vector<int16_t>& sound, size_t from, size_t to) {
  return std::all_of(sound.begin() + static_cast<ptrdiff_t>(from),
                     sound.begin() + static_cast<ptrdiff_t>(to), [](int16_t v) { return v == 0; });
}

// Counts samples over 1000 in magnitude, so faint sound does not count as a note. The value is
// widened to int before abs, which keeps -32768 in range.
int Loud(const std::vector<int16_t>& sound, size_t from, size_t to) {
  return static_cast<int>(std::count_if(sound.begin() + static_cast<ptrdiff_t>(from),
                                        sound.begin() + static_cast<ptrdiff_t>(to),
                                        [](int16_t v) { return std::abs(v) > 1000; }));
}

TEST(LiveModule, TheSameSoundWhateverTheCallbackSizes) {
  const std::vector<uint8_t> tune = TuneFile();
  std::vector<std::vector<int16_t>> sounds;
  for (const std::vector<size_t>& sizes : {std::vector<size_t>{960}, {480, 1500, 31, 2048}}) {
    StatusBoard board({});
    ModuleSource source(tune, board, {});
    int64_t wall = 0;
    auto engine = MakeEngine(source, wall);
    sounds.push_back(Play(*engine, wall, sizes, 3 * kRateHz));
    EXPECT_EQ(engine->Counters().underruns, 0u);
    EXPECT_GT(board.Due(INT64_MAX).elapsed_s, 2.9) << "the view follows the sound";
    StopAndEnd(*engine);
  }
  // Only the first three seconds are compared, because the mixed sizes play 45 samples more than
  // the even ones.
  ASSERT_TRUE(std::equal(sounds[0].begin(), sounds[0].begin() + 3 * kRateHz, sounds[1].begin()));
  EXPECT_GT(Loud(sounds[0], 0, 3 * kRateHz), 1000) << "the tune should be playing";
}

TEST(LiveModule, AnOrderJumpWhilePausedShowsAtOnceAndPauseIsSilentAtTheNextBuffer) {
  const std::vector<uint8_t> tune = TuneFile();
  StatusBoard board({});
  ModuleSource source(tune, board, {});
  int64_t wall = 0;
  auto engine = MakeEngine(source, wall);
  Play(*engine, wall, {960}, kRateHz);
  engine->SetPaused(true);
  // Exactly one callback follows the pause, and it must be silent from its first sample.
  const std::vector<int16_t> paused = Play(*engine, wall, {960}, 960);
  EXPECT_TRUE(Silent(paused, 0, 960));
  const uint16_t order = board.Due(INT64_MAX).position.order_position;
  engine->Post({Control::Kind::kSeek, 1});
  Play(*engine, wall, {960}, 960);
  // Asked at the current wall time, not at INT64_MAX, so the new order has to be due already after
  // one paused buffer.
  EXPECT_EQ(board.Due(wall).position.order_position, order + 1);
  engine->SetPaused(false);
  const std::vector<int16_t> resumed = Play(*engine, wall, {960}, 960);
  EXPECT_GT(Loud(resumed, 0, 960), 10);
  StopAndEnd(*engine);
}

TEST(LiveChipLog, ASeekAndAPauseAreHeardAtTheNextBuffer) {
  // Silence for 10 s, then a note held to 30 s.
  std::vector<formats::chiplog::TimedWrite> writes = {
      {0, 0x20, 0x01}, {0, 0x23, 0x01}, {0, 0x43, 0x00},           {0, 0x63, 0xF0},
      {0, 0x83, 0x77}, {0, 0xA0, 0x44}, {10'000 * kMs, 0xB0, 0x32}};
  std::vector<uint8_t> bytes;
  problem::Problem error;
  // The last write, at 10 s, sets the key-on bit of 0xB0 and no later write clears it, so the note
  // lasts to the 30 s end given here.
  ASSERT_TRUE(formats::chiplog::EncodeVgm(writes, 30'000 * kMs, bytes, error)) << error;
  LiveStatus base;
  base.is_module = false;
  StatusBoard board(base);
  ChipLogInput in_memory;
  in_memory.path = "note.vgm";
  in_memory.bytes = std::make_shared<const std::vector<uint8_t>>(bytes);
  // The length passed to the source is the same 30 s, converted from VGM samples to chip samples.
  ChipLogSource source(in_memory, {}, formats::chiplog::ChipLogInfo{},
                       formats::chiplog::ChipSampleAtVgmTime(30 * formats::chiplog::kVgmRateHz),
                       board, base);
  int64_t wall = 0;
  auto engine = MakeEngine(source, wall);
  std::vector<int16_t> sound = Play(*engine, wall, {960}, kRateHz);
  EXPECT_EQ(Loud(sound, 0, kRateHz), 0);

  // 10 s on: the note, in the next buffer once the converter's lead has passed.
  engine->Post({Control::Kind::kSeek, 1});
  sound = Play(*engine, wall, {960}, 960);
  // Nanoseconds become samples at 48 per millisecond, with one more millisecond as margin: a lead
  // of 2 ms would give 96 + 48 = 144, leaving 816 samples of the buffer to judge.
  const auto lead = static_cast<size_t>(engine->LeadNs() * 48 / kMs) + 48;
  EXPECT_GT(Loud(sound, lead, 960), 100);
  // One second played, ten from the seek and the 20 ms buffer make 11.02 s.
  EXPECT_NEAR(board.Due(wall).elapsed_s, 11.02, 0.03);

  // Paused: silence at once; a seek back shows its time at once.
  engine->SetPaused(true);
  sound = Play(*engine, wall, {960}, 960);
  EXPECT_TRUE(Silent(sound, 0, 960));
  engine->Post({Control::Kind::kSeek, -1});
  Play(*engine, wall, {960}, 960);
  // Ten seconds back from 11.02 s is 1.02 s; the two paused buffers add nothing to the position.
  EXPECT_NEAR(board.Due(wall).elapsed_s, 1.02, 0.03);
  engine->SetPaused(false);
  sound = Play(*engine, wall, {960}, 960);
  // The first `lead` samples are left out here too, since the seek is judged only once the
  // converter's lead has passed.
  EXPECT_EQ(Loud(sound, lead, 960), 0) << "back before the note";

  // A stop ends the run at the next callback.
  engine->Stop();
  // A single callback must be enough to end the run, so this does not use StopAndEnd, which would
  // go on filling until the end came.
  sound = Play(*engine, wall, {960}, 960);
  EXPECT_TRUE(engine->Ended());
  engine->Join();
  EXPECT_EQ(engine->Counters().underruns, 0u);
}

}  // namespace

// A log's chip at another clock than the PC's runs that much faster or slower: a note written for a
// chip at twice the clock sounds an octave up, live as offline.
TEST(LiveChipLog, AChipAtAnotherClockKeepsItsPitch) {
  const std::vector<formats::chiplog::TimedWrite> writes = {
      {0, 0x20, 0x01}, {0, 0x23, 0x01}, {0, 0x43, 0x00}, {0, 0x63, 0xF0},
      {0, 0x83, 0x77}, {0, 0xA0, 0x44}, {0, 0xB0, 0x32}};
  std::vector<uint8_t> bytes;
  problem::Problem error;
  ASSERT_TRUE(formats::chiplog::EncodeVgm(writes, 2'000 * kMs, bytes, error)) << error;
  // Plays the same bytes as if logged for a chip at `clock_hz`. The clock has to reach the
  // source's info, the length in chip samples and, through ChipRateHz, the converter's input rate.
  auto crossings_in_a_second = [&](uint32_t clock_hz) {
    ChipLogInput in_memory;
    in_memory.path = "note.vgm";
    in_memory.bytes = std::make_shared<const std::vector<uint8_t>>(bytes);
    formats::chiplog::ChipLogInfo info;
    info.clock_hz = clock_hz;
    LiveStatus base;
    base.is_module = false;
    StatusBoard board(base, /*read=*/false);
    ChipLogSource source(
        in_memory, {}, info,
        formats::chiplog::ChipSampleAtVgmTime(2 * formats::chiplog::kVgmRateHz, clock_hz), board,
        base);
    int64_t wall = 0;
    std::string converter_error;
    auto converter =
        host::live::ChipSoundConverter::Create(kRateHz, converter_error, source.ChipRateHz());
    EXPECT_TRUE(converter) << converter_error;
    host::live::LiveEngine engine(
        source, kRateHz, std::move(converter), [] {}, [&wall] { return wall; });
    // The extra 4800 samples are the first 0.1 s, which the count below skips to leave one second
    // of settled sound; 52800 samples are exactly 55 callbacks.
    const std::vector<int16_t> sound = Play(engine, wall, {960}, kRateHz + 4800);
    StopAndEnd(engine);
    int crossings = 0;
    // Counts changes of sign, with zero taken as positive. A plain tone crosses twice a cycle, so
    // 440 Hz would give about 880.
    for (size_t i = 4800 + 1; i < sound.size(); ++i)
      crossings += (sound[i - 1] < 0) != (sound[i] < 0);
    return crossings;
  };
  const int at_pc_clock = crossings_in_a_second(3'579'545);
  const int at_twice = crossings_in_a_second(2 * 3'579'545);
  // Near silence would make the ratio below meaningless, and no crossings at all would divide by
  // zero.
  ASSERT_GT(at_pc_clock, 100);
  // An octave up doubles the frequency and so the crossings; 0.02 allows one percent either way.
  EXPECT_NEAR(static_cast<double>(at_twice) / at_pc_clock, 2.0, 0.02);
}

}  // namespace host::player
