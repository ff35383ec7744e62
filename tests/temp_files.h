// Test programs name their files in the system's temporary directory PREFIX + process id + "_":
// this removes every one of them when the program's tests are over, passed or failed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

class RemoveTempFilesAtEnd final : public ::testing::Environment {
 public:
  explicit RemoveTempFilesAtEnd(std::string prefix)
      : prefix_(std::move(prefix) + std::to_string(getpid()) + "_") {}
  void TearDown() override {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(::testing::TempDir(), ignored)) {
      if (entry.path().filename().string().rfind(prefix_, 0) == 0)
        std::filesystem::remove_all(entry.path(), ignored);
    }
  }

 private:
  std::string prefix_;
};

// A folder of its own for each test, PREFIX + process id + test name, removed after the test.
class TempDirTest : public ::testing::Test {
 protected:
  explicit TempDirTest(std::string prefix) : prefix_(std::move(prefix)) {}
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           (prefix_ + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;

 private:
  std::string prefix_;
};

}  // namespace test_support

// At namespace scope in the test's file, with the prefix its file names start with.
#define RETRACE_REMOVE_TEMP_FILES_AT_END(prefix)                                         \
  static ::testing::Environment* const retrace_temp_files_environment [[maybe_unused]] = \
      ::testing::AddGlobalTestEnvironment(new test_support::RemoveTempFilesAtEnd(prefix))
