// The save dialog takes the typed name as the one file it names, quotes,
// spaces and any characters included, in the folder it names; a name that
// cannot be that file is refused with a message, and the dialog stays.
#include "velumo/foundation/save_file_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/temp_folder.h"
#include "velumo/foundation/file_dialogs.h"
#include "velumo/foundation/folders.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"

namespace velumo {
namespace {

namespace fs = std::filesystem;

QString Q(const fs::path& p) {
  return QString::fromStdU16String(p.u16string());
}

class SaveFileDialogTest : public ::testing::Test {
 protected:
  // Widgets need an application; the program's death tests in this test
  // program must run without one, so it lives only for these tests.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "save_file_dialog_test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) app_ = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  void SetUp() override {
    // The dialogs' state goes where the program's settings live; the
    // user's home, here one of the test's, stays untouched.
    for (int i = 0; i < 2; ++i) {
      const char* value = std::getenv(kEnv[i]);
      saved_[i] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    ::setenv("HOME", user.Path().c_str(), 1);
    ::setenv("VELUMO_HOME", velumoHome.Path().c_str(), 1);
    InitFolders("/nonexistent/bin");
    savedMsgs_ = MainMsgSet;
    MainMsgSet = AllocMsgSet();
    ASSERT_EQ(MainMsgSet->Load(fs::path(VELUMO_STAGED_SUPPORT_DIR) / "Velumo.ENG"), 0);
    fs::create_directories(folder / "names");
    std::ofstream(folder / "plain.txt") << "x";
    std::ofstream(folder / "taken.vwk") << "x";
    previousBox_ = TMsgBox::Install([this](const QString& text, TMsgIcon, TMsgButtons) {
      boxes << text;
      return boxAnswer;
    });
  }
  void TearDown() override {
    for (int i = 0; i < 2; ++i) {
      if (saved_[i])
        ::setenv(kEnv[i], saved_[i]->c_str(), 1);
      else
        ::unsetenv(kEnv[i]);
    }
    TMsgBox::Install(previousBox_);
    TDialogRunner::Install(nullptr);
    if (MainMsgSet) MainMsgSet->Release();
    MainMsgSet = savedMsgs_;
  }

  // The project's Save as: the real dialog, the name typed into its name
  // field and its Save button pressed; a dialog still open afterwards is
  // cancelled.
  QString SaveAsTyping(const QString& typed) {
    TDialogRunner::Install([typed](QDialog& d) {
      d.setResult(QDialog::Rejected);
      d.show();
      auto* edit = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      auto* box = d.findChild<QDialogButtonBox*>();
      EXPECT_TRUE(edit && box);
      if (!edit || !box) return int(QDialog::Rejected);
      edit->setText(typed);
      box->button(QDialogButtonBox::Save)->click();
      if (d.isVisible()) d.reject();
      return d.result();
    });
    return TFileDialogs::Save({QStringLiteral("Save as"),
                               QStringLiteral("Work files|*.vwk"),
                               1,
                               QStringLiteral("vwk"),
                               {},
                               TFileKind::kOther,
                               Q(folder)});
  }

  velumo::testing::TempFolder user{"user"};
  velumo::testing::TempFolder velumoHome{"home"};
  velumo::testing::TempFolder temp{"savedlg"};
  const fs::path folder = temp.Path();
  QStringList boxes;
  TMsgAnswer boxAnswer = TMsgAnswer::kYes;

