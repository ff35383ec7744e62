#include "apps/record/recorder.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "apps/record/event_log.h"
#include "apps/record/frame_look.h"
#include "apps/record/sound_capture.h"
#include "host/console/command_line.h"
#include "host/console/output_file.h"
#include "host/console/output_set.h"
#include "host/console/shown_text.h"
#include "host/console/stop_request.h"
#include "host/image/frame_image.h"
#include "host/image/png_file.h"
#include "host/video/recorder_video.h"
#include "pc/machine.h"

namespace apps::record {

namespace {

constexpr const char* kProgram = "retrace-record: ";

std::string FramePath(const std::string& dir, uint64_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "/%06llu.png", static_cast<unsigned long long>(n));
  return dir + name;
}

std::vector<host::console::NamedPath> Outputs(const RecordOptions& options) {
  std::vector<host::console::NamedPath> files;
  if (!options.wav_path.empty()) files.push_back({"--wav", options.wav_path});
  if (!options.vgm_path.empty()) files.push_back({"--vgm", options.vgm_path});
  if (!options.video_path.empty()) files.push_back({"--video", options.video_path});
  if (!options.log_path.empty()) files.push_back({"--log", options.log_path});
  for (const auto& [n, path] : options.frames) files.push_back({"--frame", path});
  return files;
}

// Outputs that would overwrite each other: a usage error, as the same name given twice is.
bool CheckOutputNames(const RecordOptions& options, problem::Problem& problem) {
  std::vector<host::console::NamedPath> files = Outputs(options);
  int to_stdout = 0;
  for (const host::console::NamedPath& f : files) {
    if (f.path != "-") continue;
    if (f.option == "--video" || f.option == "--frame") {
      problem = {.text = f.option + " -: a video or picture file cannot go to standard output"};
      return false;
    }
    if (++to_stdout > 1) {
      problem = {.text = f.option + " -: only one output can go to standard output"};
      return false;
    }
  }
  // The intro's file, or each file of its sources, is read by the run: an output may be none.
  std::vector<host::console::NamedPath> inputs;
  if (!options.intro_path.empty()) inputs = host::console::InputsOf("--intro", options.intro_path);
  return host::console::CheckDistinctFiles(inputs, files, problem);
}

// Every output path, checked before the run so a mistyped one costs nothing.
bool CheckOutputs(const RecordOptions& options, problem::Problem& problem) {
  for (const host::console::NamedPath& f : Outputs(options))
    if (!host::console::CheckOutputFile(f.path, problem)) return false;
  return options.frames_dir.empty() ||
         host::console::CheckOutputDirectory(options.frames_dir, problem);
}

// An output that could not be opened ends the run before it starts: it is the problem's file, and
// every other output, left unwritten with it, is named after it.
int RefuseBeforeTheRun(const RecordOptions& options, const problem::Problem& refused,
                       std::ostream& err) {
  err << kProgram << host::console::Shown(problem::Describe(refused)) << '\n';
  std::string others;
  for (const host::console::NamedPath& f : Outputs(options)) {
    const std::string name = host::console::OutputName(f.path);
    if (name == refused.file) continue;
    others += (others.empty() ? "" : ", ") + f.option + " " + name;
  }
  if (!others.empty()) err << kProgram << "not written either: " << others << '\n';
  return 1;
}

// The frames asked for with --frame and --frames, each written on its own: one that fails is
// reported and the rest go on.
class FrameFiles {
 public:
  explicit FrameFiles(const RecordOptions& options) : options_(options) {
    if (options.look) {
      look_ = std::make_unique<FrameLook>(*options.look, options.video_width, options.video_height);
    }
  }

  void OnFrame(const pc::Snapshot& frame) {
    auto wanted = options_.frames.find(frame.retrace);
    const bool to_dir = !options_.frames_dir.empty() && !dir_failure_;
    if (wanted == options_.frames.end() && !to_dir) return;
    const std::vector<uint8_t> rgb = look_ ? look_->Rgb(frame) : host::image::SnapshotToRgb(frame);
    const int width = look_ ? look_->Width() : 320, height = look_ ? look_->Height() : 200;
    problem::Problem failed;
    if (wanted != options_.frames.end()) {
      written_.insert(frame.retrace);
      if (!host::image::WriteRgbPng(wanted->second, rgb.data(), width, height, failed))
        failures_.push_back(failed);
    }
    // After one failure in the folder the rest would fail alike: it is told once.
    if (to_dir && !host::image::WriteRgbPng(FramePath(options_.frames_dir, frame.retrace),
                                            rgb.data(), width, height, failed))
      dir_failure_ = failed;
  }

  // The failures, then the frames asked for that the run never showed.
  void Report(const pc::Machine& machine, host::console::OutputSet& outputs) const {
    for (const problem::Problem& f : failures_) outputs.Fail(f);
    if (dir_failure_)
      outputs.Fail({.text = "--frames " + options_.frames_dir + ": " +
                            problem::Describe(*dir_failure_) + " (no frames after that)"});
    for (const auto& [n, path] : options_.frames) {
      if (written_.count(n)) continue;
      char line[200];
      std::snprintf(line, sizeof line,
                    "--frame %llu=%s: not written, the run ended after retrace %llu",
                    static_cast<unsigned long long>(n), path.c_str(),
                    static_cast<unsigned long long>(machine.RetraceCount()));
      outputs.FallShort(line);
    }
  }

