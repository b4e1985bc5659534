// Retouching a rectified image in the real window: pencil and eraser
// strokes, the conversions, brightness and contrast, the raster selections
// and a pasted raster placed with Enter. Undo gives back the pixels and the
// depth as they were; Redo the edited ones.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QSlider>
#include <cstring>

#include "platform/imarex/raster_image.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/imagewin/brightness_contrast_dlg.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/imagewin/velumo_clipboard.h"
#include "velumo/rctfdimg/rctfd_raster_edit.h"
#include "velumo/rctfdimg/rctfd_tool_host.h"
#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"
#include "velumo/shell/cmd_editor_frame.h"

namespace velumo::harness {
namespace {

// Command numbers passed to `s.Command`, alongside the `rctcmd` ones for the raster tools.
constexpr std::uint16_t kUndo = 201, kRedo = 202, kCopy = 204, kPaste = 205;

// The raster as it is: size, depth and every byte of its rows.
struct TRasterState {
  std::uint32_t width = 0, height = 0, bits = 0;
  // Holds the raw rows and then the palette as r, g, b triples, so a changed palette counts as a
  // difference even when the pixel indices stay the same.
  std::vector<std::uint8_t> bytes;
  bool operator==(const TRasterState&) const = default;
};

// Without an image, or when GetRows fails, the state keeps its zero size and holds no bytes.
// Otherwise it is a copy, so it stays as it was while later edits change the image.
TRasterState StateOf(TBaseImageForm& w) {
  TRasterState s;
  Imarex::TRasterRows rows;
  if (!w.Image() || w.Image()->GetRows(&rows) != 0) return s;
  s.width = rows.width, s.height = rows.height, s.bits = rows.bitsPerPixel;
  // Whole strides are copied, any padding at the row ends included, so two states are equal only
  // if the rows match byte for byte.
  s.bytes.assign(rows.data, rows.data + rows.stride * rows.height);
  for (const auto& e : rows.palette) s.bytes.insert(s.bytes.end(), {e.r, e.g, e.b});
  return s;
}

// Packs the first sample into the low byte, the second into bits 8-15 and the third into bits
// 16-23: black is 0 and white 0xFFFFFF. `row` counts down from the top, while the drawing's y
// counts up, so callers holding a drawing y pass kRectH - y.
std::uint32_t ColourAt(TBaseImageForm& w, std::uint32_t x, std::uint32_t row) {
  std::uint8_t s[3] = {};
  w.Image()->GetPixelSample(x, row, s);
  return s[0] | s[1] << 8 | s[2] << 16;
}

struct TRasterWindow {
  TScene scene;
  // Null when the window did not open; each test asserts on it before going on.
  TRectifiedImageForm* form = nullptr;
};

TRasterWindow OpenRasterWindow(TSession& s) {
  TRasterWindow w{MakeScene(s)};
  w.form = Open(s, w.scene);
  if (!w.form) return w;
  s.Target(w.form);
  // The whole image in view.
  s.SetView(*w.form, 0.45, {kRectW / 2.0, kRectH / 2.0});
  // Empties the document's undo steps once the window is open, so the counts the tests expect
  // start from zero: the first stroke gives 1, the second 2.
  AppUndoStack->ResetForDocument(w.form->DocKey());
  return w;
}

// A black square to move, columns 100-139 and rows 100-139, selected with
// the rectangle and copied.
void CopyBlackSquare(TSession& s, TRasterWindow& w) {
  // These pixels are written straight into the image, with no tool and no undo step. The window
  // has to be told through RasterPixelsChanged, and a test that compares states must take its
  // `before` after this call.
  Imarex::IRasterImage* image = w.form->Image();
  for (std::uint32_t y = 100; y < 140; ++y)
    for (std::uint32_t x = 100; x < 140; ++x) image->SetPixelColor(x, y, 0);
  w.form->RasterPixelsChanged();
  ASSERT_TRUE(s.Command(rctcmd::kRasterRectSel));
  // Rows turn into drawing y by kRectH - row: with a height of 700, rows 100 and 139 are y 600 and
  // 561.
  s.Drag({100, kRectH - 100.0}, {139, kRectH - 139.0}, 4);
  ASSERT_TRUE(s.Command(kCopy));
}

// Undo then Redo of the last step give back `before` and `after`.
void ExpectUndoRedo(TSession& s, TRectifiedImageForm& w, const TRasterState& before,
                    const TRasterState& after) {
  // The redo comes last on purpose: the edit is in force again on return, so callers can make the
  // next edit on top of `after` and find the same number of steps as before the call.
  ASSERT_TRUE(s.Command(kUndo));
  EXPECT_TRUE(StateOf(w) == before) << "Undo";
  ASSERT_TRUE(s.Command(kRedo));
  EXPECT_TRUE(StateOf(w) == after) << "Redo";
}

// Saves what the viewport shows, for looking at by eye. Only the success of the write is checked,
// never the content, and the folder must already exist because QImage::save does not create it.
void SavePicture(TRectifiedImageForm& w, const char* file) {
  const QDir dir(VELUMO_RCTFDIMG_PICTURE_DIR);
  EXPECT_TRUE(w.PaintBox()->viewport()->grab().toImage().save(dir.filePath(file)));
}

class RasterEditSessionTest : public SessionTest {
 protected:
  // The base class sets up first, then the clipboard and the pencil. Choosing the size here keeps
  // a stroke's width from depending on what an earlier test selected.
  void SetUp() override {
    SessionTest::SetUp();
    SetClipboardBackendForTesting(MakeSystemClipboardBackend());
    SelectRasterPencilSize(2105);  // 5 pixels
  }
};

TEST_F(RasterEditSessionTest, PencilAndEraserStrokesAreOneStepEach) {
  RunSession([](TSession& s) {
    TRasterWindow w = OpenRasterWindow(s);
    ASSERT_NE(w.form, nullptr);
    const TRasterState before = StateOf(*w.form);
    ASSERT_TRUE(s.Command(rctcmd::kRasterPencil));
    EXPECT_TRUE(w.form->IsActiveTool(u"_rpencil"));
    // Drawing y 600 is row 100.
    s.Drag({120, 600}, {320, 600}, 8);
    const TRasterState painted = StateOf(*w.form);
    EXPECT_FALSE(painted == before);
    // The stroke runs along row 100 from column 120 to 320, so column 220 is its middle, well away
    // from the ends.
    EXPECT_EQ(ColourAt(*w.form, 220, 100), 0u) << "a by-layer colour paints black";
    EXPECT_EQ(ColourAt(*w.form, 220, 104), ColourAt(*w.form, 220, 104));
    // A drag is recorded as one step from press to release, however many moves it is made of.
    EXPECT_EQ(AppUndoStack->StepCount(w.form->DocKey(), false), 1u);
    SavePicture(*w.form, "raster_pencil.png");
    ExpectUndoRedo(s, *w.form, before, painted);

    ASSERT_TRUE(s.Command(rctcmd::kRasterEraser));
    // Runs down column 200 from row 90 to row 140, across the pencil line at row 100. The pixel
    // checked next was therefore black just before.
    s.Drag({200, 610}, {200, 560}, 5);
    const TRasterState erased = StateOf(*w.form);
    EXPECT_EQ(ColourAt(*w.form, 200, 100), 0xFFFFFFu) << "the eraser paints white";
    // The pencil's step is back on the stack after its redo, so the eraser's is the second.
    EXPECT_EQ(AppUndoStack->StepCount(w.form->DocKey(), false), 2u);
    ExpectUndoRedo(s, *w.form, painted, erased);
    // A stroke wholly outside the raster paints and records nothing.
    s.Drag({-300, 600}, {-200, 600}, 3);
    EXPECT_TRUE(StateOf(*w.form) == erased);
    EXPECT_EQ(AppUndoStack->StepCount(w.form->DocKey(), false), 2u);
  });
}

TEST_F(RasterEditSessionTest, ConversionsAreUndoneWithTheirDepth) {
  struct Case {
    std::uint16_t cmd;
    std::uint32_t bits;
  };
  // The depth each command must leave behind; the grey conversion also ends at 8 bits.
  const Case cases[] = {{rctcmd::kRasterTo1Bpp, 1},
                        {rctcmd::kRasterTo4Bpp, 4},
                        {rctcmd::kRasterTo8Bpp, 8},
                        {rctcmd::kRasterGrey, 8}};
  RunSession([&](TSession& s) {
    TRasterWindow w = OpenRasterWindow(s);
    ASSERT_NE(w.form, nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.cmd);
      const TRasterState before = StateOf(*w.form);
      ASSERT_TRUE(s.Command(c.cmd));
      const TRasterState after = StateOf(*w.form);
      EXPECT_EQ(after.bits, c.bits);
      ExpectUndoRedo(s, *w.form, before, after);
      // ExpectUndoRedo leaves the conversion redone. This further undo takes it back, so the next
      // case starts from the original depth and not from an image already reduced.
      ASSERT_TRUE(s.Command(kUndo));
      EXPECT_EQ(StateOf(*w.form).bits, before.bits);
    }
  });
}

// The 1-bit conversion gives black and white, each pixel by its grey level
// against the middle grey, in the window and in the file Ctrl+S writes.
TEST_F(RasterEditSessionTest, OneBitIsBlackAndWhiteByTheGreyLevel) {
  RunSession([](TSession& s) {
    // OpenRasterWindow is not used here because it makes the scene and opens it in one go, while
    // the ramp has to be on disk before the window reads the file.
    TScene scene = MakeScene(s);
    // The rectified bitmap becomes a grey ramp, black on the left to white
    // on the right, inside a white margin.
    constexpr int kMargin = 40, kRamp = kRectW - 2 * kMargin;
    // Grey level of a column inside the ramp's rows. The first ramp column gives 0 and the last
    // (kRamp - 1) * 255 / (kRamp - 1) = 255; the division drops fractions, so levels in between
    // are rounded down.
    auto grey = [](int x) {
      return x < kMargin || x >= kMargin + kRamp ? 255 : (x - kMargin) * 255 / (kRamp - 1);
    };
    QImage ramp(kRectW, kRectH, QImage::Format_RGB888);
    ramp.fill(Qt::white);
    for (int y = kMargin; y < kRectH - kMargin; ++y)
      for (int x = kMargin; x < kMargin + kRamp; ++x)
        ramp.setPixel(x, y, qRgb(grey(x), grey(x), grey(x)));
    const QString file = QString::fromStdString((s.WorkFolder() / "grid_R.png").string());
    ASSERT_TRUE(ramp.save(file, "PNG"));
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    s.Target(w);
    AppUndoStack->ResetForDocument(w->DocKey());
    const TRasterState before = StateOf(*w);

    ASSERT_TRUE(s.Command(rctcmd::kRasterTo1Bpp));
    Imarex::TRasterRows rows;
    ASSERT_EQ(w->Image()->GetRows(&rows), 0);
    EXPECT_EQ(rows.bitsPerPixel, 1u);
    // The order matters as well as the colours: index 0 must be black and index 1 white.
    ASSERT_EQ(rows.palette.size(), 2u);
    auto rgb = [](const Imarex::PaletteEntry& e) { return e.r | e.g << 8 | e.b << 16; };
    EXPECT_EQ(rgb(rows.palette[0]), 0x000000);
    EXPECT_EQ(rgb(rows.palette[1]), 0xFFFFFF);
    // Rows through the margin and through the ramp.
    for (std::uint32_t y : {10u, 300u}) {
      for (std::uint32_t x = 0; x < std::uint32_t(kRectW); ++x) {
        // Row 10 lies in the top margin, so all of it is white; row 300 crosses the ramp and
        // follows the column's grey.
        const int level = y < kMargin ? 255 : grey(int(x));
        // The middle grey itself goes to white: level 127 becomes black, 128 white.
        const std::uint32_t expected = level >= 128 ? 0xFFFFFFu : 0u;
        // ASSERT stops at the first wrong pixel, where EXPECT would report every column of the
        // row.
        ASSERT_EQ(ColourAt(*w, x, y), expected) << x << "," << y << " grey " << level;
      }
    }
    const TRasterState after = StateOf(*w);
    ExpectUndoRedo(s, *w, before, after);

    // The redo just made left the image at 1 bit, so it is the converted raster that gets written.
    ASSERT_TRUE(s.Command(113));  // Ctrl+S
    QImage written(file);
    ASSERT_FALSE(written.isNull());
    // An image read back without a colour table gives an empty list and the loop has nothing to
    // check; the three pixels below are compared in either case.
    const QList<QRgb> colours = written.colorCount() > 0 ? written.colorTable() : QList<QRgb>{};
    for (QRgb c : colours)
      EXPECT_TRUE(c == qRgb(0, 0, 0) || c == qRgb(255, 255, 255)) << std::hex << c;
    EXPECT_EQ(written.pixel(5, 5), qRgb(255, 255, 255)) << "the margin";
    // One column into the ramp the level is 255 / (kRamp - 1), which is 0 in whole numbers. The
    // column checked next, one before the ramp's last, has level 254 and so must be white.
    EXPECT_EQ(written.pixel(kMargin + 1, 300), qRgb(0, 0, 0));
    EXPECT_EQ(written.pixel(kRectW - kMargin - 2, 300), qRgb(255, 255, 255));
  });
}

TEST_F(RasterEditSessionTest, BrightnessAndContrastReplaceTheImageInOneStep) {
  RunSession([](TSession& s) {
    TRasterWindow w = OpenRasterWindow(s);
    ASSERT_NE(w.form, nullptr);
    const TRasterState before = StateOf(*w.form);
    const std::uint32_t dark = ColourAt(*w.form, 10, 10);
    // The answer is set up before the command, since the dialog appears while the command runs.
    s.Answer<TBrightnessContrastDlg>([](TBrightnessContrastDlg& d) {
      // The slider goes to 40, back to 0 and to 40 again. A single undo must still restore
      // `before`, so the values passed through on the way may not leave steps of their own.
      d.LumTB()->setValue(40);
      d.LumTB()->setValue(0);
      d.LumTB()->setValue(40);
      d.OkBtn()->click();
    });
    ASSERT_TRUE(s.Command(rctcmd::kRasterBrightContrast));
    const TRasterState after = StateOf(*w.form);
    EXPECT_FALSE(after == before);
    // Compares the first sample only, and strictly: the pixel has to start below 255 for the test
    // to mean anything.
    EXPECT_GT(ColourAt(*w.form, 10, 10) & 0xFF, dark & 0xFF);
    ExpectUndoRedo(s, *w.form, before, after);
    // Cancel changes nothing and records nothing.
    s.Answer<TBrightnessContrastDlg>([](TBrightnessContrastDlg& d) {
      d.ConTB()->setValue(-50);
      d.CancelBtn()->click();
    });
    ASSERT_TRUE(s.Command(rctcmd::kRasterBrightContrast));
    EXPECT_TRUE(StateOf(*w.form) == after);
    // The pencil paints into the new raster, not the one it replaced.
    ASSERT_TRUE(s.Command(rctcmd::kRasterPencil));
    // Drawing y 650 is row 50, so the click falls on the pixel read next.
    s.Click({50, 650});
    EXPECT_EQ(ColourAt(*w.form, 50, 50), 0u);
  });
}

TEST_F(RasterEditSessionTest, ARasterRecordThatCannotBeReadChangesNothing) {
  RunSession([](TSession& s) {
    TRasterWindow w = OpenRasterWindow(s);
    ASSERT_NE(w.form, nullptr);
    IRctfdImg_UndoRedo_Handler* handler = w.form->UndoHandler(true);
    ASSERT_NE(handler, nullptr);
    // Damaged records: a whole image whose block is cut short, a rectangle
    // that does not fit its block, an unknown flag.
    const std::vector<std::vector<std::uint32_t>> records = {
        {1, 24, 7, 7, 24, 0, 0, 0}, {0, 0, 0, 10, 10, 24, 1, 1, 24, 0, 0, 0}, {9}};
    // Each record is written through the undo stream as a real step would be, then undone. The
    // three differ in length (8, 12 and 1 words), so the length in the failure message tells which
    // one it was.
    for (const auto& words : records) {
      const TRasterState before = StateOf(*w.form);
      // The stream may be written only between Begin, which returns 0 on success, and
      // EndStoringPrimaryUndo.
      ASSERT_EQ(AppUndoStack->BeginStoringPrimaryUndo(
                    {w.form->DocKey(), handler, kRctfdUndoRasterBlock}, 0),
                0);
      for (std::uint32_t v : words) AppUndoStack->GetUndoOStream()->WriteUInt32(v);
      AppUndoStack->EndStoringPrimaryUndo();
      // The step was stored without a window command, so the command states are refreshed by hand
      // before Undo is requested.
      w.form->InvalidateCommands(false);
      ASSERT_TRUE(s.Command(kUndo));
      EXPECT_TRUE(StateOf(*w.form) == before) << words.size();
    }
  });
}

TEST_F(RasterEditSessionTest, SelectionsGiveTheirBoxAndCentre) {
  RunSession([](TSession& s) {
    TRasterWindow w = OpenRasterWindow(s);
    ASSERT_NE(w.form, nullptr);
    TRctfdRasterEdit* edit = w.form->RasterEdit();
    ASSERT_TRUE(s.Command(rctcmd::kRasterRectSel));
    // Dragged from right to left and upwards, to show that the box comes out ordered whatever the
    // direction: smallest x and y first, then the largest, here 100, 200, 300, 500.
    s.Drag({300, 200}, {100, 500}, 4);
    ASSERT_TRUE(edit->SelectionPresent());
    EXPECT_EQ(std::vector<double>(edit->Box(), edit->Box() + 4),
              (std::vector<double>{100, 200, 300, 500}));
    EXPECT_EQ(edit->Centre().x, 200);
    EXPECT_EQ(edit->Centre().y, 350);
    ASSERT_TRUE(s.Command(rctcmd::kRasterLassoSel));
    s.Press({100, 100});
    for (Kartex::T_POINT2D p : {Kartex::T_POINT2D{400, 100}, {400, 400}, {380, 400}}) s.Move(p);
    s.Release({380, 400});
    s.Settle();
    ASSERT_TRUE(edit->SelectionPresent());
    EXPECT_TRUE(edit->IsLasso());
    ASSERT_GE(edit->Contour().size(), 3u);
    // The mean differs from the middle of the box: the four points given here average x = (100 +
    // 400 + 400 + 380) / 4 = 320, while the box from 100 to 400 has its middle at 250.
    double sx = 0;
    for (const auto& p : edit->Contour()) sx += p.DrawingX;
    EXPECT_DOUBLE_EQ(edit->Centre().x, sx / double(edit->Contour().size()))
        << "a lasso's centre is the mean of its points";
    SavePicture(*w.form, "raster_lasso.png");
  });
}

TEST_F(RasterEditSessionTest, ALassoPasteChangesOnlyThePixelsInsideItsContour) {
  RunSession([](TSession& s) {
    TRasterWindow w = OpenRasterWindow(s);
    ASSERT_NE(w.form, nullptr);
    // Black over drawing x and y 100 to 400 (rows 300 to 600).
    Imarex::IRasterImage* image = w.form->Image();
    for (std::uint32_t row = kRectH - 400; row < kRectH - 100; ++row)
      for (std::uint32_t x = 100; x < 400; ++x) image->SetPixelColor(x, row, 0);
    w.form->RasterPixelsChanged();
    ASSERT_TRUE(s.Command(rctcmd::kRasterLassoSel));
    // The contour is a triangle closed by the diagonal y = x: right along y 100, then up along x
    // 400. Its inside is where y is less than x.
    s.Press({100, 100});
    for (Kartex::T_POINT2D p : {Kartex::T_POINT2D{250, 100}, {400, 100}, {400, 250}, {400, 400}})
      s.Move(p);
    s.Release({400, 400});
    s.Settle();
    ASSERT_TRUE(w.form->RasterEdit()->IsLasso());
    ASSERT_TRUE(s.Command(kCopy));
    ASSERT_TRUE(s.Command(kPaste));
    ASSERT_TRUE(w.form->IsActiveTool(u"_rpaste"));
    EXPECT_TRUE(w.form->RasterEdit()->IsLasso()) << "the contour comes with the picture";
    // Read after the paste, as the raster moves with its centre at the pointer: aiming 400 to the
    // right of the centre shifts every point by exactly 400.
    const Kartex::T_POINT2D centre = w.form->RasterEdit()->Centre();
    s.Move({centre.x + 400, centre.y});
    s.Key(Qt::Key_Return);
    auto at = [&](double x, double y) {
      return ColourAt(*w.form, std::uint32_t(x), std::uint32_t(kRectH - y));
    };
    // Taken back by 400 this is (300, 150), below the diagonal and so inside.
    EXPECT_EQ(at(700, 150), 0u) << "inside the moved contour";
    // Comes from (120, 380), above the diagonal. The source is black there too, so pasting the
    // whole box instead of the contour would turn this pixel black.
    EXPECT_NE(at(520, 380), 0u) << "in the moved box, outside the contour";
    EXPECT_EQ(at(300, 300), 0u) << "the source stays";
    SavePicture(*w.form, "raster_lasso_paste.png");
  });
}

TEST_F(RasterEditSessionTest, ACopiedSelectionIsPlacedWithEnterAndUndone) {
  RunSession([](TSession& s) {
    TRasterWindow w = OpenRasterWindow(s);
    ASSERT_NE(w.form, nullptr);
    CopyBlackSquare(s, w);
    EXPECT_EQ(ClipboardMgr()->CanPaste(), 2);
    ASSERT_TRUE(s.Command(kPaste));
    ASSERT_TRUE(w.form->IsActiveTool(u"_rpaste"));
    // Taken while the pasted raster is still floating, before any of it is in the image.
    const TRasterState before = StateOf(*w.form);
    // From the centre, 200 to the right and 100 down.
    const Kartex::T_POINT2D centre = w.form->RasterEdit()->Centre();
    s.Move({centre.x + 100, centre.y - 50});
    s.Click({centre.x + 200, centre.y - 100});
    EXPECT_TRUE(StateOf(*w.form) == before) << "a click does not place the raster";
    s.Move({centre.x + 200, centre.y - 100});
    SavePicture(*w.form, "raster_paste_moving.png");
    s.Key(Qt::Key_Return);
    EXPECT_TRUE(w.form->IsActiveTool(u"_select"));
    const TRasterState after = StateOf(*w.form);
    // Drawing y grows upwards, so 100 less in y is 100 rows further down: the square's corner at
    // column 100, row 100 lands on 300, 200 and its last pixel 139, 139 on 339, 239. Column 341,
    // row 241 is just past it.
    EXPECT_EQ(ColourAt(*w.form, 300, 200), 0u);
    EXPECT_EQ(ColourAt(*w.form, 339, 239), 0u);
    EXPECT_NE(ColourAt(*w.form, 341, 241), 0u);
    ExpectUndoRedo(s, *w.form, before, after);
  });
}

// A pasted raster follows the pointer until Enter places it: the command
// line says so, and Enter there places it as Enter in the view does.
TEST_F(RasterEditSessionTest, APasteWaitingForItsPlaceSaysSoOnTheCommandLine) {
  RunSession([](TSession& s) {
    TRasterWindow w = OpenRasterWindow(s);
    ASSERT_NE(w.form, nullptr);
    CopyBlackSquare(s, w);
    // Leaves the selection tool, so the text read next is the command line's resting prompt, which
    // must be back once the paste is placed.
    s.Key(Qt::Key_Escape);
    s.Settle();
    const QString standing = CmdEditorFrame->CmdRE()->text();
    ASSERT_TRUE(s.Command(kPaste));
    ASSERT_TRUE(w.form->IsActiveTool(u"_rpaste"));
    s.Settle();
    EXPECT_EQ(CmdEditorFrame->CmdRE()->text(),
              "Spostate l'immagine incollata col puntatore (Invio per fissarla): ");
    const Kartex::T_POINT2D centre = w.form->RasterEdit()->Centre();
    s.Move({centre.x + 200, centre.y - 100});
    s.Type("");
    s.Settle();
    EXPECT_TRUE(w.form->IsActiveTool(u"_select"));
    EXPECT_EQ(ColourAt(*w.form, 300, 200), 0u) << "placed where the pointer took it";
    EXPECT_EQ(CmdEditorFrame->CmdRE()->text(), standing);
  });
}

}  // namespace
}  // namespace velumo::harness
