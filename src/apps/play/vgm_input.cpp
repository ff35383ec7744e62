/*
 * Renders a chip log offline to a WAV file, a VGM file or both, and opens the readers this needs.
 * The log is read at least twice: CheckLog runs through it for damage, length and loop point, then
 * Render opens it afresh for the sound. In that second reading the renderer pulls writes through
 * Tap, which copies them to the VGM on the way, and the chip's samples go to the WAV block by
 * block. The two outputs are finished only after the render loop has ended.
 */
#include "apps/play/vgm_input.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "apps/play/wav_output.h"
#include "formats/chiplog/dro_reader.h"
#include "formats/chiplog/imf_reader.h"
#include "formats/chiplog/looped_log.h"
#include "formats/chiplog/render.h"
#include "formats/chiplog/vgm_file.h"
#include "formats/chiplog/vgm_reader.h"
#include "formats/chiplog/vgm_writer.h"
#include "formats/rad/module_file.h"
#include "host/console/input_file.h"
#include "host/console/output_file.h"
#include "host/console/progress_bar.h"
#include "host/console/shown_text.h"
#include "host/console/stop_request.h"
#include "host/player/opl2_target.h"
#include "host/sound/output_limits.h"
#include "pc/schedule.h"

namespace apps::play {

namespace {

// Samples per channel in one block. Progress and the stop signal are looked at once a block, so a
// larger one answers Ctrl+C later.
constexpr size_t kBlockSamples = 1024;

// The first nanosecond at VGM time `vgm_time`: the VGM writer puts a write at that moment back
// at `vgm_time` exactly.
int64_t VgmTimeNs(uint64_t vgm_time) {
  // Whole seconds and the remainder are converted apart, since multiplying the full time by a
  // billion would overflow 64 bits on huge times. The remainder rounds up: at 44100 Hz, time 1 is
  // 22675.7 ns and gives 22676, which falls back to 1, while 22675 would fall back to 0.
  return static_cast<int64_t>(
      vgm_time / formats::chiplog::kVgmRateHz * 1'000'000'000 +
      (vgm_time % formats::chiplog::kVgmRateHz * 1'000'000'000 + formats::chiplog::kVgmRateHz - 1) /
          formats::chiplog::kVgmRateHz);
}

// The whole log checked once (small buffers): a damaged one is refused before any output exists,
// and its length and loop point are known. Pipes and devices were read into memory before.
struct LogFacts {
  uint64_t end_vgm_time = 0;
  bool has_loop = false;
  // Means something only when `has_loop` is true.
  uint64_t loop_vgm_time = 0;
  formats::chiplog::ChipLogInfo info;
  uint64_t writes = 0;
};

bool CheckLog(const PlayOptions& options, LogFacts& facts, std::string& error) {
  std::unique_ptr<formats::chiplog::LogReader> check = OpenChipLogReader(options, error);
  if (!check) return false;
  formats::chiplog::LogWrite write;
  while (check->Next(write)) {
  }
  // Next() returns false both at the end and on damage; Ended() tells the two apart.
  if (!check->Ended()) {
    error = check->error();
    return false;
  }
  facts.end_vgm_time = check->EndVgmTime();
  // A loop point the header announces but the reading never meets counts as no loop.
  facts.has_loop = check->has_loop() && check->loop_reached();
  facts.loop_vgm_time = check->loop_vgm_time();
  facts.info = check->info();
  // Counts a single pass, so the summary line shows the same number however often the loop is
  // played.
  facts.writes = check->writes_read();
  return true;
}

int Render(const PlayOptions& options, std::ostream& err) {
  constexpr const char* kProgram = "retrace-play: ";
  const std::string path = host::console::InputName(options.input_path);
  std::string error;
  LogFacts facts;
  if (!CheckLog(options, facts, error)) {
    err << kProgram << host::console::Shown(path) << ": " << host::console::Shown(error) << '\n';
    return 1;
  }
  const std::string left_out = formats::chiplog::LeftOutLine(facts.info);
  if (!left_out.empty()) err << kProgram << host::console::Shown(path) << ": " << left_out << '\n';
  // Only a count the user gave brings this note; a default one is passed over in silence.
  if (options.loops_given && options.loops > 1 && !facts.has_loop)
    err << kProgram << path << ": the log has no loop point; it is played once\n";

  // The length asked for: exact seconds, or the passes by the loop point.
  const uint64_t passes = options.seconds_ns > 0 ? 0 : static_cast<uint64_t>(options.loops);
  const int64_t length_ns =
      options.seconds_ns > 0
          ? options.seconds_ns
          : VgmTimeNs(formats::chiplog::LoopedLog::LengthOf(facts.end_vgm_time, facts.has_loop,
                                                            facts.loop_vgm_time, passes));
  // Refused before any output is opened. The limit comes as one number, so comparing it with the
  // WAV's own tells which format to name in the message.
  if (length_ns > RenderLimitNs(options)) {
    const bool wav_limit =
        !options.wav_path.empty() && RenderLimitNs(options) == WavLimitNs(options);
    err << kProgram << host::console::Shown(path) << ": " << host::sound::DurationInWords(length_ns)
        << " long; "
        << (wav_limit ? "a WAV file holds at most " +
                            host::sound::DurationInWords(WavLimitNs(options)) + " (4 GiB)"
                      : "a VGM file counts at most " +
                            host::sound::DurationInWords(RenderLimitNs(options)))
        << '\n';
    return 1;
  }

  const double chip_rate_hz = facts.info.clock_hz / static_cast<double>(pc::kOplClocksPerSample);
  // Counted at the chip's own rate, not the WAV's; `done` and the progress bar use the same unit.
  const uint64_t total_samples = SamplesFor(length_ns, chip_rate_hz);
  const bool want_wav = !options.wav_path.empty();
  const bool want_vgm = !options.vgm_path.empty();
  host::player::Opl2Target chip({.profile = options.chip}, facts.info.chips,
                                host::player::LayoutFor(facts.info, options.mono));
  const auto channels = static_cast<size_t>(chip.Channels());
  WavOutput output;
  if (want_wav) {
    if (!output.Open(options.wav_path, options.native_rate, error, chip_rate_hz,
                     static_cast<int>(channels))) {
      err << kProgram << host::console::Shown(error) << '\n';
      return 1;
    }
    output.SetLength(length_ns, options.fade_ns);
  }
  // A DRO or IMF log converted: the same writes at the same VGM times.
  formats::chiplog::VgmWriter vgm_out;
  if (facts.info.kind == formats::chiplog::ChipKind::kYmf262) vgm_out.SetOpl3();
  if (want_vgm && !vgm_out.Open(options.vgm_path, error)) {
    err << kProgram << host::console::Shown(error) << '\n';
    // The WAV was opened just before, so it is given up when the VGM cannot be.
    output.Abandon();
    return 1;
  }

  // The checking reader is used up by now, so the log is opened again from its start.
  std::unique_ptr<formats::chiplog::LogReader> first = OpenChipLogReader(options, error);
  if (!first) {
    err << kProgram << host::console::Shown(path) << ": " << host::console::Shown(error) << '\n';
    return 1;
  }
  formats::chiplog::LoopedLog log(
      std::move(first),
      [&options] {
        std::string ignored;
        return OpenChipLogReader(options, ignored);
      },
      passes);
  // The VGM's writes are taken as the renderer takes them.
  // The renderer holds one write ahead, so writes past the length asked for are left out; the
  // last one taken can lie past an interruption, so the file ends at the later of the two.
  struct Tap final : formats::chiplog::WriteStream {
    formats::chiplog::LoopedLog& log;
    formats::chiplog::VgmWriter* out;
    int64_t limit_ns;
    // Time of the last write put in the VGM; 0 while there is none.
    int64_t last_ns = 0;
    Tap(formats::chiplog::LoopedLog& l, formats::chiplog::VgmWriter* o, int64_t limit)
        : log(l), out(o), limit_ns(limit) {}
    bool Next(formats::chiplog::LogWrite& w) override {
      if (!log.Next(w)) return false;
      const int64_t at = VgmTimeNs(w.vgm_time);
      // A write exactly at the limit is kept. A later one is left out of the VGM but still handed
      // to the renderer, which sees the same stream with or without a VGM.
      if (out && at <= limit_ns) {
        out->Add(at, w.reg, w.value, w.chip);
        last_ns = at;
      }
      return true;
    }
    uint64_t EndVgmTime() const override { return log.EndVgmTime(); }
  } tap(log, want_vgm ? &vgm_out : nullptr, length_ns);

  formats::chiplog::LogRenderer renderer(tap, chip, facts.info.clock_hz);
  uint64_t done = 0;
  bool stopped = false, failed = false;
  {
    host::console::ProgressBar bar(stderr);
    // Room for two interleaved channels; a mono chip fills only the first half.
    int16_t block[2 * kBlockSamples];
    while (done < total_samples) {
      // The last block may be short: 2500 samples go as 1024, 1024 and 452.
      const size_t want =
          static_cast<size_t>(std::min<uint64_t>(kBlockSamples, total_samples - done));
      size_t n = renderer.Render(block, want);
      if (n == 0) {
        // Zero samples can mean the log's end or damage in it; damage leaves the loop and is
        // reported below.
        if (!log.error().empty()) break;
        // After the log's end the chip sounds on (its notes' release) up to the length asked.
        chip.Generate(block, want);
        n = want;
      }
      done += n;
      bar.Update(static_cast<double>(done) / static_cast<double>(total_samples),
                 static_cast<double>(done) / chip_rate_hz);
      if (want_wav && !output.Append(std::span<const int16_t>(block, n * channels), error)) {
        failed = true;
        break;
      }
      // Tested after the block is appended, so `done` counts only what the WAV was given.
      if (host::console::StopSignal() != 0) {
        stopped = true;  // the files are finished up to here
        break;
      }
    }
    if (!failed && !stopped && want_vgm && passes != 0) {
      // Writes due at the very end still reach the file (a log of passes has an end).
      formats::chiplog::LogWrite w;
      // The body is empty because Next() itself adds each write to the VGM.
      while (tap.Next(w)) {
      }
    }
  }
  if (!log.error().empty()) {
    // Read once only: the damage shows during the render.
    output.Abandon();
    err << kProgram << host::console::Shown(path) << ": " << log.error() << '\n';
    return 1;
  }
  const int64_t rendered_ns = static_cast<int64_t>(static_cast<double>(done) / chip_rate_hz * 1e9);
  if (stopped) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "retrace-play: interrupted by %s at %.3f s; the files hold the render up to "
                  "there\n",
                  host::console::SignalName(host::console::StopSignal()),
                  static_cast<double>(rendered_ns) / 1e9);
    err << line;
    // Replaces the full length set at opening, and must come before Finish.
    if (want_wav) output.SetLength(rendered_ns);
  }
  std::string wav_error, vgm_error;
  // A failed WAV does not stop the VGM from being finished below; the text in `wav_error` makes
  // the exit code 1.
  if (failed) {
    output.Abandon();
    wav_error = error + host::console::kNotWritten;
  } else if (want_wav) {
    output.Finish(wav_error);
  }
  if (want_vgm) {
    formats::chiplog::Gd3Tag tag;
    tag.title = host::console::BaseName(options.input_path);
    tag.system =
        facts.info.kind == formats::chiplog::ChipKind::kYmf262 ? "IBM PC (OPL3)" : "IBM PC (OPL2)";
    tag.creator = "retrace-play";
    // The later time matters only after an interruption: stopped at 1.0 s with a write already
    // taken at 1.2 s, the file ends at 1.2 s. Otherwise Tap's limit keeps `last_ns` within the
    // length.
    vgm_out.Finish(std::max(stopped ? rendered_ns : length_ns, tap.last_ns), tag, vgm_error);
  }
  char line[200];
  std::snprintf(line, sizeof line, "%llu chip writes, %.3f s",
                static_cast<unsigned long long>(facts.writes),
                static_cast<double>(length_ns) / 1e9);
  err << line;
  if (want_wav && wav_error.empty()) {
    std::snprintf(line, sizeof line, ", %llu samples at %u Hz",
                  static_cast<unsigned long long>(output.SamplesWritten()), output.RateHz());
    err << line;
  }
  err << '\n';
  if (!wav_error.empty()) err << kProgram << wav_error << '\n';
  if (!vgm_error.empty()) err << kProgram << vgm_error << '\n';
  // A file error outranks the signal's exit code.
  if (!wav_error.empty() || !vgm_error.empty()) return 1;
  return stopped ? host::console::ExitCodeForSignal(host::console::StopSignal()) : 0;
}

}  // namespace

