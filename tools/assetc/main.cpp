// assetc: converts the editable picture (with its colours), font sheet, page texts and the encoded
// tune into a C++ source that defines the program's intro block. Any broken rule stops the build.
#include <cstdio>
#include <cstring>
#include <string>

#include "asset_error.h"
#include "convert.h"
#include "source_writer.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: assetc --picture FILE.png --font FONT.txt --pages PAGES.txt --tune TUNE.rad "
               "--title TITLE --output OUT.cpp\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  assetc::AssetPaths paths;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    if (i + 1 >= argc) return Usage();
    const char* option = argv[i];
    const char* value = argv[++i];
    if (std::strcmp(option, "--picture") == 0) {
      paths.picture = value;
    } else if (std::strcmp(option, "--font") == 0) {
      paths.font = value;
    } else if (std::strcmp(option, "--pages") == 0) {
      paths.pages = value;
    } else if (std::strcmp(option, "--tune") == 0) {
      paths.tune = value;
    } else if (std::strcmp(option, "--title") == 0) {
      paths.title = value;
    } else if (std::strcmp(option, "--output") == 0) {
      output = value;
    } else {
      return Usage();
    }
  }
  if (paths.picture.empty() || paths.font.empty() || paths.pages.empty() || paths.tune.empty() ||
      output.empty()) {
    return Usage();
  }
  try {
    assetc::WriteFileAtomically(output, assetc::GeneratedSource(assetc::ConvertAssets(paths)));
  } catch (const assetc::AssetError& error) {
    std::fprintf(stderr, "assetc: error: %s\n", error.what());
    return 1;
  }
  return 0;
}
