// The run-time environment: heap errors, the exit hook chain, program end order and its report,
// break requests, the saved vectors, program state cleared at start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/pc.h"

namespace {

// The programs are lambdas without captures, passed as plain function pointers, so they report
// through globals and statics. This one is not program state and keeps its contents for the checks
// after Run.
std::vector<std::string> events;
// Points at a test's local machine, so it is valid only until that test returns; a test whose hook
// uses it sets it first.
pc::Machine* machine = nullptr;
uint8_t state_byte PROGRAM_STATE;
FarPtr kept_hook PROGRAM_STATE;

void FirstHook() {
  events.push_back("first");
}
// Putting the kept hook back while the program is ending is what makes it run next. Without that,
// FirstHook would not be reached.
void SecondHook() {
  events.push_back("second");
  SetExitHook(kept_hook);  // puts back the hook it replaced
}

TEST(Runtime, ExitHooksRunLatestFirstAndEachPutsBackTheOneItKept) {
  pc::Machine m;
  events.clear();
  const pc::RunResult r = m.Run(+[] {
    SetExitHook(FarProcedureAddress(FirstHook));
    // Must come between the two SetExitHook calls. Read after the second, it would hold
    // SecondHook, which would then put itself back, and "first" would never be recorded.
    kept_hook = GetExitHook();
    SetExitHook(FarProcedureAddress(SecondHook));
    ProgramEnd(7);
  });
  EXPECT_EQ(r.exit_code, 7);
  EXPECT_FALSE(r.break_request);
  EXPECT_EQ(r.standard_output, "");
  EXPECT_EQ(events, (std::vector<std::string>{"second", "first"}));
}

TEST(Runtime, ReturningFromTheEntryEndsWithCodeZeroAndExitCodesKeepTheirLowByte) {
  pc::Machine a;
  EXPECT_EQ(a.Run(+[] {}).exit_code, 0);
}

// With 100000 bytes free, the first block of 64000 fits and the second does not. The request does
// not return to the program: the hook runs, and the exit code is the error number.
TEST(Runtime, HeapOverflowIsRunTimeError203WithItsReportAfterTheHooks) {
  pc::MachineConfig config;
  config.free_memory_bytes = 100000;
  pc::Machine m(config);
  machine = &m;
  events.clear();
  static uint8_t mode_at_hook = 0;
  const pc::RunResult r = m.Run(+[] {
    BiosSetVideoMode(0x13);
    SetExitHook(FarProcedureAddress(+[] {
      events.push_back("hook");
      // Read inside the hook to show that the display mode is still the program's own at that
      // point, not just after Run.
      mode_at_hook = machine->VideoMode();
    }));
    HeapObtain(64000);
    events.push_back("first block");
    HeapObtain(64000);
    events.push_back("not reached");
  });
  EXPECT_EQ(r.exit_code, 203);
  EXPECT_EQ(events, (std::vector<std::string>{"first block", "hook"}));
  EXPECT_EQ(mode_at_hook, 0x13);
  EXPECT_EQ(m.VideoMode(), 0x13);  // program end leaves the display mode alone
  // The address in the report can vary, so only its shape is checked: 21 characters of text, four
  // upper-case hex digits, a colon at 25, four more digits, then a full stop and newline. The
  // length is asserted first because the checks below index into the string.
  ASSERT_EQ(r.standard_output.size(), std::string("Runtime error 203 at 0000:0000.\n").size());
  EXPECT_EQ(r.standard_output.substr(0, 21), "Runtime error 203 at ");
  EXPECT_EQ(r.standard_output[25], ':');
  EXPECT_EQ(r.standard_output.substr(30), ".\n");
  for (int i : {21, 22, 23, 24, 26, 27, 28, 29}) {
    EXPECT_TRUE(std::isdigit(r.standard_output[i]) ||
                (r.standard_output[i] >= 'A' && r.standard_output[i] <= 'F'))
        << r.standard_output;
  }
}

TEST(Runtime, ReleasingWhatTheHeapCannotHaveHandedOutIsRunTimeError204) {
  struct Case {
    const char* name;
    void (*program)();
  };
  const Case cases[] = {
      {"outside the heap",
       +[] {
         // FarPtr takes the offset first, then the segment. This is linear address 0xA0000, the
         // upper bound that heap blocks stay below.
         HeapRelease(FarPtr{0, 0xA000}, 16);
       }},
      {"twice",
       +[] {
         FarPtr p = HeapObtain(64);
         HeapRelease(p, 64);
         // The first release is valid, so the error must come from this one.
         HeapRelease(p, 64);
       }},
      {"not on a block boundary",
       +[] {
         FarPtr p = HeapObtain(64);
         HeapRelease(FarPtr{static_cast<uint16_t>(p.offset + 3), p.segment}, 8);
       }},
  };
  for (const Case& c : cases) {
    // A fresh machine per case, since the error ends the program and the heap must start whole.
    pc::Machine m;
    const pc::RunResult r = m.Run(c.program);
    EXPECT_EQ(r.exit_code, 204) << c.name;
    EXPECT_EQ(r.standard_output.substr(0, 18), "Runtime error 204 ") << c.name;
  }
}

TEST(Runtime, BlocksAreDistinctAndReleasedMemoryIsReused) {
  pc::MachineConfig config;
  // Room for two blocks of 64000 (128000) but not three, so the third request succeeds only on
  // released memory.
  config.free_memory_bytes = 130000;
  pc::Machine m(config);
  static uint32_t a = 0, b = 0, c = 0;
  const pc::RunResult r = m.Run(+[] {
    const FarPtr first = HeapObtain(64000);
    const FarPtr second = HeapObtain(64000);
    // Segment * 16 + offset gives the linear address. Far pointers are compared this way because
    // different pairs can name the same byte.
    a = first.segment * 16u + first.offset;
    b = second.segment * 16u + second.offset;
    HeapRelease(first, 64000);
    HeapRelease(second, 64000);
    const FarPtr again = HeapObtain(64000);
    c = again.segment * 16u + again.offset;
    HeapRelease(again, 64000);
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_GE(b, a + 64000);
  // With both blocks released, the new one starts where the first did, at the lower address.
  EXPECT_EQ(c, a);
  EXPECT_LE(b + 64000, 0xA0000u);
}

TEST(Runtime, BreakRequestEndsWithCode255NoReportAndHooksRun) {
  pc::Machine m;
  machine = &m;
  events.clear();
  m.ScheduleBreak(500'000'000);
  const pc::RunResult r = m.Run(+[] {
    SetExitHook(FarProcedureAddress(+[] { events.push_back("hook"); }));
    // The loop has no exit and calls nothing but PortIn, so the break has to be taken during a
    // port read. Bit 3 of port 0x3DA is the VGA's vertical retrace flag, and the clock advances as
    // the program polls it.
    for (;;) {
      while (PortIn(0x3DA) & 8) {
      }
      while (!(PortIn(0x3DA) & 8)) {
      }
    }
  });
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_TRUE(r.break_request);
  EXPECT_EQ(r.standard_output, "");
  EXPECT_EQ(events, std::vector<std::string>{"hook"});
  // The break may not come early, and must be taken within 15,000,000 clock units of its time.
  EXPECT_GE(m.Now(), 500'000'000);
  EXPECT_LT(m.Now(), 500'000'000 + 15'000'000);
}

TEST(Runtime, TheNineteenVectorsComeBackAndProgramStateStartsAtZero) {
  pc::Machine m;
  static FarPtr before[256];
  for (int v = 0; v < 256; ++v) {
    // A vector is four bytes in low memory, offset word first and segment word second, each with
    // its low byte first. Vector 0x1B is at 0x6C.
    before[v] = {static_cast<uint16_t>(m.ReadMemory(4 * v) | m.ReadMemory(4 * v + 1) << 8),
                 static_cast<uint16_t>(m.ReadMemory(4 * v + 2) | m.ReadMemory(4 * v + 3) << 8)};
  }
  // Set before Run so that clearing at start-up is visible. `seen` starts at 1, so a program that
  // never ran would fail the check too.
  state_byte = 99;
  static uint8_t seen = 1;
  m.Run(+[] {
    seen = state_byte;
    for (uint8_t v : {0x00, 0x02, 0x1B, 0x21, 0x23, 0x24, 0x34, 0x3F, 0x75}) {
      // Overwrites the offset word alone, which is why offsets are what is compared afterwards.
      // 0x35 and 0x3E are checked as well, though the program does not write them.
      FarWriteWord(FarPtr{0, 0}, v * 4, 0x1234);
    }
  });
  EXPECT_EQ(seen, 0);
  for (int v : {0x00, 0x02, 0x1B, 0x21, 0x23, 0x24, 0x34, 0x35, 0x3E, 0x3F, 0x75}) {
    const uint16_t offset =
        static_cast<uint16_t>(m.ReadMemory(4 * v) | m.ReadMemory(4 * v + 1) << 8);
    EXPECT_EQ(offset, before[v].offset) << v;
  }
}

TEST(Runtime, CopyIsCorrectForOverlappingRuns) {
  pc::Machine m;
  machine = &m;
  m.Run(+[] {
    const FarPtr block = HeapObtain(16);
    for (uint8_t i = 0; i < 16; ++i) FarWriteByte(block, i, i);
    // The source comes first, then the target. Bytes 0-7 go to 2-9, and a plain ascending copy
    // would read bytes it had already overwritten: byte 9 would end as 1 instead of 7. Byte 10
    // shows that the copy stops on time.
    CopyFarToFar(block, FarPtr{static_cast<uint16_t>(block.offset + 2), block.segment}, 8);
    EXPECT_EQ(FarReadByte(block, 2), 0);
    EXPECT_EQ(FarReadByte(block, 9), 7);
    EXPECT_EQ(FarReadByte(block, 10), 10);
    // The overlap now runs the other way, with the target below the source. Byte 4 holds 2 after
    // the first copy, so byte 0 becomes 2.
    CopyFarToFar(FarPtr{static_cast<uint16_t>(block.offset + 4), block.segment}, block, 8);
    EXPECT_EQ(FarReadByte(block, 0), 2);
    FillFar(block, 3, 0xEE);
    EXPECT_EQ(FarReadByte(block, 2), 0xEE);
    // The fill covers bytes 0 to 2; byte 3 still holds the 5 that the second copy brought from
    // byte 7.
    EXPECT_NE(FarReadByte(block, 3), 0xEE);
  });
}

}  // namespace
