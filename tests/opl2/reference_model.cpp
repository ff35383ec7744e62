/*
 * Turns register writes into FM synthesis samples, one sample at a time, for several chip
 * profiles. Writes store fields between samples, and on the YM3812 the frequency writes wait in a
 * latch until a set slot has run. Each sample runs the slots in ascending order, because a slot
 * can take the same-sample output of an earlier one, and the drum slots share phase bits and one
 * noise register. The mixes read heard_, which outlives the sample, so slots that run after a mix
 * reach it one sample late. The sample counter n_ advances last and drives the envelope, vibrato
 * and tremolo timing.
 */
#include "reference_model.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace opl2::model {

namespace {

// The multiplier is stored doubled so that MULT 0, a factor of one half, stays an integer;
// Increment shifts the extra bit out again.
constexpr int kMultTimesTwo[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
constexpr int kKslRom[16] = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
// From 4096 up, Output shifts a value of at most 4084 right by 16 or more, which leaves 0 at any
// attenuation.
constexpr int kSilent = 4096;  // the waveform's log value where it outputs nothing

// Slot s of a bank: register offset s + 2 floor(s / 6), channel (s mod 3) + 3 floor(s / 6),
// modulator when s mod 6 < 3. The YMF262's slots 18..35 are bank 1's, of channels 9..17.
int ChannelOf(int s) {
  if (s >= 18) return 9 + ChannelOf(s - 18);
  return s % 3 + 3 * (s / 6);
}
bool IsModulator(int s) {
  return s % 18 % 6 < 3;
}
// Inverse of ChannelOf for the modulator; the carrier is 3 slots later. Channel 13 gives 18 + 1 +
// 6 = 25, and ChannelOf(25) = 9 + 1 + 3 = 13.
int ModulatorOf(int c) {
  return 18 * (c / 9) + c % 9 % 3 + 6 * (c % 9 / 3);
}

}  // namespace

Chip::Chip(const Options& options) : options_(options) {
  // Gives each channel its term list, which starts out empty; without it a YMF262 channel would
  // stay out of the sums until a routing write.
  for (int c = 0; c < 18; ++c) TwoOperatorRouting(c);
  for (int i = 0; i < 256; ++i) {
    // A quarter sine as attenuation, 256 units per halving. Sampling at odd half steps keeps the
    // logarithm away from sin 0: entry 0 is 2137 and entry 255 is 0.
    log_sine_[i] = static_cast<int>(
        std::lround(-256.0 * std::log2(std::sin((2.0 * i + 1.0) * std::numbers::pi / 1024.0))));
    // One octave of the exponential, from 1024 to 2042, which Output reads backwards to undo the
    // logarithm.
    exponent_[i] = static_cast<int>(std::lround(1024.0 * std::exp2(i / 256.0)));
  }
}

// ---- Register writes ----

void Chip::Write(uint16_t reg_9bit, uint8_t value) {
  // Precondition on the YMF262: the register is at most 0x1FF, since the bits above the low eight
  // become the bank that indexes the slots.
  if (ymf262()) {
    WriteOpl3(reg_9bit >> 8, reg_9bit & 0xFF, value);
    return;
  }
  if (reg_9bit > 0xFF) return;  // an OPL2 has one bank
  const auto reg = static_cast<uint8_t>(reg_9bit);
  if ((reg >= 0x20 && reg < 0xA0) || reg >= 0xE0) {
    // Each group of eight offsets holds six slots, so two are subtracted per group: register 0x35
    // has offset 21 and lands on slot 21 - 4 = 17.
    const int o = reg & 0x1F;
    if (o >= 0x16 || (o & 7) >= 6) return;  // hole
    Slot& op = slots_[o - 2 * (o / 8)];
    switch (reg & 0xE0) {
      case 0x20:
        op.am = value >> 7;
        op.vib = (value >> 6) & 1;
        op.egt = (value >> 5) & 1;
        op.ksr = (value >> 4) & 1;
        op.mult = value & 15;
        break;
      case 0x40:
        op.ksl = value >> 6;
        op.tl = value & 63;
        break;
      case 0x60:
        op.ar = value >> 4;
        op.dr = value & 15;
        break;
      case 0x80:
        op.sl = value >> 4;
        op.rr = value & 15;
        break;
      case 0xE0:
        // The YM3812 drops waveform writes while WSE is clear; the OPL3 profile keeps them and
        // gates the waveform where it is used.
        if (!ym3812() || wse_) op.ws = value & 3;
        break;
    }
    return;
  }
  switch (reg) {
    case 0x01:
      wse_ = (value >> 5) & 1;
      return;
    case 0x02:
      timer1_.preset = value;
      return;
    case 0x03:
      timer2_.preset = value;
      return;
    case 0x04:
      WriteTimerControl(value);
      return;
    case 0x08:
      csm_ = value >> 7;
      nts_ = (value >> 6) & 1;
      return;
    case 0xBD:
      dam_ = value >> 7;
      dvb_ = (value >> 6) & 1;
      rhy_ = (value >> 5) & 1;
      rhythm_keys_ = rhy_ ? value & 0x1F : 0;
      return;
  }
  if (reg < 0xA0 || reg >= 0xD0) return;
  const int group = reg & 0xF0;
  const int index = reg & 0x0F;
  if (index < 9) {
    WriteChannel(index, group, value);
    return;
  }
  if (!ym3812()) return;  // holes
  // The YM3812 decodes some of the holes as channels 0..2.
  if (group == 0xC0) {
    if (index <= 11) WriteChannel(index - 9, group, value);
    if (index >= 14) WriteChannel(index - 14, group, value);
    return;
  }
  const int which = group == 0xA0 ? 0 : 1;
  // The alias has its own latch entry, so it can be pending together with a direct write and then
  // takes effect later in the same sample. Indexes 14 and 15 share the direct entry, where the
  // last write wins. Indexes 12 and 13 do nothing.
  if (index <= 11) {
    latch_[index - 9][which][1] = value;  // applied after slot 9 + c
  } else if (index >= 14) {
    latch_[index - 14][which][0] = value;  // timed as 0xA0 + c / 0xB0 + c
  }
}

void Chip::WriteChannel(int c, int group, uint8_t value) {
  if (group == 0xC0) {
    channels_[c].fb = (value >> 1) & 7;
    channels_[c].con = value & 1;
    return;
  }
  if (ym3812()) {
    latch_[c][group == 0xA0 ? 0 : 1][0] = value;  // applied after slot c
    return;
  }
  ApplyFrequency(c, group, value);
}

void Chip::ApplyFrequency(int c, int group, uint8_t value) {
  Channel& ch = channels_[c];
  if (group == 0xA0) {
    ch.fnum = (ch.fnum & 0x300) | value;
  } else {
    ch.kon = (value >> 5) & 1;
    ch.block = (value >> 2) & 7;
    ch.fnum = (ch.fnum & 0xFF) | ((value & 3) << 8);
  }
  // The key code is fixed here, so a later NTS change waits for the next frequency write. With
  // block 5 and F-number 0x244 it is 11 with NTS clear (bit 9) and 10 with NTS set (bit 8).
  ch.kc = 2 * ch.block + (nts_ ? (ch.fnum >> 8) & 1 : ch.fnum >> 9);
}

// The held frequency writes whose turn comes after `slot` has run.
void Chip::ApplyLatches(int slot) {
  // Runs right after each slot, so a channel's two operators can see a new frequency in different
  // samples. Channel 1 owns slots 1 and 4 and its direct write lands after slot 1: slot 1 still
  // uses the old frequency, slot 4 the new one. The last turn is after slot 11, so no write stays
  // held beyond the sample that follows it.
  for (int c = 0; c < 9; ++c) {
    for (int alias = 0; alias < (c < 3 ? 2 : 1); ++alias) {
      if (slot != (alias ? 9 + c : c)) continue;
      for (int which = 0; which < 2; ++which) {
        if (latch_[c][which][alias]) {
          ApplyFrequency(c, which ? 0xB0 : 0xA0, *latch_[c][which][alias]);
          latch_[c][which][alias].reset();
        }
      }
    }
  }
}

void Chip::WriteTimerControl(uint8_t value) {
  // With bit 7 set the rest of the value is ignored, so masks and start bits keep their state.
  if (value & 0x80) {
    timer1_.flag = timer2_.flag = 0;
    return;
  }
  for (int i = 0; i < 2; ++i) {
    Timer& t = i == 0 ? timer1_ : timer2_;
    t.masked = (value >> (6 - i)) & 1;
    if (t.masked) t.flag = 0;
    const int start = (value >> i) & 1;
    // The counter reloads on a 0 to 1 change of the start bit; writing 1 to a running timer does
    // not restart it.
    if (start && !t.running) {
      t.counter = t.preset;
      t.prescaler = 0;
    }
    t.running = start;
  }
}

uint8_t Chip::Status() const {
  uint8_t status = ymf262() ? 0x00 : 0x06;
  if (timer1_.flag) status |= 0x40;
  if (timer2_.flag) status |= 0x20;
  if (timer1_.flag || timer2_.flag) status |= 0x80;
  return status;
}

// ---- Global sequences ----

// The envelope tick T of sample n: max(0, floor(n / 2) - 1). The YM3812's counter has 18 bits:
// after 2^18 - 1 it becomes 0 and then 2, skipping 1.
uint64_t Chip::Tick() const {
  // The first branch keeps the unsigned subtraction from wrapping. Samples 0 to 3 all give tick 0,
  // and sample 4 gives tick 1.
  const uint64_t t = n_ / 2 == 0 ? 0 : n_ / 2 - 1;
  if (!ym3812() || t < (1u << 18)) return t;
  const uint64_t k = (t - (1u << 18)) % ((1u << 18) - 1);
  return k == 0 ? 0 : k + 1;
}

// Step code S for RH, RL in sample n.
int Chip::StepCode(int rate_h, int rate_l) const {
  const uint64_t t = Tick();
  const int parity = static_cast<int>(n_ & 1);
  // Slow rates step in the odd sample of a tick, when the tick's trailing zeros match the rate.
  // For RH 4, ticks with 7 trailing zeros step, those with 8 if RL has bit 1, those with 9 if it
  // has bit 0: 4 + RL steps per 1024 ticks. A multiple of 8192 gets g = 0 and matches nothing.
  if (rate_h < 12) {
    if (!parity) return 0;
    const int g = t % 8192 == 0 ? 0 : 1 + std::countr_zero(t);
    if (rate_h + g == 12) return 1;
    if (rate_h + g == 13) return (rate_l >> 1) & 1;
    if (rate_h + g == 14) return rate_l & 1;
    return 0;
  }
  // Fast rates add a four-tick dither to a base step. RH 13 with RL 2 gives the codes 2, 1, 2, 1.
  // Code 0 falls back to a step in every second sample.
  constexpr int kD[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}};
  int s = std::min(rate_h - 12 + kD[rate_l][t % 4], 3);
  if (s == 0) s = parity;
  return s;
}