 private:
  static inline QApplication* app_ = nullptr;
  Avvix::IMsgSet* savedMsgs_ = nullptr;
  static constexpr const char* kEnv[2] = {"HOME", "VELUMO_HOME"};
  std::optional<std::string> saved_[2];
  TMsgBox::THandler previousBox_;
};

// Qt's file dialog keeps its state (the last folders) in a settings file
// of its own: it goes to the program's config folder, and the user's
// ~/.config is not written.
TEST_F(SaveFileDialogTest, TheDialogsStateGoesWithTheProgramsSettings) {
  boxAnswer = TMsgAnswer::kNo;
  SaveAsTyping(QStringLiteral("rilievo"));
  EXPECT_FALSE(fs::exists(user.Path() / ".config"));
  EXPECT_TRUE(fs::is_empty(user.Path()));
  EXPECT_TRUE(fs::exists(velumoHome.Path() / "config" / "QtProject.conf"));
}

TEST_F(SaveFileDialogTest, TheTypedNameIsTheOneFileItNames) {
  struct Case {
    const char16_t* typed;
    const char16_t* file;  // below the folder
  };
  const Case cases[] = {
      {u"names/my \"survey\" été 日本.vwk", u"names/my \"survey\" été 日本.vwk"},
      {u"my \"survey\"", u"my \"survey\".vwk"},
      {u"\"a\" \"b\"", u"\"a\" \"b\".vwk"},
      {u" spaced name ", u" spaced name .vwk"},
      {u"names/../plan.dxf", u"plan.dxf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromStdU16String(c.typed).toStdString());
    boxes.clear();
    EXPECT_EQ(SaveAsTyping(QString::fromStdU16String(c.typed)), Q(folder / fs::path(c.file)));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  }
  // A name typed with its whole path.
  const fs::path whole = folder / "names" / "piano \"terra\".vwk";
  EXPECT_EQ(SaveAsTyping(Q(whole)), Q(whole));
}

TEST_F(SaveFileDialogTest, ANameThatCannotBeThatFileIsRefusedWithTheReason) {
  struct Case {
    std::u16string typed;
    QString why;
  };
  const Case cases[] = {
      {u"missing/my \"survey\".vwk", FormatMsg(msg::m24312, Text(Q(folder / "missing")))},
      {u"missing/", FormatMsg(msg::m24312, Text(Q(folder / "missing")))},
      {u"plain.txt/inside.vwk", FormatMsg(msg::m24312, Text(Q(folder / "plain.txt")))},
      // Three bytes each: 300 bytes, over the file system's 255.
      {std::u16string(100, u'日'), FormatMsg(msg::m24313, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromStdU16String(c.typed).toStdString());
    ASSERT_FALSE(c.why.isEmpty());
    boxes.clear();
    EXPECT_EQ(SaveAsTyping(QString::fromStdU16String(c.typed)), QString());
    EXPECT_EQ(boxes, QStringList{c.why});
  }
  EXPECT_FALSE(fs::exists(folder / "missing"));
}

// ".." after a link to a folder is that folder's real parent, as the
// system goes.
TEST_F(SaveFileDialogTest, DotDotAfterALinkToAFolderIsWhereTheSystemGoes) {
  fs::create_directories(folder / "away" / "inner");
  fs::create_symlink("../away/inner", folder / "names" / "linkdir");
  EXPECT_EQ(SaveAsTyping(QStringLiteral("names/linkdir/../deep")).toStdString(),
            (folder / "away" / "deep.vwk").string());
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  const TTypedSaveName r =
      ResolveTypedSaveName(Q(folder), QStringLiteral("names/linkdir/.."), "vwk");
  EXPECT_EQ(r.kind, TTypedSaveName::TKind::kFolder);
  EXPECT_EQ(r.path.toStdString(), (folder / "away").string());
}

TEST_F(SaveFileDialogTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
  const QString question = FormatMsg(msg::m24314, Text(QStringLiteral("taken.vwk")));
  boxAnswer = TMsgAnswer::kNo;
  EXPECT_EQ(SaveAsTyping(QStringLiteral("taken")), QString());
  EXPECT_EQ(boxes, QStringList{question});
  boxes.clear();
  boxAnswer = TMsgAnswer::kYes;
  EXPECT_EQ(SaveAsTyping(QStringLiteral("taken")), Q(folder / "taken.vwk"));
  EXPECT_EQ(boxes, QStringList{question});
}

TEST_F(SaveFileDialogTest, AFolderNameOpensTheFolder) {
  const TTypedSaveName r = ResolveTypedSaveName(Q(folder), QStringLiteral("names"), "vwk");
  EXPECT_EQ(r.kind, TTypedSaveName::TKind::kFolder);
  EXPECT_EQ(r.path, Q(folder / "names"));
  const TTypedSaveName home = ResolveTypedSaveName(Q(folder), QStringLiteral("~/x"), "vwk");
  EXPECT_EQ(home.kind, TTypedSaveName::TKind::kFile);
  EXPECT_EQ(home.path, QDir::homePath() + "/x.vwk");
}

}  // namespace
}  // namespace velumo
