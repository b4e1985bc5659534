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
#include "support/x_server.h"

namespace velumo::testing {
namespace {

// Runs a shell script that starts the executable, sends it keys with xdotool and hands back its
// exit code. The script returns its own code for each step that fails, from 10 to 14, after
// killing the program, so the code tells how far the run came.
TEST(ProgramX11Test, SplashClosesOnAKeyAndTheProgramQuitsCleanly) {
  for (const char* tool : {"Xvfb", "xdotool", "timeout"})
    ASSERT_TRUE(OnPath(tool)) << tool << " is not installed (scripts/setup installs it)";
  const std::filesystem::path support = VELUMO_STAGED_SUPPORT_DIR;
  const std::filesystem::path exe = support.parent_path().parent_path() / "velumo" / "velumo";
  ASSERT_TRUE(std::filesystem::exists(exe)) << exe;

  TempFolder home("x11");
  const TXServer server("1280x1024x24", home.Path() / "xvfb.txt");
  ASSERT_TRUE(server.Started()) << server.Log();
  // tail waits for the process to end under a limit, which wait lacks. The closing wait then makes
  // the program's exit code the script's own.
  const std::filesystem::path script = home.Write(
      "run.sh",
      std::string("set -u\n") + kWindowSearchShell +
          "\"$VELUMO_EXE\" > \"$VELUMO_HOME/out.txt\" 2>&1 &\n"
          "pid=$!\n"
          "fail() { echo \"$1\" >> \"$VELUMO_HOME/out.txt\"; kill -9 $pid 2>/dev/null; exit $2; }\n"
          "splash=$(window --classname velumo)\n"
          "[ -n \"$splash\" ] || fail 'no splash' 10\n"
          "xdotool windowfocus --sync \"$splash\" || fail 'no focus on the splash' 11\n"
          "xdotool key Escape\n"
          "main=$(window --name ZEFFROM)\n"
          "[ -n \"$main\" ] || fail 'no main window' 12\n"
          "window --classname velumo >/dev/null\n"
          "xdotool windowfocus --sync \"$main\" || fail 'no focus on the main window' 13\n"
          "xdotool key alt+F4\n"
          "timeout 30 tail --pid=$pid -f /dev/null || fail 'did not quit' 14\n"
          "wait $pid\n");
  // VELUMO_SPLASH is removed from the environment, since an inherited value could suppress the
  // splash. After 120 seconds timeout ends the script, and kills it 5 seconds later if it is still
  // there.
  const std::string command =
      "env -u VELUMO_SPLASH DISPLAY=" + server.Display() + " VELUMO_HOME='" + home.Path().string() +
      "' VELUMO_SUPPORT_DIR='" + support.string() + "' VELUMO_EXE='" + exe.string() +
      "' QT_QPA_PLATFORM=xcb timeout -k 5 120 bash '" + script.string() + "'";
  const int status = std::system(command.c_str());
  const std::string log = "program output:\n" + ReadText(home.Path() / "out.txt") + server.Log();
  // std::system answers a wait status, which holds an exit code only if the shell ended normally.
  ASSERT_TRUE(WIFEXITED(status)) << log;
  EXPECT_EQ(WEXITSTATUS(status), 0) << log;
  // Written on quitting, so it shows an orderly shutdown.
  EXPECT_TRUE(std::filesystem::exists(home.Path() / "config" / "toolbars.ini")) << log;
}

}  // namespace
}  // namespace velumo::testing
