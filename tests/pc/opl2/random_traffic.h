// Random register traffic for the chip, and a way to render it in calls of any size, shared by the
// equivalence tests and the long one-off equivalence check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace opl2::testing {

// Before the write: the samples to render since the previous one (0: the same gap).
struct TrafficEvent {
  uint32_t gap_samples;
  uint8_t reg;
  uint8_t value;
};

// Every register the chip decodes and the holes between them, with key changes, rhythm mode,
// timers and CSM; gaps mostly short (1..16 samples), some of a few blocks, some bursts of writes
// in one gap. Levels and rates lean towards audible notes so that the operators are busy.
inline std::vector<TrafficEvent> RandomTraffic(uint32_t seed, size_t event_count) {
  std::mt19937 rng(seed);
  const auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  std::vector<TrafficEvent> events;
  events.reserve(event_count + 1);
  events.push_back({0, 0x01, 0x20});  // WSE on, so every waveform is heard
  while (events.size() < event_count) {
    uint32_t gap = 0;
    const uint32_t pick = below(100);
    if (pick < 10) {
      gap = 0;
    } else if (pick < 65) {
      gap = 1 + below(16);
    } else if (pick < 90) {
      gap = 17 + below(400);
    } else {
      gap = 400 + below(3000);
    }
    uint8_t reg = 0;
    uint8_t value = static_cast<uint8_t>(rng());
    const uint32_t kind = below(100);
    if (kind < 45) {  // operator registers, holes included
      const uint8_t groups[] = {0x20, 0x40, 0x60, 0x80, 0xE0};
      reg = static_cast<uint8_t>(groups[below(5)] + below(32));
      if ((reg & 0xE0) == 0x40 && below(2)) value &= 0x9F;  // louder than uniform
      if ((reg & 0xE0) == 0x60 && below(2)) value |= 0x80;  // faster attacks
    } else if (kind < 80) {  // channel registers, holes and 0xBD's neighbours included
      const uint8_t groups[] = {0xA0, 0xB0, 0xC0};
      reg = static_cast<uint8_t>(groups[below(3)] + below(16));
    } else if (kind < 90) {
      reg = 0xBD;
    } else if (kind < 93) {
      reg = 0x01;
      if (below(4) != 0) value |= 0x20;
    } else if (kind < 95) {
      reg = 0x08;
    } else if (kind < 97) {
      reg = static_cast<uint8_t>(0x02 + below(2));
      if (below(2)) value |= 0xF0;  // short periods, so timers overflow inside short gaps
    } else if (kind < 99) {
      reg = 0x04;
    } else {
      reg = static_cast<uint8_t>(below(256));  // anything, unused indexes too
    }
    events.push_back({gap, reg, value});
  }
  return events;
}

// Renders `events` into one chip: each gap in calls of sizes taken in turn from `call_sizes`
// (cycled across gaps), then the write. After every gap the status is appended to `status`.
template <typename ChipT, typename WriteFn, typename StatusFn, typename GenerateFn>
void RenderTraffic(ChipT& chip, const std::vector<TrafficEvent>& events,
                   const std::vector<uint32_t>& call_sizes, WriteFn write, StatusFn read_status,
                   GenerateFn generate, std::vector<int16_t>& out, std::vector<uint8_t>& status) {
  size_t next_size = 0;
  for (const TrafficEvent& event : events) {
    const size_t at = out.size();
    out.resize(at + event.gap_samples);
    size_t done = 0;
    while (done < event.gap_samples) {
      size_t n = call_sizes[next_size];
      next_size = (next_size + 1) % call_sizes.size();
      if (n > event.gap_samples - done) n = event.gap_samples - done;
      generate(chip, out.data() + at + done, n);
      done += n;
    }
    if (event.gap_samples > 0) status.push_back(read_status(chip));
    write(chip, event.reg, event.value);
  }
}

}  // namespace opl2::testing
