// Several files to play in one run: the files named, the files of a folder (in name order), the
// entries of an .m3u / .m3u8 playlist (relative ones from the playlist's folder); and the WAV
// name each gets in --wav-dir.
#pragma once

#include <string>
#include <vector>

#include "problem/problem.h"

namespace apps::play {

// The files the operands stand for, in order. A folder that cannot be read or a playlist that
// cannot be opened is its problem (kUnreadable); the files themselves are checked when played. A
// folder gives its regular files, not its hidden ones nor its folders.
bool ExpandInputs(const std::vector<std::string>& operands, std::vector<std::string>& files,
                  problem::Problem& problem);

// Whether the operands make a list rather than one file: several of them, a folder or a
// playlist.
bool IsPlaylist(const std::vector<std::string>& operands);

// One WAV name in `dir` per file: its name with its extension replaced by ".wav"; a name taken
// already gets " (2)", " (3)" and so on before the extension, so no two outputs share one.
std::vector<std::string> WavNamesFor(const std::vector<std::string>& files, const std::string& dir);

}  // namespace apps::play
