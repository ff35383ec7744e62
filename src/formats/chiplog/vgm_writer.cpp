/*
 * Turns timed register writes into a VGM 1.51 file. Add and MarkHere convert nanoseconds to 44,100
 * Hz time, put the waits up to there into pending_ and move now_ on; Add then appends the write
 * command. The header depends on totals known only at the end, so its bytes start as zeros and
 * Finish fills them in. Output that can seek is flushed in pieces, while a pipe or an in-memory
 * log stays whole in pending_. Errors and limits met on the way are remembered and reported by
 * Finish, so its result must be checked.
 */
#include "formats/chiplog/vgm_writer.h"

#include <cerrno>
#include <cstring>

#include "formats/chiplog/chip_log.h"
#include "formats/chiplog/vgm_format.h"
#include "host/console/output_file.h"

namespace formats::chiplog {

namespace {

constexpr uint64_t kNsPerSecond = 1'000'000'000;
constexpr size_t kFlushBytes = 65536;
// Offsets in the header are 32-bit; the end command and the tag need room after the commands.
constexpr uint64_t kMaxCommandBytes = 0xFFFFFFFFull - (1u << 20);
constexpr const char* kCountLimit = "2^32 samples of 44,100 Hz, the most a VGM file can count";

void PutLe32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The shortest encoding: the one-byte frame waits when they fit exactly, 0x7n for up to 16, and
// 16-bit waits for the rest.
size_t WaitBytes(uint64_t samples, uint8_t* out) {
  // 17 samples become 0x61 0x11 0x00. 66,270 become 0x61 0xFF 0xFF and then 0x62, because the 735
  // left after the first step fit a frame wait exactly.
  size_t n = 0;
  while (samples > 0) {
    if (samples == 735) {
      out[n++] = format::kWait735;
      break;
    }
    if (samples == 882) {
      out[n++] = format::kWait882;
      break;
    }
    if (samples <= 16) {
      out[n++] = static_cast<uint8_t>(format::kWaitShort + samples - 1);
      break;
    }
    const uint64_t step = samples < 0xFFFF ? samples : 0xFFFF;
    out[n++] = format::kWait;
    out[n++] = static_cast<uint8_t>(step);
    out[n++] = static_cast<uint8_t>(step >> 8);
    samples -= step;
  }
  return n;
}

// Whole seconds as h:mm:ss, rounded down: 3,725 s of samples give 1:02:05.
std::string Clock(uint64_t vgm_time) {
  const uint64_t s = vgm_time / kVgmRateHz;
  char text[40];
  std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                static_cast<unsigned long long>(s / 60 % 60),
                static_cast<unsigned long long>(s % 60));
  return text;
}

}  // namespace

// Rounds down to the sample: 22,675 ns is still 0 and 22,676 ns is 1. Each time is converted from
// the start of the log, not from the previous write, so rounding errors do not add up. Negative
// times must be stopped before this, as the cast would make them huge.
uint64_t VgmTimeAtNs(int64_t time_ns) {
  const uint64_t t = static_cast<uint64_t>(time_ns);
  // Split into whole seconds and the rest so the product cannot overflow.
  return t / kNsPerSecond * kVgmRateHz + t % kNsPerSecond * kVgmRateHz / kNsPerSecond;
}

// Never finished: the header is still empty, so the file is not put in place.
VgmWriter::~VgmWriter() = default;

bool VgmWriter::Open(const std::string& path, problem::Problem& problem) {
  path_ = path;
  if (!out_.Open(path, problem)) return false;
  file_ = out_.stream();
  // Without seeking, the header cannot be filled in later, so everything is held back until
  // Finish.
  in_memory_ = !out_.seekable();
  // Placeholder for the header, which also makes Size() count from the start of the file, as the
  // header's offsets need.
  pending_.assign(format::kHeaderBytes151, 0);
  return true;
}

void VgmWriter::OpenInMemory(const std::string& name) {
  path_ = name;
  in_memory_ = true;
  pending_.assign(format::kHeaderBytes151, 0);
}

// The first failure is kept in write_failure_ and stops all later flushes; Finish reports it.
void VgmWriter::Flush() {
  if (!file_ || in_memory_ || pending_.empty() || !write_failure_.empty()) return;
  if (std::fwrite(pending_.data(), 1, pending_.size(), file_) != pending_.size()) {
    write_failure_ = std::strerror(errno);
    return;
  }
  flushed_ += pending_.size();
  pending_.clear();
}

// Checked before bytes are appended, so a command goes in whole or not at all. The first limit
// reached keeps its wording.
bool VgmWriter::Room(size_t bytes) {
  if (Size() + bytes <= kMaxCommandBytes) return true;
  if (!limit_reached_) limit_ = "4 GiB, the most a VGM file can hold";
  limit_reached_ = true;
  return false;
}

