// The YMF262's samples, a block at a time. Its 36 slots run in the OPL2 passes' way: every slot's
// envelope and phase generators over the block (slot_signals.cpp), then the waveform stages in an
// order that gives every slot its modulation input first: the slots that take their own feedback,
// side by side (modulators.cpp), the rhythm voices, then the rest in slot order (a slot is only
// ever modulated by a lower one). Each slot's outputs over the block are kept, and the mix forms
// the four outputs from them: A and C are summed after slot 14, so they take slots 15..35 a sample
// late; B and D are summed after slot 32 (slots 33..35 a sample late) and emitted in the next
// sample.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "opl2/block.h"
#include "opl2/layout.h"
#include "opl2/noise.h"
#include "opl2/rhythm.h"
#include "opl2/two_operator.h"
#include "opl2/ymf262.h"

namespace opl2 {

namespace {

bool IsNoisePercussion(const Chip& chip, int slot) {
  return chip.rhythm_mode && (slot == kHiHatSlot || slot == kTomTomSlot || slot == kSnareDrumSlot ||
                              slot == kTopCymbalSlot);
}

// The key each slot's envelope generator sees: its own key level, or in rhythm mode its drum's.
bool KeyOfSlot(const Chip& chip, int slot) {
  const bool key = chip.operators[slot].key_on != 0;
  if (!chip.rhythm_mode || slot < kBassDrumModulatorSlot || slot >= kOperatorCount) return key;
  switch (slot) {
    case kBassDrumModulatorSlot:
    case kBassDrumCarrierSlot:
      return key || (chip.rhythm_keys & kBassDrumKey);
    case kHiHatSlot:
      return key || (chip.rhythm_keys & kHiHatKey);
    case kTomTomSlot:
      return key || (chip.rhythm_keys & kTomTomKey);
    case kSnareDrumSlot:
      return key || (chip.rhythm_keys & kSnareDrumKey);
    default:
      return key || (chip.rhythm_keys & kTopCymbalKey);
  }
}

// Silent outputs: 0 everywhere for waveforms 1, 2, 3 and 5; -1 where phase bit 9 is set for 0, 6
// and 7; for 4 where bits 9..8 are 01.
bool SilentOutputIsZero(int waveform) {
  return waveform == 1 || waveform == 2 || waveform == 3 || waveform == 5;
}
bool SilentOutputFollowsBit9(int waveform) {
  return waveform == 0 || waveform == 6 || waveform == 7;
}

// A slot whose phase input is its phase plus `heard` (another slot's outputs of the same samples)
// or its phase alone.
template <bool kModulated>
void RunSlotOutputs(const Tables& tables, int waveform_index, const SlotSignals& in,
                    const int16_t* heard, size_t count, int16_t* out) {
  const uint16_t* phase = in.phase;
  if (in.silent) {
    if (SilentOutputIsZero(waveform_index)) {
      std::fill(out, out + count, int16_t{0});
      return;
    }
    const int16_t* silent = tables.silent_output[waveform_index].data();
    for (size_t i = 0; i < count; ++i) {
      out[i] = silent[static_cast<uint32_t>(phase[i] + (kModulated ? heard[i] : 0)) & 1023];
    }
    return;
  }
  const uint16_t* waveform = tables.waveform[waveform_index].data();
  const uint16_t* attenuation = in.attenuation_log;
#if defined(__SSE2__)
  if constexpr (kModulated) {
    // The phase inputs eight at a time first (whole groups: the signals and the history have
    // room), so the sample loop is the two lookups alone.
    alignas(16) uint16_t input[kPaddedBlockSamples];
    const __m128i mask = _mm_set1_epi16(1023);
    for (size_t group = 0; group < count; group += kSampleGroup) {
      const __m128i phases = _mm_loadu_si128(reinterpret_cast<const __m128i*>(phase + group));
      const __m128i heards = _mm_loadu_si128(reinterpret_cast<const __m128i*>(heard + group));
      _mm_store_si128(reinterpret_cast<__m128i*>(input + group),
                      _mm_and_si128(_mm_add_epi16(phases, heards), mask));
    }
    const int16_t* output = tables.operator_output.data();
    for (size_t i = 0; i < count; ++i) out[i] = output[waveform[input[i]] + attenuation[i]];
    return;
  }
#endif
  for (size_t i = 0; i < count; ++i) {
    out[i] = static_cast<int16_t>(
        OperatorOutput(tables, waveform, phase[i] + (kModulated ? heard[i] : 0), attenuation[i]));
  }
}

// A silent slot with feedback whose silent output RunModulators does not cover (waveform 4).
void RunSilentFeedbackSlot(const Tables& tables, int waveform_index, uint32_t feedback,
                           const SlotSignals& in, size_t count, int16_t* history) {
  const int16_t* silent = tables.silent_output[waveform_index].data();
  for (size_t i = 0; i < count; ++i) {
    const int self = feedback == 0 ? 0 : (history[i] + history[i + 1]) >> (9 - feedback);
    history[i + 2] = silent[static_cast<uint32_t>(in.phase[i] + self) & 1023];
  }
}

// `count + 1` values from `from` added into `into`, as 32-bit sums.
void AddOutputs(const int16_t* from, size_t count, int32_t* into) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= count; i += 8) {
    const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(values, values), 16);
    const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(values, values), 16);
    __m128i* low_at = reinterpret_cast<__m128i*>(into + i);
    __m128i* high_at = reinterpret_cast<__m128i*>(into + i + 4);
    _mm_storeu_si128(low_at, _mm_add_epi32(_mm_loadu_si128(low_at), low));
    _mm_storeu_si128(high_at, _mm_add_epi32(_mm_loadu_si128(high_at), high));
  }
