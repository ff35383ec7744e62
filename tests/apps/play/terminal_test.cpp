// The live player's terminal on a pseudo-terminal: reading the keys never waits, whatever mode the
// terminal is in when it happens (the shell's line mode comes back on Ctrl+Z, and a read begun in
// it would wait for a whole line).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "apps/play/terminal.h"

namespace apps::play {
namespace {

using namespace std::chrono_literals;

class PseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
  }
  void TearDown() override {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  // Types `bytes` and returns once the terminal has taken them in (they are echoed then).
  void Type(const std::string& bytes) const {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    size_t echoed = 0;
    while (echoed < bytes.size()) {
      pollfd out{master_, POLLIN, 0};
      ASSERT_EQ(poll(&out, 1, 10'000), 1) << "no echo";
      char buffer[64];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      ASSERT_GT(n, 0);
      echoed += static_cast<size_t>(n);
    }
  }

  int master_ = -1;
  int slave_ = -1;
};

TEST_F(PseudoTerminal, ReadingTheKeysNeverWaitsWhateverTheMode) {
  Terminal terminal(slave_, /*output_fd=*/-1);
  termios line_mode;
  ASSERT_EQ(tcgetattr(slave_, &line_mode), 0);
  line_mode.c_lflag |= ICANON | ECHO;
  termios one_byte = line_mode;
  one_byte.c_lflag &= static_cast<tcflag_t>(~ICANON);
  one_byte.c_cc[VMIN] = 1;
  one_byte.c_cc[VTIME] = 0;
  struct Case {
    const char* name;
    termios mode;
    std::string typed;
    std::vector<Key> keys;  // what this read gives
  };
  const Case cases[] = {
      {"line mode, half a line typed", line_mode, "q", {}},
      {"line mode, nothing typed", line_mode, "", {}},
      {"line mode, a whole line", line_mode, " q\n", {Key::kPause, Key::kQuit}},
      {"a byte at a time, nothing typed", one_byte, "", {}},
      {"a byte at a time, a key", one_byte, " ", {Key::kPause}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // As the shell leaves it while the player is stopped.
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &c.mode), 0);
    Type(c.typed);
    std::future<std::vector<Key>> read =
        std::async(std::launch::async, [&] { return terminal.ReadKeys(); });
    if (read.wait_for(10s) != std::future_status::ready) {
      (void)!write(master_, "\n", 1);  // a read that waits for input: let it end
      ADD_FAILURE() << "the read waited for input";
      read.wait();
      continue;
    }
    EXPECT_EQ(read.get(), c.keys);
    tcflush(slave_, TCIFLUSH);
  }
}

}  // namespace
}  // namespace apps::play
