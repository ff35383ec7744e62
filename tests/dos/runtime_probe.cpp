// PROBE.COM: this backend's services tried out on DOS itself. Its report goes to standard output,
// one finding per line; the command tail picks how it ends:
//   (none)     returns from the main sequence: exit code 0
//   OVERFLOW   obtains heap blocks until memory is short: run-time error 203
//   BADFREE    releases a block the heap never handed out: run-time error 204
//   DIVIDE     divides by zero: run-time error 200
// Every run registers two exit hooks, which report as they run.
#include "dos/dos_calls.h"
#include "pc/pc.h"

namespace {

void Print(const char* text) {
  uint16_t length = 0;
  while (text[length]) ++length;
  DosWriteStandardOutput(text, length);
}

void PrintHex4(uint16_t value) {
  char digits[5] = {};
  for (int i = 0; i < 4; ++i) digits[i] = "0123456789ABCDEF"[(value >> (12 - 4 * i)) & 15];
  Print(digits);
}

void Report(const char* what, bool ok) {
  Print(what);
  Print(ok ? " ok\r\n" : " FAILED\r\n");
}

uint16_t CodeSegment() {
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

// --- far memory ------------------------------------------------------------------------------

uint8_t Pattern(uint16_t i) {
  return static_cast<uint8_t>(i % 251);
}

void WritePattern(FarPtr block, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) FarWriteByte(block, i, Pattern(i));
}

bool HasPattern(FarPtr block, uint16_t first, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) {
    if (FarReadByte(block, static_cast<uint16_t>(first + i)) != Pattern(i)) return false;
  }
  return true;
}

void ProbeFarMemory() {
  const FarPtr block = HeapObtain(64000);
  Report("heap block at offset 0", block.offset == 0 && block.segment != 0);

  FarWriteWord(block, 10, 0xBEEF);
  Report("word write and read", FarReadWord(block, 10) == 0xBEEF &&
                                    FarReadByte(block, 10) == 0xEF &&
                                    FarReadByte(block, 11) == 0xBE);

  FillFar(block, 64000, 0x5A);
  bool filled = true;
  for (uint16_t i = 0; i < 64000; i += 997) filled = filled && FarReadByte(block, i) == 0x5A;
  Report("fill of a whole frame", filled && FarReadByte(block, 63999) == 0x5A);

  // Runs longer than 32 KB, overlapping both ways, through offsets that are not paragraph aligned.
  WritePattern(block, 40000);
  CopyFarToFar(block, FarPtr{100, block.segment}, 40000);
  Report("overlapping copy upwards", HasPattern(block, 100, 40000));
  CopyFarToFar(FarPtr{100, block.segment}, FarPtr{3, block.segment}, 40000);
  Report("overlapping copy downwards", HasPattern(block, 3, 40000));

  static const uint8_t near_bytes[] = {1, 2, 3, 4, 5, 6, 7};
  CopyToFar(near_bytes, FarPtr{7, block.segment}, sizeof near_bytes);
  bool copied = true;
  for (uint16_t i = 0; i < sizeof near_bytes; ++i) {
    copied = copied && FarReadByte(block, static_cast<uint16_t>(7 + i)) == near_bytes[i];
  }
  Report("copy from the program's data", copied);

  HeapRelease(block, 64000);
  const FarPtr again = HeapObtain(64000);
  Report("released block handed out again", again == block);
  HeapRelease(again, 64000);
}

// --- the timer entry ---------------------------------------------------------------------------

constexpr FarPtr VectorTable = {0, 0};
constexpr FarPtr BiosData = {0, 0x40};
constexpr uint16_t BiosTickCount = 0x6C;

FarPtr saved_timer;
volatile uint16_t interrupts_seen;

// Every other interrupt goes on to the BIOS's own handler, which counts the tick and sends the
// end of interrupt; the others are acknowledged here.
void TimerBody() {
  interrupts_seen = static_cast<uint16_t>(interrupts_seen + 1);
  if (interrupts_seen & 1) {
    ChainInterrupt(saved_timer);
    return;
  }
  PortOut(0x20, 0x20);
}

void ProbeTimerEntry() {
  DisableInterrupts();
  saved_timer = {FarReadWord(VectorTable, 0x20), FarReadWord(VectorTable, 0x22)};
  const FarPtr entry = InterruptHandlerAddress(TimerBody);
  FarWriteWord(VectorTable, 0x20, entry.offset);
  FarWriteWord(VectorTable, 0x22, entry.segment);
  const uint16_t ticks_before = FarReadWord(BiosData, BiosTickCount);
  EnableInterrupts();
  // The main line keeps values in registers across interrupts; a lost register shows here.
  uint32_t sum = 0;
  for (uint32_t i = 0; interrupts_seen < 40; ++i) sum += i ^ (sum >> 3);
  DisableInterrupts();
  const uint16_t ticks = FarReadWord(BiosData, BiosTickCount) - ticks_before;
  const uint16_t seen = interrupts_seen;
  FarWriteWord(VectorTable, 0x20, saved_timer.offset);
  FarWriteWord(VectorTable, 0x22, saved_timer.segment);
  EnableInterrupts();
  Report("timer entry returns and hands over", seen == 40 && ticks == 20);
  (void)sum;
}

// --- exit hooks and endings --------------------------------------------------------------------

FarPtr hook_before_a;
FarPtr hook_before_b;

void HookA() {
  SetExitHook(hook_before_a);
  Print("exit hook A\r\n");
}

void HookB() {
  SetExitHook(hook_before_b);
  Print("exit hook B\r\n");
}

bool TailIs(const char* word) {
  const FarPtr tail = {0x80, CodeSegment()};
  uint16_t at = 1;
  while (FarReadByte(tail, at) == ' ') ++at;
  for (const char* p = word; *p; ++p, ++at) {
    if (FarReadByte(tail, at) != static_cast<uint8_t>(*p)) return false;
  }
  return FarReadByte(tail, at) == '\r';
}

}  // namespace

// The failing calls, each in a function of its own so the report's location can be checked
// against the linker's map.
extern "C" __attribute__((noinline)) void ProbeExhaustHeap() {
  for (;;) HeapObtain(60000);
}

extern "C" __attribute__((noinline)) void ProbeReleaseForeignBlock() {
  const FarPtr block = HeapObtain(1000);
  HeapRelease(FarPtr{0, static_cast<uint16_t>(block.segment + 1)}, 1000);
}

volatile uint16_t zero;
extern "C" __attribute__((noinline)) uint16_t ProbeDivideByZero() {
  return static_cast<uint16_t>(1000 / zero);
}

void RetraceMain() {
  Print("code segment ");
  PrintHex4(CodeSegment());
  Print("\r\n");
  hook_before_a = GetExitHook();
  SetExitHook(FarProcedureAddress(HookA));
  hook_before_b = GetExitHook();
  SetExitHook(FarProcedureAddress(HookB));

  ProbeFarMemory();
  ProbeTimerEntry();

  if (TailIs("OVERFLOW")) ProbeExhaustHeap();
  if (TailIs("BADFREE")) ProbeReleaseForeignBlock();
  if (TailIs("DIVIDE")) ProbeDivideByZero();
}
