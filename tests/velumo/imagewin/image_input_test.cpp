// The image window's input road: requests built along the coordinate
// chain, their bytes, the buttons and keys, the paint surface's notices,
// the snap buttons and the long press under scripted time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QScrollBar>
#include <cstring>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/tabrex/tagged_val_set.h"
#include "platform/utensa/tool_manager.h"
#include "tests/velumo/imagewin/grid_raster.h"
#include "tests/velumo/imagewin/image_window_fixture.h"
#include "velumo/foundation/seams.h"
#include "velumo/imagewin/image_input.h"
#include "velumo/imagewin/long_press.h"
#include "velumo/imagewin/snap_commands.h"
#include "velumo/imagewin/velumo_display_list.h"

namespace {

using namespace velumo;
using Kartex::T_POINT2D;

constexpr int kRasterH = imagewin_test::TGridTestForm::kRasterH;

// The value is copied out with memcpy, so the offset need not be aligned for T. A read that would
// run past the end gives a zero value instead of failing, which is why the record tests check the
// size before the fields.
template <class T>
T At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  T v{};
  if (offset + sizeof(T) <= bytes.size()) std::memcpy(&v, bytes.data() + offset, sizeof(T));
  return v;
}

// Copies the object as it lies in memory, padding included. Two records compare equal through this
// only if their unused bytes agree as well.
template <class Record>
std::vector<std::uint8_t> Bytes(const Record& r) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&r);
  return {p, p + sizeof r};
}

// ---- records ---------------------------------------------------------------

TEST(ImageInputRecords, MouseRequestBytesSitAtTheirOffsets) {
  // Nearly all the values differ from one another, and one device coordinate is negative, so
  // swapped fields or a lost sign show up in the bytes below.
  TInputPoint at;
  at.DeviceX = -5;
  at.DeviceY = 7;
  at.Drawing = {1.5, 2.5};
  at.Space = {3.5, 4.5};
  const auto r = Bytes(MakeImageMouseRequest(Utensa::kRequestMove, at, 12.25, 3,
                                             Qt::ShiftModifier | Qt::ControlModifier));
  ASSERT_EQ(r.size(), 112u);
  EXPECT_EQ(At<std::uint32_t>(r, 0), 112u);
  EXPECT_EQ(At<std::uint32_t>(r, 4), 1u);
  EXPECT_EQ(At<std::int32_t>(r, 8), -5);
  EXPECT_EQ(At<std::int32_t>(r, 12), 7);
  EXPECT_EQ(At<double>(r, 16), 1.5);
  EXPECT_EQ(At<double>(r, 24), 2.5);
  EXPECT_EQ(At<double>(r, 32), 3.5);
  EXPECT_EQ(At<double>(r, 40), 4.5);
  EXPECT_EQ(At<double>(r, 48), 12.25);
  // These 48 bytes lie between the elevation, which ends at 56, and the button at 104. They have
  // to be zero rather than left unset, since whole records are also compared byte for byte.
  for (std::size_t i = 56; i < 104; ++i) EXPECT_EQ(r[i], 0) << "byte " << i;
  EXPECT_EQ(At<std::uint32_t>(r, 104), 3u);
  EXPECT_EQ(r[108], 1);  // Shift
  EXPECT_EQ(r[109], 0);  // Alt
  EXPECT_EQ(r[110], 1);  // Ctrl
  EXPECT_EQ(r[111], 1);  // a real event
}

TEST(ImageInputRecords, KeyRequestBytes) {
  // Unlike the mouse request, which keeps its modifiers in single bytes, the key request gives
  // them 32-bit words: Alt at 20 here, and Ctrl at 24 in the window's key test.
  const auto r = Bytes(MakeImageKeyRequest(Qt::Key_Escape, Qt::AltModifier));
  ASSERT_EQ(r.size(), 28u);
  EXPECT_EQ(At<std::uint32_t>(r, 0), 28u);
  EXPECT_EQ(At<std::uint32_t>(r, 4), 4u);
  EXPECT_EQ(At<std::uint32_t>(r, 8), std::uint32_t(Qt::Key_Escape));
  EXPECT_EQ(At<std::uint16_t>(r, 12), 0u);
  EXPECT_EQ(At<std::uint32_t>(r, 16), 0u);
  EXPECT_EQ(At<std::uint32_t>(r, 20), 1u);
  EXPECT_EQ(At<std::uint32_t>(r, 24), 0u);
}

