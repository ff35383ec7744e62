// Starting and watching the programs under test (Xvfb, retrace) from a test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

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

std::string ReadFile(const std::string& path);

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
