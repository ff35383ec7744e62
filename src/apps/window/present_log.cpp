/*
 * Keeps running totals of how frames reach the screen and, when lines are on, writes one message
 * per event. Each Refresh call first judges the hand-over, if there was one, then compares the
 * frame number with the last one shown to tell a repeat, a gap or a new frame. Report turns the
 * totals into one sentence and changes nothing.
 */
#include "apps/window/present_log.h"

#include <algorithm>
#include <cstdio>

namespace apps::window {

namespace {
// A sleep to the refresh that ends this much after it was cut short by the scheduler.
constexpr int64_t kLateWakeNs = 1'000'000;
}  // namespace

void PresentLog::Refresh(uint64_t retrace, int64_t due_ns, int64_t refresh_ns, int64_t handed_ns,
                         HandOverSteps steps) {
  ++refreshes_;
  // Zero means nothing was handed over at this refresh, so it stays out of the average.
  if (handed_ns != 0) {
    ++hand_overs_;
    // Negative when the hand-over came before the refresh, which lowers the average.
    const int64_t late = handed_ns - refresh_ns;
    latest_hand_over_ns_ = std::max(latest_hand_over_ns_, late);
    total_hand_over_ns_ += late;
    if (late > kLateNs) {
      ++late_hand_overs_;
      // The order matters: late drawing delays the sending too, so it is tested first, and a late
      // hand-over gets one cause at most. Sending that began 0.4 ms after the refresh is within
      // kLateWakeNs, so the sending itself is blamed. With no sending time and drawing not late,
      // no cause is counted.
      if (steps.drawn_ns > refresh_ns) {
        ++late_drawings_;
      } else if (steps.sending_ns > refresh_ns + kLateWakeNs) {
        ++late_wakes_;
      } else if (steps.sending_ns != 0) {
        ++late_sends_;
      }
    }
  }
  if (started_ && retrace <= last_retrace_) {
    // Still on the screen (or, after the show's clock jumped back, on it again).
    most_refreshes_ = std::max(most_refreshes_, ++refreshes_of_last_);
    if (lines_) {
      out_ << "retrace: present frame " << last_retrace_ << " still shown at refresh "
           << refresh_ns / 1e6 << " ms\n";
    }
    // Leaves last_retrace_ alone, so it stays the highest frame number shown.
    return;
  }
  if (started_ && retrace > last_retrace_ + 1) {
    // Going from frame 10 to 13 leaves out 2, frames 11 and 12. The check above ensures the
    // unsigned subtraction cannot wrap, and numbers before the first frame shown are not counted
    // as missed.
    const uint64_t left_out = retrace - last_retrace_ - 1;
    never_shown_ += left_out;
    most_left_out_ = std::max(most_left_out_, left_out);
    if (lines_) {
      for (uint64_t n = last_retrace_ + 1; n < retrace; ++n) {
        out_ << "retrace: present frame " << n << " never shown\n";
      }
    }
  }
  started_ = true;
  last_retrace_ = retrace;
  // The refresh that brings a frame up counts as its first, so a frame never repeated scores 1.
  refreshes_of_last_ = 1;
  most_refreshes_ = std::max<uint64_t>(most_refreshes_, 1);
  ++frames_shown_;
  if (lines_) {
    char line[200];
    // The step times are printed only when a sending time was given.
    if (handed_ns != 0 && steps.sending_ns != 0) {
      std::snprintf(line, sizeof line,
                    "retrace: present frame %llu due %.3f ms, refresh %.3f ms, handed over %.3f "
                    "ms (drawn by %.3f, sent from %.3f)\n",
                    static_cast<unsigned long long>(retrace), due_ns / 1e6, refresh_ns / 1e6,
                    handed_ns / 1e6, steps.drawn_ns / 1e6, steps.sending_ns / 1e6);
    } else if (handed_ns != 0) {
      std::snprintf(
          line, sizeof line,
          "retrace: present frame %llu due %.3f ms, refresh %.3f ms, handed over %.3f ms\n",
          static_cast<unsigned long long>(retrace), due_ns / 1e6, refresh_ns / 1e6,
          handed_ns / 1e6);
    } else {
      std::snprintf(line, sizeof line,
                    "retrace: present frame %llu due %.3f ms, refresh %.3f ms, the same picture\n",
                    static_cast<unsigned long long>(retrace), due_ns / 1e6, refresh_ns / 1e6);
    }
    out_ << line;
  }
}

std::string PresentLog::Report() const {
  char line[320];
  // The average is taken over hand-overs, not refreshes, and is 0 when there were none.
  std::snprintf(line, sizeof line,
                "%llu refreshes, %llu frames shown, %llu never shown (at most %llu in a row), a "
                "frame on screen for at most %llu refreshes; %llu handed over, %.3f ms after "
                "their refresh on average, %.3f ms at most, %llu more than 2 ms after",
                static_cast<unsigned long long>(refreshes_),
                static_cast<unsigned long long>(frames_shown_),
                static_cast<unsigned long long>(never_shown_),
                static_cast<unsigned long long>(most_left_out_),
                static_cast<unsigned long long>(most_refreshes_),
                static_cast<unsigned long long>(hand_overs_),
                hand_overs_ ? total_hand_over_ns_ / 1e6 / static_cast<double>(hand_overs_) : 0.0,
                latest_hand_over_ns_ / 1e6, static_cast<unsigned long long>(late_hand_overs_));
  std::string report = line;
  // The causes are added only if one was counted, and may sum to less than the late hand-overs.
  if (late_drawings_ + late_wakes_ + late_sends_ > 0) {
    std::snprintf(line, sizeof line,
                  " (%llu still drawing at their refresh, %llu woken late for it, %llu sent "
                  "slowly)",
                  static_cast<unsigned long long>(late_drawings_),
                  static_cast<unsigned long long>(late_wakes_),
                  static_cast<unsigned long long>(late_sends_));
    report += line;
  }
  return report;
}

}  // namespace apps::window
