// The painted items of the property combos, pixel by pixel, and the
// tool-bar list that shows and hides the tool bars.
#include "velumo/imagewin/prop_combos.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QToolBar>

#include "main_window_fixture.h"
#include "velumo/foundation/colors.h"
#include "velumo/imagewin/layer_icons.h"
#include "velumo/shell/main_form.h"

namespace velumo {
namespace {

class PropCombosTest : public testing::MainWindowTest {};

// Runs the painter on an image of its own with the rectangle at the origin, so pixel coordinates
// in the tests are item coordinates. The magenta fill makes places the painter leaves untouched
// show up as a colour the tests do not look for.
QImage Paint(const std::function<void(QPainter&, const QRect&)>& paint, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::magenta);
  QPainter p(&image);
  paint(p, QRect(QPoint(0, 0), size));
  return image;
}

// Looks for an exact match, so text counts only when at least one of its pixels has the full text
// colour. QRect's right() and bottom() are the last column and row inside the area, hence the
// inclusive loops. The area must lie within the image, because pixel() needs valid coordinates.
bool Contains(const QImage& image, const QRect& area, QRgb colour) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.pixel(x, y) == colour) return true;
  return false;
}

TEST_F(PropCombosTest, ColourItemsShowTheirPaletteEntryInABlackFrame) {
  RunProgram([](TMainForm&) {
    const QPalette& pal = QApplication::palette();
    const QSize size(60, 15);
    for (bool selected : {false, true}) {
      SCOPED_TRACE(selected ? "selected" : "plain");
      // Item 8, the start-up selection, is colour index 7.
      const QImage image = Paint(
          [selected](QPainter& p, const QRect& r) {
            PaintColorItem(p, r, 8, {selected, true});
          },
          size);
      const QRgb back = pal.color(selected ? QPalette::Highlight : QPalette::Base).rgb();
      // A one-pixel border of the background around the black frame.
      EXPECT_EQ(image.pixel(0, 0), back);
      // In a 60 by 15 item the last pixel is (59, 14), so the frame's far corner is (58, 13), and
      // (30, 7) lies inside the swatch.
      EXPECT_EQ(image.pixel(59, 14), back);
      EXPECT_EQ(image.pixel(1, 1), qRgb(0, 0, 0));
      EXPECT_EQ(image.pixel(58, 13), qRgb(0, 0, 0));
      EXPECT_EQ(image.pixel(30, 7), ColorOfRGB(ColorIndexToRGB(7)).rgb());
    }
    const QImage red = Paint(
        [](QPainter& p, const QRect& r) {
          PaintColorItem(p, r, 2, {false, true});
        },
        size);
    // Item 2 gives colour index 1, the same shift by one as item 8 and index 7.
    EXPECT_EQ(red.pixel(30, 7), ColorOfRGB(ColorIndexToRGB(1)).rgb());
    // By layer and by block are words, drawn without a swatch.
    const QImage byLayer = Paint(
        [](QPainter& p, const QRect& r) {
          PaintColorItem(p, r, 0, {false, true});
        },
        size);
    // Where the glyphs fall depends on the font, so the whole item is searched instead of one
    // fixed pixel.
    EXPECT_TRUE(Contains(byLayer, byLayer.rect(), pal.color(QPalette::Text).rgb()));
    EXPECT_NE(byLayer.pixel(1, 1), qRgb(0, 0, 0)) << "no swatch frame";
  });
}

TEST_F(PropCombosTest, LayerItemsShowStateSwatchAndNameOrABlankRow) {
  RunProgram([](TMainForm&) {
    const QPalette& pal = QApplication::palette();
    const QSize size(200, 18);
    const QImage blank = Paint(
        [](QPainter& p, const QRect& r) {
          PaintLayerItem(p, r, nullptr, {false, true});
        },
        size);
    for (int x = 0; x < size.width(); x += 7)
      ASSERT_EQ(blank.pixel(x, 9), pal.color(QPalette::Base).rgb()) << x;

    VelumoLib::VelumoLayerSettings layer{};
    layer.Size = sizeof layer;
    // Eight letters and the terminating zero make the nine units copied.
    std::char_traits<char16_t>::copy(layer.Name, u"Facciata", 9);
    layer.Flags = 0x01 | 0x08;
    layer.Color = 0x00FF00;
    // Starts two pixels right of the four icon-wide columns and ends two pixels before the item's
    // right edge: 4 * kLayerIconSize + 2 plus the width gives size.width() - 2. This keeps the
    // state icons and the swatch out of the text searches.
    const QRect text(4 * kLayerIconSize + 2, 0, size.width() - 4 * kLayerIconSize - 4, 18);
    const QImage enabled = Paint(
        [&layer](QPainter& p, const QRect& r) {
          PaintLayerItem(p, r, &layer, {false, true});
        },
        size);
    EXPECT_EQ(enabled.pixel(3 * kLayerIconSize + 8, 9), qRgb(0, 255, 0)) << "the swatch";
    EXPECT_EQ(enabled.pixel(3 * kLayerIconSize + 2, 9), qRgb(0, 0, 0)) << "its frame";
    EXPECT_TRUE(Contains(enabled, text, pal.color(QPalette::Text).rgb()));
    const QImage disabled = Paint(
        [&layer](QPainter& p, const QRect& r) {
          PaintLayerItem(p, r, &layer, {false, false});
        },
        size);
    EXPECT_FALSE(Contains(disabled, text, pal.color(QPalette::Text).rgb()));
    EXPECT_TRUE(Contains(disabled, text, pal.color(QPalette::Disabled, QPalette::Text).rgb()));
    // The state icons are drawn disabled too.
    EXPECT_NE(enabled.copy(0, 0, 3 * kLayerIconSize, 18),
              disabled.copy(0, 0, 3 * kLayerIconSize, 18));
  });
}

TEST_F(PropCombosTest, ToolBarListFollowsBarsClosedByTheUser) {
  RunProgram([](TMainForm& form) {
    QToolBar* snap = form.ToolBar("ToolBar_Snap");
    ASSERT_NE(snap, nullptr);
    snap->show();
    snap->close();
    QMainWindow& window = form;
    // The caller owns the menu that createPopupMenu() returns. It is made after the bar was
    // closed, so the item's check mark has to reflect that.
    std::unique_ptr<QMenu> menu(window.createPopupMenu());
    QAction* item = nullptr;
    for (QAction* a : menu->actions())
      if (a->objectName() == "ToolBarListPopupMenu_SnapCmd") item = a;
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    // isHidden() speaks of the bar itself, while isVisible() would also depend on its ancestors
    // being shown.
    EXPECT_FALSE(snap->isHidden());
    // The trace bar's item is never offered.
    for (QAction* a : menu->actions())
      if (a->objectName() == "ToolBarListPopupMenu_TraceCmd") {
        // Reached only if the menu holds such an item; a menu without one passes as well.
        EXPECT_FALSE(a->isVisible());
      }
  });
}

}  // namespace
}  // namespace velumo
