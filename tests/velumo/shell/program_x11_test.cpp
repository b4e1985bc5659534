// The real executable on an X server of its own: the splash shows, a key
// closes it, the main window appears and Alt+F4 ends the program cleanly.
// Every step has its own time limit and the whole run a hard one.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"

namespace velumo::testing {
namespace {

bool OnPath(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(ProgramX11Test, SplashClosesOnAKeyAndTheProgramQuitsCleanly) {
  for (const char* tool : {"xvfb-run", "xdotool", "timeout"})
    ASSERT_TRUE(OnPath(tool)) << tool << " is not installed (scripts/setup installs it)";
  const std::filesystem::path support = VELUMO_STAGED_SUPPORT_DIR;
  const std::filesystem::path exe = support.parent_path().parent_path() / "velumo" / "velumo";
  ASSERT_TRUE(std::filesystem::exists(exe)) << exe;

  TempFolder home("x11");
  const std::filesystem::path script = home.Write(
      "run.sh",
      "set -u\n"
      "\"$VELUMO_EXE\" > \"$VELUMO_HOME/out.txt\" 2>&1 &\n"
      "pid=$!\n"
      "fail() { echo \"$1\" >> \"$VELUMO_HOME/out.txt\"; kill -9 $pid 2>/dev/null; exit $2; }\n"
      "splash=$(timeout 30 xdotool search --sync --onlyvisible --classname velumo | head -n 1)\n"
      "[ -n \"$splash\" ] || fail 'no splash' 10\n"
      "xdotool windowfocus --sync \"$splash\" || fail 'no focus on the splash' 11\n"
      "xdotool key Escape\n"
      "main=$(timeout 30 xdotool search --sync --onlyvisible --name ZEFFROM | head -n 1)\n"
      "[ -n \"$main\" ] || fail 'no main window' 12\n"
      "timeout 30 xdotool search --sync --onlyvisible --classname velumo >/dev/null\n"
      "xdotool windowfocus --sync \"$main\" || fail 'no focus on the main window' 13\n"
      "xdotool key alt+F4\n"
      "timeout 30 tail --pid=$pid -f /dev/null || fail 'did not quit' 14\n"
      "wait $pid\n");
  const std::string command =
      "env -u VELUMO_SPLASH VELUMO_HOME='" + home.Path().string() + "' VELUMO_SUPPORT_DIR='" +
      support.string() + "' VELUMO_EXE='" + exe.string() +
      "' QT_QPA_PLATFORM=xcb timeout -k 5 120 xvfb-run -a -s '-screen 0 1280x1024x24' bash '" +
      script.string() + "'";
  const int status = std::system(command.c_str());
  std::ifstream out(home.Path() / "out.txt");
  const std::string log((std::istreambuf_iterator<char>(out)), {});
  ASSERT_TRUE(WIFEXITED(status)) << log;
  EXPECT_EQ(WEXITSTATUS(status), 0) << log;
  EXPECT_TRUE(std::filesystem::exists(home.Path() / "config" / "toolbars.ini")) << log;
}

}  // namespace
}  // namespace velumo::testing
