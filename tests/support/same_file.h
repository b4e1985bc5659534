#pragma once
// Whether two names reach the same file, as the system resolves them.
#include <filesystem>
#include <system_error>

namespace velumo::testing {

inline bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec);
}

}  // namespace velumo::testing
