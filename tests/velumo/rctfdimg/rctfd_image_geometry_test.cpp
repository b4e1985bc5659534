// Quarter turns and crops of the rectified image through its commands and
// the crop tool: control points, measures and vectors follow the pixels
// (a control point keeps its ground X, Y; the georeference keeps mapping
// each object to the same place), Keep writes the file and saves the
// project, Cancel brings back pixels, positions and view with the file
// untouched.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <cmath>
#include <vector>

#include "platform/imarex/raster_image.h"
#include "platform/pixara/roto_trans.h"
#include "platform/pixara/zoomer.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/harness/thumbnails.h"
#include "tests/velumo/rctfdimg/rctfd_georef_scene.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/fenzo_cmd_set.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/rctfdimg/rctfd_image_geometry.h"
#include "velumo/rctfdimg/rectified_image_form.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

// What moves with the pixels, and what must not.
struct TGeoObjects {
  T_POINT2D gcp{}, gcpGround{};
  double gcpZ = 0;
  T_POINT2D km1{}, km2{};
  std::vector<T_POINT2D> line, lineWorld;
  // Where the georeference puts the control point and the line's ends.
  std::vector<T_POINT2D> mapped;
};

T_POINT2D Map(VelumoLib::IVelumoRectifiedImage* image, T_POINT2D p) {
  Pixara::IGfxRotoTrans* raw = nullptr;
  if (image->GetRotoTrans(&raw) != 0 || !raw) return p;
  const auto rt = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(raw);
  T_POINT2D out{};
  EXPECT_EQ(rt->MapDrawingToSpace(&p, &out), 0);
  return out;
}

TGeoObjects Read(VelumoLib::IVelumoRectifiedImage* image) {
  TGeoObjects o;
  VelumoLib::VelumoRctfdGCPoint p{};
  p.Size = sizeof p;
  EXPECT_EQ(image->GetGCPoint(0, &p), 0u);
  o.gcp = p.ImagePt;
  o.gcpGround = {p.X, p.Y};
  o.gcpZ = p.Z;
  VelumoLib::VelumoRctfdKnownMeasure m{};
  m.Size = sizeof m;
  EXPECT_EQ(image->GetKnownMeasure(0, &m), 0u);
  o.km1 = m.P1;
  o.km2 = m.P2;
  VelumoLib::IVelumoVectors* rawSet = nullptr;
  EXPECT_EQ(image->GetVectors(&rawSet), 0u);
  const auto set = Fondix::StdRef<VelumoLib::IVelumoVectors>::Adopt(rawSet);
  VelumoLib::IVelumoVector* rawV = nullptr;
  EXPECT_EQ(set->GetVectorByIndex(0, &rawV), 0u);
  const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(rawV);
  for (std::uint32_t i = 0; i < 2; ++i) {
    VelumoLib::VelumoVectorVertex vx{};
    vx.Size = sizeof vx;
    EXPECT_EQ(v->GetVtx(i, &vx), 0u);
    o.line.push_back(vx.ImagePt);
    o.lineWorld.push_back(vx.WorldPt);
  }
  Pixara::IGfxRotoTrans* rt = nullptr;
  if (image->GetRotoTrans(&rt) == 0 && rt) {
    rt->Release();
    o.mapped = {Map(image, o.gcp), Map(image, o.line[0]), Map(image, o.line[1])};
  }
  return o;
}

void ExpectNear(T_POINT2D a, T_POINT2D b, const char* what, double tolerance = 1e-6) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
}

