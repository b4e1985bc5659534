// One entity's display-list group follows the entity: recorded, re-recorded
// where it moved, dropped; the pick query finds it where it is now.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/velumo/imagewin/form_draw_target.h"
#include "tests/velumo/imagewin/image_window_fixture.h"

namespace {

using Kartex::T_POINT2D;

class TEntityForm : public imagewin_test::TOneLineForm {
 public:
  Vistra::IDisplayListImp& List() { return DisplayList()->Recorder(); }
  // The group's box, or none.
  std::optional<Vistra::DLRect> Box() {
    Vistra::DLRect box;
    if (List().GetGroupBox(List().FindGroup(reinterpret_cast<std::uintptr_t>(line.get())), &box) !=
        0)
      return std::nullopt;
    return box;
  }
  std::size_t PickedAt(const T_POINT2D& p) {
    T_POINT2D px;
    target->CvtDrawing2Device(&p, &px);
    std::vector<Vistra::TVistraGroupRef> out;
    List().GetGroupRefsByClipRectAndPt(nullptr, int(px.x), int(px.y), 400, out);
    return out.size();
  }
};

class EntityDisplayTest : public imagewin_test::ImageWindowTest {};

TEST_F(EntityDisplayTest, GroupFollowsTheEntityThroughEachMode) {
  WithWindow<TEntityForm>(
      [] { return new TEntityForm; },
      [](TEntityForm& form) {
        Dravio::ICADEntity* line = form.line.get();
        // Without drawing and draw target nothing is recorded.
        form.UpdateEntityDisplay(line, velumo::kEntityDisplayNew);
        EXPECT_EQ(form.List().GroupCount(), 0u);
        form.Attach();
        const unsigned refs = line->GetRefCount();

        form.UpdateEntityDisplay(line, velumo::kEntityDisplayNew);
        ASSERT_TRUE(form.Box());
        const Vistra::DLRect before = *form.Box();
        EXPECT_EQ(form.PickedAt(imagewin_test::TOneLineForm::kA), 1u);

        // Moved: re-recorded in its new place; the pick grid follows.
        const T_POINT2D movedA{300, 500}, movedB{700, 500};
        line->SetPoint(0, &movedA);
        line->SetPoint(1, &movedB);
        form.UpdateEntityDisplay(line, velumo::kEntityDisplayChanged);
        ASSERT_TRUE(form.Box());
        EXPECT_EQ(form.List().GroupCount(), 1u);
        EXPECT_GT(form.Box()->Bottom, before.Bottom);
        EXPECT_EQ(form.PickedAt(imagewin_test::TOneLineForm::kA), 0u);
        EXPECT_EQ(form.PickedAt(movedA), 1u);

        // An unknown mode changes nothing.
        form.UpdateEntityDisplay(line, 5);
        EXPECT_EQ(form.List().GroupCount(), 1u);

        for (std::uint32_t mode : {velumo::kEntityDisplayDeleted, velumo::kEntityDisplayRemoved}) {
          form.UpdateEntityDisplay(line, velumo::kEntityDisplayShown);
          EXPECT_EQ(form.List().GroupCount(), 1u) << mode;
          form.UpdateEntityDisplay(line, mode);
          EXPECT_FALSE(form.Box()) << mode;
          EXPECT_EQ(form.PickedAt(movedA), 0u) << mode;
        }
        // The list's hold on the entity went with its group.
        EXPECT_EQ(line->GetRefCount(), refs);
      });
}

}  // namespace
