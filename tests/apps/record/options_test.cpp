/*
 * Exercises the recorder's argument parser from both sides. One test parses good argument lists
 * and compares the filled options field by field; the other runs a table of bad lists, each with
 * the exact text its problem must give. The parser writes into the object it is handed, so each
 * parse starts from fresh options.
 */
#include <gtest/gtest.h>

#include "apps/record/options.h"
#include "support/problem_print.h"

namespace {

using apps::record::ParseRecordOptions;
using apps::record::RecordOptions;

TEST(RecordOptions, TimesAreExactNanosecondsAndKeysBecomeScanCodes) {
  RecordOptions o;
  problem::Problem error;
  ASSERT_TRUE(ParseRecordOptions(
      {"--seconds", "40", "--escape-down", "6.9", "--escape-up", "7.000000001", "--key-down",
       "1:0x1c", "--key-up", "2.5:28", "--frame", "482=p1.png", "--free-memory", "100000"},
      o, error))
      << error;
  EXPECT_EQ(o.seconds_ns, 40'000'000'000);
  ASSERT_EQ(o.keys.size(), 4u);
  // A release is the press code with bit 7 set: 0x01 becomes 0x81, and decimal 28 is 0x1C, so its
  // release is 0x9C. The entries follow the arguments here, not time: 6.9 s stands before 1 s.
  EXPECT_EQ(o.keys[0], (std::pair<pc::TimeNs, uint8_t>{6'900'000'000, 0x01}));
  EXPECT_EQ(o.keys[1], (std::pair<pc::TimeNs, uint8_t>{7'000'000'001, 0x81}));
  EXPECT_EQ(o.keys[2], (std::pair<pc::TimeNs, uint8_t>{1'000'000'000, 0x1C}));
  EXPECT_EQ(o.keys[3], (std::pair<pc::TimeNs, uint8_t>{2'500'000'000, 0x9C}));
  EXPECT_EQ(o.frames.at(482), "p1.png");
  EXPECT_EQ(o.free_memory_bytes, 100000u);
  // No --chip was given, so this is the default.
  EXPECT_EQ(o.chip, opl2::Profile::kYm3812);

  RecordOptions opl3;
  ASSERT_TRUE(ParseRecordOptions({"--chip", "opl3"}, opl3, error)) << error;
  EXPECT_EQ(opl3.chip, opl2::Profile::kOpl3);
}

TEST(RecordOptions, BadArgumentsAreNamedInOneLine) {
  // The edges matter here: ten decimals are finer than a nanosecond and are refused, not rounded;
  // 300 does not fit a one-byte scan code; chip names are case-sensitive.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--seconds"}, "--seconds: needs a value"},
      {{"--seconds", "abc"}, "--seconds abc: expected seconds above 0, e.g. 40 or 6.5"},
      {{"--seconds", "0"}, "--seconds 0: expected seconds above 0, e.g. 40 or 6.5"},
      {{"--seconds", "1.0000000001"},
       "--seconds 1.0000000001: expected seconds above 0, e.g. 40 or 6.5"},
      {{"--frame", "0=x.png"}, "--frame 0=x.png: expected N=FILE.png with N >= 1"},
      {{"--frame", "12"}, "--frame 12: expected N=FILE.png with N >= 1"},
      {{"--key-down", "1:300"}, "--key-down 1:300: expected TIME:CODE, e.g. 3.5:0x1c"},
      {{"--free-memory", "-5"},
       "--free-memory -5: expected a whole number from 0 to 589824 (bytes)"},
      {{"--log-reads"}, "--log-reads: needs --log FILE"},
      {{"--bogus"}, "--bogus: unknown option"},
      {{"--chip", "YM3812"}, "--chip YM3812: expected ym3812 or opl3"},
  };
  for (const auto& c : cases) {
    RecordOptions o;
    problem::Problem error;
    EXPECT_FALSE(ParseRecordOptions(c.args, o, error)) << c.message;
    EXPECT_EQ(problem::Describe(error), c.message);
  }
}

}  // namespace
