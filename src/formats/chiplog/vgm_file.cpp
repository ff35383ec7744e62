/*
 * Picks a byte source for a log by its first two bytes, 0x1F 0x8B meaning gzip, and can read the
 * whole log through it. The inflating source takes ownership of the raw one, so the caller holds a
 * single stream either way. LoadVgmFile then runs a VgmReader over it: Begin, Next until it
 * returns false, and Ended to tell a finished log from a broken one.
 */
#include "formats/chiplog/vgm_file.h"

#include "formats/chiplog/vgm_reader.h"

namespace formats::chiplog {

std::unique_ptr<ByteSource> OpenVgmFile(const std::string& path,
                                        std::optional<problem::Problem>& problem) {
  auto file = std::make_unique<FileSource>();
  problem = file->Open(path, kMaxChipLogBytes);
  if (problem) return nullptr;
  const std::span<const uint8_t> head = file->Peek(problem);
  if (problem) return nullptr;
  if (head.size() == 2 && head[0] == 0x1F && head[1] == 0x8B)
    return std::make_unique<GzipSource>(std::move(file), kMaxChipLogBytes);
  return file;
}

std::unique_ptr<ByteSource> OpenVgmBytes(std::span<const uint8_t> bytes) {
  auto memory = std::make_unique<MemorySource>(bytes);
  if (bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B)
    return std::make_unique<GzipSource>(std::move(memory), kMaxChipLogBytes);
  return memory;
}

// After a failure part way, `log` still holds the writes read before it.
std::optional<problem::Problem> LoadVgmFile(const std::string& path, ChipLog& log) {
  log = ChipLog{};
  std::optional<problem::Problem> problem;
  std::unique_ptr<ByteSource> source = OpenVgmFile(path, problem);
  if (!source) {
    problem->file = path;
    return problem;
  }
  VgmReader reader(*source);
  if (reader.Begin()) {
    log.version = reader.version();
    log.ym3812_clock_hz = reader.ym3812_clock_hz();
    log.header_total_samples = reader.header_total_samples();
    LogWrite write;
    while (reader.Next(write)) log.writes.push_back(write);
    log.total_vgm_time = reader.EndVgmTime();
    // Taken after the last Next, because left_out is counted while the commands are read.
    log.info = reader.info();
    if (reader.Ended()) return std::nullopt;
  }
  problem = reader.problem();
  problem->file = path;
  return problem;
}

}  // namespace formats::chiplog
