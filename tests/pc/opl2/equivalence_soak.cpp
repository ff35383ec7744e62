// The long equivalence check, run by hand after a change to the core (it is not part of CTest):
// random register traffic for seeds first..last, or a VGM chip log (the show's, say), rendered by
// the frozen reference core in one call per gap and by today's core in calls of random sizes,
// compared sample for sample.
//
//   opl2_equivalence_soak FIRST_SEED LAST_SEED [EVENTS_PER_SEED]
//   opl2_equivalence_soak --vgm FILE
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/vgm/render.h"
#include "host/vgm/vgm_file.h"

#include "pc/opl2/opl2.h"
#include "random_traffic.h"
#include "reference_core/opl2.h"

namespace {

using opl2::testing::RandomTraffic;
using opl2::testing::RenderTraffic;
using opl2::testing::TrafficEvent;

struct Render {
  std::vector<int16_t> samples;
  std::vector<uint8_t> status;
};

// A chip log's writes as traffic: each write after the samples up to the one it reaches.
std::vector<TrafficEvent> TrafficOfLog(const host::vgm::ChipLog& log) {
  std::vector<TrafficEvent> events;
  uint64_t at = 0;
  for (const host::vgm::LogWrite& write : log.writes) {
    const uint64_t sample = host::vgm::ChipSampleAtVgmTime(write.vgm_time);
    events.push_back({static_cast<uint32_t>(sample - at), write.reg, write.value});
    at = sample;
  }
  return events;
}

// Returns true when both cores agree on every sample and status read of `events`, the profile
// and call sizes chosen by `seed`.
bool Check(uint32_t seed, const std::vector<TrafficEvent>& events, uint64_t& samples_checked) {
  opl2::Options options;
  std::mt19937 rng(seed * 7919u + 1);
  const uint32_t profile = rng() % 4;
  options.dac_output = profile == 1;
  options.ym3812_modulator_delay = profile == 2;
  options.ym3812_noise_clocks = profile >= 2;
  // Call sizes: mostly short, some long, so both kinds of call meet every kind of gap.
  std::vector<uint32_t> call_sizes(257);
  for (uint32_t& size : call_sizes) size = rng() % 3 == 0 ? 1 + rng() % 1500 : 1 + rng() % 24;

  Render expected;
  opl2_reference::Chip reference;
  opl2_reference::Reset(
      reference, {options.dac_output, options.ym3812_modulator_delay, options.ym3812_noise_clocks});
  RenderTraffic(
      reference, events, {1u << 20},
      [](opl2_reference::Chip& c, uint8_t r, uint8_t v) { opl2_reference::WriteRegister(c, r, v); },
      [](const opl2_reference::Chip& c) { return opl2_reference::ReadStatus(c); },
      [](opl2_reference::Chip& c, int16_t* out, size_t n) { opl2_reference::Generate(c, out, n); },
      expected.samples, expected.status);

  Render actual;
  opl2::Chip chip;
  opl2::Reset(chip, options);
  RenderTraffic(
      chip, events, call_sizes, [](opl2::Chip& c, uint8_t r, uint8_t v) { WriteRegister(c, r, v); },
      [](const opl2::Chip& c) { return ReadStatus(c); },
      [](opl2::Chip& c, int16_t* out, size_t n) { Generate(c, out, n); }, actual.samples,
      actual.status);

  samples_checked += expected.samples.size();
  for (size_t i = 0; i < expected.samples.size(); ++i) {
    if (actual.samples[i] != expected.samples[i]) {
      std::printf("seed %u (profile %u): sample %zu is %d, reference %d\n", seed, profile, i,
                  actual.samples[i], expected.samples[i]);
      return false;
    }
  }
  if (actual.status != expected.status) {
    std::printf("seed %u (profile %u): status reads differ\n", seed, profile);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--vgm") == 0) {
    host::vgm::ChipLog log;
    std::string error;
    if (!host::vgm::LoadVgmFile(argv[2], log, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    const std::vector<TrafficEvent> events = TrafficOfLog(log);
    uint64_t samples = 0;
    int failures = 0;
    for (uint32_t seed = 1; seed <= 8; ++seed) {  // each seed picks a profile and call sizes
      if (!Check(seed, events, samples)) ++failures;
    }
    std::printf("%s: 8 renders, %llu samples, %d failing\n", argv[2],
                static_cast<unsigned long long>(samples), failures);
    return failures == 0 ? 0 : 1;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FIRST_SEED LAST_SEED [EVENTS_PER_SEED] | --vgm FILE\n",
                 argv[0]);
    return 2;
  }
  const uint32_t first = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const uint32_t last = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const size_t events = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 20000;
  uint64_t samples = 0;
  int failures = 0;
  for (uint32_t seed = first; seed <= last; ++seed) {
    if (!Check(seed, RandomTraffic(seed, events), samples)) ++failures;
  }
  std::printf("%u seeds, %llu samples, %d failing\n", last - first + 1,
              static_cast<unsigned long long>(samples), failures);
  return failures == 0 ? 0 : 1;
}
