// Runs test code as a program on a fresh virtual PC, and builds modules from the notation.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "formats/radtext/modtext.h"
#include "pc/machine.h"

namespace music_test {

inline std::function<void(pc::Machine&)>& ProgramBody() {
  static std::function<void(pc::Machine&)> body;
  return body;
}
inline pc::Machine*& RunningMachine() {
  static pc::Machine* machine = nullptr;
  return machine;
}

// Runs `body` as the program (exit hooks run at its end) on `machine`.
inline pc::RunResult RunProgram(pc::Machine& machine, std::function<void(pc::Machine&)> body) {
  ProgramBody() = std::move(body);
  RunningMachine() = &machine;
  pc::RunResult result = machine.Run(+[] { ProgramBody()(*RunningMachine()); });
  ProgramBody() = nullptr;
  RunningMachine() = nullptr;
  return result;
}

inline pc::RunResult RunProgram(std::function<void(pc::Machine&)> body) {
  pc::Machine machine;
  return RunProgram(machine, std::move(body));
}

// The instruments the fixture modules use: 1 an ordinary voice with key scale level bits set on
// its carrier, 2 a percussive voice (instant attack, fast decay), 17 one whose number needs the
// note byte's high bit.
inline const char* kFixtureInstruments = R"(
instrument 1 voice
  hex 21 31 4A 10 F2 E3 45 56 0B 01 02
instrument 2 hit
  carrier   mult=1 ar=15 dr=8 sl=15 rr=6
  modulator mult=1 tl=63 ar=15 dr=8 sl=15 rr=6
  channel   connection=fm
instrument 17 high number
  hex 01 02 03 04 05 06 07 08 09 0A 0B
)";

// A module from a header line (speed and so on) and the rest of the notation.
inline std::vector<uint8_t> MakeModule(const std::string& body,
                                       const std::string& header = "speed 6") {
  return formats::radtext::EncodeModuleText(header + "\n" + kFixtureInstruments + body, "fixture")
      .bytes;
}

struct RegisterWrite {
  uint8_t reg;
  uint8_t value;
  bool operator==(const RegisterWrite&) const = default;
};

inline std::vector<RegisterWrite> Registers(const std::vector<pc::ChipWrite>& writes) {
  std::vector<RegisterWrite> out;
  for (const auto& w : writes) out.push_back({w.reg, w.value});
  return out;
}

inline void PrintTo(const RegisterWrite& w, std::ostream* os) {
  char text[24];
  std::snprintf(text, sizeof text, "{0x%02X, 0x%02X}", w.reg, w.value);
  *os << text;
}

}  // namespace music_test
