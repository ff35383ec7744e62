// Writes a YM3812 register log as a VGM 1.51 file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::vgm {

struct TimedWrite {
  int64_t time_ns;  // since the start of the log
  uint8_t reg;
  uint8_t value;
};

// floor(time_ns × 44,100 / 10^9), exact for every non-negative time.
uint64_t VgmTimeAtNs(int64_t time_ns);

// The whole file in memory. Writes must come in time order, none before 0 or after
// `duration_ns`; each is placed at VgmTimeAtNs(its time) and the waits between them are the
// differences of those absolute times, so rounding never accumulates. The log ends at
// VgmTimeAtNs(duration_ns).
bool EncodeVgm(const std::vector<TimedWrite>& writes, int64_t duration_ns,
               std::vector<uint8_t>& file, std::string& error);

bool WriteVgmFile(const std::string& path, const std::vector<TimedWrite>& writes,
                  int64_t duration_ns, std::string& error);

}  // namespace host::vgm
