// retrace-make as a user runs it: --init and back to the build's own outputs byte for byte, and a
// table of bad inputs, each told on one line with exit 1, nothing written, in bounded memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "support/child_process.h"
#include "temp_files.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadText;

// Starts at code -1; RunMake sets 0 to 255 for an exit, or 128 plus the number of the signal that
// killed it.
struct MakeRun {
  int code = -1;
  std::string out, err;
  long peak_kib = 0;  // the child's largest resident set
};

// Runs retrace-make in its own process and reads back its exit code, output and peak memory.
MakeRun RunMake(const std::vector<std::string>& args, const fs::path& dir) {
  // Files, not pipes, so a long output cannot block the child while the parent waits. They are
  // removed before the return, so counts of the directory's entries around a run do not see them.
  const std::string out = (dir / "make.out").string(), err = (dir / "make.err").string();
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen(out.c_str(), "w", stdout);
    std::freopen(err.c_str(), "w", stderr);
    std::vector<char*> argv{const_cast<char*>(RETRACE_MAKE_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(RETRACE_MAKE_PATH, argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and stream buffers copied from
    // the test process, and 127 matches none of the codes the tests expect.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  MakeRun run;
  // A child killed by signal 11 gives 139, so a crash cannot pass for the 0, 1 or 2 a test
  // expects.
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = ReadText(out);
  run.err = ReadText(err);
  run.peak_kib = usage.ru_maxrss;
  fs::remove(out);
  fs::remove(err);
  return run;
}

// A final line end adds no entry: "a\nb\n" gives 2 lines and empty text gives 0, while an empty
// line in the middle counts. The one-line checks on error output rest on this.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<uint8_t> Bytes(const fs::path& path) {
  const std::string text = ReadText(path.string());
  return {text.begin(), text.end()};
}

// Replaces the whole file. The temporary stream closes at the end of the statement, so the content
// is there before the next child starts.
void Write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class MakeCommand : public test_support::TempDirTest {
 protected:
  MakeCommand() : TempDirTest("retrace_make_cmd_") {}
  void TearDown() override {
    // Gives the owner full access to dir_ itself, not to what lies below it, before the base
    // class's own tear-down runs.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    TempDirTest::TearDown();
  }
};

TEST_F(MakeCommand, InitThenMakeGivesTheBuildsOwnDosProgramAndPageByteForByte) {
  const fs::path sources = dir_ / "sources";
  MakeRun run = RunMake({"--init", sources.string()}, dir_);
  ASSERT_EQ(run.code, 0) << run.err;
  for (const char* name : {"picture.png", "font.txt", "pages.txt", "tune.radtext", "tune.rad",
                           "intro.toml", "README.txt"}) {
    EXPECT_TRUE(fs::is_regular_file(sources / name)) << name;
  }
  // --init overwrites nothing.
  run = RunMake({"--init", sources.string()}, dir_);
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("pages.txt: exists already"), std::string::npos) << run.err;

  std::vector<std::string> args = {sources.string(), "-o", (dir_ / "OWN.COM").string(), "-o",
                                   (dir_ / "own.intro").string()};
  const bool have_page = fs::exists(RETRACE_PAGE_PATH);
  if (have_page) args.insert(args.end(), {"-o", (dir_ / "own.html").string()});
  run = RunMake(args, dir_);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Bytes(dir_ / "OWN.COM"), Bytes(RETRACE_COM_PATH));
  if (have_page) {
    EXPECT_EQ(Bytes(dir_ / "own.html"), Bytes(RETRACE_PAGE_PATH));
  }
  EXPECT_NE(run.out.find("used as it stands"), std::string::npos) << run.out;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
  }
}

// Most significant byte first, as PNG stores its integers: 64 becomes 00 00 00 40.
void be32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>(v >> shift & 0xFF);
}

