// The FM chip's output and its register writes, captured from a recorder run: a WAV file at
// 48,000 Hz (or the chip's own rate) and a VGM chip log.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/chiplog/vgm_writer.h"
#include "host/sound/wav_output.h"
#include "pc/machine.h"

namespace apps::record {

class SoundCapture {
 public:
  // Either path may be empty. Hooks itself onto the machine before the run.
  // Nothing is kept past `end_ns`, the end of --seconds: the writes that silence the chip at
  // the program's end come at that moment, so both files hold exactly the time asked for.
  bool Open(pc::Machine& machine, const std::string& wav_path, bool native_rate,
            const std::string& vgm_path, problem::Problem& problem, pc::TimeNs end_ns = INT64_MAX);
  // From the program's thread during the run: renders the chip up to the present moment.
  void Catch(pc::Machine& machine);
  // Instead of Catch: samples that another part of the run rendered (the video's sound).
  void Feed(const std::vector<int16_t>& native);
  // After the run: the rest of the sound, up to the last write, and both files closed. Each file
  // is finished on its own: one that failed is removed, its problem added to `failures`, and the
  // other is still written. True if both are well.
  bool Finish(pc::Machine& machine, problem::Problems& failures);

 private:
  std::string wav_path_, vgm_path_;
  host::sound::WavOutput wav_;
  std::vector<int16_t> native_;
  formats::chiplog::VgmWriter vgm_;
  pc::TimeNs rendered_to_ = 0;
  pc::TimeNs last_write_ = 0;
  pc::TimeNs end_ns_ = INT64_MAX;
  std::optional<problem::Problem> wav_failure_;
  // A problem of its own end says whether the file was put in place; one of the samples before
  // it leaves the file out too.
  bool FinishWav(pc::TimeNs end, pc::Machine& machine, problem::Problem& problem);
};

}  // namespace apps::record
