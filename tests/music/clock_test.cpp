// The player's clock and lifecycle: start statuses, the hand-over of the timer interrupt at the
// standard rate, slow-timer modules, and what every program end puts back.
#include <gtest/gtest.h>

#include "music/music.h"
#include "music/opl_voices.h"
#include "music/player_clock.h"
#include "music/player_state.h"
#include "music/sequencer.h"
#include "pc/pc.h"
#include "player_fixture.h"

namespace {

using music_test::MakeModule;
using music_test::RunProgram;

constexpr uint16_t kDivisor50Hz = 23861;
constexpr pc::TimeNs kStepNs = 1'000'000;  // well below the 20 ms between interrupts

FarPtr Vector8(const pc::Machine& machine) {
  auto word = [&](uint32_t at) {
    return static_cast<uint16_t>(machine.ReadMemory(at) | (machine.ReadMemory(at + 1) << 8));
  };
  return {word(0x20), word(0x22)};
}

// Lets time pass one interrupt at a time; calls `after` with the interrupt's number (1-based,
// counted from the call) and whether the BIOS's own handler ran for it.
void ForEachInterrupt(pc::Machine& machine, int count, std::function<void(int, bool)> after) {
  const uint64_t first = machine.TimerInterrupts();
  uint32_t bios_ticks = machine.BiosTickCount();
  pc::TimeNs now = machine.Now();
  for (int n = 1; n <= count;) {
    now += kStepNs;
    machine.AdvanceTo(now);
    const uint64_t seen = machine.TimerInterrupts() - first;
    ASSERT_LE(seen, static_cast<uint64_t>(n)) << "two interrupts inside one step";
    if (seen == static_cast<uint64_t>(n)) {
      const uint32_t ticks = machine.BiosTickCount();
      after(n, ticks != bios_ticks);
      bios_ticks = ticks;
      ++n;
    }
  }
}

TEST(MusicStart, Statuses) {
  pc::Machine machine;
  std::vector<uint8_t> statuses;
  std::vector<uint64_t> chip_writes;
  std::vector<uint8_t> playing;
  auto good = MakeModule("order 0\npattern 0\n  00 0 C-4 01\n");
  auto bad_signature = good;
  bad_signature[3] = '!';
  auto other_tail = good;
  for (int i = 4; i < 16; ++i) other_tail[i] = static_cast<uint8_t>('a' + i);
  auto bad_version = good;
  bad_version[16] = 0x11;
  RunProgram(machine, [&](pc::Machine& m) {
    auto start = [&](const std::vector<uint8_t>& module) {
      const uint64_t before = m.ChipWriteCount();
      statuses.push_back(MusicStart(module.data()));
      chip_writes.push_back(m.ChipWriteCount() - before);
      playing.push_back(Playing);
    };
    start(good);  // not installed yet
    MusicInstall();
    start(good);
    start(bad_signature);
    start(other_tail);
    start(bad_version);
    MusicStart(good.data());
    MusicUninstall();
    start(good);  // a playing tune goes on
  });
  EXPECT_EQ(statuses, (std::vector<uint8_t>{StartNotInstalled, StartOk, StartBadSignature, StartOk,
                                            StartBadVersion, StartNotInstalled}));
  // A start past the installation test silences the chip (214 writes) and initialises it (3).
  EXPECT_EQ(chip_writes, (std::vector<uint64_t>{0, 217, 217, 217, 217, 0}));
  EXPECT_EQ(playing, (std::vector<uint8_t>{0, 1, 0, 1, 0, 1}));
}

TEST(MusicStart, FindsInstrumentsAfterAnEmptyDescriptionAndTakesTheLaterOfTwoRecords) {
  auto module = MakeModule("order 0\npattern 0\n  00 0 C-4 01\n", "speed 6\ndescription \"\"");
  ASSERT_EQ(module[17], 0x86);
  ASSERT_EQ(module[18], 0);
  // Records: 1 at byte 19, 2 at 31, 17 at 43; renumber the third as a second instrument 1.
  module[43] = 1;
  const uint8_t* table1 = nullptr;
  const uint8_t* table2 = nullptr;
  const uint8_t* table17 = nullptr;
  uint8_t speed = 0, every_interrupt = 0;
  RunProgram([&](pc::Machine&) {
    MusicInstall();
    ASSERT_EQ(MusicStart(module.data()), StartOk);
    table1 = InstrumentTable[1];
    table2 = InstrumentTable[2];
    table17 = InstrumentTable[17];
    speed = Speed;
    every_interrupt = TickEveryInterrupt;
  });
  EXPECT_EQ(table1, module.data() + 44);
  EXPECT_EQ(table2, module.data() + 32);
  EXPECT_EQ(table17, nullptr);
  EXPECT_EQ(speed, 6);
  EXPECT_EQ(every_interrupt, 1);
}

TEST(PlayerClock, InstallProgramsFiftyHertzAndHandsOverEveryStandardPeriod) {
  pc::Machine machine;
  std::vector<int> handed_over;
  uint16_t divisor = 0;
  FarPtr before{}, installed{};
  uint8_t every_interrupt = 1;
  RunProgram(machine, [&](pc::Machine& m) {
    before = Vector8(m);
    MusicInstall();
    MusicInstall();  // a second install changes nothing
    divisor = m.TimerDivisor();
    installed = Vector8(m);
    every_interrupt = TickEveryInterrupt;
    ForEachInterrupt(m, 30, [&](int n, bool bios_ran) {
      if (bios_ran) handed_over.push_back(n);
    });
  });
  EXPECT_EQ(divisor, kDivisor50Hz);
  EXPECT_FALSE(installed == before);
  EXPECT_EQ(every_interrupt, 0);
  EXPECT_EQ(handed_over, (std::vector<int>{3, 6, 9, 11, 14, 17, 20, 22, 25, 28}));
}

TEST(PlayerClock, OwnEndOfInterruptOnlyWhenNotHandedOver) {
  pc::Machine machine;
  int own_eoi = 0;
  bool counting = false;
  machine.OnPort([&](const pc::PortEvent& e) {
    if (counting && e.is_write && e.port == 0x20 && e.value == 0x20) ++own_eoi;
  });
  RunProgram(machine, [&](pc::Machine& m) {
    MusicInstall();
    counting = true;
    ForEachInterrupt(m, 30, [](int, bool) {});
    counting = false;
  });
  // Writes to the controller's port by the replaced BIOS handler, if it makes any, come on top
  // of the player's 20; either way the controller must have been acknowledged for all 30.
  EXPECT_GE(own_eoi, 20);
  EXPECT_LE(own_eoi, 30);
}

TEST(PlayerClock, OrdinaryModuleTicksOnEveryInterruptSlowTimerOnTheHandedOverOnes) {
  for (bool slow : {false, true}) {
    const auto module = MakeModule("order 0\npattern 0\n  00 0 C-4 01\n",
                                   slow ? "speed 1\nslow_timer on" : "speed 1");
    pc::Machine machine;
    std::vector<int> line_after;
    std::vector<uint32_t> bios_ticks_at_key_on;
    machine.OnChipWrite([&](const pc::ChipWrite& w) {
      if (w.reg == 0xB0 && (w.value & 0x20))
        bios_ticks_at_key_on.push_back(machine.BiosTickCount());
    });
    uint32_t bios_at_start = 0;
    RunProgram(machine, [&](pc::Machine& m) {
      MusicInstall();
      ASSERT_EQ(MusicStart(module.data()), StartOk);
      bios_at_start = m.BiosTickCount();
      ForEachInterrupt(m, 30, [&](int, bool) { line_after.push_back(CurrentLine); });
    });
    if (!slow) {
      for (int n = 1; n <= 30; ++n) EXPECT_EQ(line_after[n - 1], n) << n;
      continue;
    }
    // Counted from MusicInstall: the standard period falls on interrupts 3, 6, 9, 11, ...
    const std::vector<int> expected = {0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4,  5,  5,
                                       5, 6, 6, 6, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 10};
    EXPECT_EQ(line_after, expected);
    // Line 0 is struck on interrupt 3, inside the tick that runs before the hand-over.
    ASSERT_FALSE(bios_ticks_at_key_on.empty());
    EXPECT_EQ(bios_ticks_at_key_on[0], bios_at_start);
  }
}

TEST(PlayerClock, StopKeepsTheClockRunning) {
  pc::Machine machine;
  uint16_t divisor = 0;
  FarPtr installed{}, after_stop{};
  RunProgram(machine, [&](pc::Machine& m) {
    MusicInstall();
    installed = Vector8(m);
    MusicStop();
    divisor = m.TimerDivisor();
    after_stop = Vector8(m);
  });
  EXPECT_EQ(divisor, kDivisor50Hz);
  EXPECT_TRUE(installed == after_stop);
}

// What an earlier exit hook sees when it runs after the player's.
struct EndState {
  bool ran = false;
  uint8_t key_register = 0xFF;
  FarPtr vector8{};
  uint16_t divisor = 1;
};
EndState g_end;
void EarlierExitHook() {
  pc::Machine& m = *music_test::RunningMachine();
  g_end.ran = true;
  g_end.key_register = m.OplRegister(0xB0);
  g_end.vector8 = Vector8(m);
  g_end.divisor = m.TimerDivisor();
}

enum class Ending { kNormal, kRunTimeError, kBreak };

TEST(MusicExitHook, EveryProgramEndSilencesThenRestoresVectorThenTimer) {
  for (Ending ending : {Ending::kNormal, Ending::kRunTimeError, Ending::kBreak}) {
    static std::vector<uint8_t> module;
    module = MakeModule("order 0\npattern 0\n  00 0 C-4 01\n");
    pc::MachineConfig config;
    config.free_memory_bytes = 1000;
    pc::Machine machine(config);
    if (ending == Ending::kBreak) machine.ScheduleBreak(500'000'000);
    g_end = {};
    FarPtr original{};
    // Events after the program body, in order: chip data writes, and timer writes with the
    // vector 8 seen at that moment.
    bool ending_now = false;
    struct Event {
      uint16_t port;
      uint8_t value;
      FarPtr vector8;
    };
    std::vector<Event> events;
    machine.OnPort([&](const pc::PortEvent& e) {
      if (!ending_now || !e.is_write) return;
      if (e.port == 0x389 || e.port == 0x43 || e.port == 0x40)
        events.push_back({e.port, e.value, Vector8(machine)});
    });
    static Ending current;
    current = ending;
    static bool* ending_flag;
    ending_flag = &ending_now;
    const pc::RunResult result = RunProgram(machine, [&](pc::Machine& m) {
      original = Vector8(m);
      SetExitHook(FarProcedureAddress(EarlierExitHook));
      MusicInstall();
      ASSERT_EQ(MusicStart(module.data()), StartOk);
      m.AdvanceTo(100'000'000);  // the note is sounding
      ASSERT_NE(m.OplRegister(0xB0) & 0x20, 0);
      *ending_flag = true;
      if (current == Ending::kRunTimeError) HeapObtain(64000);
      if (current == Ending::kBreak) m.AdvanceTo(1'000'000'000);
    });
    const int expected_code = ending == Ending::kNormal ? 0 : ending == Ending::kBreak ? 255 : 203;
    EXPECT_EQ(result.exit_code, expected_code);
    EXPECT_TRUE(g_end.ran);
    EXPECT_EQ(g_end.key_register, 0);
    EXPECT_TRUE(g_end.vector8 == original);
    EXPECT_EQ(g_end.divisor, 0);  // 65,536
    // 214 silencing writes, then the timer's three writes with vector 8 already back.
    ASSERT_EQ(events.size(), 217u) << int(ending);
    for (size_t i = 0; i < 214; ++i) EXPECT_EQ(events[i].port, 0x389);
    EXPECT_EQ(events[214].port, 0x43);
    EXPECT_EQ(events[214].value, 0x36);
    EXPECT_TRUE(events[214].vector8 == original);
    EXPECT_EQ(events[215].value, 0);
    EXPECT_EQ(events[216].value, 0);
  }
}

}  // namespace
