// Pictures of the rectified window for a person to look at, each with the
// checks that make it worth keeping: texts inside their boxes at three
// zooms and two angles, transform previews that follow the pointer, and
// the image-information block loaded with the drawing.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "dravio/model/drawing.h"
#include "dravio/model/entity_text.h"
#include "dravio/render/draw_target.h"
#include "platform/pixara/roto_trans.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "tests/velumo/rctfdimg/view_outline.h"
#include "velumo/imagewin/imginfos_entity.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vector_types.h"
#include "velumolib/project/vectors.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

QString PicturePath(const QString& name) {
  return QDir(VELUMO_RCTFDIMG_PICTURE_DIR).filePath(name);
}

QImage ViewPicture(TRectifiedImageForm& form) {
  return form.PaintBox()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool IsRed(QRgb c) {
  return qRed(c) > 150 && qGreen(c) < 90 && qBlue(c) < 90;
}

double DistanceToPolygon(const QPolygonF& poly, const QPointF& p) {
  return poly.containsPoint(p, Qt::OddEvenFill) ? 0 : DistanceToOutlineSides(poly, p);
}

class RctfdDisplayPicturesTest : public SessionTest {};

TEST_F(RctfdDisplayPicturesTest, TextsStayInsideTheirBoxesAtThreeZoomsAndTwoAngles) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    const T_POINT2D anchor{300, 350};
    const std::u16string text = u"Facade N-12 gyp";
    Dravio::GfxDrawTargetText2PFontSettings font{};
    font.Size = Dravio::kText2PFontSettingsSize;
    std::copy_n(u"Arial", 5, font.Face);
    font.Size1 = 24;
    font.SetUnit(1);
    for (const double degrees : {0.0, 30.0}) {
      const double a = degrees * std::numbers::pi / 180;
      const T_POINT2D p2{anchor.x + 200 * std::cos(a), anchor.y + 200 * std::sin(a)};
      form->Drawing()->Clear();
      Dravio::ICADEntity* raw = nullptr;
      ASSERT_EQ(form->Drawing()->NewEntity(Dravio::CAD_ENTITY_TEXT, 5000, &raw, 0), 0);
      const auto e = Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw);
      auto* t = dynamic_cast<Dravio::ICADEntityText*>(e.get());
      ASSERT_NE(t, nullptr);
      t->SetText(text.c_str());
      t->SetFontSettings(&font);
      e->SetPoint(0, &anchor);
      e->SetPoint(1, &p2);
      Pixara::GfxColor red{};
      Pixara::GfxColor::SetRGB(&red, 0x0000FF);
      e->SetColor(&red);
      e->Select(0, 0);
      for (const double zoom : {0.5, 1.0, 2.0}) {
        const QString name = QString("text_zoom%1_angle%2.png").arg(zoom).arg(degrees);
        SCOPED_TRACE(name.toStdString());
        s.SetView(*form, zoom, anchor);
        form->ReloadDrawing(false);
        s.Settle();
        const QImage picture = ViewPicture(*form);
        EXPECT_TRUE(picture.save(PicturePath(name)));
        T_POINT2D corners[4]{};
        ASSERT_EQ(form->DrawTarget()->GetText2PBox(&anchor, &p2, text.c_str(), &font, corners), 0);
        QPolygonF box;
        for (const T_POINT2D& c : corners) box << QPointF(s.ClientOf(c));
        // The box grows with the zoom: its base is as long as the text.
        const double base = std::hypot(box[1].x() - box[0].x(), box[1].y() - box[0].y());
        EXPECT_GT(base, 6.0 * 24 * zoom);
        EXPECT_LT(base, 12.0 * 24 * zoom);
        int inside = 0, outside = 0;
        for (int y = 0; y < picture.height(); ++y)
          for (int x = 0; x < picture.width(); ++x) {
            if (!IsRed(picture.pixel(x, y))) continue;
            (DistanceToPolygon(box, QPointF(x + 0.5, y + 0.5)) <= 2.5 ? inside : outside)++;
          }
        EXPECT_GT(inside, int(20 * zoom * zoom));
        EXPECT_EQ(outside, 0);
      }
    }
  });
}

