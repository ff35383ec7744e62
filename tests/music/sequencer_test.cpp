// The sequencer: line timing, every effect, pattern breaks, the order list's jumps and wrap.
#include <gtest/gtest.h>

#include "music/music.h"
#include "music/opl_voices.h"
#include "music/player_state.h"
#include "music/sequencer.h"
#include "player_fixture.h"

namespace {

using music_test::MakeModule;
using music_test::RunProgram;

// Starts `module` and runs `ticks` sequencer ticks, calling `after_tick` after each (1-based).
void Play(const std::vector<uint8_t>& module, int ticks, std::function<void(int)> after_tick,
          pc::Machine* machine = nullptr) {
  // Capturing by reference is sound because RunProgram returns only after the body has run. A
  // failed ASSERT_EQ in here leaves just this lambda: no ticks run, and the calling test goes on
  // to its own checks with its initial values.
  auto body = [&](pc::Machine&) {
    MusicInstall();
    ASSERT_EQ(MusicStart(module.data()), StartOk);
    for (int tick = 1; tick <= ticks; ++tick) {
      MusicTick();
      after_tick(tick);
    }
  };
  // A test passes its own machine when it needs a write hook on it or its write count; otherwise a
  // fresh one is used.
  if (machine) {
    RunProgram(*machine, body);
  } else {
    RunProgram(body);
  }
}

// The low six bits of the level are an attenuation, 0 being loudest, and the top two are key scale
// level, which the mask drops. A level of 0x6B masks to 43 and gives volume 20.
uint8_t Volume(uint8_t channel) {
  return 63 - (ChannelState[channel].CarrierLevel & 63);
}
// Bit 5 of the chip's B0-B8 registers is key-on; FreqHigh holds the same layout.
bool KeyedOn(uint8_t channel) {
  return (ChannelState[channel].FreqHigh & 0x20) != 0;
}
// PitchValue of a note name, as the tests write them.
uint16_t PitchOf(const char* name) {
  // Pitch counts F-number steps across octaves, with 344 to an octave, so C-5 lies 344 above C-4.
  // Notes are numbered from 1, hence the table index of note - 1.
  uint8_t note = 0, octave = 0;
  EXPECT_TRUE(formats::radtext::ParseNoteName(name, note, octave));
  return static_cast<uint16_t>(octave * 344 + NoteFNumbers[note - 1] - 342);
}

// CurrentLine already names the next line once a line has been played, so it reads 1 after tick 1
// and changes again on ticks 7 and 13.
TEST(Sequencer, LinesComeOnTicks1And7And13AtSpeed6) {
  const auto module = MakeModule(R"(
order 0
pattern 0
  00 0 C-4 01
  01 1 D-4 01
  02 2 E-4 01
)");
  std::vector<int> line_after;
  bool keyed_at_once = false;
  Play(module, 13, [&](int tick) {
    line_after.push_back(CurrentLine);
    if (tick == 1) keyed_at_once = KeyedOn(0) && !KeyedOn(1);
  });
  EXPECT_TRUE(keyed_at_once);
  const std::vector<int> expected = {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3};
  EXPECT_EQ(line_after, expected);
}

TEST(Sequencer, PortamentoDownLowersSixPerLineAndStopsWithTheLine) {
  const auto module = MakeModule(R"(
order 0
pattern 0
  00 0 A-4 01 2 01
  01 0 ... .. 2 01
  03 1 C-4 01
)");
  std::vector<uint16_t> pitch_at_line_end;
  Play(module, 24, [&](int tick) {
    if (tick % 6 == 0) pitch_at_line_end.push_back(GetPitch(0));
  });
  const uint16_t a4 = PitchOf("A-4");
  const std::vector<uint16_t> expected = {
      static_cast<uint16_t>(a4 - 6), static_cast<uint16_t>(a4 - 12), static_cast<uint16_t>(a4 - 12),
      static_cast<uint16_t>(a4 - 12)};
  EXPECT_EQ(pitch_at_line_end, expected);
}

// Six ticks of 3 make 18, which counts the line tick that strikes the note.
TEST(Sequencer, PortamentoUpRaisesByItsParameterEveryTick) {
  const auto module = MakeModule("order 0\npattern 0\n  00 0 A-4 01 1 03\n");
  uint16_t pitch = 0;
  Play(module, 6, [&](int) { pitch = GetPitch(0); });
  EXPECT_EQ(pitch, PitchOf("A-4") + 18);
}

TEST(Sequencer, TonePortamentoSlidesWithoutStrikingAndStopsExactlyOnTarget) {
  // C-5 to E-5 is 90 steps; at 7 a tick the 13th step would pass the target.
  const auto module = MakeModule(R"(
order 0
pattern 0
  00 0 C-5 01
  01 0 E-5 .. 3 07
  02 0 ... .. 3 00
  03 0 ... .. 3 00
)");
  std::vector<uint16_t> pitch;
  std::vector<uint8_t> active;
  Play(module, 24, [&](int) {
    pitch.push_back(GetPitch(0));
    active.push_back(ChannelState[0].PortaActive);
  });
  const uint16_t c5 = PitchOf("C-5"), e5 = PitchOf("E-5");
  // The step counts below hold only for this distance, so the test stops here if the note table
  // gives another.
  ASSERT_EQ(e5 - c5, 90);
  EXPECT_EQ(pitch[6], c5 + 7);  // tick 7, the line tick: the note was not struck
  EXPECT_EQ(pitch[17], c5 + 84);
  EXPECT_EQ(pitch[18], e5);  // tick 19: target reached, not passed
  EXPECT_EQ(active[18], 0);
  for (size_t i = 18; i < pitch.size(); ++i) EXPECT_EQ(pitch[i], e5) << i;
  for (size_t i = 0; i < 18; ++i) EXPECT_LT(pitch[i], e5) << i;
}

// Parameter 0 means the speed set before, and none has been set since the start, so the slide
// moves by nothing. The E-5 is a target, not a strike, so C-5 remains.
TEST(Sequencer, TonePortamentoWithParameterZeroAndNoSpeedEverSetStaysPut) {
  const auto module = MakeModule(R"(
order 0
pattern 0
  00 0 C-5 01
  01 0 E-5 .. 3 00
)");
  uint16_t pitch = 0;
  Play(module, 12, [&](int) { pitch = GetPitch(0); });
  EXPECT_EQ(pitch, PitchOf("C-5"));
}

// By tick 12 the slide has covered 42 of its 90 steps, so E-5 is still pending. Tick 13 strikes
// D-5, moves it 7 towards E-5 and lowers the volume by 3, all in the one tick.
TEST(Sequencer, EffectFiveStrikesThenSlidesToTheOldTargetWhileTheVolumeFalls) {
  const auto module = MakeModule(R"(
order 0
pattern 0
  00 0 C-5 01
  01 0 E-5 .. 3 07
  02 0 D-5 02 5 03
)");
  uint16_t pitch = 0;
  uint8_t volume = 0;
  Play(module, 13, [&](int) {
    pitch = GetPitch(0);
    volume = Volume(0);
  });
  EXPECT_EQ(pitch, PitchOf("D-5") + 7);
  EXPECT_EQ(volume, 63 - 3);  // instrument 2's carrier is at full volume
}

TEST(Sequencer, VolumeSlidesStopAtTheirLimits) {
  struct Case {
    const char* start_volume;
    const char* parameter;
    uint8_t after_one_line;
  };
  // Parameters below 50 lower the volume by that much a tick, and those from 50 up raise it by the
  // excess over 50. Over six ticks, 40 with 52 gains 12 and ends at 52, 40 with 10 would lose 60
  // and stops at 0, and 50 changes nothing.
  const Case cases[] = {{"03", "05", 0}, {"62", "55", 63}, {"62", "50", 62}, {"40", "00", 40},
                        {"40", "10", 0}, {"10", "60", 63}, {"40", "52", 52}};
  for (const Case& c : cases) {
    const auto module = MakeModule(std::string("order 0\npattern 0\n  00 0 C-4 01 C ") +
                                   c.start_volume + "\n  01 0 ... .. A " + c.parameter + "\n");
    uint8_t volume = 0;
    Play(module, 12, [&](int) { volume = Volume(0); });
    EXPECT_EQ(volume, c.after_one_line) << c.start_volume << " A " << c.parameter;
  }
}

TEST(Sequencer, SetSpeedActsOnTheLineThatCarriesIt) {
  const auto module = MakeModule("order 0\npattern 0\n  00 0 ... .. F 03\n");
  std::vector<int> line_after;
  Play(module, 7, [&](int) { line_after.push_back(CurrentLine); });
  const std::vector<int> expected = {1, 1, 1, 2, 2, 2, 3};
  EXPECT_EQ(line_after, expected);
}

TEST(Sequencer, KeyOffRecords) {
  // Note 15 with a tone portamento does nothing at all; with another effect it keys off, loads
  // the instrument and runs the effect.
  const auto module = MakeModule(R"(
order 0
pattern 0
  00 0 C-4 01
  00 1 C-4 01
  01 0 --- 02 3 05
  01 1 --- 02 C 20
)");
  pc::Machine machine;
  std::vector<pc::ChipWrite> writes;
  bool recording = false;
  machine.OnChipWrite([&](const pc::ChipWrite& w) {
    if (recording) writes.push_back(w);
  });
  // Each flag starts at the opposite of its expected value, so the test fails if tick 7 is never
  // reached.
  bool channel0_keyed = false, channel1_keyed = true;
  uint8_t channel1_volume = 0;
  Play(
      module, 7,
      [&](int tick) {
        // This runs after the tick, so setting it at tick 6 records the writes of tick 7, and the
        // next call turns it off again.
        recording = tick == 6;
        if (tick == 7) {
          channel0_keyed = KeyedOn(0);
          channel1_keyed = KeyedOn(1);
          channel1_volume = Volume(1);
        }
      },
      &machine);
  EXPECT_TRUE(channel0_keyed);
  EXPECT_FALSE(channel1_keyed);
  EXPECT_EQ(channel1_volume, 20);
  // Channel 1: key off, instrument 2's 11 registers, the volume; nothing for channel 0.
  ASSERT_EQ(writes.size(), 13u);
  // Write 0 is channel 1's key register, writes 1 to 11 are the instrument ending with 0xC1, and
  // the last is the carrier level, 0x44. The volume must follow the instrument, whose own level
  // would otherwise replace it.
  EXPECT_EQ(writes[0].reg, 0xB1);
  EXPECT_EQ(writes[11].reg, 0xC1);
  EXPECT_EQ(writes[12].reg, 0x44);
  EXPECT_EQ(writes[12].value, 63 - 20);
}

TEST(Sequencer, AnEffectOnlyRecordChangesNoInstrument) {
  // Encodes directly instead of through MakeModule because the test needs the pattern's offset as
  // well as the bytes.
  auto encoded = formats::radtext::EncodeModuleText(std::string("speed 6\n") +
                                                    music_test::kFixtureInstruments +
                                                    "order 0\npattern 0\n  00 0 ... .. C 20\n");
  // Instrument bits in the instrument/effect byte of a record whose note byte is 0.
  encoded.bytes[encoded.patterns[0].offset + 3] |= 0x20;
  pc::Machine machine;
  std::vector<pc::ChipWrite> writes;
  bool recording = false;
  machine.OnChipWrite([&](const pc::ChipWrite& w) {
    if (recording) writes.push_back(w);
  });
  RunProgram(machine, [&](pc::Machine&) {
    MusicInstall();
    MusicStart(encoded.bytes.data());
    // Recording starts after MusicStart so that its own chip writes are not counted.
    recording = true;
    MusicTick();
    recording = false;
  });
  // The single write is channel 0's carrier level; loading an instrument would have added 11 more.
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].reg, 0x43);
  EXPECT_EQ(writes[0].value, 63 - 20);
}

