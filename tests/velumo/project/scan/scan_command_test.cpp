// Scanning through the real program with SANE's "test" back-end: the
// choice of the device, the scan added as "Img*.bmp" and opened (and kept
// when the project closes unsaved), a device that fails while reading, and
// Cancel.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/sanex/reader_threads.h"
#include "platform/sanex/sane_device.h"
#include "support/write_refusal.h"
#include "tests/velumo/harness/session.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/rectify_wait_dialog.h"
#include "velumo/project/project_save.h"
#include "velumo/project/scan_dialogs.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"

namespace velumo::harness {
namespace {

namespace fs = std::filesystem;

// SANE reads the folder's name once a process: one folder serves every
// test, its files written anew by each.
fs::path SaneFolder() {
  static const fs::path folder = [] {
    const fs::path f = fs::temp_directory_path() / ("velumo_sane_" + std::to_string(getpid()));
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fs::temp_directory_path() / ("velumo_sane_" + std::to_string(getpid())), ec);
    });
    return f;
  }();
  return folder;
}

// SANE unloads its back-ends when its last session ends. The test
// back-end's reader thread, cancelled by a failing read before it has sent
// its page, loses its page buffer; once the module is gone the leak checker
// can no longer name it, and its suppression does not match. The module is
// kept loaded for the life of the process.
void KeepTestBackEndLoaded() {
  [[maybe_unused]] static const bool pinned = [] {
    const Sanex::TSaneSession sane;
    // Asking for the devices loads the back-ends of dll.conf.
    if (!sane.Ok() || sane.Devices().empty()) return false;
    return dlopen("libsane-test.so.1", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
  }();
}

class ScanCommandTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    sane = SaneFolder();
    fs::create_directories(sane);
    std::ofstream(sane / "dll.conf") << "test\n";
    WriteTestConf("\"Default\"");
    // Only the test back-end: no network scanner is asked.
    setenv("SANE_CONFIG_DIR", sane.c_str(), 1);
    KeepTestBackEndLoaded();
  }
  void TearDown() override {
    unsetenv("SANE_CONFIG_DIR");
    SessionTest::TearDown();
  }
  // A small colour page; `status` is what every read answers, `delay` the
  // microseconds each read is held.
  void WriteTestConf(const std::string& status, int delay = 0) {
    std::ofstream(sane / "test.conf")
        << "number_of_devices 1\nmode Color\ndepth 8\nresolution 50.0\n"
           "test-picture \"Color pattern\"\nread-status-code "
        << status << "\nbr_x 40.0\nbr_y 30.0\n"
        << (delay > 0 ? "read-delay true\nread-delay-duration " + std::to_string(delay) + "\n"
                      : std::string());
  }
  // Answers the device choice and the scan settings.
  void AnswerDialogs(TSession& s) {
    s.Answer<TScanSourceDlg>([](TScanSourceDlg& d) {
      ASSERT_GE(d.DeviceList()->count(), 1);
      d.DeviceList()->setCurrentRow(0);
      d.OkButton()->click();
    });
    s.Answer<TScanDlg>([](TScanDlg& d) {
      d.Resolution()->setValue(50);
      d.Mode()->setCurrentIndex(0);
      d.ScanButton()->click();
    });
  }

  fs::path sane;
};

std::uint32_t SourceCount(TSession& s) {
  std::uint32_t n = 0;
  s.Project().GetProject()->GetSourceImageCount(&n);
  return n;
}

// The file of the last source image of the project.
fs::path LastSourceFile(TSession& s) {
  std::uint32_t id = 0;
  VelumoLib::IVelumoSrcImage* raw = nullptr;
  VelumoLib::IVelumoProject* project = s.Project().GetProject();
  if (project->GetSourceImageID(SourceCount(s) - 1, &id) != 0 ||
      project->GetSourceImageByID(id, &raw) != 0 || !raw)
    return {};
  return ImageFileName(Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw).get());
}

