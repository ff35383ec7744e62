// Chip logs as people have them, through retrace-play as a user runs it: dual logs, the YM3526 and
// the Y8950, clocks other than 3.58 MHz, loop points, other chips' writes named, and DOSBox's DRO
// and the games' IMF files, each also converted to VGM and played back the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/chiplog/vgm_test_files.h"
#include "support/child_process.h"
#include "temp_files.h"

namespace {

namespace fs = std::filesystem;
using formats::chiplog::test::PutLe32;
using formats::chiplog::test::Save;

class ChipLogs : public test_support::TempDirTest {
 protected:
  ChipLogs() : TempDirTest("chip_logs_test_") {}
  test_support::Finished Play(const std::vector<std::string>& args) {
    return test_support::RunToEnd(RETRACE_PLAY_PATH, args, Path("run"));
  }
  // The samples of a WAV that retrace-play made from `input` (with `more` options), interleaved
  // when it has two channels (`channels`).
  std::vector<int16_t> Render(const std::string& input, std::vector<std::string> more = {},
                              uint32_t* rate_hz = nullptr, int* channels = nullptr) {
    const std::string wav = Path("render.wav");
    std::vector<std::string> args = {input, "--wav", wav};
    args.insert(args.end(), more.begin(), more.end());
    const auto run = Play(args);
    EXPECT_EQ(run.code, 0) << run.err;
    last_err_ = run.err;
    const std::string f = test_support::ReadText(wav);
    std::vector<int16_t> samples;
    if (test_support::ValidWavSamples(wav) < 0) {
      ADD_FAILURE() << "not a whole WAV: " << input;
      return samples;
    }
    if (rate_hz)
      *rate_hz = static_cast<uint8_t>(f[24]) | static_cast<uint8_t>(f[25]) << 8 |
                 static_cast<uint8_t>(f[26]) << 16;
    if (channels) *channels = static_cast<uint8_t>(f[22]);
    for (size_t i = 44; i + 1 < f.size(); i += 2)
      samples.push_back(
          static_cast<int16_t>(static_cast<uint8_t>(f[i]) | static_cast<uint8_t>(f[i + 1]) << 8));
    return samples;
  }
  std::string last_err_;
};

// A VGM 1.71 file: a 0x100-byte header with the given clock fields, then `commands`; the loop
// point, if any, `loop_at` bytes into the commands.
std::vector<uint8_t> Vgm(std::vector<std::pair<size_t, uint32_t>> clocks,
                         std::vector<uint8_t> commands, int64_t loop_at = -1) {
  std::vector<uint8_t> f(0x100, 0);
  f[0] = 'V', f[1] = 'g', f[2] = 'm', f[3] = ' ';
  PutLe32(f, 0x08, 0x171);
  PutLe32(f, 0x34, 0x100 - 0x34);
  for (const auto& [field, clock] : clocks) PutLe32(f, field, clock);
  if (loop_at >= 0) PutLe32(f, 0x1C, static_cast<uint32_t>(0x100 + loop_at - 0x1C));
  f.insert(f.end(), commands.begin(), commands.end());
  return f;
}

void Append(std::vector<uint8_t>& to, std::initializer_list<uint8_t> bytes) {
  to.insert(to.end(), bytes);
}

// A held note on channel `channel` through write command `code`: a sine carrier, the modulator
// quiet.
std::vector<uint8_t> Note(uint8_t code, int channel, uint8_t fnum_low, uint8_t block_fnum_high) {
  const uint8_t op = static_cast<uint8_t>(channel % 3 + channel / 3 * 8);
  std::vector<uint8_t> c;
  for (const auto& [reg, value] :
       std::vector<std::pair<int, int>>{{0x20 + op, 0x01},
                                        {0x23 + op, 0x01},
                                        {0x40 + op, 0x3F},
                                        {0x43 + op, 0x00},
                                        {0x60 + op, 0xF0},
                                        {0x63 + op, 0xF0},
                                        {0x80 + op, 0x07},
                                        {0x83 + op, 0x07},
                                        {0xA0 + channel, fnum_low},
                                        {0xB0 + channel, 0x20 | block_fnum_high}})
    Append(c, {code, static_cast<uint8_t>(reg), static_cast<uint8_t>(value)});
  return c;
}

std::vector<uint8_t> Cat(std::vector<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

constexpr uint8_t kWait[] = {0x61, 0x44, 0xAC};  // 44,100: one second
const std::vector<uint8_t> kSecond(std::begin(kWait), std::end(kWait));
const std::vector<uint8_t> kEnd = {0x66};
constexpr uint32_t kClock = 3579545;

int Peak(const std::vector<int16_t>& s, size_t from, size_t to) {
  int peak = 0;
  for (size_t i = from; i < std::min(to, s.size()); ++i) peak = std::max(peak, std::abs(int{s[i]}));
  return peak;
}

// Both chips of a dual log sound, the first on the left and the second on the right, each as
// played alone; with --mono, mixed: the sum of the two.
TEST_F(ChipLogs, ADualLogIsLeftAndRight) {
  Save(Path("a.vgm"), Vgm({{0x50, kClock}}, Cat({Note(0x5A, 0, 0x44, 0x12), kSecond, kEnd})));
  Save(Path("b.vgm"), Vgm({{0x50, kClock}}, Cat({Note(0x5A, 3, 0x98, 0x11), kSecond, kEnd})));
  Save(Path("dual.vgm"),
       Vgm({{0x50, kClock | 0x40000000u}},
           Cat({Note(0x5A, 0, 0x44, 0x12), Note(0xAA, 3, 0x98, 0x11), kSecond, kEnd})));
  int channels = 0;
  const auto a = Render(Path("a.vgm"), {"--native"}, nullptr, &channels);
  EXPECT_EQ(channels, 1);  // a single OPL2 stays mono
  const auto b = Render(Path("b.vgm"), {"--native"});
  const auto dual = Render(Path("dual.vgm"), {"--native"}, nullptr, &channels);
  EXPECT_EQ(channels, 2);
  const auto mixed = Render(Path("dual.vgm"), {"--native", "--mono"}, nullptr, &channels);
  EXPECT_EQ(channels, 1);
  ASSERT_EQ(a.size(), 49715u);
  ASSERT_EQ(dual.size(), 2 * a.size());
  ASSERT_EQ(mixed.size(), a.size());
  ASSERT_EQ(b.size(), a.size());
  EXPECT_GT(Peak(b, 0, b.size()), 1000);
  size_t differ = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    differ += dual[2 * i] != a[i] || dual[2 * i + 1] != b[i];
    differ += mixed[i] != std::clamp(a[i] + b[i], -32768, 32767);
  }
  EXPECT_EQ(differ, 0u);
}

// The YM3526 and the Y8950 are the YM3812 without its waveform select: their writes there do
// nothing. The Y8950's ADPCM is not played, and said so.
TEST_F(ChipLogs, TheYm3526AndTheY8950PlayOnTheSameCore) {
  const std::vector<uint8_t> waveforms = {0x5A, 0x01, 0x20, 0x5A, 0xE3, 0x01};
  Save(Path("opl2.vgm"), Vgm({{0x50, kClock}}, Cat({Note(0x5A, 0, 0x44, 0x12), kSecond, kEnd})));
  std::vector<uint8_t> opl1 = Cat({waveforms, Note(0x5A, 0, 0x44, 0x12), kSecond, kEnd});
  for (size_t i = 0; i < opl1.size(); i += 3)
    if (opl1[i] == 0x5A) opl1[i] = 0x5B;
  Save(Path("ym3526.vgm"), Vgm({{0x54, kClock}}, opl1));
  std::vector<uint8_t> y8950 = Cat(
      {{0x5A, 0x07, 0x01, 0x5A, 0x0F, 0x80}, waveforms, Note(0x5A, 0, 0x44, 0x12), kSecond, kEnd});
  for (size_t i = 0; i < y8950.size(); i += 3)
    if (y8950[i] == 0x5A) y8950[i] = 0x5C;
  Save(Path("y8950.vgm"), Vgm({{0x58, kClock}}, y8950));
  const auto plain = Render(Path("opl2.vgm"), {"--native"});
  EXPECT_EQ(Render(Path("ym3526.vgm"), {"--native"}), plain);
  EXPECT_EQ(last_err_.find("left out"), std::string::npos) << last_err_;
  EXPECT_EQ(Render(Path("y8950.vgm"), {"--native"}), plain);
  EXPECT_NE(last_err_.find(": left out: 2 writes for the Y8950's ADPCM unit\n"), std::string::npos)
      << last_err_;
}

// The chip's rate is its clock / 72: at 4 MHz a second of log is 55,555 samples, the same samples
// as at 3.58 MHz (the core counts samples, not time), labelled 55,556 Hz.
TEST_F(ChipLogs, AnyClockSetsTheChipsRate) {
  Save(Path("std.vgm"), Vgm({{0x50, kClock}}, Cat({Note(0x5A, 0, 0x44, 0x12), kSecond, kEnd})));
  Save(Path("4mhz.vgm"), Vgm({{0x50, 4'000'000}}, Cat({Note(0x5A, 0, 0x44, 0x12), kSecond, kEnd})));
  uint32_t rate = 0;
  const auto fast = Render(Path("4mhz.vgm"), {"--native"}, &rate);
  EXPECT_EQ(rate, 55556u);
  ASSERT_EQ(fast.size(), 55555u);
  const auto standard = Render(Path("std.vgm"), {"--native"});
  ASSERT_EQ(standard.size(), 49715u);
  EXPECT_TRUE(std::equal(standard.begin(), standard.end(), fast.begin()));
  // Converted to 48 kHz, a second is 48,000 samples whatever the clock.
  EXPECT_EQ(Render(Path("4mhz.vgm")).size(), 48000u);
  EXPECT_EQ(Render(Path("std.vgm")).size(), 48000u);
}

TEST_F(ChipLogs, WhatIsNotPlayedIsNamed) {
  Save(Path("mixed.vgm"), Vgm({{0x50, kClock}, {0x0C, 3579545}, {0x5C, 14318180}},
                              Cat({Note(0x5A, 0, 0x44, 0x12),
                                   {0x50, 0x9F, 0x50, 0xBF, 0x5E, 0x20, 0x01},
                                   kSecond,
                                   kEnd})));
  Render(Path("mixed.vgm"));
  EXPECT_NE(last_err_.find("retrace-play: " + Path("mixed.vgm") +
                           ": left out: 2 writes for the SN76489, 1 for the YMF262 (OPL3)\n"),
            std::string::npos)
      << last_err_;
  // Live too (without a screen the line goes to standard error; the log ends by itself).
  const std::string live = "SDL_AUDIODRIVER=dummy timeout -s TERM 10 " +
                           std::string(RETRACE_PLAY_PATH) + " " + Path("mixed.vgm") +
                           " </dev/null >/dev/null 2>" + Path("live.txt");
  EXPECT_EQ(std::system(live.c_str()), 0);
  EXPECT_NE(test_support::ReadText(Path("live.txt"))
                .find(": left out: 2 writes for the SN76489, 1 for the YMF262 (OPL3)\n"),
            std::string::npos)
      << test_support::ReadText(Path("live.txt"));
  Save(Path("opl4.vgm"), Vgm({{0x60, 33868800}}, Cat({{0xD0, 0x00, 0x20, 0x01}, kSecond, kEnd})));
  const auto run = Play({Path("opl4.vgm"), "--wav", Path("x.wav")});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "retrace-play: " + Path("opl4.vgm") +
                         ": this log is for a YMF278B (OPL4), which retrace-play does not play (it "
                         "plays the YM3812, YM3526, Y8950 and YMF262)\n");
  EXPECT_FALSE(fs::exists(Path("x.wav")));
}

