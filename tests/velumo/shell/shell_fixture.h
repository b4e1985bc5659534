/*
 * Gives a test its own home folder under the system's temporary folder, points the environment at
 * it and at a support folder, then initialises the program's folders. Test classes derive from the
 * fixture and may call UseSupport again to switch support folders in mid-test.
 */
#pragma once
// A fresh VELUMO_HOME per test and the staged support folder of the build.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "velumo/shell/folders.h"

namespace velumo::testing {

inline std::filesystem::path RepositoryRoot() {
  return std::filesystem::path(VELUMO_TEST_DATA_DIR).parent_path().parent_path();
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id, suite and test name keep tests that run at the same time apart.
    home_ = std::filesystem::temp_directory_path() /
            ("velumo-home-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" +
             info->name());
    // Clears what an earlier process with the same id may have left.
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
    ::setenv("VELUMO_HOME", home_.c_str(), 1);
    UseSupport(VELUMO_STAGED_SUPPORT_DIR);
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  void UseSupport(const std::filesystem::path& support) {
    ::setenv("VELUMO_SUPPORT_DIR", support.c_str(), 1);
    // Runs after both variables are set, as SetUp sets the home first.
    InitFolders("/nonexistent/bin");
  }
  static void WriteFile(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  std::filesystem::path Config() const { return home_ / "config"; }
  std::filesystem::path Data() const { return home_ / "data"; }

  std::filesystem::path home_;
};

}  // namespace velumo::testing
