/*
 * The tests fill a project tree and a thumbnail list from a project held in memory, then compare
 * captions, keys and counts with the project's contents. Adding an image through the fixture
 * changes only the project; the widgets follow when the test calls a fill or an update on the
 * tree. That lets a test check a full refill apart from the smaller updates after an addition or a
 * removal. A QApplication, registered as a global environment, exists before a fixture creates its
 * widgets.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTreeWidget>
#include <cstring>
#include <memory>

#include "platform/fondix/std_ref.h"
#include "velumo/project/project_tree.h"

using namespace velumo;

namespace {

class QtAppEnvironment : public ::testing::Environment {
 public:
  // QApplication keeps references to argc and argv for its whole life, so they are static and not
  // locals of this call.
  void SetUp() override {
    static int argc = 1;
    static char name[] = "velumo_project_tests";
    static char* argv[] = {name, nullptr};
    // An application that already exists is used as it is; app_ then stays null and TearDown
    // destroys nothing.
    if (!QApplication::instance()) app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

// Registration happens while globals are initialised, before the tests start; googletest takes
// ownership of the environment, so it is not deleted here.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

TProjectTreeTexts TestTexts() {
  return {[] { return QStringLiteral("New project"); }, [] { return QStringLiteral("images"); },
          [](int pos, const QString& name, int n) {
            return QStringLiteral("%1: %2 [%3]").arg(pos).arg(name).arg(n);
          }};
}

class ProjectTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = Fondix::StdRef<VelumoLib::IVelumoProjectImp>::Adopt(
        new VelumoLib::IVelumoProjectImp(nullptr));
    tree_.SetProject(project_.get());
  }
  uint32_t AddImage(const std::u16string& path) {
    RXL_IMGINFO info{};
    info.Size = sizeof info;
    // The extra unit copies the terminating zero. The path with its terminator must fit in
    // FileName, as nothing checks it here.
    std::memcpy(info.FileName, path.c_str(), (path.size() + 1) * sizeof(char16_t));
    info.Width = 40;
    info.Height = 30;
    info.BitsPerPixel = 24;
    uint32_t id = 0;
    EXPECT_EQ(project_->AddSourceImage(&info, &id), 0u);
    return id;
  }
  QString Caption(int child) { return widget_.topLevelItem(0)->child(child)->text(0); }

  // The widgets are declared before tree_, which takes their addresses; members are destroyed in
  // reverse order, so the widgets outlive it.
  QTreeWidget widget_;
  QListWidget thumbs_;
  TProjectTree tree_{&widget_, &thumbs_, TestTexts()};
  Fondix::StdRef<VelumoLib::IVelumoProjectImp> project_;
};

TEST_F(ProjectTreeTest, EmptyProjectShowsTheRootOnly) {
  tree_.FillPrjTree();
  ASSERT_EQ(widget_.topLevelItemCount(), 1);
  EXPECT_EQ(widget_.topLevelItem(0)->text(0), "New project: 0 images");
  EXPECT_EQ(widget_.topLevelItem(0)->childCount(), 0);
  EXPECT_EQ(thumbs_.count(), 0);
  // A default key belongs to no image and finds the root node.
  EXPECT_EQ(FindTreeNodeByData(&widget_, TPrjItemKey{}), widget_.topLevelItem(0));
}

TEST_F(ProjectTreeTest, SourceImagesInProjectOrderWithTheirKeys) {
  const uint32_t a = AddImage(u"/photos/north.jpg");
  const uint32_t b = AddImage(u"/photos/south.jpg");
  tree_.FillPrjTree();
  EXPECT_EQ(widget_.topLevelItem(0)->text(0), "New project: 2 images");
  EXPECT_EQ(Caption(0), "1: north.jpg [0]");
  EXPECT_EQ(Caption(1), "2: south.jpg [0]");
  EXPECT_EQ(thumbs_.count(), 2);
  EXPECT_EQ(tree_.GetSrcImageNode(b), widget_.topLevelItem(0)->child(1));
  EXPECT_EQ(ItemKey(tree_.GetSrcImageNode(a)), (TPrjItemKey{a, kNoImageId}));
  EXPECT_EQ(tree_.GetSrcImageNode(0xBADu), nullptr);
}

TEST_F(ProjectTreeTest, AnAddedImageIsAppendedAndRemovalRenumbers) {
  AddImage(u"/photos/a.jpg");
  const uint32_t b = AddImage(u"/photos/b.jpg");
  tree_.FillPrjTree();
  AddImage(u"/photos/c.jpg");
  tree_.UpdatePrjTV_SrcImageAdded(2);
  tree_.UpdatePrjTVRoot();
  EXPECT_EQ(Caption(2), "3: c.jpg [0]");
  EXPECT_EQ(widget_.topLevelItem(0)->text(0), "New project: 3 images");

  uint32_t index = 0;
  // Removal takes a position, not an id, so the id is translated first.
  ASSERT_EQ(project_->GetSourceImageIndex(b, &index), 0u);
  ASSERT_EQ(project_->RemoveSourceImage(index, 0), 0u);
  // Deleting a QTreeWidgetItem detaches it from its parent, so c.jpg moves from child 2 to child
  // 1. Its text still says "3:" until the captions are rebuilt on the next line.
  delete tree_.GetSrcImageNode(b);
  tree_.UpdatePrjTVItemCaptions();
  EXPECT_EQ(Caption(0), "1: a.jpg [0]");
  EXPECT_EQ(Caption(1), "2: c.jpg [0]");
  EXPECT_EQ(thumbs_.count(), 3);  // the thumbnails wait for the next refill
}

}  // namespace