// Each call gives a new reader at the log's start, or null with `error` set by the opening or by
// Begin().
std::unique_ptr<formats::chiplog::LogReader> OpenChipLogReader(const PlayOptions& options,
                                                               std::string& error) {
  std::unique_ptr<formats::chiplog::ByteSource> source = OpenChipLogInput(options, error);
  if (!source) return nullptr;
  // The format readers take their source by reference, so source and reader are kept together in
  // one owner.
  auto reader = std::make_unique<formats::chiplog::OwningReader>(
      std::move(source),
      [&options](formats::chiplog::ByteSource& s) { return MakeChipLogReader(options, s); });
  if (reader->Begin()) return reader;
  error = reader->error();
  return nullptr;
}

// The source stays the caller's and must live as long as the reader. A kind without a case of its
// own is read as VGM.
std::unique_ptr<formats::chiplog::LogReader> MakeChipLogReader(
    const PlayOptions& options, formats::chiplog::ByteSource& source) {
  switch (options.input_kind) {
    case InputKind::kDro:
      return std::make_unique<formats::chiplog::DroReader>(source);
    case InputKind::kImf:
      return std::make_unique<formats::chiplog::ImfReader>(source, options.imf_rate_hz);
    default:
      return std::make_unique<formats::chiplog::VgmReader>(source);
  }
}

