// Modulators over a block. A modulator with feedback hears its own last two outputs, so each
// sample waits for the one before: a chain of two table lookups per sample. Loud modulators run
// side by side, so that the chains of several channels overlap in the processor. Silent ones
// (every attenuation at kSilentExponent) output 0 or -1 by their phase alone and take a straight
// path.
#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "opl2/two_operator.h"

namespace opl2 {

namespace {

// Feedback: the sum of the last two outputs, scaled down by 9 - FB, added to the phase.
[[gnu::always_inline]] inline int SelfModulation(const ModulatorLane& lane, int before_previous,
                                                 int previous) {
  return ((before_previous + previous) >> lane.feedback_shift) & lane.feedback_mask;
}

// Keeps `pointer` as the compiler has it here, so that an index added later goes into the load's
// address instead of being added to the index first (which would put the add on a feedback chain).
template <typename T>
[[gnu::always_inline]] inline T* AsLoadBase(T* pointer) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__aarch64__))
  asm("" : "+r"(pointer));
#endif
  return pointer;
}

// Keeps `value` as the compiler has it here, so that a constant added into it is not folded into a
// later add on a feedback chain (a three-part address add takes a cycle more than a plain add).
[[gnu::always_inline]] inline uint32_t KeptInRegister(uint32_t value) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__aarch64__))
  asm("" : "+r"(value));
#endif
  return value;
}

using SampleLanes = uint16_t __attribute__((vector_size(16)));
static_assert(sizeof(SampleLanes) == kSampleGroup * sizeof(uint16_t));

// What the feedback chains of kCount lanes read and write, lane by lane at fixed distances, so
// that the sample loop needs one pointer for all lanes: the offset of each sample's phase in the
// wrapped waveform tables, its attenuation, and the biased outputs (the two from before the block
// first).
template <int kCount>
struct FeedbackLanes {
  uint16_t waveform_entry[kCount][kPaddedBlockSamples];
  uint16_t attenuation_log[kCount][kPaddedBlockSamples];
  uint16_t biased_output[kCount][kPaddedBlockSamples + 2];
};

// Adds `offset` to `count` values (rounded up to whole groups) of `in`, into `out`.
inline void AddToGroups(const uint16_t* in, uint16_t offset, size_t count, uint16_t* out) {
  for (size_t group = 0; group < count; group += kSampleGroup) {
    SampleLanes lanes;
    std::memcpy(&lanes, in + group, sizeof lanes);
    lanes += offset;
    std::memcpy(out + group, &lanes, sizeof lanes);
  }
}

