// Reads the writes of the YM3812's family (YM3812, YM3526, Y8950; one chip or two) out of a VGM
// file's (uncompressed) bytes as they arrive, so a log of any length is played without being
// held. Commands for other chips are stepped over by their lengths and counted (info().left_out);
// waits are added up.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/chiplog/byte_source.h"
#include "formats/chiplog/chip_log.h"
#include "formats/chiplog/gd3.h"
#include "formats/chiplog/log_reader.h"

namespace formats::chiplog {

class VgmReader final : public LogReader {
 public:
  explicit VgmReader(ByteSource& source);

  // Reads the header up to the first command; false if the file is refused (see problem()).
  bool Begin() override;
  // The next YM3812 write; false at the end command, or on a failure (problem() is then set).
  bool Next(LogWrite& write) override;
  uint64_t EndVgmTime() const override { return now_; }
  // After Next has returned false: the end command was reached, nothing went wrong.
  bool Ended() const override { return ended_; }
  // The byte, in decimal, and one line: "byte 1234: command 0x5A runs past the end of the
  // file", or what the source said.
  const std::optional<problem::Problem>& problem() const override { return problem_; }

  // From the header, once Begin has succeeded.
  uint32_t version() const { return version_; }
  uint32_t ym3812_clock_hz() const { return info_.clock_hz; }
  // The chip played, its clock, one chip or two, and (as the reading goes) what is left out.
  const ChipLogInfo& info() const override { return info_; }
  uint32_t header_total_samples() const { return header_total_samples_; }
  uint64_t writes_read() const override { return writes_; }
  // The loop point from the header; once the reader has passed it, the time it stands at.
  bool has_loop() const override { return loop_at_ != 0; }
  uint32_t header_loop_samples() const { return header_loop_samples_; }
  bool loop_reached() const override { return loop_reached_; }
  uint64_t loop_vgm_time() const override { return loop_vgm_time_; }

  // After the end command: reads on to the GD3 tag if the header places one after the commands.
  // A missing or damaged tag is no error: the result is then false.
  bool ReadGd3(Gd3Tag& tag);
  bool ReadTag(Gd3Tag& tag) override { return ReadGd3(tag); }

 private:
  ByteSource& source_;
  std::vector<uint8_t> buffer_;
  size_t pos_ = 0, len_ = 0;
  uint64_t base_ = 0;  // file offset of buffer_[0]
  std::optional<problem::Problem> source_problem_;
  std::optional<problem::Problem> problem_;
  bool ended_ = false;
  uint64_t now_ = 0;
  uint64_t writes_ = 0;
  uint32_t version_ = 0, header_total_samples_ = 0;
  ChipLogInfo info_;
  uint8_t write_code_ = 0x5A;  // the played chip's write command
  uint64_t gd3_at_ = 0;        // 0: no tag
  uint64_t loop_at_ = 0;       // 0: no loop
  uint32_t header_loop_samples_ = 0;
  bool loop_reached_ = false;
  uint64_t loop_vgm_time_ = 0;

  uint64_t Offset() const { return base_ + pos_; }
  // Makes sure `n` bytes from the current one are in the buffer; false if the source ends first.
  bool Need(size_t n);
  // After Need failed: true, with the source's problem as the reader's, if the source failed rather
  // than ended.
  bool SourceFailed();
  bool Skip(uint64_t n);
  uint32_t Le32(size_t at) const;
  bool Fail(uint64_t offset, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // A write for the played chip: false if it is left out (the Y8950's ADPCM registers).
  bool Played(uint8_t& reg, uint8_t& value);
  void LeaveOut(uint8_t code);
};

// A whole file in memory, read into a ChipLog.
std::optional<problem::Problem> ParseVgm(std::span<const uint8_t> file, ChipLog& log);

}  // namespace formats::chiplog