TEST(Sequencer, SpeedZeroMakesALineLast256Ticks) {
  const auto module = MakeModule("order 0\npattern 0\n  00 0 C-4 01\n", "speed 0");
  std::vector<int> line_after(300);
  Play(module, 300, [&](int tick) { line_after[tick - 1] = CurrentLine; });
  EXPECT_EQ(line_after[0], 1);
  EXPECT_EQ(line_after[255], 1);  // tick 256
  EXPECT_EQ(line_after[256], 2);  // tick 257
}

// At speed 6 the line after a break comes on tick 8, not tick 7, so the breaking line lasts 7
// ticks.
TEST(Sequencer, BreakLineLastsOneTickLonger) {
  const auto module = MakeModule(R"(
order 0 1
pattern 0
  00 0 ... .. D 00
pattern 1
  00 1 D-4 01
)");
  std::vector<bool> keyed;
  Play(module, 8, [&](int) { keyed.push_back(KeyedOn(1)); });
  EXPECT_EQ(keyed, (std::vector<bool>{false, false, false, false, false, false, false, true}));
}

// The extra tick of a break is added to the speed as it stands, 0, so the line lasts 1 tick and
// not 257.
TEST(Sequencer, BreakUnderSpeedZeroPlaysTheNextLineOnTheNextTick) {
  const auto module = MakeModule(R"(
order 0 1
pattern 0
  00 0 ... .. D 02
pattern 1
  02 1 D-4 01
)",
                                 "speed 0");
  std::vector<bool> keyed;
  Play(module, 2, [&](int) { keyed.push_back(KeyedOn(1)); });
  EXPECT_EQ(keyed, (std::vector<bool>{false, true}));
}

