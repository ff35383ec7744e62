#include "host/window/sample_ring.h"

#include <algorithm>

namespace host::window {

SampleRing::SampleRing(size_t capacity_samples) : buffer_(capacity_samples) {}

size_t SampleRing::Write(const int16_t* samples, size_t count) {
  const uint64_t w = written_.load(std::memory_order_relaxed);
  const uint64_t r = read_.load(std::memory_order_acquire);
  const size_t n = std::min(count, buffer_.size() - static_cast<size_t>(w - r));
  for (size_t i = 0; i < n; ++i) buffer_[(w + i) % buffer_.size()] = samples[i];
  written_.store(w + n, std::memory_order_release);
  return n;
}

size_t SampleRing::Read(int16_t* out, size_t count) {
  const uint64_t r = read_.load(std::memory_order_relaxed);
  const uint64_t w = written_.load(std::memory_order_acquire);
  const size_t n = std::min(count, static_cast<size_t>(w - r));
  for (size_t i = 0; i < n; ++i) out[i] = buffer_[(r + i) % buffer_.size()];
  read_.store(r + n, std::memory_order_release);
  return n;
}

size_t SampleRing::Skip(size_t count) {
  const uint64_t r = read_.load(std::memory_order_relaxed);
  const uint64_t w = written_.load(std::memory_order_acquire);
  const size_t n = std::min(count, static_cast<size_t>(w - r));
  read_.store(r + n, std::memory_order_release);
  return n;
}

size_t SampleRing::Size() const {
  return static_cast<size_t>(written_.load(std::memory_order_acquire) -
                             read_.load(std::memory_order_acquire));
}

}  // namespace host::window
