// Problems as the programs print them: each part shown only when it is there, in one order.
#include "problem/problem.h"

#include <gtest/gtest.h>

namespace problem {
namespace {

TEST(Problem, DescribedFromThePartsItHas) {
  struct Case {
    Problem problem;
    const char* shown;
  };
  const Case cases[] = {
      {{.file = "pages.txt", .line = 4, .column = 7, .text = "bad"}, "pages.txt:4:7: bad"},
      {{.file = "pages.txt", .line = 4, .text = "bad"}, "pages.txt:4: bad"},
      {{.file = "tune.rad", .byte = 0, .text = "bad"}, "tune.rad: byte 0: bad"},
      {{.file = "tune.rad", .text = "bad"}, "tune.rad: bad"},
      {{.byte = 31, .text = "bad"}, "byte 31: bad"},
      {{.text = "--loops 0: expected a whole number"}, "--loops 0: expected a whole number"},
      // A column without a line is no place of its own.
      {{.file = "a", .column = 3, .text = "bad"}, "a: bad"},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(c.problem), c.shown);
}

TEST(Problem, AListIsOneProblemALine) {
  EXPECT_EQ(DescribeAll({}), "");
  EXPECT_EQ(DescribeAll({{.file = "a", .line = 1, .text = "x"}, {.file = "b", .text = "y"}}),
            "a:1: x\nb: y");
}

}  // namespace
}  // namespace problem
