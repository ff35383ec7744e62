// VGA: mode switch through the BIOS, the colour table (DAC), the input status register with exact
// mode 0x13 retrace timing, and the snapshot of each frame as its scan-out begins.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pc/machine_state.h"

namespace pc {

namespace {

int64_t RetraceIndexAt(TimeNs t) {
  int64_t k = static_cast<int64_t>(static_cast<__int128>(t) * kVgaDotClockHz /
                                   (static_cast<__int128>(kDotsPerFrame) * kNsPerSecond));
  while (RetraceStart(k + 1) <= t) ++k;
  while (k > 0 && RetraceStart(k) > t) --k;
  return k;
}

// The colour table a VGA BIOS loads with mode 0x13: the 16 EGA colours, a 16-step grey ramp,
// then 24-hue rings at three brightnesses and three saturations, and 8 black entries.
void LoadDefaultPalette(uint8_t dac[256][3]) {
  static const uint8_t kEga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                      {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                      {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  static const uint8_t kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  std::memcpy(dac, kEga, sizeof kEga);
  for (int i = 0; i < 16; ++i) dac[16 + i][0] = dac[16 + i][1] = dac[16 + i][2] = kGrey[i];
  // Each ring walks blue -> magenta -> red -> yellow -> green -> cyan in 24 steps between a low
  // and a high level.
  static const uint8_t kLevels[9][2] = {{0, 63},  {31, 63}, {45, 63}, {0, 28}, {14, 28},
                                        {20, 28}, {0, 16},  {8, 16},  {11, 16}};
  int entry = 32;
  for (const auto& level : kLevels) {
    const int lo = level[0], hi = level[1];
    const int span = hi - lo;
    for (int hue = 0; hue < 24; ++hue) {
      const int segment = hue / 4, step = hue % 4;
      const int up = lo + span * step / 4, down = hi - span * step / 4;
      int r = lo, g = lo, b = lo;
      switch (segment) {
        case 0:
          r = up, b = hi;
          break;
        case 1:
          r = hi, b = down;
          break;
        case 2:
          r = hi, g = up;
          break;
        case 3:
          r = down, g = hi;
          break;
        case 4:
          g = hi, b = up;
          break;
        default:
          g = down, b = hi;
          break;
      }
      dac[entry][0] = static_cast<uint8_t>(r);
      dac[entry][1] = static_cast<uint8_t>(g);
      dac[entry][2] = static_cast<uint8_t>(b);
      ++entry;
    }
  }
  for (; entry < 256; ++entry) dac[entry][0] = dac[entry][1] = dac[entry][2] = 0;
}

}  // namespace

uint8_t Machine::Impl::VgaStatus() const {
  const int64_t k = RetraceIndexAt(now);
  // Bit 3: vertical retrace. Bit 0 (display disabled) is reported with it.
  return now < RetraceEnd(k) ? 0x09 : 0x00;
}

TimeNs Machine::Impl::NextStatusChange() const {
  const int64_t k = RetraceIndexAt(now);
  return now < RetraceEnd(k) ? RetraceEnd(k) : RetraceStart(k + 1);
}

void Machine::Impl::SetVideoMode(uint8_t mode) {
  char line[24];
  std::snprintf(line, sizeof line, "int10 00%02x", mode);
  Log(line);
  const uint8_t number = mode & 0x7F;
  const bool keep_memory = (mode & 0x80) != 0;
  if (number == 0x13) {
    if (!keep_memory) std::fill(memory.begin() + 0xA0000, memory.begin() + 0xB0000, 0);
  } else if (number == 0x03) {
    if (!keep_memory) {
      for (uint32_t a = 0xB8000; a < 0xC0000; a += 2) {
        memory[a] = ' ';
        memory[a + 1] = 0x07;
      }
    }
  } else {
    return;  // other modes are not provided
  }
  vga.mode = number;
  LoadDefaultPalette(vga.dac);
  vga.write_index = vga.read_index = 0;
  vga.write_component = vga.read_component = 0;
  Write8(kBdaVideoMode, number);
}

void Machine::Impl::VgaWrite(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C7:
      vga.read_index = value;
      vga.read_component = 0;
      break;
    case 0x3C8:
      vga.write_index = value;
      vga.write_component = 0;
      break;
    case 0x3C9:
      vga.dac[vga.write_index][vga.write_component] = value & 0x3F;
      if (++vga.write_component == 3) {
        vga.write_component = 0;
        ++vga.write_index;
      }
      break;
    default:
      break;
  }
}

uint8_t Machine::Impl::VgaRead(uint16_t port) {
  switch (port) {
    case 0x3C8:
      return vga.write_index;
    case 0x3C9: {
      const uint8_t v = vga.dac[vga.read_index][vga.read_component];
      if (++vga.read_component == 3) {
        vga.read_component = 0;
        ++vga.read_index;
      }
      return v;
    }
    case 0x3DA:
      return VgaStatus();
    default:
      return 0xFF;
  }
}

void Machine::Impl::ScanOut(int64_t frame) {
  if (!frame_sinks.Any()) return;
  Snapshot& s = *snapshot;
  s.video_mode = vga.mode;
  s.retrace = static_cast<uint64_t>(frame);
  s.time_ns = ScanOutStart(frame);
  if (vga.mode == 0x13) {
    std::memcpy(s.pixels, memory.data() + kScreenLinear, sizeof s.pixels);
  } else {
    std::memset(s.pixels, 0, sizeof s.pixels);
  }
  std::memcpy(s.palette, vga.dac, sizeof s.palette);
  frame_sinks.Call(s);
}

}  // namespace pc

void BiosSetVideoMode(uint8_t mode) {
  pc::Current().SetVideoMode(mode);
}
