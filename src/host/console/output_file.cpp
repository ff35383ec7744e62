#include "host/console/output_file.h"

#include "host/console/program_start.h"
#include "host/console/shown_text.h"
#include "host/console/stop_request.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

namespace host::console {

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

// The descriptor a path names when it is one of this process's own: "/dev/stdout",
// "/dev/fd/N", "/proc/self/fd/N", "/proc/PID/fd/N" (a shell's ">(...)" gives one). -1 otherwise.
int NamedDescriptor(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
  for (const std::string& prefix : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                    std::string("/proc/thread-self/fd/"), own}) {
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = path.substr(prefix.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoi(digits);
  }
  return -1;
}

// Where an output's bytes go.
struct Destination {
  enum Kind { kFile, kStream, kDescriptor } kind = kFile;
  std::string target;  // kFile, kStream: the path with symbolic links followed
  int fd = -1;         // kDescriptor
  bool exists = false;
  struct stat info {};
};

// Follows `path`'s symbolic links to the file they name (which may not be there yet: a link whose
// file a run is about to make). A link loop is refused, as open() would refuse it.
bool Resolve(const std::string& path, Destination& d, problem::Problem& problem) {
  d = Destination{};
  if (path == "-") {
    d.kind = Destination::kDescriptor;
    d.fd = STDOUT_FILENO;
  }
  std::string at = path;
  for (int depth = 0; d.kind != Destination::kDescriptor; ++depth) {
    if (const int fd = NamedDescriptor(at); fd >= 0) {
      d.kind = Destination::kDescriptor;
      d.fd = fd;
      break;
    }
    struct stat info;
    if (lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    if (depth == 40) {
      problem = FileProblem(path, ELOOP);
      return false;
    }
    char link[PATH_MAX];
    const ssize_t n = readlink(at.c_str(), link, sizeof link - 1);
    if (n <= 0) break;
    link[n] = 0;
    at = link[0] == '/' ? std::string(link) : DirectoryOf(at) + "/" + link;
  }
  if (d.kind == Destination::kDescriptor) {
    const int flags = fcntl(d.fd, F_GETFL);
    if (StandardDescriptorWasClosed(d.fd) || flags == -1) {
      problem = FileProblem(path, EBADF);
      if (StandardDescriptorWasClosed(d.fd)) problem.text = "closed when the program started";
      return false;
    }
    if ((flags & O_ACCMODE) == O_RDONLY) {
      problem = FileProblem(path, EBADF);
      problem.text += " (open for reading only)";
      return false;
    }
    d.exists = fstat(d.fd, &d.info) == 0;
    return true;
  }
  d.target = at;
  d.exists = stat(at.c_str(), &d.info) == 0;
  if (d.exists && S_ISDIR(d.info.st_mode)) {
    problem = FileProblem(path, EISDIR);
    return false;
  }
  if (d.exists && !S_ISREG(d.info.st_mode)) d.kind = Destination::kStream;
  return true;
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

bool IsTemporaryOf(const std::string& entry, const std::string& name) {
  // ".NAME.XXXXXX", the last six as mkstemp makes them.
  if (entry.size() != name.size() + 8 || entry[0] != '.' || entry[name.size() + 1] != '.' ||
      entry.compare(1, name.size(), name) != 0)
    return false;
  for (size_t i = name.size() + 2; i < entry.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
  return true;
}

// The names in `dir` that look like some output's temporary file (".NAME.XXXXXX"), read once per
// directory for the program's life: a run writing thousands of frames into one folder reads it
// once, not once a frame.
const std::vector<std::string>& HiddenNamesIn(const std::string& dir) {
  static std::map<std::string, std::vector<std::string>> seen;
  auto [at, fresh] = seen.try_emplace(dir);
  if (!fresh) return at->second;
  if (DIR* listing = opendir(dir.c_str())) {
    while (const dirent* entry = readdir(listing)) {
      const std::string name = entry->d_name;
      if (name.size() > 8 && name[0] == '.' && name[name.size() - 7] == '.')
        at->second.push_back(name);
    }
    closedir(listing);
  }
  return at->second;
}

// The temporary files of `target` that no live run holds (one killed, or stopped by a signal
// that cannot be caught, left them): removed, each named on standard error. One made a moment
// ago may not be locked yet, so only older ones are looked at.
void RemoveLeftovers(const std::string& target) {
  const std::string dir = DirectoryOf(target), name = NameOf(target);
  const time_t now = time(nullptr);
  for (const std::string& entry : HiddenNamesIn(dir)) {
    if (!IsTemporaryOf(entry, name)) continue;
    const std::string path = dir + "/" + entry;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat info;
    const bool ours = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
                      now - info.st_mtime >= 2;
    if (ours && flock(fd, LOCK_EX | LOCK_NB) == 0 && unlink(path.c_str()) == 0) {
      std::fprintf(stderr, "%s: removed %s, an unfinished %s left by an earlier run\n",
                   ProgramName(), Shown(path).c_str(), Shown(target).c_str());
    }
    close(fd);
  }
}

// A named pipe opens for writing once a reader has it open. Waited for in steps, so a stop
// signal (which the handlers take with SA_RESTART) still ends the wait.
int OpenFifo(const std::string& path) {
  for (;;) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO) return -1;
    if (StopSignal() != 0) {
      errno = EINTR;
      return -1;
    }
    usleep(20'000);
  }
}

}  // namespace

std::string OutputName(const std::string& path) {
  return path == "-" ? "standard output" : Shown(path);
}

problem::Problem FileProblem(const std::string& path, int error_number) {
  return {.file = OutputName(path),
          .text = std::strerror(error_number),
          .kind = problem::Kind::kUnreadable};
}

std::string FileError(const std::string& path, int error_number) {
  return problem::Describe(FileProblem(path, error_number));
}

bool CheckOutputFile(const std::string& path, problem::Problem& problem) {
  if (path.empty()) {
    problem = {.text = "an empty file name"};
    return false;
  }
  Destination d;
  if (!Resolve(path, d, problem)) return false;
  if (d.kind == Destination::kDescriptor) return true;
  if (d.kind == Destination::kStream) {
    // Not opened here: a reader of a named pipe would take the close for the end of the data.
    if (access(d.target.c_str(), W_OK) == 0) return true;
    problem = FileProblem(path, errno);
    return false;
  }
  if (d.exists) {
    // A read-only file stays read-only: it is not replaced behind its owner's back.
    const int fd = open(d.target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
      problem = FileProblem(path, errno);
      return false;
    }
    close(fd);
  }
  // The file is made beside its name, so the directory must take a new file.
  std::string probe = DirectoryOf(d.target) + "/.retrace-probe-XXXXXX";
  const int fd = mkstemp(probe.data());
  if (fd < 0) {
    problem = FileProblem(path, errno);
    return false;
  }
  close(fd);
  unlink(probe.c_str());
  return true;
}

bool NamesStandardOutput(const std::string& path) {
  Destination d;
  problem::Problem ignored;
  if (!Resolve(path, d, ignored)) return false;
  if (d.kind == Destination::kDescriptor && d.fd == STDOUT_FILENO) return true;
  struct stat out;
  return d.exists && !isatty(STDOUT_FILENO) && fstat(STDOUT_FILENO, &out) == 0 &&
         out.st_dev == d.info.st_dev && out.st_ino == d.info.st_ino;
}

bool CheckOutputDirectory(const std::string& path, problem::Problem& problem) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    problem = FileProblem(path, errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    problem = FileProblem(path, ENOTDIR);
    return false;
  }
  // A file of our own, made and removed, tells what the permissions and the file system allow.
  std::string probe = path + "/.retrace-probe-XXXXXX";
  const int fd = mkstemp(probe.data());
  if (fd < 0) {
    problem = FileProblem(path, errno);
    return false;
  }
  close(fd);
  unlink(probe.c_str());
  return true;
}

OutputFile::~OutputFile() {
  Discard();
}

bool OutputFile::Open(const std::string& path, problem::Problem& problem) {
  Discard();
  path_ = path;
  Destination d;
  if (!Resolve(path, d, problem)) return false;
  if (d.kind == Destination::kDescriptor && d.fd == STDOUT_FILENO && path == "-") {
    stream_ = stdout;
    write_path_.clear();
    open_ = true;
    return true;
  }
  if (d.kind != Destination::kFile) {
    // A stream: written where it is, once, from this one open (a descriptor of ours is written
    // through a copy of it, so a file behind it keeps its place and its append mode).
    const int fd = d.kind == Destination::kDescriptor ? fcntl(d.fd, F_DUPFD_CLOEXEC, 3)
                   : S_ISFIFO(d.info.st_mode)
                       ? OpenFifo(d.target)
                       : open(d.target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 || !(stream_ = fdopen(fd, "wb"))) {
      const int open_errno = errno;
      problem = FileProblem(path, open_errno);
      if (fd < 0 && open_errno == EINTR && StopSignal() != 0)
        problem.text = std::string("stopped while waiting for a reader") + kNotWritten;
      if (fd >= 0) close(fd);
      return false;
    }
    write_path_ = d.kind == Destination::kDescriptor ? "" : d.target;
    open_ = true;
    return true;
  }
  // A file: the link stays a link, and the file it points to is the one replaced.
  target_ = d.target;
  RemoveLeftovers(target_);
  std::string temp = DirectoryOf(target_) + "/." + NameOf(target_) + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    problem = FileProblem(path, errno);
    return false;
  }
  // Held while the file is pending: a later run tells a live one's file from a leftover by it.
  flock(fd, LOCK_EX | LOCK_NB);
  lock_fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  // The mode the file has, or would get if it were made directly.
  fchmod(fd, d.exists ? (d.info.st_mode & 07777) : NewFileMode());
  stream_ = fdopen(fd, "wb");
  if (!stream_) {
    problem = FileProblem(path, errno);
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  temp_path_ = temp;
  write_path_ = temp;
  slot_ = RegisterPending(temp_path_, Shown(path_));
  open_ = true;
  return true;
}

bool OutputFile::CloseStream(problem::Problem& problem) {
  if (!stream_) return true;
  const bool ok = stream_ == stdout ? std::fflush(stream_) == 0 : std::fclose(stream_) == 0;
  const int error_number = errno;
  stream_ = nullptr;
  if (!ok) {
    problem = FileProblem(path_, error_number);
    problem.text += kNotWritten;
    DiscardTelling(problem);
  }
  return ok;
}

bool OutputFile::Commit(problem::Problem& problem) {
  if (!open_) {
    problem = {.file = OutputName(path_), .text = "not open"};
    return false;
  }
  if (stream_ && std::ferror(stream_)) {
    // A write failed earlier and the caller did not say; errno may be gone by now.
    problem = FileProblem(path_, EIO);
    problem.text = std::string("a write failed") + kNotWritten;
    DiscardTelling(problem);
    return false;
  }
  if (!CloseStream(problem)) return false;
  if (!temp_path_.empty() && std::rename(temp_path_.c_str(), target_.c_str()) != 0) {
    problem = FileProblem(path_, errno);
    problem.text += kNotWritten;
    DiscardTelling(problem);
    return false;
  }
  temp_path_.clear();
  ReleasePending(slot_);
  ReleaseLock();
  open_ = false;
  return true;
}

void OutputFile::DiscardTelling(problem::Problem& problem) {
  const std::string temp = temp_path_;
  Discard();
  struct stat info;
  if (!temp.empty() && lstat(temp.c_str(), &info) == 0)
    problem.text +=
        "; its unfinished " + Shown(temp) + " could not be removed (the next run removes it)";
}

void OutputFile::ReleaseLock() {
  if (lock_fd_ >= 0) close(lock_fd_);
  lock_fd_ = -1;
}

void OutputFile::Discard() {
  if (stream_ && stream_ != stdout) std::fclose(stream_);
  if (stream_ == stdout) std::fflush(stdout);
  stream_ = nullptr;
  // In a folder made read-only meanwhile it stays, unlocked: the next run there removes it.
  if (!temp_path_.empty()) unlink(temp_path_.c_str());
  temp_path_.clear();
  ReleasePending(slot_);
  ReleaseLock();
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

// A stream (a terminal, a pipe, a device) may well be both read and written: only files and
// the names of files to be are compared. "-" is standard input among the inputs and standard
// output among the outputs; a file reached through a descriptor is the same file.
bool IdentityOf(const std::string& given, bool output, FileIdentity& id) {
  struct stat info;
  const int fd = given == "-" ? (output ? STDOUT_FILENO : STDIN_FILENO) : -1;
  if (fd >= 0) {
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    id = {info.st_dev, info.st_ino, ""};
    return true;
  }
  Destination d;
  problem::Problem ignored;
  if (!Resolve(given, d, ignored)) {
    // A descriptor that could not be written (one open for reading only) is still a file.
    if (NamedDescriptor(given) < 0 || fstat(NamedDescriptor(given), &d.info) != 0) return false;
    d.exists = true;
    d.kind = Destination::kDescriptor;
  }
  if (d.exists) {
    if (!S_ISREG(d.info.st_mode) && !S_ISBLK(d.info.st_mode)) return false;
    id = {d.info.st_dev, d.info.st_ino, ""};
    return true;
  }
  if (stat(DirectoryOf(d.target).c_str(), &info) != 0) return false;
  id = {info.st_dev, info.st_ino, NameOf(d.target)};
  return true;
}

std::string Described(const NamedPath& p) {
  return p.option.empty() ? "the input " + Shown(p.path) : p.option + " " + Shown(p.path);
}

}  // namespace

std::vector<NamedPath> InputsOf(const std::string& option, const std::string& path) {
  struct stat info;
  if (path == "-" || stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return {{option, path}};
  std::vector<NamedPath> files;
  if (DIR* listing = opendir(path.c_str())) {
    while (const dirent* entry = readdir(listing)) {
      const std::string file = path + "/" + entry->d_name;
      if (stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) files.push_back({option, file});
    }
    closedir(listing);
  }
  return files;
}

bool CheckDistinctFiles(const std::vector<NamedPath>& inputs, const std::vector<NamedPath>& outputs,
                        problem::Problem& problem) {
  // Inputs may be one file among themselves; an output may be none of the files before it.
  std::vector<std::pair<FileIdentity, const NamedPath*>> seen;
  FileIdentity id;
  for (const NamedPath& p : inputs)
    if (!p.path.empty() && IdentityOf(p.path, /*output=*/false, id)) seen.push_back({id, &p});
  for (const NamedPath& p : outputs) {
    if (p.path.empty() || !IdentityOf(p.path, /*output=*/true, id)) continue;
    for (const auto& [other_id, other] : seen) {
      if (other_id == id) {
        problem = {.text =
                       p.option + " " + Shown(p.path) + ": the same file as " + Described(*other)};
        return false;
      }
    }
    seen.push_back({id, &p});
  }
  return true;
}

}  // namespace host::console
