// The main window's data tabs follow the source window's edits, their undo
// and redo: a plumb line placed with its tool shows in the vectors tab,
// leaves it with Undo and comes back with Redo.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTableView>

#include "tests/velumo/srcimg/commits/commit_helpers.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/data_linker.h"
#include "velumo/shell/data_tab_models.h"
#include "velumo/shell/main_form.h"
#include "velumo/shell/main_form_props.h"
#include "velumo/srcimg/source_image_form.h"

namespace velumo::harness {
namespace {

class DataTabsFollowTest : public SessionTest {};

int VectorRows(TSession& s) {
  return s.Main().PropControls()->Model(TPropGrid::Vectors)->rowCount();
}

QString VectorCell(TSession& s, int row, int column) {
  TDataTabModel* model = s.Main().PropControls()->Model(TPropGrid::Vectors);
  return model->data(model->index(row, column), Qt::DisplayRole).toString();
}

TEST_F(DataTabsFollowTest, PlumbLineRowFollowsUndoAndRedo) {
  RunSession([](TSession& s) {
    TSourceImageForm* w = OpenCommitWindow(s);
    ASSERT_NE(w, nullptr);
    s.Settle();
    EXPECT_EQ(VectorRows(s), 0);
    // Nothing to list: the grid is hidden and the page says so.
    auto* empty = s.Main().findChild<QLabel*>("VectorsBackPanel");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(!empty->isHidden());
    EXPECT_EQ(empty->text(), GetMsg(msg::m1459));

    ASSERT_TRUE(s.Command(srccmd::kVCad));
    s.Click(TScene::kPlumb1);
    s.Click(TScene::kPlumb2);
    s.Settle();
    ASSERT_EQ(VectorRows(s), 1);
    EXPECT_EQ(VectorCell(s, 0, 2), GetMsg(msg::m6618));
    EXPECT_FALSE(!empty->isHidden());
    EXPECT_TRUE(s.Main().PropControls()->Grid(TPropGrid::Vectors)->isHidden() == false);
    // A source window's vectors have no layer table: the column stays empty.
    EXPECT_EQ(VectorCell(s, 0, 3), GetMsg(msg::m507));

    w->InvalidateCommands(false);
    ASSERT_TRUE(s.Command(srccmd::kEditUndo));
    s.Settle();
    EXPECT_EQ(VectorRows(s), 0);
    EXPECT_TRUE(!empty->isHidden());

    w->InvalidateCommands(false);
    ASSERT_TRUE(s.Command(srccmd::kEditRedo));
    s.Settle();
    EXPECT_EQ(VectorRows(s), 1);
  });
}

TEST_F(DataTabsFollowTest, PlumbLineKindNamesFollowTheAngle) {
  const struct {
    std::uint8_t flags;
    double angle;
    std::uint32_t msg;
  } cases[] = {
      {0, 0.00009, 6618},
      {0, -0.00009, 6618},
      {0, 1.5707963267948966 + 0.00005, 6619},
      {0, 1.5707963267948966 + 0.0002, 6620},
      {0x1, 0.0, 6620},
      {0, 0.3, 6620},
  };
  RunSession([&](TSession&) {
    for (const auto& c : cases)
      EXPECT_EQ(CadenteKindName(c.flags, c.angle), GetMsg(msg::FromRange(c.msg, 0)))
          << "angle " << c.angle << " flags " << int(c.flags);
  });
}

}  // namespace
}  // namespace velumo::harness
