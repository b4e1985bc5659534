/*
 * Checks a registry that keeps one image window for each combination of kind, source ID and
 * computed ID, and that closes windows only with their consent. The fixture's factory notes each
 * request in made_ and returns a test window, or null for one ID, so the tests can tell a window
 * found from a window made.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <vector>

#include "velumo/project/image_window_registry.h"

using namespace velumo;

namespace {

// A window whose close query answers as told.
class CTestImageWindow : public TFenzoMDIChildForm {
 public:
  bool agree = true;

 protected:
  bool CanClose() override { return agree; }
};

class ImageWindowRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_.SetFactory([this](TImageWindowKind kind, uint32_t src, uint32_t cmp) {
      made_.push_back({kind, src, cmp});
      // Both returns carry the same cast, since a lambda without a declared return type needs one
      // type from all its returns.
      if (src == kUnloadable) return static_cast<TFenzoMDIChildForm*>(nullptr);
      return static_cast<TFenzoMDIChildForm*>(new CTestImageWindow);
    });
  }
  void TearDown() override {
    // topLevelWidgets() returns a list of its own, so deleting a window doesn't disturb the loop.
    for (auto* w : QApplication::topLevelWidgets())
      if (dynamic_cast<CTestImageWindow*>(w)) delete w;
  }

  struct Made {
    TImageWindowKind kind;
    uint32_t src, cmp;
  };
  static constexpr uint32_t kUnloadable = 99;
  TImageWindowRegistry registry_;
  std::vector<Made> made_;
};

TEST_F(ImageWindowRegistryTest, AnOpenWindowIsFoundNotMadeAgain) {
  auto* a = registry_.Open(TImageWindowKind::kSource, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(registry_.Open(TImageWindowKind::kSource, 1), a);
  auto* r = registry_.Open(TImageWindowKind::kRectified, 1, 70000);  // IDs past 16 bits
  EXPECT_NE(r, a);
  EXPECT_EQ(registry_.Find(TImageWindowKind::kRectified, 1, 70000), r);
  // 70000 & 0xFFFF is 4464: a key cut to 16 bits would find the rectified window here too.
  EXPECT_EQ(registry_.Find(TImageWindowKind::kRectified, 1, 70000 & 0xFFFF), nullptr);
  EXPECT_EQ(made_.size(), 2u);
  EXPECT_EQ(registry_.Count(), 2u);
}

TEST_F(ImageWindowRegistryTest, AnImageThatCannotLoadMakesNoWindow) {
  EXPECT_EQ(registry_.Open(TImageWindowKind::kSource, kUnloadable), nullptr);
  EXPECT_EQ(registry_.Count(), 0u);
}

TEST_F(ImageWindowRegistryTest, ClosingStopsAtAWindowThatRefuses) {
  registry_.Open(TImageWindowKind::kSource, 1);
  auto* keeps = static_cast<CTestImageWindow*>(registry_.Open(TImageWindowKind::kRectified, 1, 2));
  registry_.Open(TImageWindowKind::kSource, 3);
  keeps->agree = false;
  // Windows are asked in the order they were opened: 1 closes, 1/2 refuses, and 3 is left open
  // although it would agree.
  EXPECT_FALSE(registry_.CloseAll());
  EXPECT_EQ(registry_.Count(), 2u);  // the first closed, the refusing one and the last stay
  EXPECT_EQ(registry_.Find(TImageWindowKind::kSource, 1), nullptr);
  keeps->agree = true;
  EXPECT_TRUE(registry_.CloseAll());
  EXPECT_EQ(registry_.Count(), 0u);
}

TEST_F(ImageWindowRegistryTest, ClosingTheComputedWindowsOfOneSource) {
  auto* src = registry_.Open(TImageWindowKind::kSource, 1);
  registry_.Open(TImageWindowKind::kRectified, 1, 2);
  registry_.Open(TImageWindowKind::kRectified, 1, 3);
  auto* other = registry_.Open(TImageWindowKind::kRectified, 4, 5);
  // Takes the two rectified windows of source 1; its source window and the rectified one of source
  // 4 stay.
  EXPECT_TRUE(registry_.CloseAllCmp(1));
  EXPECT_EQ(registry_.Count(), 2u);
  EXPECT_EQ(registry_.Find(TImageWindowKind::kSource, 1), src);
  EXPECT_EQ(registry_.Find(TImageWindowKind::kRectified, 4, 5), other);
  EXPECT_TRUE(registry_.CloseThisForm(other));
  EXPECT_EQ(registry_.Count(), 1u);
}

}  // namespace
