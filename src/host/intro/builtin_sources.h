// The built-in intro's editable sources, as the build had them, for retrace-make --init and the
// page's maker.
#pragma once

#include <cstddef>

namespace host::intro {

struct EmbeddedFile {
  const char* name;
  const unsigned char* bytes;
  size_t size;
};

extern const EmbeddedFile kBuiltinSources[];
extern const size_t kBuiltinSourceCount;

}  // namespace host::intro