TEST_F(ScanCommandTest, AScanJoinsTheProjectAsABitmapAndOpens) {
  ASSERT_TRUE(Sanex::SaneAvailable());
  RunSession([&](TSession& s) {
    s.NewProjectWithImage(s.WriteGridPicture());
    ASSERT_TRUE(s.Command(113));  // saved, so the scan has a folder
    const std::uint32_t before = SourceCount(s);
    AnswerDialogs(s);
    s.Answer<TRectifyWaitDialog>([](TRectifyWaitDialog& w) { w.exec(); });
    EXPECT_TRUE(s.Command(306));
    s.Settle();
    ASSERT_EQ(SourceCount(s), before + 1);
    std::uint32_t id = 0;
    ASSERT_EQ(s.Project().GetProject()->GetSourceImageID(before, &id), 0u);
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    ASSERT_EQ(s.Project().GetProject()->GetSourceImageByID(id, &raw), 0u);
    const auto added = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
    const fs::path file = ImageFileName(added.get());
    EXPECT_EQ(file.parent_path(), work.Path());
    EXPECT_EQ(file.filename().string().rfind("Img", 0), 0u) << file;
    EXPECT_EQ(file.extension(), ".bmp");
    // 40 x 30 mm at 50 dpi, in colour.
    const QImage scanned(QString::fromStdString(file.string()));
    EXPECT_NEAR(scanned.width(), 79, 2);
    EXPECT_NEAR(scanned.height(), 59, 2);
    EXPECT_FALSE(scanned.isGrayscale());
    EXPECT_NE(s.Project().GetSrcImageForm(id), nullptr);
    EXPECT_EQ(ChosenScanner(), QStringLiteral("test:0")) << "the choice is kept";
    // A second scan asks for no device and makes another file.
    s.Answer<TScanDlg>([](TScanDlg& d) { d.ScanButton()->click(); });
    s.Answer<TRectifyWaitDialog>([](TRectifyWaitDialog& w) { w.exec(); });
    EXPECT_TRUE(s.Command(306));
    s.Settle();
    EXPECT_EQ(SourceCount(s), before + 2);
    const fs::path second = LastSourceFile(s);
    EXPECT_NE(second, file);
    // A scan cannot be made again: closing without saving keeps both.
    EXPECT_TRUE(s.Project().Modified());
    yesNoCancel = TPrjAnswer::kNo;
    ASSERT_TRUE(s.Command(115));  // File > Close, No to saving
    EXPECT_FALSE(s.Project().ProjectOpen());
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(fs::exists(second));
  });
}

TEST_F(ScanCommandTest, ADeviceFailingWhileReadingAddsNothingAndSaysWhy) {
  WriteTestConf("\"SANE_STATUS_IO_ERROR\"");
  RunSession([&](TSession& s) {
    s.NewProjectWithImage(s.WriteGridPicture());
    ASSERT_TRUE(s.Command(113));
    const std::uint32_t before = SourceCount(s);
    AnswerDialogs(s);
    s.Answer<TRectifyWaitDialog>([](TRectifyWaitDialog& w) { w.exec(); });
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m4500));
    EXPECT_TRUE(s.Command(306));
    s.Settle();
    EXPECT_EQ(SourceCount(s), before);
    for (const auto& e : fs::directory_iterator(work.Path()))
      EXPECT_NE(e.path().filename().string().rfind("Img", 0), 0u) << e.path();
  });
}

// A scan whose bitmap the system will not let the program write beside
// the project: the message says the cause in words and where, then the
// code; nothing is added and the project and its folder stay as they were.
TEST_F(ScanCommandTest, AScanThatCannotBeWrittenSaysWhyAndWhere) {
  using velumo::testing::TRefusal;
  RunSession([&](TSession& s) {
    s.NewProjectWithImage(s.WriteGridPicture());
    ASSERT_TRUE(s.Command(113));
    const std::string before = s.ProjectSnapshot();
    const auto files = velumo::testing::FolderEntries(work.Path());
    for (const TRefusal refusal : {TRefusal::kReadOnlyFolder, TRefusal::kFileTooLarge}) {
      SCOPED_TRACE(velumo::testing::NameOf(refusal));
      // The scanner is chosen once.
      if (refusal == TRefusal::kReadOnlyFolder)
        AnswerDialogs(s);
      else
        s.Answer<TScanDlg>([](TScanDlg& d) { d.ScanButton()->click(); });
      s.Answer<TRectifyWaitDialog>([](TRectifyWaitDialog& w) { w.exec(); });
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m4406));
      {
        const velumo::testing::TWriteRefused refused(refusal, work.Path());
        EXPECT_TRUE(s.Command(306));
      }
      s.Settle();
      ASSERT_FALSE(s.Boxes().isEmpty());
      velumo::testing::ExpectNotAddedText(s.Boxes().back(), GetMsg(msg::m4406), refusal,
                                          work.Path(), "Img");
      EXPECT_EQ(s.ProjectSnapshot(), before);
      EXPECT_EQ(velumo::testing::FolderEntries(work.Path()), files);
    }
  });
}

