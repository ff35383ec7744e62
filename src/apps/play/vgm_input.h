// retrace-play's VGM path: a YM3812 chip log streamed from its file, rendered on the emulated chip
// into a WAV file as it is read, so neither a long log nor a bomb holds more than small buffers.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "apps/play/options.h"
#include "formats/chiplog/byte_source.h"
#include "formats/chiplog/log_reader.h"

namespace apps::play {

// A reader of the chip log's kind (VGM, DRO or IMF, by options.input_kind) over `source` (Begin
// not yet called).
std::unique_ptr<formats::chiplog::LogReader> MakeChipLogReader(
    const PlayOptions& options, formats::chiplog::ByteSource& source);

// A reading of the chip log that owns its source, past the header (Begin called); null with
// `error` (without the path) if it cannot start.
std::unique_ptr<formats::chiplog::LogReader> OpenChipLogReader(const PlayOptions& options,
                                                               std::string& error);

// The chip log's bytes as a stream (inflated on the way if compressed): from its file, or from
// what was read of standard input or a pipe. Messages leave out the path.
std::unique_ptr<formats::chiplog::ByteSource> OpenChipLogInput(const PlayOptions& options,
                                                               std::string& error);

// Returns the exit code: 0 done, 1 the file could not be read, rendered or written, or memory ran
// out. Messages (one line each) and a summary go to `err`.
int RenderVgmToWav(const PlayOptions& options, std::ostream& err);

}  // namespace apps::play