// Appends length, type, data and CRC. The length counts the data alone but the CRC covers type and
// data, so those two are joined first. An empty IEND has length 0 and a CRC over its 4 letters.
void chunk(std::string& png, const char* type, const std::string& data) {
  be32(png, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  be32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                        static_cast<uInt>(body.size()))));
}

// A 64 x 64 picture of one colour, as an animation of one frame (its still image is the frame).
std::string OneColourAnimation() {
  std::string png = "\x89PNG\r\n\x1a\n", header;
  be32(header, 64);
  be32(header, 64);
  // The explicit length keeps the zero bytes; without it the string would end after 2 bytes.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  chunk(png, "IHDR", header);
  std::string control;
  be32(control, 1);  // frames
  be32(control, 0);  // plays
  chunk(png, "acTL", control);
  // Standing before IDAT, this frame control makes the still image the animation's first frame,
  // which must then cover the full 64 x 64 from offset 0, 0.
  std::string frame;
  be32(frame, 0);  // sequence
  be32(frame, 64);
  be32(frame, 64);
  be32(frame, 0);
  be32(frame, 0);
  frame += std::string("\x00\x01\x00\x0a\x00\x00", 6);  // 1/10 s, no disposal or blending
  chunk(png, "fcTL", frame);
  std::string rows;
  for (int y = 0; y < 64; ++y) {
    rows += '\0';
    for (int x = 0; x < 64; ++x) rows += "\xc0\x40\x20";
  }
  // compressBound gives the worst-case size. packed_size enters compress as that capacity and
  // comes back as the bytes used, and only those go into IDAT.
  std::vector<Bytef> packed(compressBound(static_cast<uLong>(rows.size())));
  uLongf packed_size = static_cast<uLongf>(packed.size());
  compress(packed.data(), &packed_size, reinterpret_cast<const Bytef*>(rows.data()),
           static_cast<uLong>(rows.size()));
  chunk(png, "IDAT", std::string(reinterpret_cast<char*>(packed.data()), packed_size));
  chunk(png, "IEND", "");
  return png;
}

