// Saving, exporting and describing an image from its own window: the
// commands act on the window's image whatever the project tree has
// selected, or when it has nothing selected. The source window handles the
// print command but does not offer it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <filesystem>

#include "support/write_refusal.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/project/image_save_dialog.h"
#include "velumo/project/img_info_dialog.h"
#include "velumo/shell/main_form.h"
#include "velumo/srcimg/source_image_form.h"

namespace velumo::harness {
namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kPrint = 171, kSaveImage = 304, kSaveImageCopy = 305, kImageInfo = 416;

class ImageFileCommandsTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    previousAsk_ = TImageSaveDialog::Install(
        [this](const QString&, const QString&, const QString&, const QString& name) {
          proposed << name;
          return chosen;
        });
  }
  void TearDown() override {
    TImageSaveDialog::Install(previousAsk_);
    SessionTest::TearDown();
  }

  static std::u16string FileOf(VelumoLib::IVelumoImage* image) {
    std::u16string name(VelumoLib::kFileNameChars + 1, u'\0');
    std::uint32_t length = 0;
    image->GetFileName(name.data(), &length);
    name.resize(std::char_traits<char16_t>::length(name.c_str()));
    return name;
  }
  // The tree's node of the source image (level 1) or of its rectified
  // image (level 2).
  static QTreeWidgetItem* Node(TSession& s, bool rectified) {
    QTreeWidgetItem* root = s.Project().Tree()->topLevelItem(0);
    QTreeWidgetItem* source = root ? root->child(0) : nullptr;
    return rectified && source ? source->child(0) : source;
  }
  // Whether the information dialog shown names the file.
  void ExpectInfoOf(TSession& s, const QString& fileName) {
    s.Answer<TImgInfoDialog>([fileName](TImgInfoDialog& d) {
      bool named = false;
      for (auto* label : d.findChildren<QLabel*>()) named |= label->text().contains(fileName);
      for (auto* edit : d.findChildren<QLineEdit*>()) named |= edit->text().contains(fileName);
      EXPECT_TRUE(named) << fileName.toStdString();
      d.reject();
    });
  }

  QStringList proposed;
  QString chosen;

 private:
  TImageSaveDialog::THandler previousAsk_;
};

TEST_F(ImageFileCommandsTest, TheRectifiedWindowSavesAndDescribesItsOwnImage) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    ASSERT_TRUE(s.Project().DoCmd_Save());
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    const std::u16string sourceFile = FileOf(scene.src.get());
    // Nothing current in the tree.
    s.Project().Tree()->setCurrentItem(nullptr);
    s.Settle();
    ExpectInfoOf(s, "grid_R.png");
    ASSERT_TRUE(s.Command(kImageInfo));
    chosen = QString::fromStdString((s.WorkFolder() / "copy_R.png").string());
    ASSERT_TRUE(s.Command(kSaveImageCopy));
    ASSERT_EQ(proposed, QStringList{"grid_R"});
    EXPECT_TRUE(fs::exists(s.WorkFolder() / "copy_R.png"));
    EXPECT_EQ(FileOf(scene.image.get()), (s.WorkFolder() / "grid_R.png").u16string());
    // The source image current in the tree: still this window's image.
    s.Project().Tree()->setCurrentItem(Node(s, false));
    s.Settle();
    chosen = QString::fromStdString((s.WorkFolder() / "moved_R.png").string());
    ASSERT_TRUE(s.Command(kSaveImage));
    ASSERT_EQ(proposed.size(), 2);
    EXPECT_EQ(proposed[1], "grid_R");
    EXPECT_EQ(FileOf(scene.image.get()), (s.WorkFolder() / "moved_R.png").u16string());
    EXPECT_EQ(FileOf(scene.src.get()), sourceFile);
    ExpectInfoOf(s, "moved_R.png");
    ASSERT_TRUE(s.Command(kImageInfo));
  });
}

TEST_F(ImageFileCommandsTest, TheSourceWindowSavesItsOwnImageAndDoesNotOfferPrinting) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    ASSERT_TRUE(s.Project().DoCmd_Save());
    TSourceImageForm* w = s.OpenSourceFromTree(scene.srcId);
    ASSERT_NE(w, nullptr);
    s.Target(w);
    const std::u16string rectifiedFile = FileOf(scene.image.get());
    for (QTreeWidgetItem* current : {static_cast<QTreeWidgetItem*>(nullptr), Node(s, true)}) {
      s.Project().Tree()->setCurrentItem(current);
      s.Main().InvalidateCommands(true);
      EXPECT_FALSE(s.Main().EnabledSet().Contains(kPrint));
      EXPECT_TRUE(s.Main().EnabledSet().Contains(kImageInfo));
    }
    // The rectified image current in the tree: the photograph is saved.
    chosen = QString::fromStdString((s.WorkFolder() / "copy.png").string());
    ASSERT_TRUE(s.Command(kSaveImageCopy));
    ASSERT_EQ(proposed, QStringList{"grid"});
    EXPECT_TRUE(fs::exists(s.WorkFolder() / "copy.png"));
    chosen = QString::fromStdString((s.WorkFolder() / "moved.png").string());
    ASSERT_TRUE(s.Command(kSaveImage));
    EXPECT_EQ(FileOf(scene.src.get()), (s.WorkFolder() / "moved.png").u16string());
    EXPECT_EQ(FileOf(scene.image.get()), rectifiedFile);
  });
}

// A copy of the window's image that the system will not let the program
// write, in the image's own format (its bytes copied) or in another (its
// pixels written): the message says the cause in words and where, and no
// file is made.
TEST_F(ImageFileCommandsTest, ACopyTheSystemRefusesSaysWhyAndWhere) {
  using velumo::testing::TRefusal;
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    ASSERT_TRUE(s.Project().DoCmd_Save());
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    const fs::path out = s.WorkFolder() / "out";
    fs::create_directories(out);
    const std::u16string imageFile = FileOf(scene.image.get());
    for (const TRefusal refusal : {TRefusal::kReadOnlyFolder, TRefusal::kFileTooLarge}) {
      for (const char* name : {"copy_R.png", "copy_R.bmp"}) {
        SCOPED_TRACE(std::string(velumo::testing::NameOf(refusal)) + " " + name);
        chosen = QString::fromStdString((out / name).string());
        s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m4491));
        {
          const velumo::testing::TWriteRefused refused(refusal, out);
          ASSERT_TRUE(s.Command(kSaveImageCopy));
        }
        ASSERT_FALSE(s.Boxes().isEmpty());
        const QStringList lines = s.Boxes().back().split('\n');
        ASSERT_EQ(lines.size(), 3) << s.Boxes().back().toStdString();
        EXPECT_EQ(lines[0], GetMsg(msg::m4491));
        velumo::testing::ExpectCauseLine(lines[1], refusal, out, "copy_R");
        EXPECT_EQ(lines[2], GetMsg(msg::m4492));
        EXPECT_TRUE(velumo::testing::FolderEntries(out).empty());
        EXPECT_EQ(FileOf(scene.image.get()), imageFile);
      }
    }
  });
}

}  // namespace
}  // namespace velumo::harness