TEST(Sequencer, BreakParameterDecidesWhetherTheLineGoesOn) {
  for (const char* parameter : {"64", "03"}) {
    const auto module = MakeModule(std::string("order 0\npattern 0\n  00 0 ... .. D ") + parameter +
                                   "\n  00 1 D-4 01\n");
    bool later_record_played = false;
    int line = -1;
    Play(module, 1, [&](int) {
      later_record_played = KeyedOn(1);
      line = CurrentLine;
    });
    const bool ignored = std::string(parameter) == "64";
    EXPECT_EQ(later_record_played, ignored) << parameter;
    EXPECT_EQ(line, ignored ? 1 : 3) << parameter;
  }
}

// Tick 7 still belongs to the breaking line, hence the check that channel 2 is silent at index 6.
TEST(Sequencer, BreakSkipsToTheTargetLineOfTheNextPattern) {
  const auto module = MakeModule(R"(
order 0 1
pattern 0
  00 0 ... .. D 04
pattern 1
  01 1 D-4 01
  04 2 E-4 01
  06 3 F-4 01
)");
  std::vector<bool> keyed1, keyed2;
  Play(module, 8, [&](int) {
    keyed1.push_back(KeyedOn(1));
    keyed2.push_back(KeyedOn(2));
  });
  EXPECT_FALSE(keyed1.back());  // line 1 was skipped
  EXPECT_FALSE(keyed2[6]);
  EXPECT_TRUE(keyed2[7]);  // tick 8 plays line 4
}

