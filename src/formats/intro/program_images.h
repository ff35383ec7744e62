// The build's own DOS program and page, with another intro's data put in their place: the same
// program image, only the intro block (or, in the page, its marked place) changes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/intro/intro_file.h"
#include "problem/problem.h"

namespace formats::intro {

// The marked place in the page: the intro's .intro bytes in base64 go between these two.
inline constexpr char kPageIntroOpen[] =
    "<script id=\"retrace-intro\" type=\"application/octet-stream\">";
inline constexpr char kPageIntroClose[] = "</script>";

// RETRACE.COM with `intro` in place of its intro block; the problem (without the output's name)
// when the base is not such a program or the intro does not fit its 64 KB segment.
std::optional<problem::Problem> ComWithIntro(std::span<const uint8_t> base,
                                             const intro::Intro& intro, std::vector<uint8_t>& out);

// The page with `intro` in its marked place and its title as the page's <title>; an intro equal to
// the page's own built-in one leaves both as they are, so the page is the build's, byte for byte.
std::optional<problem::Problem> PageWithIntro(std::span<const uint8_t> base,
                                              const intro::Intro& intro, bool is_builtin,
                                              std::vector<uint8_t>& out);

std::string Base64(std::span<const uint8_t> bytes);

// An intro's title as the text of the page's <title> ("Retrace" for none), '&', '<' and '>'
// escaped (maker.js writes it the same way).
std::string PageTitleText(const std::string& title);

}  // namespace formats::intro
