// The tests' own intro (a picture that needs scaling and reducing, a font with '.' and '?', three
// pages, a small tune in the text notation) read from its sources, and the show the recorder makes
// of it: the frames at the end of the fade, during page 1's sweep and in its hold are what the
// intro's data says.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "formats/intro/intro_file.h"
#include "formats/intro/picture_input.h"
#include "formats/intro/picture_reader.h"
#include "host/intro/intro_sources.h"
#include "page_preview.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;

// Retraces of the show's fixed timing: the fade and the border wipe are over by 200, page 1's
// sweep is under way at 300, and page 1 is held from 482 to 994.
constexpr uint64_t kAfterFade = 200;
constexpr uint64_t kDuringSweep = 300;
constexpr uint64_t kHold = 740;
// Rows 0..2 and 197..199 hold the border bars, whose colours cycle.
constexpr int kFirstRow = 3, kLastRow = 196;

formats::intro::Intro OwnIntro() {
  host::intro::SourcesResult result = host::intro::ReadIntroSources(OWN_INTRO_DIR);
  EXPECT_TRUE(result.errors.empty()) << problem::DescribeAll(result.errors);
  return *result.intro;
}

std::vector<uint8_t> Rgb(const assetc::Frame& frame, const formats::intro::Intro& intro) {
  formats::intro::PaletteBytes palette{};
  std::copy(intro.palette.begin(), intro.palette.end(), palette.begin());
  return assetc::FrameToRgb(frame, formats::intro::PicturePalette(palette), 1);
}

std::vector<uint8_t> ReadFrame(const std::string& path) {
  const std::string text = test_support::ReadText(path);
  formats::intro::RgbaImage image;
  const auto problem = formats::intro::DecodePng(
      {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, image);
  EXPECT_FALSE(problem) << path << ": " << problem::Describe(*problem);
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    rgb.insert(rgb.end(), image.rgba.begin() + static_cast<long>(i),
               image.rgba.begin() + static_cast<long>(i) + 3);
  }
  return rgb;
}

bool SamePixel(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t pixel) {
  return std::equal(a.begin() + static_cast<long>(3 * pixel),
                    a.begin() + static_cast<long>(3 * pixel + 3),
                    b.begin() + static_cast<long>(3 * pixel));
}

TEST(OwnIntro, SourcesAreScaledReducedAndMappedAsTheFilesSay) {
  host::intro::SourcesResult result = host::intro::ReadIntroSources(OWN_INTRO_DIR);
  ASSERT_TRUE(result.intro) << problem::DescribeAll(result.errors);
  const formats::intro::Intro& intro = *result.intro;
  EXPECT_EQ(intro.title, "Own intro");
  EXPECT_NE(result.notes[0].find("scaled from 640 x 160 to 320 x 80 (fit), reduced to 32 colours"),
            std::string::npos)
      << result.notes[0];
  // Fitted at the top: rows 80..104 are empty, and so is the transparent top-left corner.
  for (int y = 80; y < 105; ++y) EXPECT_EQ(intro.picture[320 * y + 100], 0) << y;
  EXPECT_EQ(intro.picture[320 * 5 + 10], 0);
  EXPECT_NE(intro.picture[320 * 40 + 160], 0);  // the yellow disc
  for (uint8_t v : intro.picture) ASSERT_LE(v, 32);
  // The text colours of intro.toml, 6-bit.
  EXPECT_EQ(std::vector<uint8_t>(intro.palette.begin() + 96, intro.palette.end()),
            (std::vector<uint8_t>{40, 0, 0, 63, 63, 0}));
  // "Own intro." on page 1 line 1: lower case in upper case, '.' from glyph 34; "?" glyph 35.
  const uint8_t line1[] = {15, 23, 14, 36, 9, 14, 20, 18, 15, 34, 0};
  for (size_t i = 0; i < sizeof line1; ++i) EXPECT_EQ(intro.page_texts[i], line1[i]) << i;
  EXPECT_EQ(intro.page_texts[2 * 40 + 13], 35);
  EXPECT_EQ(intro.glyph_widths[34], 3);  // '.': ink in columns 0..1
  EXPECT_EQ(intro.tune.size(), 121u);
}

