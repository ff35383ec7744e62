#include "host/console/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with symbolic links followed, even to a file not there yet (a link whose file a run
// is about to make); at most a few links deep.
std::string FollowLinks(std::string path) {
  for (int depth = 0; depth < 16; ++depth) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char target[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) return path;
    target[n] = 0;
    path = target[0] == '/' ? std::string(target) : DirectoryOf(path) + "/" + target;
  }
  return path;
}

// The mode a file made with open(..., 0666) would get.
mode_t NewFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// The temporary files not yet renamed, for the second-signal handler: fixed storage, since a
// handler may not allocate. A run has at most a handful of outputs open at once.
struct PendingSlot {
  std::atomic<int> used{0};
  char temp[PATH_MAX];
  char shown[512];
};
constexpr int kPendingSlots = 16;
PendingSlot g_pending[kPendingSlots];

int RegisterPending(const std::string& temp, const std::string& shown) {
  if (temp.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kPendingSlots; ++i) {
    PendingSlot& slot = g_pending[i];
    if (slot.used.load() != 0) continue;
    std::memcpy(slot.temp, temp.c_str(), temp.size() + 1);
    const size_t n = std::min(shown.size(), sizeof slot.shown - 1);
    std::memcpy(slot.shown, shown.data(), n);
    slot.shown[n] = 0;
    slot.used.store(1);
    return i;
  }
  return -1;
}

void ReleasePending(int& slot) {
  if (slot >= 0) g_pending[slot].used.store(0);
  slot = -1;
}

void WriteAll(const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = write(STDERR_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

std::string OutputName(const std::string& path) {
  return path == "-" ? "standard output" : path;
}

std::string FileError(const std::string& path, int error_number) {
  return OutputName(path) + ": " + std::strerror(error_number);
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
    // A read-only file stays read-only: it is not replaced behind its owner's back.
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      error = FileError(path, errno);
      return false;
    }
    close(fd);
    if (!S_ISREG(info.st_mode)) return true;
  }
  // The file is made beside its name, so the directory must take a new file.
  std::string probe = DirectoryOf(path) + "/.retrace-probe-XXXXXX";
  const int fd = mkstemp(probe.data());
  if (fd < 0) {
    error = FileError(path, errno);
    return false;
  }
  close(fd);
  unlink(probe.c_str());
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
  const int fd = mkstemp(probe.data());
  if (fd < 0) {
    error = FileError(path, errno);
    return false;
  }
  close(fd);
  unlink(probe.c_str());
  return true;
}

OutputFile::~OutputFile() {
  Discard();
}

bool OutputFile::Open(const std::string& path, std::string& error) {
  Discard();
  path_ = path;
  target_ = path;
  if (path == "-") {
    stream_ = stdout;
    write_path_.clear();
    open_ = true;
    return true;
  }
  // The link stays a link: the file it points to is the one replaced.
  target_ = FollowLinks(path);
  struct stat info;
  const bool exists = stat(target_.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) {
    error = FileError(path, EISDIR);
    return false;
  }
  if (exists && !S_ISREG(info.st_mode)) {
    stream_ = std::fopen(path.c_str(), "wb");
    if (!stream_) {
      error = FileError(path, errno);
      return false;
    }
    write_path_ = path;
    open_ = true;
    return true;
  }
  std::string temp = DirectoryOf(target_) + "/." + NameOf(target_) + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = FileError(path, errno);
    return false;
  }
  // The mode the file has, or would get if it were made directly.
  fchmod(fd, exists ? (info.st_mode & 07777) : NewFileMode());
  stream_ = fdopen(fd, "wb");
  if (!stream_) {
    error = FileError(path, errno);
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  temp_path_ = temp;
  write_path_ = temp;
  slot_ = RegisterPending(temp_path_, path_);
  open_ = true;
  return true;
}

bool OutputFile::CloseStream(std::string& error) {
  if (!stream_) return true;
  const bool ok = stream_ == stdout ? std::fflush(stream_) == 0 : std::fclose(stream_) == 0;
  const int error_number = errno;
  stream_ = nullptr;
  if (!ok) {
    error = FileError(path_, error_number) + kNotWritten;
    Discard();
  }
  return ok;
}

bool OutputFile::Commit(std::string& error) {
  if (!open_) {
    error = OutputName(path_) + ": not open";
    return false;
  }
  if (stream_ && std::ferror(stream_)) {
    // A write failed earlier and the caller did not say; errno may be gone by now.
    error = OutputName(path_) + ": a write failed" + kNotWritten;
    Discard();
    return false;
  }
  if (!CloseStream(error)) return false;
  if (!temp_path_.empty() && std::rename(temp_path_.c_str(), target_.c_str()) != 0) {
    error = FileError(path_, errno) + kNotWritten;
    Discard();
    return false;
  }
  temp_path_.clear();
  ReleasePending(slot_);
  open_ = false;
  return true;
}

void OutputFile::Discard() {
  if (stream_ && stream_ != stdout) std::fclose(stream_);
  if (stream_ == stdout) std::fflush(stdout);
  stream_ = nullptr;
  if (!temp_path_.empty()) unlink(temp_path_.c_str());
  temp_path_.clear();
  ReleasePending(slot_);
  open_ = false;
}

void DiscardPendingOutputsFromSignal(const char* program) {
  for (PendingSlot& slot : g_pending) {
    if (slot.used.load() == 0) continue;
    // A rename that just happened leaves nothing to remove, and the file was written.
    if (unlink(slot.temp) != 0) continue;
    WriteAll(program);
    WriteAll(": ");
    WriteAll(slot.shown);
    WriteAll(": not written (stopped while it was being finished)\n");
  }
}

namespace {

struct FileIdentity {
  dev_t device;
  ino_t inode;
  std::string name;  // for a file not there yet: its name in the directory (device, inode)
  bool operator==(const FileIdentity&) const = default;
};

bool IdentityOf(const std::string& given, FileIdentity& id) {
  const std::string path = FollowLinks(given);
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    id = {info.st_dev, info.st_ino, ""};
    return true;
  }
  if (stat(DirectoryOf(path).c_str(), &info) != 0) return false;
  id = {info.st_dev, info.st_ino, NameOf(path)};
  return true;
}

std::string Described(const NamedPath& p) {
  return p.option.empty() ? "the input " + p.path : p.option + " " + p.path;
}

}  // namespace

bool CheckDistinctFiles(const std::vector<NamedPath>& inputs, const std::vector<NamedPath>& outputs,
                        std::string& error) {
  // Inputs may be one file among themselves; an output may be none of the files before it.
  std::vector<std::pair<FileIdentity, const NamedPath*>> seen;
  FileIdentity id;
  for (const NamedPath& p : inputs)
    if (p.path != "-" && !p.path.empty() && IdentityOf(p.path, id)) seen.push_back({id, &p});
  for (const NamedPath& p : outputs) {
    if (p.path == "-" || p.path.empty() || !IdentityOf(p.path, id)) continue;
    for (const auto& [other_id, other] : seen) {
      if (other_id == id) {
        error = p.option + " " + p.path + ": the same file as " + Described(*other);
        return false;
      }
    }
    seen.push_back({id, &p});
  }
  return true;
}

}  // namespace host