TEST_F(RctfdDisplayPicturesTest, TransformPreviewsFollowThePointer) {
  RunSession([](TSession& s) {
    TScene scene = MakeScene(s);
    AddLineVector(scene.image.get(), {100, 400}, {500, 400});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.SetView(*form, 1.0, {320, 400});
    form->DoCmd_SelectAll();
    s.Settle();
    const QImage base = ViewPicture(*form);
    struct TPreview {
      const char* file;
      const char16_t* tool;
      std::vector<T_POINT2D> clicks;
      // Two pointer positions, each with a point of the preview's line
      // there and one that only the other position shows.
      T_POINT2D pointer1, expect1, pointer2, expect2;
    } previews[] = {
        {"preview_move.png",
         u"_dragmove",
         {{300, 400}},
         {350, 480},
         {300, 480},
         {250, 300},
         {200, 300}},
        {"preview_rotate.png",
         u"_rotate",
         {{300, 400}, {500, 400}},
         {300, 550},
         {300, 530},
         {450, 550},
         {400, 500}},
        {"preview_scale.png",
         u"_scale",
         {{300, 300}, {400, 300}},
         {500, 300},
         {300, 500},
         {350, 300},
         {300, 350}},
        {"preview_stretch.png",
         u"_stretch",
         {{50, 350}, {150, 450}, {100, 400}},
         {100, 520},
         {300, 460},
         {100, 280},
         {300, 340}},
    };
    for (const TPreview& p : previews) {
      SCOPED_TRACE(p.file);
      ASSERT_EQ(form->ActivateTool(p.tool, 0), 0u);
      for (const T_POINT2D& c : p.clicks) s.Click(c);
      s.Move(p.pointer1);
      s.Settle();
      EXPECT_TRUE(form->FeedbackPresent());
      const QImage first = ViewPicture(*form);
      EXPECT_TRUE(first.save(PicturePath(p.file)));
      EXPECT_TRUE(ChangedAround(base, first, s.ClientOf(p.expect1)));
      EXPECT_FALSE(ChangedAround(base, first, s.ClientOf(p.expect2)));
      s.Move(p.pointer2);
      s.Settle();
      const QImage second = ViewPicture(*form);
      EXPECT_TRUE(ChangedAround(base, second, s.ClientOf(p.expect2)));
      EXPECT_FALSE(ChangedAround(base, second, s.ClientOf(p.expect1)));
      s.Key(Qt::Key_Escape);
      s.Key(Qt::Key_Escape);
      form->DoCmd_SelectAll();
      s.Settle();
    }
  });
}