void VgmWriter::WaitUntil(uint64_t vgm_time) {
  // Writes that map to the same sample follow each other with no wait between them.
  if (vgm_time <= now_) return;
  uint8_t bytes[16];
  // A wait is at most 0xFFFF samples per command: long gaps go in pieces.
  while (vgm_time > now_) {
    // Four full waits take 12 bytes, which fits `bytes`; a larger step could overrun it.
    const uint64_t step = std::min<uint64_t>(vgm_time - now_, 0xFFFF * 4);
    const size_t n = WaitBytes(step, bytes);
    if (!Room(n)) return;
    pending_.insert(pending_.end(), bytes, bytes + n);
    now_ += step;
    if (pending_.size() >= kFlushBytes) Flush();
  }
}

// Reports nothing itself: after a write out of order or a limit, further writes are ignored until
// Finish tells why.
void VgmWriter::Add(int64_t time_ns, uint16_t reg, uint8_t value, uint8_t chip) {
  if (limit_reached_ || !problem_.empty()) return;
  const char* wrong = time_ns < 0          ? "comes before the start"
                      : time_ns < last_ns_ ? "comes before the one ahead of it"
                                           : nullptr;
  if (wrong) {
    problem_ =
        "write " + std::to_string(writes_) + " at " + std::to_string(time_ns) + " ns " + wrong;
    return;
  }
  const uint64_t at = VgmTimeAtNs(time_ns);
  if (at > kMaxVgmTime) {
    limit_reached_ = true;
    limit_ = kCountLimit;
    return;
  }
  WaitUntil(at);
  // WaitUntil may have stopped short for lack of room, and a write placed then would come too
  // early.
  if (limit_reached_ || !Room(3)) return;
  const uint8_t command = opl3_ ? (reg > 0xFF ? format::kYmf262BankOneWrite : format::kYmf262Write)
                                : format::kYm3812Write;
  // For a YMF262 the command carries the bank and the next byte the low eight bits: register 0x120
  // becomes 0x5F 0x20. The second chip's command is 0x50 higher, so 0x5A becomes 0xAA.
  pending_.push_back(chip == 0 ? command : static_cast<uint8_t>(command + format::kSecondChip));
  dual_ = dual_ || chip != 0;
  pending_.push_back(static_cast<uint8_t>(reg));
  pending_.push_back(value);
  last_ns_ = time_ns;
  ++writes_;
  if (pending_.size() >= kFlushBytes && !in_memory_) Flush();
}

// Puts out the wait first, so that the offset lies behind it and a loop back to the mark does not
// repeat that wait.
VgmWriter::Mark VgmWriter::MarkHere(int64_t time_ns) {
  if (time_ns > last_ns_ && !limit_reached_) WaitUntil(std::min(VgmTimeAtNs(time_ns), kMaxVgmTime));
  return {Size(), now_};
}

void VgmWriter::SetLoop(const Mark& mark) {
  loop_ = mark;
  has_loop_ = true;
}

