// The recorder end to end: frames as PNG files, the log, the summary and the exit code.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/main_sequence.h"
#include "host/record/recorder.h"

namespace {

namespace fs = std::filesystem;

// The process id in the name keeps two runs at the same time out of each other's files. An
// existing directory is accepted, and the caller removes it when done.
fs::path TempDir() {
  fs::path dir = fs::temp_directory_path() / ("retrace-record-test-" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir;
}

TEST(Recorder, EscapeRunWritesTheFrameAndTheLogAndExitsZero) {
  const fs::path dir = TempDir();
  host::RecordOptions o;
  // The key at 20 s falls well inside the 40 s allowed, so the program has time to react and end
  // by itself.
  o.seconds_ns = 40'000'000'000;
  o.keys = {{20'000'000'000, 0x01}};
  o.frames[482] = (dir / "p1.png").string();
  o.log_path = (dir / "log.txt").string();
  std::ostringstream out, err;
  EXPECT_EQ(host::RunRecorder(o, RetraceMain, out, err), 0) << err.str();
  EXPECT_EQ(out.str(), "");
  EXPECT_NE(err.str().find("exit code 0,"), std::string::npos) << err.str();

  png_image image{};
  // libpng's simplified reader wants the version set and the rest zeroed before the first call.
  // Only the header is read here, so png_image_free has to release what a finished read would
  // have.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, o.frames[482].c_str()));
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 200u);
  png_image_free(&image);

  std::ifstream log(o.log_path);
  std::string line, last;
  bool saw_mode = false, saw_retrace = false;
  while (std::getline(log, line)) {
    // BIOS call 10h with AX = 0013h sets the 320 x 200 mode, the size the PNG has above.
    if (line == "0 int10 0013") saw_mode = true;
    if (line.find(" retrace 482") != std::string::npos) saw_retrace = true;
    // After the loop this holds the final line, so the exit entry must close the log.
    last = line;
  }
  EXPECT_TRUE(saw_mode);
  EXPECT_TRUE(saw_retrace);
  EXPECT_NE(last.find(" exit 0"), std::string::npos) << last;
  fs::remove_all(dir);
}

TEST(Recorder, ShortMemoryEndsWith203AndTheReportOnStandardOutput) {
  host::RecordOptions o;
  o.free_memory_bytes = 100000;
  std::ostringstream out, err;
  EXPECT_EQ(host::RunRecorder(o, RetraceMain, out, err), 203);
  // The 21 characters stop just before the address, which is left unchecked.
  EXPECT_EQ(out.str().substr(0, 21), "Runtime error 203 at ");
  EXPECT_EQ(out.str().back(), '\n');
}

TEST(Recorder, AFrameThatCannotBeWrittenFailsTheRun) {
  host::RecordOptions o;
  o.seconds_ns = 1'000'000'000;
  o.frames[10] = "/nonexistent-dir/x.png";
  std::ostringstream out, err;
  EXPECT_EQ(host::RunRecorder(o, RetraceMain, out, err), 1);
  EXPECT_NE(err.str().find("/nonexistent-dir/x.png"), std::string::npos);
}

}  // namespace
