// The rectified-image window through scripted sessions on the real program:
// opening through the project window, the drawing loaded from the image's
// control points, measures and vectors, zoom and pan, command states and
// dispatch, and a picture of the window for a person to look at.
#include <gtest/gtest.h>

#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <cmath>
#include <vector>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/pixara/zoomer.h"
#include "platform/rasfil/image_file_probe.h"
#include "tests/velumo/harness/screen_grab.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/imagewin/snap_overlay.h"
#include "velumo/rctfdimg/rctfd_entities.h"
#include "velumo/rctfdimg/rctfd_tool_host.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/shell/cmd_editor_frame.h"
#include "velumo/shell/main_form.h"
#include "velumo/srcimg/source_rectify.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

std::uint32_t AddGCPoint(VelumoLib::IVelumoRectifiedImage* image, T_POINT2D at, double z,
                         std::uint32_t flags = 0) {
  VelumoLib::VelumoRctfdGCPoint p{};
  p.Size = sizeof p;
  p.ImagePt = at;
  p.Z = z;
  p.Flags = flags;
  std::uint32_t index = 0, id = 0;
  EXPECT_EQ(image->AddGCPoint(&p, &index), 0u);
  image->IdOfGCPointByIndex(index, &id);
  return id;
}

template <class M>
std::uint32_t AddMeasure(VelumoLib::IVelumoRectifiedImage* image, T_POINT2D a, T_POINT2D b) {
  M m{};
  m.Size = sizeof m;
  m.P1 = a;
  m.P2 = b;
  m.Length = 1.0;
  std::uint32_t index = 0, id = 0;
  if constexpr (std::is_same_v<M, VelumoLib::VelumoRctfdKnownMeasure>) {
    EXPECT_EQ(image->AddKnownMeasure(&m, &index), 0u);
    image->IdOfKnownMeasureByIndex(index, &id);
  } else {
    EXPECT_EQ(image->AddComputedMeasure(&m, &index), 0u);
    image->IdOfComputedMeasureByIndex(index, &id);
  }
  return id;
}

// Every entity of the drawing as (type, app id, word 0, colour), in order.
struct TEntityRow {
  unsigned type, app;
  std::uintptr_t id;
  std::uint32_t rgb;
  bool operator==(const TEntityRow&) const = default;
};
std::vector<TEntityRow> Rows(Dravio::ICADDrawing* drawing) {
  std::vector<TEntityRow> rows;
  const unsigned n = drawing->GetEntityCount();
  for (unsigned i = 0; i < n; ++i) {
    Dravio::ICADEntity* raw = nullptr;
    if (drawing->GetEntityAt(i, &raw) != 0 || !raw) continue;
    const auto e = Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw);
    unsigned short type = 0;
    unsigned app = 0;
    e->GetIntfID(&type);
    e->GetAppID(&app);
    void* word = nullptr;
    e->GetAppData(0, &word);
    Pixara::GfxColor c{};
    e->GetColor(&c);
    rows.push_back({type, app, reinterpret_cast<std::uintptr_t>(word), c.Value});
  }
  return rows;
}

double Scale(TRectifiedImageForm& form) {
  double s = 0;
  form.Zoomer()->GetScale(&s);
  return s;
}

class RectifiedWindowTest : public SessionTest {};

TEST_F(RectifiedWindowTest, OpensThroughTheProjectWindowWithItsCaptionAndTools) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->CmpImageID(), scene.cmpId);
    EXPECT_EQ(form->RectifiedImage(), scene.image.get());
    EXPECT_EQ(s.Project().GetCmpImageForm(scene.srcId, scene.cmpId), form);
    // Opening again brings the same window forward.
    EXPECT_EQ(s.Project().OpenCmpImageForm(scene.srcId, scene.cmpId), form);
    EXPECT_TRUE(form->windowTitle().startsWith("facciata.vwk: grid.png -> grid_R.png"));
    EXPECT_TRUE(form->IsActiveTool(u"_select"));
    EXPECT_NE(form->PopupMenu()->findChild<QAction*>("PanCmd"), nullptr);
    // New objects start at Z and elevation 0; the factor is 1.
    EXPECT_EQ(form->DocumentSetting(kRctfdZDefaultTag), 0.0);
    EXPECT_EQ(form->DocumentSetting(kRctfdElevationTag), 0.0);
    EXPECT_EQ(form->DocumentSetting(kRctfdFactorTag), 1.0);
  });
}

