// Problems in the tests as the programs print them.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "problem/problem.h"

namespace problem {

inline void PrintTo(const Problem& problem, std::ostream* out) {
  *out << Describe(problem);
}

// For a test's message after an assertion.
inline std::ostream& operator<<(std::ostream& out, const Problem& problem) {
  return out << Describe(problem);
}

// The problem's line, or "" when there is none.
inline std::string TextOf(const std::optional<Problem>& problem) {
  return problem ? Describe(*problem) : "";
}

}  // namespace problem