// ---- One slot's stages ----

bool Chip::Key(int s, bool csm_pulse) const {
  // The rhythm bits are ORed with the ordinary key, so a drum stays keyed while either source
  // holds it. The bass drum bit keys both of its operators, slots 12 and 15.
  const int c = ChannelOf(s);
  bool key = (ymf262() ? slots_[s].kon : channels_[c].kon) || csm_pulse;
  if (rhy_ && s < 18) {
    if (s == 12 || s == 15) key = key || (rhythm_keys_ & 0x10);
    if (s == 13) key = key || (rhythm_keys_ & 0x01);
    if (s == 14) key = key || (rhythm_keys_ & 0x04);
    if (s == 16) key = key || (rhythm_keys_ & 0x08);
    if (s == 17) key = key || (rhythm_keys_ & 0x02);
  }
  return key;
}

// The envelope update; returns whether it restarted the note.
bool Chip::UpdateEnvelope(Slot& op, const Channel& ch, bool key) const {
  // A note restarts from the release state alone, which is entered when an update sees the key up.
  // A key switched off and on between two samples therefore leaves the note running.
  const bool restart = key && op.state == kRelease;
  int r;
  if (restart) {
    r = op.ar;
  } else {
    switch (op.state) {
      case kAttack:
        r = op.ar;
        break;
      case kDecay:
        r = op.dr;
        break;
      case kSustain:
        r = op.egt ? 0 : op.rr;
        break;
      default:
        r = op.rr;
        break;
    }
  }
  int s = 0;
  int rate_h = 0;
  // A rate field of 0 freezes the level whatever the key scaling would add.
  if (r > 0) {
    const int ks = op.ksr ? ch.kc : ch.kc >> 2;
    // Rate 5 with key code 11 gives 20 + 11 = 31 with KSR set, so RH 7 and RL 3; with KSR clear it
    // gives 20 + 2 = 22, so RH 5 and RL 2.
    const int rho = 4 * r + ks;
    rate_h = std::min(rho >> 2, 15);
    s = StepCode(rate_h, rho % 4);
  }
  const int e = op.e;
  const bool high = e >= 504;
  int e0 = e;
  // At rate 15 the restart itself jumps to full level. At lower rates the attack climbs from the
  // level the old note had reached, with no reset to 511. Outside attack, a level of 504 or more
  // snaps to 511.
  if (restart && rate_h == 15) {
    e0 = 0;
  } else if (op.state != kAttack && !restart && high) {
    e0 = 511;
  }
  int next = e0;
  State state = op.state;
  switch (op.state) {
    case kAttack:
      next = e;
      if (e == 0) {
        state = kDecay;
      } else if (key && s > 0 && rate_h < 15) {
        // The step shrinks as the level nears 0, giving a curved attack: from 511, code 1 gives
        // 511 - 1 - 63 = 447 and code 3 gives 255. For levels of 1 and up the result cannot fall
        // below 0.
        next = e - 1 - (e >> (4 - s));
      }
      break;
    case kDecay: {
      const int sl = op.sl == 15 ? 31 : op.sl;
      // This tests for equality with a 16-wide band, 64 to 79 for SL 4. A decay step is at most 4,
      // so it cannot jump over the band.
      if (e / 16 == sl) {
        state = kSustain;
      } else if (!high && !restart && s > 0) {
        next = e0 + (1 << (s - 1));
      }
      break;
    }
    default:
      // No clamp is needed: steps start from at most 503 and add at most 4.
      if (!high && !restart && s > 0) next = e0 + (1 << (s - 1));
      break;
  }
  if (restart) state = kAttack;
  // Key up overrides whatever transition was chosen above. A CSM pulse lasts one sample, so a slot
  // keyed by nothing else enters attack and is released in the next sample.
  if (!key) state = kRelease;
  op.e = next;
  op.state = state;
  return restart;
}