TEST(ImageInputRecords, ButtonValues) {
  // The expected values are what OR-ing the single button values gives: left 1 with middle 2 is 3,
  // and left 1 with right 3 is 3 too. A held value of 3 therefore does not tell these combinations
  // apart. A button outside the three adds nothing.
  struct Case {
    Qt::MouseButtons held;
    std::uint32_t value;
  };
  // Left with right reads as right alone: the record's format has it so.
  const Case cases[] = {{Qt::NoButton, 0},
                        {Qt::LeftButton, 1},
                        {Qt::MiddleButton, 2},
                        {Qt::RightButton, 3},
                        {Qt::LeftButton | Qt::MiddleButton, 3},
                        {Qt::LeftButton | Qt::RightButton, 3},
                        {Qt::BackButton, 0}};
  for (const Case& c : cases) EXPECT_EQ(RequestHeldButtons(c.held), c.value) << int(c.held);
  EXPECT_EQ(RequestButton(Qt::LeftButton), 1u);
  EXPECT_EQ(RequestButton(Qt::MiddleButton), 2u);
  EXPECT_EQ(RequestButton(Qt::RightButton), 3u);
}

// ---- snap buttons ------------------------------------------------------------

struct Entry {
  std::uint32_t code;
  std::int32_t priority;
  // Only the lowest option bit is compared; the other bits of Options are left out of the
  // comparison.
  std::uint32_t bit0;
  bool operator==(const Entry&) const = default;
};

// Reads through the Settings record, with its pointer and count, rather than through the
// container, so a stale pointer or a wrong count would show here.
std::vector<Entry> Entries(const TSnapButtons& b) {
  std::vector<Entry> out;
  for (std::uint32_t i = 0; i < b.Settings().Count; ++i) {
    const auto& e = b.Settings().Entries[i];
    out.push_back({e.Code, e.Priority, e.Options & 1u});
  }
  return out;
}

// Applying an id presses its button and applying it again releases it; the entries are then
// compared for the buttons left pressed. They come in the order of the ids, not of the presses:
// 822, 812, 816 gives the entries of 812, 816 and 822.
TEST(SnapButtons, CommandSequencesGiveTheirEntries) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> ids;
    std::vector<Entry> entries;
  };
  // 814 and 815 share the one entry 0x900: 815 sets its low option bit, and 814 brings the
  // priority from -500 to 0. So the twelve ids of the last case give eleven entries. 823 and 824
  // exclude each other: the later press releases the earlier, and only 0xC01 stays.
  const Case cases[] = {
      {"extension alone", {815}, {{0x900, -500, 1}}},
      {"intersection and extension", {814, 815}, {{0x900, 0, 1}}},
      {"extension then intersection", {815, 814}, {{0x900, 0, 1}}},
      {"intersection alone", {814}, {{0x900, 0, 0}}},
      {"intersection after extension went", {814, 815, 815}, {{0x900, 0, 0}}},
      {"one ortho mode at most", {823, 824}, {{0xC01, -1000, 0}}},
      {"ascending ids", {822, 812, 816}, {{0x300, 0, 0}, {0xB00, 0, 0}, {0x600, -1000, 0}}},
      {"toggled off again", {812, 813, 812}, {{0x400, 0, 0}}},
      {"811 has no entry", {811}, {}},
      {"every mode",
       {812, 813, 814, 815, 816, 817, 818, 819, 820, 821, 822, 827},
       {{0x300, 0, 0},
        {0x400, 0, 0},
        {0x900, 0, 1},
        {0xB00, 0, 0},
        {0x500, 0, 0},
        {0x800, 0, 0},
        {0x700, 0, 0},
        {0xA00, 0, 0},
        {0x100, 0, 0},
        {0x600, -1000, 0},
        {0xC08, -1000, 0}}},
  };
  for (const Case& c : cases) {
    TSnapButtons b;
    // Apply answers whether it took the id as a snap command, not whether an entry came of it: 811
    // is accepted and yet adds none.
    for (std::uint16_t id : c.ids) ASSERT_TRUE(b.Apply(id)) << c.name;
    EXPECT_EQ(Entries(b), c.entries) << c.name;
    // Settings must point at the storage that Entries returns after the whole sequence, also where
    // entries were added and dropped on the way, because readers of the record follow that
    // pointer.
    EXPECT_EQ(b.Settings().Entries, b.Entries().data()) << c.name;
  }
}

