// A chip log played pass after pass by its loop point: after the end, the writes from the loop
// point on come again, each pass later by the loop's length (the end's time less the loop
// point's), as a player that loops the file plays it. A log without a loop point (or with one of
// no length) plays once.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "formats/chiplog/log_reader.h"

namespace host::vgm {

class LoopedLog final : public WriteStream {
 public:
  // A new reading of the log from its start, Begin() already called; null if it cannot start.
  using OpenReader = std::function<std::unique_ptr<LogReader>()>;
  // `passes` 0: for ever (only where something else ends the playing).
  LoopedLog(std::unique_ptr<LogReader> first, OpenReader open, uint64_t passes);

  bool Next(LogWrite& write) override;
  uint64_t EndVgmTime() const override;
  // After Next has returned false: all passes played without a failure.
  bool Ended() const { return ended_; }
  const std::string& error() const { return error_; }
  // The first reading's: the chip, its clock, what it leaves out.
  const LogReader& first() const { return *first_; }
  uint64_t passes_begun() const { return pass_ + 1; }
  // Whether the log loops: known once the first pass is over.
  bool loops() const { return loop_length_ > 0; }

  // The time `passes` passes take, from a log's end time and loop point (the loop point's time
  // equal to the end, or no loop point: one pass, whatever `passes` says).
  static uint64_t LengthOf(uint64_t end_vgm_time, bool has_loop, uint64_t loop_vgm_time,
                           uint64_t passes);

 private:
  std::unique_ptr<LogReader> first_;
  std::unique_ptr<LogReader> current_;  // after the first pass
  OpenReader open_;
  uint64_t passes_;
  uint64_t pass_ = 0;
  uint64_t pass_writes_ = 0;
  uint64_t loop_length_ = 0;
  bool ended_ = false;
  std::string error_;

  LogReader& reader() { return current_ ? *current_ : *first_; }
  const LogReader& reader() const { return current_ ? *current_ : *first_; }
};

}  // namespace host::vgm
