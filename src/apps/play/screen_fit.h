// The live screen fitted to a terminal of any size, so a small one shows the most useful lines
// instead of wrapping and scrolling.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace apps::play {

// Lines are cut to `columns` - 1 characters (a character in the last column would leave the
// cursor waiting to wrap). While there are more than `rows`, lines go in this order: blank ones
// (from the bottom), the second (the description), the last (the keys), a table's heading (a
// line starting " ch"), the first (the title), then from the bottom up.
std::vector<std::string> FitScreen(std::string_view screen, int columns, int rows);

}  // namespace apps::play
