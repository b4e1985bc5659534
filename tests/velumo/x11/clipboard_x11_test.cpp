// The clipboard between two programs on an X server of the test's own: a
// picture copied by another program reaches Velumo's paste, and what Velumo
// copies reaches another program, its picture made on request. Every step
// has its time limit and the whole run a hard one; a machine that cannot
// start the X server fails the test with the reason.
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

TEST(ClipboardX11Test, PicturesAndBlocksCrossBetweenPrograms) {
  for (const char* tool : {"Xvfb", "timeout"})
    ASSERT_TRUE(OnPath(tool)) << tool << " is missing: scripts/setup installs it (package xvfb)";
  const std::filesystem::path probe = VELUMO_CLIPBOARD_PROBE;
  ASSERT_TRUE(std::filesystem::exists(probe)) << probe;
  TempFolder home("x11clip");
  const TXServer server("640x480x24", home.Path() / "xvfb.txt");
  ASSERT_TRUE(server.Started()) << server.Log();
  const std::filesystem::path script = home.Write(
      "run.sh",
      "set -u\n"
      "cd \"$WORK\"\n"
      "offer() {\n"
      "  \"$PROBE\" \"$@\" > offer.txt 2>offer.err &\n"
      "  pid=$!\n"
      "  for i in $(seq 100); do grep -q ready offer.txt 2>/dev/null && return 0; sleep 0.1; done\n"
      "  echo \"no offer: $(cat offer.err)\" >> log.txt; kill -9 $pid; exit 10\n"
      "}\n"
      "offer offer-image 40 30 ff0000\n"
      "timeout 20 \"$PROBE\" read > other.txt 2>>log.txt || echo 'read failed' >> log.txt\n"
      "kill $pid; wait $pid 2>/dev/null\n"
      "offer offer-velumo 64 48 00ff00\n"
      "timeout 20 \"$PROBE\" read > velumo.txt 2>>log.txt || echo 'read failed' >> log.txt\n"
      "kill $pid; wait $pid 2>/dev/null\n"
      "exit 0\n");
  const std::string command = "DISPLAY=" + server.Display() + " WORK='" + home.Path().string() +
                              "' PROBE='" + probe.string() +
                              "' QT_QPA_PLATFORM=xcb timeout -k 5 90 bash '" + script.string() +
                              "' > '" + (home.Path() / "run.txt").string() + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string log =
      ReadText(home.Path() / "log.txt") + ReadText(home.Path() / "run.txt") + server.Log();
  ASSERT_TRUE(WIFEXITED(status)) << "the X server run was killed\n" << log;
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the X server or a probe did not start\n" << log;
  // Another program's picture: Velumo sees a picture to paste.
  EXPECT_EQ(ReadText(home.Path() / "other.txt"), "canpaste 2\nimage 40 30 ff0000\n") << log;
  // Velumo's copy: objects first, the picture made when read.
  EXPECT_EQ(ReadText(home.Path() / "velumo.txt"),
            "canpaste 1\nimage 64 48 00ff00\nraster 1 63 47\n")
      << log;
}

}  // namespace
}  // namespace velumo::testing
