// libFuzzer target: a byte string as a DOSBox capture (.dro, versions 0.1 and 2.0).
#include "formats/chiplog/dro_reader.h"
#include "fuzz_log_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_support::RunLogReader(data, size, [](formats::chiplog::ByteSource& source) {
    return std::make_unique<formats::chiplog::DroReader>(source);
  });
}
