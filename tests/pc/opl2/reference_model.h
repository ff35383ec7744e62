// A plain model of the chip, written to be read against the chip description rather than to be
// fast: one sample at a time, one slot at a time, each slot running its four stages (feedback
// input, envelope, phase, output) in slot order, then the mix and the end-of-sample updates. It
// shares no code with the core in src/pc/opl2 (its ROMs come from their formulas here too), so
// the tests can hold the fast core against it on any register traffic, for either profile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "pc/opl2/opl2.h"

namespace opl2::model {

class Chip {
 public:
  explicit Chip(const Options& options = {});

  void Write(uint8_t reg, uint8_t value);  // applied before the next sample
  uint8_t Status() const;
  void Generate(int16_t* out, size_t count);

 private:
  enum State { kAttack, kDecay, kSustain, kRelease };

  struct Slot {
    // Register fields.
    int am = 0, vib = 0, egt = 0, ksr = 0, mult = 0;
    int ksl = 0, tl = 0, ar = 0, dr = 0, sl = 0, rr = 0, ws = 0;
    // Running state.
    uint32_t p = 0;  // 19-bit phase accumulator
    int e = 511;     // envelope level
    State state = kRelease;
    int out_1 = 0, out_2 = 0;  // outputs of the two previous samples
  };

  struct Channel {
    int fnum = 0, block = 0, kon = 0, fb = 0, con = 0;
    int kc = 0;  // key code, with NTS as it stood when the frequency was last applied
  };

  struct Timer {
    int preset = 0, counter = 0, running = 0, masked = 0, flag = 0, prescaler = 0;
  };

  bool ym3812() const { return options_.profile == Profile::kYm3812; }
  int16_t Sample();
  void RunSlot(int s, bool csm_pulse, int (&out)[18]);
  int Mix() const;
  bool UpdateEnvelope(Slot& op, const Channel& ch, bool key) const;
  int StepCode(int rate_h, int rate_l) const;
  uint32_t Increment(const Slot& op, const Channel& ch) const;
  int Attenuation(const Slot& op, const Channel& ch) const;
  int Output(int phase, int ws, int attenuation) const;
  bool Key(int s, bool csm_pulse) const;
  uint64_t Tick() const;
  void ClockNoise();
  void WriteChannel(int c, int group, uint8_t value);  // group 0xA0, 0xB0, 0xC0
  void ApplyFrequency(int c, int group, uint8_t value);
  void ApplyLatches(int slot);
  bool TickTimer(Timer& t);

  Options options_;
  std::array<int, 256> log_sine_{};
  std::array<int, 256> exponent_{};
  std::array<Slot, 18> slots_{};
  std::array<Channel, 9> channels_{};
  int wse_ = 0, nts_ = 0, csm_ = 0, dam_ = 0, dvb_ = 0, rhy_ = 0, rhythm_keys_ = 0;
  Timer timer1_, timer2_;
  bool csm_pulse_next_ = false;
  uint64_t n_ = 0;
  uint32_t noise_ = 1;
  int trem_ = 0;  // TREM for the next sample
  int h2_ = 0, h3_ = 0, h7_ = 0, h8_ = 0, t3_ = 0, t5_ = 0;
  // What each slot put into the mix (0 for an operator whose envelope is off, on the YM3812).
  // On the YM3812 the mix runs before slots 15..17, so it finds their values of the last sample.
  int heard_[18] = {};
  // YM3812: frequency writes held until their slot: [channel][0xA0 or 0xB0 register][the direct
  // index, applied after slot c; the alias of channels 0..2, after slot 9 + c].
  std::optional<uint8_t> latch_[9][2][2];
};

}  // namespace opl2::model