TEST_F(RectifiedWindowTest, TheRectificationResultOpensInTheRectifiedWindow) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    AddGCPoint(scene.image.get(), {500, 350}, 0);
    // The program's hook, as a finished rectification run calls it.
    ASSERT_TRUE(RectifyHooks().openWindow);
    RectifyHooks().openWindow(scene.src.get(), scene.cmpId, {});
    s.Settle();
    auto* form =
        dynamic_cast<TRectifiedImageForm*>(s.Project().GetCmpImageForm(scene.srcId, scene.cmpId));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(TFenzoMainForm::Instance()->ActiveFenzoChild(), form);
    EXPECT_EQ(Rows(form->Drawing()).size(), 1u);
  });
}

TEST_F(RectifiedWindowTest, AMosaicIsNotOpenedAsARectifiedImage) {
  RunSession([](TSession& s) {
    TScene scene = MakeScene(s);
    const auto file = s.WriteGridPicture({300, 200, 50}, "mosaic.png");
    RXL_IMGINFO info{};
    info.Size = sizeof info;
    ASSERT_EQ(Rasfil::GetImageFileInfo(file.u16string().c_str(), &info), 0);
    std::uint32_t mosaic = 0;
    ASSERT_EQ(scene.src->AddComputedImage(VelumoLib::kCompKindMosa, &info, &mosaic), 0u);
    static QStringList reports;
    reports.clear();
    SetGuardReportProc([](const QString& text) { reports << text; });
    EXPECT_EQ(s.Project().OpenCmpImageForm(scene.srcId, mosaic), nullptr);
    SetGuardReportProc([](const QString& text) { ADD_FAILURE() << text.toStdString(); });
    // The failed construction is reported once, naming the window.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains("TRectifiedImageForm"));
    EXPECT_EQ(s.Project().GetCmpImageForm(scene.srcId, mosaic), nullptr);
  });
}

TEST_F(RectifiedWindowTest, DrawingLoadsPointsMeasuresAndVectorsInModelOrder) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    VelumoLib::IVelumoRectifiedImage* img = scene.image.get();
    const std::uint32_t p1 = AddGCPoint(img, {100, 100}, 2.5);
    AddGCPoint(img, {120, 130}, 0, kRctfdGCPointNotPlaced);  // not on the image: no entity
    const std::uint32_t p3 = AddGCPoint(img, {900, 600}, 0);
    const std::uint32_t km =
        AddMeasure<VelumoLib::VelumoRctfdKnownMeasure>(img, {100, 650}, {900, 650});
    const std::uint32_t cm =
        AddMeasure<VelumoLib::VelumoRctfdComputedMeasure>(img, {50, 50}, {50, 650});
    AddLineVector(img, {200, 200}, {800, 500});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    const std::vector<TEntityRow> rows = Rows(form->Drawing());
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (TEntityRow{1, 5000, p1, kRctfdRed}));
    EXPECT_EQ(rows[1], (TEntityRow{1, 5000, p3, kRctfdRed}));
    EXPECT_EQ(rows[2], (TEntityRow{2, 5001, km, kRctfdRed}));
    EXPECT_EQ(rows[3], (TEntityRow{2, 5002, cm, kRctfdBlue}));
    EXPECT_EQ(rows[4].type, 2u);
    EXPECT_EQ(rows[4].app, kVectorAppIdLine);
    // The control point keeps its position and Z.
    Dravio::ICADEntity* raw = nullptr;
    ASSERT_EQ(form->Drawing()->GetEntityAt(0, &raw), 0);
    const auto first = Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw);
    T_POINT2D at{};
    first->GetPoint(0, &at);
    double z = 0;
    first->GetZ(&z);
    EXPECT_EQ(at.x, 100);
    EXPECT_EQ(at.y, 100);
    EXPECT_EQ(z, 2.5);
    // A reload from the project gives the same entities in the same order,
    // and shows a point once it is placed.
    VelumoLib::VelumoRctfdGCPoint placed{};
    placed.Size = sizeof placed;
    ASSERT_EQ(img->GetGCPoint(1, &placed), 0u);
    placed.Flags = 0;
    ASSERT_EQ(img->SetGCPoint(1, &placed), 0u);
    form->ReloadDrawing(true);
    form->ReloadDrawing(true);
    const std::vector<TEntityRow> again = Rows(form->Drawing());
    ASSERT_EQ(again.size(), 6u);
    EXPECT_EQ(again[1].id, placed.ID);
    EXPECT_EQ(again[3], rows[2]);
  });
}

