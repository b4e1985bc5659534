#pragma once
// Version of a module: major, minor, release and build number.
#include <cstdint>

namespace Varix {

struct TModuleVersionInfo {
  std::uint16_t Major = 0;
  std::uint16_t Minor = 0;
  std::uint16_t Release = 0;
  std::uint16_t Build = 0;
};

// The program passes the numbers its build was configured with.
constexpr TModuleVersionInfo GetModuleVersionInfo(unsigned major, unsigned minor, unsigned release,
                                                  unsigned build) {
  return {std::uint16_t(major), std::uint16_t(minor), std::uint16_t(release), std::uint16_t(build)};
}

}  // namespace Varix
