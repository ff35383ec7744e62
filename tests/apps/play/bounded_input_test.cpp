// retrace-play on chip logs made to cost memory: a gzip bomb, an endless device, a small file
// that asks for a long render. Each run is a child process of its own, so the peak that the kernel
// reports for it (getrusage, through wait4) is that run's alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/chiplog/vgm_test_files.h"
#include "temp_files.h"

using formats::chiplog::test::Gzip;

RETRACE_REMOVE_TEMP_FILES_AT_END("bounded_input_test_");

namespace {

std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "bounded_input_test_" + std::to_string(getpid()) + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct PlayRun {
  int exit_code = -1;
  std::string err;
  long peak_kib = 0;  // the child's largest resident set
};

// retrace-play with `args`, standard input from /dev/null, standard error captured; with
// `address_space_bytes` above 0 the child may map no more than that.
PlayRun Play(const std::vector<std::string>& args, rlim_t address_space_bytes = 0) {
  const std::string err_path = TempPath("stderr.txt");
  const pid_t child = fork();
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(err, 2);
    if (address_space_bytes > 0) {
      const rlimit limit{address_space_bytes, address_space_bytes};
      setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(RETRACE_PLAY_PATH));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // No sound device: the live path must refuse the file before it looks for one.
    setenv("SDL_AUDIODRIVER", "disk_none", 1);
    execv(RETRACE_PLAY_PATH, argv.data());
    _exit(127);
  }
  PlayRun run;
  int status = 0;
  rusage usage{};
  EXPECT_EQ(wait4(child, &status, 0, &usage), child);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.peak_kib = usage.ru_maxrss;
  run.err = ReadText(err_path);
  return run;
}

std::vector<uint8_t> Header() {
  std::vector<uint8_t> f(0x80, 0);
  const auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  f[0] = 'V', f[1] = 'g', f[2] = 'm', f[3] = ' ';
  put(0x08, 0x151);
  put(0x34, 0x80 - 0x34);
  put(0x50, 3579545);
  return f;
}

// About 1 MB on disk, 1 GiB inflated: well-formed waits (0x70, one sample each) from start to end,
// so nothing stops the reader early but the bound; one gzip member per 8 MiB.
std::string MakeBomb() {
  const std::string path = TempPath("bomb.vgz");
  std::vector<uint8_t> bomb = Gzip(Header());
  const std::vector<uint8_t> member = Gzip(std::vector<uint8_t>(8u << 20, 0x70));
  for (int i = 0; i < 128; ++i) bomb.insert(bomb.end(), member.begin(), member.end());
  const std::vector<uint8_t> end = Gzip({0x66});
  bomb.insert(bomb.end(), end.begin(), end.end());
  EXPECT_LT(bomb.size(), 2u << 20);
  WriteFile(path, bomb);
  return path;
}

// Far above what the streamed paths need (about 10 MiB), far below what holding a bomb's bytes
// would take. The sanitizer build's own bookkeeping counts too.
constexpr long kStreamedPeakKib = 96 << 10;
// Live playback keeps the log (up to its 64 MiB bound) for seeking.
constexpr long kLivePeakKib = 256 << 10;

TEST(BoundedInput, AGzipBombIsRefusedAtTheBoundWithoutItsBytesInMemory) {
  const std::string bomb = MakeBomb();
  const std::string wav = TempPath("x.wav");
  const PlayRun offline = Play({bomb, "--wav", wav});
  EXPECT_EQ(offline.exit_code, 1);
  EXPECT_EQ(offline.err,
            "retrace-play: " + bomb + ": inflates to more than 64 MiB, too large for a chip log\n");
  EXPECT_LT(offline.peak_kib, kStreamedPeakKib);
  EXPECT_NE(access(wav.c_str(), F_OK), 0) << "no output for a refused file";

  const PlayRun live = Play({bomb});
  EXPECT_EQ(live.exit_code, 1);
  EXPECT_EQ(live.err, offline.err);
  EXPECT_LT(live.peak_kib, kLivePeakKib);
  std::printf("gzip bomb (1 GiB inflated): peak %ld KiB offline, %ld KiB live\n", offline.peak_kib,
              live.peak_kib);
}

