// A hatch copied together with its boundary (COPIA, Copy and Paste) follows
// the copy of the boundary, in the project, in its entity, through Undo and
// Redo and in the saved file; copied without it, it follows none. A hatch
// mirrored with its boundary keeps following it.
#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "dravio/model/entity_hatch_intf.h"
#include "platform/pixara/roto_trans.h"
#include "tests/velumo/harness/hatch_dialog.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/imagewin/entity_places.h"
#include "velumo/project/project_form.h"
#include "velumo/project/vector_export_dialog.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/tools/rctfd_command_ids.h"
#include "velumo/shell/data_tab_models.h"
#include "velumo/shell/main_form.h"
#include "velumo/shell/main_form_props.h"
#include "velumolib/export/dxx_out.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vector_kinds.h"
#include "velumolib/project/vectors.h"

namespace velumo::harness {
namespace {

using VectorRef = Fondix::StdRef<VelumoLib::IVelumoVector>;
using Ids = std::vector<VelumoLib::VelumoVectorUniqueID>;

constexpr std::uint16_t kCopy = 204, kPaste = 205;

// What a hatch follows, as the project and its entity keep it.
struct TLink {
  bool associative = false;
  Ids boundaries;
  bool entityAssociative = false;
  bool operator==(const TLink&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TLink& l) {
  out << "associative " << l.associative << " entity " << l.entityAssociative << " boundaries";
  for (auto id : l.boundaries) out << " " << id;
  return out;
}

class RctfdHatchCopyTest : public HatchSessionTest {
 protected:
  // The scene's window, georeferenced with space = drawing, with the
  // user's rectangle and its hatch, both selected.
  TRectifiedImageForm* HatchedScene(TSession& s) {
    scene = MakeScene(s);
    TRectifiedImageForm* form = OpenWithPlainGeoreference(s, scene, 30.0, {13, 18});
    if (form) HatchedRectangle(s);
    return form;
  }
  // The selection copied by COPIA, or by Copy and Paste.
  void CopySelection(TSession& s, bool paste) {
    if (paste) {
      ASSERT_TRUE(s.Command(kCopy));
      ASSERT_TRUE(s.Command(kPaste));
      QGuiApplication::clipboard()->clear();
    } else {
      s.Type("COPIA");
      s.Type("5,24.5");
      s.Type("23,7");
    }
    s.Settle();
  }
  // The user's steps: a rectangle, its edge clicked, hatched SOLID at 0
  // degrees, scale 3, and the hatch clicked into the selection.
  void HatchedRectangle(TSession& s) {
    harness::HatchedRectangle(s, "23,14", "2.5,25", {12.75, 14}, QStringLiteral("SOLID"),
                              QStringLiteral("0"), QStringLiteral("3"));
    s.Click({17.25, 19.5});
    s.Settle();
  }
  // Only the vectors of `kind` selected.
  void SelectKind(TSession& s, TRectifiedImageForm* form, unsigned short type) {
    ASSERT_NE(Selected(form), 0u) << "something selected before";
    SelectOnlyEntitiesOfType(s, form, type);
  }
  // Only the vector's entity selected.
  void SelectOnly(TSession& s, TRectifiedImageForm* form, const VectorRef& v) {
    if (Selected(form)) {
      ASSERT_TRUE(s.Command(rctcmd::kEditUnselectAll));
    }
    Dravio::ICADEntity* e = FindVectorEntity(form->Drawing(), v.get());
    ASSERT_NE(e, nullptr);
    e->Select(0, 1);
    e->Release();
    form->ReloadDrawing(false);
    form->HandleSelectionChange();
    form->InvalidateCommands(false);
  }
  unsigned Selected(TRectifiedImageForm* form) const {
    unsigned n = 0;
    form->Drawing()->GetSelectedCount(&n);
    return n;
  }
  std::string Model(TSession& s) const { return s.ProjectSnapshot() + s.DrawingSnapshot(false); }