// A 30,000 x 30,000 grey PNG whose rows are all zeros: 112 MB of pixels in about 110 KB.
std::string PngBomb() {
  constexpr uint32_t side = 30000;
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  be32(header, side);
  be32(header, side);
  header += std::string("\x01\x00\x00\x00\x00", 5);  // 1-bit grey
  chunk(png, "IHDR", header);
  z_stream z{};
  deflateInit(&z, 9);
  // A row is 1 filter byte and (30000 + 7) / 8 = 3750 bytes of pixels. The same row is fed 30,000
  // times, so the test itself never holds the 112 MB.
  std::vector<unsigned char> row(1 + (side + 7) / 8, 0), out(1 << 16);
  std::string idat;
  for (uint32_t y = 0; y < side; ++y) {
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(row.size());
    const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
    // A full output buffer may mean more is waiting, so deflate runs again until it leaves room;
    // by then the row is used up and, after the last row, the stream is closed.
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      idat.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  chunk(png, "IDAT", idat);
  chunk(png, "IEND", "");
  return png;
}

// A tune of nine channels busy on every line of 8 patterns: about 14 KB, more than a .COM holds.
// Full patterns of nine channels; with an effect in every record, 32 of them outgrow the module's
// 16-bit pattern offsets.
std::string LargeTune(int patterns = 8, const std::string& effect = "") {
  // The order plays each pattern once. Every line has a note on all nine channels, 576 records a
  // pattern: 4,608 for 8 patterns and 18,432 for 32.
  std::string text = "speed 6\ninstrument 1\n  carrier ar=15 dr=4 sl=2 rr=6\norder";
  for (int p = 0; p < patterns; ++p) text += " " + std::to_string(p);
  text += "\n";
  const char* notes[] = {"C-4", "D-4", "E-4", "F-4", "G-4", "A-4", "B-4", "C-5", "D-5"};
  for (int p = 0; p < patterns; ++p) {
    text += "pattern " + std::to_string(p) + "\n";
    for (int line = 0; line < 64; ++line) {
      for (int ch = 0; ch < 9; ++ch) {
        // On each line the nine channels take nine different notes. The effect is appended as it
        // is, so it brings its own leading space, as in " C 40".
        text += "  " + std::to_string(line) + " " + std::to_string(ch) + " " +
                notes[(line + ch + p) % 9] + " 01" + effect + "\n";
      }
    }
  }
  return text;
}

// One row of the table: breaks spoils a freshly made sources directory, what names the row in
// failure messages, and the ending of output picks the kind of file to make.
struct BadCase {
  const char* what;
  std::function<void(const fs::path& sources)> breaks;
  std::string output;             // the output asked for, in the test's directory
  std::vector<std::string> says;  // each must stand in the one line
};

TEST_F(MakeCommand, EachBadInputIsOneLineExitOneNothingWrittenInBoundedMemory) {
  const std::string pages_head = "== page 1 ==\n";
  auto pages_with = [&](const std::string& first_page_lines) {
    std::string text = "== page 1 ==\n" + first_page_lines;
    for (int p = 2; p <= 3; ++p) {
      text += "== page " + std::to_string(p) + " ==\n";
      for (int l = 0; l < 16; ++l) text += "|\n";
    }
    return text;
  };
  auto lines = [](int n, const std::string& line) {
    std::string t;
    for (int i = 0; i < n; ++i) t += line + "\n";
    return t;
  };
  const std::vector<BadCase> cases = {
      {"a picture that is not a PNG",
       [](const fs::path& s) { Write(s / "picture.png", "GIF89a, not a PNG at all"); },
       "x.intro",
       {"picture.png: not a PNG file; give a PNG image"}},
      {"a PNG bomb of 30,000 x 30,000",
       [](const fs::path& s) { Write(s / "picture.png", PngBomb()); },
       "x.intro",
       {"picture.png: is 30000 x 30000 pixels", "at most 16,384 on a side"}},
      {"a page of 17 lines",
       [&](const fs::path& s) { Write(s / "pages.txt", pages_with(lines(17, "|HELLO"))); },
       "x.intro",
       {"pages.txt: page 1 has 17 lines; a page has exactly 16"}},
      {"a line of 41 glyphs",
       [&](const fs::path& s) {
         Write(s / "pages.txt", pages_with("|" + std::string(41, 'I') + "\n" + lines(15, "|")));
       },
       "x.intro",
       {"pages.txt:2: line is 41 glyphs long; a line holds at most 40"}},
      {"a character the font lacks",
       [&](const fs::path& s) {
         // The column counts the leading bar: the bar is 1 and '#' is 5.
         Write(s / "pages.txt", pages_with("|NO # HERE\n" + lines(15, "|")));
       },
       "x.intro",
       {"pages.txt:2:5: character '#' has no glyph in the font; it has !,0123456789ABC"}},
      {"a module that is not RAD 1.0",
       [](const fs::path& s) {
         // The notation goes, so that tune.rad is the tune that is read. Index 16 counts from 0,
         // as does the byte 16 in the message.
         fs::remove(s / "tune.radtext");
         std::string module = ReadText((s / "tune.rad").string());
         module[16] = 0x21;
         Write(s / "tune.rad", module);
       },
       "x.intro",
       {"tune.rad: byte 16:", "RAD 1.0"}},
      {"a tune too big for the DOS program",
       [](const fs::path& s) {
         fs::remove(s / "tune.rad");
         Write(s / "tune.radtext", LargeTune());
       },
       "X.COM",
       {"X.COM: the tune has", "the DOS program has room for", "64 KB segment"}},
      {"a module larger than an intro holds",
       [](const fs::path& s) {
         fs::remove(s / "tune.radtext");
         Write(s / "tune.rad", std::string(70000, 'R'));
       },
       "x.intro",
       {"tune.rad: is larger than 65,535 bytes, the most an intro holds"}},
      {"a notation whose patterns outgrow the module's offsets",
       [](const fs::path& s) {
         fs::remove(s / "tune.rad");
         Write(s / "tune.radtext", LargeTune(32, " C 40"));
       },
       "x.intro",
       {"tune.radtext: the module grows past 64 KiB"}},
      {"a source directory that is a file",
       [](const fs::path& s) {
         fs::remove_all(s);
         Write(s, "not a directory");
       },
       "x.intro",
       {"sources: is neither a directory of an intro's sources"}},
      {"a source file that cannot be read",
       [](const fs::path& s) {
         // A directory under the file's name exists but cannot be read as text. This holds for
         // root too, whom permission bits would not stop.
         fs::remove(s / "pages.txt");
         fs::create_directory(s / "pages.txt");
       },
       "x.intro",
       {"pages.txt: cannot be read"}},
      {"an output in a missing directory",
       [](const fs::path&) {},
       "missing/x.intro",
       {"missing/x.intro: the directory", "does not exist"}},
  };
  for (const BadCase& c : cases) {
    const fs::path sources = dir_ / "sources";
    // --init refuses files that exist, and the case before may have left a plain file at this
    // path; remove_all clears either.
    fs::remove_all(sources);
    ASSERT_EQ(RunMake({"--init", sources.string()}, dir_).code, 0);
    c.breaks(sources);
    // Counted after breaks has done its work, so a difference comes from the run. A newly created
    // "missing" directory would show too.
    const auto before = std::distance(fs::directory_iterator(dir_), fs::directory_iterator());
    const MakeRun run = RunMake({sources.string(), "-o", (dir_ / c.output).string()}, dir_);
    EXPECT_EQ(run.code, 1) << c.what << ": " << run.err;
    const std::vector<std::string> err = Lines(run.err);
    ASSERT_EQ(err.size(), 1u) << c.what << ":\n" << run.err;
    EXPECT_EQ(err[0].rfind("retrace-make: ", 0), 0u) << err[0];
    for (const std::string& part : c.says) {
      EXPECT_NE(err[0].find(part), std::string::npos)
          << c.what << ": \"" << err[0] << "\" lacks \"" << part << "\"";
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), before)
        << c.what << ": something was written";
    // The limit is 200 MiB, in KiB. At one byte a pixel the 30,000 x 30,000 picture alone would
    // take 900 MB.
    EXPECT_LT(run.peak_kib, 200 * 1024) << c.what;
  }
}

