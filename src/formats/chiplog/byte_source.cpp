/*
 * Feeds a chip log to its reader through one pull-style call, whether the bytes lie in memory, in
 * a file or inside gzip data. Sources stack: the gzip one owns another source and refills its
 * input buffer from it whenever zlib has used that up. A return of 0 means either the end or a
 * failure, and only the problem argument tells them apart. Running counts of bytes taken and
 * produced enforce the limits and locate damage.
 */
#include "formats/chiplog/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace formats::chiplog {

namespace {

std::string MiB(uint64_t bytes) {
  return std::to_string(bytes >> 20) + " MiB";
}

problem::Problem Unreadable(int error_number) {
  return {.text = std::strerror(error_number), .kind = problem::Kind::kUnreadable};
}

}  // namespace

size_t MemorySource::Read(uint8_t* out, size_t max, std::optional<problem::Problem>&) {
  const size_t n = std::min(max, bytes_.size() - at_);
  std::copy_n(bytes_.data() + at_, n, out);
  at_ += n;
  return n;
}

FileSource::~FileSource() {
  if (file_) std::fclose(file_);
}

std::optional<problem::Problem> FileSource::Open(const std::string& path, uint64_t limit) {
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return Unreadable(errno);
  limit_ = limit;
  return std::nullopt;
}

// Loops because one read may come up short; a file of under two bytes gives a shorter span. It
// belongs before the first Read, since it rewinds the head and a later call would make Read repeat
// those bytes.
std::span<const uint8_t> FileSource::Peek(std::optional<problem::Problem>& problem) {
  while (head_len_ < sizeof head_) {
    head_pos_ = head_len_;  // so that Read goes to the file
    const size_t n = Read(head_ + head_len_, sizeof head_ - head_len_, problem);
    if (n == 0) break;
    head_len_ += n;
  }
  head_pos_ = 0;
  return {head_, head_len_};
}

size_t FileSource::Read(uint8_t* out, size_t max, std::optional<problem::Problem>& problem) {
  if (head_pos_ < head_len_) {
    const size_t n = std::min(max, head_len_ - head_pos_);
    std::copy_n(head_ + head_pos_, n, out);
    head_pos_ += n;
    return n;
  }
  if (!file_ || max == 0) return 0;
  // One byte past the limit is enough to know the file is too large.
  const uint64_t room = limit_ + 1 - read_;
  const size_t n = std::fread(out, 1, static_cast<size_t>(std::min<uint64_t>(max, room)), file_);
  read_ += n;
  if (n == 0 && std::ferror(file_)) {
    problem = Unreadable(errno);
    return 0;
  }
  if (read_ > limit_) {
    problem = problem::Problem{.text = "more than " + MiB(limit_) + ", too large for a chip log",
                               .kind = problem::Kind::kTooLarge};
    return 0;
  }
  return n;
}

GzipSource::GzipSource(std::unique_ptr<ByteSource> packed, uint64_t limit)
    : packed_(std::move(packed)), limit_(limit) {}

GzipSource::~GzipSource() {
  if (started_) inflateEnd(&z_);
}

// Overwrites the input buffer, so it is called only once zlib has consumed all of it.
bool GzipSource::Fill(std::optional<problem::Problem>& problem) {
  const size_t n = packed_->Read(in_, sizeof in_, problem);
  if (problem) return false;
  packed_read_ += n;
  packed_ended_ = n == 0;
  z_.next_in = in_;
  z_.avail_in = static_cast<uInt>(n);
  return true;
}

uint64_t GzipSource::PackedOffset() const {
  // With 65536 bytes taken and 100 not yet inflated, the position is 65436.
  return packed_read_ - z_.avail_in;
}

size_t GzipSource::Read(uint8_t* out, size_t max, std::optional<problem::Problem>& problem) {
  if (finished_ || max == 0) return 0;
  if (!started_) {
    if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) {  // 16: expect the gzip wrapper
      problem = problem::Problem{.text = "cannot start zlib"};
      return 0;
    }
    started_ = true;
    member_open_ = true;
  }
  const uInt room = static_cast<uInt>(std::min<size_t>(max, 1u << 30));
  z_.next_out = out;
  z_.avail_out = room;
  // Goes round until at least one byte comes out, because returning 0 would signal the end; a
  // header or an empty member yields none.
  while (z_.avail_out == room) {
    if (z_.avail_in == 0 && !packed_ended_ && !Fill(problem)) return 0;
    if (!member_open_) {
      // Between members: another one follows, or only zero padding up to the end.
      while (z_.avail_in > 0 && *z_.next_in == 0) ++z_.next_in, --z_.avail_in;
      if (z_.avail_in == 0) {
        if (packed_ended_) {
          finished_ = true;
          break;
        }
        continue;
      }
      if (*z_.next_in != 0x1F) {
        problem = problem::Problem{
            .byte = PackedOffset(),
            .text = "the gzip data is damaged (a member ends and no other begins)"};
        return 0;
      }
      // Keeps the gzip setting and the unread input, so the next member starts at the current
      // byte.
      inflateReset(&z_);
      member_open_ = true;
    }
    // The first member counts as open from the start, so wholly empty input also ends up here.
    if (z_.avail_in == 0 && packed_ended_) {
      problem = problem::Problem{.byte = PackedOffset(), .text = "the gzip data is cut short"};
      return 0;
    }
    const int status = inflate(&z_, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      member_open_ = false;
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      problem = problem::Problem{.byte = PackedOffset(),
                                 .text = std::string("the gzip data is damaged (") +
                                         (z_.msg ? z_.msg : "unreadable") + ")"};
      return 0;
    }
  }
  const size_t produced = room - z_.avail_out;
  inflated_ += produced;
  if (inflated_ > limit_) {
    problem = problem::Problem{
        .text = "inflates to more than " + MiB(limit_) + ", too large for a chip log",
        .kind = problem::Kind::kTooLarge};
    return 0;
  }
  return produced;
}

}  // namespace formats::chiplog