TEST(SnapButtons, AllOffAndSnapOnLeaveEachOtherAlone) {
  TSnapButtons b;
  EXPECT_TRUE(b.SnapOn());
  b.Apply(812);
  b.Apply(823);
  ASSERT_TRUE(b.Apply(kSnapOnOffCmd));
  EXPECT_FALSE(b.SnapOn());
  EXPECT_EQ(Entries(b).size(), 2u);  // 801 leaves the list
  ASSERT_TRUE(b.Apply(kSnapAllOffCmd));
  EXPECT_FALSE(b.SnapOn());  // 802 leaves snap on as it was
  EXPECT_TRUE(Entries(b).empty());
  // The loop asks the buttons themselves, not just the entries. A pressed 811 would not show in
  // the list, as it has no entry.
  for (std::uint16_t id = 811; id <= 827; ++id) EXPECT_FALSE(b.IsPressed(id)) << id;
  // The ids just outside the range, 800 below and 828 above, are refused.
  EXPECT_FALSE(b.Apply(800));
  EXPECT_FALSE(b.Apply(828));
}

// ---- long press --------------------------------------------------------------

TEST(LongPress, HeldStillForTheWholeTimeOnly) {
  struct Case {
    const char* name;
    int advanceFirst;
    QPoint moveTo;
    bool release;
    bool fires;
  };
  // The press is at (10, 10). A move to (13, 7) is 3 pixels off on both axes and still counts as
  // still; (14, 10) is 4 off on one axis and ends the press. In the first row the move to the same
  // point comes at 699 ms, so the last millisecond alone makes it fire.
  const Case cases[] = {
      {"held still", 699, {10, 10}, false, true},
      {"wandering within the slop", 300, {13, 7}, false, true},
      {"moved away", 300, {14, 10}, false, false},
      {"released", 300, {10, 10}, true, false},
  };
  for (const Case& c : cases) {
    // The scripted time is declared first so that it is there before the press is armed and, as
    // locals are destroyed in reverse order, still there when the press goes.
    TScriptedTime time;
    TLongPress press;
    int fired = 0;
    press.Arm({10, 10}, [&] { ++fired; });
    time.Advance(c.advanceFirst);
    EXPECT_FALSE(press.IsLong()) << c.name;
    press.Moved(c.moveTo);
    if (c.release) press.Disarm();
    // Brings the total to exactly 700 ms in all the cases, whatever was advanced before the move.
    time.Advance(700 - c.advanceFirst);
    EXPECT_EQ(fired, c.fires ? 1 : 0) << c.name;
    EXPECT_EQ(press.IsLong(), c.fires) << c.name;
    // No timer may be left behind, whether the press fired, was moved away or was released.
    EXPECT_EQ(time.PendingTimers(), 0u) << c.name;
  }
}