TEST_F(RctfdDisplayPicturesTest, TheInformationBlockLoadsWithTheImagesInformation) {
  RunSession([](TSession& s) {
    TScene scene = MakeScene(s);
    VelumoLib::VelumoImageInfo info{};
    info.Size = VelumoLib::kImageInfoSize;
    ASSERT_EQ(scene.image->GetImageInfo(&info), 0u);
    std::u16string(u"R-01").copy(info.Code, 79);
    std::u16string(u"South front").copy(info.Subject, 119);
    std::u16string(u"A. Surveyor").copy(info.Author, 79);
    std::u16string(u"Ground floor,\r\nwest end").copy(info.Description, 1023);
    info.Year = 2025;
    info.Month = 6;
    info.Day = 30;
    ASSERT_EQ(scene.image->SetImageInfo(&info), 0u);
    VelumoLib::IVelumoVectors* rawSet = nullptr;
    ASSERT_EQ(scene.image->GetVectors(&rawSet), 0u);
    const auto set = Fondix::StdRef<VelumoLib::IVelumoVectors>::Adopt(rawSet);
    const VelumoLib::VelumoVectorKind kind{VelumoLib::VVK_IMGINFOS, VelumoLib::VVS_IMGINFOS_BLOCK};
    VelumoLib::IVelumoVector* rawVector = nullptr;
    ASSERT_EQ(set->NewVector(&kind, &rawVector, nullptr, nullptr), 0u);
    const auto vector = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(rawVector);
    for (const T_POINT2D p : {T_POINT2D{20, 80}, T_POINT2D{980, 20}}) {
      VelumoLib::VelumoVectorVertex v{};
      v.Size = sizeof v;
      v.ImagePt = v.WorldPt = p;
      ASSERT_EQ(vector->AddVtx(&v, nullptr), 0u);
    }
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    Dravio::ICADEntity* raw = nullptr;
    ASSERT_EQ(form->Drawing()->GetEntityByType(kImgInfosEntity.Type, kImgInfosEntity.AppId, &raw,
                                               nullptr),
              0);
    const auto block = Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw);
    IWDCADEntityImgInfosImp* imp = AsImgInfosEntity(block.get());
    ASSERT_NE(imp, nullptr);
    VelumoLib::VelumoImageInfo copy{};
    copy.Size = VelumoLib::kImageInfoSize;
    ASSERT_EQ(imp->GetImageInfo(&copy), 0);
    EXPECT_EQ(std::u16string(copy.Code), u"R-01");
    EXPECT_EQ(copy.Day, 30);

    s.SetView(*form, 0.45, {500, 200});
    s.Settle();
    const QImage picture = ViewPicture(*form);
    EXPECT_TRUE(picture.save(PicturePath("imginfos_block.png")));
    // The block is filled with its colour and written on in white on
    // black, in black on any other colour.
    Pixara::GfxColor resolved{};
    block->ResolveColorValue(&resolved);
    const std::uint32_t rgb = resolved.IsIndex() ? Pixara::MapACADColorToRGB(resolved.Index())
                                                 : resolved.Value & 0xFFFFFF;
    const QRgb fill = qRgb(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
    const QRgb ink = rgb == 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    const QPoint from = s.ClientOf({20, 80}), to = s.ClientOf({980, 20});
    EXPECT_EQ(picture.pixel(s.ClientOf({960, 75})), fill);
    int writing = 0;
    for (int y = from.y() + 1; y < to.y() - 1; ++y)
      for (int x = from.x() + 1; x < to.x() - 1; ++x)
        if (picture.pixel(x, y) == ink) ++writing;
    EXPECT_GT(writing, 200);
    // A pick inside selects it.
    ASSERT_EQ(form->ActivateTool(u"_select", 0), 0u);
    s.Click({600, 50});
    EXPECT_EQ(block->CheckSelected(), 0);
  });
}

// The last vector of the image drawn in red with a line style and width.
void StyleLastVector(VelumoLib::IVelumoRectifiedImage* image, const char16_t* style, int width) {
  VelumoLib::IVelumoVectors* rawSet = nullptr;
  ASSERT_EQ(image->GetVectors(&rawSet), 0u);
  const auto set = Fondix::StdRef<VelumoLib::IVelumoVectors>::Adopt(rawSet);
  std::uint32_t count = 0;
  ASSERT_EQ(set->GetCount(&count), 0u);
  VelumoLib::IVelumoVector* raw = nullptr;
  ASSERT_EQ(set->GetVectorByIndex(count - 1, &raw), 0u);
  const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
  ASSERT_EQ(v->SetLineStyleName(style), 0u);
  ASSERT_EQ(v->SetLineWidth(width), 0u);
  ASSERT_EQ(v->SetColor(0x0000FF), 0u);
}