// Positions moved by `f`; ground coordinates, Z, world points and the
// places the georeference gives unchanged.
template <class F>
void ExpectMoved(const TGeoObjects& before, const TGeoObjects& after, F f) {
  ExpectNear(after.gcp, f(before.gcp), "control point");
  ExpectNear(after.gcpGround, before.gcpGround, "ground X, Y");
  EXPECT_EQ(after.gcpZ, before.gcpZ);
  ExpectNear(after.km1, f(before.km1), "measure end 1");
  ExpectNear(after.km2, f(before.km2), "measure end 2");
  for (std::size_t i = 0; i < 2; ++i) {
    ExpectNear(after.line[i], f(before.line[i]), "line end");
    ExpectNear(after.lineWorld[i], before.lineWorld[i], "line end in space");
  }
  ASSERT_EQ(after.mapped.size(), before.mapped.size());
  for (std::size_t i = 0; i < before.mapped.size(); ++i)
    ExpectNear(after.mapped[i], before.mapped[i], "georeferenced place", 1e-6);
}

QSize RasterSize(TRectifiedImageForm& form) {
  std::uint32_t w = 0, h = 0;
  form.Image()->GetSize(&w, &h);
  return QSize(int(w), int(h));
}

QImage Pixels(TRectifiedImageForm& form) {
  Imarex::TRasterRows rows;
  form.Image()->GetRows(&rows);
  return QImage(rows.data, int(rows.width), int(rows.height), qsizetype(rows.stride),
                QImage::Format_RGB888)
      .copy();
}

