/*
 * Wires one run of the program to the outputs asked for. RunRecorder builds a machine, schedules
 * the keys and the closing break, hooks video, images, log and sound onto it, and only then calls
 * Run. Afterwards it finishes the files, prints the summary and reports failures. The hooks hold
 * references to locals such as `failure`, `log` and `sound`, so these must stay alive until Run
 * returns.
 */
#include "host/record/recorder.h"

#include <cstdio>
#include <fstream>
#include <memory>

#include "host/image/frame_image.h"
#include "host/record/sound_capture.h"
#include "host/video/recorder_video.h"
#include "pc/machine.h"

namespace host {

namespace {

// Leading zeros keep the names in frame order when sorted, up to 999999; later numbers just grow
// longer.
std::string FramePath(const std::string& dir, uint64_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "/%06llu.png", static_cast<unsigned long long>(n));
  return dir + name;
}

}  // namespace

int RunRecorder(const RecordOptions& options, void (*program)(), std::ostream& out,
                std::ostream& err) {
  pc::MachineConfig config;
  config.free_memory_bytes = options.free_memory_bytes;
  // Only a WAV file or the video's sound turns this on; a VGM file alone leaves it off.
  config.chip_sound = !options.wav_path.empty() || !options.video_path.empty();
  pc::Machine machine(config);
  for (const auto& [time, code] : options.keys) machine.ScheduleKey(time, code);
  machine.ScheduleBreak(options.seconds_ns);

  std::string failure;
  std::unique_ptr<video::RecorderVideo> video;
  if (!options.video_path.empty()) {
    video =
        video::RecorderVideo::Open({options.video_path, options.video_width, options.video_height,
                                    options.video_fps, options.video_lossless},
                                   options.seconds_ns, failure);
    if (!video) {
      err << failure << '\n';
      return 1;
    }
  }
  if (!options.frames.empty() || !options.frames_dir.empty() || video) {
    machine.OnFrame([&](const pc::Snapshot& frame) {
      if (video) video->OnFrame(machine, frame);
      // After the first failed image no more are written, but the run and the video go on; the
      // message is printed at the end.
      if (!failure.empty()) return;
      auto wanted = options.frames.find(frame.retrace);
      if (wanted == options.frames.end() && options.frames_dir.empty()) return;
      const std::vector<uint8_t> rgb = SnapshotToRgb(frame);
      if (wanted != options.frames.end())
        WriteRgbPng(wanted->second, rgb.data(), 320, 200, failure);
      if (!options.frames_dir.empty() && failure.empty()) {
        WriteRgbPng(FramePath(options.frames_dir, frame.retrace), rgb.data(), 320, 200, failure);
      }
    });
  }

  std::unique_ptr<std::ofstream> log;
  if (!options.log_path.empty()) {
    log = std::make_unique<std::ofstream>(options.log_path);
    if (!*log) {
      err << options.log_path << ": cannot write the log\n";
      return 1;
    }
    machine.OnLogLine(
        [&](pc::TimeNs t, const std::string& what) { *log << t << ' ' << what << '\n'; },
        options.log_reads);
  }

  SoundCapture sound;
  std::string sound_error;
  if (!sound.Open(machine, options.wav_path, options.native_rate, options.vgm_path, sound_error)) {
    err << sound_error << '\n';
    return 1;
  }
  if (video) {
    // The video renders the chip frame by frame; the WAV file gets the same samples.
    video->ShareSamples([&](const std::vector<int16_t>& native) { sound.Feed(native); });
  } else if (!options.wav_path.empty()) {
    machine.SetTimeWaiter([&](pc::TimeNs) { sound.Catch(machine); });
  }

  const pc::RunResult result = machine.Run(program);
  std::string video_error;
  // The video comes first, since it feeds the sound capture and may still pass samples on. Each is
  // finished even if the other fails.
  const bool video_ok = !video || video->Finish(machine, video_error);
  const bool sound_ok = sound.Finish(machine, sound_error);
  // Program text goes to `out` and the summary to `err`, so the two can be redirected apart.
  out << result.standard_output;
  out.flush();
  // Pushes buffered lines out now, so that a failed write shows in the stream state tested below.
  if (log) log->flush();

  char line[160];
  std::snprintf(line, sizeof line,
                "exit code %d%s, %.3f virtual seconds, %llu retraces, %llu timer interrupts, "
                "%u BIOS ticks, %llu chip writes\n",
                result.exit_code, result.break_request ? " (break)" : "",
                static_cast<double>(machine.Now()) / 1e9,
                static_cast<unsigned long long>(machine.RetraceCount()),
                static_cast<unsigned long long>(machine.TimerInterrupts()), machine.BiosTickCount(),
                static_cast<unsigned long long>(machine.ChipWriteCount()));
  err << line;
  // An output failure takes the place of the program's exit code, and only the first one found is
  // printed.
  if (!failure.empty()) {
    err << failure << '\n';
    return 1;
  }
  if (!sound_ok) {
    err << sound_error << '\n';
    return 1;
  }
  if (!video_ok) {
    err << video_error << '\n';
    return 1;
  }
  if (log && !*log) {
    err << options.log_path << ": cannot write the log\n";
    return 1;
  }
  return result.exit_code;
}

}  // namespace host
