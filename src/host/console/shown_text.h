// Text from outside (file names, tags, a source file's words) as every program shows it on a
// terminal: nothing in it can move the cursor, change colours, retitle the window or reorder
// what follows. One rule for every message and view.
#pragma once

#include <string>
#include <string_view>

namespace host::console {

// `text` with each control character, each byte that is not part of valid UTF-8 and each
// direction control written as an escape: C0 controls, DEL and invalid bytes as \xHH (a tab as
// \t, a line end as \n), C1 controls and U+061C, U+200E, U+200F, U+202A to U+202E and U+2066 to
// U+2069 as \u{HHHH}. What it gives is left as it is by a second pass (a message built from
// names already shown can be shown whole).
std::string Shown(std::string_view text);

}  // namespace host::console