// Independent problems are told together, each on its own line.
TEST_F(MakeCommand, AllIndependentErrorsOfARunAtOnce) {
  const fs::path sources = dir_ / "sources";
  ASSERT_EQ(RunMake({"--init", sources.string()}, dir_).code, 0);
  Write(sources / "picture.png", "not a PNG");
  std::string long_title;  // 23 Greek letters: 46 bytes of UTF-8, two more than a title holds
  for (int i = 0; i < 23; ++i) long_title += "\u03b1";
  // Each line holds one error at a known place: the title's quote is at column 9, the 64 in
  // text_face at column 14 and sparkle at column 1.
  Write(sources / "intro.toml",
        "title = \"" + long_title + "\"\ntext_face = [64, 0, 0]\nsparkle = true\n");
  std::string pages = ReadText((sources / "pages.txt").string());
  // Each replacement is as long as its word, so no line grows. If the pages lacked the word,
  // replace would throw and fail the test.
  pages.replace(pages.find("WELCOME"), 7, "WELC@ME");
  pages.replace(pages.find("ENJOY"), 5, "ENJ#Y");
  Write(sources / "pages.txt", pages);
  // The kind of a.intro is good and that of b.exe is not; one run must report this along with the
  // source errors, and still write no a.intro.
  const MakeRun run = RunMake(
      {sources.string(), "-o", (dir_ / "a.intro").string(), "-o", (dir_ / "b.exe").string()}, dir_);
  EXPECT_EQ(run.code, 1);
  const std::string says[] = {"picture.png: not a PNG",
                              "intro.toml:1:9: title is 46 bytes",
                              "intro.toml:2:14: text_face",
                              "intro.toml:3:1: unknown setting 'sparkle'",
                              "character '@'",
                              "character '#'",
                              "b.exe: unknown kind of output"};
  for (const std::string& s : says)
    EXPECT_NE(run.err.find(s), std::string::npos) << s << "\n" << run.err;
  // With every text above found, a count of seven rules out repeated or follow-on errors.
  EXPECT_EQ(Lines(run.err).size(), std::size(says)) << run.err;
  EXPECT_FALSE(fs::exists(dir_ / "a.intro"));
}

