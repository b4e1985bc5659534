/*
 * Gives each test a temporary home folder and points the program at it and at a support folder
 * through environment variables. SetUp sets the home first and then calls UseSupport, which a test
 * may call again to switch to another support folder.
 */
#pragma once
// A fresh VELUMO_HOME per test and the staged support folder of the build.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"
#include "velumo/foundation/folders.h"

namespace velumo::testing {

inline std::filesystem::path RepositoryRoot() {
  // Goes two levels up from the test data folder.
  return std::filesystem::path(VELUMO_TEST_DATA_DIR).parent_path().parent_path();
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VELUMO_HOME", home_.c_str(), 1);
    UseSupport(VELUMO_STAGED_SUPPORT_DIR);
  }

  void UseSupport(const std::filesystem::path& support) {
    ::setenv("VELUMO_SUPPORT_DIR", support.c_str(), 1);
    // InitFolders comes after both variables are set, so that the folders are worked out from the
    // test's values.
    InitFolders("/nonexistent/bin");
  }
  static void WriteFile(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
  }
  std::filesystem::path Config() const { return home_ / "config"; }
  std::filesystem::path Data() const { return home_ / "data"; }

  TempFolder home{"home"};
  // Initialised from home, so it must stay declared below it.
  const std::filesystem::path& home_ = home.Path();
};

}  // namespace velumo::testing