uint32_t Chip::Increment(const Slot& op, const Channel& ch) const {
  int f = ch.fnum;
  if (op.vib) {
    const int v = static_cast<int>((n_ / 1024) % 8);
    // Vibrato depth follows the top three F-number bits. F-number 580 gives 4, so with DVB set the
    // eight positions add 0, 2, 4, 2, 0, -2, -4, -2. The sign comes after the halving, which keeps
    // both directions equal, and the sum cannot go negative.
    const int r = ch.fnum >> 7;
    int magnitude = 0;
    if (v == 2 || v == 6) magnitude = r;
    if (v % 2 == 1) magnitude = r >> 1;
    if (!dvb_) magnitude >>= 1;
    if (v >= 5) magnitude = -magnitude;
    f += magnitude;
  }
  // The order of the shifts decides which bits are lost. F-number 580 in block 4 with MULT 1 gives
  // 4640 per sample, about 113 samples per cycle of 2^19.
  return static_cast<uint32_t>((((f << ch.block) >> 1) * kMultTimesTwo[op.mult]) >> 1);
}

int Chip::Attenuation(const Slot& op, const Channel& ch) const {
  // Level units, 32 per halving of amplitude. F-number 580 in block 4 gives 232 - 128 = 104; KSL 1
  // takes half of it, KSL 2 a quarter and KSL 3 the whole.
  const int kb = std::max(0, 4 * kKslRom[ch.fnum >> 6] - 32 * (8 - ch.block));
  const int k[4] = {0, kb >> 1, kb >> 2, kb};
  return op.e + 4 * op.tl + k[op.ksl] + (op.am ? trem_ : 0);
}

