// Offline rendering of a module: the player program on a deterministic virtual PC, run as fast as
// the host allows, its chip's samples and register writes handed out as they are made.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "pc/machine.h"

namespace host::player {

struct RenderLength {
  int loops = 1;       // passes of the order list
  double seconds = 0;  // when above 0, this long instead
  // Above 0: the render ends here at the latest (what the output files can hold).
  pc::TimeNs limit_ns = 0;
  // Asked between timer interrupts: true ends the render at the next one, as if its length
  // ended there (Ctrl+C).
  std::function<bool()> stop;
  // No sound: the chip takes the writes but makes no samples (much faster), for measuring.
  bool silent = false;
  opl2::Profile chip = opl2::Profile::kYm3812;
};

// A chip write with the number of timer interrupts delivered before it and its time from the
// start of the render.
struct TickedWrite {
  uint64_t tick = 0;
  pc::TimeNs time_ns = 0;
  uint8_t reg = 0;
  uint8_t value = 0;
};

// A line tick about to run: when it falls (from the start of the render) and what it plays.
// `starts_pass` marks the first line of a pass after the first: the order list has started over.
struct LineAhead {
  pc::TimeNs time_ns = 0;
  uint16_t order_position = 0;
  uint8_t line = 0;
  bool starts_pass = false;
};

struct RenderSinks {
  // Samples at the chip's own rate, in order; return false to stop with an error.
  std::function<bool(std::span<const int16_t>)> samples;
  std::function<void(const TickedWrite&)> writes;
  // Before the writes of each line tick; the last one comes at the end of a render of whole
  // passes, for the line the next pass would begin with.
  std::function<void(const LineAhead&)> lines;
  std::function<void(double fraction_done, double done_s)> progress;
};

struct RenderSummary {
  bool started = false;        // MusicStart accepted the module
  uint64_t first_tick = 0;     // the interrupt that ran the sequencer first: the render's start
  uint64_t end_tick = 0;       // the interrupt at the render's end (not delivered)
  pc::TimeNs start_ns = 0;     // virtual time of the start
  pc::TimeNs duration_ns = 0;  // from the start to the end
  uint64_t samples = 0;
  uint64_t chip_writes = 0;
  bool sink_failed = false;    // the sample sink refused a block; the render stopped there
  bool reached_limit = false;  // ended at RenderLength::limit_ns, short of what was asked
  bool stopped = false;        // ended early because RenderLength::stop said so
};

// The sound begins at the first sequencer tick (what the chip does before it, the player's set-up,
// is silence and is not rendered; the writes are kept, at time 0). With loops it ends where the
// next pass would begin. `module` must have passed CheckModule.
RenderSummary RenderModule(std::span<const uint8_t> module, const RenderLength& length,
                           const RenderSinks& sinks);

}  // namespace host::player
