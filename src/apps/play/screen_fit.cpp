/*
 * Splits the screen text into lines, gives each a role by its position or its start, then drops
 * lines by role until the rest fit the rows, and cuts them to the width. Roles are set before
 * anything is removed, so a line keeps its rank when its neighbours go.
 */
#include "apps/play/screen_fit.h"

#include <algorithm>
#include <optional>

namespace apps::play {

namespace {

struct Line {
  std::string text;
  enum Role { kTitle, kDescription, kBody, kHeading, kKeys } role;
};

// Removes the first line (from the bottom if `from_bottom`) that `matches`; false if none did.
template <typename Match>
bool RemoveOne(std::vector<Line>& lines, Match matches, bool from_bottom) {
  if (from_bottom) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      if (matches(*it)) {
        // A reverse iterator's base() is one element further on, so it takes std::next to erase
        // the line that matched.
        lines.erase(std::next(it).base());
        return true;
      }
    }
    return false;
  }
  const auto it = std::find_if(lines.begin(), lines.end(), matches);
  if (it == lines.end()) return false;
  lines.erase(it);
  return true;
}

}  // namespace

std::vector<std::string> FitScreen(std::string_view screen, int columns, int rows) {
  std::vector<Line> lines;
  while (!screen.empty()) {
    const size_t end = std::min(screen.find('\n'), screen.size());
    lines.push_back({std::string(screen.substr(0, end)), Line::kBody});
    screen.remove_prefix(std::min(end + 1, screen.size()));
  }
  if (!lines.empty()) lines.front().role = Line::kTitle;
  if (lines.size() > 1) lines[1].role = Line::kDescription;
  // Short screens fill the roles from the top: one line is only a title, two are title and
  // description without keys.
  if (lines.size() > 2) lines.back().role = Line::kKeys;
  for (Line& l : lines) {
    if (l.role == Line::kBody && l.text.rfind(" ch", 0) == 0) l.role = Line::kHeading;
  }

  const size_t max_rows = static_cast<size_t>(std::max(rows, 1));
  auto role_is = [](Line::Role role) { return [role](const Line& l) { return l.role == role; }; };
  auto blank = [](const Line& l) { return l.text.find_first_not_of(' ') == std::string::npos; };
  while (lines.size() > max_rows && RemoveOne(lines, blank, true)) {
  }
  // With title, description, a blank, heading, body and keys in 3 rows, the blank, the description
  // and the keys go. Body lines are left to the resize below.
  for (const Line::Role role : {Line::kDescription, Line::kKeys, Line::kHeading, Line::kTitle}) {
    while (lines.size() > max_rows && RemoveOne(lines, role_is(role), false)) {
    }
  }
  if (lines.size() > max_rows) lines.resize(max_rows);

  // At least one column and one row are kept, even for a size of zero.
  const size_t width = static_cast<size_t>(std::max(columns - 1, 1));
  std::vector<std::string> fitted;
  for (Line& l : lines) {
    if (l.text.size() > width) l.text.resize(width);
    fitted.push_back(std::move(l.text));
  }
  return fitted;
}

}  // namespace apps::play
