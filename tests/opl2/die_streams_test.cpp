// The YM3812 profile against a model traced from the YM3812's die: register streams that each pin
// down one way the YM3812 differs from an OPL3 in OPL2 mode (frequency latches on channels 0..2,
// the mix before the last three slots, silence of finished operators, the cymbal's phase, the
// noise clocks, the 18-bit envelope counter, waveform writes while WSE is clear, the channel
// aliases, timer 1's free prescaler, NTS taken when a frequency write is applied), plus a rhythm
// piece and a dense tracker piece. The die model's output is held here as a digest of its
// samples, both as sent to the DAC and as the digital sum before it (the renders themselves are
// 6 MB). Both the fast core and the plain model
// (reference_model.h) must match, and where they do not, the first sample they differ at is named.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/chiplog/render.h"
#include "formats/chiplog/vgm_file.h"
#include "opl2/dac.h"
#include "opl2/opl2.h"
#include "reference_model.h"
#include "support/problem_print.h"

namespace opl2 {
namespace {

struct DieRender {
  const char* name;
  size_t samples;
  uint64_t dac_digest;  // FNV-1a 64 of the samples sent to the DAC, as 16-bit little endian
  uint64_t sum_digest;  // the same of the digital sum before the DAC
};

const DieRender kDieRenders[] = {
    {"09_rhythm_mode_all_five_drums", 606534, 0xe08f20e11a315f56ULL, 0x2b3ba4a3bc6fa2bdULL},
    {"10_dense_tracker_piece_50hz", 813442, 0x5296451a95411e3dULL, 0x154772f8c8682603ULL},
    {"t01_fm_ch0", 4971, 0x0888d236b714c29bULL, 0x60b7786766fe1cc6ULL},
    {"t02_fm_ch3", 4971, 0x91a26121f1a400eeULL, 0x71aea7fb6a728329ULL},
    {"t03_feedback_ch0", 4971, 0xb82369c6da9fa88bULL, 0xb387ac510fb2520dULL},
    {"t04_feedback_ch3", 4971, 0xe849308bc4e5ac45ULL, 0xf5ff0d42c28e5b6fULL},
    {"t05_fnum_change_ch0", 4971, 0xe39a48d14e221a82ULL, 0x099a83fced907dc0ULL},
    {"t06_fnum_change_ch3", 4971, 0x08b371d2552bf840ULL, 0xb1a3188735535b87ULL},
    {"t07_carrier_ch0", 497, 0x0ed097584417dddcULL, 0xae770c21e1121f3dULL},
    {"t08_carrier_ch5", 497, 0x2606cab6dada6caeULL, 0x893311896c2811cbULL},
    {"t09_carrier_ch6", 497, 0x4b03d3aff55c26abULL, 0xb8fad57629cfe066ULL},
    {"t10_silence_fnum_no_key", 4971, 0x6e62024d3386677dULL, 0x6e62024d3386677dULL},
    {"t11_silence_after_release", 5965, 0xd55bfae6b815878eULL, 0x4198259479bbcdeaULL},
    {"t12_tc_alone", 2485, 0xe05763c70d2a0bfdULL, 0x0f8de0c2c5d1fb8bULL},
    {"t13_hh_alone", 4971, 0x402761778b515018ULL, 0x6a24c9b8c1ac1e7eULL},
    {"t14_sd_alone", 4971, 0x4132ca069c5cecacULL, 0x835b87338cbe8e4cULL},
    {"t15_bd_alone", 497, 0x7d4a4efb91343413ULL, 0xffe737a70ea53c3bULL},
    {"t16_eg_attack_at_5s", 253551, 0x77ab4786776da327ULL, 0xa50d0869e27a068fULL},
    {"t17_eg_attack_at_10_6s", 531960, 0x971661b1590bbcd9ULL, 0x5e82b11aa28a2308ULL},
    {"t18_wse_write_before_enable", 994, 0xd18d5d9090b9d6bdULL, 0xc3534b8673e49465ULL},
    {"t19_wse_cleared", 1491, 0xbe79a659a2ae3755ULL, 0x5789b14407e45fa2ULL},
    {"t20_csm", 497, 0xbb0175f0e9cb24d0ULL, 0x6ad27c9211caf9deULL},
    {"t21_alias_a9_b9", 497, 0x4b03d3aff55c26abULL, 0xb8fad57629cfe066ULL},
    {"t22_alias_be", 497, 0x0ed097584417dddcULL, 0xae770c21e1121f3dULL},
    {"t23_alias_c9", 497, 0x7d212b8ec3350460ULL, 0xfe47cc178a339702ULL},
    {"t24_fm_ch0_mod_slow_attack", 4971, 0x0d3d56bff0f76823ULL, 0xd372414296f0f737ULL},
    {"t25_fm_ch3_mod_slow_attack", 4971, 0x935a91160cb833d6ULL, 0x17b8d23ff3c8852fULL},
    {"t26_csm_timer1_started_at_sample_2", 499, 0x65dfaef917508812ULL, 0xe44d8ad25a965c0cULL},
    {"t27_csm_timer1_started_at_sample_3", 500, 0xb51c1432347dc800ULL, 0x65366b308dff5aceULL},
    {"t28_nts_after_fnum_ch3", 4972, 0x09d69a647e093023ULL, 0x1eeb13814d775915ULL},
};

uint64_t Digest(const std::vector<int16_t>& samples) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (int16_t s : samples) {
    for (int byte = 0; byte < 2; ++byte) {
      h ^= (static_cast<uint16_t>(s) >> (8 * byte)) & 0xFF;
      h *= 0x100000001b3ULL;
    }
  }
  return h;
}

template <typename ChipT>
class Target final : public formats::chiplog::ChipTarget {
 public:
  explicit Target(ChipT& chip) : chip_(chip) {}
  void Write(uint16_t reg, uint8_t value) override { chip_.Write(reg, value); }
  void Generate(int16_t* out, size_t count) override { chip_.Generate(out, count); }

