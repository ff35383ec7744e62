// Writes a YM3812 register log as a VGM 1.51 file, streamed: the commands go to the file as the
// writes come, the header (lengths, loop point, where the GD3 tag is) is filled in at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/chiplog/gd3.h"
#include "host/console/output_file.h"

namespace formats::chiplog {

struct TimedWrite {
  int64_t time_ns;  // since the start of the log
  uint8_t reg;
  uint8_t value;
};

// floor(time_ns × 44,100 / 10^9), exact for every non-negative time.
uint64_t VgmTimeAtNs(int64_t time_ns);

// Each write is placed at VgmTimeAtNs(its time) and the waits between them are the differences of
// those absolute times, so rounding never accumulates. Writes must come in time order, none
// before 0 or after the end. A log that would pass what a VGM file can count (2^32 samples, 27 h)
// or hold (4 GiB) stops there: the file is still finished and valid, and Finish says where it
// stopped. Every message names the file.
class VgmWriter {
 public:
  VgmWriter() = default;
  ~VgmWriter();
  VgmWriter(const VgmWriter&) = delete;
  VgmWriter& operator=(const VgmWriter&) = delete;

  // Starts the file (host::OutputFile: under a temporary name until Finish puts it in place; "-"
  // is standard output); the header is written by Finish. A pipe or device cannot be gone back
  // in, so for one the file is kept in memory and written whole at the end.
  bool Open(const std::string& path, problem::Problem& problem);
  // Keeps the whole file in memory instead (see TakeBytes); `name` is used in messages.
  void OpenInMemory(const std::string& name);

  // An OPL3 log instead: the YMF262's clock (14,318,180 Hz) and its commands, 0x5E for bank 0 and
  // 0x5F for bank 1. Before the first Add.
  void SetOpl3() { opl3_ = true; }
  // `chip` 1 is the second chip of a dual log (command 0xAA, or 0xAE / 0xAF; the header then says
  // so). `reg` 0x100 and up: the YMF262's bank 1.
  void Add(int64_t time_ns, uint16_t reg, uint8_t value, uint8_t chip = 0);
  struct Mark {
    uint64_t offset = 0;    // in the file
    uint64_t vgm_time = 0;  // what the waits before it add up to
  };
  // A place in the log at `time_ns` (a time before the last write counts as that write's) that
  // can become the loop point later, once writes have followed it.
  Mark MarkHere(int64_t time_ns);
  // A player that loops the file goes back to `mark` from the end. The last one given counts.
  void SetLoop(const Mark& mark);

  // Ends the log at `end_ns`, adds the tag and completes the header. On a failure to write, the
  // file is not put in place (an earlier one stays) and the text ends in " (not written)"; past a
  // limit, the file is kept and the problem (kTooLarge) says so.
  bool Finish(int64_t end_ns, const Gd3Tag& tag, problem::Problem& problem);
  // In memory: the finished file.
  std::vector<uint8_t> TakeBytes() { return std::move(pending_); }

  uint64_t writes() const { return writes_; }

 private:
  std::string path_;
  host::console::OutputFile out_;
  std::FILE* file_ = nullptr;
  bool in_memory_ = false;
  std::vector<uint8_t> pending_;  // not yet written to the file (everything, in memory)
  uint64_t flushed_ = 0;          // bytes already in the file
  uint64_t now_ = 0;              // VGM time reached by the waits so far
  int64_t last_ns_ = 0;
  uint64_t writes_ = 0;
  bool dual_ = false;
  bool opl3_ = false;
  Mark loop_{};
  bool has_loop_ = false;
  std::string problem_;  // the first write refused, in words
  bool limit_reached_ = false;
  std::string limit_;  // which one, in words
  std::string write_failure_;

  uint64_t Size() const { return flushed_ + pending_.size(); }
  bool Room(size_t bytes);
  void WaitUntil(uint64_t vgm_time);
  void Flush();
};

// The whole file in memory, with no tag.
bool EncodeVgm(const std::vector<TimedWrite>& writes, int64_t duration_ns,
               std::vector<uint8_t>& file, problem::Problem& problem);

bool WriteVgmFile(const std::string& path, const std::vector<TimedWrite>& writes,
                  int64_t duration_ns, problem::Problem& problem, const Gd3Tag& tag = {});

}  // namespace formats::chiplog
