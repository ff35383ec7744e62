#include "formats/chiplog/looped_log.h"

namespace formats::chiplog {

LoopedLog::LoopedLog(std::unique_ptr<LogReader> first, OpenReader open, uint64_t passes)
    : first_(std::move(first)), open_(std::move(open)), passes_(passes) {}

uint64_t LoopedLog::LengthOf(uint64_t end_vgm_time, bool has_loop, uint64_t loop_vgm_time,
                             uint64_t passes) {
  if (!has_loop || loop_vgm_time >= end_vgm_time || passes <= 1) return end_vgm_time;
  return end_vgm_time + (passes - 1) * (end_vgm_time - loop_vgm_time);
}

uint64_t LoopedLog::EndVgmTime() const {
  return reader().EndVgmTime() + pass_ * loop_length_;
}

bool LoopedLog::Next(LogWrite& write) {
  if (end_when_ && end_when_->load(std::memory_order_relaxed)) ended_ = true;
  if (ended_ || problem_) return false;
  for (;;) {
    if (replaying_) {
      if (replay_at_ < loop_writes_.size()) {
        write = loop_writes_[replay_at_++];
        write.vgm_time += pass_ * loop_length_;
        ++pass_writes_;
        return true;
      }
    } else if (reader().Next(write)) {
      if (pass_ == 0 && keeping_ && first_->loop_reached()) {
        if (loop_writes_.size() < kMaxKeptWrites) {
          loop_writes_.push_back(write);
        } else {
          keeping_ = false;
          std::vector<LogWrite>().swap(loop_writes_);
        }
      }
      write.vgm_time += pass_ * loop_length_;
      ++pass_writes_;
      return true;
    } else if (!reader().Ended()) {
      problem_ = reader().problem();
      return false;
    }
    // The end of a pass: another, from the loop point, if there is one and more are asked for.
    if (pass_ == 0 && first_->has_loop() && first_->loop_reached() &&
        first_->loop_vgm_time() < first_->EndVgmTime())
      loop_length_ = first_->EndVgmTime() - first_->loop_vgm_time();
    // A loop of waits alone would go round for ever without a write to hand out.
    const bool empty_loop = pass_ > 0 && pass_writes_ == 0;
    if (loop_length_ == 0 || empty_loop || (passes_ != 0 && pass_ + 1 >= passes_)) {
      ended_ = true;
      return false;
    }
    if (keeping_) {
      // The first pass ended on the log's own end: the loop's writes are all kept.
      replaying_ = true;
      replay_at_ = 0;
      ++pass_;
      pass_writes_ = 0;
      continue;
    }
    std::unique_ptr<LogReader> next = open_();
    if (!next) {
      problem_ = problem::Problem{.text = "cannot read the log again for its loop"};
      return false;
    }
    // Up to the loop point its writes were played in the first pass only.
    LogWrite skipped;
    bool more = true;
    while (!next->loop_reached() && (more = next->Next(skipped))) {
      if (next->loop_reached()) break;
    }
    if (!more && !next->loop_reached()) {
      problem_ = next->Ended() ? problem::Problem{.text = "the loop point is not where it was"}
                               : next->problem();
      return false;
    }
    current_ = std::move(next);
    ++pass_;
    pass_writes_ = 0;
    if (more) {
      // The write that came with the loop point is the pass's first.
      write = skipped;
      write.vgm_time += pass_ * loop_length_;
      ++pass_writes_;
      return true;
    }
  }
}

}  // namespace formats::chiplog