TEST(LongPress, ANewPressStartsTheTimeAgain) {
  TScriptedTime time;
  TLongPress press;
  int fired = 0;
  press.Arm({0, 0}, [&] { ++fired; });
  time.Advance(500);
  // Arming again replaces the running time instead of adding a second one. At 1000 ms in all, the
  // first press would have been due for 300 ms, but only 500 ms have passed since the second.
  // Another 200 make 700, and the callback runs once.
  press.Arm({0, 0}, [&] { ++fired; });
  time.Advance(500);
  EXPECT_EQ(fired, 0);
  time.Advance(200);
  EXPECT_EQ(fired, 1);
}

// ---- the window ----------------------------------------------------------------

// Keeps every request it is handed; answers `answer` to key and mouse
// requests.
class TRecordingHost : public Utensa::IToolManagerOwner, public Fondix::IStdInterfaceImp {
 public:
  std::vector<std::vector<std::uint8_t>> requests;
  // 0 tells the window that the request was consumed; 1 leaves it to the window's own handling,
  // such as scrolling by a key.
  int answer = 1;

  std::vector<std::uint32_t> Kinds() const {
    std::vector<std::uint32_t> k;
    for (const auto& r : requests) k.push_back(At<std::uint32_t>(r, 4));
    return k;
  }
  // Kinds other than the paint surface's notices.
  std::vector<std::vector<std::uint8_t>> Input() const {
    // Returns copies of the whole records in the order they came. Paint notices are left out
    // because a repaint may add them between two inputs and would upset counts and positions.
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& r : requests)
      if (At<std::uint32_t>(r, 4) != kRequestPaintNotice) out.push_back(r);
    return out;
  }

  int CreateTools() override { return 0; }
  int DestroyTools() override { return 0; }
  int ActivateTool(const char16_t*, std::uint32_t) override { return 21; }
  int HandleInputEvent(Utensa::ToolRequestHeader* r) override {
    // The record is copied by the size in its own header, so requests of different lengths are
    // kept whole and stay readable after the caller's record is gone.
    const auto* p = reinterpret_cast<const std::uint8_t*>(r);
    requests.emplace_back(p, p + r->Size);
    // Notices get 1 whatever the test has set, so a test that consumes keys does not change how
    // the paint surface's notices are answered.
    return r->Kind == kRequestPaintNotice ? 1 : answer;
  }
  int OnToolReset(Utensa::IToolManager*, const Utensa::ToolResetRecord*) override { return 0; }
  int OnToolNotify(Utensa::IToolManager*, Utensa::ITool*,
                   const Utensa::ToolNotification*) override {
    return 0;
  }
  int OnDrawRequest(Utensa::IToolManager*, Utensa::ITool*,
                    const Utensa::ToolDrawRequest*) override {
    return 0;
  }
  int QueryView(Utensa::IToolManager*, Utensa::ITool*, Utensa::ToolViewQuery*) override {
    return 2;
  }
  int GetToolManager(Utensa::IToolManager** out) override {
    *out = nullptr;
    return 0;
  }
  int QueryOwnerFlag(std::uint32_t* out) override {
    if (out) *out = 1;
    return 0;
  }
};

class TInputForm : public imagewin_test::TGridTestForm {
 public:
  // With withHost off the window sees no host at all, while the recorder itself stays alive and
  // can still be checked for requests.
  Utensa::IToolManagerOwner* ImageToolHost() const override {
    return withHost ? host.get() : nullptr;
  }
  // The answer decides what becomes of a middle press: with true the press request is sent to the
  // host as well, with false it is not.
  bool ActivatePanTool(Qt::MouseButton, Qt::KeyboardModifiers, int, int) override {
    ++panCalls;
    return panAnswer;
  }
  void OnLongButtonPress(const Utensa::MouseToolRequest& press) override {
    // The request comes by reference, so its bytes are kept for comparison after the call.
    longPresses.push_back(Bytes(press));
  }
  void ResetFriendTools() override { ++friendResets; }

