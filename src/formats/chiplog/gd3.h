// The GD3 tag of a VGM file: the names of the track, its game and system, its author and who made
// the file, as UTF-16 strings after the commands.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace formats::chiplog {

// In UTF-8. A tag holds each name in English and in Japanese; only the English ones are kept.
struct Gd3Tag {
  std::string title;
  std::string game;
  std::string system;
  std::string author;
  std::string date;
  std::string creator;  // who (or what) made the VGM file
  std::string notes;
};

// The tag as it is stored: "Gd3 ", version 1.00, the length, then eleven strings ending in 0.
std::vector<uint8_t> EncodeGd3(const Gd3Tag& tag);

// A tag from its stored form (from "Gd3 " on); nothing if it is not a whole, well-formed tag.
std::optional<Gd3Tag> DecodeGd3(std::span<const uint8_t> bytes);

}  // namespace formats::chiplog
