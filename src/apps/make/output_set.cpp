#include "apps/make/output_set.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host::make {

namespace {

std::string Directory(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const int write_errno = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    error = std::strerror(written ? errno : write_errno);
    std::remove(path.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool CheckOutputPath(const std::string& path, std::string& error) {
  const std::string dir = Directory(path);
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = path + ": the directory " + dir + " does not exist; create it or write elsewhere";
    return false;
  }
  if (access(dir.c_str(), W_OK) != 0) {
    error = path + ": the directory " + dir + " cannot be written (" + std::strerror(errno) + ")";
    return false;
  }
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = path + ": is a directory; name a file";
    return false;
  }
  return true;
}

bool WriteAll(const std::vector<PendingFile>& files, std::string& error) {
  std::vector<std::string> temporaries;
  auto discard = [&] {
    for (const std::string& t : temporaries) std::remove(t.c_str());
  };
  for (const PendingFile& file : files) {
    const std::string temporary = file.path + ".partial-" + std::to_string(getpid());
    std::string reason;
    if (!WriteFile(temporary, file.bytes, reason)) {
      discard();
      error = file.path + ": cannot be written (" + reason + ")";
      return false;
    }
    temporaries.push_back(temporary);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (std::rename(temporaries[i].c_str(), files[i].path.c_str()) != 0) {
      error = files[i].path + ": cannot be written (" + std::strerror(errno) + ")";
      // The ones already in place are this run's: take them away too.
      for (size_t j = 0; j < i; ++j) std::remove(files[j].path.c_str());
      for (size_t j = i; j < files.size(); ++j) std::remove(temporaries[j].c_str());
      return false;
    }
  }
  return true;
}

}  // namespace host::make
