// What the program leaves on disk: files made for a project that a killed
// program or a discarded project left behind, backups on a full disk, the
// mode of copied pictures, and work files of long names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/fondix/kept_aside.h"
#include "platform/fondix/new_file.h"
#include "project_form_fixture.h"
#include "support/file_rights.h"
#include "support/made_files.h"
#include "velumo/foundation/img_io_lib.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/project/bitmap_name.h"
#include "velumo/project/project_save.h"

namespace velumo::testing {
namespace {

using SrcRef = Fondix::StdRef<VelumoLib::IVelumoSrcImage>;
using RasterRef = Fondix::StdRef<Imarex::IRasterImage>;

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

fs::path File(const QString& name) {
  return name.toStdString();
}

// A picture of one pixel in a BMP file of its own.
std::string TinyBmp() {
  const unsigned char bytes[58] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0,   54, 0, 0, 0,  40,
                                   0,   0,   0,  1, 0, 0, 0, 1, 0, 0,   0,  1, 0, 24, 0,
                                   0,   0,   0,  0, 4, 0, 0, 0, 0, 0,   0,  0, 0, 0,  0,
                                   0,   0,   0,  0, 0, 0, 0, 0, 0, 255, 0,  0, 0};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The names in the folder, hidden ones too.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class LeftoversTest : public ProjectFormTest {
 protected:
  SrcRef Source(uint32_t index) const {
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    project->Project()->GetSourceImage(index, &raw);
    return SrcRef::Adopt(raw);
  }
  // A rectified image of the first photograph, as the rectification adds
  // it; its bitmap's name.
  fs::path Rectify() {
    std::u16string path = Sample().u16string();
    RasterRef raster;
    EXPECT_EQ(project->LoadImageFromFile(path, &raster), 0u);
    uint32_t id = 0;
    EXPECT_EQ(project->AddRectifiedImgToPrj(Source(0).get(), raster.get(), &id), 0u);
    VelumoLib::IVelumoCmpImage* raw = nullptr;
    EXPECT_EQ(Source(0)->GetComputedImageByID(id, &raw), 0u);
    return ImageFileName(Fondix::StdRef<VelumoLib::IVelumoCmpImage>::Adopt(raw).get());
  }
  // The photograph beside the work file, so adding it asks nothing.
  fs::path PhotoInWork(const std::string& name = "foto.jpg") {
    const fs::path p = work.Path() / name;
    fs::copy_file(Sample(), p, fs::copy_options::overwrite_existing);
    return p;
  }
  // A project of the photograph beside it, saved and closed; answers the
  // photograph.
  fs::path SavedAndClosed(TMainForm& form) {
    const fs::path photo = PhotoInWork();
    images = {QString::fromStdString(photo.string())};
    form.ExecCommand(101);
    form.ExecCommand(302);
    EXPECT_TRUE(project->DoCmd_Save());
    form.ExecCommand(115);
    return photo;
  }
  void Reopen(TMainForm& form) {
    openName = saveName;
    form.ExecCommand(102);
    ASSERT_TRUE(project->ProjectOpen());
  }
};

// A computed bitmap's name taken by a program killed at once, or after the
// bitmap replaced it; answers the name.
fs::path KilledBitmapName(const fs::path& folder, bool written) {
  return InAKilledProcess([&] {
    const auto* held = new TBitmapName(folder, "foto_R");
    if (written) {
      // As the writer puts it there: a whole file renamed over the name.
      const fs::path temp = folder / ".velumo-image-Zz99Yy88.tmp";
      std::ofstream(temp, std::ios::binary) << TinyBmp();
      fs::rename(temp, held->Path());
    }
    return held->Path().string();
  });
}

// A killed rectification leaves the name of its bitmap, a killed Save As
// or addition a copy of a photograph under a hidden name; the next open
// takes them, but not those a running program holds, nor any file of the
// user's, however it is named.
TEST_F(LeftoversTest, WhatAKilledProgramMadeGoesAtTheNextOpen) {
  const fs::path w = work.Path();
  Run([&](TMainForm& form) {
    SavedAndClosed(form);
    struct Case {
      const char* name;
      std::string bytes;
      bool goes;
    };
    const std::string photo = ReadAll(Sample());
    const Case cases[] = {
        {".velumo-copy-Xy12Ab", photo, true},
        {".velumo-copy-Xy12Ac", photo.substr(0, 1000), true},
        {".velumo-copy-Xy12Ad", "", true},
        {"foto_RAb12Ce.bmp", "BM the user's", false},
        {"rilievo123456.bmp", "BM the user's", false},
        {".velumo-copy-Xy12Ae", "the user's notes", false},
    };
    for (const Case& c : cases) {
      std::ofstream(w / c.name, std::ios::binary) << c.bytes;
      if (c.goes) MadeByAKilledProgram(Fondix::TMadeKind::kCopyTemp, {w / c.name});
    }
    const fs::path killed = KilledBitmapName(w, false);
    const fs::path written = KilledBitmapName(w, true);
    ASSERT_TRUE(fs::exists(killed));
    ASSERT_EQ(fs::file_size(killed), 0u);
    // Being written by another copy of the program.
    const TBitmapName live(w, "foto_R");
    fs::path liveCopy;
    const int heldCopy = Fondix::CreateLockedFile(w, ".velumo-copy-", 6, "", nullptr, &liveCopy);
    ASSERT_FALSE(live.Path().empty());
    ASSERT_GE(heldCopy, 0);
    Reopen(form);
    for (const Case& c : cases) {
      EXPECT_EQ(fs::exists(w / c.name), !c.goes) << c.name;
      if (!c.goes) {
        EXPECT_TRUE(ReadAll(w / c.name) == c.bytes) << c.name;
      }
    }
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(ReadAll(written) == TinyBmp()) << "a whole bitmap stays";
    EXPECT_TRUE(fs::exists(live.Path()));
    EXPECT_TRUE(fs::exists(liveCopy));
    for (const std::string& name : Names(w))
      EXPECT_TRUE(!name.starts_with(".velumo-name-") || fs::file_size(w / name) == 0) << name;
    ::close(heldCopy);
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Empty files of the user's whose names look like a computed bitmap's stay
// through an open and a save: made by touch, or just created by another
// program that has not written them yet (open with O_TRUNC, unlocked).
TEST_F(LeftoversTest, OpenAndSaveLeaveTheUsersEmptyFiles) {
  const fs::path w = work.Path();
  Run([&](TMainForm& form) {
    SavedAndClosed(form);
    const char* const touched[] = {"rilievo2024.bmp", "scan000123.bmp", "foto_RAb12Cd.bmp",
                                   "facciata_MQz81Lm.bmp"};
    for (const char* name : touched) std::ofstream(w / name, std::ios::binary);
    const int writing =
        ::open((w / "north_facade.bmp").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ASSERT_GE(writing, 0);
    Reopen(form);
    form.ExecCommand(302);
    EXPECT_TRUE(project->DoCmd_Save());
    for (const char* name : touched) EXPECT_TRUE(fs::exists(w / name)) << name;
    EXPECT_TRUE(fs::exists(w / "north_facade.bmp"));
    // The other program's bytes land in the file the user sees.
    ASSERT_EQ(::write(writing, "BM", 2), 2);
    ::close(writing);
    EXPECT_EQ(ReadAll(w / "north_facade.bmp"), "BM");
    answer = TPrjAnswer::kNo;
    form.ExecCommand(115);
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A save killed after the new work file took the file's place and before
// the old one became the backup: the next open makes the old one the
// backup. A save killed while it wrote the new one leaves the backup.
TEST_F(LeftoversTest, TheOldWorkFileOfAnInterruptedSaveBecomesTheBackup) {
  const fs::path w = work.Path();
  const fs::path file = w / "facciata.vwk", backup = w / "facciata.vwk.bak";
  for (const bool inPlace : {true, false}) {
    SCOPED_TRACE(inPlace ? "the new file in place" : "the new file half written");
    Run([&](TMainForm& form) {
      SavedAndClosed(form);
      Reopen(form);
      form.ExecCommand(302);
      ASSERT_TRUE(project->DoCmd_Save());
      const std::string older = ReadAll(backup), old = ReadAll(file);
      ASSERT_TRUE(older != old);
      form.ExecCommand(302);
      const fs::path temp = w / "facciata.vwk.velumo-Kq3Zt8.tmp";
      if (inPlace) {
        // The old file's second name, then the new file over the name.
        ASSERT_EQ(::link(file.c_str(), temp.c_str()), 0);
        ASSERT_EQ(WriteProject(project->Project(), file), 0u);
      } else {
        std::ofstream(temp, std::ios::binary) << old.substr(0, old.size() / 2);
      }
      MadeByAKilledProgram(Fondix::TMadeKind::kSaveTemp, {temp});
      const std::string now = ReadAll(file);
      answer = TPrjAnswer::kNo;
      form.ExecCommand(115);
      Reopen(form);
      EXPECT_FALSE(fs::exists(temp));
      EXPECT_TRUE(ReadAll(file) == now);
      EXPECT_TRUE(ReadAll(backup) == (inPlace ? old : older));
      form.ExecCommand(115);
    });
    fs::remove_all(w);
    fs::create_directories(w);
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A file under a kept name of the photograph that no record claims (as an
// earlier version left when killed before it recorded anything, or as the
// user may name a file): only a second name of the photograph itself goes;
// any other stays as it is, beside the photograph as it is.
TEST_F(LeftoversTest, AKeptNameWithoutARecordGoesOnlyAsASecondNameOfThePhotograph) {
  struct Case {
    const char* name;
    // The photograph after the kill: 0 intact (the same file), 1 missing,
    // 2 damaged, 3 written after the save, 4 written before it.
    int state;
  };
  const Case cases[] = {{"intact", 0},
                        {"missing", 1},
                        {"damaged", 2},
                        {"written after the save", 3},
                        {"written and saved", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(work.Path());
    fs::create_directories(work.Path());
    Run([&](TMainForm& form) {
      const fs::path photo = SavedAndClosed(form);
      const std::string original = ReadAll(photo);
      const fs::path kept = Fondix::NewKeptAsideName(photo);
      ASSERT_EQ(kept.parent_path(), photo.parent_path());
      ASSERT_EQ(::link(photo.c_str(), kept.c_str()), 0);
      if (c.state == 1) fs::remove(photo);
      if (c.state == 2 || c.state == 3 || c.state == 4) {
        // A new file under the photograph's name, as the writer makes it.
        fs::remove(photo);
        std::ofstream(photo, std::ios::binary)
            << (c.state == 2 ? std::string("garbage") : TinyBmp());
      }
      const fs::file_time_type saved = fs::last_write_time(File(saveName));
      if (c.state == 3) fs::last_write_time(photo, saved + std::chrono::seconds(5));
      if (c.state == 4) fs::last_write_time(photo, saved - std::chrono::seconds(5));
      const std::string before = c.state == 1 ? std::string() : ReadAll(photo);
      Reopen(form);
      EXPECT_EQ(fs::exists(kept), c.state != 0);
      if (c.state != 0) {
        EXPECT_TRUE(ReadAll(kept) == original);
      }
      EXPECT_EQ(fs::exists(photo), c.state != 1);
      if (c.state != 1) {
        EXPECT_TRUE(ReadAll(photo) == before);
      }
      answer = TPrjAnswer::kNo;
      form.ExecCommand(115);
    });
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Another copy of the program keeping a turn holds its old file: it stays.
TEST_F(LeftoversTest, AnOldFileHeldByARunningProgramStays) {
  Run([&](TMainForm& form) {
    const fs::path photo = SavedAndClosed(form);
    const fs::path kept = Fondix::NewKeptAsideName(photo);
    std::ofstream(kept, std::ios::binary) << ReadAll(photo);
    const int held = ::open(kept.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    fs::remove(photo);
    Reopen(form);
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(photo));
    ::close(held);
  });
}

// The disk fills up while the new version is written: the backup still
// holds the version before the one on disk.
TEST_F(LeftoversTest, ASaveRefusedByAFullDiskKeepsTheOlderBackup) {
  const fs::path disk = work.Path() / "disk";
  fs::create_directories(disk);
  saveName = QString::fromStdString((disk / "facciata.vwk").string());
  const fs::path file = File(saveName), backup = file.string() + ".bak";
  Run([&](TMainForm& form) {
    const TSmallDisk small(disk, 3 << 20);
    ASSERT_TRUE(small.Mounted());
    form.ExecCommand(101);  // the photograph stays where it is: no copy
    const std::string v0 = ReadAll(file);
    form.ExecCommand(302);
    ASSERT_TRUE(project->DoCmd_Save());
    const std::string v1 = ReadAll(file);
    ASSERT_TRUE(ReadAll(backup) == v0);
    // Each photograph adds its thumbnail: the next version is larger.
    for (int i = 0; i < 4; ++i) form.ExecCommand(302);
    // Room for a file of the size on disk, not for the new one.
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(disk.c_str(), &vfs), 0);
    const std::uintmax_t room = std::uintmax_t(vfs.f_bavail) * vfs.f_frsize;
    const std::uintmax_t leave = v1.size() + 8192;
    ASSERT_GT(room, leave);
    std::ofstream(disk / "filler", std::ios::binary) << std::string(room - leave, 'x');
    errors.clear();
    EXPECT_FALSE(project->DoCmd_Save());
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(ReadAll(file) == v1);
    EXPECT_TRUE(ReadAll(backup) == v0) << "the older backup is kept";
    EXPECT_TRUE(project->Modified());
    // With room again the save turns the backup over.
    fs::remove(disk / "filler");
    errors.clear();
    EXPECT_TRUE(project->DoCmd_Save());
    EXPECT_TRUE(ReadAll(backup) == v1);
    for (const std::string& name : Names(disk))
      EXPECT_TRUE(name == "facciata.vwk" || name == "facciata.vwk.bak") << name;
    answer = TPrjAnswer::kNo;
    form.ExecCommand(115);
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The pictures copied beside a project are new files of the user's: their
// mode follows the umask, whatever the mode of what they were copied from.
TEST_F(LeftoversTest, CopiedPicturesFollowTheUmask) {
  TempFolder elsewhere{"elsewhere"};
  const fs::path photo = elsewhere.Path() / "foto.jpg";
  fs::copy_file(Sample(), photo);
  ASSERT_EQ(::chmod(photo.c_str(), 0644), 0);
  images = {QString::fromStdString(photo.string())};
  const fs::path moved = work.Path() / "moved";
  fs::create_directories(moved);
  for (const mode_t mask : {mode_t(027), mode_t(077)}) {
    SCOPED_TRACE(mask);
    const mode_t old = ::umask(mask);
    Run([&](TMainForm& form) {
      form.ExecCommand(101);
      answer = TPrjAnswer::kYes;  // copied beside the project
      form.ExecCommand(302);
      ASSERT_TRUE(project->DoCmd_Save());
      EXPECT_EQ(ModeOf(work.Path() / "foto.jpg"), 0666 & ~mask);
      EXPECT_EQ(ModeOf(File(saveName)), 0666 & ~mask);
      // Save As into another folder, the pictures taken along.
      saveName = QString::fromStdString((moved / "copia.vwk").string());
      ASSERT_TRUE(project->DoCmd_SaveAs());
      EXPECT_EQ(ModeOf(moved / "foto.jpg"), 0666 & ~mask);
      EXPECT_EQ(ModeOf(moved / "copia.vwk"), 0666 & ~mask);
      answer = TPrjAnswer::kNo;
      form.ExecCommand(115);
    });
    ::umask(old);
    fs::remove_all(moved);
    fs::create_directories(moved);
    for (const auto& e : fs::directory_iterator(work.Path()))
      if (e.path() != moved) fs::remove_all(e.path());
    saveName = QString::fromStdString((work.Path() / "facciata.vwk").string());
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A turn of a photograph outside the project's folder killed while the
// writer wrote it (the system ends the writer at 115 KB): its temporary
// beside the photograph, named in the program's record, goes at the next
// open of the project; a copy of the user's under such a name stays.
TEST_F(LeftoversTest, AWriteKilledBesideAPhotographOutsideTheProjectGoesAtTheNextOpen) {
  const TempFolder photos{"photos"};
  const fs::path theirs = photos.Path() / ".velumo-image-Ab12Cd34.tmp";
  const std::string photo = ReadAll(Sample());
  Run([&](TMainForm& form) {
    SavedAndClosed(form);
    RasterRef raster;
    std::u16string sample = Sample().u16string();
    ASSERT_EQ(project->LoadImageFromFile(sample, &raster), 0u);
    std::ofstream(theirs, std::ios::binary) << photo;
    constexpr rlim_t kWritten = 115 * 1024;
    InAKilledProcess([&] {
      const rlimit noCore{0, 0}, limit{kWritten, kWritten};
      ::setrlimit(RLIMIT_CORE, &noCore);
      ::signal(SIGXFSZ, SIG_DFL);
      ::setrlimit(RLIMIT_FSIZE, &limit);
      Imarex::IImageFileWriter* writer = nullptr;
      if (ImgIOExpert && ImgIOExpert->CreateImageWriter(&writer) == 0 && writer)
        writer->Write(Imarex::kImgFormatBmp, (photos.Path() / "prospetto.bmp").u16string().c_str(),
                      raster.get());
      return std::string();
    });
    std::vector<fs::path> left;
    for (const std::string& name : Names(photos.Path()))
      if (name.starts_with(".velumo-image-") && photos.Path() / name != theirs)
        left.push_back(photos.Path() / name);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(fs::file_size(left[0]), kWritten);
    Reopen(form);
    EXPECT_FALSE(fs::exists(left[0]));
    EXPECT_TRUE(ReadAll(theirs) == photo);
    form.ExecCommand(115);
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A rectification finished but not saved when the program was killed: its
// bitmap, named in the program's record and by no work file, goes at the
// next open; the one a save recorded stays.
TEST_F(LeftoversTest, AnUnsavedRectificationOfAKilledProgramGoesAtTheNextOpen) {
  Run([&](TMainForm& form) {
    SavedAndClosed(form);
    Reopen(form);
    const fs::path saved = Rectify();
    ASSERT_TRUE(project->DoCmd_Save());
    const fs::path unsaved = InAKilledProcess([&] { return Rectify().string(); });
    ASSERT_FALSE(unsaved.empty());
    ASSERT_TRUE(fs::exists(unsaved));
    EXPECT_GT(fs::file_size(unsaved), 1000000u);
    form.ExecCommand(115);
    ASSERT_FALSE(project->ProjectOpen());
    Reopen(form);
    EXPECT_FALSE(fs::exists(unsaved));
    EXPECT_TRUE(fs::exists(saved));
    form.ExecCommand(115);
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A bitmap that no save recorded goes with the project: moved by a Save
// As that takes the pictures along, removed by a close that discards the
// changes, together with the picture copied beside the project.
TEST_F(LeftoversTest, WhatNoSaveRecordedGoesWithTheProject) {
  const fs::path moved = work.Path() / "moved";
  fs::create_directories(moved);
  TempFolder elsewhere{"elsewhere"};
  const fs::path photo = elsewhere.Path() / "foto.jpg";
  fs::copy_file(Sample(), photo);
  images = {QString::fromStdString(photo.string())};
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    form.ExecCommand(302);  // not copied: the photograph stays outside
    ASSERT_TRUE(project->DoCmd_Save());
    const fs::path bitmap = Rectify();
    ASSERT_TRUE(fs::exists(bitmap));
    ASSERT_EQ(bitmap.parent_path(), work.Path());
    saveName = QString::fromStdString((moved / "copia.vwk").string());
    answer = TPrjAnswer::kYes;  // the pictures taken along
    ASSERT_TRUE(project->DoCmd_SaveAs());
    EXPECT_FALSE(fs::exists(bitmap)) << "moved with the project";
    EXPECT_TRUE(fs::exists(moved / bitmap.filename()));
    EXPECT_TRUE(fs::exists(moved / "foto.jpg"));
    EXPECT_TRUE(fs::exists(photo)) << "the user's photograph stays";
    answer = TPrjAnswer::kNo;
    form.ExecCommand(115);
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  const std::vector<std::string> left = Names(work.Path());
  EXPECT_EQ(left, (std::vector<std::string>{"facciata.vwk", "facciata.vwk.bak", "moved"}));

  // A new project, the photograph copied beside it, rectified, then closed
  // without saving.
  fs::remove_all(work.Path());
  fs::create_directories(work.Path());
  saveName = QString::fromStdString((work.Path() / "facciata.vwk").string());
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    answer = TPrjAnswer::kYes;
    form.ExecCommand(302);
    ASSERT_TRUE(fs::exists(work.Path() / "foto.jpg"));
    const fs::path bitmap = Rectify();
    answer = TPrjAnswer::kNo;
    ASSERT_TRUE(project->DoCmd_Close());
    EXPECT_FALSE(fs::exists(bitmap));
    EXPECT_FALSE(fs::exists(work.Path() / "foto.jpg"));
    EXPECT_TRUE(fs::exists(photo));
  });
  EXPECT_EQ(Names(work.Path()), (std::vector<std::string>{"facciata.vwk"}));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A work file renamed outside the program to a name close to the longest
// the file system takes opens and saves: the save's temporary fits. Where
// the backup's name would be too long, the question before the save says
// so, and OK saves without it.
TEST_F(LeftoversTest, AWorkFileOfALongNameSaves) {
  for (const size_t length : {size_t(238), size_t(250), size_t(251), size_t(252), size_t(255)}) {
    SCOPED_TRACE(length);
    const fs::path longName = work.Path() / (std::string(length - 4, 'a') + ".vwk");
    const bool withBackup = length + 4 <= 255;
    QStringList boxes;
    const TMsgBox::THandler previous =
        TMsgBox::Install([&boxes](const QString& text, TMsgIcon, TMsgButtons) {
          boxes << text;
          return TMsgAnswer::kOk;
        });
    Run([&](TMainForm& form) {
      form.ExecCommand(101);
      form.ExecCommand(115);
      fs::rename(File(saveName), longName);
      openName = QString::fromStdString(longName.string());
      form.ExecCommand(102);
      ASSERT_TRUE(project->ProjectOpen());
      const std::string before = ReadAll(longName);
      form.ExecCommand(302);
      questions.clear();
      EXPECT_TRUE(project->DoCmd_Save());
      EXPECT_TRUE(questions.isEmpty()) << questions.join('\n').toStdString();
      EXPECT_TRUE(ReadAll(longName) != before);
      if (withBackup) {
        EXPECT_TRUE(ReadAll(longName.string() + ".bak") == before);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
      } else {
        ASSERT_EQ(boxes.size(), 1);
        const QString bak = QString::fromStdString(longName.filename().string() + ".bak");
        EXPECT_TRUE(boxes[0].contains(FormatMsg(msg::m6260, Text(bak)))) << boxes[0].toStdString();
      }
      EXPECT_FALSE(project->Modified());
    });
    TMsgBox::Install(previous);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    for (const std::string& name : Names(work.Path()))
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    fs::remove_all(work.Path());
    fs::create_directories(work.Path());
  }
}

}  // namespace
}  // namespace velumo::testing