TEST_F(RectifiedWindowTest, ZoomCommandsWheelAndPanMoveTheView) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.SetView(*form, 1.0, {kRectW / 2.0, kRectH / 2.0});
    ASSERT_TRUE(s.Command(rctcmd::kZoomNone));
    EXPECT_DOUBLE_EQ(Scale(*form), 1.0);
    // The zoom-in tool runs over "_select" and zooms about the click.
    ASSERT_TRUE(s.Command(rctcmd::kZoomIn));
    EXPECT_TRUE(form->IsActiveTool(u"_zoomin"));
    s.Click({kRectW / 2.0, kRectH / 2.0});
    EXPECT_NEAR(Scale(*form), 1.0 * kZoomInFactor, 1e-9);
    EXPECT_EQ(form->ZoomLabel()->text(), QString::number(Scale(*form), 'f', 3) + "X");
    // A wheel notch towards the user zooms out about the pointer, which
    // goes to the middle of the view, over the same image point.
    const double before = Scale(*form);
    const T_POINT2D under{400, 300};
    s.Wheel(-120, under);
    EXPECT_NEAR(Scale(*form), before * kZoomOutFactor, 1e-9);
    const QPoint middle(form->PaintBox()->ClientWidth() / 2, form->PaintBox()->ClientHeight() / 2);
    EXPECT_EQ(QCursor::pos(), form->PaintBox()->viewport()->mapToGlobal(middle));
    T_POINT2D now{};
    form->ClientToWorld(middle, &now);
    // Within the pixel of an odd middle.
    EXPECT_NEAR(now.x, under.x, 1.5 / Scale(*form));
    EXPECT_NEAR(now.y, under.y, 1.5 / Scale(*form));
    // At scale 2 the image scrolls; the middle button drags the view.
    s.SetView(*form, 2.0, {kRectW / 2.0, kRectH / 2.0});
    ASSERT_TRUE(form->Scrollable());
    TScrollPaintBox* box = form->PaintBox();
    const QPoint start(box->HorzPos(), box->VertPos());
    const QPoint centre(box->ClientWidth() / 2, box->ClientHeight() / 2);
    s.DragAt(centre, centre + QPoint(-40, -30), 4, Qt::MiddleButton);
    EXPECT_EQ(QPoint(box->HorzPos(), box->VertPos()), start + QPoint(40, 30));
    // The temporary pan gave way to "_select".
    EXPECT_TRUE(form->IsActiveTool(u"_select"));
    ASSERT_TRUE(s.Command(rctcmd::kZoomFit));
    EXPECT_LT(Scale(*form), 2.0);
  });
}

TEST_F(RectifiedWindowTest, AtTheZoomLimitTheWheelOnlyCentresThePointerAndModifiersLeaveIt) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.SetView(*form, 1.0, {kRectW / 2.0, kRectH / 2.0});
    QWidget* viewport = form->PaintBox()->viewport();
    const QPoint middle(form->PaintBox()->ClientWidth() / 2, form->PaintBox()->ClientHeight() / 2);
    const T_POINT2D under{300, 250};
    // In until the view's size limit leaves no room.
    for (int i = 0; i < 100 && form->ZoomRoom(kZoomInFactor); ++i) s.Wheel(120, under);
    ASSERT_FALSE(form->ZoomRoom(kZoomInFactor));
    const double limit = Scale(*form);
    QCursor::setPos(viewport->mapToGlobal(QPoint(5, 5)));
    s.Wheel(120, under);
    EXPECT_EQ(Scale(*form), limit);
    EXPECT_EQ(QCursor::pos(), viewport->mapToGlobal(middle));
    // With Ctrl or Shift the wheel neither zooms nor moves the pointer.
    for (const Qt::KeyboardModifiers shift : {Qt::ControlModifier, Qt::ShiftModifier}) {
      QCursor::setPos(viewport->mapToGlobal(QPoint(5, 5)));
      s.Wheel(-120, under, shift);
      EXPECT_EQ(Scale(*form), limit);
      EXPECT_EQ(QCursor::pos(), viewport->mapToGlobal(QPoint(5, 5)));
    }
  });
}

