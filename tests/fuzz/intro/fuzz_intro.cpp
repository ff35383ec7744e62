// libFuzzer target: a byte string as a .intro file from outside. What the reader accepts must
// encode back to the very same bytes and be put into the program's intro block without a read
// or write outside it (ASan watches).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "formats/intro/intro_file.h"
#include "host/intro/intro_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > formats::intro::kMaxIntroFileBytes) return 0;
  // A copy of exactly the input's size, so that nothing readable follows its end.
  const std::unique_ptr<uint8_t[]> file(new uint8_t[size == 0 ? 1 : size]);
  if (size > 0) std::copy(data, data + size, file.get());
  const formats::intro::DecodedIntro decoded = formats::intro::DecodeIntro({file.get(), size});
  if (!decoded.intro) {
    if (decoded.problems.empty()) __builtin_trap();
    return 0;
  }
  const std::vector<uint8_t> again = formats::intro::EncodeIntro(*decoded.intro);
  if (again.size() != size || !std::equal(again.begin(), again.end(), file.get())) {
    __builtin_trap();
  }
  host::intro::InstallIntro(*decoded.intro);
  return 0;
}
