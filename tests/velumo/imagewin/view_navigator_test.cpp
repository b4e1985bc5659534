/*
 * Checks how a view navigator turns zoom requests into a scale and scroll positions, and how it
 * takes views back from its history. It works on a zoomer holding a 1000 x 800 drawing and on a
 * fake surface of plain integers, so the tests can work back from the scroll positions to the
 * drawing point in the middle of the client area. The expected scroll range is the scaled extent
 * plus 40 + 4096 pixels. Refused requests must leave scale and history as they were.
 */
#include "velumo/imagewin/view_navigator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/fondix/std_ref.h"
#include "platform/pixara/zoomer.h"

namespace {

using velumo::TViewNavigator;

// Scroll bars of a client area: positions kept within 0 and range - client.
class FakeSurface : public velumo::IScrollSurface {
 public:
  int cw = 800, ch = 600;
  int hr = 0, vr = 0, hp = 0, vp = 0;
  // The held positions pass through the limits again, so a smaller range pulls them in at once:
  // with a client width of 800, a range of 1000 brings hp = 3000 down to 200.
  void SetScrollRanges(int h, int v) override {
    hr = h, vr = v;
    SetScrollPos(hp, vp);
  }
  int HorzRange() const override { return hr; }
  int VertRange() const override { return vr; }
  void SetScrollPos(int h, int v) override {
    // The inner max keeps the upper bound at 0 when the client is wider than the range; std::clamp
    // is undefined if the upper bound lies below the lower.
    hp = std::clamp(h, 0, std::max(0, hr - cw));
    vp = std::clamp(v, 0, std::max(0, vr - ch));
  }
  int HorzPos() const override { return hp; }
  int VertPos() const override { return vp; }
  int ClientWidth() const override { return cw; }
  int ClientHeight() const override { return ch; }
};

class ViewNavigatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zoomer = Fondix::StdRef<Pixara::IGfxZoomer>::Adopt(Pixara::CreateZoomer());
    zoomer->SetWorldSize(1000, 800);
    zoomer->SetDeviceLimit(velumo::kDeviceLimit, velumo::kDeviceLimit);
    nav = std::make_unique<TViewNavigator>(
        zoomer.get(), &surface,
        velumo::TViewHooks{[this] { ++reloads; }, nullptr, nullptr, nullptr});
  }
  // Drawing point shown at the middle of the client area (y up).
  Kartex::T_POINT2D Middle() const {
    // Undoes the view: scroll position plus half the client, less the margin before the image,
    // gives device pixels from the image's corner, and dividing by the scale gives drawing units.
    // h - dy turns the rows, counted downwards, into a y that grows upwards.
    double s = nav->Scale(), w = 0, h = 0;
    zoomer->GetWorldSizeOnDevice(&w, &h);
    const double dx = surface.hp + surface.cw * 0.5 - velumo::kImageContentMargin;
    const double dy = surface.vp + surface.ch * 0.5 - velumo::kImageContentMargin;
    return {dx / s, (h - dy) / s};
  }
  // Members are destroyed in reverse order, so nav goes before the surface and the zoomer it was
  // given as plain pointers.
  Fondix::StdRef<Pixara::IGfxZoomer> zoomer;
  FakeSurface surface;
  std::unique_ptr<TViewNavigator> nav;
  int reloads = 0;
};

TEST_F(ViewNavigatorTest, ZoomToFitCentresTheImageWithRangesOfExtentPlusMargin) {
  ASSERT_TRUE(nav->ZoomToFit());
  // 1000 x 800 into 760 x 560: the height decides, 0.7.
  EXPECT_DOUBLE_EQ(nav->Scale(), 0.7);
  EXPECT_EQ(surface.hr, 700 + 40 + 4096);
  EXPECT_EQ(surface.vr, 560 + 40 + 4096);
  // The range is 4836, so the position is (4836 - 800) / 2 = 2018, the middle of the bar's travel.
  EXPECT_EQ(surface.hp, (surface.hr - 800) / 2);
  EXPECT_EQ(surface.vp, (surface.vr - 600) / 2);
  EXPECT_EQ(nav->HistoryCount(), 1u);
  EXPECT_EQ(reloads, 1);
  const Kartex::T_POINT2D m = Middle();
  EXPECT_NEAR(m.x, 500, 2);
  EXPECT_NEAR(m.y, 400, 2);
}

TEST_F(ViewNavigatorTest, TooNarrowFitIsRefusedAndTheViewReturns) {
  // A fit uses the client less 40 pixels, as in 800 - 40 = 760, so a width of 30 leaves nothing to
  // fit into.
  surface.cw = 30;
  ASSERT_TRUE(nav->SetZoomScale(false, 2.0, nullptr));
  EXPECT_FALSE(nav->ZoomToFit());
  EXPECT_DOUBLE_EQ(nav->Scale(), 2.0);
  EXPECT_EQ(nav->HistoryCount(), 0u);
}