int Chip::Output(int phase, int ws, int attenuation) const {
  // The mask wraps the phase, including sums that modulation has made negative.
  const int p = phase & 1023;
  const int quarter = p >> 8;
  const int q = p & 255;
  int lambda = 0;
  bool negative = false;
  switch (ws) {
    case 0:
      lambda = log_sine_[quarter & 1 ? 255 - q : q];
      negative = quarter >= 2;
      break;
    case 1:
      lambda = quarter >= 2 ? kSilent : log_sine_[quarter & 1 ? 255 - q : q];
      break;
    case 2:
      lambda = log_sine_[quarter & 1 ? 255 - q : q];
      break;
    case 3:
      lambda = quarter & 1 ? kSilent : log_sine_[q];
      break;
    case 4:
    case 5: {  // a whole sine in the first half, every second entry; 5 folded positive
      const int u = p & 127;
      const int eighth = p >> 7;
      // Stepping by two fits a quarter sine into 128 phases; odd eighths read it backwards, from
      // entry 254 down to 0.
      lambda = eighth >= 4 ? kSilent : log_sine_[eighth & 1 ? 254 - 2 * u : 2 * u];
      negative = ws == 4 && (eighth == 2 || eighth == 3);
      break;
    }
    case 6:
      lambda = 0;
      negative = p >= 512;
      break;
    default:  // 7: the log saw
      negative = p >= 512;
      lambda = 8 * (negative ? 1023 - p : p);
      break;
  }
  // The cap keeps the shift below 32. With no attenuation the peak is 2 * 2042 = 4084, and 32 more
  // units of attenuation halve it to 2042.
  const int x = std::min(lambda + 8 * attenuation, 8191);
  const int m = (2 * exponent_[255 - (x & 255)]) >> (x >> 8);
  // Negative values are one's complement, so a silent negative half gives -1, not 0.
  return negative ? -m - 1 : m;
}

