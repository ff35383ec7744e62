// Output files as every program treats them: checked before a run, failures told as
// "FILE: the system's reason", and a file that failed half-written taken away.
#pragma once

#include <string>

namespace host {

// "FILE: No space left on device" for the errno value `error_number`.
std::string FileError(const std::string& path, int error_number);

// Whether `path` can be written: an existing file is opened for writing (left as it is), a new
// one is created and removed again. "-" stands for standard output and always can.
bool CheckOutputFile(const std::string& path, std::string& error);
// Whether files can be created in the directory `path` (which must exist).
bool CheckOutputDirectory(const std::string& path, std::string& error);

// Removes `path` if it is a regular file (never a device such as /dev/full). Returns true if it
// was removed.
bool RemoveFailedOutput(const std::string& path);
// RemoveFailedOutput, and " (removed)" added to the failure's message if it was.
void DiscardFailedOutput(const std::string& path, std::string& error);

}  // namespace host
