// The recorder's command line.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/look/look.h"
#include "pc/machine.h"
#include "problem/problem.h"

namespace apps::record {

struct RecordOptions {
  pc::TimeNs seconds_ns = 60 * pc::TimeNs{1'000'000'000};
  std::vector<std::pair<pc::TimeNs, uint8_t>> keys;  // (time, set-1 scan code)
  std::map<uint64_t, std::string> frames;            // retrace number -> PNG path
  std::string frames_dir;
  std::string log_path;
  bool log_reads = false;
  uint32_t free_memory_bytes = 500000;
  std::string wav_path;
  bool native_rate = false;
  std::string vgm_path;
  std::string video_path;  // .mkv or .mp4
  int video_width = 1600;
  int video_height = 1200;
  int video_fps_milli = 0;  // frames per 1,000 s; 0: the VGA's own 70.086 frames per second
  bool video_lossless = false;
  // --look: the video's picture (sharp when not given), and the frames' (the VGA's own 320 x 200
  // when not given, else drawn at the video's size).
  std::optional<host::look::Look> look;
  opl2::Profile chip = opl2::Profile::kYm3812;  // --chip
  std::string intro_path;  // a directory of intro sources or a .intro file; empty: the built-in
};

// Parses the arguments after the program name. On failure returns false with a one-line message
// naming the argument.
bool ParseRecordOptions(const std::vector<std::string>& args, RecordOptions& options,
                        problem::Problem& problem);

// Whether the --wav and --vgm files can hold a run as long as --seconds (part of the parse).
bool CheckRunFitsOutputs(const RecordOptions& options, problem::Problem& problem);

// "12", "6.9", "0.000000001": seconds with up to nine decimals, as exact nanoseconds.
bool ParseSeconds(const std::string& text, pc::TimeNs& ns);

}  // namespace apps::record
