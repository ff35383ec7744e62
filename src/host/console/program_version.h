#pragma once

// The version every program prints for --version, taken from the project's CMake version so the
// three programs and the package never disagree.
namespace host::console {

#ifndef RETRACE_VERSION
#error "RETRACE_VERSION comes from the build (src/host/console/CMakeLists.txt)"
#endif

inline constexpr const char* kProgramVersion = RETRACE_VERSION;

}  // namespace host::console
