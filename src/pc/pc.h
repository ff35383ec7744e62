// The PC as the program sees it: ports, far memory, interrupts, the BIOS video service and the
// run-time environment. The program's own code uses nothing else of the machine. The virtual PC in
// this folder implements it on a modern host; another backend can implement it on a real PC.
#pragma once

#include <stddef.h>
#include <stdint.h>

// A real-mode 16:16 address: linear address = segment * 16 + offset.
struct FarPtr {
  uint16_t offset;
  uint16_t segment;
};

inline bool operator==(FarPtr a, FarPtr b) {
  return a.offset == b.offset && a.segment == b.segment;
}

// Every mutable global of the program carries this mark: the run-time start-up clears them all to
// zero, so each run of the program starts from the same state.
#define PROGRAM_STATE __attribute__((section("retrace_state")))

// --- I/O ports -------------------------------------------------------------------------------
uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);

// --- Interrupt flag (cli / sti) --------------------------------------------------------------
void DisableInterrupts();
void EnableInterrupts();

// --- Far memory ------------------------------------------------------------------------------
uint8_t FarReadByte(FarPtr base, uint16_t offset);
void FarWriteByte(FarPtr base, uint16_t offset, uint8_t value);
uint16_t FarReadWord(FarPtr base, uint16_t offset);
void FarWriteWord(FarPtr base, uint16_t offset, uint16_t value);

// --- BIOS ------------------------------------------------------------------------------------
// int 0x10, AH = 0: set video mode (AL = mode, bit 7 clear so display memory is cleared).
void BiosSetVideoMode(uint8_t mode);

// --- Run-time environment --------------------------------------------------------------------
// Obtains a heap block of `size` bytes; ends the program with run-time error 203 when memory is
// short.
FarPtr HeapObtain(uint16_t size);
// Releases a block obtained with the same size; run-time error 204 for an address the heap cannot
// have handed out.
void HeapRelease(FarPtr block, uint16_t size);

// Byte copy, correct for overlapping runs, and byte fill.
void CopyToFar(const uint8_t* source, FarPtr destination, uint16_t count);
void CopyFarToFar(FarPtr source, FarPtr destination, uint16_t count);
void FillFar(FarPtr destination, uint16_t count, uint8_t value);

// The one current exit hook registration (a far procedure address, or 0:0 for none).
FarPtr GetExitHook();
void SetExitHook(FarPtr hook);

// Ends the program with an exit code: exit hooks, standard files closed, saved vectors back, the
// process ends. Never returns.
[[noreturn]] void ProgramEnd(uint8_t exit_code);

// Far addresses of the program's own code: a procedure (an exit hook) and an interrupt handler
// (an entry that saves every register before it calls the body).
FarPtr FarProcedureAddress(void (*procedure)());
FarPtr InterruptHandlerAddress(void (*handler_body)());

// From inside an interrupt handler body: when the body returns, the interrupt goes on to the
// handler at `handler` as if it had gone there directly (every register as at entry, the return
// frame on the stack), and the body's own handler sends no end of interrupt.
void ChainInterrupt(FarPtr handler);
