// An --intro argument of retrace or retrace-record: a directory of sources or a .intro file.
// Read by a module of its own, loaded only when an --intro is given, so that the programs hold
// none of the sources' readers (libpng, libimagequant, the notation) otherwise.
#pragma once

#include <string>

#include "formats/intro/intro_file.h"

namespace host::intro {

// On failure returns false with one or more lines in `error`.
bool LoadIntroArgument(const std::string& path, formats::intro::Intro& intro, std::string& error);

// "a\nb" as "a\nPROGRAM: b\n": each line of a many-line error in the one-line form.
std::string JoinLines(const std::string& lines, const std::string& program);

// The module's entry point, LoadIntroArgument itself.
using LoadIntroArgumentFunction = bool (*)(const std::string& path, formats::intro::Intro& intro,
                                           std::string& error);
inline constexpr const char* kLoadIntroArgumentSymbol = "retrace_load_intro_argument";

}  // namespace host::intro