TEST_F(RectifiedWindowTest, CommandStatesFollowTheViewSelectionAndTools) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    AddGCPoint(scene.image.get(), {300, 300}, 0);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    auto states = [&] {
      TFenzoCmdSet enabled, checked;
      form->UpdateSets(enabled, checked);
      return std::pair{enabled, checked};
    };
    s.SetView(*form, 2.0, {kRectW / 2.0, kRectH / 2.0});
    struct TCase {
      const char* when;
      std::function<void()> setUp;
      std::uint16_t id;
      bool enabled, checked;
    } cases[] = {
        {"select always", [] {}, rctcmd::kSelect, true, true},
        {"select all always", [] {}, rctcmd::kEditSelectAll, true, false},
        {"unselect without selection", [] {}, rctcmd::kEditUnselectAll, false, false},
        {"pan while scrollable", [] {}, rctcmd::kPan, true, false},
        {"zoom in with room", [] {}, rctcmd::kZoomIn, true, false},
        {"snap mode with room for points", [] {}, kSnapFirstModeCmd, true, false},
        {"unselect with a selection", [&] { form->DoCmd_SelectAll(); }, rctcmd::kEditUnselectAll,
         true, false},
        {"invert with a selection", [] {}, rctcmd::kEditInvert, true, false},
        {"pan checked while it runs", [&] { form->ActivateTool(u"_pan", 1); }, rctcmd::kPan, true,
         true},
        {"select checked while suspended", [] {}, rctcmd::kSelect, true, true},
    };
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.when);
      c.setUp();
      const auto [enabled, checked] = states();
      EXPECT_EQ(enabled.Contains(c.id), c.enabled);
      EXPECT_EQ(checked.Contains(c.id), c.checked);
    }
    // At the largest scale there is no zooming in: "_zoomin" gives way.
    const T_POINT2D middle{kRectW / 2.0, kRectH / 2.0};
    for (int i = 0; i < 200 && form->ZoomInStep(&middle); ++i) {
    }
    form->ActivateTool(u"_zoomin", 1);
    const auto [enabled, checked] = states();
    EXPECT_FALSE(enabled.Contains(rctcmd::kZoomIn));
    EXPECT_FALSE(enabled.Contains(rctcmd::kZoomWindow));
    EXPECT_TRUE(enabled.Contains(rctcmd::kZoomOut));
    EXPECT_TRUE(form->IsActiveTool(u"_select"));
  });
}

TEST_F(RectifiedWindowTest, SelectToolPicksAndWindowsEntities) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    AddMeasure<VelumoLib::VelumoRctfdKnownMeasure>(scene.image.get(), {100, 100}, {500, 100});
    AddLineVector(scene.image.get(), {100, 400}, {500, 400});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.SetView(*form, 1.0, {300, 250});
    auto selected = [form] {
      unsigned n = 0;
      form->Drawing()->GetSelectedCount(&n);
      return n;
    };
    s.Click({300, 100});
    EXPECT_EQ(selected(), 1u);
    s.Click({300, 250});  // nothing there
    EXPECT_EQ(selected(), 1u);
    s.Click({300, 100}, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(selected(), 0u);
    // A window round both picks both.
    s.Drag({50, 50}, {550, 450});
    EXPECT_EQ(selected(), 2u);
    ASSERT_TRUE(s.Command(rctcmd::kEditInvert));
    EXPECT_EQ(selected(), 0u);
  });
}

