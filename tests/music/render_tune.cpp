// render_tune: plays the built-in tune on the virtual PC and writes the chip's output as a WAV
// file, for listening and for spectrograms.
//
//   render_tune OUT.wav [SECONDS [MODULE.radtext]]
//
// With a module text it plays that module instead, for auditioning instruments and patterns.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <iterator>
#include <string>

#include "assets/assets.h"
#include "formats/radtext/modtext.h"
#include "music/music.h"
#include "pc/machine.h"
#include "pc/schedule.h"

namespace {

// Machine::Run takes a plain function pointer, so the lambda in main cannot capture. The machine,
// length and module reach it through these globals, and the samples come back the same way.
pc::Machine* g_machine = nullptr;
// One pass of the built-in tune: 2,304 ticks at 50 per second make 46.08 s.
double g_seconds = 46.08;
std::vector<int16_t> g_samples;
std::vector<uint8_t> g_module;

// Shifts the bytes out lowest first, as WAV requires, whatever the host's own byte order.
void Put32(std::ofstream& out, uint32_t v) {
  const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  out.write(b, 4);
}
void Put16(std::ofstream& out, uint16_t v) {
  const char b[2] = {char(v), char(v >> 8)};
  out.write(b, 2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: render_tune OUT.wav [SECONDS [MODULE.radtext]]\n");
    return 2;
  }
  if (argc > 2) g_seconds = std::atof(argv[2]);
  if (argc > 3) {
    std::ifstream in(argv[3]);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
      g_module = formats::radtext::EncodeModuleText(text, argv[3]).bytes;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s", error.what());
      return 1;
    }
  }
  pc::Machine machine;
  g_machine = &machine;
  machine.Run(+[] {
    MusicInstall();
    MusicStart(g_module.empty() ? Tune : g_module.data());
    const pc::TimeNs end = static_cast<pc::TimeNs>(g_seconds * 1e9);
    // Steps of 100 ms, the last cut short at `end`: 46.08 s gives 460 full steps and one of 80 ms.
    // The machine advances first, so the player's register writes up to `next` exist before that
    // stretch is rendered.
    for (pc::TimeNs t = 0; t < end; t += 100'000'000) {
      const pc::TimeNs next = t + 100'000'000 < end ? t + 100'000'000 : end;
      g_machine->AdvanceTo(next);
      g_machine->RenderChip(next, g_samples);
    }
  });
  std::ofstream out(argv[1], std::ios::binary);
  const uint32_t data_bytes = static_cast<uint32_t>(g_samples.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size does not count its own first 8 bytes: the 44-byte header less 8 is 36.
  Put32(out, 36 + data_bytes);
  out.write("WAVEfmt ", 8);
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, pc::kOplSampleRateRoundedHz);
  Put32(out, pc::kOplSampleRateRoundedHz * 2);
  Put16(out, 2);
  Put16(out, 16);
  out.write("data", 4);
  Put32(out, data_bytes);
  out.write(reinterpret_cast<const char*>(g_samples.data()), data_bytes);
  std::printf("%zu samples\n", g_samples.size());
  // A file that could not be opened leaves the stream failed, which gives exit status 1.
  return out ? 0 : 1;
}
