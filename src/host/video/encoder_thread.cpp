/*
 * Passes pictures and sound through one queue to a worker thread, which encodes them in the order
 * they were submitted. A caller acquires a slot, fills its planes and submits it; the worker
 * returns the slot once the encoder is done with it. One mutex guards the queue, free slots, spare
 * buffers and failure, and one condition variable wakes both sides. A failed encode ends the
 * worker and releases callers waiting for room.
 */
#include "host/video/encoder_thread.h"

namespace host::video {

namespace {
// Checked for sound only: pictures are already limited by the number of slots.
constexpr size_t kMostQueuedJobs = 64;
}  // namespace

EncoderThread::EncoderThread(std::unique_ptr<VideoEncoder> encoder) : encoder_(std::move(encoder)) {
  // Pushed in descending order because slots are taken from the back: with three slots, 0 goes out
  // first.
  for (int slot = encoder_->Slots() - 1; slot >= 0; --slot) free_slots_.push_back(slot);
  thread_ = std::thread([this] { Run(); });
}

EncoderThread::~EncoderThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

int EncoderThread::AcquireSlot(PicturePlanes& planes) {
  std::unique_lock lock(mutex_);
  // failed_ has to end the wait too: after a failure the worker is gone and would free no more
  // slots.
  changed_.wait(lock, [&] { return failed_ || !free_slots_.empty(); });
  if (failed_) return -1;
  const int slot = free_slots_.back();
  free_slots_.pop_back();
  lock.unlock();
  // The slot is ours alone until it is submitted.
  if (!encoder_->PrepareSlot(slot, planes)) {
    lock.lock();
    failed_ = true;
    failure_ = encoder_->Refused("out of memory");
    free_slots_.push_back(slot);
    return -1;
  }
  return slot;
}

void EncoderThread::SubmitFrame(int slot, int64_t index) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back({slot, index, {}});
  }
  changed_.notify_all();
}

void EncoderThread::SubmitAudio(std::span<const int16_t> samples) {
  if (samples.empty()) return;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failed_ || jobs_.size() < kMostQueuedJobs; });
    if (failed_) return;
    Job job;
    if (!spare_sound_.empty()) {
      job.samples = std::move(spare_sound_.back());
      spare_sound_.pop_back();
    }
    job.samples.assign(samples.begin(), samples.end());
    jobs_.push_back(std::move(job));
  }
  changed_.notify_all();
}

bool EncoderThread::Failed(problem::Problem& problem) {
  std::lock_guard lock(mutex_);
  if (failed_) problem = failure_;
  return failed_;
}

bool EncoderThread::Finish(problem::Problem& problem) {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  // Read without the lock, which is fine once the worker has been joined. The join also keeps the
  // encoder's Finish from overlapping an encode.
  if (failed_) {
    problem = failure_;
    return false;
  }
  return encoder_->Finish(problem);
}

void EncoderThread::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping, with nothing left
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    // Encoding runs unlocked, so callers can queue more meanwhile.
    lock.unlock();
    problem::Problem problem;
    const bool ok = job.slot >= 0 ? encoder_->EncodeSlot(job.slot, job.index, problem)
                                  : encoder_->AddAudio(job.samples, problem);
    lock.lock();
    if (job.slot >= 0) {
      free_slots_.push_back(job.slot);
    } else {
      spare_sound_.push_back(std::move(job.samples));
    }
    if (!ok) {
      failed_ = true;
      failure_ = problem;
      jobs_.clear();
      changed_.notify_all();
      return;
    }
    changed_.notify_all();
  }
}

}  // namespace host::video
