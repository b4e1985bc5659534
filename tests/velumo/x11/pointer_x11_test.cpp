// Real pointer input on an X server of the test's own: the session probe
// draws a polyline with clicks sent through the server and checks the
// command line after each. The whole run has a hard time limit; a machine
// that cannot start the X server fails the test with the reason.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_folder.h"

namespace velumo::testing {
namespace {

bool OnPath(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(PointerX11Test, CommandLineFollowsRealClicksInARectifiedWindow) {
  for (const char* tool : {"xvfb-run", "Xvfb", "xdotool", "timeout"})
    ASSERT_TRUE(OnPath(tool)) << tool << " is missing: scripts/setup installs it";
  const std::filesystem::path probe = VELUMO_POINTER_PROBE;
  ASSERT_TRUE(std::filesystem::exists(probe)) << probe;
  TempFolder home("x11pointer");
  const std::filesystem::path log = home.Path() / "probe.txt";
  const std::string command =
      "QT_QPA_PLATFORM=xcb timeout -k 5 120 xvfb-run -a -s "
      "'-screen 0 1280x1024x24' '" +
      probe.string() + "' > '" + log.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(log);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  ASSERT_TRUE(WIFEXITED(status)) << "the X server run was killed\n" << text;
  EXPECT_EQ(WEXITSTATUS(status), 0) << text;
  EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

}  // namespace
}  // namespace velumo::testing
