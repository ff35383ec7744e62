// Chip logs read as streams: gzip members one after another, the bounds on what is read and what
// is inflated, and the reader's buffering, whatever sizes the source hands out.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>

#include "formats/chiplog/byte_source.h"
#include "formats/chiplog/vgm_file.h"
#include "formats/chiplog/vgm_reader.h"
#include "formats/chiplog/vgm_writer.h"
#include "support/problem_print.h"
#include "temp_files.h"
#include "vgm_test_files.h"

namespace formats::chiplog {

RETRACE_REMOVE_TEMP_FILES_AT_END("vgm_stream_test_");

namespace {

std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "vgm_stream_test_" + std::to_string(getpid()) + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
}

using test::Gzip;
using test::Save;

std::vector<uint8_t> SampleVgm() {
  std::vector<TimedWrite> writes;
  for (int k = 0; k < 5000; ++k)
    writes.push_back(
        {k * 1'000'000LL, static_cast<uint8_t>(0xA0 + k % 9), static_cast<uint8_t>(k)});
  std::vector<uint8_t> file;
  problem::Problem error;
  EXPECT_TRUE(EncodeVgm(writes, 6'000'000'000LL, file, error)) << error;
  return file;
}

// Hands out at most `chunk` bytes per call, to try every split of a command across reads.
class TrickleSource final : public ByteSource {
 public:
  TrickleSource(std::span<const uint8_t> bytes, size_t chunk) : bytes_(bytes), chunk_(chunk) {}
  size_t Read(uint8_t* out, size_t max, std::optional<problem::Problem>&) override {
    const size_t n = std::min({max, chunk_, bytes_.size() - at_});
    std::copy_n(bytes_.data() + at_, n, out);
    at_ += n;
    return n;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t chunk_, at_ = 0;
};

void ExpectSameLog(const ChipLog& a, const ChipLog& b) {
  ASSERT_EQ(a.writes.size(), b.writes.size());
  for (size_t i = 0; i < a.writes.size(); ++i) {
    ASSERT_EQ(a.writes[i].vgm_time, b.writes[i].vgm_time) << i;
    ASSERT_EQ(a.writes[i].reg, b.writes[i].reg) << i;
    ASSERT_EQ(a.writes[i].value, b.writes[i].value) << i;
  }
  EXPECT_EQ(a.total_vgm_time, b.total_vgm_time);
}

TEST(VgmStream, TheReaderGivesTheSameLogHoweverTheBytesArrive) {
  // A data block of 100 kB (larger than the reader's buffer) in the middle.
  std::vector<uint8_t> file = test::With(test::Header(), {0x5A, 0x20, 0x01, 0x70});
  file.insert(file.end(), {0x67, 0x66, 0x00, 0xA0, 0x86, 0x01, 0x00});  // 100,000 bytes
  file.insert(file.end(), 100000, 0x5A);
  file = test::With(file, {0x5A, 0xB0, 0x22, 0x62, 0x66});
  std::vector<uint8_t> sample = SampleVgm();
  for (const std::vector<uint8_t>* bytes : {&file, &sample}) {
    ChipLog whole;
    std::string error;
    ASSERT_EQ(problem::TextOf(ParseVgm(*bytes, whole)), "");
    for (const size_t chunk : {1, 2, 3, 7, 4096}) {
      SCOPED_TRACE(chunk);
      TrickleSource source(*bytes, chunk);
      VgmReader reader(source);
      ASSERT_TRUE(reader.Begin()) << problem::TextOf(reader.problem());
      ChipLog log;
      LogWrite w;
      while (reader.Next(w)) log.writes.push_back(w);
      ASSERT_TRUE(reader.Ended()) << problem::TextOf(reader.problem());
      log.total_vgm_time = reader.EndVgmTime();
      ExpectSameLog(log, whole);
    }
  }
}

TEST(VgmStream, EveryGzipMemberIsRead) {
  const std::vector<uint8_t> vgm = SampleVgm();
  // Three members, as `cat a.gz b.gz c.gz` makes them, then the zero padding some tools add.
  const size_t third = vgm.size() / 3;
  std::vector<uint8_t> packed, with_garbage;
  for (size_t start = 0; start < vgm.size(); start += third) {
    const auto part = Gzip(std::vector<uint8_t>(
        vgm.begin() + static_cast<std::ptrdiff_t>(start),
        vgm.begin() + static_cast<std::ptrdiff_t>(std::min(vgm.size(), start + third))));
    if (start == third) with_garbage = packed;
    packed.insert(packed.end(), part.begin(), part.end());
  }
  const std::string plain = TempPath("plain.vgm"), members = TempPath("members.vgz"),
                    padded = TempPath("padded.vgz"), trailing = TempPath("junk.vgz");
  Save(plain, vgm);
  Save(members, packed);
  std::vector<uint8_t> with_padding = packed;
  with_padding.insert(with_padding.end(), 512, 0);
  Save(padded, with_padding);
  // Something else between two members is damage (after the end command it would be ignored).
  const size_t junk_at = with_garbage.size();
  with_garbage.insert(with_garbage.end(), {'j', 'u', 'n', 'k'});
  with_garbage.insert(with_garbage.end(), packed.begin() + static_cast<std::ptrdiff_t>(junk_at),
                      packed.end());
  Save(trailing, with_garbage);

  ChipLog a, b, c;
  std::string error;
  ASSERT_EQ(problem::TextOf(LoadVgmFile(plain, a)), "");
  ASSERT_EQ(problem::TextOf(LoadVgmFile(members, b)), "");
  ASSERT_EQ(problem::TextOf(LoadVgmFile(padded, c)), "");
  ExpectSameLog(a, b);
  ExpectSameLog(a, c);
  error = problem::TextOf(LoadVgmFile(trailing, c));
  EXPECT_EQ(error, trailing + ": byte " + std::to_string(junk_at) +
                       ": the gzip data is damaged (a member ends and no other begins)");
}

// A header, then a data block that claims `block_bytes`: the reader must read through all of it.
std::vector<uint8_t> BlockHeader(uint32_t block_bytes) {
  std::vector<uint8_t> f = test::Header();
  f.insert(f.end(), {0x67, 0x66, 0x00});
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(block_bytes >> (8 * i)));
  return f;
}

TEST(VgmStream, WhatIsReadAndWhatIsInflatedIsBounded) {
  std::string error;
  ChipLog log;
  // A plain file a byte over the bound (sparse: no disk used).
  const std::string big = TempPath("big.vgm");
  Save(big, BlockHeader(0x7FFFFFFF));
  ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(kMaxChipLogBytes + 1)), 0);
  error = problem::TextOf(LoadVgmFile(big, log));
  EXPECT_EQ(error, big + ": more than 64 MiB, too large for a chip log");
  // Exactly at the bound is fine as far as the bound goes (the block then runs past the end).
  ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(kMaxChipLogBytes)), 0);
  error = problem::TextOf(LoadVgmFile(big, log));
  EXPECT_EQ(error,
            big + ": byte 128: data block of 2147483647 bytes runs past the end of the file");

  // A bomb: a small file of gzip members that would inflate to 1 GiB.
  const std::vector<uint8_t> zeros(8u << 20, 0);
  const std::vector<uint8_t> member = Gzip(zeros);
  std::vector<uint8_t> bomb = Gzip(BlockHeader(0x7FFFFFFF));
  for (int i = 0; i < 128; ++i) bomb.insert(bomb.end(), member.begin(), member.end());
  const std::string bomb_path = TempPath("bomb.vgz");
  Save(bomb_path, bomb);
  EXPECT_LT(bomb.size(), 2u << 20);
  error = problem::TextOf(LoadVgmFile(bomb_path, log));
  EXPECT_EQ(error, bomb_path + ": inflates to more than 64 MiB, too large for a chip log");

  // A device that never ends.
  FileSource endless;
  ASSERT_EQ(problem::TextOf(endless.Open("/dev/zero", 1u << 20)), "");
  uint8_t block[4096];
  uint64_t total = 0;
  std::optional<problem::Problem> problem;
  while (size_t n = endless.Read(block, sizeof block, problem)) total += n;
  EXPECT_EQ(total, 1u << 20);
  EXPECT_EQ(problem::TextOf(problem), "more than 1 MiB, too large for a chip log");
  EXPECT_EQ(problem->kind, problem::Kind::kTooLarge);
  error = problem::TextOf(LoadVgmFile("/dev/zero", log));
  EXPECT_EQ(error, "/dev/zero: byte 0: not a VGM file (no \"Vgm \" mark)");
}

TEST(VgmStream, WaitsPastWhatTheHeaderCanCountAreRefused) {
  // 65,538 waits of 65,535 samples pass 2^32 within the last one.
  std::vector<uint8_t> f = test::Header();
  for (int i = 0; i < 65538; ++i) f.insert(f.end(), {0x61, 0xFF, 0xFF});
  f.push_back(0x66);
  ChipLog log;
  std::string error;
  error = problem::TextOf(ParseVgm(f, log));
  EXPECT_EQ(error,
            "byte " + std::to_string(0x80 + 3 * 65537) +
                ": the waits pass 4294967295 samples (27 h), more than a VGM file can count");
  f.resize(f.size() - 4);  // one wait fewer: 65,537 × 65,535 fits
  f.push_back(0x66);
  ASSERT_EQ(problem::TextOf(ParseVgm(f, log)), "");
  EXPECT_EQ(log.total_vgm_time, 65537ull * 65535);
}

}  // namespace
}  // namespace formats::chiplog
