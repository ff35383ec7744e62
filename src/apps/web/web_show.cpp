// The show's side of the page, run in its worker: one run of the program at a time on the virtual
// PC, whose waits hand control back to the worker's event loop. The worker says how far the show
// may run (the sound it needs next); when the program's next moment lies beyond that, the time
// waiter suspends the whole call stack (emscripten's Asyncify) and the worker's messages go on. The
// program's code stays the plain procedures it is and its virtual timing is untouched: only the
// wall-clock moment at which each virtual moment is computed changes.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "apps/web/new_pictures.h"
#include "driver/main_sequence.h"
#include "host/intro/intro_block.h"
#include "pc/machine.h"
#include "pc/schedule.h"
#include "problem/problem.h"

namespace {

// Thrown by the time waiter to abandon a run (the page starts afresh); never reaches the program.
struct StopShow {};

struct Show {
  std::unique_ptr<pc::Machine> machine;
  apps::web::NewPictures pictures;
  bool frames_wanted = true;
  pc::ListenerId frame_listener = 0;
  bool chip_sound = true;
  double allowed_ns = 0;      // the show may move its clock up to here
  pc::TimeNs pending_ns = 0;  // the moment the clock moves to when it goes on
  bool stop = false;
  bool running = false;
  int exit_code = 0;
  uint64_t last_retrace = 0;
  std::string report;
  std::vector<int16_t> sound;
  uint8_t rgba[320 * 200 * 4] = {};
};
Show show;

}  // namespace

// Hands a new picture (in retrace_rgba) to the worker, which sends it to the page at once.
EM_JS(void, retrace_picture_made, (double retrace, double time_ns),
      { Module.onPicture(retrace, time_ns); });

namespace {

void SetFrameSink() {
  if (!show.machine) return;
  show.machine->StopListening(show.frame_listener);
  show.frame_listener = 0;
  if (show.frames_wanted) {
    show.frame_listener = show.machine->OnFrame([](const pc::Snapshot& s) {
      if (!show.pictures.IsNew(s)) return;
      apps::web::SnapshotToRgba(s, show.rgba);
      retrace_picture_made(static_cast<double>(s.retrace), static_cast<double>(s.time_ns));
    });
  }  // without a listener the VGA takes no snapshot at all
}

}  // namespace

// Suspends the program until the worker calls the wake-up it is handed (Module.onShowWaits).
EM_JS(void, retrace_suspend, (),
      { return Asyncify.handleSleep(function(wakeUp) { Module.onShowWaits(wakeUp); }); });

