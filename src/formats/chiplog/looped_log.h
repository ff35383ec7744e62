// A chip log played pass after pass by its loop point: after the end, the writes from the loop
// point on come again, each pass later by the loop's length (the end's time less the loop
// point's), as a player that loops the file plays it. A log without a loop point (or with one of
// no length) plays once. The loop's writes are kept from the first pass and played again from
// memory, so a pass costs its own writes, not a reading of the whole log (a log of millions of
// writes before a loop one sample long would otherwise be read again for every sample); only a
// loop of more writes than kMaxKeptWrites is read again from the log for each pass.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/chiplog/log_reader.h"

namespace formats::chiplog {

class LoopedLog final : public WriteStream {
 public:
  // A new reading of the log from its start, Begin() already called; null if it cannot start.
  using OpenReader = std::function<std::unique_ptr<LogReader>()>;
  // `passes` 0: for ever (only where something else ends the playing).
  LoopedLog(std::unique_ptr<LogReader> first, OpenReader open, uint64_t passes);

  // 64 MiB of writes: a loop that long is read again, at a cost that its own writes outweigh.
  static constexpr size_t kMaxKeptWrites = size_t{4} << 20;

  bool Next(LogWrite& write) override;
  // From now on the log ends (as if all passes were played) once `flag` is set: a player that is
  // asked to stop gives up a render of any length at the next write.
  void EndWhen(const std::atomic<bool>& flag) { end_when_ = &flag; }
  uint64_t EndVgmTime() const override;
  // After Next has returned false: all passes played without a failure.
  bool Ended() const { return ended_; }
  const std::optional<problem::Problem>& problem() const { return problem_; }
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
  std::optional<problem::Problem> problem_;
  const std::atomic<bool>* end_when_ = nullptr;
  std::vector<LogWrite> loop_writes_;  // the first pass's writes from the loop point on
  bool keeping_ = true;                // while they all fit
  bool replaying_ = false;             // passes after the first come from loop_writes_
  size_t replay_at_ = 0;

  LogReader& reader() { return current_ ? *current_ : *first_; }
  const LogReader& reader() const { return current_ ? *current_ : *first_; }
};

}  // namespace formats::chiplog
