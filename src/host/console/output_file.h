// Output files as every program treats them: checked before a run, failures told as
// "FILE: the system's reason", and never a half-written file in place of a good one.
//
// A regular file is written under a temporary name in its own directory and renamed onto its name
// only once it is complete, so a run that fails (a full disk, a broken pipe, a second Ctrl+C)
// leaves whatever file had that name before exactly as it was. Devices, pipes and standard output
// ("-") are written directly: there is nothing to rename there.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "problem/problem.h"

namespace host::console {

// The path as messages show it: "standard output" for "-".
std::string OutputName(const std::string& path);
// The system's refusal of `path` for the errno value `error_number`: the file as messages show
// it, the reason ("No space left on device") and kUnreadable.
problem::Problem FileProblem(const std::string& path, int error_number);
// The same described: "FILE: No space left on device".
std::string FileError(const std::string& path, int error_number);

// Whether `path` can be written: the directory takes a new file, or an existing device or pipe
// opens for writing. Nothing is changed. "-" stands for standard output and always can.
bool CheckOutputFile(const std::string& path, problem::Problem& problem);
// Whether an output of that path goes where standard output goes ("-", "/dev/stdout", a link to
// it, the pipe or file standard output is): the program's own words then go to standard error.
bool NamesStandardOutput(const std::string& path);
// Whether files can be created in the directory `path` (which must exist).
bool CheckOutputDirectory(const std::string& path, problem::Problem& problem);

// What the message of an output that failed ends with: the earlier file is untouched.
inline constexpr const char* kNotWritten = " (not written)";

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // an output never committed is discarded
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens `path` for writing as described above. The problem's file is `path`.
  bool Open(const std::string& path, problem::Problem& problem);
  std::FILE* stream() const { return stream_; }
  // The name the bytes go to now: the temporary file, the device, or "" for standard output.
  // For writers that open files themselves (after CloseStream).
  const std::string& write_path() const { return write_path_; }
  const std::string& path() const { return path_; }
  // True for a regular file (the temporary one): the writer may seek back to fill in a header.
  bool seekable() const { return !temp_path_.empty(); }
  bool is_open() const { return open_; }
  // Closes this side's stream but keeps the output pending, for a writer that reopens
  // write_path() itself.
  bool CloseStream(problem::Problem& problem);
  // Flushes and closes the stream and puts the file in place. On failure the output is
  // discarded and the problem is the path with "reason (not written)".
  bool Commit(problem::Problem& problem);
  // Closes and removes the temporary file, so an earlier file of that name stays as it was.
  void Discard();

 private:
  void ReleaseLock();
  // Discard, and the problem says so if the temporary file could not be removed.
  void DiscardTelling(problem::Problem& problem);

  std::string path_;        // as the user gave it
  std::string target_;      // where the file goes: the path, through a symbolic link
  std::string temp_path_;   // empty unless the output is a regular file
  std::string write_path_;  // temp_path_, or path_ for a device
  std::FILE* stream_ = nullptr;
  bool open_ = false;
  int slot_ = -1;     // in the list the second-signal handler reads
  int lock_fd_ = -1;  // holds the temporary file's lock while it is pending
};

// Called from a signal handler (async-signal-safe): removes every temporary file not yet put in
// place and writes "PROGRAM: FILE: not written\n" for each on standard error.
void DiscardPendingOutputsFromSignal(const char* program);

// Refuses an output that is the same file as an input or as another output, by device and inode
// (so "./a", "a", a hard link and a symbolic link are all one file; for a file not yet there, its
// directory's identity and its name). `inputs` and `outputs` are (option, path) pairs; "-" is
// left out. The error names both.
struct NamedPath {
  std::string option;  // "--wav", or "" for the input file
  std::string path;
};
// An input as CheckDistinctFiles takes it: a file, or each file in a directory that is read whole
// (an intro's sources).
std::vector<NamedPath> InputsOf(const std::string& option, const std::string& path);
bool CheckDistinctFiles(const std::vector<NamedPath>& inputs, const std::vector<NamedPath>& outputs,
                        problem::Problem& problem);

}  // namespace host::console