// Red pixels of a column between two rows, and of a row between two columns
// with the runs they make.
int RedInColumn(const QImage& img, int x, int y0, int y1) {
  int n = 0;
  for (int y = std::max(y0, 0); y <= std::min(y1, img.height() - 1); ++y)
    n += IsRed(img.pixel(x, y));
  return n;
}
int RedRunsInRow(const QImage& img, int y, int x0, int x1) {
  int runs = 0;
  bool was = false;
  for (int x = std::max(x0, 0); x <= std::min(x1, img.width() - 1); ++x) {
    const bool on = IsRed(img.pixel(x, y));
    runs += on && !was;
    was = on;
  }
  return runs;
}

// A line, a circle and an arc drawn dashed and 5 pixels wide show so in
// the window.
TEST_F(RctfdDisplayPicturesTest, DashedWideVectorsShowDashedAndWide) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    AddLineVector(scene.image.get(), {120, 480}, {880, 480});
    StyleLastVector(scene.image.get(), u"DASHED", 5);
    AddVector(scene.image.get(), VelumoLib::VVK_CIRCLE, {{300, 260}, {400, 260}});
    StyleLastVector(scene.image.get(), u"DASHED", 5);
    AddVector(scene.image.get(), VelumoLib::VVK_ARC3P, {{600, 160}, {700, 260}, {800, 160}});
    StyleLastVector(scene.image.get(), u"DASHED", 5);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.SetView(*form, 1.0, {500, 350});
    s.Settle();
    const QImage picture = ViewPicture(*form);
    EXPECT_TRUE(picture.save(PicturePath("dashed_wide_vectors.png")));
    // Widest red cross-section near a drawing point, looking up and down.
    auto width = [&](T_POINT2D at) {
      const QPoint c = s.ClientOf(at);
      int widest = 0;
      for (int x = c.x() - 15; x <= c.x() + 15; ++x)
        widest = std::max(widest, RedInColumn(picture, x, c.y() - 8, c.y() + 8));
      return widest;
    };
    for (const T_POINT2D at : {T_POINT2D{500, 480}, T_POINT2D{300, 360}, T_POINT2D{700, 260}}) {
      SCOPED_TRACE(::testing::Message() << at.x << "," << at.y);
      EXPECT_GE(width(at), 5);
      EXPECT_LE(width(at), 6);
    }
    // Dashes along the line.
    const QPoint a = s.ClientOf({150, 480}), b = s.ClientOf({850, 480});
    int runs = 0;
    for (int dy = -2; dy <= 2; ++dy)
      runs = std::max(runs, RedRunsInRow(picture, a.y() + dy, a.x(), b.x()));
    // 90-pixel dashes (18 pen widths) and 30-pixel gaps across the view.
    EXPECT_GE(runs, 4);
    // And round the circle: red and not red in turn.
    int changes = 0;
    bool was = false;
    for (int k = 0; k <= 720; ++k) {
      const double t = k * std::numbers::pi / 360;
      const QPoint p = s.ClientOf({300 + 100 * std::cos(t), 260 + 100 * std::sin(t)});
      if (!picture.rect().contains(p)) continue;
      const bool on = IsRed(picture.pixel(p));
      changes += k > 0 && on != was;
      was = on;
    }
    EXPECT_GE(changes, 6);
  });
}

