// 8-bit RGB pixels as a PNG file, written under a temporary name and put in place when complete.
#pragma once

#include <cstdint>
#include <string>

namespace host::image {

// Writes an 8-bit RGB PNG; returns false (with `error` set) when the file cannot be written.
bool WriteRgbPng(const std::string& path, const uint8_t* rgb, int width, int height,
                 std::string& error);

}  // namespace host::image
