// The YMF262 profile against the die-level YMF262 model's renders: register streams that each pin
// down one behaviour of the full chip (bank 1 with NEW clear, waveform bit 2 and the pan bits taken
// at their writes, the four pan outputs, four-operator pairs in each connection, a pair's second
// channel ignored, a pair's frequency copies, routing decided at 0xC0 and 0x104 writes, rhythm with
// NEW set, each output's saturation, the output latches after slots 14 and 32, registers of one
// bank written in the other, all of it together). The renders (about 11 MB unpacked) are held as
// digests of their two-output and four-output forms. Both the fast core and the plain model
// (reference_model.h) must match.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "opl2/opl2.h"
#include "opl3_stream.h"
#include "reference_model.h"

namespace opl2 {
namespace {

struct Opl3Render {
  const char* name;
  size_t frames;
  uint64_t stereo_digest;       // FNV-1a 64 of frames (A, B) as 16-bit little endian
  uint64_t four_output_digest;  // the same of frames (A, B, C, D)
};

const Opl3Render kOpl3Renders[] = {
    {"t01_new0_bank1_live_pan_ignored", 49715, 0x3b58b4add863a8f6ULL, 0xe833febd1ca2d6f6ULL},
    {"t02_waveform_bit2_masked_at_write", 62144, 0x48d717eab9e45555ULL, 0xaa42b48421d7fc05ULL},
    {"t03_pan_cha_chb_chc_chd", 79545, 0xd8e5554daa41ce60ULL, 0x54c343ed1650c467ULL},
    {"t04_pan_bits_taken_at_c0_write", 59659, 0x06fcd5f69b86556aULL, 0x9d20c5147509eee3ULL},
    {"t05_waveforms_4_to_7", 74573, 0xeffd48905097d63aULL, 0xefd8ba27ff5a47daULL},
    {"t06_4op_connection0_op1_op2_op3_op4_in_series", 49715, 0x77f893a6cefdf1ceULL,
     0xfe6a2b0589c6d22eULL},
    {"t07_4op_connection1_op1_op2_plus_op3_op4", 49715, 0x953de2963ecce2beULL,
     0xfb7cc6ea8bf5cf2eULL},
    {"t08_4op_connection2_op1_plus_op2_op3_op4", 49715, 0xf31e6747b9051e19ULL,
     0xf67711fe3e213039ULL},
    {"t09_4op_connection3_op1_plus_op2_op3_plus_op4", 49715, 0x7380c944bd2a873aULL,
     0x68cc3c6a6c8f4bbaULL},
    {"t10_4op_bank1_pair_second_channel_ignored", 49715, 0xb6578adad5290da1ULL,
     0x1f12064f5fbb1ed1ULL},
    {"t11_4op_frequency_copied_at_first_channel_writes", 49715, 0x24fb6a130d53230fULL,
     0xb3fcc0f17aa3db1fULL},
    {"t12_4op_routing_decided_at_c0_and_104_writes", 59659, 0x4631d1d8a0270c34ULL,
     0xcfc958edb524d074ULL},
    {"t13_rhythm_new1_panned_bank1_melodic", 114346, 0x7a9e53b4b731840fULL, 0x97f89bea4189b79aULL},
    {"t14_saturation_of_each_output", 54687, 0x84f1be7cdad9bc87ULL, 0x48905c694ea12793ULL},
    {"t15_output_latch_per_slot", 24000, 0xc0c17fe2668284b9ULL, 0x8f70c54c018d09b9ULL},
    {"t16_keyon_both_banks_same_sample", 24000, 0x5fe5d729b944b073ULL, 0x6095c7d2ae8fadf3ULL},
    {"t17_bank1_nine_channels_new1", 139204, 0x86aa7a4f1dee6affULL, 0xb04f316ae49dfde1ULL},
    {"t18_bank_only_registers", 59659, 0x934e266fc2f473d6ULL, 0x3f5249d2dae7d606ULL},
    {"t19_full_mode_six_4op_rhythm_three_2op", 120271, 0x81c820f8c5fedaacULL,
     0x0651d44ac38c023bULL},
    {"t20_new_off_then_on_same_phrase", 129261, 0x48b0bdbba2767ccdULL, 0x5b2d5ea230519c9bULL},
};

// The fast core behind the model's calls.
struct FastChip {
  Chip chip;
  explicit FastChip(const Options& options) { Reset(chip, options); }
  void Write(uint16_t reg, uint8_t value) { WriteRegister(chip, reg, value); }
  void GenerateFrames(int16_t* out, size_t frames, int outputs) {
    if (outputs == 2) {
      GenerateStereo(chip, out, frames);
    } else {
      GenerateFourOutputs(chip, out, frames);
    }
  }
};

using testing::LoadOpl3Stream;
using testing::Opl3Stream;
using testing::TimedWrite;

template <typename ChipT>
std::vector<int16_t> RenderStream(const Opl3Stream& stream, int outputs) {
  ChipT chip(Options{.profile = Profile::kYmf262});
  std::vector<int16_t> frames(stream.samples * outputs);
  uint64_t at = 0;
  for (const TimedWrite& write : stream.writes) {
    if (write.sample >= stream.samples) break;
    chip.GenerateFrames(frames.data() + at * outputs, write.sample - at, outputs);
    at = write.sample;
    chip.Write(write.reg, write.value);
  }
  chip.GenerateFrames(frames.data() + at * outputs, stream.samples - at, outputs);
  return frames;
}

// The fast core with the writes that change nothing dropped, as the chip-log renderer plays
// them: the dropped ones of a gap are applied after all before a write that changes something
// there.
std::vector<int16_t> RenderStreamDropping(const Opl3Stream& stream, int outputs) {
  FastChip chip(Options{.profile = Profile::kYmf262});
  std::vector<int16_t> frames(stream.samples * outputs);
  std::vector<TimedWrite> dropped;
  uint64_t at = 0;
  for (const TimedWrite& write : stream.writes) {
    if (write.sample >= stream.samples) break;
    if (!dropped.empty() && dropped.front().sample != write.sample) dropped.clear();
    if (write.sample > at && WriteChangesNothing(chip.chip, write.reg, write.value)) {
      dropped.push_back(write);
      continue;
    }
    chip.GenerateFrames(frames.data() + at * outputs, write.sample - at, outputs);
    at = write.sample;
    for (const TimedWrite& d : dropped) chip.Write(d.reg, d.value);
    dropped.clear();
    chip.Write(write.reg, write.value);
  }
  chip.GenerateFrames(frames.data() + at * outputs, stream.samples - at, outputs);
  return frames;
}

uint64_t Digest(const std::vector<int16_t>& values) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (int16_t v : values) {
    for (int byte = 0; byte < 2; ++byte) {
      h ^= (static_cast<uint16_t>(v) >> (8 * byte)) & 0xFF;
      h *= 0x100000001b3ULL;
    }
  }
  return h;
}

long FirstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

class Opl3StreamTest : public ::testing::TestWithParam<Opl3Render> {};

TEST_P(Opl3StreamTest, MatchesTheDieModel) {
  const Opl3Render& render = GetParam();
  Opl3Stream stream;
  ASSERT_TRUE(
      LoadOpl3Stream(std::string(RETRACE_OPL3_STREAMS_DIR) + "/" + render.name + ".vgm", stream));
  ASSERT_EQ(stream.samples, render.frames);

  const std::vector<int16_t> model = RenderStream<model::Chip>(stream, 4);
  EXPECT_EQ(Digest(model), render.four_output_digest) << "model, four outputs";
  const std::vector<int16_t> model_stereo = RenderStream<model::Chip>(stream, 2);
  EXPECT_EQ(Digest(model_stereo), render.stereo_digest) << "model, stereo";
  const std::vector<int16_t> fast = RenderStream<FastChip>(stream, 4);
  EXPECT_EQ(FirstDifference(fast, model), -1) << "fast core against the model, four outputs";
  EXPECT_EQ(Digest(RenderStream<FastChip>(stream, 2)), render.stereo_digest) << "fast, stereo";
  EXPECT_EQ(Digest(RenderStreamDropping(stream, 4)), render.four_output_digest)
      << "fast, writes that change nothing dropped";
}

INSTANTIATE_TEST_SUITE_P(Streams, Opl3StreamTest, ::testing::ValuesIn(kOpl3Renders),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace opl2