#endif
  for (; i < count; ++i) into[i] += from[i];
}

// Slots by when the latches take them: 0..14 in their own sample for A and C; 15..32 a sample
// late for A and C; 33..35 a sample late for all four.
int LatchClassOfSlot(int slot) {
  return slot < 15 ? 0 : slot < 33 ? 1 : 2;
}

// The mix: slots that go to the same outputs with the same weights share sums, one per latch
// class; sums[j] holds sample j - 1 (j = 0: the sample before the block).
struct MixGroup {
  uint8_t weight[4];  // per output A..D
  int32_t sums[3][kBlockSamples + 1];
};

constexpr int kMaxMixGroups = 8;

// into[i] += weight x (a[i] + b[i] + c[i]), eight at a time for the usual weights 1 and 2.
void AddWeighted(const int32_t* a, const int32_t* b, const int32_t* c, int weight, size_t count,
                 int32_t* into) {
  size_t i = 0;
#if defined(__SSE2__)
  if (weight <= 2) {
    for (; i + 4 <= count; i += 4) {
      __m128i sum = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
      sum = _mm_add_epi32(sum, _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i)));
      if (weight == 2) sum = _mm_add_epi32(sum, sum);
      __m128i* at = reinterpret_cast<__m128i*>(into + i);
      _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), sum));
    }
  }
#endif
  for (; i < count; ++i) into[i] += weight * (a[i] + b[i] + c[i]);
}

