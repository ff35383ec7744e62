// The machine's observers: each On* adds a listener, told in the order added; an id takes one
// away and leaves the others; port reads reach only the listeners that asked for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/schedule.h"

namespace {

// The test hands Run a plain function, which cannot capture locals, so the function reaches the
// test's machine through this pointer; it must be set before Run.
pc::Machine* machine = nullptr;

void WriteAndReadPorts() {
  BiosSetVideoMode(0x13);
  // 0x388 selects a register and 0x389 carries its value, so each pair of port writes reaches the
  // chip listeners as one write.
  PortOut(0x388, 0x20);
  PortOut(0x389, 0x01);
  (void)PortIn(0x3DA);
  // Frames 1 and 2 are scanned out on the way to retrace 3, which leaves time to drop listeners
  // between the two chip writes.
  machine->AdvanceTo(pc::RetraceStart(3));
  PortOut(0x388, 0x40);
  PortOut(0x389, 0x10);
}

TEST(Listeners, EachIsToldInTurnAndAnIdTakesOneAwayWhenever) {
  pc::Machine m;
  machine = &m;
  std::vector<std::string> told;
  int frames_first = 0, frames_second = 0;
  const pc::ListenerId first = m.OnFrame([&](const pc::Snapshot&) {
    ++frames_first;
    told.push_back("first");
  });
  m.OnFrame([&](const pc::Snapshot&) {
    ++frames_second;
    told.push_back("second");
  });
  std::vector<pc::ChipWrite> writes_a, writes_b;
  const pc::ListenerId chip_a =
      m.OnChipWrite([&](const pc::ChipWrite& w) { writes_a.push_back(w); });
  m.OnChipWrite([&](const pc::ChipWrite& w) { writes_b.push_back(w); });
  std::vector<pc::PortEvent> with_reads, writes_only;
  m.OnPort([&](const pc::PortEvent& e) { with_reads.push_back(e); }, /*include_reads=*/true);
  m.OnPort([&](const pc::PortEvent& e) { writes_only.push_back(e); });
  std::vector<std::string> log_all, log_writes;
  m.OnLogLine([&](pc::TimeNs, const std::string& l) { log_all.push_back(l); }, true);
  m.OnLogLine([&](pc::TimeNs, const std::string& l) { log_writes.push_back(l); }, false);
  m.SetTimeWaiter([&](pc::TimeNs) {
    // Removal happens in the middle of the run, once the first frame has been told. The count then
    // stays at 1, so a later wait repeats both calls with ids already gone.
    if (frames_first == 1) {
      m.StopListening(first);
      m.StopListening(chip_a);
    }
  });
  m.Run(&WriteAndReadPorts);

  EXPECT_EQ(frames_first, 1);
  EXPECT_GE(frames_second, 2);
  ASSERT_GE(told.size(), 2u);
  EXPECT_EQ(told[0], "first");
  EXPECT_EQ(told[1], "second");
  EXPECT_EQ(writes_a.size(), 1u) << "taken away before the second write";
  EXPECT_EQ(writes_b.size(), 2u);
  for (const pc::PortEvent& e : writes_only) EXPECT_TRUE(e.is_write);
  EXPECT_EQ(with_reads.size(), writes_only.size() + 1) << "the one read of 0x3DA";
  // Both logs get the same lines except for the port read, which only the listener passing true
  // receives.
  EXPECT_EQ(log_all.size(), log_writes.size() + 1);
  m.StopListening(0);  // none: nothing happens
}

}  // namespace
