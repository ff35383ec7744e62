/*
 * Encodes timed YM3812 writes as a VGM file image and saves it. EncodeVgm reserves the header,
 * turns each gap between writes into wait commands, adds a last wait up to the duration, and fills
 * in the header once the sizes are known. WriteVgmFile encodes completely in memory before it
 * opens the path, so writes that the encoder refuses leave an existing file untouched.
 */
#include "host/vgm/vgm_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/vgm/chip_log.h"
#include "host/vgm/vgm_format.h"

namespace host::vgm {

namespace {

constexpr uint64_t kNsPerSecond = 1'000'000'000;

void PutLe32(std::vector<uint8_t>& file, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The shortest encoding: the one-byte frame waits when they fit exactly, 0x7n for up to 16, and
// 16-bit waits for the rest.
void PutWait(std::vector<uint8_t>& file, uint64_t samples) {
  // The one-byte forms are tried again on each remainder: 66,270 samples become a 16-bit wait of
  // 65,535 and then the single byte for 735. A wait of 0 adds nothing.
  while (samples > 0) {
    if (samples == 735) {
      file.push_back(format::kWait735);
      return;
    }
    if (samples == 882) {
      file.push_back(format::kWait882);
      return;
    }
    if (samples <= 16) {
      // The low four bits hold the length less one, so 1 to 16 samples fit.
      file.push_back(static_cast<uint8_t>(format::kWaitShort + samples - 1));
      return;
    }
    const uint64_t n = samples < 0xFFFF ? samples : 0xFFFF;
    file.push_back(format::kWait);
    file.push_back(static_cast<uint8_t>(n));
    file.push_back(static_cast<uint8_t>(n >> 8));
    samples -= n;
  }
}

}  // namespace

// Rounds down to a whole sample: 1.5 s gives 44,100 + 22,050 = 66,150. The time must not be
// negative, which EncodeVgm checks before calling.
uint64_t VgmTimeAtNs(int64_t time_ns) {
  const uint64_t t = static_cast<uint64_t>(time_ns);
  // Split into whole seconds and the rest so the product cannot overflow.
  return t / kNsPerSecond * kVgmRateHz + t % kNsPerSecond * kVgmRateHz / kNsPerSecond;
}

bool EncodeVgm(const std::vector<TimedWrite>& writes, int64_t duration_ns,
               std::vector<uint8_t>& file, std::string& error) {
  if (duration_ns < 0) {
    error = "VGM writer: negative duration";
    return false;
  }
  file.assign(format::kHeaderBytes151, 0);
  int64_t previous_ns = 0;
  uint64_t now = 0;
  for (size_t i = 0; i < writes.size(); ++i) {
    const TimedWrite& w = writes[i];
    const char* problem = nullptr;
    // Equal times pass, and such writes keep their order with no wait between them. The order
    // checks also keep the unsigned differences below from wrapping.
    if (w.time_ns < 0) {
      problem = "comes before the start";
    } else if (w.time_ns < previous_ns) {
      problem = "comes before the one ahead of it";
    } else if (w.time_ns > duration_ns) {
      problem = "comes after the end";
    }
    if (problem) {
      char line[160];
      std::snprintf(line, sizeof line, "VGM writer: write %zu at %lld ns %s", i,
                    static_cast<long long>(w.time_ns), problem);
      error = line;
      if (w.time_ns > duration_ns) error += " (" + std::to_string(duration_ns) + " ns)";
      return false;
    }
    previous_ns = w.time_ns;
    const uint64_t at = VgmTimeAtNs(w.time_ns);
    // Waits are differences between rounded absolute times, so rounding errors do not add up:
    // writes at 100,000, 200,000 and 300,000 ns fall on samples 4, 8 and 13, giving waits of 4, 4
    // and 5.
    PutWait(file, at - now);
    now = at;
    file.push_back(format::kYm3812Write);
    file.push_back(w.reg);
    file.push_back(w.value);
  }
  const uint64_t total = VgmTimeAtNs(duration_ns);
  if (total > 0xFFFFFFFF) {
    error = "VGM writer: longer than a VGM file can count (27 hours)";
    return false;
  }
  PutWait(file, total - now);
  file.push_back(format::kEnd);
  if (file.size() > 0xFFFFFFFF) {
    error = "VGM writer: larger than a VGM file can be (4 GiB)";
    return false;
  }

  PutLe32(file, 0x00, format::kMagic);
  // This offset counts from its own field at byte 4, hence the 4 taken off; the data offset below
  // is likewise relative to its field.
  PutLe32(file, format::kEofOffsetField, static_cast<uint32_t>(file.size() - 4));
  PutLe32(file, format::kVersionField, format::kVersion151);
  PutLe32(file, format::kTotalSamplesField, static_cast<uint32_t>(total));
  PutLe32(file, format::kLoopOffsetField, 0);  // no loop
  PutLe32(file, format::kDataOffsetField,
          static_cast<uint32_t>(format::kHeaderBytes151 - format::kDataOffsetField));
  PutLe32(file, format::kYm3812ClockField, kYm3812ClockHz);
  return true;
}

bool WriteVgmFile(const std::string& path, const std::vector<TimedWrite>& writes,
                  int64_t duration_ns, std::string& error) {
  std::vector<uint8_t> file;
  if (!EncodeVgm(writes, duration_ns, file, error)) return false;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size() && std::fflush(out) == 0;
  // Saved before fclose can overwrite errno, so the first failure is the one reported. A failing
  // fclose still counts, since buffered data may be lost there.
  int error_number = errno;
  if (std::fclose(out) != 0 && ok) {
    ok = false;
    error_number = errno;
  }
  if (!ok) error = path + ": " + std::strerror(error_number);
  return ok;
}

}  // namespace host::vgm
