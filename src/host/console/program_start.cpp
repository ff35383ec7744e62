#include "host/console/program_start.h"

#include <fcntl.h>
#include <unistd.h>

namespace host::console {

namespace {
const char* g_program = "retrace";
bool g_closed[3] = {false, false, false};
}  // namespace

void StartProgram(const char* program) {
  g_program = program;
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    // open() returns the lowest free descriptor: this one, as the lower ones are open by now.
    const int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
    g_closed[fd] = true;
  }
}

const char* ProgramName() {
  return g_program;
}

bool StandardDescriptorWasClosed(int fd) {
  return fd >= 0 && fd < 3 && g_closed[fd];
}

}  // namespace host::console
