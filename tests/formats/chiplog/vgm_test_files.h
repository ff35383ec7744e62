// Hand-built VGM files for the reader tests, and writing them out plain or gzip-packed.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace formats::chiplog::test {

inline void PutLe32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A header of `header_bytes` bytes; the commands go right after it unless `data_offset` says
// otherwise (it is the raw value of the field at 0x34).
inline std::vector<uint8_t> Header(uint32_t version = 0x151, uint32_t clock_hz = 3579545,
                                   size_t header_bytes = 0x80, uint32_t data_offset = 0xFFFFFFFF) {
  std::vector<uint8_t> f(header_bytes, 0);
  f[0] = 'V', f[1] = 'g', f[2] = 'm', f[3] = ' ';
  PutLe32(f, 0x08, version);
  PutLe32(f, 0x34,
          data_offset != 0xFFFFFFFF ? data_offset : static_cast<uint32_t>(header_bytes - 0x34));
  if (header_bytes >= 0x54) PutLe32(f, 0x50, clock_hz);
  return f;
}

inline std::vector<uint8_t> With(std::vector<uint8_t> f, std::initializer_list<uint8_t> bytes) {
  f.insert(f.end(), bytes);
  return f;
}

inline void Save(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// One gzip member holding `bytes`.
inline std::vector<uint8_t> Gzip(const std::vector<uint8_t>& bytes) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<uint8_t> packed(deflateBound(&z, bytes.size()));
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = packed.data();
  z.avail_out = static_cast<uInt>(packed.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  packed.resize(z.total_out);
  deflateEnd(&z);
  return packed;
}

}  // namespace formats::chiplog::test
