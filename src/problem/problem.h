// What a reader or a checker says is wrong with its input, in one form for every layer above the
// PC: the file, the place in it (a line and column of a text, or a byte of a binary file), one line
// of text, and its kind, so that a caller decides by the kind and never by searching the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace problem {

enum class Kind {
  kInvalid,     // the input breaks a rule of its format
  kUnreadable,  // the system could not open, read or write it; the text is its reason
  kTooLarge,    // more than the bound it is read (or written) within
};

struct Problem {
  std::string file;              // as messages show it; empty when the text says it all
  size_t line = 0;               // from 1; 0 when the problem has no line
  size_t column = 0;             // from 1; 0 when it has no column
  std::optional<uint64_t> byte;  // from the file's first byte, in a binary file
  std::string text;              // one line: what is wrong (and, often, what would be right)
  Kind kind = Kind::kInvalid;

  bool operator==(const Problem&) const = default;
};

// Where a reader collects every problem of its input, in the order found.
using Problems = std::vector<Problem>;

// The form the programs print, from the parts it has: "FILE:LINE:COLUMN: TEXT", "FILE:LINE:
// TEXT", "FILE: byte N: TEXT", "FILE: TEXT", "byte N: TEXT" or the text alone.
std::string Describe(const Problem& problem);

// Each problem described, one a line, without a final line end.
std::string DescribeAll(const Problems& problems);

}  // namespace problem
