// An intro's editable sources in a directory, read and checked into an Intro: picture.png,
// pages.txt, tune.radtext or tune.rad, and optionally font.txt and intro.toml (the built-in
// intro's font and settings otherwise).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "formats/intro/intro_file.h"
#include "formats/intro/settings_file.h"
#include "problem/problem.h"

namespace host::intro {

struct SourcesResult {
  std::optional<formats::intro::Intro> intro;  // set when `errors` is empty
  problem::Problems errors;        // each what is wrong in a file, and what would be right
  std::vector<std::string> notes;  // what was done, for the user ("picture.png: ...")
};

// Reads every file of `dir`; errors of independent files are all reported.
SourcesResult ReadIntroSources(const std::string& dir);

// A directory of sources, or a .intro file (checked, for writing as a .com or an .html).
SourcesResult ReadIntroOrSources(const std::string& path);

// The settings of the built-in intro (its title and text colours, the default placement).
formats::intro::Settings BuiltinSettings();

// Reads a whole file of at most `limit` bytes, or says why not: kUnreadable with the system's
// reason, kTooLarge past the limit.
std::optional<problem::Problem> ReadWholeFile(const std::string& path, size_t limit,
                                              std::vector<uint8_t>& bytes);

}  // namespace host::intro
