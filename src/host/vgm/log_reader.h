// What every chip-log reader (VGM, DRO, IMF) gives: the writes one at a time, how the reading
// ended, the loop point if the format has one, and what is played and left out.
#pragma once

#include <cstdint>
#include <string>

#include "host/vgm/chip_log.h"

namespace host::vgm {

class LogReader : public WriteStream {
 public:
  // Reads the header up to the first write; false if the file is refused (see error()).
  virtual bool Begin() = 0;
  // After Next has returned false: the end was reached and nothing went wrong.
  virtual bool Ended() const = 0;
  // One line: "byte 1234: what is wrong", or the source's message.
  virtual const std::string& error() const = 0;
  virtual const ChipLogInfo& info() const = 0;
  virtual uint64_t writes_read() const = 0;
  // The loop point: whether there is one, whether the reading has passed it, and the time there.
  virtual bool has_loop() const { return false; }
  virtual bool loop_reached() const { return false; }
  virtual uint64_t loop_vgm_time() const { return 0; }
};

}  // namespace host::vgm