 private:
  const RecordOptions& options_;
  std::unique_ptr<FrameLook> look_;  // --look: the frames at the video's size
  std::set<uint64_t> written_;
  problem::Problems failures_;
  std::optional<problem::Problem> dir_failure_;
};

// A break the recorder sent at the end of --seconds, not one from the scripted keys.
bool EndedAtSeconds(const pc::RunResult& result, const RecordOptions& options,
                    const pc::Machine& machine) {
  return result.break_request && machine.Now() >= options.seconds_ns;
}

std::string Summary(const pc::RunResult& result, int stop_signal, bool ended_at_seconds,
                    pc::Machine& machine) {
  const char* how = "";
  if (stop_signal != 0) {
    how = " (break: interrupted)";
  } else if (ended_at_seconds) {
    how = " (break at the end of --seconds)";
  } else if (result.break_request) {
    how = " (break)";
  }
  char line[256];
  std::snprintf(line, sizeof line,
                "exit code %d%s, %.3f virtual seconds, %llu retraces, %llu timer interrupts, "
                "time-of-day count %u (BIOS ticks since midnight), %llu chip writes\n",
                result.exit_code, how, static_cast<double>(machine.Now()) / 1e9,
                static_cast<unsigned long long>(machine.RetraceCount()),
                static_cast<unsigned long long>(machine.TimerInterrupts()), machine.BiosTickCount(),
                static_cast<unsigned long long>(machine.ChipWriteCount()));
  return line;
}

}  // namespace

int RunRecorder(const RecordOptions& options, void (*program)(), std::ostream& out,
                std::ostream& err) {
  problem::Problem refused;
  if (!CheckOutputNames(options, refused)) {
    err << host::console::UsageErrorText("retrace-record", problem::Describe(refused));
    return host::console::kUsageErrorExit;
  }
  if (!CheckOutputs(options, refused)) {
    err << kProgram << host::console::Shown(problem::Describe(refused)) << '\n';
    return 1;
  }

  pc::MachineConfig config;
  config.free_memory_bytes = options.free_memory_bytes;
  config.chip_sound = !options.wav_path.empty() || !options.video_path.empty();
  config.chip_profile = options.chip;
  pc::Machine machine(config);
  for (const auto& [time, code] : options.keys) machine.ScheduleKey(time, code);
  machine.ScheduleBreak(options.seconds_ns);

  std::unique_ptr<host::video::RecorderVideo> video;
  if (!options.video_path.empty()) {
    host::video::CaptureSettings settings;
    settings.path = options.video_path;
    settings.width = options.video_width;
    settings.height = options.video_height;
    settings.fps_milli = options.video_fps_milli;
    settings.lossless = options.video_lossless;
    settings.crt = options.look == host::look::Look::kCrt;
    video = host::video::RecorderVideo::Open(settings, options.seconds_ns, refused);
    if (!video) return RefuseBeforeTheRun(options, refused, err);
  }
  // Each listens for itself; a run with neither takes no snapshots.
  if (video) machine.OnFrame([&](const pc::Snapshot& frame) { video->OnFrame(machine, frame); });
  FrameFiles frames(options);
  if (!options.frames.empty() || !options.frames_dir.empty())
    machine.OnFrame([&](const pc::Snapshot& frame) { frames.OnFrame(frame); });

  EventLog log;
  if (!options.log_path.empty()) {
    if (!log.Open(options.log_path, out, refused)) return RefuseBeforeTheRun(options, refused, err);
    machine.OnLogLine([&](pc::TimeNs t, const std::string& what) { log.Line(t, what); },
                      options.log_reads);
  }

  SoundCapture sound;
  if (!sound.Open(machine, options.wav_path, options.native_rate, options.vgm_path, refused,
                  options.seconds_ns))
    return RefuseBeforeTheRun(options, refused, err);
  if (video) {
    // The video renders the chip frame by frame; the WAV file gets the same samples.
    video->ShareSamples([&](const std::vector<int16_t>& native) { sound.Feed(native); });
  }
  // Ctrl+C or SIGTERM ends the run where it stands, as the end of --seconds would: a break.
  bool stop_posted = false;
  const bool catch_sound = !video && !options.wav_path.empty();
  machine.SetTimeWaiter([&](pc::TimeNs) {
    if (!stop_posted && host::console::StopSignal() != 0) {
      machine.PostBreak();
      stop_posted = true;
    }
    if (catch_sound) sound.Catch(machine);
  });

  const pc::RunResult result = machine.Run(program);
  const int stop_signal = host::console::StopSignal();

  // The log is complete when the run ends; closed (and removed if it failed) first, so a full
  // disk's space goes to the outputs still to finish.
  host::console::OutputSet outputs("retrace-record");
  if (!options.log_path.empty()) outputs.Add([&](problem::Problem& p) { return log.Close(p); });
  if (video) outputs.Add([&](problem::Problem& p) { return video->Finish(machine, p); });
  outputs.AddSeveral([&](problem::Problems& failures) { sound.Finish(machine, failures); });
  outputs.FinishAll();
  // When a WAV or VGM goes to standard output, the show's own text must not get into it.
  bool output_on_stdout = false;
  for (const host::console::NamedPath& f : Outputs(options))
    if (f.option != "--log" && host::console::NamesStandardOutput(f.path)) output_on_stdout = true;
  (output_on_stdout ? err : out) << result.standard_output;
  out.flush();
  frames.Report(machine, outputs);

  char interrupted[120];
  std::snprintf(interrupted, sizeof interrupted,
                "at %.3f virtual seconds; the outputs hold the run up to there",
                static_cast<double>(machine.Now()) / 1e9);
  // What went wrong with the outputs comes first; then an interruption; then the program's own
  // code, where a break at the end of --seconds is the run done as asked.
  const bool ended_at_seconds = EndedAtSeconds(result, options, machine);
  return outputs.Report(err, stop_signal, interrupted,
                        Summary(result, stop_signal, ended_at_seconds, machine),
                        ended_at_seconds ? 0 : result.exit_code);
}

}  // namespace apps::record