  // The image's hatches (or the other vectors), in the set's order.
  static std::vector<VectorRef> Vectors(TRectifiedImageForm* form, bool hatches) {
    std::vector<VectorRef> out;
    std::uint32_t n = 0;
    form->Vectors()->GetCount(&n);
    for (std::uint32_t i = 0; i < n; ++i) {
      VelumoLib::IVelumoVector* raw = nullptr;
      if (form->Vectors()->GetVectorByIndex(i, &raw) != 0) continue;
      VectorRef v = VectorRef::Adopt(raw);
      VelumoLib::VelumoVectorKind k{};
      if (v->GetKind(&k) == 0 && (k.Kind == VelumoLib::VVK_HATCH) == hatches)
        out.push_back(std::move(v));
    }
    return out;
  }
  static VelumoLib::VelumoVectorUniqueID UniqueOf(const VectorRef& v) {
    VelumoLib::VelumoVectorUniqueID id = VelumoLib::kNoVectorUniqueID;
    v->GetUniqueID(&id);
    return id;
  }
  static TLink LinkOf(TRectifiedImageForm* form, const VectorRef& v) {
    TLink link;
    auto* hatch = dynamic_cast<VelumoLib::IVelumoVectorHatch*>(v.get());
    if (!hatch) return link;
    link.associative = hatch->IsAssociative() == 0;
    VelumoLib::VelumoVectorUniqueID id = 0;
    while (hatch->GetPathVectorID(std::uint32_t(link.boundaries.size()), &id) == 0)
      link.boundaries.push_back(id);
    if (Dravio::ICADEntity* e = FindVectorEntity(form->Drawing(), v.get())) {
      auto* h = dynamic_cast<Dravio::ICADEntityHatch*>(e);
      link.entityAssociative = h && h->IsAssociative() == 0;
      e->Release();
    }
    return link;
  }
  static TLink Following(Ids ids) { return {true, std::move(ids), true}; }
  static TLink FollowingNone() { return {}; }
  // The polygons' image points, and a hatch's.
  static std::vector<Kartex::T_POINT2D> Points(const VectorRef& v) {
    std::vector<Kartex::T_POINT2D> out;
    for (const auto& vx : VerticesOf(v.get())) out.push_back(vx.ImagePt);
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    return out;
  }
  static bool SamePoints(const VectorRef& a, const VectorRef& b) {
    const auto p = Points(a), q = Points(b);
    return std::equal(p.begin(), p.end(), q.begin(), q.end(), [](const auto& u, const auto& w) {
      return std::abs(u.x - w.x) < 1e-9 && std::abs(u.y - w.y) < 1e-9;
    });
  }

  // Copies and originals after a copy of one rectangle and its hatch.
  struct TCopied {
    VectorRef rectangle, hatch, rectangleCopy, hatchCopy;
  };
  static TCopied Copied(TRectifiedImageForm* form) {
    const auto rectangles = Vectors(form, false);
    const auto hatches = Vectors(form, true);
    EXPECT_EQ(rectangles.size(), 2u);
    EXPECT_EQ(hatches.size(), 2u);
    if (rectangles.size() != 2 || hatches.size() != 2) return {};
    return {rectangles[0], hatches[0], rectangles[1], hatches[1]};
  }
  // The copies of the rectangle and the hatch follow each other, the
  // originals each other: in memory, after Undo and Redo, and after the
  // project is saved and opened again.
  void ExpectCopiesLinked(TSession& s, TRectifiedImageForm*& form, const std::string& before,
                          const std::string& after) {
    const auto check = [&](const char* when) {
      SCOPED_TRACE(when);
      const TCopied c = Copied(form);
      ASSERT_TRUE(c.hatchCopy);
      EXPECT_EQ(LinkOf(form, c.hatch), Following({UniqueOf(c.rectangle)}));
      EXPECT_EQ(LinkOf(form, c.hatchCopy), Following({UniqueOf(c.rectangleCopy)}));
      EXPECT_TRUE(SamePoints(c.hatchCopy, c.rectangleCopy));
    };
    check("after the copy");
    ASSERT_TRUE(s.Command(rctcmd::kEditUndo));
    EXPECT_EQ(Model(s), before) << LineDiff(before, Model(s));
    ASSERT_TRUE(s.Command(rctcmd::kEditRedo));
    EXPECT_EQ(Model(s), after) << LineDiff(after, Model(s));
    check("after Undo and Redo");
    const std::string memory = s.ProjectSnapshot();
    ASSERT_NO_FATAL_FAILURE(SaveCloseAndReopen(s, scene));
    EXPECT_EQ(s.ProjectSnapshot(), memory) << LineDiff(memory, s.ProjectSnapshot());
    scene.src = SourceOf(s, scene.srcId);
    VelumoLib::IVelumoCmpImage* cmp = nullptr;
    ASSERT_EQ(scene.src->GetComputedImageByID(scene.cmpId, &cmp), 0u);
    const auto held = Fondix::StdRef<VelumoLib::IVelumoCmpImage>::Adopt(cmp);
    scene.image = RctRef::Share(dynamic_cast<VelumoLib::IVelumoRectifiedImage*>(cmp));
    form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.Target(form);
    check("saved and opened again");
  }

