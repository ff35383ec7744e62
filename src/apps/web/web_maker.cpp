// The page's maker: an intro dropped on the page, checked and put together by retrace-make's own
// code (the source readers, the PNG reader with its bounds, the quantiser, the font, page and
// tune checks), compiled into a WebAssembly module of its own that the page loads only when
// something is dropped. The page writes the dropped files into the module's in-memory file
// system under the names retrace-make reads (maker.js chooses them), then calls maker_make.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/intro_data.h"
#include "formats/intro/intro_file.h"
#include "formats/intro/program_images.h"
#include "formats/intro/settings_file.h"
#include "host/intro/builtin_sources.h"
#include "host/intro/intro_sources.h"
#include "problem/problem.h"

namespace {

// Where maker.js puts the dropped files, and what the messages call them instead.
constexpr char kSourceDir[] = "/intro";

struct Made {
  std::vector<uint8_t> intro;  // the .intro bytes, empty when the files were refused
  std::string messages;        // the errors (or, on success, the notes), one a line
};
Made made;
std::vector<uint8_t> made_com;  // the last DOS program made

void AddLine(std::string& text, const std::string& line) {
  text += line;
  text += '\n';
}

}  // namespace

extern "C" {

// Checks what is in /intro: a directory of sources (`intro_file` empty) or, with `intro_file`
// naming a file there, a .intro. Returns 1 with the .intro bytes ready (maker_intro, maker_size)
// and the notes in maker_messages; 0 with the errors there, each "FILE[:LINE[:COL]]: what is
// wrong, and what would be right" as retrace-make prints them.
EMSCRIPTEN_KEEPALIVE int maker_make(const char* intro_file) {
  made = {};
  const std::string file = intro_file;
  if (!file.empty()) {
    std::vector<uint8_t> bytes;
    const std::string path = std::string(kSourceDir) + "/" + file;
    if (auto problem =
            host::intro::ReadWholeFile(path, formats::intro::kMaxIntroFileBytes, bytes)) {
      AddLine(made.messages, problem::Describe(*problem));
      return 0;
    }
    formats::intro::DecodedIntro decoded = formats::intro::DecodeIntro(bytes);
    if (!decoded.intro) {
      for (problem::Problem& problem : decoded.problems) {
        problem.file = path;
        AddLine(made.messages, problem::Describe(problem));
      }
      return 0;
    }
    made.intro = std::move(bytes);
    return 1;
  }
  const host::intro::SourcesResult result = host::intro::ReadIntroSources(kSourceDir);
  if (!result.intro) {
    for (const problem::Problem& problem : result.errors)
      AddLine(made.messages, problem::Describe(problem));
    return 0;
  }
  for (const std::string& note : result.notes) AddLine(made.messages, note);
  made.intro = formats::intro::EncodeIntro(*result.intro);
  return 1;
}

// Writes the built-in intro's sources into `dir` (which exists), as retrace-make --init would
// (without its notes): maker.js takes the parts a drop does not replace from there.
EMSCRIPTEN_KEEPALIVE int maker_builtin(const char* dir) {
  const auto write = [&](const std::string& name, const void* bytes, size_t size) {
    std::FILE* out = std::fopen((std::string(dir) + "/" + name).c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(bytes, 1, size, out) == size;
    return std::fclose(out) == 0 && written;
  };
  for (size_t i = 0; i < host::intro::kBuiltinSourceCount; ++i) {
    const host::intro::EmbeddedFile& f = host::intro::kBuiltinSources[i];
    if (!write(f.name, f.bytes, f.size)) return 0;
  }
  const std::string settings = formats::intro::SettingsText(host::intro::BuiltinSettings());
  return write("intro.toml", settings.data(), settings.size()) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const uint8_t* maker_intro() {
  return made.intro.data();
}
EMSCRIPTEN_KEEPALIVE int maker_size() {
  return static_cast<int>(made.intro.size());
}
EMSCRIPTEN_KEEPALIVE const char* maker_messages() {
  return made.messages.c_str();
}

// The DOS program for an intro, as retrace-make writes it: the build's RETRACE.COM, of which the
// page keeps only the part before its intro block (`com_file`), with the .intro at `intro_file`
// put in place (both in the module's file system). Returns 1 with
// the program at maker_com_data/maker_com_size, or 0 with the reason in maker_messages (a tune
// too large for a .COM's 64 KB, say).
EMSCRIPTEN_KEEPALIVE int maker_com(const char* com_file, const char* intro_file) {
  made_com.clear();
  made.messages.clear();
  std::vector<uint8_t> base, bytes;
  std::optional<problem::Problem> problem = host::intro::ReadWholeFile(com_file, 1 << 16, base);
  if (!problem)
    problem = host::intro::ReadWholeFile(intro_file, formats::intro::kMaxIntroFileBytes, bytes);
  if (problem) {
    AddLine(made.messages, problem::Describe(*problem));
    return 0;
  }
  const formats::intro::DecodedIntro decoded = formats::intro::DecodeIntro(bytes);
  if (!decoded.intro) {
    AddLine(made.messages, problem::Describe(decoded.problems.front()));
    return 0;
  }
  // The block as the program has it: its signature, and its room (the built-in intro's, which
  // the new intro takes the place of whole).
  const size_t block_at = base.size();
  base.insert(base.end(), formats::intro::kIntroSignature,
              formats::intro::kIntroSignature + IntroSignatureBytes);
  base.resize(block_at + IntroFixedBytes + BuiltinTuneBytes, 0);
  if (auto refused = formats::intro::ComWithIntro(base, *decoded.intro, made_com)) {
    AddLine(made.messages, problem::Describe(*refused));
    return 0;
  }
  return 1;
}
EMSCRIPTEN_KEEPALIVE const uint8_t* maker_com_data() {
  return made_com.data();
}
EMSCRIPTEN_KEEPALIVE int maker_com_size() {
  return static_cast<int>(made_com.size());
}

}  // extern "C"
