/*
 * Joins the parts a problem has, left to right, into the one-line text the programs print.
 */
#include "problem/problem.h"

namespace problem {

std::string Describe(const Problem& problem) {
  std::string out = problem.file;
  if (problem.line > 0) {
    out += ":" + std::to_string(problem.line);
    if (problem.column > 0) out += ":" + std::to_string(problem.column);
  }
  if (!out.empty()) out += ": ";
  if (problem.byte) out += "byte " + std::to_string(*problem.byte) + ": ";
  return out + problem.text;
}

std::string DescribeAll(const Problems& problems) {
  std::string out;
  for (const Problem& problem : problems) out += (out.empty() ? "" : "\n") + Describe(problem);
  return out;
}

}  // namespace problem
