// The end of an offline run: every output finished even after one fails, the lines in their
// order, and the exit code by what matters most.
#include "host/console/output_set.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>

namespace host::console {
namespace {

// Each case goes through one whole life of an `OutputSet`: the finishing steps are added,
// `FinishAll` runs them, and `Report` writes the lines and returns the exit code.
TEST(OutputSet, EachOutputIsFinishedAndTheExitCodeTellsWhatMattersMost) {
  struct Case {
    bool fail;
    int signal_number;
    bool fall_short;
    int otherwise;
    int exit_code;
  };
  // A failed output gives 1 even after SIGINT; next a signal gives 128 plus its number (SIGTERM is
  // 15, so 143) and outranks falling short, which gives 1. With none of these, `otherwise` comes
  // back unchanged, as the 7 does.
  const Case cases[] = {
      {false, 0, false, 7, 7},    {false, 0, true, 0, 1},         {false, SIGTERM, true, 0, 143},
      {true, SIGINT, true, 0, 1}, {false, SIGHUP, false, 5, 129},
  };
  for (const Case& c : cases) {
    OutputSet outputs("prog");
    int finished = 0;
    outputs.Add([&](problem::Problem& p) {
      ++finished;
      if (c.fail) p = {.file = "a.wav", .text = "No space left on device (not written)"};
      return !c.fail;
    });
    // This form returns nothing, so the problem list left empty is what stands for success.
    outputs.AddSeveral([&](problem::Problems&) { ++finished; });
    if (c.fall_short) outputs.FallShort("--frame 9=f.png: never shown");
    outputs.FinishAll();
    std::ostringstream err;
    EXPECT_EQ(outputs.Report(err, c.signal_number, "at 1.000 s", "summary\n", c.otherwise),
              c.exit_code);
    EXPECT_EQ(finished, 2) << "the second output is finished after the first fails";
    // The whole text is compared, so order counts: the signal's line, the summary without a
    // prefix, failed outputs, then shortfalls.
    std::string expected;
    if (c.signal_number == SIGINT) expected += "prog: interrupted by SIGINT at 1.000 s\n";
    if (c.signal_number == SIGTERM) expected += "prog: interrupted by SIGTERM at 1.000 s\n";
    if (c.signal_number == SIGHUP) expected += "prog: interrupted by SIGHUP at 1.000 s\n";
    expected += "summary\n";
    if (c.fail) expected += "prog: a.wav: No space left on device (not written)\n";
    if (c.fall_short) expected += "prog: --frame 9=f.png: never shown\n";
    EXPECT_EQ(err.str(), expected);
  }
}

}  // namespace
}  // namespace host::console
