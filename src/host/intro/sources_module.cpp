// The intro sources module's entry point (host/intro/intro_argument.h): the whole --intro
// argument, so that the program itself holds none of the sources' readers.
#include <sys/stat.h>

#include "host/intro/intro_argument.h"
#include "host/intro/intro_sources.h"

extern "C" __attribute__((visibility("default"))) bool retrace_load_intro_argument(
    const std::string& path, formats::intro::Intro& intro, std::string& error) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    host::intro::SourcesResult result = host::intro::ReadIntroSources(path);
    if (!result.intro) {
      error.clear();
      for (const std::string& e : result.errors) error += (error.empty() ? "" : "\n") + e;
      return false;
    }
    intro = std::move(*result.intro);
    return true;
  }
  std::vector<uint8_t> bytes;
  if (!host::intro::ReadWholeFile(path, formats::intro::kMaxIntroFileBytes, bytes, error))
    return false;
  formats::intro::DecodedIntro decoded = formats::intro::DecodeIntro(bytes);
  if (!decoded.intro) {
    error = path + ": " + decoded.problems.front();
    return false;
  }
  intro = std::move(*decoded.intro);
  return true;
}
