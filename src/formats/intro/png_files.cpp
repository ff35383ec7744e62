/*
 * Moves images between PNG files and memory through libpng. Reading and writing are each split in
 * two: an outer function owns the stream, the error text and the scratch buffers, and an inner one
 * holds the setjmp frame that libpng jumps back to on an error. The inner one then returns false
 * with the message left in the failure record, and the outer one turns that into a problem naming
 * the path. Reading first takes the whole file into memory under a size limit and gives libpng a
 * stream over those bytes, while writing goes straight to the named file.
 */
#include "formats/intro/png_files.h"

#include "host/console/input_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace formats::intro {
namespace {

// A 320 x 105 indexed picture takes a few kilobytes; even uncompressed it is 34 KB.
constexpr size_t kMaxPictureFileBytes = 16u << 20;

// unique_ptr calls its deleter only for a non-null pointer, so a failed open never reaches fclose.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// libpng reports its own errors through longjmp; the text is kept here so that the caller can
// report it once it is back outside the setjmp frame (no C++ object may live across a longjmp).
struct PngFailure {
  // Starts as zeros, so a failure that leaves no message still prints as an empty text.
  char text[256] = {};
};

// Buffers the setjmp frames fill, owned by the caller so that a longjmp skips no destructor.
struct PngScratch {
  std::vector<png_bytep> rows;
  std::vector<png_color> plte;
};

// libpng requires that an error handler does not return. This one copies the message, cut to the
// buffer if it is longer, and jumps to the setjmp point of the read or write under way. The
// failure record is the pointer given when the png struct was created.
void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->text, sizeof failure->text, "%s", message);
  png_longjmp(png, 1);
}

// Warnings are dropped, so a file that libpng only warns about can still be read.
void OnPngWarning(png_structp, png_const_charp) {}

// The part of the read that libpng may abandon by longjmp: plain C data only. Returns false with
// failure->text set.
bool ReadPngRows(FILE* file, PngFailure* failure, PngScratch* scratch, int* width, int* height,
                 int* colour_type, std::vector<uint8_t>* pixels, std::vector<Rgb>* palette) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, failure, OnPngError, OnPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // Two cases share this cleanup: no info struct, and a jump back from a later libpng error.
  // setjmp returns 0 the first time, so the normal path goes on below. Both pointers are set
  // before setjmp and left alone until they are destroyed, so they still hold their values after a
  // jump.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  *width = static_cast<int>(png_get_image_width(png, info));
  *height = static_cast<int>(png_get_image_height(png, info));
  *colour_type = png_get_color_type(png, info);
  // Another colour type is no libpng failure: this returns true with the type set and no pixels,
  // and ReadIndexedPng refuses it with its own message.
  if (*colour_type != PNG_COLOR_TYPE_PALETTE) {
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
  }
  png_colorp plte = nullptr;
  int plte_count = 0;
  png_get_PLTE(png, info, &plte, &plte_count);
  palette->resize(plte_count);
  for (int i = 0; i < plte_count; ++i) (*palette)[i] = {plte[i].red, plte[i].green, plte[i].blue};
  // Indices of 1, 2 or 4 bits are packed several to a byte in the file. This asks libpng for one
  // byte each, which the width-sized rows below depend on, and it must come before
  // png_read_update_info.
  if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
  png_read_update_info(png, info);
  pixels->assign(static_cast<size_t>(*width) * *height, 0);
  scratch->rows.resize(*height);
  for (int y = 0; y < *height; ++y) {
    // Each row pointer leads into the one pixel block: at width 320, row 2 starts at byte 640.
    scratch->rows[y] = pixels->data() + static_cast<size_t>(y) * *width;
  }
  png_read_image(png, scratch->rows.data());
  // Reads on to the closing chunk, so a file cut off after its pixels is still refused.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Writes 8 bits per component from rows packed without gaps, each width * bytes_per_pixel long: at
// width 320 that is 320 bytes of indices or 960 of RGB. The pixels must hold `height` such rows.
bool WritePngRows(FILE* file, PngFailure* failure, PngScratch* scratch, int width, int height,
                  int colour_type, const uint8_t* pixels, int bytes_per_pixel,
                  const std::vector<Rgb>* palette) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, OnPngError, OnPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The palette has to be set before png_write_info, which writes it ahead of the pixels. RGB
  // callers pass null.
  if (palette != nullptr) {
    for (const Rgb& c : *palette) scratch->plte.push_back({c.red, c.green, c.blue});
    png_set_PLTE(png, info, scratch->plte.data(), static_cast<int>(scratch->plte.size()));
  }
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, pixels + static_cast<size_t>(y) * width * bytes_per_pixel);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

problem::Problem PngProblem(const std::string& path, std::string text) {
  return {.file = path, .text = std::move(text)};
}

}  // namespace

// The image is reset only once the signature has been accepted, and a later failure can leave it
// partly filled, so use it only when no problem comes back.
std::optional<problem::Problem> ReadIndexedPng(const std::string& path, IndexedImage& image) {
  // Read whole within a bound first: the picture is a few kilobytes, and a device or pipe that
  // never ends must not feed libpng for ever.
  std::vector<uint8_t> bytes;
  if (auto problem = host::console::ReadInputFile(path, kMaxPictureFileBytes, "a picture", bytes))
    return problem;
  // fmemopen may refuse a length of zero, so an empty file gets its answer here.
  if (bytes.empty()) return PngProblem(path, "not a PNG file");
  // The stream reads `bytes` in place; `bytes` is declared first and so outlives it.
  File file(fmemopen(bytes.data(), bytes.size(), "rb"));
  if (!file) return PngProblem(path, "cannot be opened for reading");
  unsigned char signature[8] = {};
  if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    return PngProblem(path, "not a PNG file");
  }
  // libpng reads the signature itself, so the eight bytes have to be given back.
  std::rewind(file.get());
  image = {};
  PngFailure failure;
  PngScratch scratch;
  int colour_type = 0;
  if (!ReadPngRows(file.get(), &failure, &scratch, &image.width, &image.height, &colour_type,
                   &image.pixels, &image.palette)) {
    return PngProblem(path, std::string("unreadable PNG (") + failure.text + ")");
  }
  if (colour_type != PNG_COLOR_TYPE_PALETTE) {
    return PngProblem(path, "must be an indexed (palette) PNG, but its colour type is " +
                                std::to_string(colour_type));
  }
  return std::nullopt;
}

std::optional<problem::Problem> WriteIndexedPng(const std::string& path,
                                                const IndexedImage& image) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return PngProblem(path, "cannot be written");
  PngFailure failure;
  PngScratch scratch;
  if (!WritePngRows(file.get(), &failure, &scratch, image.width, image.height,
                    PNG_COLOR_TYPE_PALETTE, image.pixels.data(), 1, &image.palette)) {
    return PngProblem(path, std::string("cannot write PNG (") + failure.text + ")");
  }
  return std::nullopt;
}

// The data is three bytes per pixel, row by row: 100800 bytes for 320 x 105.
std::optional<problem::Problem> WriteRgbPng(const std::string& path, int width, int height,
                                            const std::vector<uint8_t>& rgb) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return PngProblem(path, "cannot be written");
  PngFailure failure;
  PngScratch scratch;
  if (!WritePngRows(file.get(), &failure, &scratch, width, height, PNG_COLOR_TYPE_RGB, rgb.data(),
                    3, nullptr)) {
    return PngProblem(path, std::string("cannot write PNG (") + failure.text + ")");
  }
  return std::nullopt;
}

}  // namespace formats::intro