TEST_F(MakeCommand, AnIntroFileMakesTheProgramAndPageItsSourcesMake) {
  const fs::path sources = dir_ / "sources";
  ASSERT_EQ(RunMake({"--init", sources.string()}, dir_).code, 0);
  Write(sources / "picture.png", OneColourAnimation());
  fs::remove(sources / "intro.toml");  // the default placement: the band covered
  const bool have_page = fs::exists(RETRACE_PAGE_PATH);
  std::vector<std::string> args = {sources.string(), "-o", (dir_ / "own.intro").string(), "-o",
                                   (dir_ / "OWN.COM").string()};
  if (have_page) args.insert(args.end(), {"-o", (dir_ / "own.html").string()});
  MakeRun run = RunMake(args, dir_);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("picture.png: an animated PNG; its still image is used"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("scaled from 64 x 64 to 320 x 320 (crop), reduced to 1 colour at"),
            std::string::npos)
      << run.out;
  // The .intro file is now the only input, so it must carry all that the sources gave. The page
  // ends in .htm here and .html before, with the same bytes expected.
  args = {(dir_ / "own.intro").string(), "-o", (dir_ / "AGAIN.COM").string()};
  if (have_page) args.insert(args.end(), {"-o", (dir_ / "again.htm").string()});
  run = RunMake(args, dir_);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Bytes(dir_ / "AGAIN.COM"), Bytes(dir_ / "OWN.COM"));
  if (have_page) {
    EXPECT_EQ(Bytes(dir_ / "again.htm"), Bytes(dir_ / "own.html"));
    EXPECT_NE(ReadText((dir_ / "own.html").string()).find("<title>Retrace</title>"),
              std::string::npos);
  }
  // A title of its own is the page's, escaped.
  Write(sources / "intro.toml", "title = \"Caf\u00e9 <&> \u039c\u03ac\u03b8\u03b7\u03bc\u03b1\"\n");
  // The three markup characters turn into entities, while the accented and Greek letters pass
  // through as UTF-8.
  if (have_page) {
    run = RunMake({sources.string(), "-o", (dir_ / "titled.html").string()}, dir_);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(
        ReadText((dir_ / "titled.html").string())
            .find("<title>Caf\u00e9 &lt;&amp;&gt; \u039c\u03ac\u03b8\u03b7\u03bc\u03b1</title>"),
        std::string::npos);
  }
}

// Misuse of the command line exits 2, apart from the 1 for bad input: no arguments, a source
// without an output, --init without a directory, an unknown option, and two sources.
TEST_F(MakeCommand, UsageErrorsExitTwo) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"dir"}, {"--init"}, {"--bogus"}, {"a", "b", "-o", "x.intro"}}) {
    const MakeRun run = RunMake(args, dir_);
    EXPECT_EQ(run.code, 2) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(run.err.rfind("retrace-make: ", 0), 0u) << run.err;
  }
  // Help that was asked for is no error: it exits 0 and goes to standard output.
  const MakeRun help = RunMake({"--help"}, dir_);
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("-o FILE"), std::string::npos);
}

}  // namespace
