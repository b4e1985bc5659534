// What the project window says when the system stands in its way: a work
// file the user may not read, and a backup copy that cannot be made, whose
// question offers the buttons its words name.
#include <gtest/gtest.h>

#include <system_error>

#include "project_form_fixture.h"
#include "support/file_rights.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/project/project_save.h"

namespace velumo::testing {
namespace {

struct TAsked {
  QString text;
  TMsgIcon icon;
  TMsgButtons buttons;
};

// Message boxes answered in turn, each recorded with its buttons.
class TScriptedBoxes {
 public:
  explicit TScriptedBoxes(std::vector<TMsgAnswer> answers) : answers_(std::move(answers)) {
    previous_ = TMsgBox::Install([this](const QString& text, TMsgIcon icon, TMsgButtons buttons) {
      asked.push_back({text, icon, buttons});
      if (asked.size() > answers_.size()) {
        ADD_FAILURE() << "unexpected message box: " << text.toStdString();
        return TMsgAnswer::kCancel;
      }
      return answers_[asked.size() - 1];
    });
  }
  ~TScriptedBoxes() { TMsgBox::Install(previous_); }

  std::vector<TAsked> asked;

 private:
  std::vector<TMsgAnswer> answers_;
  TMsgBox::THandler previous_;
};

TEST_F(ProjectFormTest, AWorkFileThatMayNotBeReadIsSaidToBeUnreadable) {
  const fs::path file = work.Path() / "riservato.vwk";
  {
    auto p = Fondix::StdRef<VelumoLib::IVelumoProjectImp>::Adopt(
        new VelumoLib::IVelumoProjectImp(nullptr));
    ASSERT_EQ(p->SaveToFile(file.u16string().c_str(), kProjectDataVersion, kProjectSaveFlags), 0u);
  }
  fs::permissions(file, fs::perms::owner_write);
  openName = QString::fromStdString(file.string());
  QString expected;
  Run([&](TMainForm& form) {
    {
      const TUserFileRights user;
      form.ExecCommand(102);
    }
    EXPECT_FALSE(project->ProjectOpen());
    const QString reason =
        QString::fromStdString(std::make_error_code(std::errc::permission_denied).message());
    expected = FormatMsg(msg::m7022, Text(QStringLiteral("riservato.vwk"))) + "\n\n" +
               FormatMsg(msg::m7041, Text(reason));
  });
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(errors.join('|').toStdString(), expected.toStdString());
}

// Ctrl+S where the save cannot be made: the project's folder closed to
// writing, a full disk (files held to a size the work file exceeds), the
// folder removed while the project is open. No backup question comes
// first; the message names the cause in words, and the file stays as it was.
TEST_F(ProjectFormTest, AFailedSaveNamesItsCauseAndAsksNothingFirst) {
  enum class TCause { kReadOnlyFolder, kFull, kFullNewFile, kFolderGone };
  struct Case {
    TCause cause;
    const char* tag;
  };
  const QString tooLarge =
      QString::fromStdString(std::make_error_code(std::errc::file_too_large).message());
  for (const Case& c : {Case{TCause::kReadOnlyFolder, "readonly"}, Case{TCause::kFull, "full"},
                        Case{TCause::kFullNewFile, "fullnew"}, Case{TCause::kFolderGone, "gone"}}) {
    const TempFolder top{c.tag};
    const fs::path dir = top.Path() / "rilievo";
    fs::create_directory(dir);
    const fs::path file = dir / "facciata.vwk";
    const fs::path other = dir / "nuovo.vwk";
    saveName = QString::fromStdString(file.string());
    errors.clear();
    QString expected;
    std::string before;
    Run([&](TMainForm& form) {
      form.ExecCommand(101);
      form.ExecCommand(302);
      form.ExecCommand(113);
      before = ReadAll(file);
      form.ExecCommand(302);
      ASSERT_TRUE(project->Modified());
      const QString folder = QString::fromStdString(dir.string());
      const QString failed = FormatMsg(msg::m4475, Text("facciata.vwk")) + "\n\n";
      {
        TScriptedBoxes boxes({});
        switch (c.cause) {
          case TCause::kReadOnlyFolder: {
            fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
            const TUserFileRights user;
            form.ExecCommand(113);
            expected = failed + FormatMsg(msg::m6158, Text(folder)) + '\n' + GetMsg(msg::m6187);
            break;
          }
          case TCause::kFull: {
            const TFileSizeLimit limit(256);
            form.ExecCommand(113);
            expected =
                failed +
                FormatMsg(msg::m6156, Text(QString::fromStdString(file.string())), Text(tooLarge)) +
                '\n' + GetMsg(msg::m6187);
            break;
          }
          case TCause::kFullNewFile: {
            saveName = QString::fromStdString(other.string());
            const TFileSizeLimit limit(256);
            form.ExecCommand(114);
            expected =
                FormatMsg(msg::m4475, Text("nuovo.vwk")) + "\n\n" +
                FormatMsg(msg::m6156, Text(QString::fromStdString(other.string())), Text(tooLarge));
            break;
          }
          case TCause::kFolderGone:
            fs::remove_all(dir);
            form.ExecCommand(113);
            expected = failed + FormatMsg(msg::m6186, Text(folder));
            break;
        }
        EXPECT_TRUE(boxes.asked.empty()) << c.tag;
      }
      if (fs::exists(dir)) fs::permissions(dir, fs::perms::owner_all);
      EXPECT_TRUE(project->Modified()) << c.tag;
    });
    EXPECT_EQ(errors.join('|').toStdString(), expected.toStdString()) << c.tag;
    if (c.cause != TCause::kFolderGone) {
      EXPECT_TRUE(ReadAll(file) == before) << c.tag;
      EXPECT_FALSE(fs::exists(other)) << c.tag;
      for (const auto& e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    }
  }
}

// A folder where the backup's name is taken by a folder: the copy cannot
// be made. The question says "OK ... Cancel" and offers OK and Cancel;
// Cancel writes nothing, OK saves without the copy.
TEST_F(ProjectFormTest, TheBackupQuestionOffersTheButtonsItsWordsName) {
  const fs::path file = saveName.toStdString();
  Run([&](TMainForm& form) {
    form.ExecCommand(101);
    const std::string empty = ReadAll(file);
    fs::create_directory(file.string() + ".bak");
    form.ExecCommand(302);
    ASSERT_TRUE(project->Modified());
    {
      TScriptedBoxes boxes({TMsgAnswer::kCancel});
      form.ExecCommand(113);
      ASSERT_EQ(boxes.asked.size(), 1u);
      EXPECT_TRUE(boxes.asked[0].text.endsWith(GetMsg(msg::m4474)));
      EXPECT_EQ(boxes.asked[0].buttons, TMsgButtons::kOkCancel);
    }
    EXPECT_TRUE(project->Modified());
    EXPECT_EQ(ReadAll(file), empty);
    {
      TScriptedBoxes boxes({TMsgAnswer::kOk});
      form.ExecCommand(113);
      ASSERT_EQ(boxes.asked.size(), 1u);
      EXPECT_EQ(boxes.asked[0].buttons, TMsgButtons::kOkCancel);
    }
    EXPECT_FALSE(project->Modified());
    EXPECT_NE(ReadAll(file), empty);
  });
}

}  // namespace
}  // namespace velumo::testing
