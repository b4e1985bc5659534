#pragma once
// A fresh folder for the running test, removed with the object.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace velumo::testing {

class TempFolder {
 public:
  explicit TempFolder(const std::string& tag = "t") {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("velumo-" + tag + "-" + std::to_string(::getpid()) + "-" +
             (info ? std::string(info->test_suite_name()) + "-" + info->name() : "none"));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  operator const std::filesystem::path&() const { return path_; }
  // Writes bytes to a file below the folder, making its folders.
  std::filesystem::path Write(const std::filesystem::path& relative,
                              const std::string& bytes) const {
    std::filesystem::path p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    return p;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace velumo::testing