void Chip::ClockNoise() {
  // A 23-bit shift register fed by bits 0 and 14. It must not become 0, which would repeat for
  // good; it starts at 1.
  const uint32_t bit = (noise_ ^ (noise_ >> 14)) & 1;
  noise_ = (noise_ >> 1) | (bit << 22);
}

// Slot s's four stages; `out` holds this sample's outputs of the slots before it.
void Chip::RunSlot(int s, bool csm_pulse, int (&out)[36]) {
  Slot& op = slots_[s];
  const int c = ChannelOf(s);
  const Channel& ch = channels_[c];
  const bool percussion = rhy_ && s >= 13 && s != 15 && s < 18;  // HH, TT, SD, TC

  // 1. Feedback input (the YMF262's routing names the slots that take it).
  int feedback = 0;
  const bool takes_feedback = ymf262() ? op.mod == kFeedback : IsModulator(s) && !percussion;
  if (takes_feedback && ch.fb > 0) feedback = (op.out_1 + op.out_2) >> (9 - ch.fb);

  // 2. Envelope: the attenuation from the level before the update, then the update.
  const int attenuation = Attenuation(op, ch);
  const State state_before = op.state;
  const int level_before = op.e;
  const bool restart = UpdateEnvelope(op, ch, Key(s, csm_pulse));
  // The envelope is off: the YM3812 adds nothing for the operator.
  const bool off = state_before != kAttack && !restart && level_before >= 504;

  // 3. Phase.
  int phi = static_cast<int>(op.p >> 9);
  const int nu = static_cast<int>(noise_ & 1);
  // Slots 13, 16 and 17 build their phases from these shared bits. Slot 17 runs last, so slot 13
  // sees its bits from the previous sample.
  if (s == 13) {
    h2_ = (phi >> 2) & 1;
    h3_ = (phi >> 3) & 1;
    h7_ = (phi >> 7) & 1;
    h8_ = (phi >> 8) & 1;
  }
  if (rhy_ && s == 17) {
    t3_ = (phi >> 3) & 1;
    t5_ = (phi >> 5) & 1;
  }
  const int x = (h2_ ^ h7_) | (h3_ ^ t5_) | (t3_ ^ t5_);
  if (rhy_ && s == 13) phi = 512 * x + ((x ^ nu) ? 0x0D0 : 0x034);
  if (rhy_ && s == 16) phi = 512 * h8_ + 256 * (h8_ ^ nu);
  if (rhy_ && s == 17) phi = 512 * x + (ym3812() ? 0x100 : 0x080);
  // The phase for this sample was already read, so the reset is first heard in the next sample,
  // one increment past zero.
  if (restart) op.p = 0;
  op.p = (op.p + Increment(op, ch)) & 0x7FFFF;
  ClockNoise();

  // 4. Output.
  int modulation = 0;
  if (ymf262()) {
    // A routed source has a lower slot number than its user, so its output is ready by now.
    modulation = op.mod == kFeedback ? feedback : op.mod >= 0 ? out[op.mod] : 0;
  } else if (IsModulator(s)) {
    modulation = feedback;
  } else if (!percussion && ch.con == 0) {
    modulation = out[s - 3];
  }
  const int ws = ym3812() || ymf262() || wse_ ? op.ws : 0;
  const int o = Output(phi + modulation, ws, attenuation);
  // Modulation and feedback use the raw output even when the envelope is off; the YM3812's zero
  // goes into the mix alone, where it removes the -1 of silent negative halves.
  out[s] = o;
  op.out_2 = op.out_1;
  op.out_1 = o;
  heard_[s] = ym3812() && off ? 0 : o;
}

