/*
 * Tells a module from a chip log by at most four leading bytes, setting `kind` on success and
 * `error` on failure.
 */
#include "host/play/input_kind.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/console/output_file.h"

namespace host::play {

bool DetectInputKind(const std::string& path, InputKind& kind, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = FileError(path, errno);
    return false;
  }
  unsigned char start[4] = {};
  const size_t got = std::fread(start, 1, sizeof start, file);
  const bool failed = std::ferror(file) != 0;
  // Saved before fclose, which may change errno.
  const int error_number = errno;
  std::fclose(file);
  if (failed) {
    error = FileError(path, error_number);
    return false;
  }
  if (got == 4 && std::memcmp(start, "RAD ", 4) == 0) {
    kind = InputKind::kModule;
    return true;
  }
  // Two bytes are enough for gzip's mark; what is compressed behind it is not looked at here.
  if ((got == 4 && std::memcmp(start, "Vgm ", 4) == 0) ||
      (got >= 2 && start[0] == 0x1F && start[1] == 0x8B)) {
    kind = InputKind::kVgm;
    return true;
  }
  // Empty and very short files end here too.
  error = path +
          ": neither a RAD module nor a VGM chip log (it starts with none of \"RAD \", \"Vgm \" "
          "and gzip's mark)";
  return false;
}

}  // namespace host::play