// While the middle button drags the view, a vector stays on its place of
// the image: the picture follows the pointer once, with no second copy.
TEST_F(RctfdDisplayPicturesTest, PanCarriesTheVectorsWithTheImage) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    AddLineVector(scene.image.get(), {300, 200}, {300, 500});
    StyleLastVector(scene.image.get(), u"CONTINUOUS", 3);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.SetView(*form, 2.0, {320, 350});
    TScrollPaintBox* box = form->PaintBox();
    const QPoint centre(box->ClientWidth() / 2, box->ClientHeight() / 2);
    // Red columns of the row through the middle of the view.
    auto redColumns = [&] {
      const QImage picture = ViewPicture(*form);
      std::vector<int> xs;
      for (int x = 0; x < picture.width(); ++x)
        if (IsRed(picture.pixel(x, centre.y()))) xs.push_back(x);
      return xs;
    };
    const std::vector<int> before = redColumns();
    ASSERT_FALSE(before.empty());
    s.PressAt(centre, Qt::MiddleButton);
    for (int step = 1; step <= 4; ++step) {
      s.MoveAt(centre + QPoint(-10 * step, -5 * step));
      s.Settle();
      SCOPED_TRACE(step);
      const std::vector<int> during = redColumns();
      ASSERT_FALSE(during.empty());
      // Where the line is on the image now, and nowhere else.
      const int x = s.ClientOf({300, 350}).x();
      EXPECT_LE(std::abs(during.front() - (x - 3)), 3);
      EXPECT_LE(during.back() - during.front(), 7) << "one line, no copy beside it";
      EXPECT_NEAR(during.front(), before.front() - 10 * step, 3);
    }
    s.ReleaseAt(centre + QPoint(-40, -20), Qt::MiddleButton);
    s.Settle();
    const std::vector<int> after = redColumns();
    ASSERT_FALSE(after.empty());
    EXPECT_NEAR(after.front(), before.front() - 40, 3);
    EXPECT_LE(after.back() - after.front(), 7);
  });
}

// On an image whose world pixels are 0.02 m wide and 0.03 m high, a circle
// of 0.5 m is drawn as the world has it: 25 pixels
// across each way from the centre, 16.7 up and down; an arc through three
// world points of that circle follows the same ellipse.
TEST_F(RctfdDisplayPicturesTest, CirclesAndArcsAreTheWorldsOnNonSquarePixels) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    auto georef = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(Pixara::CreateGfxRotoTrans());
    Pixara::GfxRotoTransStreamableCoeffs c = Pixara::IdentityRotoTransCoeffs();
    c.SpaceOrigin = {100, 200};
    c.ScaleX = 0.02;
    c.ScaleY = 0.03;
    ASSERT_EQ(georef->SetCoeffs(&c), 0);
    ASSERT_EQ(scene.image->SetRotoTrans(georef.get()), 0u);
    constexpr double kUp = 0.5 / 0.03;
    AddVector(scene.image.get(), VelumoLib::VVK_CIRCLE, {{450, 350}, {475, 350}}, georef.get());
    StyleLastVector(scene.image.get(), u"CONTINUOUS", 1);
    // From the left through the top to the right of a circle about (550, 350).
    AddVector(scene.image.get(), VelumoLib::VVK_ARC3P, {{525, 350}, {575, 350}, {550, 350 + kUp}},
              georef.get());
    StyleLastVector(scene.image.get(), u"CONTINUOUS", 1);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    constexpr double kScale = 3;
    s.SetView(*form, kScale, {500, 350});
    s.Settle();
    const QImage picture = ViewPicture(*form);
    EXPECT_TRUE(picture.save(PicturePath("circle_on_non_square_pixels.png")));
    // The red box about the circle's centre.
    const QPoint centre = s.ClientOf({450, 350});
    int left = centre.x(), right = centre.x(), top = centre.y(), bottom = centre.y();
    for (int y = centre.y() - 100; y <= centre.y() + 100; ++y)
      for (int x = centre.x() - 100; x <= centre.x() + 100; ++x)
        if (picture.valid(x, y) && IsRed(picture.pixel(x, y))) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    EXPECT_NEAR(right - left, 2 * 25 * kScale, 3);
    EXPECT_NEAR(bottom - top, 2 * kUp * kScale, 3);
    // The arc at 45 degrees in the world.
    const double a = std::numbers::pi / 4;
    const QPoint at = s.ClientOf({550 + 25 * std::cos(a), 350 + kUp * std::sin(a)});
    int near = 0;
    for (int y = at.y() - 2; y <= at.y() + 2; ++y)
      for (int x = at.x() - 2; x <= at.x() + 2; ++x)
        near += picture.valid(x, y) && IsRed(picture.pixel(x, y));
    EXPECT_GT(near, 0) << "the arc on the world's ellipse";
  });
}

}  // namespace
}  // namespace velumo::harness
