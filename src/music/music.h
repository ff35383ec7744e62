// The music player's public face: install the 50 Hz clock, start a RAD 1.0 module, stop, and
// hand the timer back.
#pragma once

#include <stdint.h>

// Status of MusicStart.
constexpr uint8_t StartOk = 0;
constexpr uint8_t StartNotInstalled = 1;  // MusicInstall has not run (or MusicUninstall has)
constexpr uint8_t StartBadSignature = 2;  // bytes 0-3 are not "RAD "
constexpr uint8_t StartBadVersion = 3;    // byte 16 is not 0x10

// Takes over interrupt vector 8, runs the timer at 50 Hz and registers MusicExitHook.
void MusicInstall();
// Checks the module, locates its parts and plays it from its first order entry. The module is
// read in place for as long as it plays; it must stay where it is, unchanged.
uint8_t MusicStart(const uint8_t* module);
// Stops the sequencer and silences the chip; the clock keeps running.
void MusicStop();
// Puts vector 8 and the standard timer rate back.
void MusicUninstall();
