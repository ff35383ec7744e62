// Random register traffic for the chip, and a way to render it in calls of any size, shared by the
// equivalence tests and the long one-off equivalence check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace opl2::testing {

// Before the write: the samples to render since the previous one (0: the same gap). Registers
// are 0x100 x bank + index; the OPL2 traffic stays in bank 0.
struct TrafficEvent {
  uint32_t gap_samples;
  uint16_t reg;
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

// Traffic aimed at what plain random traffic seldom lines up: the YM3812's frequency latches and
// the other edges where the two profiles part. Most events are writes to channels 0..2's
// frequency registers through every index that reaches them (0xA0..0xA2, 0xB0..0xB2, the aliases
// 0xA9..0xAB, 0xB9..0xBB, 0xAE, 0xAF, 0xBE, 0xBF, and the holes beside them), one before every
// sample (also in stretches of hundreds of samples) or several before one, with key-ons and
// key-offs through either index; among them WSE is switched under sounding notes with waveform
// writes on both sides, rhythm mode is switched on and off while channels 6..8 sound, NTS flips
// under held writes, and timer 1 runs short periods from every phase of its prescaler with CSM on;
// now and then a chord clips. Twice the traffic jumps to just before the YM3812's envelope counter
// wraps (samples 524,290 and 1,048,576) that `sample_count` reaches, so notes attack and decay
// across the wrap. Events stop once `sample_count` samples are covered.
inline std::vector<TrafficEvent> EdgeTraffic(uint32_t seed, uint64_t sample_count) {
  std::mt19937 rng(seed);
  const auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  std::vector<TrafficEvent> events;
  // Every operator audible: quick attacks, moderate levels, any decay and release, any waveform.
  events.push_back({0, 0x01, 0x20});
  const uint8_t offsets[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x08, 0x09, 0x0A,
                             0x0B, 0x0C, 0x0D, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
  for (const uint8_t o : offsets) {
    events.push_back({0, static_cast<uint8_t>(0x20 + o), static_cast<uint8_t>(rng())});
    events.push_back({0, static_cast<uint8_t>(0x40 + o), static_cast<uint8_t>(rng() & 0xCF)});
    events.push_back({0, static_cast<uint8_t>(0x60 + o), static_cast<uint8_t>(rng() | 0x80)});
    events.push_back({0, static_cast<uint8_t>(0x80 + o), static_cast<uint8_t>(rng())});
    events.push_back({0, static_cast<uint8_t>(0xE0 + o), static_cast<uint8_t>(rng())});
  }
  for (uint8_t c = 0; c < 9; ++c) {
    events.push_back({0, static_cast<uint8_t>(0xC0 + c), static_cast<uint8_t>(rng())});
    events.push_back({0, static_cast<uint8_t>(0xA0 + c), static_cast<uint8_t>(rng())});
    events.push_back(
        {0, static_cast<uint8_t>(0xB0 + c), static_cast<uint8_t>(0x20 | (rng() & 0x1F))});
  }
  const uint8_t frequency_regs[] = {0xA0, 0xA1, 0xA2, 0xA9, 0xAA, 0xAB, 0xAE, 0xAF, 0xB0, 0xB1,
                                    0xB2, 0xB9, 0xBA, 0xBB, 0xBE, 0xBF, 0xAC, 0xAD, 0xBC};
  const uint64_t wraps[] = {524290, 1048576};
  uint64_t at = 0;
  int next_wrap = 0;
  while (at < sample_count) {
    uint32_t gap = 0;
    const uint32_t pick = below(100);
    if (pick < 30) {
      gap = 0;
    } else if (pick < 75) {
      gap = 1;
    } else if (pick < 90) {
      gap = 2 + below(15);
    } else if (pick < 99) {
      gap = 17 + below(400);
    } else {
      gap = 2000 + below(20000);
    }
    if (next_wrap < 2 && wraps[next_wrap] < sample_count && at + gap + 3000 < wraps[next_wrap] &&
        below(400) == 0) {
      gap = static_cast<uint32_t>(wraps[next_wrap] - at - 1 - below(3000));
      ++next_wrap;
    }
    uint8_t reg = 0;
    uint8_t value = static_cast<uint8_t>(rng());
    const uint32_t kind = below(100);
    if (kind < 2) {
      // A stretch with a frequency write before every sample, now and then two.
      for (uint32_t i = 50 + below(450); i > 0; --i) {
        const uint8_t r = frequency_regs[below(sizeof frequency_regs)];
        const uint8_t v = static_cast<uint8_t>(rng());
        events.push_back({gap, r, (r & 0xF0) == 0xB0 && below(3) == 0 ? uint8_t(v & 0x1F) : v});
        at += gap;
        gap = below(8) == 0 ? 0 : 1;
      }
      reg = frequency_regs[below(sizeof frequency_regs)];
    } else if (kind < 45) {
      reg = frequency_regs[below(sizeof frequency_regs)];
      if ((reg & 0xF0) == 0xB0 && below(3) == 0) value &= 0x1F;  // key-offs more often
    } else if (kind < 52) {
      reg = 0x01;
      value = below(2) ? 0x20 : 0x00;
    } else if (kind < 59) {
      reg = static_cast<uint8_t>(0xE0 + offsets[below(18)]);
    } else if (kind < 67) {
      reg = 0xBD;
    } else if (kind < 71) {
      reg = 0x08;
      value &= 0xC0;
    } else if (kind < 74) {
      reg = 0x02;
      value |= 0xF8;  // overflows every 4..32 samples
    } else if (kind < 78) {
      reg = 0x04;
      if (below(2)) value &= 0x7F;
    } else if (kind == 78 && below(4) == 0) {
      // A chord that clips, then lets go: every channel additive on one note, keyed again after a
      // sample of key-off so all phases restart together, every operator at full level, so the
      // sum passes the 16-bit range both ways and the DAC's top exponent; a few hundred samples
      // later all keys go off with quick releases, and the operators' settings are drawn again.
      for (uint8_t c = 0; c < 9; ++c) {
        events.push_back({gap, static_cast<uint8_t>(0xB0 + c), 0x00});
        gap = 0;
      }
      for (const uint8_t o : offsets) {
        events.push_back(
            {0, static_cast<uint8_t>(0x20 + o), static_cast<uint8_t>(0x21 | (rng() & 0xC0))});
        events.push_back({0, static_cast<uint8_t>(0x40 + o), 0x00});
        events.push_back({0, static_cast<uint8_t>(0x60 + o), 0xF0});
        events.push_back({0, static_cast<uint8_t>(0x80 + o), static_cast<uint8_t>(0x08 | rng())});
      }
      const uint8_t f_low = static_cast<uint8_t>(rng());
      const uint8_t key_block_f_high = static_cast<uint8_t>(0x20 | (rng() & 0x1F));
      for (uint8_t c = 0; c < 9; ++c) {
        events.push_back({0, static_cast<uint8_t>(0xC0 + c), static_cast<uint8_t>(rng() | 1)});
        events.push_back({0, static_cast<uint8_t>(0xA0 + c), f_low});
      }
      events.push_back({0, 0xBD, static_cast<uint8_t>(rng() & 0xDF)});  // rhythm mode off
      gap = 1;
      for (uint8_t c = 0; c < 9; ++c) {
        events.push_back({gap, static_cast<uint8_t>(0xB0 + c), key_block_f_high});
        at += gap;
        gap = 0;
      }
      gap = 64 + below(512);
      for (uint8_t c = 0; c < 9; ++c) {
        events.push_back({gap, static_cast<uint8_t>(0xB0 + c), static_cast<uint8_t>(rng() & 0x1F)});
        at += gap;
        gap = 0;
      }
      for (const uint8_t o : offsets) {
        events.push_back({0, static_cast<uint8_t>(0x20 + o), static_cast<uint8_t>(rng())});
        events.push_back({0, static_cast<uint8_t>(0x40 + o), static_cast<uint8_t>(rng() & 0xCF)});
        events.push_back({0, static_cast<uint8_t>(0x60 + o), static_cast<uint8_t>(rng())});
      }
      reg = 0xC0;
    } else if (kind < 90) {
      const uint8_t groups[] = {0x20, 0x40, 0x60, 0x80};
      reg = static_cast<uint8_t>(groups[below(4)] + offsets[below(18)]);
      if (reg >= 0x40 && reg < 0x60) value &= 0xCF;
    } else if (kind < 94) {
      reg = static_cast<uint8_t>(0xC0 + below(16));
    } else {
      reg = static_cast<uint8_t>((below(2) ? 0xA3 : 0xB3) + below(6));
    }
    events.push_back({gap, reg, value});
    at += gap;
  }
  return events;
}

// The YMF262's traffic: both banks, NEW switched on and off (mostly on), the pair enables of
// 0x104 written between and under notes, 0xC0 writes with every pan and connection, waveforms
// 0..7 written with NEW either way, frequency and key writes to both channels of pairs, rhythm
// mode switched under sounding channels 6..8, bursts of writes in one gap and a write before
// every sample for stretches; levels and rates lean towards audible notes.
inline std::vector<TrafficEvent> Ymf262Traffic(uint32_t seed, size_t event_count) {
  std::mt19937 rng(seed);
  const auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  std::vector<TrafficEvent> events;
  events.push_back({0, 0x105, 0x01});
  const auto bank = [&]() { return static_cast<uint16_t>(below(2) ? 0x100 : 0); };
  while (events.size() < event_count) {
    uint32_t gap = 0;
    const uint32_t pick = below(100);
    if (pick < 15) {
      gap = 0;
    } else if (pick < 40) {
      gap = 1;
    } else if (pick < 70) {
      gap = 2 + below(16);
    } else if (pick < 95) {
      gap = 17 + below(400);
    } else {
      gap = 400 + below(3000);
    }
    uint16_t reg = 0;
    uint8_t value = static_cast<uint8_t>(rng());
    const uint32_t kind = below(100);
    if (kind < 35) {  // operator registers, holes included
      const uint8_t groups[] = {0x20, 0x40, 0x60, 0x80, 0xE0};
      const uint8_t group = groups[below(5)];
      reg = static_cast<uint16_t>(bank() + group + below(32));
      if (group == 0x40 && below(2)) value &= 0x9F;  // louder than uniform
      if (group == 0x60 && below(2)) value |= 0x80;  // faster attacks
    } else if (kind < 70) {                          // channel registers, holes included
      const uint8_t groups[] = {0xA0, 0xB0, 0xC0};
      const uint8_t group = groups[below(3)];
      reg = static_cast<uint16_t>(bank() + group + below(group == 0xC0 ? 9 : 11));
      if (group == 0xB0 && below(3) == 0) value &= 0x1F;  // key-offs
    } else if (kind < 76) {
      reg = 0x104;
      value &= 0x3F;
    } else if (kind < 80) {
      reg = 0x105;
      value = below(4) == 0 ? 0 : 1;
    } else if (kind < 87) {
      reg = 0xBD;
    } else if (kind < 89) {
      reg = 0x08;
    } else if (kind < 91) {
      reg = static_cast<uint16_t>(0x02 + below(3));
    } else if (kind < 94) {
      // A stretch with a write before every sample: keys and F-numbers of a pair's two channels.
      const uint16_t pair_bank = bank();
      const int first = static_cast<int>(below(3));
      for (uint32_t i = 20 + below(200); i > 0; --i) {
        const int channel = first + (below(2) ? 3 : 0);
        const uint16_t r = static_cast<uint16_t>(pair_bank + (below(2) ? 0xA0 : 0xB0) + channel);
        events.push_back({gap, r, static_cast<uint8_t>(rng())});
        gap = below(6) == 0 ? 0 : 1;
      }
      reg = 0x104;
      value &= 0x3F;
    } else {
      reg = static_cast<uint16_t>(below(512));  // anything, unused indexes of both banks too
    }
    events.push_back({gap, reg, value});
  }
  return events;
}

// Renders `events` into one chip: each gap in calls of sizes taken in turn from `call_sizes`
// (cycled across gaps), then the write. After every gap the status is appended to `status`.
// `frame_values` values a sample (the YMF262's outputs).
template <typename ChipT, typename WriteFn, typename StatusFn, typename GenerateFn>
void RenderTraffic(ChipT& chip, const std::vector<TrafficEvent>& events,
                   const std::vector<uint32_t>& call_sizes, WriteFn write, StatusFn read_status,
                   GenerateFn generate, std::vector<int16_t>& out, std::vector<uint8_t>& status,
                   size_t frame_values = 1) {
  size_t next_size = 0;
  for (const TrafficEvent& event : events) {
    const size_t at = out.size();
    out.resize(at + event.gap_samples * frame_values);
    size_t done = 0;
    while (done < event.gap_samples) {
      size_t n = call_sizes[next_size];
      next_size = (next_size + 1) % call_sizes.size();
      if (n > event.gap_samples - done) n = event.gap_samples - done;
      generate(chip, out.data() + at + done * frame_values, n);
      done += n;
    }
    if (event.gap_samples > 0) status.push_back(read_status(chip));
    write(chip, event.reg, event.value);
  }
}

}  // namespace opl2::testing
