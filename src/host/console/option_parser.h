// The one command-line parser of every program and tool, so they all take options the same way:
//
//   --name VALUE and --name=VALUE alike; "--" ends the options; "-" is a value or an operand
//   (standard input or output where a file is expected);
//   an option with a value is given at most once unless it is declared repeatable, so a second
//   --wav is refused rather than silently winning;
//   numbers in one syntax (ParseWholeNumber, ParseDuration);
//   messages in one form, naming the option: "--loops x: expected a whole number from 1 to 1000".
//
// A program declares its options, then calls Parse:
//
//   host::OptionParser parser;
//   parser.Text("--wav", options.wav_path).Flag("--native", options.native_rate);
//   parser.Each("--frame", [&](const std::string& v, std::string& why) { ... });
//   parser.Operands(files, 1, "FILE");
//   if (auto problem = parser.Parse(args)) {
//     std::cerr << host::console::UsageErrorText(kProgram, problem::Describe(*problem)); ...
//   }
//
// --help and --version are answered before parsing (AnswerHelpOrVersion in command_line.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "problem/problem.h"

namespace host::console {

class OptionParser {
 public:
  // Takes one value: true to keep it, or false with `why` ("expected ...").
  using Take = std::function<bool(const std::string& value, std::string& why)>;

  // An option without a value.
  OptionParser& Flag(const std::string& name, bool& target);
  // An option with a value, given at most once, kept as it stands (it must not be empty).
  OptionParser& Text(const std::string& name, std::string& target);
  // An option with a value, given at most once, checked by `take`.
  OptionParser& Once(const std::string& name, Take take);
  // An option with a value that may be given again and again.
  OptionParser& Each(const std::string& name, Take take);
  // The arguments that are not options, at most `most` of them, named `what` in messages.
  OptionParser& Operands(std::vector<std::string>& target, size_t most, const std::string& what);

  // The problem of the first argument that cannot be taken: one line naming it.
  std::optional<problem::Problem> Parse(const std::vector<std::string>& args);

  // Whether the option was on the command line (after Parse).
  bool Given(const std::string& name) const;

 private:
  struct Option {
    std::string name;
    bool takes_value = false;
    bool repeatable = false;
    bool* flag = nullptr;
    Take take;
    int given = 0;
  };
  std::vector<Option> options_;
  std::vector<std::string>* operands_ = nullptr;
  size_t most_operands_ = 0;
  std::string operand_name_;

  Option* Find(const std::string& name);
};

// Whole numbers: decimal, or hexadecimal after "0x". Nothing else (no sign, no spaces).
bool ParseWholeNumber(const std::string& text, uint64_t low, uint64_t high, uint64_t& value);
// Durations and other decimals: digits with at most nine decimals after a point ("47", "6.5",
// ".25"), as an exact count of billionths ("6.5" is 6,500,000,000). No exponent, no sign.
bool ParseDecimalBillionths(const std::string& text, int64_t& billionths);
// Seconds as nanoseconds, from `low_ns` to `high_ns`.
bool ParseDuration(const std::string& text, int64_t low_ns, int64_t high_ns, int64_t& ns);

// The wording of a number check that failed, for `why`.
std::string ExpectedWhole(uint64_t low, uint64_t high);        // "a whole number from 1 to 1000"
std::string ExpectedSeconds(int64_t low_ns, int64_t high_ns);  // "seconds from 0 to 86400"

}  // namespace host::console
