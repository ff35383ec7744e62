// What every program does first thing in main. A descriptor 0, 1 or 2 that is closed when the
// program starts would be handed to the next file it opens, so an output could end up written as
// "standard output" into another output: each closed one is opened on /dev/null instead, and
// remembered, so "-" for it is refused rather than lost.
#pragma once

namespace host::console {

// `program` names the program in messages from deep inside ("retrace-play").
void StartProgram(const char* program);
const char* ProgramName();
// Whether descriptor `fd` (0, 1 or 2) was closed when the program started.
bool StandardDescriptorWasClosed(int fd);

}  // namespace host::console
