/*
 * Passes samples between two threads by counts that only grow: a count modulo the capacity gives
 * the slot, and written minus read gives the fill, so a full ring and an empty one stay distinct.
 */
#include "host/window/sample_ring.h"

#include <algorithm>
#include <cstring>

namespace host::window {

SampleRing::SampleRing(size_t capacity_samples) : buffer_(capacity_samples) {}

size_t SampleRing::Write(const int16_t* samples, size_t count) {
  const uint64_t w = written_.load(std::memory_order_relaxed);
  const uint64_t r = read_.load(std::memory_order_acquire);
  const size_t n = std::min(count, buffer_.size() - static_cast<size_t>(w - r));
  // In at most two pieces: up to the end of the buffer, then from its start.
  const size_t at = static_cast<size_t>(w % buffer_.size());
  // With capacity 8, written 14 and read 10, four samples fit: two go to slots 6 and 7, two to
  // slots 0 and 1.
  const size_t first = std::min(n, buffer_.size() - at);
  std::memcpy(buffer_.data() + at, samples, first * sizeof *samples);
  std::memcpy(buffer_.data(), samples + first, (n - first) * sizeof *samples);
  // Stored after the copy, so a consumer that acquires this count also sees the samples.
  written_.store(w + n, std::memory_order_release);
  return n;
}

size_t SampleRing::Read(int16_t* out, size_t count) {
  const uint64_t r = read_.load(std::memory_order_relaxed);
  const uint64_t w = written_.load(std::memory_order_acquire);
  const size_t n = std::min(count, static_cast<size_t>(w - r));
  const size_t at = static_cast<size_t>(r % buffer_.size());
  const size_t first = std::min(n, buffer_.size() - at);
  std::memcpy(out, buffer_.data() + at, first * sizeof *out);
  std::memcpy(out + first, buffer_.data(), (n - first) * sizeof *out);
  // Stored last, because the producer may overwrite these slots once it sees the new count.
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

// The calling side's own count stands still meanwhile, so the difference cannot fall below zero.
size_t SampleRing::Size() const {
  return static_cast<size_t>(written_.load(std::memory_order_acquire) -
                             read_.load(std::memory_order_acquire));
}

}  // namespace host::window