QByteArray Bytes(const std::filesystem::path& file) {
  QFile in(QString::fromStdString(file.string()));
  return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

void Shot(QWidget& form, const char* name) {
  EXPECT_TRUE(form.grab().toImage().save(QDir(VELUMO_RCTFDIMG_PICTURE_DIR).filePath(name)));
}

double Scale(TRectifiedImageForm& form) {
  double s = 0;
  form.Zoomer()->GetScale(&s);
  return s;
}

T_POINT2D ViewCentre(TRectifiedImageForm& form) {
  T_POINT2D c{};
  form.ClientToWorld(form.PaintBox()->viewport()->rect().center(), &c);
  return c;
}

class RctfdImageGeometryTest : public SessionTest {
 protected:
  // The grid image with a control point, a known measure and a line; with
  // a georeference of 5 units a pixel turned by 30 degrees when asked.
  TRectifiedImageForm* OpenWith(TSession& s, bool georeferenced) {
    scene = MakeScene(s);
    VelumoLib::IVelumoRectifiedImage* image = scene.image.get();
    AddPlacedGroundPoint(image, {100, 50}, {1234.5, 678.25}, 3);
    std::uint32_t index = 0;
    VelumoLib::VelumoRctfdKnownMeasure m{};
    m.Size = sizeof m;
    m.P1 = {100, 650};
    m.P2 = {900, 650};
    m.Length = 4;
    EXPECT_EQ(image->AddKnownMeasure(&m, &index), 0u);
    AddVector(image, VelumoLib::VVK_LINE, {{200, 200}, {800, 500}});
    if (georeferenced) {
      EXPECT_EQ(image->SetRotoTrans(TurnedFiveUnitGeoref().get()), 0u);
    }
    std::uint32_t length = 0;
    std::u16string name(300, u'\0');
    image->GetFileName(name.data(), &length);
    name.resize(std::char_traits<char16_t>::length(name.c_str()));
    file = name;
    TRectifiedImageForm* form = Open(s, scene);
    if (form) s.SetView(*form, 0.5, {400, 300});
    return form;
  }
  TScene scene;
  std::filesystem::path file;
};

TEST_F(RctfdImageGeometryTest, AClockwiseTurnKeptMovesEverythingWritesTheFileAndSaves) {
  for (const bool georeferenced : {false, true}) {
    SCOPED_TRACE(georeferenced ? "georeferenced" : "plain");
    RunSession([&](TSession& s) {
      TRectifiedImageForm* form = OpenWith(s, georeferenced);
      ASSERT_NE(form, nullptr);
      const TGeoObjects before = Read(scene.image.get());
      const QImage original(QString::fromStdString(file.string()));
      ASSERT_EQ(original.size(), QSize(kRectW, kRectH));
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
      EXPECT_TRUE(s.Command(rctcmd::kImageRotate90CW));
      EXPECT_EQ(RasterSize(*form), QSize(kRectH, kRectW));
      // (x, y) -> (y, W - x): the control point at (100, 50) ends at (50, 900).
      const TGeoObjects after = Read(scene.image.get());
      ExpectMoved(before, after, [](T_POINT2D p) { return T_POINT2D{p.y, kRectW - p.x}; });
      ExpectNear(after.gcp, {50, 900}, "the worked example");
      const QImage written(QString::fromStdString(file.string()));
      EXPECT_EQ(
          written.convertToFormat(QImage::Format_RGB888),
          original.convertToFormat(QImage::Format_RGB888).transformed(QTransform().rotate(90)));
      EXPECT_EQ(Pixels(*form), written.convertToFormat(QImage::Format_RGB888));
      EXPECT_FALSE(s.Project().Modified());
      if (!georeferenced) Shot(*form, "rctfd_rotate_clockwise_kept.png");
    });
  }
}

// A rectified image added as the program adds one (with its thumbnail and
// its item in the thumbnails view): its thumbnail follows a kept turn and
// crop on the image, in the view and in the work file.
TEST_F(RctfdImageGeometryTest, TheThumbnailFollowsAKeptTurnAndCropEverywhere) {
  RunSession([&](TSession& s) {
    const std::uint32_t srcId = s.NewProjectWithImage(s.WriteGridPicture());
    const auto src = SourceOf(s, srcId);
    std::u16string picture = s.WriteGridPicture({kRectW, kRectH, 50}, "picture.png").u16string();
    Fondix::StdRef<Imarex::IRasterImage> raster;
    ASSERT_EQ(s.Project().LoadImageFromFile(picture, &raster), 0u);
    std::uint32_t cmpId = 0;
    ASSERT_EQ(s.Project().AddRectifiedImgToPrj(src.get(), raster.get(), &cmpId), 0u);
    auto* form = dynamic_cast<TRectifiedImageForm*>(s.Project().OpenCmpImageForm(srcId, cmpId));
    ASSERT_NE(form, nullptr);
    s.SetView(*form, 0.5, {400, 300});
    const TPrjItemKey key{srcId, cmpId};
    const std::filesystem::path work = s.Project().FileName().toStdU16String();
    const auto thumbnails = [&] {
      const QSize size = ThumbnailSize(form->RectifiedImage());
      EXPECT_EQ(ViewThumbnailSize(s.Project(), key), size);
      EXPECT_EQ(StoredThumbnailSize(work, key), size);
      return size;
    };
    ASSERT_TRUE(s.Project().DoCmd_Save());
    EXPECT_EQ(thumbnails(), QSize(160, 112));

    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
    ASSERT_TRUE(s.Command(rctcmd::kImageRotate90CW));
    ASSERT_EQ(RasterSize(*form), QSize(kRectH, kRectW));
    // 700 x 1000 fitted into 160 x 128.
    const QSize turned = thumbnails();
    EXPECT_EQ(turned.height(), 128);
    EXPECT_NEAR(turned.width(), 90, 1);

    EXPECT_TRUE(s.Command(rctcmd::kImageCrop));
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6205));
    s.Drag({100, 100}, {500, 300});
    // About 400 x 200 at the fitted zoom: a landscape thumbnail again.
    const QSize cropped = RasterSize(*form);
    ASSERT_NEAR(cropped.width(), 400, 2);
    ASSERT_NEAR(cropped.height(), 200, 2);
    const QSize thumb = thumbnails();
    EXPECT_EQ(thumb.width(), 160);
    EXPECT_NEAR(thumb.height(), 80, 1);
  });
}

