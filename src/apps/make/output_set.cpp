#include "apps/make/output_set.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/console/output_file.h"

namespace apps::make {

namespace {

std::string Directory(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool CheckOutputPath(const std::string& path, problem::Problem& problem) {
  const std::string dir = Directory(path);
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    problem = {.file = path,
               .text = "the directory " + dir + " does not exist; create it or write elsewhere",
               .kind = problem::Kind::kUnreadable};
    return false;
  }
  if (access(dir.c_str(), W_OK) != 0) {
    problem = {.file = path,
               .text = "the directory " + dir + " cannot be written (" + std::strerror(errno) + ")",
               .kind = problem::Kind::kUnreadable};
    return false;
  }
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    problem = {.file = path, .text = "is a directory; name a file"};
    return false;
  }
  return true;
}

bool WriteAll(const std::vector<PendingFile>& files, problem::Problem& problem) {
  // Each through the writer every program uses (a new temporary file beside it, the earlier
  // file's mode kept, a link written through, a stream written once), put in place only once all
  // are written; until then a failure discards them all.
  std::vector<std::unique_ptr<host::console::OutputFile>> outputs;
  for (const PendingFile& file : files) {
    auto out = std::make_unique<host::console::OutputFile>();
    if (!out->Open(file.path, problem)) return false;
    std::FILE* stream = out->stream();
    if (std::fwrite(file.bytes.data(), 1, file.bytes.size(), stream) != file.bytes.size() ||
        std::fflush(stream) != 0) {
      problem = host::console::FileProblem(file.path, errno);
      problem.text += host::console::kNotWritten;
      return false;
    }
    outputs.push_back(std::move(out));
  }
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (!outputs[i]->Commit(problem)) {
      for (size_t j = 0; j < i; ++j)
        problem.text += "; " + host::console::OutputName(files[j].path) + " was written";
      return false;
    }
  }
  return true;
}

}  // namespace apps::make
