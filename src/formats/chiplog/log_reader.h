// What every chip-log reader (VGM, DRO, IMF) gives: the writes one at a time, how the reading
// ended, the loop point if the format has one, and what is played and left out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "formats/chiplog/byte_source.h"
#include "formats/chiplog/chip_log.h"
#include "formats/chiplog/gd3.h"

namespace formats::chiplog {

class LogReader : public WriteStream {
 public:
  // Reads the header up to the first write; false if the file is refused (see problem()).
  virtual bool Begin() = 0;
  // After Next has returned false: the end was reached and nothing went wrong.
  virtual bool Ended() const = 0;
  // Set once the reading failed: the byte where (if the format says one) and one line, without the
  // file's name, or the source's problem.
  virtual const std::optional<problem::Problem>& problem() const = 0;
  virtual const ChipLogInfo& info() const = 0;
  virtual uint64_t writes_read() const = 0;
  // The loop point: whether there is one, whether the reading has passed it, and the time there.
  virtual bool has_loop() const { return false; }
  virtual bool loop_reached() const { return false; }
  virtual uint64_t loop_vgm_time() const { return 0; }
  // After the end: the log's tag of names, for a format that has one (VGM's GD3). False when
  // there is none or it is damaged, which is no error.
  virtual bool ReadTag(Gd3Tag& /*tag*/) { return false; }
};

// A reader together with the source it reads, which it outlives: one reading of a log as one
// object (a LoopedLog opens one for each pass).
class OwningReader final : public LogReader {
 public:
  template <typename MakeReader>
  OwningReader(std::unique_ptr<ByteSource> source, MakeReader make)
      : source_(std::move(source)), reader_(make(*source_)) {}
  bool Begin() override { return reader_->Begin(); }
  bool Next(LogWrite& write) override { return reader_->Next(write); }
  uint64_t EndVgmTime() const override { return reader_->EndVgmTime(); }
  bool Ended() const override { return reader_->Ended(); }
  const std::optional<problem::Problem>& problem() const override { return reader_->problem(); }
  const ChipLogInfo& info() const override { return reader_->info(); }
  uint64_t writes_read() const override { return reader_->writes_read(); }
  bool has_loop() const override { return reader_->has_loop(); }
  bool ReadTag(Gd3Tag& tag) override { return reader_->ReadTag(tag); }
  bool loop_reached() const override { return reader_->loop_reached(); }
  uint64_t loop_vgm_time() const override { return reader_->loop_vgm_time(); }

 private:
  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<LogReader> reader_;
};

}  // namespace formats::chiplog