TEST_F(RctfdImageGeometryTest, ACancelledTurnBringsBackPixelsPositionsAndViewAndLeavesTheFile) {
  for (const bool georeferenced : {false, true}) {
    SCOPED_TRACE(georeferenced ? "georeferenced" : "plain");
    RunSession([&](TSession& s) {
      TRectifiedImageForm* form = OpenWith(s, georeferenced);
      ASSERT_NE(form, nullptr);
      const TGeoObjects before = Read(scene.image.get());
      const QImage pixels = Pixels(*form);
      const QByteArray bytes = Bytes(file);
      const double scale = Scale(*form);
      const T_POINT2D centre = ViewCentre(*form);
      bool asked = false;
      s.ExpectBox(TMsgAnswer::kCancel, GetMsg(msg::m6211));
      const auto previous = TMsgBox::Install(nullptr);
      TMsgBox::Install([&, previous](const QString& text, TMsgIcon icon, TMsgButtons buttons) {
        // Asked while the turned image is shown: (x, y) -> (H - y, x).
        asked = true;
        EXPECT_EQ(RasterSize(*form), QSize(kRectH, kRectW));
        ExpectMoved(before, Read(scene.image.get()), [](T_POINT2D p) {
          return T_POINT2D{kRectH - p.y, p.x};
        });
        if (!georeferenced) Shot(*form, "rctfd_rotate_anticlockwise_asking.png");
        return previous(text, icon, buttons);
      });
      EXPECT_TRUE(s.Command(rctcmd::kImageRotate90CCW));
      TMsgBox::Install(previous);
      EXPECT_TRUE(asked);
      EXPECT_EQ(RasterSize(*form), QSize(kRectW, kRectH));
      EXPECT_EQ(Pixels(*form), pixels);
      ExpectMoved(before, Read(scene.image.get()), [](T_POINT2D p) { return p; });
      EXPECT_EQ(Bytes(file), bytes);
      EXPECT_EQ(Scale(*form), scale);
      ExpectNear(ViewCentre(*form), centre, "view centre", 2.0 / scale);
    });
  }
}

TEST_F(RctfdImageGeometryTest, TheCropToolCropsKeptAndCancelled) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "cancelled");
    RunSession([&](TSession& s) {
      TRectifiedImageForm* form = OpenWith(s, true);
      ASSERT_NE(form, nullptr);
      const TGeoObjects before = Read(scene.image.get());
      const QImage pixels = Pixels(*form);
      const QByteArray bytes = Bytes(file);
      const double scale = Scale(*form);
      EXPECT_TRUE(s.Command(rctcmd::kImageCrop));
      EXPECT_TRUE(form->IsActiveTool(u"_selectcroprect"));
      s.ExpectBox(keep ? TMsgAnswer::kOk : TMsgAnswer::kCancel, GetMsg(msg::m6205));
      // From the lower right to the upper left, in drawing points: columns
      // 100 to 600, rows 300 to 600.
      s.Drag({600, 100}, {100, 400});
      EXPECT_TRUE(form->IsActiveTool(u"_select"));
      if (keep) {
        EXPECT_EQ(RasterSize(*form), QSize(500, 300));
        // The rectangle's lower-left corner (100, 100) is the new origin.
        ExpectMoved(before, Read(scene.image.get()), [](T_POINT2D p) {
          return T_POINT2D{p.x - 100, p.y - 100};
        });
        EXPECT_EQ(Pixels(*form), pixels.copy(100, 300, 500, 300));
        EXPECT_EQ(QImage(QString::fromStdString(file.string())).size(), QSize(500, 300));
        EXPECT_FALSE(s.Project().Modified());
        Shot(*form, "rctfd_crop_kept.png");
      } else {
        EXPECT_EQ(RasterSize(*form), QSize(kRectW, kRectH));
        ExpectMoved(before, Read(scene.image.get()), [](T_POINT2D p) { return p; });
        EXPECT_EQ(Bytes(file), bytes);
        EXPECT_EQ(Pixels(*form), pixels);
        EXPECT_EQ(Scale(*form), scale);
      }
    });
  }
}

