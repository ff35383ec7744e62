// The YM3812 (OPL2) FM synthesis chip, emulated sample for sample.
//
// The core reproduces the chip's output bit for bit: nine two-operator channels, four waveforms,
// feedback, both connections, the envelope generator driven by one global counter, tremolo,
// vibrato, rhythm mode with its noise register, the two timers and the status register, as the
// YM3812 itself sends it to its DAC or, in the other profile, as an OPL3 in OPL2 mode sums it. A
// third profile is the whole OPL3 (YMF262): both register banks, 18 channels, four-operator
// pairs, eight waveforms and four outputs with their pan bits.
// One call to Generate() produces samples at the chip's own rate of 3,579,545 / 72 Hz.
//
// All state lives in Chip, a plain copyable struct: copying a Chip forks the emulation exactly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace opl2 {

inline constexpr uint32_t kMasterClockHz = 3579545;
inline constexpr uint32_t kClocksPerSample = 72;  // output rate 3,579,545 / 72 = 49,715.9 Hz

inline constexpr int kOperatorCount = 18;  // slots, visited 0..17 within each sample
inline constexpr int kChannelCount = 9;
// The YMF262 has a second bank of as many: slots 18..35, channels 9..17.
inline constexpr int kYmf262SlotCount = 36;
inline constexpr int kYmf262ChannelCount = 18;

// Which chip the core is. The first two are OPL2s, with one register bank, nine channels and one
// output; they differ in a handful of places inside the sound path (when a
// frequency write reaches channels 0..2's modulators, when the last three slots enter the mix,
// what a silent operator adds, the cymbal's phase, the noise clocks, the envelope counter's
// width) and in three outside it (waveform writes while WSE is clear, the register aliases of
// channels 0..2, timer 1's prescaler).
enum class Profile : uint8_t {
  kYm3812,  // the YM3812 itself, as traced from its die: what an AdLib card plays
  kOpl3,    // an OPL3 in OPL2 mode, as most emulators play an OPL2
  kYmf262,  // the whole OPL3: both register banks, 18 channels, four outputs
};

// Which stage a sample is taken from.
enum class OutputStage : uint8_t {
  kOfProfile,   // the profile's own: the YM3812's DAC value, the OPL3 profile's digital sum
  kDigitalSum,  // the saturated 16-bit sum
  kDac,         // what the YM3014B DAC represents: 10 significant bits, floating point
};

struct Options {
  Profile profile = Profile::kYm3812;
  OutputStage output = OutputStage::kOfProfile;

  constexpr bool ym3812() const { return profile == Profile::kYm3812; }
  constexpr bool ymf262() const { return profile == Profile::kYmf262; }
  // The YMF262 has no DAC format of its own here: its outputs are the saturated sums.
  constexpr bool dac_output() const {
    return !ymf262() && (output == OutputStage::kDac ||
                         (output == OutputStage::kOfProfile && profile == Profile::kYm3812));
  }
  friend bool operator==(const Options&, const Options&) = default;
};

enum class EnvelopeState : uint8_t { kAttack, kDecay, kSustain, kRelease };

struct Operator {
  // Register fields, as written.
  uint8_t tremolo_on = 0;       // AM
  uint8_t vibrato_on = 0;       // VIB
  uint8_t sustained = 0;        // EGT
  uint8_t key_scale_rate = 0;   // KSR
  uint8_t multiplier_code = 0;  // MULT
  uint8_t key_scale_level = 0;  // KSL field (0..3)
  uint8_t total_level = 0;      // TL (0..63)
  uint8_t attack_rate = 0;      // AR
  uint8_t decay_rate = 0;       // DR
  uint8_t sustain_level = 0;    // SL
  uint8_t release_rate = 0;     // RR
  uint8_t waveform = 0;         // WS as stored; on the OPL3 profile used only while WSE is set

  // Values derived from the fields above and the channel's frequency, kept up to date by writes.
  uint8_t key_scale = 0;          // KS, added to 4 x rate
  uint16_t base_attenuation = 0;  // 4 TL + KSL attenuation, in EG units
  // Effective rate 4 R + KS of the rate each envelope state uses, indexed by EnvelopeState, capped
  // at 63 (every rate from 60 up behaves alike); 0 where R = 0 (sustain with EGT set, for one).
  std::array<uint8_t, 4> effective_rate{};
  // Phase increment I in 2^-19 cycles per sample for each vibrato position (all equal without VIB).
  std::array<uint32_t, 8> phase_increment{};

  // Running state.
  uint32_t phase = 0;       // 19-bit accumulator P; the waveform phase is P >> 9
  uint16_t envelope = 511;  // E, 0 loudest .. 511 silent, in 0.1875 dB units
  EnvelopeState state = EnvelopeState::kRelease;
  uint8_t envelope_settled = 1;  // EnvelopeSettled(*this), kept by every change of level or SL
  int16_t output_1 = 0;          // output of the previous sample
  int16_t output_2 = 0;          // output of the sample before that

  // YMF262 only: the key level last set on the slot, and what modulates its phase (decided at
  // register writes: kFeedbackInput, kNoModulation, or the slot whose output of the same sample
  // it takes).
  uint8_t key_on = 0;
  int8_t modulation = -1;

  friend bool operator==(const Operator&, const Operator&) = default;
};

inline constexpr int8_t kFeedbackInput = -1;
inline constexpr int8_t kNoModulation = -2;

