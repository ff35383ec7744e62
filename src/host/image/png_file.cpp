/*
 * Encodes rows of RGB bytes through libpng into an OutputFile, committed only after the image's
 * end is written. A libpng error at any step jumps back to the setjmp branch in WriteRgbPng, which
 * frees the structs, discards the output and words the problem.
 */
#include "host/image/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/console/output_file.h"

namespace host::image {

namespace {

// libpng's errors come back to the caller as one message; nothing is printed.
void PngError(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  // libpng requires that its error handler does not return.
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

}  // namespace

bool WriteRgbPng(const std::string& path, const uint8_t* rgb, int width, int height,
                 problem::Problem& problem) {
  console::OutputFile out;
  if (!out.Open(path, problem)) return false;
  FILE* file = out.stream();
  std::string png_message;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &png_message, &PngError, &PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Cleared so that a value left by an earlier call is not taken for the reason of a failed write.
  errno = 0;
  // The null tests come first because png_jmpbuf needs a valid png.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    // A failed write leaves the system's reason in errno.
    const int write_errno = errno;
    png_destroy_write_struct(&png, &info);
    out.Discard();
    problem = write_errno != 0
                  ? console::FileProblem(path, write_errno)
                  : problem::Problem{.file = console::OutputName(path),
                                     .text = "cannot encode the PNG (" + png_message + ")"};
    problem.text += console::kNotWritten;
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // Widened to size_t before multiplying, so that a large image's offset does not overflow int.
    png_write_row(png, const_cast<png_bytep>(rgb + static_cast<size_t>(y) * width * 3));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out.Commit(problem);
}

}  // namespace host::image