TEST_F(RctfdImageGeometryTest, CropRectanglesAreCutToTheRasterOrRefused) {
  RunSession([&](TSession& s) {
    TRectifiedImageForm* form = OpenWith(s, false);
    ASSERT_NE(form, nullptr);
    const TGeoObjects before = Read(scene.image.get());
    // The camera's focal distance on the photograph, which the rectified
    // image's own pixels do not change, even where they name no resolution.
    form->Image()->SetResolutionX(0);
    form->Image()->SetResolutionY(0);
    VelumoLib::VelumoImageInfo info{};
    info.Size = sizeof info;
    ASSERT_EQ(scene.image->GetImageInfo(&info), 0u);
    info.FocalDistance = 0.05;
    ASSERT_EQ(scene.image->SetImageInfo(&info), 0u);
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6212));
    EXPECT_EQ(RctfdCropImageToRect(*form, {1500, 100, 1600, 200}), TGeometryOutcome::kRefused);
    EXPECT_EQ(RasterSize(*form), QSize(kRectW, kRectH));
    // Partly outside, corners swapped: only the part on the raster is kept
    // and the objects move by its lower-left corner (0, 0).
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6205));
    EXPECT_EQ(RctfdCropImageToRect(*form, {400, 900, -100, 200}), TGeometryOutcome::kKept);
    EXPECT_EQ(RasterSize(*form), QSize(400, 500));
    ExpectMoved(before, Read(scene.image.get()), [](T_POINT2D p) { return p; });
    ASSERT_EQ(scene.image->GetImageInfo(&info), 0u);
    const double focalDistance = info.FocalDistance;  // a packed record's field, read by copy
    EXPECT_EQ(focalDistance, 0.05);
  });
}

TEST_F(RctfdImageGeometryTest, TheCommandsAreOnWithARaster) {
  RunSession([&](TSession& s) {
    TRectifiedImageForm* form = OpenWith(s, false);
    ASSERT_NE(form, nullptr);
    TFenzoCmdSet enabled, checked;
    form->UpdateSets(enabled, checked);
    EXPECT_TRUE(enabled.Contains(rctcmd::kImageRotate90CCW));
    EXPECT_TRUE(enabled.Contains(rctcmd::kImageRotate90CW));
    EXPECT_TRUE(enabled.Contains(rctcmd::kImageCrop));
  });
}

}  // namespace
}  // namespace velumo::harness

namespace velumo::harness {
namespace {

// A turn cannot be undone: with a step in the history the user is asked
// first; refused, everything stays, history included; accepted, the
// history is gone even when the turn itself is then dropped.
TEST_F(RctfdImageGeometryTest, ATurnAsksBeforeGivingUpTheHistory) {
  RunSession([&](TSession& s) {
    TRectifiedImageForm* form = OpenWith(s, false);
    ASSERT_NE(form, nullptr);
    form->DoCmd_SelectAll();
    ASSERT_EQ(form->ActivateTool(u"_dragmove", 0), 0u);
    s.Click({300, 300});
    s.Click({310, 300});
    ASSERT_TRUE(AppUndoStack->CanUndo(form->DocKey()));
    const TGeoObjects moved = Read(scene.image.get());
    s.ExpectBox(TMsgAnswer::kCancel);
    EXPECT_TRUE(s.Command(rctcmd::kImageRotate90CW));
    EXPECT_EQ(RasterSize(*form), QSize(kRectW, kRectH));
    ExpectMoved(moved, Read(scene.image.get()), [](T_POINT2D p) { return p; });
    EXPECT_TRUE(AppUndoStack->CanUndo(form->DocKey()));
    s.ExpectBox(TMsgAnswer::kOk);
    s.ExpectBox(TMsgAnswer::kCancel, GetMsg(msg::m6211));
    EXPECT_TRUE(s.Command(rctcmd::kImageRotate90CW));
    EXPECT_FALSE(AppUndoStack->CanUndo(form->DocKey()));
    EXPECT_EQ(RasterSize(*form), QSize(kRectW, kRectH));
    ExpectMoved(moved, Read(scene.image.get()), [](T_POINT2D p) { return p; });
  });
}

}  // namespace
}  // namespace velumo::harness
