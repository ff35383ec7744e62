// libFuzzer target: a byte string as a game's IMF music (types 0 and 1), at each of the rates the
// games used, taken from the input's first byte so one corpus covers all three.
#include "formats/chiplog/imf_reader.h"
#include "fuzz_log_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint32_t rates[3] = {280, 560, 700};
  const uint32_t rate = rates[data[0] % 3];
  return fuzz_support::RunLogReader(
      data + 1, size - 1, [rate](formats::chiplog::ByteSource& source) {
        return std::make_unique<formats::chiplog::ImfReader>(source, rate);
      });
}
