// The FM chip on the bus. The virtual CPU takes no time, so the chip keeps a timeline of its own:
// each access to its ports takes one microsecond of chip time, starting no earlier than the
// current moment. Writes are queued with their stamps and reach the chip's core lazily, each just
// before the first sample that starts at or after its stamp.
#include <algorithm>

#include "pc/machine_state.h"

namespace pc {

namespace {
TimeNs StartAccess(OplDeviceState& opl, TimeNs now) {
  const TimeNs start = std::max(opl.timeline_ns, now);
  opl.timeline_ns = start + kOplAccessNs;
  return start;
}
}  // namespace

void Machine::Impl::OplWritePort(uint16_t port, uint8_t value) {
  const TimeNs stamp = StartAccess(opl, now);
  if (port == 0x388) {
    opl.index = value;
    return;
  }
  const uint8_t reg = opl.index;
  opl.registers[reg] = value;
  ++opl.writes;
  if (chip_sinks.Any()) chip_sinks.Call({stamp, reg, value});
  if (reg == 0x04 && (value & 0x80) == 0 && (value & 0x03) != 0) opl.timers_started = true;
  if (!config.chip_sound && !opl.timers_started) {
    // Nobody listens and no timer runs: the register state is all that matters.
    opl2::WriteRegister(opl.chip, reg, value);
    return;
  }
  // The sample is found once here: the render loop looks at each pending write several times.
  const int64_t sample = OplSampleAtOrAfter(stamp);
  opl.pending.push_back({sample, reg, value});
  if (!config.chip_sound) OplRenderTo(sample, nullptr);
}

uint8_t Machine::Impl::OplReadPort(uint16_t port) {
  const TimeNs stamp = StartAccess(opl, now);
  if (port != 0x388) return 0xFF;  // the data port cannot be read
  if (opl.timers_started) OplRenderTo(OplSampleAtOrAfter(stamp), nullptr);
  return opl2::ReadStatus(opl.chip);
}

void Machine::Impl::OplRenderTo(int64_t sample_end, std::vector<int16_t>* out) {
  int16_t scratch[512];
  for (;;) {
    while (!opl.pending.empty() && opl.pending.front().sample <= opl.samples_rendered) {
      opl2::WriteRegister(opl.chip, opl.pending.front().reg, opl.pending.front().value);
      opl.pending.pop_front();
    }
    if (opl.samples_rendered >= sample_end) break;
    int64_t stop = sample_end;
    if (!opl.pending.empty()) stop = std::min(stop, opl.pending.front().sample);
    if (out) {
      // Straight into the caller's buffer; without one (only the timers matter) in pieces.
      const size_t at = out->size();
      out->resize(at + static_cast<size_t>(stop - opl.samples_rendered));
      opl2::Generate(opl.chip, out->data() + at, out->size() - at);
      opl.samples_rendered = stop;
    }
    while (opl.samples_rendered < stop) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(stop - opl.samples_rendered, 512));
      opl2::Generate(opl.chip, scratch, n);
      opl.samples_rendered += static_cast<int64_t>(n);
    }
  }
}

}  // namespace pc
