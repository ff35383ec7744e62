/*
 * Sorts an input into module, VGM, DRO or IMF by its first bytes, with the name or a given rate
 * deciding for IMF alone. ReadInputOnce and DetectInputKind share one test, KindFromHead, and the
 * bytes the first stores in the options are what the second looks at instead of opening the file.
 * For a pipe ReadInputOnce therefore has to run first, since its bytes cannot be read a second
 * time.
 */
#include "apps/play/input_kind.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "formats/rad/module_file.h"
#include "host/console/input_file.h"
#include "host/console/output_file.h"

namespace apps::play {

namespace {

// As long as the longest mark, DBRAWOPL: with fewer bytes that mark could never match.
constexpr size_t kHeadBytes = 8;

// The suffix must be given in lower case, as only the text is lowered: "TUNE.IMF" ends with
// ".imf".
bool EndsWith(std::string text, const char* suffix) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t n = std::strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// Without a kind, the problem has no file: the caller that reads the file names it.
std::optional<problem::Problem> KindFromHead(std::span<const uint8_t> head,
                                             const PlayOptions& options, InputKind& kind) {
  // A head shorter than the mark does not match, so an empty input can only be taken as IMF.
  const auto starts = [&](const char* mark) {
    const size_t n = std::strlen(mark);
    return head.size() >= n && std::memcmp(head.data(), mark, n) == 0;
  };
  if (starts("RAD ")) {
    kind = InputKind::kModule;
    return std::nullopt;
  }
  if (starts("Vgm ") || starts("\x1F\x8B")) {
    kind = InputKind::kVgm;
    return std::nullopt;
  }
  if (starts("DBRAWOPL")) {
    kind = InputKind::kDro;
    return std::nullopt;
  }
  // IMF has no mark of its own: its name, or the rate given for it, says what it is.
  if (options.imf_rate_given || EndsWith(options.input_path, ".imf") ||
      EndsWith(options.input_path, ".wlf")) {
    kind = InputKind::kImf;
    return std::nullopt;
  }
  return problem::Problem{
      .text =
          "neither a RAD module nor a chip log (it starts with none of \"RAD \", \"Vgm \", "
          "gzip's mark and \"DBRAWOPL\", and is not named .imf or .wlf)"};
}

}  // namespace

bool ReadInputOnce(PlayOptions& options, problem::Problem& problem) {
  // A path that stat fails on also goes on to the read, whose refusal becomes the problem.
  struct stat info;
  if (options.input_path != "-" && stat(options.input_path.c_str(), &info) == 0 &&
      S_ISREG(info.st_mode))
    return true;
  // Told apart by its first bytes, an input of no known kind is refused before more is read.
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  InputKind kind;
  if (auto refused = host::console::ReadInputFile(
          options.input_path, kMaxInputBytes, "a chip log", *bytes, kHeadBytes,
          [&](std::span<const uint8_t> head,
              host::console::InputBound& bound) -> std::optional<problem::Problem> {
            if (auto unknown = KindFromHead(head, options, kind)) {
              unknown->file = host::console::InputName(options.input_path);
              return unknown;
            }
            // The bound passed in is the chip log's; a module's own replaces it before the rest is
            // read.
            if (kind == InputKind::kModule) bound = {formats::rad::kMaxModuleFileBytes, "a module"};
            return std::nullopt;
          })) {
    problem = *refused;
    return false;
  }
  options.input_bytes = std::move(bytes);
  return true;
}

bool DetectInputKind(const PlayOptions& options, InputKind& kind, problem::Problem& problem) {
  const std::string path = host::console::InputName(options.input_path);
  uint8_t start[kHeadBytes] = {};
  size_t got = 0;
  if (options.input_bytes) {
    got = std::min(sizeof start, options.input_bytes->size());
    std::memcpy(start, options.input_bytes->data(), got);
  } else {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
      problem = host::console::FileProblem(path, errno);
      return false;
    }
    // A file shorter than the array is no error: got holds the real count, so the zeros behind it
    // are not compared.
    got = std::fread(start, 1, sizeof start, file);
    const bool failed = std::ferror(file) != 0;
    // Kept before fclose, which may change errno.
    const int error_number = errno;
    std::fclose(file);
    if (failed) {
      problem = host::console::FileProblem(path, error_number);
      return false;
    }
  }
  if (auto unknown = KindFromHead(std::span<const uint8_t>(start, got), options, kind)) {
    problem = *unknown;
    problem.file = path;
    return false;
  }
  return true;
}

}  // namespace apps::play