 private:
  ChipT& chip_;
};

// The fast core behind the same two calls as the model.
struct FastChip {
  Chip chip;
  explicit FastChip(const Options& options) { Reset(chip, options); }
  void Write(uint8_t reg, uint8_t value) { WriteRegister(chip, reg, value); }
  void Generate(int16_t* out, size_t count) { opl2::Generate(chip, out, count); }
};

// The fast core as the players drive it: the renderer drops the writes that change nothing.
class DroppingTarget final : public formats::chiplog::ChipTarget {
 public:
  explicit DroppingTarget(const Options& options) { Reset(chip_, options); }
  void Write(uint16_t reg, uint8_t value) override { WriteRegister(chip_, reg, value); }
  bool WriteChangesNothing(uint8_t, uint16_t reg, uint8_t value) const override {
    return opl2::WriteChangesNothing(chip_, reg, value);
  }
  void Generate(int16_t* out, size_t count) override { opl2::Generate(chip_, out, count); }

 private:
  Chip chip_;
};

std::vector<int16_t> RenderDropping(const formats::chiplog::ChipLog& log, const Options& options) {
  DroppingTarget target(options);
  std::vector<int16_t> samples;
  formats::chiplog::RenderChipLog(log, target, [&](std::span<const int16_t> block) {
    samples.insert(samples.end(), block.begin(), block.end());
    return true;
  });
  return samples;
}

template <typename ChipT>
std::vector<int16_t> RenderStream(const formats::chiplog::ChipLog& log, const Options& options) {
  ChipT chip(options);
  Target<ChipT> target(chip);
  std::vector<int16_t> samples;
  formats::chiplog::RenderChipLog(log, target, [&](std::span<const int16_t> block) {
    samples.insert(samples.end(), block.begin(), block.end());
    return true;
  });
  return samples;
}

long FirstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

std::vector<int16_t> ThroughDac(std::vector<int16_t> samples) {
  for (int16_t& s : samples) s = QuantiseForDac(s);
  return samples;
}

class DieStream : public ::testing::TestWithParam<DieRender> {};

TEST_P(DieStream, Ym3812ProfileMatchesTheDie) {
  const DieRender& die = GetParam();
  formats::chiplog::ChipLog log;
  std::string error;
  ASSERT_EQ(problem::TextOf(formats::chiplog::LoadVgmFile(
                std::string(RETRACE_DIE_STREAMS_DIR) + "/" + die.name + ".vgm", log)),
            "");

  const Options sum_stage{.profile = Profile::kYm3812, .output = OutputStage::kDigitalSum};
  const std::vector<int16_t> model = RenderStream<model::Chip>(log, sum_stage);
  const std::vector<int16_t> fast = RenderStream<FastChip>(log, sum_stage);
  const std::vector<int16_t> fast_dac = RenderStream<FastChip>(log, Options{});
  ASSERT_EQ(model.size(), die.samples);
  EXPECT_EQ(Digest(model), die.sum_digest) << "model, digital sum";
  EXPECT_EQ(Digest(ThroughDac(model)), die.dac_digest) << "model, DAC";
  EXPECT_EQ(FirstDifference(fast, model), -1) << "fast core against the model, digital sum";
  EXPECT_EQ(Digest(fast_dac), die.dac_digest) << "fast core, by default";
  EXPECT_EQ(Digest(RenderDropping(log, Options{})), die.dac_digest)
      << "fast core, writes that change nothing dropped";
}

INSTANTIATE_TEST_SUITE_P(Streams, DieStream, ::testing::ValuesIn(kDieRenders),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace opl2