// Every lane has feedback, so each lane's chain is: add the last two outputs, shift, look up the
// waveform at that offset from this sample's phase, look up the output at that offset from this
// sample's attenuation. The phase and attenuation only move the tables' bases, off the chain, and
// the wrapped waveform tables make the phase's mask unneeded. The outputs on the chain are biased
// (Tables::biased_output), so the index needs no sign extension, and they are stored biased: the
// waveform entry takes the bias of the self-modulation off, and the history gets the unbiased
// outputs after the loop, eight at a time. Only the last output is carried in a variable: the one
// before is read back, which the previous sample's store reached long before.
template <int kCount>
void RunFeedbackModulators(const Tables& tables, const ModulatorLane* lanes, size_t count) {
  FeedbackLanes<kCount> data;
  uint32_t shift[kCount];
  uint32_t previous[kCount];
  const uint16_t* const wrapped_tables = tables.waveform_wrapped[0].data();
  for (int k = 0; k < kCount; ++k) {
    shift[k] = lanes[k].feedback_shift;
    // At least kWrappedBefore - 2 x kOutputBias >> 2 = 0, and far below 2^16.
    const auto offset = static_cast<uint16_t>((lanes[k].waveform_wrapped - wrapped_tables) -
                                              ((2 * kOutputBias) >> shift[k]));
    AddToGroups(lanes[k].signals->phase, offset, count, data.waveform_entry[k]);
    // Whole groups, as far as the block goes: short blocks are common where writes are dense.
    std::memcpy(data.attenuation_log[k], lanes[k].signals->attenuation_log,
                (count + kSampleGroup - 1) / kSampleGroup * kSampleGroup * sizeof(uint16_t));
    const int16_t* history = lanes[k].outputs->value;
    data.biased_output[k][0] = static_cast<uint16_t>(history[0] + static_cast<int>(kOutputBias));
    data.biased_output[k][1] = static_cast<uint16_t>(history[1] + static_cast<int>(kOutputBias));
    previous[k] = data.biased_output[k][1];
  }
  const uint16_t* const output_table = tables.biased_output.data();
  constexpr size_t kEntry = 0;
  constexpr size_t kAttenuation = offsetof(FeedbackLanes<kCount>, attenuation_log) / 2;
  constexpr size_t kOutput = offsetof(FeedbackLanes<kCount>, biased_output) / 2;
  constexpr size_t kEntryRow = kPaddedBlockSamples;
  constexpr size_t kOutputRow = kPaddedBlockSamples + 2;
  uint16_t* const first = reinterpret_cast<uint16_t*>(&data);
  for (size_t i = 0; i < count; ++i) {
    // Hidden from the compiler, so that the output before the last is read back from where the
    // sample before last stored it, and not carried in (too few) registers.
    uint16_t* const at = AsLoadBase(first + i);
#pragma GCC unroll 9
    for (int k = 0; k < kCount; ++k) {
      const uint32_t self_modulation = (at[kOutput + k * kOutputRow] + previous[k]) >> shift[k];
      const uint16_t* waveform_here = AsLoadBase(wrapped_tables + at[kEntry + k * kEntryRow]);
      const char* output_here = AsLoadBase(
          reinterpret_cast<const char*>(output_table + at[kAttenuation + k * kEntryRow]));
      uint16_t output;
      std::memcpy(&output, output_here + waveform_here[self_modulation], sizeof output);
      at[kOutput + k * kOutputRow + 2] = output;
      previous[k] = output;
    }
  }
  // Adding 2^16 - kOutputBias in 16-bit lanes takes the bias off and leaves the signed output.
  constexpr auto kUnbias = static_cast<uint16_t>(0x10000 - kOutputBias);
  for (int k = 0; k < kCount; ++k) {
    AddToGroups(data.biased_output[k] + 2, kUnbias, count,
                reinterpret_cast<uint16_t*>(lanes[k].outputs->value + 2));
  }
}

// A few chains leave the processor idle between their steps, so copying the inputs into lanes
// costs more than the pointers it saves: each lane reads its signals and writes its history in
// place. Only the last output is carried in a variable: the one before is read back from the
// history (unbiased, so the bias goes back on, off the chain).
template <int kCount>
void RunFewFeedbackModulators(const Tables& tables, const ModulatorLane* lanes, size_t count) {
  uint32_t shift[kCount];
  const uint16_t* waveform[kCount];
  const uint16_t* phase[kCount];
  const uint16_t* attenuation[kCount];
  int16_t* history[kCount];
  uint32_t previous[kCount];
  for (int k = 0; k < kCount; ++k) {
    shift[k] = lanes[k].feedback_shift;
    waveform[k] = lanes[k].waveform_wrapped - ((2 * kOutputBias) >> shift[k]);
    phase[k] = lanes[k].signals->phase;
    attenuation[k] = lanes[k].signals->attenuation_log;
    history[k] = lanes[k].outputs->value;
    previous[k] = static_cast<uint32_t>(history[k][1] + static_cast<int>(kOutputBias));
  }
  const uint16_t* const output_table = tables.biased_output.data();
  for (size_t i = 0; i < count; ++i) {
#pragma GCC unroll 3
    for (int k = 0; k < kCount; ++k) {
      const uint32_t before_previous =
          KeptInRegister(static_cast<uint32_t>(history[k][i] + static_cast<int>(kOutputBias)));
      const uint32_t self_modulation = (before_previous + previous[k]) >> shift[k];
      const uint16_t* waveform_here = AsLoadBase(waveform[k] + phase[k][i]);
      const char* output_here =
          AsLoadBase(reinterpret_cast<const char*>(output_table + attenuation[k][i]));
      uint16_t output;
      std::memcpy(&output, output_here + waveform_here[self_modulation], sizeof output);
      history[k][i + 2] =
          static_cast<int16_t>(static_cast<int>(output) - static_cast<int>(kOutputBias));
      previous[k] = output;
    }
  }
}

// Without feedback a modulator's samples do not wait for each other.
void RunPlainModulator(const Tables& tables, const ModulatorLane& lane, size_t count) {
  const uint16_t* phase = lane.signals->phase;
  const uint16_t* attenuation = lane.signals->attenuation_log;
  int16_t* history = lane.outputs->value;
  for (size_t i = 0; i < count; ++i) {
    history[i + 2] =
        static_cast<int16_t>(OperatorOutput(tables, lane.waveform, phase[i], attenuation[i]));
  }
}

