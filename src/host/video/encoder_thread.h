// Runs a VideoEncoder on a thread of its own, so the show goes on while frames are encoded:
// the caller fills a free picture slot and queues it, and queues the sound, in the file's order.
// At most `Slots()` pictures and a few dozen sound blocks wait at any time: memory stays bounded,
// and a caller ahead of the encoder waits for it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "host/video/video_encoder.h"

namespace host::video {

class EncoderThread {
 public:
  explicit EncoderThread(std::unique_ptr<VideoEncoder> encoder);
  ~EncoderThread();  // stops without finishing the file if Finish was not called
  EncoderThread(const EncoderThread&) = delete;
  EncoderThread& operator=(const EncoderThread&) = delete;

  const VideoEncoder& Encoder() const { return *encoder_; }

  // Waits for a free slot and makes it writable; -1 after a failure (see Failed).
  int AcquireSlot(PicturePlanes& planes);
  // Queues the picture in an acquired slot, shown from `index` frame periods on.
  void SubmitFrame(int slot, int64_t index);
  void SubmitAudio(std::span<const int16_t> samples);
  // True after the encoder failed, with its reason.
  bool Failed(problem::Problem& problem);
  // Encodes everything queued, finishes the file and stops the thread.
  bool Finish(problem::Problem& problem);

 private:
  struct Job {
    int slot = -1;  // -1: sound
    int64_t index = 0;
    std::vector<int16_t> samples;
  };
  void Run();

  std::unique_ptr<VideoEncoder> encoder_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  std::vector<int> free_slots_;
  std::vector<std::vector<int16_t>> spare_sound_;  // buffers handed back for reuse
  bool stopping_ = false;
  bool failed_ = false;
  problem::Problem failure_;
  std::thread thread_;
};

}  // namespace host::video
