/*
 * Turns a path into plain VGM bytes or a parsed chip log. The whole file is read into memory,
 * inflated if it begins with the gzip mark, and for LoadVgmFile passed on to ParseVgm. Failures
 * return false with a message that starts with the path: the reading and inflating helpers put it
 * there themselves, while LoadVgmFile adds it to the parser's messages.
 */
#include "host/vgm/vgm_file.h"

#include <zlib.h>

#include <cstdio>

#include "host/vgm/vgm_reader.h"

namespace host::vgm {

namespace {

bool ReadAll(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    error = path + ": cannot open the file";
    return false;
  }
  bytes.clear();
  uint8_t block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, in)) > 0)
    bytes.insert(bytes.end(), block, block + n);
  // A read of 0 bytes means either the end or an error, and the stream can only be asked which
  // before it is closed.
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) {
    error = path + ": cannot read the file";
    return false;
  }
  return true;
}

bool IsGzip(const std::vector<uint8_t>& bytes) {
  // The size test comes first so that an empty or one-byte file is never indexed; it counts as
  // uncompressed.
  return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

// Inflates one gzip member. A damaged stream is reported at the compressed byte where zlib gave
// up.
bool Gunzip(const std::string& path, const std::vector<uint8_t>& packed,
            std::vector<uint8_t>& bytes, std::string& error) {
  if (packed.size() > 0xFFFFFFFFu) {  // zlib counts input in 32 bits
    error = path + ": too large for a compressed chip log";
    return false;
  }
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {  // 16: expect the gzip wrapper
    error = path + ": cannot start zlib";
    return false;
  }
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = static_cast<uInt>(packed.size());
  bytes.clear();
  int status = Z_OK;
  while (status == Z_OK) {
    uint8_t block[65536];
    z.next_out = block;
    z.avail_out = sizeof block;
    status = inflate(&z, Z_NO_FLUSH);
    // Appended before the status is looked at, because the call that reports the end can also
    // deliver the last bytes. With 65,000 of the 65,536 bytes still free, 536 are taken.
    bytes.insert(bytes.end(), block, block + (sizeof block - z.avail_out));
    if (status == Z_BUF_ERROR && z.avail_in == 0) break;  // input used up before the end
  }
  const size_t offset = static_cast<size_t>(z.total_in);
  const char* why = z.msg;
  inflateEnd(&z);
  // zlib reports the stream's end only after the checksum and length in the gzip trailer have
  // matched.
  if (status == Z_STREAM_END) return true;
  char line[200];
  if (status == Z_BUF_ERROR)
    std::snprintf(line, sizeof line, ": byte 0x%zX: the gzip data is cut short", offset);
  else
    std::snprintf(line, sizeof line, ": byte 0x%zX: the gzip data is damaged (%s)", offset,
                  why ? why : "unreadable");
  error = path + line;
  return false;
}

}  // namespace

bool ReadVgmBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  std::vector<uint8_t> raw;
  if (!ReadAll(path, raw, error)) return false;
  if (!IsGzip(raw)) {
    bytes = std::move(raw);
    return true;
  }
  return Gunzip(path, raw, bytes, error);
}

bool LoadVgmFile(const std::string& path, ChipLog& log, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!ReadVgmBytes(path, bytes, error)) return false;
  if (ParseVgm(bytes, log, error)) return true;
  error = path + ": " + error;
  return false;
}

}  // namespace host::vgm
