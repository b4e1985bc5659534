/*
 * Supplies a table of named raster edits and a pixel snapshot, so that a test can run the same
 * edits in a loop and compare the image before and after. Each entry drives the window through its
 * commands, pointer and keys, and PixelsOf reads the result as colours, independent of how the
 * rows are stored.
 */
#pragma once
// The raster edits of the rectified window as its session tests make them,
// through the window's commands and tools, and the pixels they compare.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSlider>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/imarex/raster_image.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/imagewin/brightness_contrast_dlg.h"
#include "velumo/rctfdimg/rctfd_raster_edit.h"

namespace velumo::harness {

inline constexpr std::uint16_t kCopyCmd = 204, kPasteCmd = 205;

// Size, depth and the colour of every pixel.
struct TPixels {
  std::uint32_t width = 0, height = 0, bits = 0;
  std::vector<std::uint32_t> colours;
  bool operator==(const TPixels&) const = default;
};

// A missing image, or one whose size cannot be read, gives an empty result. Colours go row by row
// from the top, first sample in the low byte; `bits` stays 0 if GetRows fails.
inline TPixels PixelsOf(Imarex::IRasterImage* image) {
  TPixels p;
  if (!image || image->GetSize(&p.width, &p.height) != 0) return p;
  Imarex::TRasterRows rows;
  if (image->GetRows(&rows) == 0) p.bits = rows.bitsPerPixel;
  p.colours.reserve(std::size_t(p.width) * p.height);
  for (std::uint32_t y = 0; y < p.height; ++y)
    for (std::uint32_t x = 0; x < p.width; ++x) {
      std::uint8_t s[3] = {};
      image->GetPixelSample(x, y, s);
      p.colours.push_back(s[0] | s[1] << 8 | s[2] << 16);
    }
  return p;
}

// One kind of edit, made through the window's commands and tools.
struct TEdit {
  const char* name;
  std::function<void(TSession&, TRectifiedImageForm&)> run;
};

// A slanting stroke: with a height of 700 it runs from row 90 to row 140.
inline void Stroke(TSession& s, std::uint16_t tool) {
  ASSERT_TRUE(s.Command(tool));
  s.Drag({120, 610}, {420, 560}, 8);
}

inline void Convert(TSession& s, std::uint16_t id) {
  ASSERT_TRUE(s.Command(id));
}

// The edits need an open window that is the session's target. A failed ASSERT ends only the
// function it stands in, not the calling test.
inline const TEdit kEdits[] = {
    {"pencil", [](TSession& s, TRectifiedImageForm&) { Stroke(s, rctcmd::kRasterPencil); }},
    {"eraser", [](TSession& s, TRectifiedImageForm&) { Stroke(s, rctcmd::kRasterEraser); }},
    {"paste",
     [](TSession& s, TRectifiedImageForm& w) {
       ASSERT_TRUE(s.Command(rctcmd::kRasterRectSel));
       s.Drag({90, 640}, {260, 420}, 4);
       ASSERT_TRUE(s.Command(kCopyCmd));
       ASSERT_TRUE(s.Command(kPasteCmd));
       ASSERT_TRUE(w.IsActiveTool(u"_rpaste"));
       // The selection's centre is (175, 530), so the copy goes to (605, 270), clear of its
       // source.
       const Kartex::T_POINT2D c = w.RasterEdit()->Centre();
       s.Move({c.x + 430, c.y - 260});
       s.Key(Qt::Key_Return);
     }},
    {"1 bit", [](TSession& s, TRectifiedImageForm&) { Convert(s, rctcmd::kRasterTo1Bpp); }},
    {"4 bits", [](TSession& s, TRectifiedImageForm&) { Convert(s, rctcmd::kRasterTo4Bpp); }},
    {"8 bits", [](TSession& s, TRectifiedImageForm&) { Convert(s, rctcmd::kRasterTo8Bpp); }},
    {"grey", [](TSession& s, TRectifiedImageForm&) { Convert(s, rctcmd::kRasterGrey); }},
    {"brightness and contrast",
     [](TSession& s, TRectifiedImageForm&) {
       // Set before the command that opens the dialog; both sliders are applied by one OK.
       s.Answer<TBrightnessContrastDlg>([](TBrightnessContrastDlg& d) {
         d.LumTB()->setValue(-30);
         d.ConTB()->setValue(25);
         d.OkBtn()->click();
       });
       ASSERT_TRUE(s.Command(rctcmd::kRasterBrightContrast));
     }},
};

}  // namespace velumo::harness