// The mix of outputs 0 .. output_count - 1 into `result`; the ones after only for the last
// sample, into `last_sample` (what the next block emits first).
void Mix(const Chip& chip, const OutputHistory* outputs, size_t count, int output_count,
         int32_t (*result)[kBlockSamples], int32_t* last_sample) {
  // Each slot's weight on each output, from the channels' terms and pan bits.
  uint8_t weight[kYmf262SlotCount][4] = {};
  for (const Channel& channel : chip.channels) {
    if (channel.pan == 0) continue;
    for (int t = 0; t < channel.term_count; ++t) {
      for (int output = 0; output < 4; ++output) {
        if ((channel.pan >> output) & 1) {
          weight[channel.term_slots[t]][output] =
              static_cast<uint8_t>(weight[channel.term_slots[t]][output] + channel.term_weight);
        }
      }
    }
  }
  static thread_local MixGroup groups[kMaxMixGroups];
  int group_count = 0;
  for (int slot = 0; slot < kYmf262SlotCount; ++slot) {
    uint32_t key;
    std::memcpy(&key, weight[slot], sizeof key);
    if (key == 0) continue;
    int g = 0;
    while (g < group_count && std::memcmp(groups[g].weight, weight[slot], 4) != 0) ++g;
    if (g == group_count) {
      if (group_count == kMaxMixGroups) {
        // More patterns than groups (never with sensible pan bits): fold the rest in the last.
        g = kMaxMixGroups - 1;
      } else {
        MixGroup& fresh = groups[group_count++];
        std::memcpy(fresh.weight, weight[slot], 4);
        for (auto& sum : fresh.sums) std::fill(sum, sum + count + 1, 0);
      }
    }
    if (std::memcmp(groups[g].weight, weight[slot], 4) != 0) {
      // The folded case: add this slot straight into the results instead.
      const int cls = LatchClassOfSlot(slot);
      for (int output = 0; output < 4; ++output) {
        const int w = weight[slot][output];
        if (w == 0) continue;
        const bool late = output % 2 == 0 ? cls >= 1 : cls == 2;
        const int16_t* values = outputs[slot].value + (late ? 1 : 2);
        if (output < output_count) {
          for (size_t i = 0; i < count; ++i) result[output][i] += w * values[i];
        } else {
          last_sample[output] += w * values[count - 1];
        }
      }
      continue;
    }
    AddOutputs(outputs[slot].value + 1, count + 1, groups[g].sums[LatchClassOfSlot(slot)]);
  }
  for (int g = 0; g < group_count; ++g) {
    const MixGroup& group = groups[g];
    for (int output = 0; output < 4; ++output) {
      const int w = group.weight[output];
      if (w == 0) continue;
      const int32_t* now = group.sums[0] + 1;
      // A and C take class 1 a sample late; B and D only class 2.
      const int32_t* middle = group.sums[1] + (output % 2 == 0 ? 0 : 1);
      const int32_t* last = group.sums[2];
      if (output < output_count) {
        AddWeighted(now, middle, last, w, count, result[output]);
      } else {
        const size_t i = count - 1;
        last_sample[output] += w * (now[i] + middle[i] + last[i]);
      }
    }
  }
}

int16_t Saturate(int32_t sum) {
  return static_cast<int16_t>(std::clamp(sum, -32768, 32767));
}

void SaturateInto(const int32_t* sums, size_t count, int16_t* out) {
  size_t i = 0;
#if defined(__SSE2__)
  // The signed saturating pack is exactly that clamp.
  for (; i + 8 <= count; i += 8) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(low, high));
  }
#endif
  for (; i < count; ++i) out[i] = Saturate(sums[i]);
}

// Frames of `outputs` values from the outputs' rows.
void Interleave(const int16_t (*rows)[kBlockSamples + 1], size_t count, int outputs, int16_t* out) {
  if (outputs == 1) {
    std::memcpy(out, rows[0], count * sizeof(int16_t));
    return;
  }
  size_t i = 0;
#if defined(__SSE2__)
  if (outputs == 2) {
    for (; i + 8 <= count; i += 8) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[0] + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[1] + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi16(a, b));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 8), _mm_unpackhi_epi16(a, b));
    }
  }
#endif
  for (; i < count; ++i) {
    for (int k = 0; k < outputs; ++k) out[outputs * i + k] = rows[k][i];
  }
}