// Half a second before the loop point, half a second of loop (the note struck again at its
// start): --loops N plays the loop N times in all, --seconds exactly that long, round and round.
TEST_F(ChipLogs, ALoopedLogPlaysByItsLoopPoint) {
  const std::vector<uint8_t> half = {0x61, 0x22, 0x56};  // 22,050
  const std::vector<uint8_t> intro = Cat({Note(0x5A, 0, 0x44, 0x12), half});
  // Key off, and on again a sample later: the chip starts a note on the change it sees.
  const std::vector<uint8_t> strike = {0x5A, 0xB0, 0x12, 0x70, 0x5A, 0xB0, 0x32};
  Save(Path("loop.vgm"),
       Vgm({{0x50, kClock}}, Cat({intro, strike, {0x61, 0x21, 0x56}, kEnd}),  // 22,049 after it
           static_cast<int64_t>(intro.size())));
  EXPECT_EQ(Render(Path("loop.vgm")).size(), 48000u);
  EXPECT_EQ(Render(Path("loop.vgm"), {"--loops", "3"}).size(), 96000u);
  const auto long_run = Render(Path("loop.vgm"), {"--seconds=5"});
  ASSERT_EQ(long_run.size(), 240000u);
  EXPECT_GT(Peak(long_run, 4 * 48000, 5 * 48000), 1000);  // still struck in the ninth pass
  const auto faded = Render(Path("loop.vgm"), {"--seconds", "5", "--fade", "2"});
  ASSERT_EQ(faded.size(), 240000u);
  EXPECT_EQ(std::vector<int16_t>(faded.begin(), faded.begin() + 3 * 48000),
            std::vector<int16_t>(long_run.begin(), long_run.begin() + 3 * 48000));
  EXPECT_LT(Peak(faded, 240000 - 480, 240000), Peak(long_run, 240000 - 480, 240000) / 20 + 1);
  // A log without a loop point plays once, and says so when more is asked.
  Save(Path("once.vgm"), Vgm({{0x50, kClock}}, Cat({intro, half, kEnd})));
  EXPECT_EQ(Render(Path("once.vgm"), {"--loops", "2"}).size(), 48000u);
  EXPECT_NE(last_err_.find("the log has no loop point; it is played once"), std::string::npos);
  // Live, a looped log plays until it is stopped; one without a loop point ends by itself.
  for (const bool looped : {true, false}) {
    const std::string command = "timeout -s TERM 3 script -qfec 'SDL_AUDIODRIVER=dummy " +
                                std::string(RETRACE_PLAY_PATH) + " " +
                                Path(looped ? "loop.vgm" : "once.vgm") +
                                "' /dev/null </dev/null >" + Path("screen.txt");
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), looped ? 124 : 0) << looped;
  }
}