// False can mean two things: the log was not written, or, with kTooLarge, it was cut at a limit
// but is complete and in place up to there.
bool VgmWriter::Finish(int64_t end_ns, const Gd3Tag& tag, problem::Problem& problem) {
  const auto fail = [&](const std::string& what, problem::Kind kind = problem::Kind::kUnreadable) {
    problem = {.file = host::console::OutputName(path_), .text = what, .kind = kind};
    // Clearing file_ along with the discard leaves no pointer to a stream that out_ has given up.
    if (file_) {
      file_ = nullptr;
      out_.Discard();
      problem.text += host::console::kNotWritten;
    }
    return false;
  };
  if (!problem_.empty()) return fail(problem_, problem::Kind::kInvalid);
  if (end_ns < last_ns_) {
    return fail("write " + std::to_string(writes_ - 1) + " at " + std::to_string(last_ns_) +
                    " ns comes after the end (" + std::to_string(end_ns) + " ns)",
                problem::Kind::kInvalid);
  }
  uint64_t end = VgmTimeAtNs(end_ns);
  if (end > kMaxVgmTime) {
    if (!limit_reached_) limit_ = kCountLimit;
    limit_reached_ = true;
    end = kMaxVgmTime;
  }
  WaitUntil(end);
  // The time actually reached, not `end`: WaitUntil stops early when the room runs out.
  const uint64_t total = now_;
  pending_.push_back(format::kEnd);
  const uint64_t gd3_at = Size();
  const bool tagged =
      !(tag.title.empty() && tag.game.empty() && tag.system.empty() && tag.author.empty() &&
        tag.date.empty() && tag.creator.empty() && tag.notes.empty());
  if (tagged) {
    const std::vector<uint8_t> gd3 = EncodeGd3(tag);
    pending_.insert(pending_.end(), gd3.begin(), gd3.end());
  }

  uint8_t header[format::kHeaderBytes151] = {};
  PutLe32(header + 0x00, format::kMagic);
  // Offsets count from their own field, here at 0x04, hence the 4 taken off. In the same way the
  // data offset below is 0x80 - 0x34 = 0x4C.
  PutLe32(header + format::kEofOffsetField, static_cast<uint32_t>(Size() - 4));
  PutLe32(header + format::kVersionField, format::kVersion151);
  if (tagged)
    PutLe32(header + format::kGd3OffsetField,
            static_cast<uint32_t>(gd3_at - format::kGd3OffsetField));
  PutLe32(header + format::kTotalSamplesField, static_cast<uint32_t>(total));
  // A loop point at the very end would repeat zero samples, so it is left out.
  if (has_loop_ && loop_.vgm_time < total) {
    PutLe32(header + format::kLoopOffsetField,
            static_cast<uint32_t>(loop_.offset - format::kLoopOffsetField));
    PutLe32(header + format::kLoopSamplesField, static_cast<uint32_t>(total - loop_.vgm_time));
  }
  PutLe32(header + format::kDataOffsetField,
          static_cast<uint32_t>(format::kHeaderBytes151 - format::kDataOffsetField));
  // Known only now, since any Add may have been the first for a second chip.
  const uint32_t dual = dual_ ? format::kDualChipBit : 0;
  if (opl3_) {
    PutLe32(header + format::kYmf262ClockField, kYmf262ClockHz | dual);
  } else {
    PutLe32(header + format::kYm3812ClockField, kYm3812ClockHz | dual);
  }

  if (in_memory_) {
    // Overwrites the placeholder, which is still at the front because nothing was flushed.
    std::copy(header, header + sizeof header, pending_.begin());
    if (file_) {
      // A pipe or device: the whole file now, in one go.
      if (std::fwrite(pending_.data(), 1, pending_.size(), file_) != pending_.size())
        return fail(std::strerror(errno));
      file_ = nullptr;
      if (!out_.Commit(problem)) return false;
    }
  } else {
    Flush();
    // Flushed before the seek so that a failed write is reported as such and not as a failure to
    // go back.
    if (write_failure_.empty() && std::fflush(file_) != 0) write_failure_ = std::strerror(errno);
    if (write_failure_.empty() && std::fseek(file_, 0, SEEK_SET) != 0)
      write_failure_ =
          std::string("cannot go back to fill in the header (") + std::strerror(errno) + ")";
    if (write_failure_.empty() && std::fwrite(header, 1, sizeof header, file_) != sizeof header)
      write_failure_ = std::strerror(errno);
    if (!write_failure_.empty()) {
      return fail(write_failure_);
    }
    file_ = nullptr;
    if (!out_.Commit(problem)) return false;
  }
  // Comes after the commit on purpose: the shortened file is kept, and the caller still learns
  // that it is short.
  if (limit_reached_) {
    problem = {.file = path_,
               .text = "the log stops at " + Clock(total) + ", at " + limit_ +
                       "; the file holds everything up to there",
               .kind = problem::Kind::kTooLarge};
    return false;
  }
  return true;
}

// `file` is assigned only on success, so a log cut at a limit yields no bytes here, whereas
// WriteVgmFile leaves the shortened file in place.
bool EncodeVgm(const std::vector<TimedWrite>& writes, int64_t duration_ns,
               std::vector<uint8_t>& file, problem::Problem& problem) {
  VgmWriter writer;
  writer.OpenInMemory("VGM writer");
  if (duration_ns < 0) {
    problem = {.file = "VGM writer", .text = "negative duration"};
    return false;
  }
  for (const TimedWrite& w : writes) writer.Add(w.time_ns, w.reg, w.value);
  const Gd3Tag none;
  if (!writer.Finish(duration_ns, none, problem)) return false;
  file = writer.TakeBytes();
  return true;
}

bool WriteVgmFile(const std::string& path, const std::vector<TimedWrite>& writes,
                  int64_t duration_ns, problem::Problem& problem, const Gd3Tag& tag) {
  VgmWriter writer;
  if (!writer.Open(path, problem)) return false;
  for (const TimedWrite& w : writes) writer.Add(w.time_ns, w.reg, w.value);
  return writer.Finish(duration_ns, tag, problem);
}

}  // namespace formats::chiplog