TEST_F(ViewNavigatorTest, SetZoomScaleTable) {
  struct Case {
    double scale;
    bool withCentre;
    Kartex::T_POINT2D centre;
  };
  const Case cases[] = {{1.0, false, {}},
                        {2.0, true, {100, 700}},
                        {10.0, true, {500, 400}},
                        {0.1, false, {}},
                        {4.0, true, {999, 1}}};
  for (const Case& c : cases) {
    // The cases run on one view, each starting from the scale and positions the last one left.
    // Without a centre, the middle of the drawing is expected.
    ASSERT_TRUE(nav->SetZoomScale(false, c.scale, c.withCentre ? &c.centre : nullptr));
    EXPECT_EQ(surface.hr, static_cast<int>(1000 * c.scale) + 4136) << c.scale;
    EXPECT_EQ(surface.vr, static_cast<int>(800 * c.scale) + 4136) << c.scale;
    const Kartex::T_POINT2D want = c.withCentre ? c.centre : Kartex::T_POINT2D{500, 400};
    const Kartex::T_POINT2D m = Middle();
    // Within a device pixel (plus the 20-pixel shift of the centred form).
    const double tol = (c.withCentre ? 1.0 : 21.0) / c.scale;
    // The tolerance is in drawing units and so shrinks as the scale grows: 0.1 units at scale 10,
    // but 210 at scale 0.1 without a centre.
    EXPECT_NEAR(m.x, want.x, tol) << c.scale;
    EXPECT_NEAR(m.y, want.y, tol) << c.scale;
  }
}

TEST_F(ViewNavigatorTest, RefusedScaleChangesNothing) {
  ASSERT_TRUE(nav->SetZoomScale(false, 1.0, nullptr));
  const int hp = surface.hp, vp = surface.vp;
  // NaN is listed because its comparisons are false, so a plain test for scale <= 0 would let it
  // through. 1000 would make the image 1,000,000 pixels wide.
  for (double bad : {0.0, -1.0, 1000.0, std::nan("")}) {
    // The first argument is true here, unlike in the other tests, so the history count below also
    // shows that a refusal leaves no entry.
    EXPECT_FALSE(nav->SetZoomScale(true, bad, nullptr)) << bad;
    EXPECT_DOUBLE_EQ(nav->Scale(), 1.0);
    EXPECT_EQ(surface.hp, hp);
    EXPECT_EQ(surface.vp, vp);
    EXPECT_EQ(nav->HistoryCount(), 0u);
  }
}

TEST_F(ViewNavigatorTest, StepsAndHistory) {
  ASSERT_TRUE(nav->SetZoomScale(false, 1.0, nullptr));
  const Kartex::T_POINT2D at{250, 600};
  ASSERT_TRUE(nav->ZoomInStep(&at));
  EXPECT_DOUBLE_EQ(nav->Scale(), 1.2);
  EXPECT_NEAR(Middle().x, 250, 1);
  EXPECT_NEAR(Middle().y, 600, 1);
  const int hp = surface.hp, vp = surface.vp;
  ASSERT_TRUE(nav->ZoomOutStep(&at));
  // The steps multiply by 1.2 and by 0.8, which gives 0.96.
  EXPECT_DOUBLE_EQ(nav->Scale(), 1.2 * 0.8);  // not back to 1.0
  ASSERT_EQ(nav->HistoryCount(), 2u);
  ASSERT_TRUE(nav->RestorePrevView());
  EXPECT_DOUBLE_EQ(nav->Scale(), 1.2);
  EXPECT_EQ(surface.hp, hp);
  EXPECT_EQ(surface.vp, vp);
  ASSERT_TRUE(nav->RestorePrevView());
  EXPECT_DOUBLE_EQ(nav->Scale(), 1.0);
  // Two steps allow two returns. A third fails, so a return must not add an entry of its own.
  EXPECT_FALSE(nav->RestorePrevView());
}

TEST_F(ViewNavigatorTest, HistoryKeepsTheLast200) {
  // The values tell an entry's age: entry i holds i, i + 1 and 1.0 + i, so after 201 pushes the
  // oldest kept has 1 and the newest 200.
  for (int i = 0; i < 201; ++i) nav->PushViewHistory(i, i + 1, 1.0 + i);
  ASSERT_EQ(nav->HistoryCount(), 200u);
  EXPECT_EQ(nav->HistoryAt(0).Horizontal, 1);  // the first one dropped
  EXPECT_EQ(nav->HistoryAt(199).Horizontal, 200);
  EXPECT_DOUBLE_EQ(nav->HistoryAt(199).Scale, 201.0);
  nav->ClearHistory();
  ASSERT_TRUE(nav->SetZoomScale(false, 3.0, nullptr));
  // Positions of -1 with a scale of 0 record the current view instead of these numbers.
  nav->PushViewHistory(-1, -1, 0.0);
  EXPECT_DOUBLE_EQ(nav->HistoryAt(0).Scale, 3.0);
  EXPECT_EQ(nav->HistoryAt(0).Horizontal, surface.hp);
  EXPECT_EQ(nav->HistoryAt(0).Vertical, surface.vp);
}

TEST_F(ViewNavigatorTest, ZoomToRectFitsAndCentresTheRectangle) {
  ASSERT_TRUE(nav->SetZoomScale(false, 1.0, nullptr));
  ASSERT_TRUE(nav->ZoomToRect({100, 100}, {300, 250}));
  // 200 x 150 into 760 x 560: the height decides, 560 / 150.
  EXPECT_NEAR(nav->Scale(), 560.0 / 150.0, 1e-9);
  // The middle of the rectangle: (100 + 300) / 2 = 200 and (100 + 250) / 2 = 175.
  EXPECT_NEAR(Middle().x, 200, 1);
  EXPECT_NEAR(Middle().y, 175, 1);
  EXPECT_EQ(nav->HistoryCount(), 1u);
  const int hr = surface.hr;
  EXPECT_FALSE(nav->ZoomToRect({0, 0}, {0, 0}));  // empty: refused, ranges back
  EXPECT_EQ(surface.hr, hr);
}

}  // namespace