// A million writes for another chip, then a loop one sample long: the loop's passes are played
// from what the first pass kept, not by reading the log again (which took minutes a second),
// offline and live, where SIGTERM still ends the playing.
TEST_F(ChipLogs, ALoopOfOneSampleAfterAMillionWritesPlaysFromMemory) {
  std::vector<uint8_t> others;
  for (int i = 0; i < 1'000'000; ++i) Append(others, {0x50, 0x9F});
  // The carrier sustained (0x23: 0x21), so the note holds at its level.
  const std::vector<uint8_t> before_loop =
      Cat({others, Note(0x5A, 0, 0x44, 0x12), {0x5A, 0x23, 0x21}});
  const std::vector<uint8_t> loop = {0x5A, 0xB0, 0x32, 0x70};  // the note held, a sample's wait
  Save(Path("tight.vgm"), Vgm({{0x0C, kClock}, {0x50, kClock}}, Cat({before_loop, loop, kEnd}),
                              static_cast<int64_t>(before_loop.size())));
  const auto samples = Render(Path("tight.vgm"), {"--seconds", "3"});
  ASSERT_EQ(samples.size(), 3u * 48000);
  EXPECT_GT(Peak(samples, 2 * 48000, 3 * 48000), 1000);
  // And a loop of a million writes at one moment, which no player could render in time: live,
  // SIGTERM still ends it.
  std::vector<uint8_t> dense;
  for (int i = 0; i < 1'000'000; ++i) Append(dense, {0x5A, 0xA0, 0x44});
  Save(Path("dense.vgm"), Vgm({{0x50, kClock}}, Cat({dense, {0x70}, kEnd}), 0));
  for (const char* name : {"tight.vgm", "dense.vgm"}) {
    // A player that SIGTERM does not end is killed 20 s later: 137, not 124.
    const std::string command = "timeout -k 20 -s TERM 3 script -qfec 'SDL_AUDIODRIVER=dummy " +
                                std::string(RETRACE_PLAY_PATH) + " " + Path(name) +
                                "' /dev/null </dev/null >" + Path("screen.txt");
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 124) << name;
  }
}

