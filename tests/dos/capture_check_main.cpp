// dos_capture_check: the command-line face of the capture checks, for the DOSBox test script.
//   frame REFERENCE.png CAPTURE.png...   a capture matches the reference (border rows masked)
//   text-mode CAPTURE.png                the capture shows a text mode screen, not mode 0x13
//   sound CAPTURE.wav                    the capture holds more than silence
#include <cstdio>
#include <cstring>
#include <string>

#include "dos/capture_check.h"

namespace {

// The border bars (rows 0..2 and 197..199) keep cycling colours during a page's hold.
constexpr int kBorderRows = 3;
// The emulator's widening of 6-bit colour values may differ from the recorder's rounding.
constexpr int kComponentTolerance = 4;
// A sound capture quieter than this (in 16-bit sample units) is taken for silence.
constexpr double kSilenceRms = 50;
// The capture runs from the show's start to its end, some 20 s.
constexpr uint32_t kShortestCaptureS = 5;

int CheckFrame(int argc, char** argv) {
  dostest::RgbImage reference;
  std::string error;
  if (!dostest::ReadPng(argv[2], reference, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  int best = -1;
  for (int i = 3; i < argc; ++i) {
    dostest::RgbImage capture;
    if (!dostest::ReadPng(argv[i], capture, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      continue;
    }
    const dostest::FrameDifference d =
        dostest::CompareFrames(reference, capture, kComponentTolerance, kBorderRows, kBorderRows);
    if (!d.same_size) {
      std::printf("%s: %dx%d, not %dx%d\n", argv[i], capture.width, capture.height, reference.width,
                  reference.height);
      continue;
    }
    std::printf("%s: %d pixels differ, largest component deviation %d\n", argv[i],
                d.differing_pixels, d.largest_deviation);
    if (best < 0 || d.differing_pixels < best) best = d.differing_pixels;
  }
  return best == 0 ? 0 : 1;
}

int CheckTextMode(const char* path) {
  dostest::RgbImage capture;
  std::string error;
  if (!dostest::ReadPng(path, capture, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  std::printf("%s: %dx%d\n", path, capture.width, capture.height);
  // Mode 0x03 is captured at its character cell resolution: 80 x 25 cells of 8 or 9 by 16.
  return capture.height == 400 && (capture.width == 640 || capture.width == 720) ? 0 : 1;
}

int CheckSound(const char* path) {
  const dostest::SoundLevel level = dostest::MeasureWav(path);
  if (!level.readable) {
    std::fprintf(stderr, "%s: not a 16-bit PCM WAV file\n", path);
    return 2;
  }
  std::printf("%s: %u frames at %u Hz, rms %.1f, peak %d\n", path, level.frames,
              level.sample_rate_hz, level.rms, level.peak);
  // A capture the emulator never closed has no sample rate in its header.
  if (level.sample_rate_hz == 0 || level.frames < kShortestCaptureS * level.sample_rate_hz) {
    std::fprintf(stderr, "%s: shorter than %u s\n", path, kShortestCaptureS);
    return 1;
  }
  return level.rms > kSilenceRms ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "frame") == 0) return CheckFrame(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "text-mode") == 0) return CheckTextMode(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "sound") == 0) return CheckSound(argv[2]);
  std::fprintf(stderr,
               "usage: dos_capture_check frame REFERENCE.png CAPTURE.png...\n"
               "       dos_capture_check text-mode CAPTURE.png\n"
               "       dos_capture_check sound CAPTURE.wav\n");
  return 2;
}
