#pragma once
// A fresh folder for the running test, removed with the object.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velumo::testing {

class TempFolder {
 public:
  explicit TempFolder(const std::string& tag = "t") {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "velumo-" + tag + "-" + std::to_string(::getpid()) + "-" +
                       (info ? std::string(info->test_suite_name()) + "-" + info->name() : "none");
    // One folder, also for a parameterised test ("Signals/StopTest.Ends/0").
    std::replace(name.begin(), name.end(), '/', '_');
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    Live().push_back({path_, ::getpid()});
  }
  ~TempFolder() {
    Remove(path_);
    std::erase_if(Live(), [&](const Made& m) { return m.path == path_; });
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
  struct Made {
    std::filesystem::path path;
    pid_t owner;
  };
  // The folders of this process not yet removed: a test process that ends
  // through exit() (a death test's child) takes them along.
  static std::vector<Made>& Live() {
    static std::vector<Made>* live = [] {
      std::atexit([] {
        for (const Made& m : Live())
          if (m.owner == ::getpid()) Remove(m.path);
      });
      return new std::vector<Made>;
    }();
    return *live;
  }
  // Also what a test left without the owner's rights.
  static void Remove(const std::filesystem::path& folder) {
    std::error_code ec;
    if (std::filesystem::remove_all(folder, ec) != static_cast<std::uintmax_t>(-1) && !ec) return;
    GiveRights(folder);
    std::filesystem::remove_all(folder, ec);
  }
  static void GiveRights(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec)) GiveRights(it->path());
  }

  std::filesystem::path path_;
};

}  // namespace velumo::testing