#if !defined(__SSE2__)
// The output at a phase input p (0..1023 after masking), for a silent sine: -1 in the negative
// half (Tables::silent_output).
inline int16_t SilentSineOutput(uint32_t p) {
  return static_cast<int16_t>(-static_cast<int>((p >> 9) & 1));
}
#endif

// From the third sample on, a silent modulator hears only its own outputs, 0 or -1, so its
// self-modulation is 0 or -1 too. Taking one off the phase changes the sine's half only where the
// phase's low nine bits are all 0, so elsewhere the output is read off the phase alone, eight
// samples at a time, and those few samples are redone in order with the feedback they hear.
// Other waveforms output 0 everywhere when silent.
void RunSilentModulator(const ModulatorLane& lane, size_t count) {
  const uint16_t* phase = lane.signals->phase;
  int16_t* history = lane.outputs->value;  // history[i + 2] is sample i's output
  const auto full_output = [&](size_t i) {
    const uint32_t input =
        phase[i] + static_cast<uint32_t>(SelfModulation(lane, history[i], history[i + 1]));
    return lane.silent_output[input & 1023];
  };
  // The first two samples may hear outputs from before the block, loud ones too.
  const size_t head = std::min<size_t>(count, 2);
  for (size_t i = 0; i < head; ++i) history[i + 2] = full_output(i);
  if (!lane.sine) {
    if (count > head) std::fill(history + 2 + head, history + 2 + count, int16_t{0});
    return;
  }
  const bool feedback = lane.feedback_mask != 0;
  for (size_t group = head; group < count; group += kSampleGroup) {
    uint32_t sensitive = 0;  // bit j: sample group + j is one to redo
#if defined(__SSE2__)
    const __m128i phases = _mm_loadu_si128(reinterpret_cast<const __m128i*>(phase + group));
    // Bit 9 moved to the top and shifted down arithmetically: -1 in the negative half, else 0.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(history + 2 + group),
                     _mm_srai_epi16(_mm_slli_epi16(phases, 15 - 9), 15));
    if (feedback) {
      const __m128i low_bits = _mm_and_si128(phases, _mm_set1_epi16(511));
      const __m128i at_edge = _mm_cmpeq_epi16(low_bits, _mm_setzero_si128());
      // Packed to bytes, one mask bit per sample.
      sensitive =
          static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(at_edge, _mm_setzero_si128())));
    }
#else
    for (uint32_t j = 0; j < kSampleGroup; ++j) {
      history[2 + group + j] = SilentSineOutput(phase[group + j]);
      if (feedback && (phase[group + j] & 511) == 0) sensitive |= 1u << j;
    }
#endif
    while (sensitive != 0) {
      const size_t i = group + static_cast<size_t>(__builtin_ctz(sensitive));
      sensitive &= sensitive - 1;
      if (i < count) history[i + 2] = full_output(i);
    }
  }
}

// Up to this many chains run with RunFewFeedbackModulators (measured: two is slower, four no
// faster).
constexpr int kFewChains = 3;

template <int kCount>
void RunFeedbackModulatorsIfCount(int lane_count, const Tables& tables, const ModulatorLane* lanes,
                                  size_t count) {
  if constexpr (kCount > 0) {
    if (lane_count == kCount) {
      if constexpr (kCount <= kFewChains) {
        RunFewFeedbackModulators<kCount>(tables, lanes, count);
      } else {
        RunFeedbackModulators<kCount>(tables, lanes, count);
      }
    } else {
      RunFeedbackModulatorsIfCount<kCount - 1>(lane_count, tables, lanes, count);
    }
  }
}

}  // namespace

void RunModulators(const Tables& tables, const ModulatorLane* lanes, int lane_count, size_t count) {
  ModulatorLane with_feedback[kChannelCount];
  int feedback_count = 0;
  for (int k = 0; k < lane_count; ++k) {
    if (lanes[k].signals->silent) {
      RunSilentModulator(lanes[k], count);
    } else if (lanes[k].feedback_mask == 0) {
      RunPlainModulator(tables, lanes[k], count);
    } else {
      with_feedback[feedback_count++] = lanes[k];
    }
  }
  RunFeedbackModulatorsIfCount<kChannelCount>(feedback_count, tables, with_feedback, count);
}

}  // namespace opl2
