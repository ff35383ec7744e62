/*
 * Checks the VGM writer by reading back what it produces, both as raw bytes and through the
 * reader. Encode runs the in-memory path, and its bytes are compared directly or parsed into a
 * ChipLog. The later tests drive a VgmWriter that streams to a file: Open, then Add in time order
 * with MarkHere between writes, then SetLoop, then Finish with the duration and the tag. Times go
 * in as nanoseconds and come out as samples of 44,100 Hz, so VgmTimeAtNs is tested first and then
 * serves as the measure for the round trip.
 */
#include "formats/chiplog/vgm_writer.h"
#include "support/problem_print.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "formats/chiplog/vgm_file.h"
#include "formats/chiplog/vgm_reader.h"
#include "temp_files.h"

namespace formats::chiplog {

// The prefix has to match the one TempPath puts on its file names.
RETRACE_REMOVE_TEMP_FILES_AT_END("vgm_writer_test_");

namespace {

uint32_t Le32(const std::vector<uint8_t>& f, size_t at) {
  // The top byte is widened to unsigned before its shift, because a byte of 0x80 or more moved up
  // by 24 would reach the sign bit of int.
  return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | static_cast<uint32_t>(f[at + 3]) << 24;
}

// A failed encode is recorded with EXPECT, since gtest's ASSERT macros cannot be used in a
// function that returns a value. The caller then goes on with whatever is in `file`.
std::vector<uint8_t> Encode(const std::vector<TimedWrite>& writes, int64_t duration_ns) {
  std::vector<uint8_t> file;
  problem::Problem error;
  EXPECT_TRUE(EncodeVgm(writes, duration_ns, file, error)) << error;
  return file;
}

// The floor is pinned from both sides of a boundary: 22,675 × 44,100 is 999,967,500, still short
// of one second's 10^9, while 22,676 × 44,100 is 1,000,011,600 and gives 1. For INT64_MAX the
// plain product needs more than 64 bits.
TEST(VgmTime, FloorOfNanosecondsTimes44100) {
  struct Case {
    int64_t ns;
    uint64_t vgm_time;
  };
  const Case cases[] = {
      {0, 0},
      {22675, 0},  // 1/44,100 s is 22,675.7 ns
      {22676, 1},
      {1'000'000'000, 44100},
      {999'999'999, 44099},
      {16'666'667, 735},  // one 60 Hz frame
      // Near the top of int64: no overflow on the way.
      {1'000'000'000'000'000'000, 44'100'000'000'000},
      {INT64_MAX, 406'750'706'825'295},
  };
  for (const Case& c : cases) EXPECT_EQ(VgmTimeAtNs(c.ns), c.vgm_time) << c.ns;
}

TEST(VgmWriter, HeaderIsVgm151WithTheYm3812Clock) {
  const std::vector<uint8_t> f =
      Encode({{0, 0x20, 0x01}, {500'000'000, 0xB0, 0x31}}, 2'000'000'000);
  // Stops the test here if the header is short, as the checks below index into it up to 0x53.
  ASSERT_GE(f.size(), 0x80u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "Vgm ");
  EXPECT_EQ(Le32(f, 0x04), f.size() - 4);  // EOF offset, relative to its field
  EXPECT_EQ(Le32(f, 0x08), 0x151u);
  EXPECT_EQ(Le32(f, 0x14), 0u);  // no GD3 tag
  EXPECT_EQ(Le32(f, 0x18), 88200u);
  EXPECT_EQ(Le32(f, 0x1C), 0u);            // no loop
  // The field counts from its own position, so a header of 0x80 bytes stores 0x4C.
  EXPECT_EQ(0x34 + Le32(f, 0x34), 0x80u);  // commands right after the 1.51 header
  EXPECT_EQ(Le32(f, 0x50), 3579545u);
  for (size_t at : {0x0Cu, 0x10u, 0x2Cu, 0x30u}) EXPECT_EQ(Le32(f, at), 0u) << at;  // other chips
  EXPECT_EQ(f.back(), 0x66);
}

TEST(VgmWriter, WaitsUseTheShortestCommands) {
  // A write at t = 0 and one after `gap` VGM samples: the bytes between them are the wait.
  struct Case {
    uint64_t gap;
    std::vector<uint8_t> wait;
  };
  // The rows sit on the edges between commands: 16 samples still fit one byte (0x70 + 15) and 17
  // need the 16-bit form, low byte first. 735 and 882 have commands of their own, but 736 does
  // not. Above 65,535 the wait is split, and the rest again takes its shortest form: 100,000 −
  // 65,535 = 34,465, which is 0x86A1.
  const Case cases[] = {
      {1, {0x70}},
      {16, {0x7F}},
      {17, {0x61, 0x11, 0x00}},
      {735, {0x62}},
      {882, {0x63}},
      {736, {0x61, 0xE0, 0x02}},
      {65535, {0x61, 0xFF, 0xFF}},
      {65536, {0x61, 0xFF, 0xFF, 0x70}},
      {65535 + 735, {0x61, 0xFF, 0xFF, 0x62}},
      {100000, {0x61, 0xFF, 0xFF, 0x61, 0xA1, 0x86}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    // The exact nanosecond of VGM sample `gap`, rounded up so the floor lands on it.
    const int64_t ns = static_cast<int64_t>((c.gap * 1'000'000'000 + 44099) / 44100);
    // The log ends at the second write's time, so no wait comes between that write and the 0x66.
    // For a gap of 1, ns is 22,676.
    const std::vector<uint8_t> f = Encode({{0, 0x01, 0x20}, {ns, 0x02, 0x30}}, ns);
    std::vector<uint8_t> expected = {0x5A, 0x01, 0x20};
    expected.insert(expected.end(), c.wait.begin(), c.wait.end());
    expected.insert(expected.end(), {0x5A, 0x02, 0x30, 0x66});
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 0x80, f.end()), expected);
  }
}

TEST(VgmWriter, RoundTripKeepsWritesAndAbsoluteTimes) {
  // A write every 1 ms for 10 s: each step is 44.1 VGM samples, so summing rounded steps would
  // drift by 0.1 per write; the reader must see floor(k × 44.1) exactly.
  std::vector<TimedWrite> writes;
  // Register and value are cut to 8 bits, so k = 256 starts again at register 0. The factor 7
  // makes the two differ for most k, which shows a swap.
  for (int64_t k = 0; k < 10000; ++k)
    writes.push_back({k * 1'000'000, static_cast<uint8_t>(k), static_cast<uint8_t>(k * 7)});
  writes.push_back({9'999'000'000, 0xBD, 0xFF});  // same time as the one before
  const int64_t duration_ns = 10'000'000'000;
  ChipLog log;
  problem::Problem error;
  ASSERT_EQ(problem::TextOf(ParseVgm(Encode(writes, duration_ns), log)), "");
  ASSERT_EQ(log.writes.size(), writes.size());
  for (size_t i = 0; i < writes.size(); ++i) {
    // Compares absolute times. Steps cut to 44 samples would put write 9,999 at 439,956, which is
    // 999 samples early.
    ASSERT_EQ(log.writes[i].vgm_time, VgmTimeAtNs(writes[i].time_ns)) << i;
    ASSERT_EQ(log.writes[i].reg, writes[i].reg) << i;
    ASSERT_EQ(log.writes[i].value, writes[i].value) << i;
  }
  EXPECT_EQ(log.writes[9999].vgm_time, 440955u);  // floor(9999 × 44.1)
  EXPECT_EQ(log.total_vgm_time, 441000u);
  EXPECT_EQ(log.header_total_samples, 441000u);
  EXPECT_EQ(log.version, 0x151u);
  EXPECT_EQ(log.ym3812_clock_hz, 3579545u);
}

// With no writes, the one second of duration still has to come back as 44,100 samples.
TEST(VgmWriter, EmptyLogIsJustTheWaitAndTheEnd) {
  ChipLog log;
  problem::Problem error;
  ASSERT_EQ(problem::TextOf(ParseVgm(Encode({}, 1'000'000'000), log)), "");
  EXPECT_TRUE(log.writes.empty());
  EXPECT_EQ(log.total_vgm_time, 44100u);
}

// Messages count writes from 0. The limits themselves are allowed: other tests here encode two
// writes at one time and a write exactly at the end.
TEST(VgmWriter, RefusesWritesOutOfOrderOrOutsideTheLog) {
  std::vector<uint8_t> f;
  problem::Problem error;
  EXPECT_FALSE(EncodeVgm({{200, 1, 1}, {100, 2, 2}}, 1000, f, error));
  EXPECT_EQ(problem::Describe(error),
            "VGM writer: write 1 at 100 ns comes before the one ahead of it");
  EXPECT_FALSE(EncodeVgm({{-1, 1, 1}}, 1000, f, error));
  EXPECT_EQ(problem::Describe(error), "VGM writer: write 0 at -1 ns comes before the start");
  EXPECT_FALSE(EncodeVgm({{2000, 1, 1}}, 1000, f, error));
  EXPECT_EQ(problem::Describe(error),
            "VGM writer: write 0 at 2000 ns comes after the end (1000 ns)");
}

// Process id and test name keep parallel runs and different tests apart. Call it only from inside
// a running test, since current_test_info() is null elsewhere.
std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "vgm_writer_test_" + std::to_string(getpid()) + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
}

// A file that cannot be opened gives an empty vector.
std::vector<uint8_t> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(VgmWriter, AStreamedFileCarriesItsTagAndLoopPoint) {
  const std::string path = TempPath("tagged.vgm");
  VgmWriter writer;
  problem::Problem error;
  ASSERT_TRUE(writer.Open(path, error)) << error;
  // Enough writes to go to the file in several pieces before the end.
  for (int k = 0; k < 50000; ++k) writer.Add(k * 40'000LL, 0xA0, static_cast<uint8_t>(k));
  // The last write before the mark is at 1,999,960,000 ns, sample 88,198. The two samples of wait
  // up to the mark must therefore be in the file before the loop offset, or the loop would begin
  // with a wait and not with 0x5A.
  const VgmWriter::Mark loop = writer.MarkHere(2'000'000'000);  // 88,200 samples in
  writer.Add(2'000'000'000, 0xB0, 0x31);
  writer.Add(3'000'000'000, 0xB0, 0x11);
  const VgmWriter::Mark unused = writer.MarkHere(4'000'000'000);
  writer.SetLoop(unused);
  writer.SetLoop(loop);  // the last one given counts
  Gd3Tag tag;
  // GD3 text is UTF-16, so the characters outside ASCII test the conversion in both directions.
  tag.title = "Über Retrace ♪";
  tag.system = "IBM PC (OPL2)";
  tag.creator = "retrace-test";
  ASSERT_TRUE(writer.Finish(5'000'000'000, tag, error)) << error;

  const std::vector<uint8_t> f = Slurp(path);
  EXPECT_EQ(Le32(f, 0x04), f.size() - 4);
  EXPECT_EQ(Le32(f, 0x18), 5u * 44100);
  // The header holds the loop offset relative to its field at 0x1C, whereas Mark::offset counts
  // from the start of the file.
  EXPECT_EQ(Le32(f, 0x1C) + 0x1C, loop.offset);
  // The loop's length runs from the mark to the end: 220,500 − 88,200 = 132,300 samples.
  EXPECT_EQ(Le32(f, 0x20), 5u * 44100 - 88200);
  EXPECT_EQ(f[loop.offset], 0x5A);  // the loop starts with the write made right after it

  std::optional<problem::Problem> opened;

  std::unique_ptr<ByteSource> source = OpenVgmFile(path, opened);
  ASSERT_TRUE(source) << problem::TextOf(opened);
  VgmReader reader(*source);
  ASSERT_TRUE(reader.Begin()) << problem::TextOf(reader.problem());
  LogWrite w;
  uint64_t writes = 0;
  while (reader.Next(w)) ++writes;
  // Next also returns false when reading fails, so Ended has to confirm that the loop stopped at
  // the real end.
  ASSERT_TRUE(reader.Ended()) << problem::TextOf(reader.problem());
  EXPECT_EQ(writes, 50002u);
  EXPECT_TRUE(reader.loop_reached());
  EXPECT_EQ(reader.loop_vgm_time(), 88200u);
  EXPECT_EQ(reader.header_loop_samples(), 5u * 44100 - 88200);
  Gd3Tag read;
  ASSERT_TRUE(reader.ReadGd3(read));
  EXPECT_EQ(read.title, tag.title);
  EXPECT_EQ(read.system, tag.system);
  EXPECT_EQ(read.creator, tag.creator);
  EXPECT_EQ(read.game, "");
}

TEST(VgmWriter, ALogPastWhatVgmCanCountStopsThereAndStaysValid) {
  const std::string path = TempPath("long.vgm");
  VgmWriter writer;
  problem::Problem error;
  ASSERT_TRUE(writer.Open(path, error)) << error;
  writer.Add(0, 0x20, 0x01);
  writer.Add(99'000'000'000'000, 0x20, 0x02);  // 27 h 30 min: past 2^32 samples
  // False here means cut short, not lost: the write past the limit is dropped, and the file stays
  // on disk and loads below.
  EXPECT_FALSE(writer.Finish(100'000'000'000'000, {}, error));
  EXPECT_EQ(error.kind, problem::Kind::kTooLarge);
  EXPECT_EQ(problem::Describe(error),
            path +
                ": the log stops at 27:03:11, at 2^32 samples of 44,100 Hz, the most a VGM "
                "file can count; the file holds everything up to there");
  ChipLog log;
  ASSERT_EQ(problem::TextOf(LoadVgmFile(path, log)), "");
  EXPECT_EQ(log.writes.size(), 1u);
  EXPECT_EQ(log.total_vgm_time, kMaxVgmTime);
  EXPECT_EQ(log.header_total_samples, kMaxVgmTime);
}

// On Linux, /dev/full opens normally and fails each write with "no space left". Add's outcome is
// not looked at, so an error met on the way has to be kept until Finish reports it.
TEST(VgmWriter, AFailedWriteNamesTheFileAndTheReason) {
  problem::Problem error;
  // Large (written on the way) and small (written only at the end).
  for (const int writes : {100000, 1}) {
    VgmWriter writer;
    ASSERT_TRUE(writer.Open("/dev/full", error)) << error;
    for (int k = 0; k < writes; ++k) writer.Add(k * 1000LL, 0x20, 1);
    EXPECT_FALSE(writer.Finish(1'000'000'000, {}, error));
    EXPECT_EQ(error, (problem::Problem{.file = "/dev/full",
                                       .text = "No space left on device (not written)",
                                       .kind = problem::Kind::kUnreadable}));
  }
  struct stat info;
  EXPECT_EQ(stat("/dev/full", &info), 0);  // a device is never removed
  VgmWriter writer;
  EXPECT_FALSE(writer.Open(TempPath("no/such/dir.vgm"), error));
  EXPECT_EQ(problem::Describe(error), TempPath("no/such/dir.vgm") + ": No such file or directory");
  // Abandoned before its end: the file, whose header is still empty, goes.
  const std::string left = TempPath("left.vgm");
  {
    // The inner braces destroy the writer without a Finish, so its cleanup has run by the time
    // stat looks for the file.
    VgmWriter abandoned;
    ASSERT_TRUE(abandoned.Open(left, error)) << error;
    abandoned.Add(0, 0x20, 1);
  }
  EXPECT_NE(stat(left.c_str(), &info), 0);
}

}  // namespace
}  // namespace formats::chiplog
