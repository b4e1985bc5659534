// The harness itself: its line diff, its fixture project from the grid
// picture, its snapshots and a round trip of a script that stores nothing.
#include <gtest/gtest.h>

#include <QImage>

#include "tests/velumo/harness/session.h"
#include "velumo/srcimg/source_image_form.h"

namespace velumo::harness {
namespace {

// The expected texts fix the order too: where a line was changed, the added line comes before the
// removed one, as in "+ a 2" and then "- a 1".
TEST(LineDiffTest, ShowsWhatEachSideLacksInOrder) {
  const struct {
    const char* a;
    const char* b;
    const char* diff;
  } cases[] = {
      {"x\ny\n", "x\ny\n", ""},         {"x\ny\nz\n", "x\nz\n", "- y\n"},
      {"x\nz\n", "x\ny\nz\n", "+ y\n"}, {"a 1\nb\n", "a 2\nb\n", "+ a 2\n- a 1\n"},
      {"", "only\n", "+ only\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(LineDiff(c.a, c.b), c.diff) << c.a << "|" << c.b;
}

// An own name for the suite; the setting up is all in SessionTest.
class HarnessTest : public SessionTest {};

TEST_F(HarnessTest, GridPictureHasItsLinesAtThePitch) {
  RunSession([](TSession& s) {
    // With a pitch of 25, x = 50 and y = 75 lie on lines, while (13, 13) lies between them.
    const auto file = s.WriteGridPicture({200, 100, 25}, "small.png");
    const QImage image(QString::fromStdString(file.string()));
    ASSERT_EQ(image.size(), QSize(200, 100));
    EXPECT_EQ(image.pixel(50, 13), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(13, 75), qRgb(0, 0, 0));
    // The grey here is 128 + 127 * 26 / 298 = 139, and at (113, 63) it is 128 + 127 * 176 / 298 =
    // 203, so the two places differ.
    const QRgb inside = image.pixel(13, 13);
    EXPECT_NE(inside, qRgb(0, 0, 0));
    // The gradient tells places apart.
    EXPECT_NE(image.pixel(13, 13), image.pixel(113, 63));
  });
}

TEST_F(HarnessTest, FixtureProjectAndWindowShowInTheSnapshots) {
  RunSession([](TSession& s) {
    const std::uint32_t id = s.NewProjectWithImage(s.WriteGridPicture());
    const std::string project = s.ProjectSnapshot();
    EXPECT_NE(project.find("project: 1 source images"), std::string::npos) << project;
    EXPECT_NE(project.find("file grid.png"), std::string::npos) << project;
    TSourceImageForm* form = s.OpenSourceFromTree(id);
    // A failed ASSERT leaves only this lambda; RunSession goes on to close the windows and end the
    // program loop.
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ImageID(), id);
    const std::string window = s.WindowSnapshot();
    // These texts tie the test to the exact wording of the snapshots: a change of their format
    // must be made here as well.
    EXPECT_NE(window.find("tool: _select step 0"), std::string::npos) << window;
    EXPECT_NE(window.find("undo steps: 0 redo steps: 0"), std::string::npos) << window;
    EXPECT_NE(s.DrawingSnapshot().find("drawing: "), std::string::npos);
  });
}

TEST_F(HarnessTest, RoundTripOfAScriptThatStoresNothingPasses) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(s.WriteGridPicture()));
    ASSERT_NE(form, nullptr);
    // When the key adds no undo step, RoundTrip undoes and redoes nothing, and its comparison with
    // the first snapshot then demands that the key left the model as it was.
    s.RoundTrip([&] { s.Key(Qt::Key_Right); });
  });
}

}  // namespace
}  // namespace velumo::harness
