// Problems in GoogleTest's messages as the programs print them.
#pragma once

#include <ostream>

#include "problem/problem.h"

namespace problem {

inline void PrintTo(const Problem& problem, std::ostream* out) {
  *out << Describe(problem);
}

}  // namespace problem
