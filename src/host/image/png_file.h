// 8-bit RGB pixels as a PNG file, written under a temporary name and put in place when complete.
#pragma once

#include <cstdint>
#include <string>

#include "problem/problem.h"

namespace host::image {

// Writes an 8-bit RGB PNG; returns false with the file's problem when it cannot be written.
bool WriteRgbPng(const std::string& path, const uint8_t* rgb, int width, int height,
                 problem::Problem& problem);

}  // namespace host::image