extern "C" {

// Runs the program from the start, to its end (its exit code) or until abandoned (-1), with
// `free_memory_bytes` for its heap (0: the usual amount). Called asynchronously: it returns to
// the worker at every suspension.
EMSCRIPTEN_KEEPALIVE int retrace_run(int chip_sound, double free_memory_bytes) {
  show.machine.reset();
  pc::MachineConfig config;
  config.chip_sound = chip_sound != 0;
  if (free_memory_bytes > 0 && free_memory_bytes < 1 << 20) {
    config.free_memory_bytes = static_cast<uint32_t>(free_memory_bytes);
  }
  show.chip_sound = config.chip_sound;
  show.machine = std::make_unique<pc::Machine>(config);
  show.frame_listener = 0;
  show.pictures.Forget();
  show.allowed_ns = 0;
  show.pending_ns = 0;
  show.stop = false;
  show.running = true;
  show.exit_code = 0;
  show.report.clear();
  SetFrameSink();
  show.machine->SetTimeWaiter([](pc::TimeNs next) {
    show.pending_ns = next;
    while (!show.stop && static_cast<double>(next) > show.allowed_ns) retrace_suspend();
    if (show.stop) throw StopShow{};
  });
  int result = -1;
  try {
    const pc::RunResult run = show.machine->Run(RetraceMain);
    show.exit_code = run.exit_code;
    show.report = run.standard_output;
    result = run.exit_code;
  } catch (const StopShow&) {
  }
  show.last_retrace = show.machine->RetraceCount();
  show.running = false;
  return result;
}

// The intro the worker hands over before a run: a buffer for its .intro bytes, then the
// check and the hand-over into the program's intro block. Returns "" or the first problem.
std::vector<uint8_t> intro_bytes;
std::string intro_problem;
EMSCRIPTEN_KEEPALIVE uint8_t* retrace_intro_buffer(int size) {
  intro_bytes.assign(static_cast<size_t>(std::max(size, 0)), 0);
  return intro_bytes.data();
}
EMSCRIPTEN_KEEPALIVE const char* retrace_load_intro() {
  const formats::intro::DecodedIntro decoded = formats::intro::DecodeIntro(intro_bytes);
  intro_problem = decoded.intro ? "" : problem::Describe(decoded.problems.front());
  if (decoded.intro) host::intro::InstallIntro(*decoded.intro);
  intro_bytes = {};
  return intro_problem.c_str();
}

// Lets the show run up to `time_ns` (the worker then calls the wake-up).
EMSCRIPTEN_KEEPALIVE void retrace_allow(double time_ns) {
  show.allowed_ns = time_ns;
}
// Makes the waiting show abandon its run when woken.
EMSCRIPTEN_KEEPALIVE void retrace_stop() {
  show.stop = true;
}
// The virtual moment the waiting show goes on at: where a key posted now takes effect.
EMSCRIPTEN_KEEPALIVE double retrace_pending_ns() {
  return static_cast<double>(show.pending_ns);
}
EMSCRIPTEN_KEEPALIVE double retrace_now_ns() {
  return show.machine ? static_cast<double>(show.machine->Now()) : 0;
}
EMSCRIPTEN_KEEPALIVE void retrace_post_key(int scan_code) {
  if (show.machine && show.running) show.machine->PostKey(static_cast<uint8_t>(scan_code));
}
// A key event at a moment of its own, beyond the one the waiting show goes on at (so the machine
// has not yet stepped over it): it takes effect exactly there, as a recorder's scripted key does.
EMSCRIPTEN_KEEPALIVE void retrace_schedule_key(double time_ns, int scan_code) {
  if (!show.machine || !show.running) return;
  show.machine->ScheduleKey(static_cast<pc::TimeNs>(time_ns), static_cast<uint8_t>(scan_code));
}

// The chip's samples (native rate) from the last call on: their count; retrace_sound_data points
// at them until the next call. While the show waits, nothing reaches the chip before the moment
// it goes on at (every later write is stamped at or after it), so the sound is complete up to
// there, or up to where the show may run, whichever comes first.
EMSCRIPTEN_KEEPALIVE int retrace_render_sound() {
  show.sound.clear();
  if (!show.machine || !show.chip_sound) return 0;
  pc::TimeNs until = show.machine->Now();
  if (show.running) {
    until = std::max(until, std::min(show.pending_ns, static_cast<pc::TimeNs>(show.allowed_ns)));
  }
  show.machine->RenderChip(until, show.sound);
  return static_cast<int>(show.sound.size());
}
EMSCRIPTEN_KEEPALIVE const int16_t* retrace_sound_data() {
  return show.sound.data();
}

// Pictures are made only while someone looks (a hidden page gets none, and the VGA then takes no
// snapshots); the first one after looking again is sent whatever it shows.
EMSCRIPTEN_KEEPALIVE void retrace_want_frames(int wanted) {
  show.frames_wanted = wanted != 0;
  if (!show.frames_wanted) show.pictures.Forget();
  SetFrameSink();
}
// The latest new picture, 320 x 200 RGBA, valid during Module.onPicture.
EMSCRIPTEN_KEEPALIVE const uint8_t* retrace_rgba() {
  return show.rgba;
}

// When the frame after retrace `k` begins its scan-out.
EMSCRIPTEN_KEEPALIVE double retrace_scan_out_ns(double k) {
  return static_cast<double>(pc::ScanOutStart(static_cast<int64_t>(k)));
}

// After the run: the last retrace and what the program printed (a run-time error's report).
EMSCRIPTEN_KEEPALIVE double retrace_last_retrace() {
  return static_cast<double>(show.machine ? show.machine->RetraceCount() : show.last_retrace);
}
EMSCRIPTEN_KEEPALIVE const char* retrace_report() {
  return show.report.c_str();
}

}  // extern "C"
