// assetc_preview: writes picture.png and page1..3.png into a folder, 8-bit RGB at the screen's
// 320 x 200 (times --scale), showing the assets as the program shows them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "formats/intro/font_reader.h"
#include "formats/intro/pages_reader.h"
#include "formats/intro/picture_reader.h"
#include "formats/intro/png_files.h"
#include "host/console/command_line.h"
#include "host/console/option_parser.h"
#include "host/console/program_start.h"
#include "host/console/shown_text.h"
#include "page_preview.h"

namespace {

const char kProgram[] = "assetc_preview";
const char kUsage[] =
    "usage: assetc_preview --picture P.png --font F.txt --pages T.txt --output-dir DIR\n"
    "                      [--scale 1..8]\n"
    "Writes DIR/picture.png and DIR/page1..3.png: the assets as the screen shows them.\n"
    "  --help, --version\n"
    "\n"
    "Exit codes:\n"
    "  0  done\n"
    "  1  an input broke a rule or a picture could not be written\n"
    "  2  a usage error\n";

// Every file read and checked, then the four pictures written; the problems of the first step
// that fails.
problem::Problems WritePreview(const std::string& picture_path, const std::string& font_path,
                               const std::string& pages_path, const std::string& folder,
                               int scale) {
  // Nothing is written until the picture, palette, font and pages have all passed their checks, so
  // a broken input leaves the folder's pictures as they were.
  formats::intro::IndexedImage image;
  if (auto problem = formats::intro::ReadIndexedPng(picture_path, image)) return {*problem};
  formats::intro::PictureBytes picture;
  if (auto problem = formats::intro::PictureFromImage(image, picture_path, picture))
    return {*problem};
  formats::intro::PaletteBytes colours;
  // The colours come from the same decoded image as the pixels, so the PNG is read only once.
  if (auto problem = formats::intro::PaletteFromPlte(image, picture_path, colours))
    return {*problem};
  // Widens the stored colours to the 8-bit ones that FrameToRgb looks up; all four pictures share
  // this palette.
  const std::vector<formats::intro::Rgb> palette = formats::intro::PicturePalette(colours);
  formats::intro::FontSheet sheet;
  if (auto problem = formats::intro::ReadFontSheet(font_path, sheet)) return {*problem};
  formats::intro::PageTextBytes pages;
  // Needs the codes read from the font sheet, so the sheet has to be loaded first.
  if (problem::Problems problems = formats::intro::ReadPages(pages_path, sheet.codes, pages);
      !problems.empty())
    return problems;
  // WriteRgbPng gets the scaled size, which has to match the buffer FrameToRgb builds with the
  // same scale. Scale 3 gives 960 x 600.
  const int w = assetc::kFrameWidth * scale, h = assetc::kFrameHeight * scale;
  if (auto problem = formats::intro::WriteRgbPng(
          folder + "/picture.png", w, h,
          assetc::FrameToRgb(assetc::PictureFrame(picture), palette, scale)))
    return {*problem};
  // Pages count from 1 both in PageFrame and in the file names. A failed write ends the loop, and
  // the pictures written before it stay in the folder.
  for (int page = 1; page <= formats::intro::kPageCount; ++page) {
    if (auto problem = formats::intro::WriteRgbPng(
            folder + "/page" + std::to_string(page) + ".png", w, h,
            assetc::FrameToRgb(assetc::PageFrame(picture, sheet.font, sheet.widths, pages, page),
                               palette, scale)))
      return {*problem};
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  host::console::StartProgram(kProgram);
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Help and version are answered before parsing, so they work without the required options. A
  // negative code means neither was asked for.
  if (const int code = host::console::AnswerHelpOrVersion(args, kProgram, kUsage); code >= 0)
    return code;
  std::string picture_path, font_path, pages_path, folder, error;
  // Stays 1 when --scale is not given. It is 64 bits wide because ParseWholeNumber stores its
  // result in it.
  uint64_t scale = 1;
  host::console::OptionParser parser;
  parser.Text("--picture", picture_path)
      .Text("--font", font_path)
      .Text("--pages", pages_path)
      .Text("--output-dir", folder)
      .Once("--scale", [&](const std::string& v, std::string& why) {
        // The range is given twice, here for the check and below for the message, so a change to
        // the limit has to reach both, and the usage text as well.
        if (host::console::ParseWholeNumber(v, 1, 8, scale)) return true;
        why = host::console::ExpectedWhole(1, 8);
        return false;
      });
  if (const auto problem = parser.Parse(args)) error = problem::Describe(*problem);
  // Checked only after a successful parse, so a parser message is not replaced by this more
  // general one. --scale is left out because it has a default.
  if (error.empty() &&
      (picture_path.empty() || font_path.empty() || pages_path.empty() || folder.empty()))
    error = "--picture, --font, --pages and --output-dir are all needed";
  // A usage error returns 2 before any asset is read, which keeps it apart from the 1 returned for
  // a broken asset.
  if (!error.empty()) {
    std::cerr << host::console::UsageErrorText(kProgram, error);
    return host::console::kUsageErrorExit;
  }
  // The cast to int loses nothing, since the option accepts only 1 to 8.
  const problem::Problems problems =
      WritePreview(picture_path, font_path, pages_path, folder, static_cast<int>(scale));
  for (const problem::Problem& problem : problems) {
    std::fprintf(stderr, "assetc_preview: error: %s\n",
                 host::console::Shown(problem::Describe(problem)).c_str());
  }
  // One problem is enough for exit code 1, even if some of the pictures were already written.
  return problems.empty() ? 0 : 1;
}