  TRecordingHost& Host() { return *host; }
  // The view of the coordinate table: a known scale and scroll positions.
  void SetView(double scale, int horizontal, int vertical) {
    // The checks make sure that scale and scroll positions were taken exactly as asked, because
    // the expected coordinates are computed from them. A failing ASSERT returns from SetView only,
    // not from the calling test.
    ASSERT_TRUE(SetZoomScale(false, scale, nullptr));
    PaintBox()->SetScrollPos(horizontal, vertical);
    ASSERT_EQ(PaintBox()->HorzPos(), horizontal);
    ASSERT_EQ(PaintBox()->VertPos(), vertical);
  }

  Fondix::StdRef<TRecordingHost> host = Fondix::StdRef<TRecordingHost>::Adopt(new TRecordingHost());
  bool withHost = true;
  bool panAnswer = true;
  int panCalls = 0;
  int friendResets = 0;
  std::vector<std::vector<std::uint8_t>> longPresses;
};

class ImageInputTest : public imagewin_test::ImageWindowTest {
 protected:
  void WithForm(const std::function<void(TInputForm&)>& body) {
    WithWindow<TInputForm>([] { return new TInputForm(); }, body);
  }
};

TEST_F(ImageInputTest, CoordinateChainFromClientToSpace) {
  struct Case {
    double scale;
    int h, v;
    QPoint client;
  };
  // Third row traced: client (300, 200) with scroll (2000, 2100) gives device 300 + 2000 - 2068 =
  // 232 and 200 + 2100 - 2068 = 232; at scale 2 that is drawing x 116 and y kRasterH - 116. In the
  // last row device y is 80 + 1950 - 2068 = -38, a point above the image, which is converted like
  // the others and not clamped.
  const Case cases[] = {
      {1.0, 2068, 2068, {0, 0}},   {1.0, 2068, 2068, {15, 7}},    {2.0, 2000, 2100, {300, 200}},
      {2.5, 3000, 2500, {1, 399}}, {0.25, 1900, 1950, {250, 80}},
  };
  WithForm([&](TInputForm& form) {
    for (const Case& c : cases) {
      form.SetView(c.scale, c.h, c.v);
      // Drops the requests of the previous row, so that exactly two remain and input[0] is this
      // row's press.
      form.Host().requests.clear();
      Press(form, c.client);
      Release(form, c.client);
      const auto input = form.Host().Input();
      ASSERT_EQ(input.size(), 2u);
      const auto& r = input[0];
      const int dx = c.client.x() + c.h - 2068, dy = c.client.y() + c.v - 2068;
      // Device y is top-down; the drawing's y is up from the image's bottom.
      const double wx = dx / c.scale, wy = kRasterH - dy / c.scale;
      EXPECT_EQ(At<std::int32_t>(r, 8), dx);
      EXPECT_EQ(At<std::int32_t>(r, 12), dy);
      EXPECT_DOUBLE_EQ(At<double>(r, 16), wx);
      EXPECT_DOUBLE_EQ(At<double>(r, 24), wy);
      // No roto-translation: space is the drawing point.
      EXPECT_DOUBLE_EQ(At<double>(r, 32), wx);
      EXPECT_DOUBLE_EQ(At<double>(r, 40), wy);
      // The window's own conversion must agree with the point sent in the request, so both are
      // held to the same expected values.
      T_POINT2D w{0, 0};
      form.ClientToWorld(c.client, &w);
      EXPECT_DOUBLE_EQ(w.x, wx);
      EXPECT_DOUBLE_EQ(w.y, wy);
    }
  });
}

