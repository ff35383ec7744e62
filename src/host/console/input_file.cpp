#include "host/console/input_file.h"

#include "host/console/program_start.h"
#include "host/console/shown_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host::console {

std::string InputName(const std::string& path) {
  return path == "-" ? "standard input" : Shown(path);
}

std::string SizeInWords(uint64_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

std::optional<problem::Problem> ReadInputFile(const std::string& path, size_t given_limit_bytes,
                                              const char* given_what, std::vector<uint8_t>& bytes,
                                              size_t head_bytes, const HeadCheck& check_head) {
  InputBound bound{given_limit_bytes, given_what};
  const size_t& limit_bytes = bound.limit_bytes;
  bytes.clear();
  const bool standard_input = path == "-";
  if (standard_input && StandardDescriptorWasClosed(STDIN_FILENO)) {
    return problem::Problem{.file = "standard input",
                            .text = "closed when the program started",
                            .kind = problem::Kind::kUnreadable};
  }
  const int fd = standard_input ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const auto fail = [&](int error_number) {
    if (fd >= 0 && !standard_input) close(fd);
    bytes.clear();
    return problem::Problem{.file = InputName(path),
                            .text = std::strerror(error_number),
                            .kind = problem::Kind::kUnreadable};
  };
  if (fd < 0) return fail(errno);
  struct stat info;
  if (fstat(fd, &info) != 0) return fail(errno);
  if (S_ISDIR(info.st_mode)) return fail(EISDIR);
  // A regular file says its size; anything else grows as it is read, in steps.
  if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) <= limit_bytes)
    bytes.reserve(static_cast<size_t>(info.st_size));
  size_t used = 0;
  bool head_checked = !check_head;
  const auto refused_by_head = [&](std::optional<problem::Problem> problem) {
    if (!standard_input) close(fd);
    bytes.clear();
    return problem;
  };
  for (;;) {
    if (!head_checked && used >= head_bytes) {
      head_checked = true;
      if (auto problem = check_head(std::span<const uint8_t>(bytes.data(), used), bound))
        return refused_by_head(std::move(problem));
      if (used > limit_bytes) break;  // the bound it set is passed already
    }
    if (bytes.size() - used < 65536) bytes.resize(std::min(used + 65536, limit_bytes + 1));
    if (used == bytes.size()) break;  // one byte past the bound is read: too large
    const ssize_t n = read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  if (!head_checked) {
    if (auto problem = check_head(std::span<const uint8_t>(bytes.data(), used), bound))
      return refused_by_head(std::move(problem));
  }
  if (!standard_input) close(fd);
  if (used > limit_bytes) {
    bytes.clear();
    return problem::Problem{
        .file = InputName(path),
        .text = "more than " + SizeInWords(limit_bytes) + ", too large for " + bound.what,
        .kind = problem::Kind::kTooLarge};
  }
  bytes.resize(used);
  return std::nullopt;
}

}  // namespace host::console