// The handle mover rides on the selection tool: a grip of the selected
// vector shows the marker under the cursor, one of an unselected entity does
// not, and no view tool looks for grips or snap points.
TEST_F(RectifiedWindowTest, SelectToolFindsTheGripOfTheSelectedEntityUnderTheCursor) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    AddLineVector(scene.image.get(), {100, 400}, {500, 400});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.SetView(*form, 1.0, {300, 250});
    ASSERT_TRUE(form->ToolHost()->IsActive(u"_select"));
    const T_POINT2D nearEnd{501, 401};
    s.Move(nearEnd);
    EXPECT_EQ(form->SnapState().Count, 0u);  // not selected: no grip
    s.Click({300, 400});
    unsigned n = 0;
    form->Drawing()->GetSelectedCount(&n);
    ASSERT_EQ(n, 1u);
    s.Move(nearEnd);
    ASSERT_EQ(form->SnapState().Count, 1u);
    EXPECT_EQ(form->SnapState().Results[0].Code, kSnapCodeGrip);
    s.Move({300, 250});  // away from every grip
    EXPECT_EQ(form->SnapState().Count, 0u);
    // The pan tool takes neither friend: the grip shows no more.
    ASSERT_EQ(form->ActivateTool(u"_pan", 0), 0u);
    s.Move(nearEnd);
    EXPECT_EQ(form->SnapState().Count, 0u);
  });
}

TEST_F(RectifiedWindowTest, KeysScrollZoomAndEscapeEndsToolsThenTheSelection) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    AddGCPoint(scene.image.get(), {300, 300}, 0);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.SetView(*form, 2.0, {kRectW / 2.0, kRectH / 2.0});
    TScrollPaintBox* box = form->PaintBox();
    const QPoint start(box->HorzPos(), box->VertPos());
    s.Key(Qt::Key_Right);
    s.Key(Qt::Key_Down);
    EXPECT_EQ(QPoint(box->HorzPos(), box->VertPos()),
              start + QPoint(box->HorzRange() / 40, box->VertRange() / 40));
    s.Key(Qt::Key_PageUp);
    EXPECT_EQ(box->VertPos(), start.y() + box->VertRange() / 40 - box->VertRange() / 10);
    s.Key(Qt::Key_Home);
    EXPECT_EQ(QPoint(box->HorzPos(), box->VertPos()), QPoint(0, 0));
    // Home is recorded: the previous view comes back.
    ASSERT_TRUE(s.Command(kImageRestorePrevViewCmd));
    EXPECT_NE(QPoint(box->HorzPos(), box->VertPos()), QPoint(0, 0));
    const double before = Scale(*form);
    s.Key(Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_NEAR(Scale(*form), before * kZoomInFactor, 1e-9);
    // Escape ends a tool, then drops the selection, and "_select" stays.
    ASSERT_TRUE(s.Command(rctcmd::kZoomWindow));
    s.Key(Qt::Key_Escape);
    EXPECT_TRUE(form->IsActiveTool(u"_select"));
    form->DoCmd_SelectAll();
    s.Key(Qt::Key_Escape);
    unsigned selected = 9;
    form->Drawing()->GetSelectedCount(&selected);
    EXPECT_EQ(selected, 0u);
    s.Key(Qt::Key_Escape);
    EXPECT_TRUE(form->IsActiveTool(u"_select"));
  });
}

// Two horizontal lines, the window at zoom 1 on the image's centre.
TRectifiedImageForm* OpenWithTwoLines(TSession& s) {
  const TScene scene = MakeScene(s);
  AddLineVector(scene.image.get(), {100, 100}, {500, 100});
  AddLineVector(scene.image.get(), {100, 400}, {500, 400});
  TRectifiedImageForm* form = Open(s, scene);
  if (form) s.SetView(*form, 1.0, {kRectW / 2.0, kRectH / 2.0});
  return form;
}