TEST_F(ImageInputTest, ButtonsAndKindsOfAPressMoveReleaseAndDoubleClick) {
  WithForm([](TInputForm& form) {
    auto& host = form.Host();
    // The lambda returns by value, so the record is copied out of the temporary list that Input
    // makes and can be indexed safely after that list is gone.
    auto last = [&] { return host.Input().back(); };
    const QPoint p(120, 90);
    Press(form, p, Qt::RightButton, Qt::AltModifier);
    EXPECT_EQ(At<std::uint32_t>(last(), 4), 0u);
    EXPECT_EQ(At<std::uint32_t>(last(), 104), 3u);
    EXPECT_EQ(last()[109], 1);
    Move(form, p + QPoint(5, 0), Qt::RightButton);
    EXPECT_EQ(At<std::uint32_t>(last(), 4), 1u);
    EXPECT_EQ(At<std::uint32_t>(last(), 104), 3u);
    Release(form, p + QPoint(5, 0), Qt::RightButton);
    EXPECT_EQ(At<std::uint32_t>(last(), 4), 2u);
    // A release names the button that was let go, although it is no longer held; the move after
    // it, with nothing held, carries 0.
    EXPECT_EQ(At<std::uint32_t>(last(), 104), 3u);
    Move(form, p);
    EXPECT_EQ(At<std::uint32_t>(last(), 104), 0u);
    EXPECT_EQ(form.panCalls, 0);

    // A middle double click: one pan activation for the first press, none
    // for the second, which is a click request.
    host.requests.clear();
    Press(form, p, Qt::MiddleButton);
    Release(form, p, Qt::MiddleButton);
    Mouse(form, QEvent::MouseButtonDblClick, p, Qt::MiddleButton, Qt::MiddleButton);
    Release(form, p, Qt::MiddleButton);
    EXPECT_EQ(form.panCalls, 1);
    std::vector<std::uint32_t> kinds, buttons;
    for (const auto& r : host.Input()) {
      kinds.push_back(At<std::uint32_t>(r, 4));
      buttons.push_back(At<std::uint32_t>(r, 104));
    }
    // Press 0, release 2, double click 3, release 2. The second press of the pair arrives as a
    // double click, so it never reaches the pan activation, and panCalls stays at 1.
    EXPECT_EQ(kinds, (std::vector<std::uint32_t>{0, 2, 3, 2}));
    EXPECT_EQ(buttons, (std::vector<std::uint32_t>{2, 2, 2, 2}));

    // A window that does not take the pan sends nothing for the press.
    host.requests.clear();
    form.panAnswer = false;
    Press(form, p, Qt::MiddleButton);
    EXPECT_TRUE(host.Input().empty());
    EXPECT_EQ(form.panCalls, 2);
    Release(form, p, Qt::MiddleButton);
  });
}

TEST_F(ImageInputTest, RequestsCarryTheDocumentElevation) {
  WithForm([](TInputForm& form) {
    Press(form, {50, 50});
    // Before the document has the tag, the elevation is sent as 0.
    EXPECT_EQ(At<double>(form.Host().Input().back(), 48), 0.0);
    Release(form, {50, 50});
    Tabrex::TaggedValSetValue v{};
    v.Size = Tabrex::kTaggedValSetValueSize;
    v.Tag = kDocumentElevationTag;
    v.Value.F64 = 12.5;
    ASSERT_NE(form.DocumentSettings(), nullptr);
    ASSERT_EQ(form.DocumentSettings()->SetValue(&v), 0u);
    // The unary plus turns these captureless lambdas into plain function pointers. Without it they
    // would have three different types, and the braced list could not be looped over. Their order
    // matters too: the move and the release belong to the press before them.
    for (auto send : {+[](TInputForm& f) {
                        Press(f, {60, 50});
                      },
                      +[](TInputForm& f) {
                        Move(f, {61, 50}, Qt::LeftButton);
                      },
                      +[](TInputForm& f) {
                        Release(f, {61, 50});
                      }}) {
      // The value was set after the first press, so these requests show that the elevation is read
      // anew and not kept from an earlier one.
      send(form);
      EXPECT_EQ(At<double>(form.Host().Input().back(), 48), 12.5);
    }
  });
}