TEST(OwnIntro, RecorderFramesAtTheFadeASweepAndAHoldAreWhatTheDataSays) {
  const formats::intro::Intro intro = OwnIntro();
  const fs::path dir =
      fs::temp_directory_path() / ("retrace_own_intro_" + std::to_string(getpid()));
  fs::create_directories(dir);
  auto frame = [&](uint64_t n) { return (dir / (std::to_string(n) + ".png")).string(); };
  const auto run = test_support::RunToEnd(
      RETRACE_RECORD_PATH,
      {"--intro", OWN_INTRO_DIR, "--seconds", "11", "--frame",
       std::to_string(kAfterFade) + "=" + frame(kAfterFade), "--frame",
       std::to_string(kDuringSweep) + "=" + frame(kDuringSweep), "--frame",
       std::to_string(kHold) + "=" + frame(kHold), "--vgm", (dir / "own.vgm").string()},
      (dir / "run").string());
  ASSERT_EQ(run.code, 0) << run.err;
  const std::vector<uint8_t> faded = ReadFrame(frame(kAfterFade));
  const std::vector<uint8_t> sweep = ReadFrame(frame(kDuringSweep));
  const std::vector<uint8_t> hold = ReadFrame(frame(kHold));
  // The chip log is tagged with the intro's own title (GD3 text is UTF-16).
  std::ifstream vgm_file(dir / "own.vgm", std::ios::binary);
  const std::string vgm((std::istreambuf_iterator<char>(vgm_file)),
                        std::istreambuf_iterator<char>());
  std::string utf16_title;
  for (const char c : intro.title) utf16_title += std::string{c, '\0'};
  ASSERT_FALSE(intro.title.empty());
  EXPECT_NE(vgm.find(utf16_title), std::string::npos) << "the VGM's title";
  fs::remove_all(dir);

  formats::intro::PictureBytes picture{};
  formats::intro::FontBytes font{};
  formats::intro::PageTextBytes pages{};
  formats::intro::GlyphAdvances widths{};
  std::copy(intro.picture.begin(), intro.picture.end(), picture.begin());
  std::copy(intro.font.begin(), intro.font.end(), font.begin());
  std::copy(intro.page_texts.begin(), intro.page_texts.end(), pages.begin());
  std::copy(intro.glyph_widths.begin(), intro.glyph_widths.end(), widths.begin());
  const std::vector<uint8_t> background = Rgb(assetc::PictureFrame(picture), intro);
  const std::vector<uint8_t> page = Rgb(assetc::PageFrame(picture, font, widths, pages, 1), intro);
  ASSERT_EQ(faded.size(), background.size());

  int sweep_page = 0, sweep_background = 0, page_pixels = 0;
  for (int y = kFirstRow; y <= kLastRow; ++y) {
    for (int x = 0; x < 320; ++x) {
      const size_t p = static_cast<size_t>(320 * y + x);
      ASSERT_TRUE(SamePixel(faded, background, p)) << "after the fade, pixel " << x << "," << y;
      ASSERT_TRUE(SamePixel(hold, page, p)) << "in the hold, pixel " << x << "," << y;
      if (SamePixel(page, background, p)) {
        ASSERT_TRUE(SamePixel(sweep, page, p)) << "during the sweep, pixel " << x << "," << y;
        continue;
      }
      ++page_pixels;
      if (SamePixel(sweep, page, p)) {
        ++sweep_page;
      } else {
        ASSERT_TRUE(SamePixel(sweep, background, p)) << "during the sweep, pixel " << x << "," << y;
        ++sweep_background;
      }
    }
  }
  EXPECT_GT(page_pixels, 500) << "the page's text shows";
  EXPECT_GT(sweep_page, 0) << "the sweep has revealed part of the page";
  EXPECT_GT(sweep_background, 0) << "and not yet all of it";
}

}  // namespace

namespace {

// retrace-record refuses an intro it cannot show before running anything: exit 1, and each
// problem on a line of its own in the one form.
TEST(OwnIntro, TheRecorderRefusesABadIntroOnOneLineEach) {
  const fs::path dir =
      fs::temp_directory_path() / ("retrace_bad_intro_" + std::to_string(getpid()));
  fs::create_directories(dir / "sources");
  const std::string bad = (dir / "bad.intro").string();
  { std::ofstream(bad) << "not an intro"; }
  auto run = test_support::RunToEnd(RETRACE_RECORD_PATH, {"--intro", bad, "--seconds", "1"},
                                    (dir / "run").string());
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "retrace-record: " + bad +
                         ": byte 0: not an intro file (it does not start "
                         "with \"RETRACE INTRO\")\n");
  run = test_support::RunToEnd(RETRACE_RECORD_PATH,
                               {"--intro", (dir / "sources").string(), "--seconds", "1"},
                               (dir / "run").string());
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("retrace-record: " + (dir / "sources").string() + "/picture.png: missing"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("\nretrace-record: " + (dir / "sources").string() + "/pages.txt: missing"),
            std::string::npos)
      << run.err;
  fs::remove_all(dir);
}

}  // namespace
