#pragma once
// Rubber-band tests on a window-less view whose exclusive-or overlay is
// filled with noise, so that anything drawn shows everywhere: requests with
// points at device pixels, and snapshots of the overlay to compare.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <random>

#include "platform/utensa/tool_records.h"
#include "tests/velumo/srcimg/drawing/fake_view.h"

namespace velumo::testing {

class OverlayFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Client pixels equal device pixels.
    view.scrollX = kImageContentMargin;
    view.scrollY = kImageContentMargin;
    std::mt19937 random(7);
    QImage& img = *view.XorOverlay();
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, random() | 0xFF000000u);
  }
  // The tool point at a device pixel.
  Utensa::ToolPoint At(const QPoint& p) const {
    Utensa::ToolPoint tp{};
    Utensa::InitVertexRecord(tp);
    const Kartex::T_POINT2D d = view.AtDevice(p.x(), p.y());
    tp.DrawingX = d.x;
    tp.DrawingY = d.y;
    return tp;
  }
  // A request of the kind with points at device pixels from 12 on, the
  // flags word at flagsAt (after the points when 0) and, when size is
  // given, cut to that size.
  Utensa::ToolDrawRequest RequestAt(std::uint32_t kind, std::initializer_list<QPoint> pts,
                                    std::size_t flagsAt, std::uint32_t size = 0,
                                    std::uint32_t flags = Utensa::kDrawFlagPaint) {
    Utensa::ToolDrawRequest r(kind);
    r.SetCode(Utensa::kStageDraw);
    std::size_t at = 12;
    for (const QPoint& p : pts) {
      r.SetPointAt(at, At(p));
      at += 96;
    }
    r.Write<std::uint32_t>(flagsAt ? flagsAt : at, flags);
    if (size) r.SetSize(size);
    return r;
  }
  // The flags word right after the points.
  Utensa::ToolDrawRequest Request(std::uint32_t kind, std::initializer_list<QPoint> pts,
                                  std::uint32_t flags = Utensa::kDrawFlagPaint) {
    return RequestAt(kind, pts, 0, 0, flags);
  }
  QImage Snapshot() { return view.XorOverlay()->copy(); }
  static bool Same(const QImage& a, const QImage& b) {
    return a.size() == b.size() && std::memcmp(a.constBits(), b.constBits(), a.sizeInBytes()) == 0;
  }

  FakeView view;
};

}  // namespace velumo::testing
