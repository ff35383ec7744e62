// Carriers: each reads its modulator's finished outputs and adds its channel's output to the sum,
// one by one or, the loud phase-modulated ones, all together.
#include "opl2/two_operator.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace opl2 {

namespace {

template <bool kModulated, bool kAddHeard, int kWeight>
void RunLoudCarrierAs(const Tables& tables, const CarrierJob& job, size_t count, int32_t* sum) {
  const uint16_t* waveform = job.waveform;
  const uint16_t* phase = job.signals->phase;
  const uint16_t* attenuation = job.signals->attenuation_log;
  const int16_t* heard = job.heard;
  // Nothing reads a carrier's own outputs but its last two, kept as the operator's history.
  int previous = job.op->output_1;
  int before_previous = job.op->output_2;
  for (size_t i = 0; i < count; ++i) {
    const int modulation = kModulated ? heard[i] : 0;
    const int output = OperatorOutput(tables, waveform, phase[i] + modulation, attenuation[i]);
    before_previous = previous;
    previous = output;
    sum[i] += kWeight * (kAddHeard ? output + heard[i] : output);
  }
  job.op->output_2 = static_cast<int16_t>(before_previous);
  job.op->output_1 = static_cast<int16_t>(previous);
}

// A silent carrier outputs 0, or -1 where a sine's phase input is in its negative half, so eight
// samples are formed at once. The tail, and the last two outputs, go one by one.
template <bool kModulated, bool kAddHeard, int kWeight>
void RunSilentCarrierAs(const CarrierJob& job, size_t count, int32_t* sum) {
  const uint16_t* phase = job.signals->phase;
  const int16_t* heard = job.heard;
  const auto output_at = [&](size_t i) {
    const int modulation = kModulated ? heard[i] : 0;
    return job.silent_output[static_cast<uint32_t>(phase[i] + modulation) & 1023];
  };
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i sine_mask = _mm_set1_epi16(job.sine ? -1 : 0);
  for (; i + kSampleGroup <= count; i += kSampleGroup) {
    const __m128i phases = _mm_loadu_si128(reinterpret_cast<const __m128i*>(phase + i));
    const __m128i heards = _mm_loadu_si128(reinterpret_cast<const __m128i*>(heard + i));
    // Bit 9 of the 16-bit sum is bit 9 of the phase input, masked to ten bits: moved to the top
    // and shifted down arithmetically, it is the output, 0 or -1.
    const __m128i input = kModulated ? _mm_add_epi16(phases, heards) : phases;
    const __m128i output =
        _mm_and_si128(_mm_srai_epi16(_mm_slli_epi16(input, 15 - 9), 15), sine_mask);
    __m128i added = kAddHeard ? _mm_add_epi16(output, heards) : output;
    if (kWeight == 2) added = _mm_add_epi16(added, added);
    // Sign-extended to 32 bits: each 16-bit value into the top half, then shifted down. Values of
    // 0 or -1 need no shift.
    constexpr bool kZeroOrMinusOne = !kAddHeard && kWeight == 1;
    const __m128i low_pairs = _mm_unpacklo_epi16(added, added);
    const __m128i high_pairs = _mm_unpackhi_epi16(added, added);
    const __m128i low = kZeroOrMinusOne ? low_pairs : _mm_srai_epi32(low_pairs, 16);
    const __m128i high = kZeroOrMinusOne ? high_pairs : _mm_srai_epi32(high_pairs, 16);
    __m128i* sum_low = reinterpret_cast<__m128i*>(sum + i);
    __m128i* sum_high = reinterpret_cast<__m128i*>(sum + i + 4);
    _mm_storeu_si128(sum_low, _mm_add_epi32(_mm_loadu_si128(sum_low), low));
    _mm_storeu_si128(sum_high, _mm_add_epi32(_mm_loadu_si128(sum_high), high));
  }
#endif
  for (; i < count; ++i) {
    const int output = output_at(i);
    sum[i] += kWeight * (kAddHeard ? output + heard[i] : output);
  }
  job.op->output_2 = count >= 2 ? output_at(count - 2) : job.op->output_1;
  job.op->output_1 = output_at(count - 1);
}

template <bool kSilent, bool kModulated, bool kAddHeard, int kWeight>
void RunCarrierAs(const Tables& tables, const CarrierJob& job, size_t count, int32_t* sum) {
  if constexpr (kSilent) {
    RunSilentCarrierAs<kModulated, kAddHeard, kWeight>(job, count, sum);
  } else {
    RunLoudCarrierAs<kModulated, kAddHeard, kWeight>(tables, job, count, sum);
  }
}

template <bool kSilent>
void RunCarrierOfKind(const Tables& tables, const CarrierJob& job, size_t count, int32_t* sum) {
  if (job.percussion) {
    if (job.modulated) {
      RunCarrierAs<kSilent, true, false, 2>(tables, job, count, sum);
    } else {
      RunCarrierAs<kSilent, false, false, 2>(tables, job, count, sum);
    }
  } else if (job.modulated) {
    RunCarrierAs<kSilent, true, false, 1>(tables, job, count, sum);
  } else if (job.add_heard) {
    RunCarrierAs<kSilent, false, true, 1>(tables, job, count, sum);
  } else {
    RunCarrierAs<kSilent, false, false, 1>(tables, job, count, sum);
  }
}

// The inputs of carriers that run together, lane by lane at fixed distances, so that the sample
// loop needs no pointer per lane: each sample's waveform table entry (the waveform's table number
// x 1024 plus the 10-bit phase input) and its attenuation.
// A lane with a delay holds sample i's inputs at i + 1 (the lane's output of sample i joins the
// sum of sample i + 1), so it has room for one more.
struct CarrierLanes {
  uint16_t waveform_entry[kChannelCount][kPaddedBlockSamples + 1];
  uint16_t attenuation_log[kChannelCount][kPaddedBlockSamples + 1];
};

// An entry that outputs 0 at any attenuation: the half-sine's silent half.
constexpr uint16_t kZeroOutputEntry = 1024 + 512;

// Whole groups, up to the padding of the signals and the modulator's history.
void FillCarrierLane(const Tables& tables, const CarrierJob& job, size_t count, int k,
                     CarrierLanes& lanes) {
  const uint16_t* phase = job.signals->phase;
  const int16_t* heard = job.heard;
  const uint16_t table_start = static_cast<uint16_t>(job.waveform - tables.waveform[0].data());
  uint16_t* entry = lanes.waveform_entry[k] + job.delay;
  uint16_t* attenuation = lanes.attenuation_log[k] + job.delay;
  for (size_t group = 0; group < count; group += kSampleGroup) {
    for (size_t j = 0; j < kSampleGroup; ++j) {
      const size_t i = group + j;
      entry[i] = static_cast<uint16_t>(((phase[i] + static_cast<uint16_t>(heard[i])) & 1023) +
                                       table_start);
      attenuation[i] = job.signals->attenuation_log[i];
    }
  }
  if (job.delay != 0) {
    // The output from before the block is in the sum already.
    lanes.waveform_entry[k][0] = kZeroOutputEntry;
    lanes.attenuation_log[k][0] = 0;
  }
}

template <int kCount>
void RunLoudCarriersAs(const Tables& tables, const CarrierLanes& lanes, size_t count,
                       int32_t* sum) {
  // The waveform tables lie end to end, so an entry (table number x 1024 + phase input)
  // indexes them from the first one's start.
  static_assert(sizeof(Tables::waveform) == kWaveformCount * 1024 * sizeof(uint16_t));
  const uint16_t* const waveforms = tables.waveform[0].data();
  // The modulators' table: one table fewer in the cache, and unsigned indices. The biases come
  // off once per sample.
  const uint16_t* const output_table = tables.biased_output.data();
  constexpr uint32_t kBiases = kCount * kOutputBias;
  for (size_t i = 0; i < count; ++i) {
    uint32_t total = static_cast<uint32_t>(sum[i]) - kBiases;
#pragma GCC unroll 9
    for (int k = 0; k < kCount; ++k) {
      const uint32_t entry = waveforms[lanes.waveform_entry[k][i]];
      total += output_table[entry + lanes.attenuation_log[k][i]];
    }
    sum[i] = static_cast<int32_t>(total);
  }
}

template <int kCount>
void RunLoudCarriersIfCount(int job_count, const Tables& tables, const CarrierLanes& lanes,
                            size_t count, int32_t* sum) {
  if constexpr (kCount > 0) {
    if (job_count == kCount) {
      RunLoudCarriersAs<kCount>(tables, lanes, count, sum);
    } else {
      RunLoudCarriersIfCount<kCount - 1>(job_count, tables, lanes, count, sum);
    }
  }
}

}  // namespace

