/*
 * Reads an IMF log record by record and gives one write for each. Begin must come first: it tells
 * the type from the first 16-bit word, which is either a length or already half of the first
 * record, and Next then picks up from there. Time is kept as a running total of ticks and
 * converted afresh for each write, so rounding does not add up.
 */
#include "formats/chiplog/imf_reader.h"

namespace formats::chiplog {

bool ImfReader::Begin() {
  // Refused before anything else, since Next and EndVgmTime divide by the rate.
  if (rate_hz_ == 0) {
    problem_ = problem::Problem{.text = "an IMF rate of 0 Hz"};
    return false;
  }
  uint16_t length;
  if (!in_.Get16(length)) {
    problem_ = in_.source_problem()
                   ? in_.source_problem()
                   : problem::Problem{.byte = 0, .text = "the file is too short for an IMF log"};
    return false;
  }
  if (length == 0) {
    type_ = 0;
    // The zero word was the first record's register and value, so it is kept for Next. data_left_
    // stays at UINT64_MAX, which stands for no stated length.
    first_[0] = first_[1] = 0;
    first_pending_ = true;
  } else {
    type_ = 1;
    if (length % 4 != 0) {
      problem_ = problem::Problem{.byte = 0,
                                  .text = "a type-1 IMF length of " + std::to_string(length) +
                                          " bytes is not whole records of 4"};
      return false;
    }
    data_left_ = length;
  }
  return true;
}

bool ImfReader::Next(LogWrite& write) {
  if (ended_ || problem_) return false;
  {
    if (data_left_ == 0) {
      ended_ = true;
      return false;
    }
    const uint64_t at = in_.offset();
    uint8_t reg, value;
    uint16_t delay;
    if (first_pending_) {
      reg = first_[0];
      value = first_[1];
      first_pending_ = false;
      if (!in_.Get16(delay)) {
        problem_ = problem::Problem{.byte = 2, .text = "the file ends inside the first record"};
        return false;
      }
    } else {
      if (!in_.Get(reg)) {
        if (in_.source_problem()) {
          problem_ = in_.source_problem();
          return false;
        }
        if (type_ == 1) {
          problem_ = problem::Problem{.byte = at,
                                      .text = "the file ends before the records its length counts"};
          return false;
        }
        // Only an end between two records counts as the log's end; one inside a record is a
        // failure.
        ended_ = true;  // type 0: the records run to the end of the file
        return false;
      }
      if (!in_.Get(value) || !in_.Get16(delay)) {
        problem_ = in_.source_problem()
                       ? in_.source_problem()
                       : problem::Problem{.byte = at, .text = "the file ends inside a record"};
        return false;
      }
    }
    // A stated length is a multiple of 4, so this reaches exactly 0.
    if (data_left_ != UINT64_MAX) data_left_ -= 4;
    // Taken before the delay is added, because the delay follows the write. At 700 Hz, a first
    // record with a delay of 7 ticks is written at 0 and the second at 441.
    const uint64_t time = now_ticks_ * kVgmRateHz / rate_hz_;
    now_ticks_ += delay;
    if (EndVgmTime() > kMaxVgmTime) {
      problem_ = problem::Problem{.byte = at,
                                  .text = "the delays pass 27 h, more than a VGM file can count"};
      return false;
    }
    write = {time, reg, value, 0};
    ++writes_;
    return true;
  }
}

}  // namespace formats::chiplog