void GenerateBlock(Chip& chip, const Tables& tables, size_t count, int16_t* out, int outputs) {
  BlockGlobals globals;
  globals.count = count;
  AdvanceGlobals(chip, tables, globals);

  static thread_local SlotSignals signals[kYmf262SlotCount];
  static thread_local OutputHistory history[kYmf262SlotCount];
  auto& ops = chip.operators;
  for (int slot = 0; slot < kYmf262SlotCount; ++slot) {
    RunSlotSignals(ops[slot], KeyOfSlot(chip, slot), IsNoisePercussion(chip, slot), globals,
                   signals[slot]);
    history[slot].LoadFrom(ops[slot]);
  }

  // The slots that take their own feedback, side by side: at most nine a run, split evenly, as
  // a run of one or two leaves the processor idle between its chains' steps.
  ModulatorLane lanes[kYmf262SlotCount];
  int lane_count = 0;
  for (int slot = 0; slot < kYmf262SlotCount; ++slot) {
    const Operator& op = ops[slot];
    if (op.modulation != kFeedbackInput || IsNoisePercussion(chip, slot)) continue;
    const uint32_t feedback = chip.channels[ChannelOfAnySlot(slot)].feedback;
    if (signals[slot].silent && !SilentOutputIsZero(op.waveform) &&
        !SilentOutputFollowsBit9(op.waveform)) {
      RunSilentFeedbackSlot(tables, op.waveform, feedback, signals[slot], count,
                            history[slot].value);
      continue;
    }
    ModulatorLane& lane = lanes[lane_count++];
    lane = MakeModulatorLane(chip, tables, op, feedback, &signals[slot], &history[slot]);
    lane.sine = SilentOutputFollowsBit9(op.waveform);
  }
  const int runs = (lane_count + kChannelCount - 1) / kChannelCount;
  for (int run = 0, first = 0; run < runs; ++run) {
    const int end = lane_count * (run + 1) / runs;
    RunModulators(tables, lanes + first, end - first, count);
    first = end;
  }

  if (chip.rhythm_mode) {
    OutputHistory percussion[4];
    RunNoisePercussionOutputs(chip, tables, signals[kHiHatSlot], signals[kTomTomSlot],
                              signals[kSnareDrumSlot], signals[kTopCymbalSlot], count, percussion);
    history[kHiHatSlot] = percussion[0];
    history[kTomTomSlot] = percussion[1];
    history[kSnareDrumSlot] = percussion[2];
    history[kTopCymbalSlot] = percussion[3];
  } else {
    chip.hihat_bits = CaptureHiHatBits(signals[kHiHatSlot].phase[count - 1]);
    const auto& jumps = tables.noise_jump[0];  // 36 clocks a sample
    for (int level = 0; level < 9; ++level) {
      if ((count >> level) & 1) chip.noise = ApplyNoiseJump(jumps[level], chip.noise);
    }
  }

  for (int slot = 0; slot < kYmf262SlotCount; ++slot) {
    const Operator& op = ops[slot];
    if (op.modulation == kFeedbackInput || IsNoisePercussion(chip, slot)) continue;
    int16_t* own = history[slot].value + 2;
    if (op.modulation == kNoModulation) {
      RunSlotOutputs<false>(tables, op.waveform, signals[slot], nullptr, count, own);
    } else {
      RunSlotOutputs<true>(tables, op.waveform, signals[slot], history[op.modulation].value + 2,
                           count, own);
    }
  }
  for (int slot = 0; slot < kYmf262SlotCount; ++slot) history[slot].StoreTo(ops[slot], count);

  // A and B always (B's last sample is emitted next), C and D only when asked for (D's last
  // sample all the same).
  const int summed = outputs == 4 ? 4 : 2;
  int32_t sums[4][kBlockSamples];
  for (int output = 0; output < summed; ++output) std::fill(sums[output], sums[output] + count, 0);
  int32_t last_sample[4] = {};
  Mix(chip, history, count, summed, sums, last_sample);
  // B and D: formed in sample i, emitted in sample i + 1.
  int16_t saturated[4][kBlockSamples + 1];
  saturated[1][0] = chip.formed_b;
  saturated[3][0] = chip.formed_d;
  for (int output = 0; output < summed; ++output) {
    SaturateInto(sums[output], count, saturated[output] + output % 2);
  }
  chip.formed_b = saturated[1][count];
  chip.formed_d = summed == 4 ? saturated[3][count] : Saturate(last_sample[3]);
  Interleave(saturated, count, outputs, out);
}

}  // namespace

void GenerateYmf262(Chip& chip, int16_t* out, size_t count, int outputs) {
  const Tables& tables = GetTables();
  while (count > 0) {
    const size_t n = std::min(count, kBlockSamples);
    GenerateBlock(chip, tables, n, out, outputs);
    out += n * static_cast<size_t>(outputs);
    count -= n;
  }
}

}  // namespace opl2
