// A program of the project run as a user runs it: its own process, its output in files, signals
// sent to it, and its exit status read back.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline long long FileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// The size of the file a program is still writing for `path`: outputs are written under a
// temporary name beside it (".NAME.XXXXXX") until they are complete. -1 if there is none.
inline long long PendingFileSize(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string prefix =
      "." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
      return FileSize(entry.path().string());
  }
  return -1;
}

class ChildProcess {
 public:
  // Starts `program` with `args`; standard output and error go to `output_prefix`.out/.err and
  // standard input reads from /dev/null. Above 0, `file_limit_bytes` is the largest file the
  // program may write: past it a write fails with EFBIG, as on a full disk.
  // Above 0, `address_space_bytes` is the most memory it may map.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::string& output_prefix, long file_limit_bytes = 0,
               long address_space_bytes = 0)
      : out_path_(output_prefix + ".out"), err_path_(output_prefix + ".err") {
    pid_ = fork();
    if (pid_ == 0) {
      std::freopen("/dev/null", "r", stdin);
      std::freopen(out_path_.c_str(), "w", stdout);
      std::freopen(err_path_.c_str(), "w", stderr);
      if (file_limit_bytes > 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // stays ignored across exec
        const rlimit limit{static_cast<rlim_t>(file_limit_bytes),
                           static_cast<rlim_t>(file_limit_bytes)};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      if (address_space_bytes > 0) {
        const rlimit limit{static_cast<rlim_t>(address_space_bytes),
                           static_cast<rlim_t>(address_space_bytes)};
        setrlimit(RLIMIT_AS, &limit);
      }
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(program.c_str()));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }
  ~ChildProcess() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
    }
  }

  void Signal(int signal_number) { kill(pid_, signal_number); }
  pid_t Pid() const { return pid_; }

  // Waits for the end; false if it has not ended within `limit` (then it is killed).
  bool Wait(std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done_) {
      const pid_t r = waitpid(pid_, &status_, WNOHANG);
      if (r == pid_) {
        done_ = true;
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // The exit code, or -signal if a signal ended it.
  int ExitCode() const {
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) return -WTERMSIG(status_);
    return -1000;
  }
  std::string Out() const { return ReadText(out_path_); }
  std::string Err() const { return ReadText(err_path_); }

 private:
  std::string out_path_, err_path_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool done_ = false;
};

// Runs to the end and returns the exit code (as ExitCode()).
struct Finished {
  int code;
  std::string out, err;
};
inline Finished RunToEnd(const std::string& program, const std::vector<std::string>& args,
                         const std::string& output_prefix, long file_limit_bytes = 0,
                         long address_space_bytes = 0) {
  ChildProcess child(program, args, output_prefix, file_limit_bytes, address_space_bytes);
  if (!child.Wait()) return {-2000, "", "did not end"};
  return {child.ExitCode(), child.Out(), child.Err()};
}

// Polls until `ready` holds or `limit` passes.
template <typename Ready>
bool WaitFor(Ready ready, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A WAV file's canonical header agrees with the file: the sizes it claims are the bytes there.
// Returns the sample count, or -1 when they disagree.
inline long long ValidWavSamples(const std::string& path) {
  const std::string f = ReadText(path);
  if (f.size() < 44 || f.compare(0, 4, "RIFF") != 0 || f.compare(8, 4, "WAVE") != 0 ||
      f.compare(36, 4, "data") != 0) {
    return -1;
  }
  auto le32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(f[at + static_cast<size_t>(i)]);
    return v;
  };
  const uint32_t data_bytes = le32(40);
  if (le32(4) != 36 + data_bytes || f.size() != 44 + static_cast<size_t>(data_bytes)) return -1;
  return data_bytes / 2;
}

// Programs started with a changed environment and watched from outside (the window's tests:
// Xvfb, a window manager, retrace), in child_process.cpp.
struct Child {
  pid_t pid = -1;
};

// Starts `argv` with the test's environment changed by `env` (an empty value removes the
// variable); its standard output and error go to the given files (empty: /dev/null).
Child Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& stdout_path = "", const std::string& stderr_path = "");

// Waits up to `timeout` for the child to end; its exit code (128 + n after signal n), or nothing.
std::optional<int> WaitExit(Child& child, std::chrono::milliseconds timeout);

// Kills a child that is still running and reaps it.
void Kill(Child& child);

// A virtual X server of its own for one test.
class VirtualDisplay {
 public:
  VirtualDisplay(int width, int height);
  ~VirtualDisplay();
  bool Ok() const { return !name_.empty(); }
  const std::string& Name() const { return name_; }  // ":N"

 private:
  Child server_;
  std::string name_;
};

bool ProgramAvailable(const std::string& name);

}  // namespace test_support
