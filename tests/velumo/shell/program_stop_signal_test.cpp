// The real executable on an X server of its own, ended by SIGTERM: it
// closes as Exit answered No would, so it exits normally, writes its
// settings and removes its private temporary folder. Every step has its
// own time limit and the whole run a hard one.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"

namespace velumo::testing {
namespace {

namespace fs = std::filesystem;

bool OnPath(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(ProgramStopSignalTest, SigtermEndsTheProgramAsExitWould) {
  for (const char* tool : {"xvfb-run", "xdotool", "timeout"})
    ASSERT_TRUE(OnPath(tool)) << tool << " is not installed (scripts/setup installs it)";
  const fs::path support = VELUMO_STAGED_SUPPORT_DIR;
  const fs::path exe = support.parent_path().parent_path() / "velumo" / "velumo";
  ASSERT_TRUE(fs::exists(exe)) << exe;

  TempFolder home("stop");
  const fs::path temp = home.Path() / "tmp";
  fs::create_directories(temp);
  const fs::path script = home.Write(
      "run.sh",
      "set -u\n"
      "\"$VELUMO_EXE\" > \"$VELUMO_HOME/out.txt\" 2>&1 &\n"
      "pid=$!\n"
      "fail() { echo \"$1\" >> \"$VELUMO_HOME/out.txt\"; kill -9 $pid 2>/dev/null; exit $2; }\n"
      "main=$(timeout 30 xdotool search --sync --onlyvisible --name ZEFFROM | head -n 1)\n"
      "[ -n \"$main\" ] || fail 'no main window' 12\n"
      "ls -d \"$TMPDIR\"/velumo-* >/dev/null 2>&1 || fail 'no private folder' 13\n"
      "kill -TERM $pid\n"
      "timeout 30 tail --pid=$pid -f /dev/null || fail 'did not end' 14\n"
      "wait $pid\n");
  const std::string command = "VELUMO_SPLASH=0 VELUMO_HOME='" + home.Path().string() +
                              "' TMPDIR='" + temp.string() + "' VELUMO_SUPPORT_DIR='" +
                              support.string() + "' VELUMO_EXE='" + exe.string() +
                              "' QT_QPA_PLATFORM=xcb timeout -k 5 120 xvfb-run -a -s "
                              "'-screen 0 1280x1024x24' bash '" +
                              script.string() + "'";
  const int status = std::system(command.c_str());
  std::ifstream out(home.Path() / "out.txt");
  const std::string log((std::istreambuf_iterator<char>(out)), {});
  ASSERT_TRUE(WIFEXITED(status)) << log;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the program's own exit, not the signal's\n" << log;
  EXPECT_TRUE(fs::exists(home.Path() / "config" / "toolbars.ini")) << log;
  for (const auto& entry : fs::directory_iterator(temp))
    EXPECT_NE(entry.path().filename().string().rfind("velumo-", 0), 0u) << entry.path();
}

}  // namespace
}  // namespace velumo::testing
