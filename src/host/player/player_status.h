// What a player shows while it plays live: the file, where the sequencer stands or what the chip
// log's registers say, channel by channel; and the board that hands each such view from the
// engine's thread to the thread that draws it, when its sound reaches the device.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "host/player/player_access.h"

namespace host::player {

// Level meter: a struck note jumps to its volume, then falls by these factors per tick (20 ms).
inline constexpr double kHeldDecay = 0.985;
inline constexpr double kReleasedDecay = 0.8;

struct ChannelRow {
  ChannelEvent last;  // the last record played on the channel
  double level = 0;   // 0..1, for the meter
};

// A chip log's channel, from its registers: the note, whether it is keyed on, the meter; on an
// OPL3 its pan and, for a four-operator voice, its connection.
struct ChipRow {
  std::string note = "...";
  bool key_on = false;
  double level = 0;        // 0..1
  std::string pan = "LR";  // OPL3: "L", "R", "LR" or "--"
  std::string connection;  // the first channel of a four-operator pair: "1>2>3>4" and so on
  bool in_pair = false;    // the second channel of one: shown with its first
};

// Which channels a chip log's screen shows.
enum class ChipScreen {
  kOpl2,      // channels 0-8
  kDualOpl2,  // the first chip's 0-8 on the left, the second's (as 9-17) on the right
  kOpl3,      // banks 0 and 1 side by side, a four-operator pair as one row
};

struct LiveStatus {
  std::string file_name;
  std::string description;
  bool is_module = true;  // false: a chip log, with no sequencer to show
  bool in_list = false;   // one file of several: the keys for the others are shown
  PlayerPosition position;
  std::array<ChannelRow, opl2::kChannelCount> channels{};
  double elapsed_s = 0;
  double total_s = 0;  // chip logs only
  ChipScreen chip_screen = ChipScreen::kOpl2;
  std::array<ChipRow, 2 * opl2::kChannelCount> chip{};  // chip logs only
  std::string drums;        // chip logs in rhythm mode: the drums sounding
  std::string drums_right;  // the same for a dual log's second chip
  double volume = 1;        // the output gain, 1 = as rendered
  bool paused = false;
  bool sound = true;  // false: no sound device
};

// What the display shows, handed from the engine's thread to the main thread with the wall time
// it is due at (when its sound reaches the device), as the window's frames are.
class StatusBoard {
 public:
  // With `read` false nobody looks (no screen): views are not kept.
  explicit StatusBoard(LiveStatus first, bool read = true)
      : read_(read), shown_(std::move(first)) {}
  bool Read() const { return read_; }
  void Put(const LiveStatus& status, int64_t due_ns) {
    if (!read_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // The engine runs a callback ahead of the device: a few entries at most are waiting.
    if (waiting_.size() >= 16) waiting_.pop_front();
    waiting_.push_back({due_ns, status});
  }
  // At once, in place of whatever was waiting (a seek: what was ahead no longer comes).
  void PutNow(const LiveStatus& status) {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.clear();
    shown_ = status;
  }
  // The newest status due by `now_ns`.
  LiveStatus Due(int64_t now_ns) {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!waiting_.empty() && waiting_.front().due_ns <= now_ns) {
      shown_ = std::move(waiting_.front().status);
      waiting_.pop_front();
    }
    return shown_;
  }

 private:
  struct Entry {
    int64_t due_ns;
    LiveStatus status;
  };
  const bool read_;
  std::mutex mutex_;
  std::deque<Entry> waiting_;
  LiveStatus shown_;
};

}  // namespace host::player