// The channel outputs from what the slots put into the mix, summed and saturated.
int Chip::Mix() const {
  int sum = 0;
  for (int c = 0; c < 9; ++c) {
    const int m = c % 3 + 6 * (c / 3);
    if (rhy_ && c == 6) {
      sum += 2 * heard_[15];  // the bass drum; with CON = 1 its modulator is not heard
    } else if (rhy_ && c == 7) {
      sum += 2 * (heard_[13] + heard_[16]);
    } else if (rhy_ && c == 8) {
      sum += 2 * (heard_[14] + heard_[17]);
    } else {
      sum += channels_[c].con ? heard_[m] + heard_[m + 3] : heard_[m + 3];
    }
  }
  // Nine carriers at 4084 already sum to 36756, beyond 16 bits.
  return std::clamp(sum, -32768, 32767);
}

bool Chip::TickTimer(Timer& t) {
  // The overflow period is 256 minus the preset. The return value reports an overflow even when
  // the flag is masked, so CSM still works then.
  if (t.counter != 0xFF) {
    ++t.counter;
    return false;
  }
  t.counter = t.preset;
  if (!t.masked) t.flag = 1;
  return true;
}

int16_t Chip::Sample() {
  const bool csm_pulse = csm_pulse_next_;
  int out[36] = {};
  int y = 0;
  // A. The slots; on the YM3812 the mix (C) comes between slots 14 and 15.
  for (int s = 0; s < 18; ++s) {
    RunSlot(s, csm_pulse, out);
    if (ym3812()) ApplyLatches(s);
    if (ym3812() && s == 14) y = Mix();
  }
  if (!ym3812()) {
    // B. The OPL3's silent second bank clocks the noise register 18 more times.
    for (int i = 0; i < 18; ++i) ClockNoise();
    // C. The mix.
    y = Mix();
  }
  EndOfSample();
  if (!options_.dac_output()) return static_cast<int16_t>(y);
  // The DAC's 3-bit exponent and 10-bit mantissa.
  const int a = y >= 0 ? y : -y - 1;
  // Below 512 nothing is lost. 20001 gets exponent 7 and drops 6 bits, giving 312 * 64 = 19968;
  // negative values round downwards.
  const int e = a < 512 ? 1 : std::bit_width(static_cast<unsigned>(a)) - 1 - 7;
  return static_cast<int16_t>((y >> (e - 1)) * (1 << (e - 1)));
}

// D. End of the sample: tremolo for the next one, timers (and a CSM pulse for the next one).
void Chip::EndOfSample() {
  // A triangle of 210 steps, 64 samples each, peaking at 105: 26 units with DAM set, 6 without. A
  // DAM write therefore misses the sample right after it.
  const uint64_t q = ((n_ + 1) / 64) % 210;
  trem_ = static_cast<int>(std::min<uint64_t>(q, 210 - q)) >> (dam_ ? 2 : 4);
  csm_pulse_next_ = false;
  if (timer1_.running) {
    // The YM3812 ticks on a fixed grid of four samples; other profiles count four samples from the
    // timer's start.
    const bool tick = ym3812() ? n_ % 4 == 3 : timer1_.prescaler == 3;
    timer1_.prescaler = (timer1_.prescaler + 1) % 4;
    // TickTimer must stand before csm_, or the counter would stop whenever CSM is off.
    if (tick && TickTimer(timer1_) && csm_) csm_pulse_next_ = true;
  }
  if (timer2_.running && n_ % 16 == 15) TickTimer(timer2_);
  ++n_;
}

void Chip::Generate(int16_t* out, size_t count) {
  GenerateFrames(out, count, 1);
}

void Chip::GenerateFrames(int16_t* out, size_t frames, int outputs) {
  for (size_t i = 0; i < frames; ++i) {
    int y[4] = {};
    if (ymf262()) {
      Opl3Sample(y);
    } else {
      y[0] = y[1] = Sample();
    }
    // The caller provides room for frames * outputs values, with outputs at most 4, the size of y.
    for (int k = 0; k < outputs; ++k) out[outputs * i + k] = static_cast<int16_t>(y[k]);
  }
}

// ---- The YMF262 ----