std::unique_ptr<formats::chiplog::ByteSource> OpenChipLogInput(const PlayOptions& options,
                                                               std::string& error) {
  // Only VGM input goes through the openers that accept compressed data; DRO and IMF bytes are
  // read as they are.
  const bool compressed_ok = options.input_kind == InputKind::kVgm;
  if (!options.input_bytes) {
    if (compressed_ok) return formats::chiplog::OpenVgmFile(options.input_path, error);
    auto file = std::make_unique<formats::chiplog::FileSource>();
    if (!file->Open(options.input_path, formats::chiplog::kMaxChipLogBytes, error)) return nullptr;
    return file;
  }
  // The ways from memory do not take `error`, so text from an earlier call is cleared here.
  error.clear();
  if (!compressed_ok) return std::make_unique<formats::chiplog::MemorySource>(*options.input_bytes);
  return formats::chiplog::OpenVgmBytes(*options.input_bytes);
}

// Returns the exit code: 0, 1 for a failure, or the signal's code after an interruption. Running
// out of memory becomes a message and 1, after Render's objects have been destroyed.
int RenderVgmToWav(const PlayOptions& options, std::ostream& err) {
  try {
    return Render(options, err);
  } catch (const std::bad_alloc&) {
    err << "retrace-play: " << host::console::InputName(options.input_path) << ": out of memory\n";
    return 1;
  }
}

}  // namespace apps::play
