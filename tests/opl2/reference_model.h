// A plain model of the chip, written to be read against the chip description rather than to be
// fast: one sample at a time, one slot at a time, each slot running its four stages (feedback
// input, envelope, phase, output) in slot order, then the mix and the end-of-sample updates. It
// shares no code with the core in src/opl2 (its ROMs come from their formulas here too), so
// the tests can hold the fast core against it on any register traffic, for every profile. The
// YMF262 runs 36 slots with the routing, pan bits and output latches of its register writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "opl2/opl2.h"

namespace opl2::model {

class Chip {
 public:
  explicit Chip(const Options& options = {});

  // Register R = 0x100 x bank + index; bank 1 exists on the YMF262 only.
  void Write(uint16_t reg, uint8_t value);  // applied before the next sample
  uint8_t Status() const;
  // The profile's sample; on the YMF262 output A.
  void Generate(int16_t* out, size_t count);
  // `frames` frames of `outputs` (1, 2 or 4) interleaved values: A, B, C, D on the YMF262; the
  // OPL2 profiles' one sample on A and B (C and D 0).
  void GenerateFrames(int16_t* out, size_t frames, int outputs);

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
    // YMF262: the key level last set on the slot (15.10), and its modulation input: kFeedback,
    // kNoModulation or the slot whose output of the same sample it takes.
    int kon = 0;
    int mod = kFeedback;
  };
  static constexpr int kFeedback = -1;
  static constexpr int kNoModulation = -2;

  struct Channel {
    int fnum = 0, block = 0, kon = 0, fb = 0, con = 0;
    int kc = 0;  // key code, with NTS as it stood when the frequency was last applied
    // YMF262: the pan bits for A, B, C, D; the channel's term, `weight` x the sum of the outputs
    // of `term` (term_count of them); the pair role.
    int pan[4] = {1, 1, 0, 0};
    int term[3] = {};
    int term_count = 0;
    int weight = 1;
    enum Role { kNone, kFirst, kSecond } role = kNone;
  };

  struct Timer {
    int preset = 0, counter = 0, running = 0, masked = 0, flag = 0, prescaler = 0;
  };

  bool ym3812() const { return options_.profile == Profile::kYm3812; }
  bool ymf262() const { return options_.profile == Profile::kYmf262; }
  int16_t Sample();
  void Opl3Sample(int (&outputs)[4]);
  void WriteOpl3(int bank, int index, uint8_t value);
  void WriteOpl3Frequency(int c, int group, uint8_t value);
  void WriteOpl3Connection(int c, uint8_t value);
  void TwoOperatorRouting(int c);
  void FourOperatorRouting(int pair);
  void DrumModulation();
  int Opl3Sum(int output) const;
  void RunSlot(int s, bool csm_pulse, int (&out)[36]);
  void EndOfSample();
  void WriteTimerControl(uint8_t value);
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
  std::array<Slot, 36> slots_{};  // the OPL2 profiles use 0..17
  std::array<Channel, 18> channels_{};
  int new_ = 0;                // YMF262: NEW
  int sum_b_ = 0, sum_d_ = 0;  // YMF262: B and D as summed in the last sample, emitted in this one
  int wse_ = 0, nts_ = 0, csm_ = 0, dam_ = 0, dvb_ = 0, rhy_ = 0, rhythm_keys_ = 0;
  Timer timer1_, timer2_;
  bool csm_pulse_next_ = false;
  uint64_t n_ = 0;
  uint32_t noise_ = 1;
  int trem_ = 0;  // TREM for the next sample
  int h2_ = 0, h3_ = 0, h7_ = 0, h8_ = 0, t3_ = 0, t5_ = 0;
  // What each slot put into the mix (0 for an operator whose envelope is off, on the YM3812).
  // On the YM3812 the mix runs before slots 15..17, so it finds their values of the last sample.
  int heard_[36] = {};
  // YM3812: frequency writes held until their slot: [channel][0xA0 or 0xB0 register][the direct
  // index, applied after slot c; the alias of channels 0..2, after slot 9 + c].
  std::optional<uint8_t> latch_[9][2][2];
};

}  // namespace opl2::model
