// A chip log as a player (VGM, DRO or IMF): checked whole once, then rendered on the emulated chip
// through a LoopedLog, pass after pass by its loop point, offline into sinks or live on the engine
// with a view read from its register writes (chip_view) and seeks of 10 s.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/chiplog/byte_source.h"
#include "formats/chiplog/chip_log.h"
#include "formats/chiplog/log_reader.h"
#include "host/player/player.h"

namespace host::player {

class ChipView;

enum class ChipLogKind { kVgm, kDro, kImf };

// Where a log's bytes come from: its file, or what was read of standard input or a pipe.
struct ChipLogInput {
  std::string path;
  std::shared_ptr<const std::vector<uint8_t>> bytes;  // null: read from `path`, as often as needed
  ChipLogKind kind = ChipLogKind::kVgm;
  uint32_t imf_rate_hz = 560;
};

// A reader of the log's kind over `source` (Begin not yet called).
std::unique_ptr<formats::chiplog::LogReader> MakeChipLogReader(
    const ChipLogInput& input, formats::chiplog::ByteSource& source);
// A reading of the log that owns its source, past the header (Begin called); null with the
// problem (its file left empty) if it cannot start.
std::unique_ptr<formats::chiplog::LogReader> OpenChipLogReader(const ChipLogInput& input,
                                                               problem::Problem& problem);
// The log's bytes as a stream (inflated on the way if compressed). The problem's file is left
// empty.
std::unique_ptr<formats::chiplog::ByteSource> OpenChipLogInput(const ChipLogInput& input,
                                                               problem::Problem& problem);

// The channels a log's screen shows: both banks of an OPL3, both chips of a dual OPL2.
ChipScreen ChipScreenFor(const formats::chiplog::ChipLogInfo& info);
// The chip log's rows of `live` from what `view` read, `elapsed_s` after the last update: a struck
// note jumps to its level, which then falls as the module view's does, per 20 ms; a pair's second
// channel is marked as part of its first; the drums of rhythm mode by name. Clears the strikes.
void UpdateChipRows(ChipView& view, LiveStatus& live, double elapsed_s);

// What the check of the whole log found.
struct ChipLogFacts {
  uint64_t end_vgm_time = 0;
  bool has_loop = false;
  uint64_t loop_vgm_time = 0;
  formats::chiplog::ChipLogInfo info;
  uint64_t writes = 0;
  std::string title;  // its GD3 title, when it was kept in memory
};

class ChipLogPlayer final : public Player {
 public:
  // Reads the log through once (small buffers) so that damage is refused before anything is
  // made: null with the problem, naming the file. `keep_in_memory`: its bytes are kept (within the
  // reader's bound) to seek in, with its tag, and a stop request (Ctrl+C) ends the reading.
  static std::unique_ptr<ChipLogPlayer> Open(const ChipLogInput& input, PlayerSetup setup,
                                             bool keep_in_memory, problem::Problem& problem);

  const PlayerTags& Tags() const override { return tags_; }
  double ChipRateHz() const override;
  int Channels() const override;
  bool Opl3() const override { return facts_.info.kind == formats::chiplog::ChipKind::kYmf262; }
  bool HasLoop() const override { return facts_.has_loop; }
  std::string LeftOut() const override;
  bool LengthOf(const PlayLength& length, pc::TimeNs& length_ns,
                problem::Problem& problem) override;
  PlaySummary Render(const PlayLength& length, const PlaySinks& sinks) override;
  void DescribeLive(LiveStatus& status) const override;
  std::unique_ptr<live::LiveSource> MakeLiveSource(StatusBoard& board,
                                                   const LiveStatus& base) override;

 private:
  ChipLogPlayer(ChipLogInput input, PlayerSetup setup, ChipLogFacts facts);
  ChipLogInput input_;
  PlayerSetup setup_;
  ChipLogFacts facts_;
  PlayerTags tags_;
};

struct ChipLogPlayback;

// A chip log held in memory (checked whole before): it renders the chip's samples as they are
// asked for and seeks by 10 s; its time is the sound handed over, so a seek moves the log's
// position, not the time. Its end ends the run.
class ChipLogSource final : public live::LiveSource {
 public:
  // `in_memory` holds the log's bytes, checked whole before; it plays round its loop point for
  // ever, or to its end when it has none.
  ChipLogSource(const ChipLogInput& in_memory, PlayerSetup setup,
                const formats::chiplog::ChipLogInfo& info, uint64_t total_samples,
                StatusBoard& board, LiveStatus live);
  ~ChipLogSource() override;

  void Run(live::LiveEngine& engine) override;
  void RenderChip(pc::TimeNs time_ns, std::vector<int16_t>& out) override;
  pc::TimeNs Now() const override { return now_; }
  void OnControl(const live::Control& control) override;
  // The log's chip makes clock / 72 samples a second (49,716 at the PC's 3,579,545 Hz).
  double ChipRateHz() const {
    return info_.clock_hz / static_cast<double>(pc::kOplClocksPerSample);
  }
  // 2 for an OPL3's or two OPL2s' log (unless mono), else 1.
  int Channels() const;

 private:
  ChipLogInput in_memory_;
  PlayerSetup setup_;
  formats::chiplog::ChipLogInfo info_;
  uint64_t total_;
  std::unique_ptr<ChipLogPlayback> playback_;
  StatusBoard& board_;
  LiveStatus live_;
  live::LiveEngine* engine_ = nullptr;
  uint64_t handed_ = 0;  // chip samples asked for so far
  pc::TimeNs now_ = 0;
  bool stop_ = false, done_ = false;
};

}  // namespace host::player
