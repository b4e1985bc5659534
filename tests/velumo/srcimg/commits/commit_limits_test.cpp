// What the commits leave alone: a cancelled control-point dialog, a list
// at its limit, a grip the object does not follow; and what a drag leaves
// behind: the selection tool, copies of vectors with identities of their
// own.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "dravio/model/entity_data.h"
#include "platform/fondix/std_ref.h"
#include "tests/velumo/srcimg/commits/commit_helpers.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/project/src_image.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace velumo::harness {
namespace {

using S = TScene;

unsigned UndoSteps(TSourceImageForm& w) {
  return AppUndoStack->StepCount(w.DocKey(), false);
}

class CommitLimitsTest : public SessionTest {
 protected:
  // The act, on the scene, leaves project, drawing and undo history as
  // they were.
  void ExpectNoChange(const std::function<void(TSession&, TSourceImageForm&)>& act,
                      bool scene = true) {
    RunSession([&](TSession& s) {
      TSourceImageForm* w = OpenCommitWindow(s);
      ASSERT_NE(w, nullptr);
      if (scene) BuildScene(s, *w);
      const std::string before = CanonicalModel(s);
      const unsigned steps = UndoSteps(*w);
      act(s, *w);
      s.Settle();
      EXPECT_EQ(CanonicalModel(s), before) << LineDiff(before, CanonicalModel(s));
      // An empty step would cost the user an Undo press for nothing.
      EXPECT_EQ(UndoSteps(*w), steps);
    });
  }
};

TEST_F(CommitLimitsTest, CancelledPointDialogLeavesNoPointEntityOrStep) {
  ExpectNoChange([](TSession& s, TSourceImageForm&) {
    ASSERT_TRUE(s.Command(srccmd::kGCPoint));
    AnswerPointDialog(s, {}, "1", "2", "3", false);
    s.Click({650, 450});
  });
}

// A control point whose dialog is cancelled gives no ID away: the next
// one placed takes the ID the image would have given before.
TEST_F(CommitLimitsTest, CancelledPointDialogGivesNoIDAway) {
  RunSession([&](TSession& s) {
    TSourceImageForm* w = OpenCommitWindow(s);
    ASSERT_NE(w, nullptr);
    auto* image = dynamic_cast<VelumoLib::IVelumoSrcImageImp*>(w->SourceImage());
    ASSERT_NE(image, nullptr);
    const std::uint32_t next = image->NextGCPointID();
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(s.Command(srccmd::kGCPoint));
      AnswerPointDialog(s, {}, "1", "2", "3", false);
      s.Click({650, 450});
      s.Settle();
    }
    EXPECT_EQ(image->NextGCPointID(), next);
    ASSERT_TRUE(s.Command(srccmd::kGCPoint));
    AnswerPointDialog(s, {}, "1", "2", "3", true);
    s.Click({650, 450});
    s.Settle();
    std::uint32_t count = 0;
    ASSERT_EQ(image->GetGCPointCount(&count), 0u);
    ASSERT_EQ(count, 1u);
    VelumoLib::VelumoSrcGCPoint p{};
    p.Size = sizeof p;
    ASSERT_EQ(image->GetGCPoint(0, &p), 0u);
    EXPECT_EQ(p.ID, next);
    EXPECT_EQ(image->NextGCPointID(), next + 1);
  });
}

TEST_F(CommitLimitsTest, PlumbLineBeyondTheLimitIsRefusedWithoutEntity) {
  ExpectNoChange(
      [](TSession& s, TSourceImageForm& w) {
        VelumoLib::IVelumoSrcImage* image = w.SourceImage();
        auto fill = [&](std::uint32_t upTo) {
          std::uint32_t n = 0;
          for (image->GetCadentiCount(&n); n < upTo; image->GetCadentiCount(&n)) {
            VelumoLib::VelumoSrcCadente c{};
            c.Size = sizeof c;
            c.ID = 0xFFFFFFFFu;
            c.P2 = {1, double(n + 1)};
            c.Weight = 1;
            std::uint32_t at = 0;
            ASSERT_EQ(image->AddCadente(&c, &at), 0u);
          }
        };
        // The tool is taken while there is room; the list fills up meanwhile.
        fill(kMaxCadenti - 1);
        ASSERT_TRUE(s.Command(srccmd::kHCad));
        fill(kMaxCadenti);
        s.Click({600, 400});
        s.Click({700, 420});
        std::uint32_t count = 0;
        image->GetCadentiCount(&count);
        EXPECT_EQ(count, kMaxCadenti);
        // What the list received before the click is undone by hand, so
        // that only the click is compared.
        for (std::uint32_t i = 0; i < count; ++i) image->DeleteCadente(0);
      },
      false);
}

