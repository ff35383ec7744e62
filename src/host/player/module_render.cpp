/*
 * Renders a module by deciding after each timer interrupt whether the program goes on.
 * RenderModule sends chip writes to RenderHost::OnWrite and interrupts to AfterInterrupt, and both
 * fill one RenderSummary. Interrupts before the first sequencer tick are set-up; that tick fixes
 * the start from which later times count. The end is chosen one interrupt ahead, so that the
 * interrupt there is not delivered and its writes stay out of the output.
 */
#include "host/player/module_render.h"

#include <algorithm>
#include <vector>

#include "host/player/module_program.h"
#include "host/player/player_access.h"

namespace host::player {

namespace {

// Samples go out every this many interrupts: about a third of a second at 50 Hz.
constexpr uint64_t kRenderEveryInterrupts = 16;
constexpr double kNsPerSecond = 1e9;

class RenderHost final : public ModuleProgramHost {
 public:
  RenderHost(const RenderLength& length, const RenderSinks& sinks, RenderSummary& summary)
      : length_(length), sinks_(sinks), summary_(summary) {}

  // Set at the end of a render, whatever the reason, so that OnWrite drops later writes;
  // summary_.stopped instead says that length_.stop asked for the end.
  bool stopped = false;

  bool AfterInterrupt(pc::Machine& machine, uint64_t interrupt,
                      const InterruptClock& clock) override {
    const PlayerPosition now = ReadPlayerPosition();
    if (interrupt == 0) {
      before_ = now;
      LineAheadOf(now, interrupt, clock);
      return true;
    }
    if (length_.stop && length_.stop()) {
      summary_.stopped = true;
      if (!started_) {
        stopped = true;  // nothing was rendered yet: an empty render
        return false;
      }
      return Finish(machine, interrupt + 1, clock.TimeOf(interrupt + 1));
    }
    if (!started_) {
      if (!InterruptRanTick(now)) {
        before_ = now;
        LineAheadOf(now, interrupt, clock);
        return true;
      }
      // The first tick's writes are stamped from its interrupt on; what came before is set-up.
      started_ = true;
      summary_.first_tick = interrupt;
      summary_.start_ns = clock.TimeOf(interrupt);
      // Takes the chip's samples up to the start and throws them away, so that the first block
      // handed out begins at start_ns.
      if (!length_.silent) machine.RenderChip(summary_.start_ns, scratch_);
      scratch_.clear();
      if (length_.seconds > 0) {
        end_ns_ = summary_.start_ns + static_cast<pc::TimeNs>(length_.seconds * kNsPerSecond);
      }
      if (length_.limit_ns > 0) limit_end_ns_ = summary_.start_ns + length_.limit_ns;
    }
    const bool pass_done = NotePassProgress(passes_, before_, now);
    // Kept until a line is sent, because the next tick may be more than one interrupt away.
    pass_starts_ = pass_starts_ || pass_done;
    before_ = now;
    const pc::TimeNs next_ns = clock.TimeOf(interrupt + 1);
    // The end may fall between two interrupts: with one every 20 ms and 0.05 s asked for, the
    // interrupt at 40 ms sees the next at 60 ms and ends the render at 50 ms. An equal limit does
    // not count as reached.
    if (length_.seconds > 0 && next_ns >= end_ns_ &&
        (limit_end_ns_ == 0 || end_ns_ <= limit_end_ns_))
      return Finish(machine, interrupt + 1, end_ns_);
    if (limit_end_ns_ > 0 && next_ns >= limit_end_ns_) {
      summary_.reached_limit = true;
      return Finish(machine, interrupt + 1, limit_end_ns_);
    }
    if (length_.seconds > 0) {
      Progress(static_cast<double>(machine.Now() - summary_.start_ns) /
                   static_cast<double>(end_ns_ - summary_.start_ns),
               machine);
    } else {
      // A pass counts as done once the countdown is back at 0, not when the order list wraps, so
      // its last line sounds for its full length.
      if (pass_done && passes_.passes_completed >= length_.loops) {
        // The pass ends at the next interrupt that runs the sequencer.
        uint64_t end = interrupt + 1;
        PlayerPosition ahead = now;
        // Steps a copy of the accumulator as the timer would. With 40000 and a divisor of 20000,
        // the next interrupt gives 60000 and no tick; the one after wraps to 14464, below the
        // divisor, so the end is interrupt + 2.
        while (!NextInterruptRunsTick(ahead)) {
          ahead.tick_accumulator =
              static_cast<uint16_t>(ahead.tick_accumulator + ahead.timer_divisor);
          ++end;
        }
        // Marked as starting a pass, at a time equal to the render's duration.
        SendLine(clock.TimeOf(end), now);
        return Finish(machine, end, clock.TimeOf(end));
      }
      if (now.order_length > 0) {
        // One pass done and entry 8 of 16 reached, with two loops asked for, gives 1.5 / 2 = 0.75.
        Progress((passes_.passes_completed +
                  static_cast<double>(now.order_position) / now.order_length) /
                     length_.loops,
                 machine);
      }
    }
    if (interrupt % kRenderEveryInterrupts == 0) Emit(machine, machine.Now());
    LineAheadOf(now, interrupt, clock);
    // A refused block ends the program without Finish, so end_tick and duration_ns keep their
    // zeros.
    return !summary_.sink_failed;
  }