TEST_F(RectifiedWindowTest, DeleteKeyDeletesTheSelectionAndStaysInTheWindow) {
  RunSession([](TSession& s) {
    TRectifiedImageForm* form = OpenWithTwoLines(s);
    ASSERT_NE(form, nullptr);
    auto* input = s.Main().findChild<QLineEdit*>("CmdRE");
    ASSERT_NE(input, nullptr);
    const QString line = input->text();
    auto vectors = [&] {
      std::uint32_t n = 0;
      form->Vectors()->GetCount(&n);
      return n;
    };
    s.Click({300, 100});
    unsigned selected = 0;
    form->Drawing()->GetSelectedCount(&selected);
    ASSERT_EQ(selected, 1u);
    ASSERT_TRUE(s.Command(rctcmd::kZoomWindow));
    s.Key(Qt::Key_Delete);
    EXPECT_EQ(vectors(), 1u);
    EXPECT_TRUE(form->IsActiveTool(u"_select"));
    EXPECT_TRUE(form->PaintBox()->hasFocus());
    // With nothing selected the key still stays with the window.
    s.Key(Qt::Key_Delete);
    EXPECT_EQ(vectors(), 1u);
    EXPECT_TRUE(form->PaintBox()->hasFocus());
    EXPECT_EQ(input->text(), line);
  });
}

// Delete with the pointer off the selected line: the line and its grips
// leave the screen at once, not at the next repaint of the view.
TEST_F(RectifiedWindowTest, ADeletedVectorLeavesTheScreenAtOnce) {
  RunSession([](TSession& s) {
    s.Main().resize(1600, 1000);
    TRectifiedImageForm* form = OpenWithTwoLines(s);
    ASSERT_NE(form, nullptr);
    s.Click({300, 100});
    unsigned selected = 0;
    form->Drawing()->GetSelectedCount(&selected);
    ASSERT_EQ(selected, 1u);
    s.Move({300, 250});
    QWidget* viewport = form->PaintBox()->viewport();
    const QImage before = OnScreen(viewport);
    s.Key(Qt::Key_Delete);
    ASSERT_EQ(form->Drawing()->GetEntityCount(), 1u);
    const QImage after = OnScreen(viewport);
    after.save(QDir(VELUMO_RCTFDIMG_PICTURE_DIR).filePath("rectified_after_delete.png"));
    EXPECT_GT(Differing(after, before), 0);
    EXPECT_EQ(Differing(after, FreshPaint(viewport)), 0);
  });
}

TEST_F(RectifiedWindowTest, DispatchAnswersItsOwnIdsAndLeavesOthers) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    // The popup offers "back" only while a tool waits under a temporary one.
    QAction* back = form->PopupMenu()->findChild<QAction*>("GoBackToToolCmd");
    ASSERT_NE(back, nullptr);
    emit form->PopupMenu()->aboutToShow();
    EXPECT_FALSE(back->isVisible());
    form->ActivateTool(u"_zoomwindow", 1);
    emit form->PopupMenu()->aboutToShow();
    EXPECT_TRUE(back->isVisible());
    back->trigger();
    EXPECT_TRUE(form->IsActiveTool(u"_select"));
    // An editing id that means nothing yet is answered and changes nothing.
    EXPECT_TRUE(form->ProcessOnClick(655));
    EXPECT_TRUE(form->IsActiveTool(u"_select"));
    EXPECT_TRUE(form->ProcessOnClick(rctcmd::kNoTool));
    EXPECT_FALSE(form->IsActiveTool(u"_select"));
    EXPECT_TRUE(form->ProcessOnClick(rctcmd::kSelect));
    EXPECT_TRUE(form->IsActiveTool(u"_select"));
    // Hide raster is the base window's.
    EXPECT_TRUE(form->ProcessOnClick(kImageHideRasterCmd));
    EXPECT_TRUE(form->HideRaster());
    // An id the window does not know reaches the main window.
    EXPECT_FALSE(form->ProcessOnClick(409));
  });
}

TEST_F(RectifiedWindowTest, ClosingTheWindowTakesItOffTheProjectWindowsList) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(s.Project().CloseThisForm(form));
    s.Settle();
    EXPECT_EQ(s.Project().GetCmpImageForm(scene.srcId, scene.cmpId), nullptr);
  });
}