TEST(BoundedInput, AnEndlessDeviceIsRefusedAtOnce) {
  const std::string zero = TempPath("zero.vgm");
  unlink(zero.c_str());
  ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
  for (const bool live : {false, true}) {
    const PlayRun run = live ? Play({zero}) : Play({zero, "--wav", TempPath("x.wav")});
    EXPECT_EQ(run.exit_code, 1) << live;
    // Told apart by its first bytes, the device is refused before anything is kept.
    EXPECT_EQ(
        run.err,
        "retrace-play: " + zero +
            ": neither a RAD module nor a chip log (it starts with none of "
            "\"RAD \", \"Vgm \", gzip's mark and \"DBRAWOPL\", and is not named .imf or .wlf)\n");
    EXPECT_LT(run.peak_kib, kStreamedPeakKib);
  }
}

TEST(BoundedInput, ALongRenderOfASmallFileStreamsToTheWav) {
  // 1 MB: a note, then 20 minutes of waits between writes that keep it sounding.
  std::vector<uint8_t> f = Header();
  const uint8_t note[] = {0x5A, 0x20, 0x01, 0x5A, 0x23, 0x01, 0x5A, 0x40, 0x10, 0x5A,
                          0x43, 0x00, 0x5A, 0x60, 0xF0, 0x5A, 0x63, 0xF0, 0x5A, 0x80,
                          0x77, 0x5A, 0x83, 0x77, 0x5A, 0xA0, 0x98, 0x5A, 0xB0, 0x31};
  f.insert(f.end(), std::begin(note), std::end(note));
  const uint64_t total = 20 * 60 * 44100;
  const size_t pieces = (1'000'000 - f.size()) / 6;
  for (size_t i = 0; i < pieces; ++i) {
    const uint64_t wait = total / pieces + (i < total % pieces ? 1 : 0);
    f.insert(f.end(),
             {0x61, static_cast<uint8_t>(wait), static_cast<uint8_t>(wait >> 8), 0x5A, 0xA0, 0x98});
  }
  f.push_back(0x66);
  const std::string path = TempPath("long.vgm"), wav = TempPath("long.wav");
  WriteFile(path, f);
  const PlayRun run = Play({path, "--wav", wav, "--native"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_LT(run.peak_kib, kStreamedPeakKib);
  const uint64_t samples = total * 3579545 / (44100 * 72);
  std::ifstream in(wav, std::ios::binary | std::ios::ate);
  EXPECT_EQ(static_cast<uint64_t>(in.tellg()), 44 + 2 * samples);
  std::printf("20 min from a 1 MB file: peak %ld KiB\n", run.peak_kib);
}

TEST(BoundedInput, ALogLongerThanAWavHoldsIsRefusedBeforeTheRender) {
  // 13 hours of waits in 2 MB: at 48 kHz, more than 4 GiB of WAV.
  std::vector<uint8_t> f = Header();
  for (uint64_t i = 0; i < 13ull * 3600 * 44100 / 65535; ++i) f.insert(f.end(), {0x61, 0xFF, 0xFF});
  f.push_back(0x66);
  const std::string path = TempPath("long.vgm"), wav = TempPath("x.wav");
  WriteFile(path, f);
  const PlayRun run = Play({path, "--wav", wav});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "retrace-play: " + path +
                         ": 12 h 59 min 58 s long; a WAV file holds at most 12 h 25 min 38 s "
                         "(4 GiB)\n");
  EXPECT_NE(access(wav.c_str(), F_OK), 0);
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(BoundedInput, RunningOutOfMemoryEndsInOneLine) {
  // Under 100 MiB of address space the live path cannot keep a log of 64 MiB.
  std::vector<uint8_t> f = Header();
  f.insert(f.end(), {0x67, 0x66, 0x00, 0x00, 0x00, 0xF0, 0x03});  // a block of 63 MiB
  f.resize(f.size() + (63u << 20), 0);
  f.push_back(0x66);
  const std::string path = TempPath("large.vgz");
  WriteFile(path, Gzip(f));
  const PlayRun run = Play({path}, 100u << 20);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "retrace-play: " + path + ": out of memory\n");
}
#endif

}  // namespace
