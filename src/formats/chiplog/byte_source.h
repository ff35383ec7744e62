// Where a chip log's bytes come from: memory, a file, or the gzip members of a file inflated on
// the way. Files from outside are untrusted: every source counts what it hands out and refuses to
// go past a fixed bound, so a huge file, a device that never ends or a gzip bomb costs a bounded
// amount of time and no more memory than the source's own buffer.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "problem/problem.h"

namespace formats::chiplog {

// The most a chip log may be, as stored and once inflated. An hour of the show's music is well
// under 8 MiB; this leaves room for logs of many hours.
inline constexpr uint64_t kMaxChipLogBytes = 64u << 20;

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `max` bytes into `out`; returns how many, 0 at the end. On a failure returns 0 with
  // `problem` set (without a file name; otherwise left unset).
  virtual size_t Read(uint8_t* out, size_t max, std::optional<problem::Problem>& problem) = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t Read(uint8_t* out, size_t max, std::optional<problem::Problem>& problem) override;

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

// Passes another source's bytes on and keeps a copy of them, so a file can be checked while it is
// read and then played again from memory.
class KeepingSource final : public ByteSource {
 public:
  KeepingSource(ByteSource& from, std::vector<uint8_t>& kept) : from_(from), kept_(kept) {}
  size_t Read(uint8_t* out, size_t max, std::optional<problem::Problem>& problem) override {
    const size_t n = from_.Read(out, max, problem);
    kept_.insert(kept_.end(), out, out + n);
    return n;
  }

 private:
  ByteSource& from_;
  std::vector<uint8_t>& kept_;
};

// A file read in order. More than `limit` bytes is a problem naming the limit.
class FileSource final : public ByteSource {
 public:
  ~FileSource() override;
  std::optional<problem::Problem> Open(const std::string& path, uint64_t limit);
  // The first bytes, which Read then hands out again: enough to tell a gzip file by its mark.
  std::span<const uint8_t> Peek(std::optional<problem::Problem>& problem);
  size_t Read(uint8_t* out, size_t max, std::optional<problem::Problem>& problem) override;

 private:
  std::FILE* file_ = nullptr;
  uint8_t head_[2];
  size_t head_len_ = 0, head_pos_ = 0;
  uint64_t limit_ = 0;
  uint64_t read_ = 0;
};

// Inflates one gzip member after another, as `gzip -dc` does, from the bytes of `packed`. Output
// past `limit` is a problem naming it. Problems name the compressed byte where the data goes
// wrong, counted from the start of `packed`.
class GzipSource final : public ByteSource {
 public:
  GzipSource(std::unique_ptr<ByteSource> packed, uint64_t limit);
  ~GzipSource() override;
  GzipSource(const GzipSource&) = delete;
  GzipSource& operator=(const GzipSource&) = delete;
  size_t Read(uint8_t* out, size_t max, std::optional<problem::Problem>& problem) override;

 private:
  std::unique_ptr<ByteSource> packed_;
  uint64_t limit_;
  z_stream z_{};
  bool started_ = false;
  bool finished_ = false;
  bool member_open_ = false;
  bool packed_ended_ = false;
  uint64_t packed_read_ = 0;  // compressed bytes taken from `packed_` so far
  uint64_t inflated_ = 0;
  uint8_t in_[65536];
  bool Fill(std::optional<problem::Problem>& problem);
  uint64_t PackedOffset() const;
};

}  // namespace formats::chiplog