TEST_F(RectifiedWindowTest, SavedAndReopenedTheRectifiedImageOpensWithItsDrawing) {
  RunSession([](TSession& s) {
    TScene scene = MakeScene(s);
    const std::uint32_t p = AddGCPoint(scene.image.get(), {250, 250}, 1.5);
    AddMeasure<VelumoLib::VelumoRctfdKnownMeasure>(scene.image.get(), {100, 100}, {600, 100});
    ASSERT_NE(Open(s, scene), nullptr);
    ASSERT_NO_FATAL_FAILURE(SaveCloseAndReopen(s, scene));
    scene.src = SourceOf(s, scene.srcId);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    const std::vector<TEntityRow> rows = Rows(form->Drawing());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (TEntityRow{1, 5000, p, kRctfdRed}));
    EXPECT_EQ(rows[1].app, kKnownMeasureEntity.AppId);
  });
}

TEST_F(RectifiedWindowTest, PictureOfTheWindowWithPointsMeasuresAndAVector) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    VelumoLib::IVelumoRectifiedImage* img = scene.image.get();
    AddGCPoint(img, {150, 150}, 0);
    AddGCPoint(img, {850, 550}, 0);
    AddMeasure<VelumoLib::VelumoRctfdKnownMeasure>(img, {100, 650}, {900, 650});
    AddMeasure<VelumoLib::VelumoRctfdComputedMeasure>(img, {50, 50}, {50, 650});
    AddLineVector(img, {200, 200}, {800, 500});
    // A green circle about the image's centre.
    AddVector(img, VelumoLib::VVK_CIRCLE, {{500, 350}, {650, 350}});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    Dravio::ICADEntity* rawCircle = nullptr;
    ASSERT_EQ(form->Drawing()->GetEntityAt(form->Drawing()->GetEntityCount() - 1, &rawCircle), 0);
    const auto circle = Fondix::StdRef<Dravio::ICADEntity>::Adopt(rawCircle);
    const Pixara::GfxColor green{0, 0x00C000};
    circle->SetColor(&green);
    form->ReloadDrawing(false);
    s.Settle();
    const QImage shot = form->grab().toImage();
    const QString file = QDir(VELUMO_RCTFDIMG_PICTURE_DIR).filePath("rectified_window.png");
    ASSERT_TRUE(shot.save(file));
    // The red known measure and the blue computed one are on the picture.
    int red = 0, blue = 0, greenDots = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QRgb p = shot.pixel(x, y);
        red += qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
        blue += qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60;
        greenDots += qGreen(p) > 150 && qRed(p) < 60 && qBlue(p) < 60;
      }
    EXPECT_GT(red, 100);
    EXPECT_GT(blue, 100);
    // The circle's outline: about 2 pi 150 drawing units at the fitted scale.
    EXPECT_GT(greenDots, int(2 * 3.14 * 150 * Scale(*form) * 0.8));
  });
}

TEST_F(RectifiedWindowTest, ItsCommandLineShowsItsCaptionAndTakesItsCommands) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    ASSERT_NE(CmdEditorFrame, nullptr);
    EXPECT_EQ(CmdEditorFrame->OutputLines().value(0), form->windowTitle());
    EXPECT_EQ(CmdEditorFrame->CmdRE()->text(), GetCmdMsg(cmd::m110).ToQString() + ' ');
    // A value command stores the window's default Z.
    s.Type("ZPREDEFINITA");
    EXPECT_TRUE(
        CmdEditorFrame->CmdRE()->text().startsWith("Quota Z predefinita in pixel <0.0000>:"));
    s.Type("12.5");
    EXPECT_EQ(form->DocumentSetting(kRctfdZDefaultTag), 12.5);
    // The zoom command takes its centre and gives the selection tool back.
    const double before = Scale(*form);
    s.Type("ZOOMPIU");
    s.Type("!500,350");
    EXPECT_GT(Scale(*form), before);
    EXPECT_TRUE(form->IsActiveTool(u"_select"));
    ASSERT_TRUE(form->CloseNow());
    s.Settle();
    EXPECT_EQ(CmdEditorFrame->CurrentOwner(), &s.Main());
  });
}

}  // namespace
}  // namespace velumo::harness