TEST_F(ImageInputTest, WithoutAToolHostNothingIsSentAndMovesStillTrack) {
  WithForm([](TInputForm& form) {
    form.withHost = false;
    Press(form, {50, 50});
    Move(form, {55, 50}, Qt::LeftButton);
    Release(form, {55, 50});
    // The list is not cleared beforehand, so this also requires that nothing was sent before the
    // host was taken away. Paint notices count here as well.
    EXPECT_TRUE(form.Host().requests.empty());
    // hasFocus needs an active top-level window, which a test run may not have. focusWidget names
    // the child that would get the focus and holds without activation, so either one will do.
    EXPECT_TRUE(form.PaintBox()->hasFocus() || form.focusWidget() == form.PaintBox());
  });
}

TEST_F(ImageInputTest, KeysGoToTheHostBetweenNotices) {
  WithForm([](TInputForm& form) {
    auto& host = form.Host();
    form.PaintBox()->setFocus();
    ASSERT_EQ(form.focusWidget(), form.PaintBox());
    const int h = form.PaintBox()->HorzPos();
    // Consumed: no scrolling by the key.
    host.answer = 0;
    Key(form, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(form.PaintBox()->HorzPos(), h);
    // One key gives three requests: a notice, the key itself, a notice. The closing notice comes
    // even though the host consumed the key.
    ASSERT_EQ(host.Kinds(), (std::vector<std::uint32_t>{5, 4, 5}));
    EXPECT_EQ(At<std::uint32_t>(host.requests[0], 8), kPaintNoticeBefore);
    EXPECT_EQ(At<std::uint32_t>(host.requests[1], 8), std::uint32_t(Qt::Key_Right));
    EXPECT_EQ(At<std::uint32_t>(host.requests[1], 24), 1u);
    EXPECT_EQ(At<std::uint32_t>(host.requests[2], 8), kPaintNoticeAfter);
    // Not consumed: the surface's own handling scrolls.
    host.answer = 1;
    Key(form, Qt::Key_Right);
    EXPECT_GT(form.PaintBox()->HorzPos(), h);
    // Backspace brings no notices.
    host.requests.clear();
    Key(form, Qt::Key_Backspace);
    EXPECT_EQ(host.Kinds(), (std::vector<std::uint32_t>{4}));
  });
}

TEST_F(ImageInputTest, APaintIsFramedByNotices) {
  WithForm([](TInputForm& form) {
    form.Host().requests.clear();
    QWidget* viewport = form.PaintBox()->viewport();
    QImage picture(viewport->size(), QImage::Format_RGB32);
    // render runs the paint at once into the picture, without waiting for the event loop or the
    // screen, so the two notices are already recorded when it returns.
    viewport->render(&picture);
    const auto& r = form.Host().requests;
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(At<std::uint32_t>(r[0], 0), 12u);
    EXPECT_EQ(At<std::uint32_t>(r[0], 8), kPaintNoticeBeforePaint);
    EXPECT_EQ(At<std::uint32_t>(r[1], 8), kPaintNoticeAfterPaint);
  });
}

TEST_F(ImageInputTest, SnapCommandsToggleTheButtonsAndResetTheFriendTools) {
  WithForm([](TInputForm& form) {
    auto states = [&] {
      // Fresh sets for each query, so that a command checked earlier cannot linger in the result.
      TFenzoCmdSet enabled, checked;
      form.UpdateSets(enabled, checked);
      EXPECT_TRUE(enabled.Contains(801));
      // Whether a mode can be used is the concrete window's rule.
      EXPECT_FALSE(enabled.Contains(827));
      std::vector<int> on;
      for (int id = 801; id <= 827; ++id)
        if (checked.Contains(id)) on.push_back(id);
      return on;
    };
    EXPECT_EQ(states(), std::vector<int>{801});
    EXPECT_TRUE(form.ProcessOnClick(814));
    EXPECT_TRUE(form.ProcessOnClick(823));
    EXPECT_TRUE(form.ProcessOnClick(826));
    // 826 released 823, since the two are ortho modes and exclude each other; 814 is not one of
    // them and stays.
    EXPECT_EQ(states(), (std::vector<int>{801, 814, 826}));
    EXPECT_TRUE(form.ProcessOnClick(801));
    EXPECT_EQ(states(), (std::vector<int>{814, 826}));
    EXPECT_TRUE(form.ProcessOnClick(802));
    // 801 was switched off two clicks earlier and 802 does not bring it back, so nothing at all is
    // checked.
    EXPECT_TRUE(states().empty());
    // One reset for each of the five clicks: 814, 823, 826, 801 and 802. Switching snap as a whole
    // and clearing the modes count just like a single mode.
    EXPECT_EQ(form.friendResets, 5);
    EXPECT_EQ(form.SnapButtons().Settings().Count, 0u);
  });
}

TEST_F(ImageInputTest, ALeftPressHeldStillFor700MsIsALongPress) {
  WithForm([](TInputForm& form) {
    // Has to exist before the press, so that the press is timed by the script and not by the real
    // clock.
    TScriptedTime time;
    const QPoint p(200, 150);
    Press(form, p);
    time.Advance(699);
    EXPECT_FALSE(form.IsLongButtonPress());
    EXPECT_TRUE(form.longPresses.empty());
    time.Advance(1);
    EXPECT_TRUE(form.IsLongButtonPress());
    ASSERT_EQ(form.longPresses.size(), 1u);
    // The press handed over is the one the host got.
    EXPECT_EQ(form.longPresses[0], form.Host().Input().front());
    Release(form, p);
    // The long state lasts only while the button is down; the release ends it.
    EXPECT_FALSE(form.IsLongButtonPress());

    // Moved away, released, a key, or another button: no long press.
    const std::function<void()> interruptions[] = {
        [&] { Move(form, p + QPoint(10, 0), Qt::LeftButton); },
        [&] { Release(form, p); },
        [&] {
          // The surface needs the focus for the key to reach it. Shift alone, a key that scrolls
          // nothing, is enough to end the waiting.
          form.PaintBox()->setFocus();
          Key(form, Qt::Key_Shift);
        },
        [&] { Press(form, p, Qt::RightButton); },
    };
    for (const auto& interrupt : interruptions) {
      form.longPresses.clear();
      Press(form, p);
      time.Advance(100);
      interrupt();
      // With the 100 ms before the interruption this makes 1100, well past 700, so a timer that
      // had survived would have fired by now.
      time.Advance(1000);
      EXPECT_TRUE(form.longPresses.empty());
      EXPECT_FALSE(form.IsLongButtonPress());
      // Both buttons are released whichever interruption ran, so that the next round starts with
      // none held.
      Release(form, p, Qt::RightButton);
      Release(form, p);
    }
  });
}

}  // namespace

