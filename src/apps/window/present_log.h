// What the display showed, refresh by refresh (RETRACE_DEBUG): for each refresh the frame on
// the screen and, where it was handed over anew, when; from that, each frame's due time and
// hand-over, the frames never shown, and the figures of the cadence: the most frames left out in a
// row, the most refreshes one frame stayed for, how far from its refresh a frame was handed over.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace apps::window {

// When the window's thread finished drawing a frame and when it began to send it (after sleeping
// to its refresh): what made a late hand-over late.
struct HandOverSteps {
  int64_t drawn_ns = 0;
  int64_t sending_ns = 0;
};

class PresentLog {
 public:
  // `lines`: one line a frame to `out` as well.
  PresentLog(bool lines, std::ostream& out) : lines_(lines), out_(out) {}

  // At the refresh at `refresh_ns` the screen shows frame `retrace`, due at `due_ns`; it was
  // handed over at `handed_ns`, or 0 when the screen keeps what it showed (the same picture).
  // Refreshes come in order. `steps`, where known, say why a late hand-over was late.
  void Refresh(uint64_t retrace, int64_t due_ns, int64_t refresh_ns, int64_t handed_ns,
               HandOverSteps steps = {});

  uint64_t Refreshes() const { return refreshes_; }
  uint64_t FramesShown() const { return frames_shown_; }
  uint64_t FramesNeverShown() const { return never_shown_; }
  uint64_t MostLeftOutInARow() const { return most_left_out_; }
  uint64_t MostRefreshesOfAFrame() const { return most_refreshes_; }
  // How long after its refresh a frame was handed over, at most; how many were later than kLateNs.
  static constexpr int64_t kLateNs = 2'000'000;
  int64_t LatestHandOverNs() const { return latest_hand_over_ns_; }
  uint64_t LateHandOvers() const { return late_hand_overs_; }
  uint64_t HandOvers() const { return hand_overs_; }
  // The late ones by cause: still drawing at the refresh (the thread woke late or the drawing
  // took long), woken late from the sleep to the refresh, or the send itself taking long (the
  // display server not yet taking the picture).
  uint64_t LateDrawings() const { return late_drawings_; }
  uint64_t LateWakes() const { return late_wakes_; }
  uint64_t LateSends() const { return late_sends_; }
  // One line for the end of the run.
  std::string Report() const;

 private:
  bool lines_;
  std::ostream& out_;
  bool started_ = false;
  uint64_t last_retrace_ = 0;
  uint64_t refreshes_of_last_ = 0;
  uint64_t refreshes_ = 0, frames_shown_ = 0, never_shown_ = 0, most_left_out_ = 0,
           most_refreshes_ = 0, hand_overs_ = 0;
  int64_t latest_hand_over_ns_ = 0, total_hand_over_ns_ = 0;
  uint64_t late_hand_overs_ = 0, late_drawings_ = 0, late_wakes_ = 0, late_sends_ = 0;
};

}  // namespace apps::window
