// A single-producer, single-consumer ring of samples: the show's thread writes the chip's output,
// the sound device's thread reads it. Lock-free, so the device callback never waits on the show.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace host::window {

class SampleRing {
 public:
  explicit SampleRing(size_t capacity_samples);

  // Producer: appends as many samples as fit; returns how many did.
  size_t Write(const int16_t* samples, size_t count);

  // Consumer: takes up to `count` of the oldest samples; returns how many it took.
  size_t Read(int16_t* out, size_t count);
  // Consumer: drops up to `count` of the oldest samples.
  size_t Skip(size_t count);

  // Either side: samples waiting now (a snapshot; the other side may change it at once).
  size_t Size() const;
  size_t Capacity() const { return buffer_.size(); }

 private:
  std::vector<int16_t> buffer_;
  // Running counts; their difference is the fill. Each is written by one side only.
  std::atomic<uint64_t> written_{0};
  std::atomic<uint64_t> read_{0};
};

}  // namespace host::window
