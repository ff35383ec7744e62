// Every program's outputs as a user (or someone planting links) meets them: each kind of path an
// output can be, for every program, with the files' bytes checked afterwards; an output that is
// an input under any name refused; and the standard descriptors closed at start.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "temp_files.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadText;

class Outputs : public test_support::TempDirTest {
 protected:
  Outputs() : TempDirTest("outputs_test_") {}
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(Shell(std::string(RETRACE_MAKE_PATH) + " --init sources > /dev/null"), 0);
  }
  // `command` through bash in the test's directory; its exit status.
  int Shell(const std::string& command) {
    const std::string line = "cd '" + Path("") + "' && bash -c '" + command + "'";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  mode_t Mode(const std::string& name) {
    struct stat info;
    return lstat(Path(name).c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }
};

RETRACE_REMOVE_TEMP_FILES_AT_END("outputs_test_");

// One output of each program; the bytes are the same whether they go to a file or a stream.
struct Program {
  const char* name;
  std::string command;  // OUT stands for the output's path
  const char* suffix;
};

std::vector<Program> Programs() {
  return {
      {"retrace-play",
       std::string(RETRACE_PLAY_PATH) + " " TUNE_RAD_PATH " --seconds 0.2 --vgm OUT", ".vgm"},
      {"retrace-record", std::string(RETRACE_RECORD_PATH) + " --seconds 0.2 --vgm OUT", ".vgm"},
      {"radtext",
       std::string(RADTEXT_PATH) + " " RETRACE_SOURCE_DIR "/src/assets/tune.radtext -o OUT",
       ".rad"},
      {"retrace-make", std::string(RETRACE_MAKE_PATH) + " sources -o OUT", ".intro"},
  };
}

std::string With(std::string command, const std::string& out) {
  return command.replace(command.find("OUT"), 3, out);
}

TEST_F(Outputs, EveryKindOfPathForEveryProgram) {
  struct Case {
    const char* name;
    std::string prepare;   // shell commands run first, in the same shell; out.S is the output
    std::string redirect;  // after the program's command
    bool written;          // exit 0 and the bytes where they belong, or refused
    std::string check;     // a shell test that holds afterwards
    std::string bytes_in;  // the file that holds the output's bytes afterwards ("" for none)
    std::string before;    // what that file held before the output's bytes
  };
  const std::vector<Case> cases = {
      {"a new file", "", "", true, "test $(stat -c %a out.S) = $(stat -c %a reference.S)", "out.S",
       ""},
      {"a file of mode 600", "echo old > out.S; chmod 600 out.S", "", true,
       "test $(stat -c %a out.S) = 600", "out.S", ""},
      {"a link to a file", "echo old > t.S; ln -s t.S out.S", "", true, "test -L out.S", "t.S", ""},
      {"a link to a file not there yet", "ln -s t.S out.S", "", true, "test -L out.S", "t.S", ""},
      {"a link loop", "ln -s l2 out.S; ln -s out.S l2", "", false, "test -L out.S -a -L l2", "",
       ""},
      {"/dev/stdout appended to a file", "echo earlier > all.log; ln -s /dev/stdout out.S",
       ">> all.log", true, "test -L out.S", "all.log", "earlier\n"},
      {"/proc/self/fd/1, a pipe", "ln -s /proc/self/fd/1 out.S", "| cat > piped", true,
       "test -L out.S", "piped", ""},
      // Opened by the shell itself, so that it can wait for the reader (a substitution on the
      // program's own line belongs to the program's process, and `wait` cannot see it).
      {"/dev/fd/3, a process substitution", "ln -s /dev/fd/3 out.S; exec 3> >(cat > substituted)",
       "", true, "test -L out.S", "substituted", ""},
      {"a named pipe", "mkfifo out.S; cat out.S > from_fifo &", "", true, "test -p out.S",
       "from_fifo", ""},
      {"/dev/null", "ln -s /dev/null out.S", "", true, "test -L out.S -a -c /dev/null", "", ""},
      {"a directory", "mkdir out.S", "", false, "test -d out.S", "", ""},
  };
  for (const Program& p : Programs()) {
    SCOPED_TRACE(p.name);
    const std::string suffix = p.suffix;
    ASSERT_EQ(Shell(With(p.command, "reference" + suffix) + " > /dev/null 2>&1"), 0);
    const std::string reference = ReadText(Path("reference" + suffix));
    ASSERT_GT(reference.size(), 16u);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const auto named = [&](std::string text) {
        for (size_t at; (at = text.find(".S")) != std::string::npos;) text.replace(at, 2, suffix);
        return text;
      };
      // The background reader (of the pipe, of the substitution) is waited for, once the shell's
      // own end of the substitution is closed.
      const int code =
          Shell("set -o pipefail; " + named(c.prepare) + "\n" + With(p.command, "out" + suffix) +
                " " + (c.redirect.empty() ? "> said" : c.redirect) +
                " 2> err; s=$?; exec 3>&-; wait $! 2>/dev/null; exit $s");
      const std::string err = ReadText(Path("err"));
      if (c.written) {
        EXPECT_EQ(code, 0) << err;
      } else {
        EXPECT_NE(code, 0);
        EXPECT_NE(err.find("out" + suffix + ": "), std::string::npos) << err;
      }
      EXPECT_EQ(Shell(named(c.check)), 0) << c.check;
      if (!c.bytes_in.empty()) {
        EXPECT_TRUE(ReadText(Path(named(c.bytes_in))) == c.before + reference);
      }
      // Nothing left beside the output: no temporary file.
      for (const auto& entry : fs::directory_iterator(Path(""))) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name[0], '.') << name;
      }
      Shell("rm -rf out* t.* l2 all.log piped substituted from_fifo err said");
    }
  }
}

