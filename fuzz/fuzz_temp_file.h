#pragma once
// The readers of these targets take file paths: each input is written to
// one file in a private folder of the process, removed at exit.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

class FuzzFolder {
 public:
  FuzzFolder()
      : dir_(std::filesystem::temp_directory_path() /
             ("velumo-fuzz-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
  }
  ~FuzzFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::filesystem::path& Path() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

inline std::filesystem::path FuzzInputFile(const uint8_t* data, size_t size, const char* name) {
  static const FuzzFolder folder;
  std::filesystem::path p = folder.Path() / name;
  std::ofstream(p, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  return p;
}
