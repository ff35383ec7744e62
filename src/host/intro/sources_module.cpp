// The intro sources module's entry point (host/intro/intro_argument.h): the whole --intro
// argument, so that the program itself holds none of the sources' readers.
#include <sys/stat.h>

#include "host/intro/intro_argument.h"
#include "host/intro/intro_sources.h"

extern "C" __attribute__((visibility("default"))) problem::Problems retrace_load_intro_argument(
    const std::string& path, formats::intro::Intro& intro) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    host::intro::SourcesResult result = host::intro::ReadIntroSources(path);
    if (!result.intro) return std::move(result.errors);
    intro = std::move(*result.intro);
    return {};
  }
  std::vector<uint8_t> bytes;
  if (auto problem = host::intro::ReadWholeFile(path, formats::intro::kMaxIntroFileBytes, bytes))
    return {std::move(*problem)};
  formats::intro::DecodedIntro decoded = formats::intro::DecodeIntro(bytes);
  if (!decoded.intro) {
    problem::Problem first = std::move(decoded.problems.front());
    first.file = path;
    return {std::move(first)};
  }
  intro = std::move(*decoded.intro);
  return {};
}