// Grips 0 to 2 of a line are its ends and middle; a grip index beyond them
// moves neither the entity nor the plumb line and records nothing.
TEST_F(CommitLimitsTest, GripThePlumbLineDoesNotFollowChangesNothing) {
  ExpectNoChange([](TSession& s, TSourceImageForm& w) {
    DragGrip(s, w, EntityOf(w, Dravio::CAD_ENTITY_LINE, 5000, 1), 3, S::kPlumb2, {150, 350});
  });
}

TEST_F(CommitLimitsTest, DragEndsWithTheSelectionToolEvenWhenNothingWasSelected) {
  ExpectNoChange([](TSession& s, TSourceImageForm& w) {
    // The command wants a selection; the tool itself does not.
    EXPECT_FALSE(s.Command(srccmd::kDragCopy));
    ASSERT_EQ(w.ActivateTool(u"_dragcopy", 0), 0u);
    s.Click({400, 300});
    s.Click({410, 280});
    EXPECT_TRUE(w.IsActiveTool(u"_select"));
  });
}

// The point's entity stands at the object's Z (the snapshots do not show
// entity heights).
TEST_F(CommitLimitsTest, ControlPointEntityStandsAtTheObjectZ) {
  RunSession([](TSession& s) {
    TSourceImageForm* w = OpenCommitWindow(s);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(s.Command(srccmd::kGCPoint));
    AnswerPointDialog(s, {}, "1", "2", "7.25");
    s.Click({650, 450});
    Dravio::ICADEntity* e = EntityOf(*w, Dravio::CAD_ENTITY_POINT, 5000, 1);
    ASSERT_NE(e, nullptr);
    double z = 0;
    EXPECT_EQ(e->HasZ(), 0);  // 0: the entity has a Z
    ASSERT_EQ(e->GetZ(&z), 0);
    EXPECT_EQ(z, 7.25);
  });
}

TEST_F(CommitLimitsTest, DragCopyOfAVectorHasItsOwnIdentityAndCode) {
  RunSession([](TSession& s) {
    TSourceImageForm* w = OpenCommitWindow(s);
    ASSERT_NE(w, nullptr);
    BuildScene(s, *w);
    ASSERT_TRUE(s.Command(srccmd::kEditSelectAll));
    ASSERT_TRUE(s.Command(srccmd::kDragCopy));
    s.Click({400, 300});
    s.Click({410, 280});
    VelumoLib::IVelumoVectors* vectors = w->Vectors();
    std::uint32_t count = 0;
    ASSERT_EQ(vectors->GetCount(&count), 0u);
    ASSERT_EQ(count, 2u);
    std::set<VelumoLib::VelumoVectorUniqueID> ids;
    std::set<std::u16string> codes;
    for (std::uint32_t i = 0; i < count; ++i) {
      VelumoLib::IVelumoVector* raw = nullptr;
      ASSERT_EQ(vectors->GetVectorByIndex(i, &raw), 0u);
      const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
      VelumoLib::VelumoVectorUniqueID id = 0;
      v->GetUniqueID(&id);
      ids.insert(id);
      std::uint32_t length = 0;
      ASSERT_EQ(v->GetCode(nullptr, &length), 0u);
      std::u16string code(length + 1, u'\0');
      ASSERT_EQ(v->GetCode(code.data(), &length), 0u);
      code.resize(length);
      codes.insert(code);
    }
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(codes.size(), 2u);
    // The originals stay selected; the copies are not.
    unsigned selected = 0;
    w->Drawing()->GetSelectedCount(&selected);
    EXPECT_EQ(selected, 4u);
  });
}

}  // namespace
}  // namespace velumo::harness