void Chip::WriteOpl3(int bank, int index, uint8_t value) {
  if ((index >= 0x20 && index < 0xA0) || index >= 0xE0) {
    const int o = index & 0x1F;
    if (o >= 0x16 || (o & 7) >= 6) return;  // hole
    Slot& op = slots_[18 * bank + o - 2 * (o / 8)];
    if ((index & 0xE0) == 0xE0) {
      op.ws = value & (new_ ? 7 : 3);  // bit 2 only while NEW is set
    } else {
      switch (index & 0xE0) {
        case 0x20:
          op.am = value >> 7;
          op.vib = (value >> 6) & 1;
          op.egt = (value >> 5) & 1;
          op.ksr = (value >> 4) & 1;
          op.mult = value & 15;
          break;
        case 0x40:
          op.ksl = value >> 6;
          op.tl = value & 63;
          break;
        case 0x60:
          op.ar = value >> 4;
          op.dr = value & 15;
          break;
        case 0x80:
          op.sl = value >> 4;
          op.rr = value & 15;
          break;
      }
    }
    return;
  }
  if (index >= 0xA0 && index < 0xD0 && (index & 0x0F) < 9 && index != 0xBD) {
    const int c = 9 * bank + (index & 0x0F);
    if ((index & 0xF0) == 0xC0) {
      WriteOpl3Connection(c, value);
    } else {
      WriteOpl3Frequency(c, index & 0xF0, value);
    }
    return;
  }
  if (bank == 1) {
    if (index == 0x04) {
      // The pair enables, and with them the routing, pair by pair.
      for (int j = 0; j < 6; ++j) {
        // Pairs 0 to 2 join channels 0..2 with 3..5, pairs 3 to 5 join channels 9..11 with 12..14.
        const int f = j < 3 ? j : 9 + j - 3;
        const int g = f + 3;
        if ((value >> j) & 1) {
          channels_[f].role = Channel::kFirst;
          channels_[g].role = Channel::kSecond;
          if (new_) {
            FourOperatorRouting(j);
          } else {
            TwoOperatorRouting(f);
          }
        } else {
          channels_[f].role = channels_[g].role = Channel::kNone;
          TwoOperatorRouting(f);
          TwoOperatorRouting(g);
        }
      }
    } else if (index == 0x05) {
      // This changes the flag alone; routing, pan bits and stored waveforms stay until their own
      // registers are written again.
      new_ = value & 1;
    }
    return;
  }
  switch (index) {
    case 0x02:  // the timers, as on the OPL2
      timer1_.preset = value;
      return;
    case 0x03:
      timer2_.preset = value;
      return;
    case 0x04:
      WriteTimerControl(value);
      return;
    case 0x08:
      nts_ = (value >> 6) & 1;  // no CSM
      return;
    case 0xBD:
      dam_ = value >> 7;
      dvb_ = (value >> 6) & 1;
      rhy_ = (value >> 5) & 1;
      rhythm_keys_ = rhy_ ? value & 0x1F : 0;
      if (rhy_) {
        const int drum_terms[3][2] = {{15, 15}, {13, 16}, {14, 17}};
        for (int k = 0; k < 3; ++k) {
          Channel& ch = channels_[6 + k];
          ch.term[0] = drum_terms[k][0];
          ch.term[1] = drum_terms[k][1];
          ch.term_count = k == 0 ? 1 : 2;
          ch.weight = 2;
        }
        DrumModulation();
      } else {
        // Leaving rhythm mode restores the term lists and the weight of 1.
        for (int c = 6; c < 9; ++c) TwoOperatorRouting(c);
      }
      return;
  }
}

void Chip::WriteOpl3Frequency(int c, int group, uint8_t value) {
  Channel& ch = channels_[c];
  // The first channel of a pair sets frequency and key for all four operators.
  if (new_ && ch.role == Channel::kSecond) return;  // dropped
  if (group == 0xA0) {
    ch.fnum = (ch.fnum & 0x300) | value;
  } else {
    ch.block = (value >> 2) & 7;
    ch.fnum = (ch.fnum & 0xFF) | ((value & 3) << 8);
  }
  ch.kc = 2 * ch.block + (nts_ ? (ch.fnum >> 8) & 1 : ch.fnum >> 9);
  const bool pair = new_ && ch.role == Channel::kFirst;
  if (pair) {
    Channel& g = channels_[c + 3];
    g.fnum = ch.fnum;
    g.kc = ch.kc;
    if (group == 0xB0) g.block = ch.block;
  }
  if (group == 0xB0) {
    const int kon = (value >> 5) & 1;
    // Keys are kept per slot here. A pair on channel 1 keys slots 1, 4, 7 and 10.
    const int m = ModulatorOf(c);
    slots_[m].kon = slots_[m + 3].kon = kon;
    if (pair) slots_[m + 6].kon = slots_[m + 9].kon = kon;
  }
}

