/*
 * Tests an output path by really opening or creating something there, and removes output that
 * failed. The checks fill `error` when they return false and leave it alone otherwise.
 */
#include "host/console/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {

std::string FileError(const std::string& path, int error_number) {
  return path + ": " + std::strerror(error_number);
}

bool CheckOutputFile(const std::string& path, std::string& error) {
  if (path == "-") return true;
  if (path.empty()) {
    error = "an empty file name";
    return false;
  }
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      error = FileError(path, EISDIR);
      return false;
    }
    // Without O_TRUNC the old content survives the check. O_NONBLOCK keeps a FIFO that has no
    // reader from blocking the open; it fails with ENXIO instead.
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      error = FileError(path, errno);
      return false;
    }
    close(fd);
    return true;
  }
  // O_EXCL ensures that the file unlinked below was created here: if another process makes it
  // after the stat, the open fails with EEXIST.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = FileError(path, errno);
    return false;
  }
  close(fd);
  unlink(path.c_str());
  return true;
}

bool CheckOutputDirectory(const std::string& path, std::string& error) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    error = FileError(path, errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    error = FileError(path, ENOTDIR);
    return false;
  }
  // A file of our own, made and removed, tells what the permissions and the file system allow.
  std::string probe = path + "/.retrace-probe-XXXXXX";
  // mkstemp writes the chosen name over the X's in `probe`, so the unlink below removes the right
  // file.
  const int fd = mkstemp(probe.data());
  if (fd < 0) {
    error = FileError(path, errno);
    return false;
  }
  close(fd);
  unlink(probe.c_str());
  return true;
}

bool RemoveFailedOutput(const std::string& path) {
  struct stat info;
  // lstat does not follow a symbolic link, so a link counts as not regular and stays.
  if (path == "-" || lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return unlink(path.c_str()) == 0;
}

void DiscardFailedOutput(const std::string& path, std::string& error) {
  if (RemoveFailedOutput(path)) error += " (removed)";
}

}  // namespace host