  void OnWrite(const pc::ChipWrite& write, uint64_t tick) {
    if (stopped) return;
    ++summary_.chip_writes;
    if (!sinks_.writes) return;
    TickedWrite w;
    w.tick = tick;
    // The first tick's writes arrive before AfterInterrupt sets started_, so they get time 0 like
    // those of the set-up.
    w.time_ns = started_ ? std::max<pc::TimeNs>(0, write.time_ns - summary_.start_ns) : 0;
    w.reg = write.reg;
    w.value = write.value;
    sinks_.writes(w);
  }

 private:
  RenderLength length_;
  const RenderSinks& sinks_;
  RenderSummary& summary_;
  bool started_ = false;
  PlayerPosition before_;
  PassTracker passes_;
  pc::TimeNs end_ns_ = 0;
  pc::TimeNs limit_end_ns_ = 0;  // 0: no limit
  std::vector<int16_t> scratch_;
  double last_progress_ = -1;
  bool pass_starts_ = false;

  // Tells the sink when the next interrupt is a line tick; before the start, that tick is the
  // start itself.
  void LineAheadOf(const PlayerPosition& now, uint64_t interrupt, const InterruptClock& clock) {
    // A countdown other than 0 means that the next tick plays no new line.
    if (!sinks_.lines || !now.playing || now.countdown != 0 || !NextInterruptRunsTick(now)) return;
    SendLine(started_ ? clock.TimeOf(interrupt + 1) : -1, now);
  }
  void SendLine(pc::TimeNs at_ns, const PlayerPosition& now) {
    if (!sinks_.lines) return;
    LineAhead line;
    line.time_ns = at_ns < 0 ? 0 : at_ns - summary_.start_ns;
    line.order_position = now.order_position;
    line.line = now.line;
    line.starts_pass = pass_starts_;
    pass_starts_ = false;
    sinks_.lines(line);
  }

  void Emit(pc::Machine& machine, pc::TimeNs until_ns) {
    if (length_.silent) return;
    scratch_.clear();
    machine.RenderChip(until_ns, scratch_);
    summary_.samples += scratch_.size();
    if (sinks_.samples && !scratch_.empty() && !sinks_.samples(scratch_)) {
      summary_.sink_failed = true;
    }
  }

  void Progress(double fraction, const pc::Machine& machine) {
    // Reports steps of at least 0.005 and drops any fraction that falls back; starting from -1
    // lets the first 0 through.
    if (!sinks_.progress || fraction < last_progress_ + 0.005) return;
    last_progress_ = fraction;
    sinks_.progress(std::min(fraction, 1.0), DoneSeconds(machine.Now()));
  }

  double DoneSeconds(pc::TimeNs now) const {
    return static_cast<double>(now - summary_.start_ns) / kNsPerSecond;
  }

  // Needs start_ns, so it is called only after the start. Emit fetches the samples still due up to
  // end_ns, and the false returned ends the program.
  bool Finish(pc::Machine& machine, uint64_t end_tick, pc::TimeNs end_ns) {
    stopped = true;
    summary_.end_tick = end_tick;
    summary_.duration_ns = end_ns - summary_.start_ns;
    Emit(machine, end_ns);
    if (sinks_.progress) sinks_.progress(1.0, DoneSeconds(end_ns));
    return false;
  }
};

}  // namespace

RenderSummary RenderModule(std::span<const uint8_t> module, const RenderLength& length,
                           const RenderSinks& sinks) {
  RenderSummary summary;
  pc::MachineConfig config;
  // Must agree with RenderHost, which asks for no samples when the length is silent.
  config.chip_sound = !length.silent;
  config.chip_profile = length.chip;
  pc::Machine machine(config);
  RenderHost host(length, sinks, summary);
  machine.OnChipWrite(
      [&](const pc::ChipWrite& write) { host.OnWrite(write, machine.TimerInterrupts()); });
  summary.started = RunModuleProgram(machine, module, host) == 0;
  return summary;
}

}  // namespace host::player