// DRO 0.1 (its hardware as a word and as a byte), DRO 2.0, IMF types 0 and 1 at a game's rate:
// each played, and converted to VGM and played from there, to the same samples.
TEST_F(ChipLogs, DroAndImfPlayAsTheirVgmConversions) {
  const auto put16 = [](std::vector<uint8_t>& f, uint32_t v) {
    Append(f, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
  };
  const auto put32 = [&](std::vector<uint8_t>& f, uint32_t v) {
    put16(f, v & 0xFFFF);
    put16(f, v >> 16);
  };
  const std::vector<uint8_t> note = Note(0, 0, 0x44, 0x12);  // (0, reg, value) triples
  struct Made {
    std::string name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> options;
  };
  std::vector<Made> files;
  {  // DRO 0.1, OPL2: the note, 250 ms, a second note, 1 ms, 300 ms (16-bit delay), key off.
    std::vector<uint8_t> data;
    for (size_t i = 0; i < note.size(); i += 3) Append(data, {note[i + 1], note[i + 2]});
    Append(data, {0x00, 249, 0xA3, 0x98, 0xB3, 0x31, 0x00, 0x00, 0x01, 0x2B, 0x01, 0xB0, 0x12});
    Append(data, {0x04, 0x01, 0x20});  // an escaped register below 0x05
    for (const bool byte_form : {false, true}) {
      std::vector<uint8_t> f = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'};
      put16(f, 0);
      put16(f, 1);
      put32(f, 551);
      put32(f, static_cast<uint32_t>(data.size()));
      if (byte_form) {
        f.push_back(0);
      } else {
        put32(f, 0);
      }
      f.insert(f.end(), data.begin(), data.end());
      files.push_back({byte_form ? "byte.dro" : "v01.dro", f, {}});
    }
  }
  {  // DRO 2.0, OPL2: a code map of the registers used; delays short (n + 1 ms) and long.
    std::vector<uint8_t> map, pairs;
    const auto code = [&](uint8_t reg) {
      const auto at = std::find(map.begin(), map.end(), reg);
      if (at != map.end()) return static_cast<uint8_t>(at - map.begin());
      map.push_back(reg);
      return static_cast<uint8_t>(map.size() - 1);
    };
    for (size_t i = 0; i < note.size(); i += 3) Append(pairs, {code(note[i + 1]), note[i + 2]});
    Append(pairs, {0xF0, 199, 0xF1, 0x01, code(0xB0), 0x12, 0xF0, 9});
    std::vector<uint8_t> f = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'};
    put16(f, 2);
    put16(f, 0);
    put32(f, static_cast<uint32_t>(pairs.size() / 2));
    put32(f, 722);
    Append(f, {0, 0, 0, 0xF0, 0xF1, static_cast<uint8_t>(map.size())});
    f.insert(f.end(), map.begin(), map.end());
    f.insert(f.end(), pairs.begin(), pairs.end());
    files.push_back({"v20.dro", f, {}});
    // The same with a second chip (hardware 1): the first chip's note, and the second's an
    // octave up, through codes with bit 7 set.
    std::vector<uint8_t> dual = f;
    dual[0x14] = 1;
    std::vector<uint8_t> second;
    for (size_t i = 0; i < note.size(); i += 3) {
      const uint8_t value = note[i + 1] == 0xB0 ? 0x36 : note[i + 2];
      Append(second, {static_cast<uint8_t>(0x80 | code(note[i + 1])), value});
    }
    dual[0x19] = static_cast<uint8_t>(map.size());
    dual.insert(dual.begin() + 0x1A + static_cast<std::ptrdiff_t>(map.size()) +
                    static_cast<std::ptrdiff_t>(note.size() / 3 * 2),
                second.begin(), second.end());
    const uint32_t dual_pairs = static_cast<uint32_t>(pairs.size() / 2 + second.size() / 2);
    for (int i = 0; i < 4; ++i) dual[0x0C + i] = static_cast<uint8_t>(dual_pairs >> (8 * i));
    files.push_back({"dual.dro", dual, {}});
  }
  for (const int type : {0, 1}) {  // IMF: the note, 400 ticks, key off, 100 ticks
    std::vector<uint8_t> records;
    if (type == 0) Append(records, {0, 0, 0, 0});
    for (size_t i = 0; i < note.size(); i += 3) Append(records, {note[i + 1], note[i + 2], 0, 0});
    records[records.size() - 2] = 0x90;  // the key-on waits 400 ticks
    records[records.size() - 1] = 0x01;
    Append(records, {0xB0, 0x12, 0x64, 0x00});
    std::vector<uint8_t> f;
    if (type == 1) put16(f, static_cast<uint32_t>(records.size()));
    f.insert(f.end(), records.begin(), records.end());
    if (type == 1) Append(f, {'t', 'a', 'g', 0});
    files.push_back(
        {type == 0 ? "type0.imf" : "type1.wlf", f,
         type == 0 ? std::vector<std::string>{} : std::vector<std::string>{"--imf-rate", "700"}});
  }
  for (const Made& m : files) {
    Save(Path(m.name), m.bytes);
    std::vector<std::string> more = m.options;
    more.insert(more.end(), {"--vgm", Path("converted.vgm")});
    const auto direct = Render(Path(m.name), more);
    ASSERT_GT(direct.size(), 10000u) << m.name << last_err_;
    EXPECT_GT(Peak(direct, 0, direct.size()), 1000) << m.name;
    EXPECT_EQ(Render(Path("converted.vgm")), direct) << m.name;
  }
  // The second chip of the dual capture is heard (and kept in its conversion).
  EXPECT_NE(Render(Path("dual.dro")), Render(Path("v20.dro")));
  // Cut shorter than the log, the conversion ends where the sound does.
  const auto cut = Render(Path("v20.dro"), {"--seconds", "0.3", "--vgm", Path("cut.vgm")});
  EXPECT_EQ(cut.size(), 14400u);
  EXPECT_EQ(Render(Path("cut.vgm")), cut);
  // IMF type 1 at 700 Hz: 500 ticks are 5/7 s.
  EXPECT_EQ(Render(Path("type1.wlf"), {"--imf-rate", "700"}).size(), 48000u * 5 / 7);
  // The same capture declared OPL3 plays in stereo (the chip's pan bits read A and B while NEW is
  // clear, so both sides carry the note), and converts to an OPL3 log that plays the same.
  std::vector<uint8_t> opl3 = files[2].bytes;
  opl3[0x14] = 2;
  Save(Path("opl3.dro"), opl3);
  int channels = 0;
  const auto stereo = Render(Path("opl3.dro"), {"--vgm", Path("opl3.vgm")}, nullptr, &channels);
  EXPECT_EQ(channels, 2);
  EXPECT_GT(Peak(stereo, 0, stereo.size()), 1000);
  EXPECT_EQ(Render(Path("opl3.vgm")), stereo);
  const std::string converted = test_support::ReadText(Path("opl3.vgm"));
  ASSERT_GT(converted.size(), 0x100u);
  EXPECT_EQ(converted.substr(0x5C, 4), std::string("\x64\x7A\xDA\x00", 4));  // 14,318,180 Hz
  EXPECT_EQ(converted.substr(0x50, 4), std::string(4, '\0'));                // no YM3812
}

// Every container with every chip it can hold, and the channels each plays in: a single OPL2 in
// mono, two OPL2s left and right (mixed with --mono), an OPL3 in stereo by its pan bits, from
// either bank and as the second of two. Each case has one note, panned or placed on one side.
TEST_F(ChipLogs, EachContainerPlaysItsChipsInItsChannels) {
  // (register, value) pairs of a note on channel `channel` of a bank, and on an OPL3 NEW set and
  // the channel's pan bits (0x10 A, left; 0x20 B, right).
  const auto note_writes = [](int channel, int pan) {
    std::vector<std::pair<uint16_t, uint8_t>> w;
    const uint16_t bank = channel >= 9 ? 0x100 : 0;
    const int c = channel % 9;
    if (pan != 0) {
      w.push_back({0x105, 0x01});
      w.push_back({static_cast<uint16_t>(bank + 0xC0 + c), static_cast<uint8_t>(pan)});
    }
    const std::vector<uint8_t> note = Note(0, c, 0x44, 0x12);
    for (size_t i = 0; i < note.size(); i += 3)
      w.push_back({static_cast<uint16_t>(bank + note[i + 1]), note[i + 2]});
    return w;
  };
  const auto vgm = [&](uint32_t field, uint32_t clock, int chip, int channel, int pan) {
    std::vector<uint8_t> commands;
    const bool opl3 = field == 0x5C;
    for (const auto& [reg, value] : note_writes(channel, pan)) {
      uint8_t code = opl3 ? (reg > 0xFF ? 0x5F : 0x5E) : 0x5A;
      if (chip == 1) code = static_cast<uint8_t>(code + 0x50);
      Append(commands, {code, static_cast<uint8_t>(reg), value});
    }
    return Vgm({{field, clock}}, Cat({commands, kSecond, kEnd}));
  };
  const auto le = [](std::vector<uint8_t>& f, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // DRO 2.0: hardware 0 OPL2, 1 dual OPL2, 2 OPL3; bit 7 of a code is the second chip or bank 1.
  const auto dro2 = [&](uint8_t hardware, bool high, int channel, int pan) {
    std::vector<uint8_t> map, pairs;
    for (const auto& [reg, value] : note_writes(channel, pan)) {
      const auto index = static_cast<uint8_t>(reg & 0xFF);
      auto at = std::find(map.begin(), map.end(), index);
      if (at == map.end()) at = map.insert(map.end(), index);
      const auto code = static_cast<uint8_t>(at - map.begin());
      Append(pairs, {static_cast<uint8_t>(code | ((high || reg > 0xFF) ? 0x80 : 0)), value});
    }
    Append(pairs, {0xF1, 3});  // 1,024 ms
    std::vector<uint8_t> f = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'};
    le(f, 2, 2);
    le(f, 0, 2);
    le(f, static_cast<uint32_t>(pairs.size() / 2), 4);
    le(f, 1024, 4);
    Append(f, {hardware, 0, 0, 0xF0, 0xF1, static_cast<uint8_t>(map.size())});
    f.insert(f.end(), map.begin(), map.end());
    f.insert(f.end(), pairs.begin(), pairs.end());
    return f;
  };
  // DRO 0.1: hardware 0 OPL2, 1 OPL3, 2 dual OPL2; 0x02 / 0x03 pick the low or high chip (an
  // OPL3's bank).
  const auto dro01 = [&](uint8_t hardware, bool high, int channel, int pan) {
    std::vector<uint8_t> data;
    uint8_t picked = 0x02;
    for (const auto& [reg, value] : note_writes(channel, pan)) {
      const uint8_t want = (high || reg > 0xFF) ? 0x03 : 0x02;
      if (want != picked) data.push_back(picked = want);
      if ((reg & 0xFF) < 0x05) data.push_back(0x04);
      Append(data, {static_cast<uint8_t>(reg), value});
    }
    Append(data, {0x01, 0xFF, 0x03});  // 1,024 ms
    std::vector<uint8_t> f = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'};
    le(f, 0, 2);
    le(f, 1, 2);
    le(f, 1024, 4);
    le(f, static_cast<uint32_t>(data.size()), 4);
    le(f, hardware, 4);
    f.insert(f.end(), data.begin(), data.end());
    return f;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> options;
    int channels;
    bool left, right;  // which sides sound
  };
  const uint32_t kDual = 0x40000000u;
  const Case cases[] = {
      {"opl2.vgm", vgm(0x50, kClock, 0, 0, 0), {}, 1, true, true},
      {"dual_first.vgm", vgm(0x50, kClock | kDual, 0, 0, 0), {}, 2, true, false},
      {"dual_second.vgm", vgm(0x50, kClock | kDual, 1, 0, 0), {}, 2, false, true},
      {"dual_mono.vgm", vgm(0x50, kClock | kDual, 1, 0, 0), {"--mono"}, 1, true, true},
      {"opl3_left.vgm", vgm(0x5C, 14318180, 0, 0, 0x10), {}, 2, true, false},
      {"opl3_bank1_right.vgm", vgm(0x5C, 14318180, 0, 12, 0x20), {}, 2, false, true},
      {"opl3_second_left.vgm", vgm(0x5C, 14318180 | kDual, 1, 4, 0x10), {}, 2, true, false},
      {"opl3_mono.vgm", vgm(0x5C, 14318180, 0, 12, 0x20), {"--mono"}, 1, true, true},
      {"opl2.dro", dro2(0, false, 0, 0), {}, 1, true, true},
      {"dual_second.dro", dro2(1, true, 0, 0), {}, 2, false, true},
      {"opl3_bank1_right.dro", dro2(2, false, 12, 0x20), {}, 2, false, true},
      {"opl3_left_v01.dro", dro01(1, false, 0, 0x10), {}, 2, true, false},
      {"opl3_bank1_right_v01.dro", dro01(1, false, 12, 0x20), {}, 2, false, true},
      {"dual_second_v01.dro", dro01(2, true, 0, 0), {}, 2, false, true},
  };
  for (const Case& c : cases) {
    Save(Path(c.name), c.bytes);
    std::vector<std::string> options = c.options;
    options.push_back("--native");
    int channels = 0;
    const auto samples = Render(Path(c.name), options, nullptr, &channels);
    ASSERT_EQ(channels, c.channels) << c.name << last_err_;
    int side_peak[2] = {};
    for (size_t i = 0; i < samples.size(); ++i) {
      int& peak = side_peak[channels == 2 ? i % 2 : 0];
      peak = std::max(peak, std::abs(int{samples[i]}));
    }
    if (channels == 1) side_peak[1] = side_peak[0];
    EXPECT_EQ(side_peak[0] > 1000, c.left) << c.name << ": left peak " << side_peak[0];
    EXPECT_EQ(side_peak[1] > 1000, c.right) << c.name << ": right peak " << side_peak[1];
  }
  // Live, in stereo on the device (a second of log, which ends by itself).
  for (const char* name : {"opl3_bank1_right.vgm", "dual_second_v01.dro"}) {
    const std::string live = "SDL_AUDIODRIVER=dummy timeout -s TERM 10 " +
                             std::string(RETRACE_PLAY_PATH) + " " + Path(name) +
                             " </dev/null >/dev/null 2>" + Path("live.txt");
    EXPECT_EQ(std::system(live.c_str()), 0) << name << test_support::ReadText(Path("live.txt"));
  }
}

}  // namespace
