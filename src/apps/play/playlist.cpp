/*
 * Turns the operands of a run into one flat list of paths and derives a WAV name for each path.
 * ExpandInputs tests an operand as a folder first, then by playlist extension, and otherwise
 * passes it through untouched. The helpers append to the same vector, so the order of the operands
 * is kept; the first failure stops the work and leaves the entries added so far in it. WavNamesFor
 * needs only the finished list and touches no disk.
 */
#include "apps/play/playlist.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

namespace apps::play {

namespace {

namespace fs = std::filesystem;

// Goes by the extension alone, in any case: "SONG.M3U" matches, whatever the file holds.
bool HasPlaylistName(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes above 0x7F can be as plain char.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".m3u" || ext == ".m3u8";
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  // "-" stands for standard input even if a folder has that name. With the error_code form a
  // missing path gives false instead of an exception.
  return path != "-" && fs::is_directory(path, ec);
}

bool AddFolder(const std::string& folder, std::vector<std::string>& files,
               problem::Problem& problem) {
  std::error_code ec;
  std::vector<std::string> found;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    problem = {.file = folder, .text = ec.message(), .kind = problem::Kind::kUnreadable};
    return false;
  }
  for (const fs::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code type_ec;
    if (!entry.is_regular_file(type_ec)) continue;
    found.push_back(entry.path().string());
  }
  // Directory order is unspecified, so it is sorted here, by character value: "10.vgm" comes
  // before "2.vgm". Only this folder's files are sorted, not those already in `files`.
  std::sort(found.begin(), found.end());
  files.insert(files.end(), found.begin(), found.end());
  return true;
}

// Lines that are not comments (#) nor empty; an .m3u8's byte-order mark is dropped.
bool AddPlaylist(const std::string& playlist, std::vector<std::string>& files,
                 problem::Problem& problem) {
  std::ifstream in(playlist);
  if (!in) {
    problem = {.file = playlist, .text = "cannot be opened", .kind = problem::Kind::kUnreadable};
    return false;
  }
  const fs::path base = fs::path(playlist).parent_path();
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    first = false;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const fs::path entry(line);
    // For "music/list.m3u" the entry "a.vgm" becomes "music/a.vgm". Entries are not expanded in
    // turn, so a playlist named inside a playlist stays a plain path.
    files.push_back(entry.is_absolute() || base.empty() ? line : (base / entry).string());
  }
  return true;
}

}  // namespace

bool IsPlaylist(const std::vector<std::string>& operands) {
  return operands.size() > 1 ||
         (operands.size() == 1 && (IsFolder(operands[0]) || HasPlaylistName(operands[0])));
}

bool ExpandInputs(const std::vector<std::string>& operands, std::vector<std::string>& files,
                  problem::Problem& problem) {
  files.clear();
  for (const std::string& operand : operands) {
    if (IsFolder(operand)) {
      if (!AddFolder(operand, files, problem)) return false;
    } else if (HasPlaylistName(operand)) {
      if (!AddPlaylist(operand, files, problem)) return false;
    } else {
      files.push_back(operand);
    }
  }
  return true;
}

std::vector<std::string> WavNamesFor(const std::vector<std::string>& files,
                                     const std::string& dir) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (const std::string& file : files) {
    std::string stem = file == "-" ? "stdin" : fs::path(file).stem().string();
    if (stem.empty()) stem = "untitled";
    std::string name = stem + ".wav";
    // Made-up names are checked too: stems "a", "a" and "a (2)" give "a.wav", "a (2).wav" and "a
    // (2) (2).wav".
    for (int n = 2; taken.count(name) != 0; ++n) name = stem + " (" + std::to_string(n) + ").wav";
    taken.insert(name);
    names.push_back((fs::path(dir) / name).string());
  }
  return names;
}

}  // namespace apps::play