TEST(Sequencer, BreakPastTheLastRecordLeavesThePatternSilent) {
  const auto module = MakeModule(R"(
order 0 1
pattern 0
  00 0 ... .. D 10
pattern 1
  01 1 D-4 01
  04 2 E-4 01
)");
  bool pointer_none = false;
  uint16_t order = 0;
  Play(module, 1, [&](int) {
    pointer_none = PatternPointer == nullptr;
    order = OrderPosition;
  });
  EXPECT_TRUE(pointer_none);
  EXPECT_EQ(order, 1);
}

TEST(Sequencer, BreakOnTheLastEntryWrapsToTheFirst) {
  const auto module = MakeModule(R"(
order 1 0
pattern 0
  00 0 ... .. D 00
pattern 1
  00 1 D-4 01
)");
  std::vector<uint16_t> order;
  // Pattern 1 (entry 0) runs 64 lines, then pattern 0 breaks on its line tick.
  Play(module, 64 * 6 + 1, [&](int) { order.push_back(OrderPosition); });
  // Tick 384 ends pattern 1 and the position already shows entry 1; the break on tick 385 goes
  // from that last entry back to 0.
  EXPECT_EQ(order[64 * 6 - 1], 1);
  EXPECT_EQ(order[64 * 6], 0);
}

TEST(Sequencer, OrderListFollowsJumpsAndWraps) {
  // Entries: 0 pattern 0, 1 pattern 1, 2 jump to entry 1. After pattern 0 the order repeats
  // pattern 1 for ever.
  const auto module = MakeModule(R"(
order 0 1 >1
pattern 0
  00 0 C-4 01
pattern 1
  00 0 D-4 01
)");
  std::vector<uint16_t> order_at_pattern_start;
  // Sampled on the last tick of each pattern, when the position already names the entry to play
  // next. The jump entry itself is never seen there: after entry 1 the position reads 1, not 2.
  Play(module, 4 * 64 * 6, [&](int tick) {
    if (tick % (64 * 6) == 0) order_at_pattern_start.push_back(OrderPosition);
  });
  EXPECT_EQ(order_at_pattern_start, (std::vector<uint16_t>{1, 1, 1, 1}));

  const auto plain = MakeModule("order 0 1\npattern 0\n  00 0 C-4 01\npattern 1\n  00 0 D-4 01\n");
  order_at_pattern_start.clear();
  Play(plain, 3 * 64 * 6, [&](int tick) {
    if (tick % (64 * 6) == 0) order_at_pattern_start.push_back(OrderPosition);
  });
  EXPECT_EQ(order_at_pattern_start, (std::vector<uint16_t>{1, 0, 1}));
}

TEST(Sequencer, LinesAfterTheLastRecordAreSilentUpToLine63) {
  const auto module = MakeModule(R"(
order 0 1
pattern 0
  00 0 C-4 01
  02 0 --- ..
pattern 1
  00 1 D-4 01
)");
  pc::Machine machine;
  uint64_t writes_before = 0, writes_after = 0;
  bool next_pattern_played = false;
  Play(
      module, 64 * 6 + 1,
      [&](int tick) {
        if (tick == 13) writes_before = music_test::RunningMachine()->ChipWriteCount();
        if (tick == 64 * 6) writes_after = music_test::RunningMachine()->ChipWriteCount();
        if (tick == 64 * 6 + 1) next_pattern_played = KeyedOn(1);
      },
      &machine);
  // Both counts start at 0 and would also match if no tick had run; the check on the next pattern
  // rules that out.
  EXPECT_EQ(writes_before, writes_after);
  EXPECT_TRUE(next_pattern_played);
}

}  // namespace
