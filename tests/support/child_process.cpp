/*
 * Starts programs with fork and exec, waits for them by polling, and runs a virtual X server on
 * the same pieces. A process is passed around as a Child: Spawn returns its pid, and WaitExit or
 * Kill sets the pid back to -1 once the process is reaped, so that a later Kill does nothing
 * instead of signalling a number the system may have reused. VirtualDisplay holds its server in
 * such a Child from constructor to destructor.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

extern char** environ;

namespace test_support {

Child Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& stdout_path, const std::string& stderr_path) {
  const pid_t pid = fork();
  if (pid != 0) return {pid};
  for (const auto& [name, value] : env) {
    if (value.empty()) {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  auto redirect = [](const std::string& path, int fd) {
    const int file =
        open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file >= 0) dup2(file, fd);
  };
  redirect(stdout_path, 1);
  redirect(stderr_path, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Returns only on failure. 127 is the shell's code for a command it cannot find, and _exit
  // leaves the parent's copied stdio buffers and exit handlers alone.
  execvp(args[0], args.data());
  _exit(127);
}

std::optional<int> WaitExit(Child& child, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t got = waitpid(child.pid, &status, WNOHANG);
    if (got == child.pid) {
      child.pid = -1;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void Kill(Child& child) {
  if (child.pid <= 0) return;
  kill(child.pid, SIGKILL);
  waitpid(child.pid, nullptr, 0);
  child.pid = -1;
}

VirtualDisplay::VirtualDisplay(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) return;
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    const std::string fd = std::to_string(fds[1]);
    // -noreset: Xvfb would otherwise reset when its last client leaves, and SDL opens and closes
    // the display once before it opens it for real, so a busy machine could lose the server.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent must give up its write end: while it is open, a server that failed to start would
  // never show as end of file, and the loop below would sit out its 20 seconds.
  close(fds[1]);
  server_.pid = pid;
  // Xvfb writes the display number it chose once it accepts clients.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  if (server_.pid > 0) {
    kill(server_.pid, SIGTERM);
    if (!WaitExit(server_, std::chrono::seconds(5))) Kill(server_);
  }
}

bool ProgramAvailable(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace test_support
