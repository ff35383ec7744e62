// The manners every program's command line shares: --help and --version wherever they stand,
// and usage errors in one form.
#pragma once

#include <string>
#include <vector>

namespace host::console {

// Exit code of a usage error, as the usual command-line programs give.
inline constexpr int kUsageErrorExit = 2;

// True when "--help" or "-h" stands anywhere among the arguments.
bool AsksForHelp(const std::vector<std::string>& args);
// True when "--version" stands anywhere among the arguments.
bool AsksForVersion(const std::vector<std::string>& args);

// "retrace-play 1.2.0\n".
std::string VersionText(const std::string& program);

// For --help (anywhere) the usage text, for --version the version, on standard output: returns
// the exit code, 0, or 1 with "PROGRAM: standard output: REASON" on standard error when it could
// not be written (a closed pipe, a full disk). -1 when neither was asked for.
int AnswerHelpOrVersion(const std::vector<std::string>& args, const std::string& program,
                        const std::string& usage);

// Writes `text` to standard output: 0, or 1 with "PROGRAM: standard output: REASON" on standard
// error when it could not be written.
int WriteToStandardOutput(const std::string& program, const std::string& text);

// "PROGRAM: what is wrong\ntry 'PROGRAM --help'\n".
std::string UsageErrorText(const std::string& program, const std::string& what);

}  // namespace host::console