struct Channel {
  uint16_t f_number = 0;  // 10 bits
  uint8_t block = 0;      // 0..7
  uint8_t key_code = 0;  // 2 x block + one F-number bit, chosen by NTS when the channel was written
  uint8_t feedback = 0;  // FB 0..7
  uint8_t additive = 0;  // CON
  uint8_t key_on = 0;    // KON

  // YMF262 only. Output bits (1 A, 2 B, 4 C, 8 D), as decided at the last 0xC0 write; the
  // channel's term: term_weight x the sum of the outputs of slots term_slots[0 .. term_count - 1];
  // and its pair role (kNoPair, kFirstOfPair, kSecondOfPair), from the last 0x104 write.
  uint8_t pan = 0x3;
  uint8_t term_count = 1;
  uint8_t term_weight = 1;
  uint8_t pair_role = 0;
  std::array<uint8_t, 3> term_slots{};

  friend bool operator==(const Channel&, const Channel&) = default;
};

inline constexpr uint8_t kNoPair = 0;
inline constexpr uint8_t kFirstOfPair = 1;
inline constexpr uint8_t kSecondOfPair = 2;

struct Timer {
  uint8_t preset = 0;
  uint8_t counter = 0;
  uint8_t prescaler = 0;  // samples since the last tick
  uint8_t running = 0;
  uint8_t masked = 0;
  uint8_t flag = 0;

  friend bool operator==(const Timer&, const Timer&) = default;
};

struct Chip {
  Options options;
  // The OPL2 profiles use the first 18 slots and 9 channels.
  std::array<Operator, kYmf262SlotCount> operators;
  std::array<Channel, kYmf262ChannelCount> channels;

  uint8_t waveform_select_enable = 0;  // WSE, register 0x01 bit 5
  uint8_t note_select = 0;             // NTS
  uint8_t composite_sine_mode = 0;     // CSM
  uint8_t deep_tremolo = 0;            // DAM
  uint8_t deep_vibrato = 0;            // DVB
  uint8_t rhythm_mode = 0;             // RHY
  uint8_t rhythm_keys = 0;             // 0xBD bits 4..0 while RHY is set, else 0
  uint8_t csm_key = 0;                 // all channels keyed for one sample after a CSM overflow

  Timer timer1;  // ticks every 4 samples
  Timer timer2;  // ticks every 16 samples

  uint64_t sample_index = 0;  // n, the number of the next sample to generate
  uint32_t noise = 1;         // 23-bit shift register
  uint8_t tremolo = 0;        // TREM for the next sample, in EG units
  uint8_t hihat_bits = 0;     // bits 2, 3, 7, 8 of the hi-hat's phase, packed as bits 0..3
  uint8_t cymbal_bits = 0;    // bits 3, 5 of the top cymbal's phase, packed as bits 0..1

  // YM3812 only. A frequency write (0xA0+c, 0xB0+c) to channels 0..2 waits until the next
  // sample's slot c has run, one through the aliases 0xA9..0xAB, 0xB9..0xBB until slot 9 + c:
  // held_frequency[c][0 for 0xA0, 1 for 0xB0][0 direct, 1 alias] is the value, or -1 for none.
  std::array<std::array<std::array<int16_t, 2>, 2>, 3> held_frequency = {
      {{{{-1, -1}, {-1, -1}}}, {{{-1, -1}, {-1, -1}}}, {{{-1, -1}, {-1, -1}}}}};
  uint8_t frequency_writes_held = 0;  // some entry of held_frequency is set
  // YM3812 only. Channels 3..8 written through 0xA0+c or 0xB0+c since the last sample (bit c):
  // the die applies those writes inside the next sample too, so their key code takes NTS as it
  // stands then, and an NTS write before that sample remakes it.
  uint16_t frequency_written_channels = 0;
  // YM3812 only. The mix is taken before slots 15..17 run, so it holds their outputs of the sample
  // before: what they put into the mix in the last sample, before rhythm mode's doubling.
  int32_t late_slots_output = 0;

  // YMF262 only. NEW (0x105 bit 0), and outputs B and D as summed in the last sample, which the
  // chip emits in the next.
  uint8_t new_mode = 0;
  int16_t formed_b = 0;
  int16_t formed_d = 0;

  friend bool operator==(const Chip&, const Chip&) = default;
};

void Reset(Chip& chip, const Options& options = {});  // power-on state
// Register R = 0x100 x bank + index, applied before the next sample. Bank 1 exists on the YMF262
// only; the OPL2 profiles ignore it.
void WriteRegister(Chip& chip, uint16_t reg, uint8_t value);
// True when writing `value` to `reg` after one or more further samples (with only such writes
// between) would change nothing the chip plays or reports (`unchanging_writes.cpp`), so that a
// caller may drop it rather than split generation at it. A caller that drops writes and then
// meets one that changes something in the same gap (before the same sample) applies the dropped
// ones of that gap first, in order: what they leave may matter to it. False wherever that cannot
// be told from the registers alone (0x04 always).
bool WriteChangesNothing(const Chip& chip, uint16_t reg, uint8_t value);
// IRQ/FT1/FT2 + the fixed bits (an idle OPL2 reads 0x06, an idle YMF262 0x00).
uint8_t ReadStatus(const Chip& chip);
// count samples; timers advance here too. On the YMF262 the samples of output A.
void Generate(Chip& chip, int16_t* out, size_t count);
// count frames, interleaved: (A, B) and (A, B, C, D) on the YMF262; an OPL2 profile's one sample
// on A and B, 0 on C and D.
void GenerateStereo(Chip& chip, int16_t* out, size_t count);
void GenerateFourOutputs(Chip& chip, int16_t* out, size_t count);

}  // namespace opl2