TEST_F(ScanCommandTest, CancelledScanAddsNothingAndSaysNothing) {
  RunSession([&](TSession& s) {
    s.NewProjectWithImage(s.WriteGridPicture());
    ASSERT_TRUE(s.Command(113));
    const std::uint32_t before = SourceCount(s);
    AnswerDialogs(s);
    s.Answer<TRectifyWaitDialog>([](TRectifyWaitDialog& w) {
      w.CancelButton()->click();
      w.exec();
    });
    EXPECT_TRUE(s.Command(306));
    s.Settle();
    EXPECT_EQ(SourceCount(s), before);
  });
}

TEST_F(ScanCommandTest, ChoosingTheScannerKeepsItAndChangesNoProject) {
  RunSession([&](TSession& s) {
    s.NewProjectWithImage(s.WriteGridPicture());
    const std::string before = s.ProjectSnapshot();
    s.Answer<TScanSourceDlg>([](TScanSourceDlg& d) {
      d.DeviceList()->setCurrentRow(0);
      d.OkButton()->click();
    });
    EXPECT_TRUE(s.Command(307));
    EXPECT_EQ(ChosenScanner(), QStringLiteral("test:0"));
    EXPECT_EQ(s.ProjectSnapshot(), before);
  });
}

// A stop signal while a scan reads: the scan goes to its end and is kept
// beside the project, which the program then closes unsaved. The next open
// of the project offers it, once: Yes adds it.
TEST_F(ScanCommandTest, AScanKeptAtAStopIsOfferedAtTheNextOpen) {
  SetChosenScanner({});
  QString workFile;
  RunSession([&](TSession& s) {
    s.NewProjectWithImage(s.WriteGridPicture());
    ASSERT_TRUE(s.Command(113));
    workFile = s.Project().FileName();
    AnswerDialogs(s);
    s.Answer<TRectifyWaitDialog>([](TRectifyWaitDialog& w) {
      QMetaObject::invokeMethod(
          &w, [] { std::raise(SIGTERM); }, Qt::QueuedConnection);
      w.exec();
    });
    s.Command(306);
    s.Settle();
    EXPECT_FALSE(s.Project().ProjectOpen());
    EXPECT_FALSE(s.Main().isVisible());
  });
  std::vector<fs::path> scans;
  for (const auto& e : fs::directory_iterator(work.Path()))
    if (e.path().filename().string().rfind("Img", 0) == 0) scans.push_back(e.path());
  ASSERT_EQ(scans.size(), 1u) << "a scan cannot be made again";
  RunSession([&](TSession& s) {
    const QString offer =
        FormatMsg(msg::m6245, Text(QString::fromStdString(scans[0].filename().string())));
    yesNoCancel = TPrjAnswer::kYes;
    ASSERT_TRUE(s.Project().DoCmd_Open(workFile, -1));
    EXPECT_EQ(s.ProjectMessages(), QStringList{offer});
    EXPECT_EQ(LastSourceFile(s), scans[0]);
    ASSERT_TRUE(s.Project().DoCmd_Save());
    ASSERT_TRUE(s.Command(115));
    ASSERT_TRUE(s.Project().DoCmd_Open(workFile, -1));
    EXPECT_EQ(s.ProjectMessages(), QStringList{offer}) << "asked once";
    EXPECT_EQ(LastSourceFile(s), scans[0]);
  });
}

