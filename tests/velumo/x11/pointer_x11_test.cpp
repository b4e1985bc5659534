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
#include "support/x_server.h"

namespace velumo::testing {
namespace {

TEST(PointerX11Test, CommandLineFollowsRealClicksInARectifiedWindow) {
  for (const char* tool : {"Xvfb", "xdotool", "timeout"})
    ASSERT_TRUE(OnPath(tool)) << tool << " is missing: scripts/setup installs it";
  const std::filesystem::path probe = VELUMO_POINTER_PROBE;
  ASSERT_TRUE(std::filesystem::exists(probe)) << probe;
  TempFolder home("x11pointer");
  const TXServer server("1280x1024x24", home.Path() / "xvfb.txt");
  ASSERT_TRUE(server.Started()) << server.Log();
  const std::filesystem::path log = home.Path() / "probe.txt";
  const std::string command = "DISPLAY=" + server.Display() +
                              " QT_QPA_PLATFORM=xcb timeout -k 5 120 '" + probe.string() + "' > '" +
                              log.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(log);
  const std::string text = std::string{std::istreambuf_iterator<char>(in), {}} + server.Log();
  ASSERT_TRUE(WIFEXITED(status)) << "the X server run was killed\n" << text;
  EXPECT_EQ(WEXITSTATUS(status), 0) << text;
  EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

}  // namespace
}  // namespace velumo::testing
