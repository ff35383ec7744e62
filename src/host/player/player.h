// One input as something to play, whatever its kind: a module on the virtual PC (module_player)
// or a chip log on the emulated chip (chip_log_player). A program picks the player by the input's
// kind and from then on runs the same code: offline, a render of passes or seconds into sinks;
// live, a source of the live engine that publishes its view and takes seeks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "formats/chiplog/gd3.h"
#include "host/live/live_engine.h"
#include "host/player/module_render.h"
#include "host/player/player_status.h"
#include "opl2/opl2.h"
#include "problem/problem.h"

namespace host::player {

// How a player sounds: the chip's profile for modules and OPL2 logs (an OPL3 log always plays on
// the YMF262), and a stereo log mixed to one channel.
struct PlayerSetup {
  opl2::Profile chip = opl2::Profile::kYm3812;
  bool mono = false;
};

// How long a render plays: passes (of the order list, or of a log by its loop point), or exactly
// `seconds_ns`.
struct PlayLength {
  int loops = 1;
  int64_t seconds_ns = 0;  // above 0: this long instead of `loops` passes
  double seconds = 0;      // the same, as given
  // What the output files can hold (INT64_MAX: no file); `wav_limit` when it is the WAV's.
  int64_t limit_ns = INT64_MAX;
  bool wav_limit = false;
  // Asked as the render goes: true ends it there, as if its length ended (Ctrl+C).
  std::function<bool()> stop;
  bool silent = false;  // no samples wanted: only the writes
};

// A write as it reaches the chip: `chip` 1 for a dual log's second, `reg` 0x100 and up for an
// OPL3's bank 1.
struct PlayedWrite {
  pc::TimeNs time_ns = 0;  // from the start of the render
  uint16_t reg = 0;
  uint8_t value = 0;
  uint8_t chip = 0;
};

struct PlaySinks {
  // Frames at the chip's rate, interleaved by Channels(); return false to stop the render.
  std::function<bool(std::span<const int16_t>)> samples;
  std::function<void(const PlayedWrite&)> writes;
  // A module's line ticks, for the loop of its chip log (player_vgm).
  std::function<void(const LineAhead&)> lines;
  std::function<void(double fraction_done, double done_s)> progress;
};

struct PlaySummary {
  // The render could not be made (the player did not start, damage found on the way): the
  // problem, naming the file; nothing it wrote is kept.
  std::optional<problem::Problem> problem;
  pc::TimeNs duration_ns = 0;  // the sound's length, to where an interruption stopped it
  bool stopped = false;        // PlayLength::stop ended it
  bool reached_limit = false;  // cut at PlayLength::limit_ns, short of the passes asked for
  std::string facts;           // the summary line's own part: "46.080 s, 1,152 ticks, ..."
};

// What is known of the input beside its sound.
struct PlayerTags {
  std::string description;       // shown live: a module's description, a log's GD3 title
  formats::chiplog::Gd3Tag vgm;  // the tag of a VGM file made from it
};

class Player {
 public:
  virtual ~Player() = default;

  virtual const PlayerTags& Tags() const = 0;
  // The rate of its samples (a log's clock / 72) and their channels.
  virtual double ChipRateHz() const = 0;
  virtual int Channels() const = 0;
  // Its chip log is an OPL3's.
  virtual bool Opl3() const = 0;
  // Whether passes repeat something: a module's order list always starts over; a log without a
  // loop point plays once.
  virtual bool HasLoop() const = 0;
  // What the chip cannot play, in one line, or empty.
  virtual std::string LeftOut() const = 0;

  // The sound's exact length before the render, or 0 where only the render tells; false with
  // the problem (kTooLarge) when it would not fit `length.limit_ns`.
  virtual bool LengthOf(const PlayLength& length, pc::TimeNs& length_ns,
                        problem::Problem& problem) = 0;
  virtual PlaySummary Render(const PlayLength& length, const PlaySinks& sinks) = 0;

  // Live: the channels' part of the view, and the source that plays it on the engine and puts
  // each view on `board`. Seeks: order entries in a module, 10 s in a log.
  virtual void DescribeLive(LiveStatus& status) const = 0;
  virtual std::unique_ptr<live::LiveSource> MakeLiveSource(StatusBoard& board,
                                                           const LiveStatus& base) = 0;
};

}  // namespace host::player