void RunLoudCarriers(const Tables& tables, const CarrierJob* jobs, int job_count, size_t count,
                     int32_t* sum) {
  CarrierLanes lanes;
  for (int k = 0; k < job_count; ++k) FillCarrierLane(tables, jobs[k], count, k, lanes);
  RunLoudCarriersIfCount<kChannelCount>(job_count, tables, lanes, count, sum);
  // Nothing reads a carrier's own outputs but its last two, kept as the operator's history.
  for (int k = 0; k < job_count; ++k) {
    const CarrierJob& job = jobs[k];
    const auto output_at = [&](size_t i) {
      return OperatorOutput(tables, job.waveform, job.signals->phase[i] + job.heard[i],
                            job.signals->attenuation_log[i]);
    };
    Operator& op = *jobs[k].op;
    op.output_2 = count >= 2 ? output_at(count - 2) : op.output_1;
    op.output_1 = output_at(count - 1);
    // A delayed lane's last output joins the sample after the block.
    if (job.delay != 0) sum[count] += op.output_1;
  }
}

void RunCarrier(const Tables& tables, const CarrierJob& job, size_t count, int32_t* sum) {
  if (job.silent) {
    RunCarrierOfKind<true>(tables, job, count, sum + job.delay);
  } else {
    RunCarrierOfKind<false>(tables, job, count, sum + job.delay);
  }
}

void RemoveOffCarrierOutputs(const CarrierJob& job, size_t count, int32_t* sum) {
  const SlotSignals& signals = *job.signals;
  if (!signals.any_off || !job.sine) return;  // other waveforms output 0 when off
  const int weight = job.percussion ? 2 : 1;
  for (size_t word = 0; word * 64 < count; ++word) {
    for (uint64_t bits = signals.off[word]; bits != 0; bits &= bits - 1) {
      const size_t i = word * 64 + static_cast<size_t>(std::countr_zero(bits));
      const int modulation = job.modulated ? job.heard[i] : 0;
      sum[i + job.delay] -=
          weight * job.silent_output[static_cast<uint32_t>(signals.phase[i] + modulation) & 1023];
    }
  }
}

void AddModulatorOutputs(const int16_t* heard, const SlotSignals& modulator, size_t count,
                         int32_t* sum) {
  if (modulator.all_off) return;
  for (size_t i = 0; i < count; ++i) sum[i] += heard[i];
  if (!modulator.any_off) return;
  for (size_t word = 0; word * 64 < count; ++word) {
    for (uint64_t bits = modulator.off[word]; bits != 0; bits &= bits - 1) {
      sum[word * 64 + static_cast<size_t>(std::countr_zero(bits))] -=
          heard[word * 64 + static_cast<size_t>(std::countr_zero(bits))];
    }
  }
}

}  // namespace opl2
