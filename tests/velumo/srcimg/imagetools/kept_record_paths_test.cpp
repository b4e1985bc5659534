// A record of a killed turn whose work file is a pipe, a device, a link to
// one or a file grown past any work file: the project opens at once, the
// record and the old file stay as they are and the user is told.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/fondix/kept_aside.h"
#include "tests/velumo/srcimg/imagetools/killed_turn_fixture.h"

namespace velumo::harness::imagetools {
namespace {

namespace fs = std::filesystem;

// Ends the test process where what it guards waits past the bound (a
// fault that would hang the run).
class THangGuard {
 public:
  explicit THangGuard(unsigned seconds) { ::alarm(seconds); }
  ~THangGuard() { ::alarm(0); }
  THangGuard(const THangGuard&) = delete;
  THangGuard& operator=(const THangGuard&) = delete;
};
constexpr unsigned kGuardSeconds = 20;

// The record beside the picture, made to name `workFile`.
void ForgeRecordWorkFile(const fs::path& folder, const fs::path& workFile) {
  int forged = 0;
  for (const std::string& name : KeptLeftovers(folder)) {
    const fs::path record = folder / name;
    if (record.extension() != ".rec") continue;
    std::string text;
    ASSERT_TRUE(Fondix::ReadKeptRecordText(record, &text));
    Fondix::TKeptRecord r;
    ASSERT_TRUE(Fondix::ParseKeptRecord(text, &r));
    ASSERT_TRUE(r.hasWritten);
    r.workFile = workFile.string();
    const std::string forgedText = Fondix::KeptRecordHead(r) + Fondix::KeptRecordWritten(r.written);
    WriteBytes(record, QByteArray::fromStdString(forgedText));
    ++forged;
  }
  ASSERT_EQ(forged, 1);
}

struct TOddWorkFile {
  const char* what;
  std::function<fs::path(const fs::path& folder)> make;
};

const TOddWorkFile kOddWorkFiles[] = {
    {"a pipe",
     [](const fs::path& folder) {
       const fs::path p = folder / "pipe.vwk";
       EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
       return p;
     }},
    {"a link to a device",
     [](const fs::path& folder) {
       const fs::path p = folder / "zero.vwk";
       fs::create_symlink("/dev/zero", p);
       return p;
     }},
    {"a device", [](const fs::path&) { return fs::path("/dev/zero"); }},
    {"a file grown far past any work file",
     [](const fs::path& folder) {
       // Holes only: no disk is used.
       const fs::path p = folder / "grown.vwk";
       const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
       EXPECT_GE(fd, 0);
       EXPECT_EQ(::ftruncate(fd, off_t(20) << 30), 0);
       ::close(fd);
       return p;
     }},
};

// Recipe: projects A and B in one folder hold the photograph; A's turn is
// killed after the turned file took its place; its record is then made to
// name an odd file as its work file, and B is opened.
TEST_F(KilledTurnTest, ARecordNamingNoWorkFileNeverHoldsTheOpen) {
  for (const TOddWorkFile& odd : kOddWorkFiles) {
    SCOPED_TRACE(odd.what);
    RunSession([&](TSession& s) {
      picture = s.WriteGridPicture({kKilledW, kKilledH, 50}, "grid.png");
      const QString own = saveName;
      const fs::path other = s.WorkFolder() / "B.vwk";
      saveName = Path(other);
      s.NewProjectWithImage(picture);
      ASSERT_TRUE(s.Project().DoCmd_Save());
      ASSERT_TRUE(s.Project().CloseDiscarding());
      saveName = own;
      ASSERT_NE(Saved(s), nullptr);
      TurnKilledAfter(s, TKeepStep::kInPlace);
      const QByteArray turned = FileBytes(picture);
      ASSERT_TRUE(s.Project().CloseDiscarding());
      ForgeRecordWorkFile(s.WorkFolder(), odd.make(s.WorkFolder()));
      const std::vector<std::string> left = KeptLeftovers(s.WorkFolder());
      const auto kept = std::find_if(
          left.begin(), left.end(), [](const std::string& name) { return name.ends_with(".tmp"); });
      ASSERT_NE(kept, left.end());
      const qsizetype messages = s.ProjectMessages().size();
      {
        const THangGuard guard(kGuardSeconds);
        ASSERT_TRUE(s.Project().DoCmd_Open(Path(other), -1));
      }
      EXPECT_EQ(fs::path(s.Project().FileName().toStdString()), other);
      EXPECT_TRUE(FileBytes(picture) == turned);
      std::vector<std::string> now = KeptLeftovers(s.WorkFolder());
      std::vector<std::string> before = left;
      std::sort(now.begin(), now.end());
      std::sort(before.begin(), before.end());
      EXPECT_EQ(now, before) << "the record and the old file are left as they are";
      const QStringList told = s.ProjectMessages().mid(messages);
      // The record's note, then the turned picture under the unturned
      // project named as the open names any photograph that disagrees.
      ASSERT_EQ(told.size(), 2) << told.join('\n').toStdString();
      EXPECT_EQ(told[0],
                FormatMsg(msg::m6237, Text(Path(picture)), Text(QString::fromStdString(*kept))));
      EXPECT_TRUE(told[1].contains(Path(picture))) << told[1].toStdString();
      ASSERT_TRUE(s.Project().CloseDiscarding());
    });
    fs::remove_all(work.Path());
    fs::create_directories(work.Path());
  }
}

}  // namespace
}  // namespace velumo::harness::imagetools