// An output that is an input, under any name (standard input, a descriptor, a file of the
// sources an intro is read from): refused before anything is written, the input as it was.
TEST_F(Outputs, AnOutputThatIsAnInputIsRefused) {
  ASSERT_EQ(Shell(std::string("cp ") + TUNE_RAD_PATH +
                  " in.rad; cp " RETRACE_SOURCE_DIR "/src/assets/tune.radtext in.radtext; " +
                  RETRACE_MAKE_PATH +
                  " sources -o my.intro > /dev/null; ln -s sources/pages.txt pages.html"),
            0);
  const std::string play = RETRACE_PLAY_PATH, record = RETRACE_RECORD_PATH;
  const struct {
    std::string command;
    std::string kept;  // the input, as it must stay
  } cases[] = {
      {play + " - --wav /dev/stdin < in.rad", "in.rad"},
      {play + " - --wav /dev/stdin <> in.rad", "in.rad"},
      {play + " - --vgm /proc/self/fd/0 <> in.rad", "in.rad"},
      {std::string(RADTEXT_PATH) + " - -o /dev/stdin <> in.radtext", "in.radtext"},
      {record + " --intro sources --frame 482=sources/picture.png", "sources/picture.png"},
      {record + " --intro my.intro --log my.intro", "my.intro"},
      {std::string(RETRACE_MAKE_PATH) + " sources -o pages.html", "sources/pages.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string before = ReadText(Path(c.kept));
    ASSERT_FALSE(before.empty());
    const int code = Shell(c.command + " > said 2> err");
    EXPECT_NE(code, 0);
    const std::string err = ReadText(Path("err"));
    EXPECT_TRUE(err.find(": the same file as ") != std::string::npos ||
                err.find("open for reading only") != std::string::npos)
        << err;
    EXPECT_TRUE(ReadText(Path(c.kept)) == before);
  }
}

// A standard descriptor closed at start is never handed to an output: "-" for it is refused,
// and the other outputs hold their own bytes only.
TEST_F(Outputs, AClosedStandardOutputIsNeverAnOutput) {
  const std::string play = RETRACE_PLAY_PATH, record = RETRACE_RECORD_PATH;
  for (const std::string& command :
       {record + " --seconds 0.2 --wav a.wav --vgm a.vgm --log - >&-",
        play + " " TUNE_RAD_PATH " --seconds 0.2 --wav - --vgm a.vgm >&-",
        play + " - --seconds 0.2 --vgm a.vgm <&-"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(Shell(command + " 2> err"), 1);
    const std::string err = ReadText(Path("err"));
    EXPECT_NE(err.find("closed when the program started"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(Path("a.vgm")));
    EXPECT_FALSE(fs::exists(Path("a.wav")));
  }
}

// A socket cannot be opened as an output: the run does not start, and the other outputs are
// named as not written either.
TEST_F(Outputs, AnOutputThatCannotBeOpenedNamesTheOthers) {
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = Path("s.vgm");
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(sock);
  const test_support::Finished run = test_support::RunToEnd(
      RETRACE_RECORD_PATH,
      {"--seconds", "1", "--wav", Path("a.wav"), "--vgm", Path("s.vgm"), "--log", Path("s")},
      Path("run"));
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find(Path("s.vgm") + ": No such device or address\n"), std::string::npos)
      << run.err;
  // The log's name begins the refused file's, and is still one of the others.
  EXPECT_NE(run.err.find("not written either: --wav " + Path("a.wav") + ", --log " + Path("s")),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(Path("a.wav")));
  EXPECT_FALSE(fs::exists(Path("s")));
}

// Outside text (a key of intro.toml, a word of tune.radtext, a file name) reaches the terminal
// escaped in every program's messages: no ESC, no C1 control, no invalid byte, no direction
// control goes out as it is.
TEST_F(Outputs, OutsideTextInMessagesIsEscaped) {
  const auto append = [&](const std::string& name, const std::string& text) {
    std::ofstream(Path(name), std::ios::app | std::ios::binary) << text;
  };
  append("sources/intro.toml", "\x1B]0;retitled\x07weird = 1\n");
  // An .intro that is no intro, under a name the readers put in their problems.
  append("bad\x1B[2J\xC2\x9B.intro", "not an intro\n");
  append("bad\x1B[2J\xE2\x80\xAE.intro", "not an intro\n");
  ASSERT_EQ(Shell(std::string(RETRACE_MAKE_PATH) + " --init tune > /dev/null"), 0);
  append("tune/tune.radtext",
         "nonsense\x1B[2J\xC2\x9B"
         "2J\n");
  const struct {
    const char* program;
    std::vector<std::string> args;
    const char* escaped;  // how the ESC is shown, where the message shows it
  } cases[] = {
      {RETRACE_MAKE_PATH, {Path("sources"), "-o", Path("x.intro")}, "\\u001B"},
      {RETRACE_MAKE_PATH, {Path("tune"), "-o", Path("x.intro")}, ""},
      {RETRACE_PLAY_PATH, {Path("v\x1B[2Jx\xE2\x80\xAE.rad")}, "\\x1B"},
      {RETRACE_RECORD_PATH, {"--wav", Path("none/\xFF\x1B[2J.wav")}, "\\x1B"},
      {RETRACE_RECORD_PATH, {"--intro", Path("bad\x1B[2J\xC2\x9B.intro")}, "\\x1B"},
      {RETRACE_WINDOW_PATH, {"--intro", Path("bad\x1B[2J\xE2\x80\xAE.intro")}, "\\x1B"},
      {RADTEXT_PATH, {Path("\x1B]0;t\x07.radtext"), "-o", Path("x.rad")}, "\\x1B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const test_support::Finished run = test_support::RunToEnd(c.program, c.args, Path("run"));
    EXPECT_NE(run.code, 0);
    const std::string said = run.out + run.err;
    for (const std::string raw : {"\x1B", "\xC2\x9B", "\xE2\x80\xAE", "\xFF", "\x07"})
      EXPECT_EQ(said.find(raw), std::string::npos) << said;
    EXPECT_NE(said.find(c.escaped), std::string::npos) << said;
    EXPECT_NE(said.find(": "), std::string::npos) << said;
  }
}

}  // namespace