namespace {

TEST_F(ImageInputTest, OnlyTheActiveWindowTakesTheFocusOnAMove) {
  WithForm([this](TInputForm& first) {
    auto* second = new TInputForm();
    second->Loaded();
    QMdiSubWindow* sub = second->AddToMdiArea();
    ASSERT_NE(sub, nullptr);
    sub->resize(320, 240);
    sub->show();
    QMdiArea* area = sub->mdiArea();
    // Focus needs an active top-level window.
    QApplication::setActiveWindow(sub->window());
    // The second window is made active and given the focus first, so that a focus wrongly taken by
    // a move over the first one would be seen.
    area->setActiveSubWindow(sub);
    second->PaintBox()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), second->PaintBox());
    // Over the inactive window: the focus stays.
    Move(first, {40, 40});
    EXPECT_EQ(QApplication::focusWidget(), second->PaintBox());
    // A press activates it and focuses its surface; then a move over the
    // other one, now inactive, leaves it so.
    Press(first, {40, 40});
    Release(first, {40, 40});
    EXPECT_EQ(area->activeSubWindow(), first.parentWidget());
    EXPECT_EQ(QApplication::focusWidget(), first.PaintBox());
    // The same check with the roles exchanged: the second window is now the inactive one.
    Move(*second, {20, 20});
    EXPECT_EQ(QApplication::focusWidget(), first.PaintBox());
    second->CloseNow();
  });
}

}  // namespace
