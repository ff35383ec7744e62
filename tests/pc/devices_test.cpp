// The devices: VGA mode and DAC, frame snapshots, the keyboard port and the BIOS queue, the FM
// chip's ports and timeline.
#include <gtest/gtest.h>

#include <vector>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/schedule.h"

namespace {

pc::Machine* machine = nullptr;

TEST(Vga, ModeSetClearsDisplayMemoryAndTheDacAutoIncrements) {
  pc::Machine m;
  machine = &m;
  m.Run(+[] {
    FarWriteByte(FarPtr{0, 0xA000}, 100, 7);
    BiosSetVideoMode(0x13);
    EXPECT_EQ(FarReadByte(FarPtr{0, 0xA000}, 100), 0);
    PortOut(0x3C8, 254);
    for (uint8_t v : {1, 2, 3, 4, 5, 6, 0x7F, 8, 9}) PortOut(0x3C9, v);
  });
  const uint8_t* dac = m.Palette();
  EXPECT_EQ(dac[254 * 3 + 0], 1);
  EXPECT_EQ(dac[255 * 3 + 2], 6);
  EXPECT_EQ(dac[0 * 3 + 0], 0x3F);  // the index wraps to 0; components keep 6 bits
  EXPECT_EQ(dac[0 * 3 + 2], 9);
  EXPECT_EQ(m.VideoMode(), 0x13);
}

TEST(Vga, EachFrameIsTakenAsItsScanOutBegins) {
  pc::Machine m;
  machine = &m;
  static std::vector<pc::Snapshot> frames;
  frames.clear();
  m.OnFrame([](const pc::Snapshot& s) { frames.push_back(s); });
  m.Run(+[] {
    BiosSetVideoMode(0x13);
    for (uint8_t i = 1; i <= 3; ++i) {
      FarWriteByte(FarPtr{0, 0xA000}, 0, i);  // drawn right after retrace i - 1 began
      PortOut(0x3C8, i);
      PortOut(0x3C9, 10 * i);
      PortOut(0x3C9, 0);
      PortOut(0x3C9, 0);
      while (PortIn(0x3DA) & 8) {
      }
      while (!(PortIn(0x3DA) & 8)) {
      }
    }
    machine->AdvanceTo(pc::RetraceStart(4));
  });
  ASSERT_EQ(frames.size(), 3u);
  for (int k = 1; k <= 3; ++k) {
    const pc::Snapshot& s = frames[k - 1];
    EXPECT_EQ(s.retrace, static_cast<uint64_t>(k));
    EXPECT_EQ(s.time_ns, pc::ScanOutStart(k));
    EXPECT_EQ(s.video_mode, 0x13);
    // Frame k shows what the program drew after retrace k began.
    EXPECT_EQ(s.pixels[0], k + 1 <= 3 ? k + 1 : 3) << k;
  }
  EXPECT_EQ(frames[0].palette[2][0], 20);
}

TEST(Keyboard, PortHoldsTheLatestScanCodeAndTheBiosQueuesKeystrokes) {
  pc::Machine m;
  machine = &m;
  m.ScheduleKey(100'000'000, 0x01);  // Escape down
  m.ScheduleKey(150'000'000, 0x01);  // auto-repeat
  m.ScheduleKey(200'000'000, 0x81);  // release
  m.ScheduleKey(300'000'000, 0x01);
  m.ScheduleKey(400'000'000, 0x1E);  // 'a' down: Escape is no longer the latest event
  static std::vector<uint8_t> seen;
  seen.clear();
  m.Run(+[] {
    for (pc::TimeNs t :
         {50'000'000, 120'000'000, 180'000'000, 250'000'000, 350'000'000, 450'000'000}) {
      machine->AdvanceTo(t);
      seen.push_back(PortIn(0x60));
    }
  });
  EXPECT_EQ(seen, (std::vector<uint8_t>{0x00, 0x01, 0x01, 0x81, 0x01, 0x1E}));
  EXPECT_EQ(m.KeyboardQueueLength(), 4);  // three Escapes (one a repeat) and the 'a'
}

TEST(Keyboard, AKeyPostedWhileTheClockWaitsArrivesWhereTheWaiterCutsTheWaitShort) {
  pc::Machine m;
  machine = &m;
  constexpr pc::TimeNs kCutAt = 10'000'123;
  bool posted = false;
  pc::TimeNs seen_at = -1;
  int queued = -1;
  m.SetTimeWaiterCutShortByInput([&](pc::TimeNs next) {
    if (!posted && next > kCutAt) {
      posted = true;
      m.PostKey(0x1E);
      return kCutAt;
    }
    if (posted && seen_at < 0) {
      seen_at = m.Now();
      queued = m.KeyboardQueueLength();
    }
    return next;
  });
  static uint8_t port = 0;
  m.Run(+[] {
    machine->AdvanceTo(100'000'000);
    port = PortIn(0x60);
  });
  EXPECT_EQ(seen_at, kCutAt) << "the clock stops where the waiter said";
  EXPECT_EQ(queued, 1) << "and the key reached the BIOS there";
  EXPECT_EQ(port, 0x1E);
}

TEST(Opl, EachAccessTakesAMicrosecondOfChipTimeAndKeyOffAndOnLandInDifferentSamples) {
  pc::Machine m;
  machine = &m;
  static std::vector<pc::ChipWrite> writes;
  writes.clear();
  m.OnChipWrite([](const pc::ChipWrite& w) { writes.push_back(w); });
  static uint8_t status = 0;
  m.Run(+[] {
    auto write = [](uint8_t reg, uint8_t value) {
      PortOut(0x388, reg);
      for (int i = 0; i < 6; ++i) PortIn(0x388);
      PortOut(0x389, value);
      for (int i = 0; i < 22; ++i) status = PortIn(0x388);
    };
    write(0xB0, 0x11);  // key off
    write(0xB0, 0x31);  // key on
    machine->AdvanceTo(1'000'000);
    write(0xA0, 0x44);
  });
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].time_ns, 7'000);  // select, six reads, then the data write
  EXPECT_EQ(writes[1].time_ns, 37'000);
  EXPECT_NE(pc::OplSampleAtOrAfter(writes[0].time_ns), pc::OplSampleAtOrAfter(writes[1].time_ns));
  EXPECT_EQ(writes[2].time_ns, 1'007'000);  // a new burst starts at the current moment
  EXPECT_EQ(m.OplRegister(0xB0), 0x31);
  EXPECT_EQ(m.OplRegister(0xA0), 0x44);
  EXPECT_EQ(status, 0x06);  // an idle YM3812
}

TEST(Opl, StatusReadsShowTheTimerFlagsAtTheirTime) {
  pc::Machine m;
  machine = &m;
  static std::vector<uint8_t> status;
  status.clear();
  m.Run(+[] {
    auto write = [](uint8_t reg, uint8_t value) {
      PortOut(0x388, reg);
      PortOut(0x389, value);
    };
    write(0x02, 0xFF);  // timer 1 preset: overflows every 4 samples (80.5 us)
    write(0x04, 0x80);  // clear the flags
    write(0x04, 0x01);  // start timer 1
    status.push_back(PortIn(0x388));
    machine->AdvanceTo(1'000'000);  // far past one period
    status.push_back(PortIn(0x388));
    write(0x04, 0x80);  // flags cleared again
    status.push_back(PortIn(0x388));
  });
  EXPECT_EQ(status, (std::vector<uint8_t>{0x06, 0xC6, 0x06}));
}

TEST(Bus, UnassignedPortsReadFFAndIgnoreWrites) {
  pc::Machine m;
  static uint8_t v = 0;
  m.Run(+[] {
    PortOut(0x2F8, 0x12);
    v = PortIn(0x2F8);
  });
  EXPECT_EQ(v, 0xFF);
}

}  // namespace