  void CopyTheHatchAlone(bool paste);

  TScene scene;
};

TEST_F(RctfdHatchCopyTest, AHatchCopiedWithItsBoundaryFollowsTheCopyBeforeAndAfterSaving) {
  RunSession([this](TSession& s) {
    TRectifiedImageForm* form = HatchedScene(s);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(Selected(form), 2u) << "the rectangle and its hatch";
    const std::string before = Model(s);
    CopySelection(s, false);
    const std::string after = Model(s);
    const TCopied c = Copied(form);
    ASSERT_TRUE(c.rectangleCopy);
    EXPECT_EQ(Points(c.rectangleCopy).front().x, 2.5 + 18);
    EXPECT_EQ(Points(c.rectangleCopy).front().y, 14 - 17.5);
    ASSERT_NO_FATAL_FAILURE(ExpectCopiesLinked(s, form, before, after));
    // The copy of the rectangle moved alone takes the copied hatch along,
    // the original stays.
    SelectOnly(s, form, Copied(form).rectangleCopy);
    ASSERT_EQ(Selected(form), 1u);
    s.Type("SPOSTA");
    s.Type("0,0");
    s.Type("0,-2");
    s.Settle();
    const TCopied now = Copied(form);
    ASSERT_TRUE(now.hatchCopy);
    EXPECT_EQ(Points(now.rectangleCopy).front().y, 14 - 17.5 - 2);
    EXPECT_TRUE(SamePoints(now.hatchCopy, now.rectangleCopy));
    EXPECT_TRUE(SamePoints(now.hatch, now.rectangle));
  });
}

TEST_F(RctfdHatchCopyTest, AHatchPastedWithItsBoundaryFollowsThePastedOne) {
  RunSession([this](TSession& s) {
    TRectifiedImageForm* form = HatchedScene(s);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(Selected(form), 2u);
    const std::string before = Model(s);
    CopySelection(s, true);
    EXPECT_EQ(Selected(form), 2u) << "the pasted ones";
    ASSERT_NO_FATAL_FAILURE(ExpectCopiesLinked(s, form, before, Model(s)));
  });
}

// Copied or pasted without its boundary, a hatch follows none, in memory
// and in the saved file.
void RctfdHatchCopyTest::CopyTheHatchAlone(bool paste) {
  RunSession([&](TSession& s) {
    TRectifiedImageForm* form = HatchedScene(s);
    ASSERT_NE(form, nullptr);
    SelectKind(s, form, Dravio::CAD_ENTITY_HATCH);
    ASSERT_EQ(Selected(form), 1u);
    CopySelection(s, paste);
    const auto hatches = Vectors(form, true);
    const auto rectangles = Vectors(form, false);
    ASSERT_EQ(hatches.size(), 2u);
    ASSERT_EQ(rectangles.size(), 1u);
    EXPECT_EQ(LinkOf(form, hatches[0]), Following({UniqueOf(rectangles[0])}));
    EXPECT_EQ(LinkOf(form, hatches[1]), FollowingNone());
    const std::string memory = s.ProjectSnapshot();
    ASSERT_NO_FATAL_FAILURE(SaveCloseAndReopen(s, scene));
    EXPECT_EQ(s.ProjectSnapshot(), memory) << LineDiff(memory, s.ProjectSnapshot());
  });
}

TEST_F(RctfdHatchCopyTest, AHatchCopiedAloneFollowsNone) {
  CopyTheHatchAlone(false);
}

TEST_F(RctfdHatchCopyTest, AHatchPastedAloneFollowsNone) {
  CopyTheHatchAlone(true);
}

// A mirror has no copy: the hatch mirrored with its rectangle keeps
// following the rectangle, and lies on it.
TEST_F(RctfdHatchCopyTest, AHatchMirroredWithItsBoundaryKeepsFollowingIt) {
  RunSession([this](TSession& s) {
    TRectifiedImageForm* form = HatchedScene(s);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(Selected(form), 2u);
    const std::string before = Model(s);
    s.Type("SPECCHIO");
    s.Type("0,30");
    s.Type("30,30");
    s.Settle();
    const std::string after = Model(s);
    const auto hatches = Vectors(form, true);
    const auto rectangles = Vectors(form, false);
    ASSERT_EQ(hatches.size(), 1u);
    ASSERT_EQ(rectangles.size(), 1u);
    EXPECT_EQ(Points(rectangles[0]).front().y, 35);
    EXPECT_EQ(LinkOf(form, hatches[0]), Following({UniqueOf(rectangles[0])}));
    EXPECT_TRUE(SamePoints(hatches[0], rectangles[0]));
    ASSERT_TRUE(s.Command(rctcmd::kEditUndo));
    EXPECT_EQ(Model(s), before) << LineDiff(before, Model(s));
    ASSERT_TRUE(s.Command(rctcmd::kEditRedo));
    EXPECT_EQ(Model(s), after) << LineDiff(after, Model(s));
  });
}

// A hatch pasted without its boundary has no outline on the screen nor in
// DXF 2000; R12, which has no hatch entity, fills it with SOLIDs and draws
// no outline either: the only polyline is the rectangle's own.
TEST_F(RctfdHatchCopyTest, R12DrawsNoOutlineRoundAHatchPastedAlone) {
  RunSession([&](TSession& s) {
    TRectifiedImageForm* form = HatchedScene(s);
    ASSERT_NE(form, nullptr);
    SelectKind(s, form, Dravio::CAD_ENTITY_HATCH);
    CopySelection(s, true);
    ASSERT_EQ(Vectors(form, true).size(), 2u);
    const std::filesystem::path file = s.WorkFolder() / "hatches_r12.dxf";
    const auto previous =
        TVectorExportDialog::Install([&](const QString&, const QString&, const QString&) {
          return TVectorExportChoice{QString::fromStdString(file.string()), K9R5::kFormatDxfR12};
        });
    s.Project().DoCmd_ExportVectors(scene.srcId, scene.cmpId);
    TVectorExportDialog::Install(previous);
    struct TCount : DL_CreationAdapter {
      int polylines = 0, lines = 0, solids = 0;
      void addPolyline(const DL_PolylineData&) override { ++polylines; }
      void addLine(const DL_LineData&) override { ++lines; }
      void addSolid(const DL_SolidData&) override { ++solids; }
    } read;
    DL_Dxf dxf;
    ASSERT_TRUE(dxf.in(file.string(), &read));
    EXPECT_EQ(read.polylines, 1) << "the rectangle, and no outline of a hatch";
    EXPECT_EQ(read.lines, 0) << "no hairlines";
    // Each rectangle's fill in a few trapezoids, whatever its size.
    EXPECT_GE(read.solids, 2);
    EXPECT_LE(read.solids, 6);
  });
}

// A rectangle of 4 x 3 m and its hatch, copied from an image of a
// centimetre a pixel and pasted into one without a georeference, measure
// in pixels there, and the data panel says so.
TEST_F(RctfdHatchCopyTest, PastedIntoAnImageWithoutGeoreferenceLengthsAndAreasAreInPixels) {
  RunSession([&](TSession& s) {
    scene = MakeScene(s);
    auto georef = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(Pixara::CreateGfxRotoTrans());
    Pixara::GfxRotoTransStreamableCoeffs c = Pixara::IdentityRotoTransCoeffs();
    c.ScaleX = c.ScaleY = 0.01;
    ASSERT_EQ(georef->SetCoeffs(&c), 0);
    ASSERT_EQ(scene.image->SetRotoTrans(georef.get()), 0u);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.SetView(*form, 1.0, {300, 250});
    harness::HatchedRectangle(s, "1,1", "5,4", {300, 100}, QStringLiteral("SOLID"),
                              QStringLiteral("0"), QStringLiteral("1"));
    // The hatch clicked into the selection beside its rectangle.
    s.Click({300, 250});
    s.Settle();
    ASSERT_EQ(Selected(form), 2u);
    auto measures = [](TRectifiedImageForm* w) {
      std::vector<std::pair<double, double>> out;  // area, length
      for (bool hatches : {false, true})
        for (const VectorRef& v : Vectors(w, hatches)) {
          double area = -1, length = -1;
          v->GetArea(&area);
          v->GetLength(&length);
          out.push_back({area, length});
        }
      return out;
    };
    const auto metres = measures(form);
    ASSERT_EQ(metres.size(), 2u);
    EXPECT_NEAR(metres[0].first, 12.0, 1e-9);
    EXPECT_NEAR(metres[0].second, 14.0, 1e-9);
    ASSERT_TRUE(s.Command(kCopy));

    std::uint32_t plainId = 0;
    const auto plain = AddGridRectified(s, scene.src.get(), "plain_R.png", 50, &plainId);
    auto* other =
        dynamic_cast<TRectifiedImageForm*>(s.Project().OpenCmpImageForm(scene.srcId, plainId));
    ASSERT_NE(other, nullptr);
    s.Settle();
    s.Target(other);
    ASSERT_TRUE(s.Command(kPaste));
    const auto pixels = measures(other);
    ASSERT_EQ(pixels.size(), 2u);
    EXPECT_NEAR(pixels[0].first, 400.0 * 300.0, 1e-6) << "the rectangle's area";
    EXPECT_NEAR(pixels[0].second, 1400.0, 1e-6) << "its perimeter";
    // The hatch's space points are its drawing points too.
    const auto hatches = Vectors(other, true);
    ASSERT_EQ(hatches.size(), 1u);
    VelumoLib::VelumoVectorVertex vx{};
    vx.Size = sizeof vx;
    ASSERT_EQ(hatches[0]->GetVtx(0, &vx), 0u);
    // The vertex record is packed: its values are read by copy.
    const Kartex::T_POINT2D world = vx.WorldPt, image = vx.ImagePt;
    EXPECT_EQ(world.x, image.x);
    EXPECT_EQ(world.y, image.y);
    EXPECT_TRUE(std::abs(image.x - 100) < 1e-6 || std::abs(image.x - 500) < 1e-6) << image.x;
    // The data panel's headings name pixels here, metres on the first.
    TDataTabModel* model = s.Main().PropControls()->Model(TPropGrid::Vectors);
    ASSERT_NE(model, nullptr);
    model->Sync();
    auto heading = [&](int column) {
      return model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    };
    EXPECT_TRUE(heading(4).endsWith("[" + GetMsg(msg::m609) + "]")) << heading(4).toStdString();
    EXPECT_TRUE(heading(5).endsWith("[" + GetMsg(msg::m600) + "]")) << heading(5).toStdString();
    QStringList cells;
    for (int row = 0; row < model->rowCount(); ++row)
      cells << model->data(model->index(row, 4), Qt::DisplayRole).toString();
    EXPECT_TRUE(cells.contains("120000.0000")) << cells.join(' ').toStdString();
    s.Main().MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(form->parentWidget()));
    s.Settle();
    model->Sync();
    EXPECT_TRUE(heading(4).endsWith("[" + GetMsg(msg::m607) + "]")) << heading(4).toStdString();
  });
}

}  // namespace
}  // namespace velumo::harness
