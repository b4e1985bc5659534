// The real executable on an X server of its own, ended by SIGTERM: it
// closes as Exit answered No would, so it exits normally, writes its
// settings and removes its private temporary folder. A stop signal ignored
// where it was started (nohup, a script's background job) stays ignored:
// sent, it changes nothing. Every step has its own time limit and the
// whole run a hard one.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/temp_folder.h"
#include "support/x_server.h"

namespace velumo::testing {
namespace {

namespace fs = std::filesystem;

// The mask of a "SigIgn:" or "SigCgt:" line of /proc/<pid>/status.
std::uint64_t Mask(const std::string& status, const std::string& field) {
  const std::size_t at = status.find(field + ":");
  if (at == std::string::npos) return 0;
  std::istringstream in(status.substr(at + field.size() + 1));
  std::uint64_t mask = 0;
  in >> std::hex >> mask;
  return mask;
}

struct TIgnored {
  const char* name;
  const char* signals;  // as env --ignore-signal takes them, or empty
  bool hup, intr;
};

void PrintTo(const TIgnored& ignored, std::ostream* os) {
  *os << ignored.name;
}

class ProgramStopSignalTest : public ::testing::TestWithParam<TIgnored> {};

TEST_P(ProgramStopSignalTest, SigtermEndsTheProgramAsExitWould) {
  const TIgnored& ignored = GetParam();
  for (const char* tool : {"Xvfb", "xdotool", "timeout"})
    ASSERT_TRUE(OnPath(tool)) << tool << " is not installed (scripts/setup installs it)";
  const fs::path support = VELUMO_STAGED_SUPPORT_DIR;
  const fs::path exe = support.parent_path().parent_path() / "velumo" / "velumo";
  ASSERT_TRUE(fs::exists(exe)) << exe;

  TempFolder home("stop");
  const TXServer server("1280x1024x24", home.Path() / "xvfb.txt");
  ASSERT_TRUE(server.Started()) << server.Log();
  const fs::path temp = home.Path() / "tmp";
  fs::create_directories(temp);
  // A background job of a script starts with SIGINT ignored: env puts the
  // two back to their default, then ignores what the case names.
  const fs::path script = home.Write(
      "run.sh",
      std::string("set -u\n") + kWindowSearchShell +
          "env --default-signal=HUP,INT ${IGNORE:+--ignore-signal=$IGNORE} \"$VELUMO_EXE\" "
          "> \"$VELUMO_HOME/out.txt\" 2>&1 &\n"
          "pid=$!\n"
          "fail() { echo \"$1\" >> \"$VELUMO_HOME/out.txt\"; kill -9 $pid 2>/dev/null; exit $2; }\n"
          "main=$(window --name ZEFFROM)\n"
          "[ -n \"$main\" ] || fail 'no main window' 12\n"
          "ls -d \"$TMPDIR\"/velumo-* >/dev/null 2>&1 || fail 'no private folder' 13\n"
          "grep '^Sig' /proc/$pid/status > \"$VELUMO_HOME/status.txt\"\n"
          "for s in ${IGNORE//,/ }; do kill -$s $pid; done\n"
          "kill -0 $pid 2>/dev/null || fail 'ended by an ignored signal' 15\n"
          "kill -TERM $pid\n"
          "timeout 30 tail --pid=$pid -f /dev/null || fail 'did not end' 14\n"
          "wait $pid\n");
  const std::string command =
      "VELUMO_SPLASH=0 DISPLAY=" + server.Display() + " IGNORE='" + ignored.signals +
      "' VELUMO_HOME='" + home.Path().string() + "' TMPDIR='" + temp.string() +
      "' VELUMO_SUPPORT_DIR='" + support.string() + "' VELUMO_EXE='" + exe.string() +
      "' QT_QPA_PLATFORM=xcb timeout -k 5 120 bash '" + script.string() + "'";
  const int status = std::system(command.c_str());
  const std::string log = "program output:\n" + ReadText(home.Path() / "out.txt") + server.Log();
  ASSERT_TRUE(WIFEXITED(status)) << log;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the program's own exit, not the signal's\n" << log;
  EXPECT_TRUE(fs::exists(home.Path() / "config" / "toolbars.ini")) << log;
  for (const auto& entry : fs::directory_iterator(temp))
    EXPECT_NE(entry.path().filename().string().rfind("velumo-", 0), 0u) << entry.path();

  // What the program made of each signal while it ran.
  const std::string proc = ReadText(home.Path() / "status.txt");
  const std::uint64_t ign = Mask(proc, "SigIgn"), cgt = Mask(proc, "SigCgt");
  const struct {
    int number;
    bool ignored;
  } expected[] = {{SIGHUP, ignored.hup}, {SIGINT, ignored.intr}, {SIGTERM, false}};
  for (const auto& e : expected) {
    const std::uint64_t bit = std::uint64_t(1) << (e.number - 1);
    EXPECT_EQ((ign & bit) != 0, e.ignored) << "signal " << e.number << "\n" << proc;
    EXPECT_EQ((cgt & bit) != 0, !e.ignored) << "signal " << e.number << "\n" << proc;
  }
}

INSTANTIATE_TEST_SUITE_P(Started, ProgramStopSignalTest,
                         ::testing::Values(TIgnored{"AsUsual", "", false, false},
                                           TIgnored{"UnderNohup", "HUP", true, false},
                                           TIgnored{"WithSigintIgnored", "INT", false, true}),
                         [](const ::testing::TestParamInfo<TIgnored>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velumo::testing