// Whatever the back-ends do to the signals' actions, the program keeps
// its own: after the scanner list, and after a scan whose reader resets
// SIGTERM, a SIGTERM still ends the program through its own road, and the
// scan no save recorded stays.
class SaneStopSignalTest : public ScanCommandTest,
                           public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(SaneStopSignalTest, SigtermAfterSaneStillEndsTheProgramItsOwnWay) {
  const bool scan = GetParam() == 306;
  SetChosenScanner({});
  RunSession([&](TSession& s) {
    s.NewProjectWithImage(s.WriteGridPicture());
    ASSERT_TRUE(s.Command(113));
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);
    ASSERT_NE(before.sa_handler, SIG_DFL);
    if (scan) {
      AnswerDialogs(s);
      s.Answer<TRectifyWaitDialog>([](TRectifyWaitDialog& w) { w.exec(); });
    } else {
      s.Answer<TScanSourceDlg>([](TScanSourceDlg& d) {
        d.DeviceList()->setCurrentRow(0);
        d.OkButton()->click();
      });
    }
    EXPECT_TRUE(s.Command(GetParam()));
    s.Settle();
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
    // A default action would end this test's process outright.
    ASSERT_EQ(after.sa_handler, before.sa_handler);
    ASSERT_EQ(after.sa_flags, before.sa_flags);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    s.Settle();
    EXPECT_FALSE(s.Project().ProjectOpen());
    EXPECT_FALSE(s.Main().isVisible());
  });
  bool scanKept = false;
  for (const auto& e : fs::directory_iterator(work.Path()))
    scanKept |= e.path().filename().string().rfind("Img", 0) == 0;
  EXPECT_EQ(scanKept, scan) << "a scan cannot be made again";
}

// The recipe: a SIGTERM sent while a scan runs, just when the back-end's
// reader, starting, has tried to set SIGTERM's default action for the
// whole process, before any read has returned. The program's own handler
// takes it: the program ends through its own road once the scan is done,
// keeping the scan. Run in a process of its own, which the default action
// would end with the signal.
TEST_F(ScanCommandTest, SigtermWhileTheReaderStartsEndsTheProgramItsOwnWay) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WriteTestConf("\"Default\"", 20000);
  SetChosenScanner({});
  const auto scanAndStop = [&] {
    bool sent = false, ended = false, kept = false;
    RunSession([&](TSession& s) {
      s.NewProjectWithImage(s.WriteGridPicture());
      if (!s.Command(113)) return;
      struct sigaction programs {};
      ::sigaction(SIGTERM, nullptr, &programs);
      AnswerDialogs(s);
      s.Answer<TRectifyWaitDialog>([](TRectifyWaitDialog& w) { w.exec(); });
      std::atomic<bool> done{false};
      std::thread watcher([&] {
        const std::size_t refused = Sanex::RefusedStopSignalChanges();
        while (!done.load()) {
          struct sigaction now {};
          ::sigaction(SIGTERM, nullptr, &now);
          if (now.sa_handler != programs.sa_handler ||
              Sanex::RefusedStopSignalChanges() != refused) {
            sent = ::kill(::getpid(), SIGTERM) == 0;
            return;
          }
          std::this_thread::yield();
        }
      });
      s.Command(306);
      done = true;
      watcher.join();
      s.Settle();
      ended = !s.Project().ProjectOpen() && !s.Main().isVisible();
    });
    for (const auto& e : fs::directory_iterator(work.Path()))
      kept |= e.path().filename().string().rfind("Img", 0) == 0;
    std::fprintf(stderr, "sent %d ended %d kept %d\n", sent, ended, kept);
    // The fixture of this process is not torn down: its folder goes here.
    std::error_code ec;
    fs::remove_all(work.Path(), ec);
    std::exit(sent && ended && kept ? 0 : 1);
  };
  EXPECT_EXIT(scanAndStop(), ::testing::ExitedWithCode(0), "sent 1 ended 1 kept 1");
}

INSTANTIATE_TEST_SUITE_P(Commands, SaneStopSignalTest, ::testing::Values(307, 306),
                         [](const ::testing::TestParamInfo<std::uint16_t>& info) {
                           return std::string(info.param == 306 ? "Acquire" : "SelectSource");
                         });

}  // namespace
}  // namespace velumo::harness