void Chip::WriteOpl3Connection(int c, uint8_t value) {
  Channel& ch = channels_[c];
  ch.fb = (value >> 1) & 7;
  ch.con = value & 1;
  if (new_ && ch.role != Channel::kNone) {
    const int f = ch.role == Channel::kFirst ? c : c - 3;
    FourOperatorRouting(f < 9 ? f : 3 + f - 9);
  } else if (rhy_ && c >= 6 && c < 9) {
    // The full two-operator routing would overwrite the drums' doubled terms, so just the
    // modulation inputs are refreshed.
    DrumModulation();
  } else {
    TwoOperatorRouting(c);
  }
  // With NEW clear the pan bits of the value are ignored and the channel plays on A and B.
  for (int k = 0; k < 4; ++k) ch.pan[k] = new_ ? (value >> (4 + k)) & 1 : k < 2;
}

void Chip::TwoOperatorRouting(int c) {
  Channel& ch = channels_[c];
  const int m = ModulatorOf(c);
  slots_[m].mod = kFeedback;
  slots_[m + 3].mod = ch.con ? kNoModulation : m;
  ch.term[0] = ch.con ? m : m + 3;
  ch.term[1] = m + 3;
  ch.term_count = ch.con ? 2 : 1;
  ch.weight = 1;
}

void Chip::FourOperatorRouting(int pair) {
  const int f = pair < 3 ? pair : 9 + pair - 3;
  Channel& first = channels_[f];
  Channel& second = channels_[f + 3];
  const int op1 = ModulatorOf(f), op2 = op1 + 3, op3 = op1 + 6, op4 = op1 + 9;
  // The two CON bits pick the chain: 0 is 1>2>3>4; 1 is 1>2 plus 3>4; 2 is 1 plus 2>3>4; 3 is 1
  // plus 2>3 plus 4.
  const int k = 2 * first.con + second.con;
  slots_[op1].mod = kFeedback;
  slots_[op2].mod = k < 2 ? op1 : kNoModulation;
  slots_[op3].mod = k == 1 ? kNoModulation : op2;
  slots_[op4].mod = k == 3 ? kNoModulation : op3;
  // The whole voice is summed through the second channel, so that channel's pan bits place it,
  // while feedback comes from the first.
  first.term_count = 0;
  const int terms[4][3] = {{op4}, {op2, op4}, {op1, op4}, {op1, op3, op4}};
  const int counts[4] = {1, 2, 2, 3};
  for (int i = 0; i < 3; ++i) second.term[i] = terms[k][i];
  second.term_count = counts[k];
  second.weight = 1;
}

// The drum channels' modulation inputs: the bass drum as a two-operator voice, the others none.
void Chip::DrumModulation() {
  slots_[12].mod = kFeedback;
  slots_[15].mod = channels_[6].con ? kNoModulation : 12;
  for (const int s : {13, 14, 16, 17}) slots_[s].mod = kNoModulation;
}

// Output `output` (0..3 for A..D) over the slots' outputs as they stand.
int Chip::Opl3Sum(int output) const {
  // Summed after slot 14, the outputs of slots 15 to 35 are still those of the previous sample.
  int sum = 0;
  for (const Channel& ch : channels_) {
    if (!ch.pan[output]) continue;
    for (int i = 0; i < ch.term_count; ++i) sum += ch.weight * heard_[ch.term[i]];
  }
  return std::clamp(sum, -32768, 32767);
}

// One sample: slots 0..35 in turn; A and C are summed after slot 14 and emitted now, B and D
// after slot 32 and emitted in the next sample.
void Chip::Opl3Sample(int (&y)[4]) {
  int out[36] = {};
  int b = 0, d = 0;
  for (int s = 0; s < 36; ++s) {
    RunSlot(s, false, out);
    if (s == 14) {
      y[0] = Opl3Sum(0);
      y[2] = Opl3Sum(2);
    }
    if (s == 32) {
      b = Opl3Sum(1);
      d = Opl3Sum(3);
    }
  }
  // The stored sums go out before they are replaced; B and D are 0 in the first sample.
  y[1] = sum_b_;
  y[3] = sum_d_;
  sum_b_ = b;
  sum_d_ = d;
  EndOfSample();
}

}  // namespace opl2::model
