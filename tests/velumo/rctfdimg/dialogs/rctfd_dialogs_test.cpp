// The colour, hatch set-up, computed-measure and 3D parameters dialogs,
// driven through their real controls with scripted message boxes.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/pixara/roto_trans_imp.h"
#include "platform/trattex/hatch_registry.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/shell_fixture.h"
#include "velumo/imagewin/color_sel_dialog.h"
#include "velumo/imagewin/hatch_setup_dlg.h"
#include "velumo/qt_test_app.h"
#include "velumo/rctfdimg/rctfd_cmeasure_dlg.h"
#include "velumo/rctfdimg/zepn_dialog.h"
#include "velumolib/project/project_fixture.h"

// Checks what the dialogs write into the caller's record, what input they refuse and what a
// refusal leaves alone. A test typically fills a record, builds the dialog on a pointer to it,
// types into controls found by object name, presses OK, then compares the dialog's result, the
// collected box texts and the record. The base fixture replaces the message box handler, so a
// refusal does not wait for a person. The hatch and measure fixtures add a pattern registry and a
// project with one rectified image. Hatch choices live in the shared HatchSetupParams, so they
// outlast a dialog and have to be reset between tests.
VELUMO_QT_TEST_APP("velumo_rctfdimg_dialogs_tests")

namespace velumo {
namespace {

using VelumoLib::VelumoRctfdComputedMeasure;
using VelumoLib::testing::Item;

class RctfdDialogsTest : public testing::ShellTest {
 protected:
  // The base SetUp runs first and the messages are loaded before a test body starts. The case
  // tables call GetMsg inside the test bodies, so their expected texts are built between
  // InitLanguage here and FreeMsgSets in TearDown.
  void SetUp() override {
    ShellTest::SetUp();
    InitLanguage();
    // Install hands back the handler it replaces, which is kept for TearDown. The lambda captures
    // this fixture and appends to boxes, so it must not stay installed once the fixture is gone.
    // Since it appends, a test that loops over cases has to clear boxes before each one.
    previousBox_ = TMsgBox::Install([this](const QString& text, TMsgIcon, TMsgButtons) {
      boxes.push_back(text);
      return TMsgAnswer::kOk;
    });
  }
  void TearDown() override {
    TMsgBox::Install(std::move(previousBox_));
    FreeMsgSets();
  }

  // The lookup matches both the object name and the widget type, so a right name with the wrong W
  // finds nothing. W defaults to QLineEdit, which lets the edits be read without a template
  // argument. The check is an EXPECT because a fatal ASSERT cannot be used in a function that
  // returns a value.
  template <class W = QLineEdit>
  static W* Control(QWidget& dialog, const char* name) {
    auto* w = dialog.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static void SetText(QWidget& dialog, const char* name, const QString& text) {
    Control(dialog, name)->setText(text);
  }
  // Looking for the base class QAbstractButton lets one helper press push buttons, tool buttons,
  // radio buttons and check boxes. Qt's click() does nothing on a disabled button, so a test that
  // presses one sees no change rather than an error.
  static void Click(QWidget& dialog, const char* name) {
    Control<QAbstractButton>(dialog, name)->click();
  }

  std::vector<QString> boxes;

 private:
  TMsgBox::THandler previousBox_;
};

// ---- colour ----

struct ColorTyped {
  const char* text;
  std::uint32_t flags;
  bool accepted;
  std::uint32_t index;           // when accepted
  // A tag and not the text itself: the test turns it into a GetMsg call, and any tag other than
  // 17000 or 17004 selects m17008.
  const char* firstMessagePart;  // of the box when refused; null: no box
};

TEST_F(RctfdDialogsTest, ColourDialogReadsIndexesAndLetters) {
  // Numbers from 1 to 255 are taken, with blanks around them ignored, so 0 and 256 are the first
  // refused values on either side. A letter is read in either case but needs its own permission
  // flag: "B" with only by-layer allowed is refused with 17004, not with the number message 17008.
  const ColorTyped cases[] = {
      {"  12 ", 0, true, 12, nullptr},
      {"255", 0, true, 255, nullptr},
      {"0", 0, false, 0, "17008"},
      {"256", 0, false, 0, "17008"},
      {"300", 0, false, 0, "17008"},
      {"-5", 0, false, 0, "17008"},
      {"abc", 0, false, 0, "17008"},
      {"l", kColorSelByLayerAllowed, true, kColorByLayer, nullptr},
      {"l", 0, false, 0, "17000"},
      {" b", kColorSelByBlockAllowed, true, kColorByBlock, nullptr},
      {"B", kColorSelByLayerAllowed, false, 0, "17004"},
  };
  for (const ColorTyped& c : cases) {
    SCOPED_TRACE(c.text);
    boxes.clear();
    // The record starts at 40, which none of the typed texts names, so finding 40 after a refusal
    // shows that the typed text did not reach it.
    ColorSelRecord record{40, c.flags};
    TColorSelDialog dialog(nullptr, &record);
    dialog.show();
    SetText(dialog, "ColorEdit", QString::fromLatin1(c.text));
    Click(dialog, "OkButton");
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(record.Index, c.index);
      EXPECT_TRUE(boxes.empty());
    } else {
      // The record keeps the last valid colour.
      EXPECT_EQ(record.Index, 40u);
      ASSERT_EQ(boxes.size(), 1u);
      const QString expected = QString(c.firstMessagePart) == "17000"   ? GetMsg(msg::m17000)
                               : QString(c.firstMessagePart) == "17004" ? GetMsg(msg::m17004)
                                                                        : GetMsg(msg::m17008);
      // Only the start is compared, so the box may carry more text after the message.
      EXPECT_TRUE(boxes[0].startsWith(expected)) << boxes[0].toStdString();
    }
  }
}

// Blank text is a third outcome beside accepted and refused: no box appears and the dialog stays
// unaccepted, yet the caller's record is changed, because kColorSelNone is set in its flags and
// the colour panel is hidden.
TEST_F(RctfdDialogsTest, ColourDialogEmptyEditStaysOpenSilently) {
  ColorSelRecord record{5, 0};
  TColorSelDialog dialog(nullptr, &record);
  dialog.show();
  SetText(dialog, "ColorEdit", "   ");
  Click(dialog, "OkButton");
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(record.Flags & kColorSelNone);
  EXPECT_FALSE(Control<QFrame>(dialog, "SelColorPanel")->isVisible());
}

TEST_F(RctfdDialogsTest, ColourDialogShowsBlackAndWhiteForSeven) {
  ColorSelRecord record{7, kColorSelByLayerAllowed};
  TColorSelDialog dialog(nullptr, &record);
  // Qt reports a child as visible only while its window is shown. Without this call the check on
  // SelColorPanelBW would fail, and the one on SelColorPanel would pass for the wrong reason.
  dialog.show();
  EXPECT_EQ(Control(dialog, "ColorEdit")->text(), "7");
  EXPECT_TRUE(Control<QLabel>(dialog, "SelColorPanelBW")->isVisible());
  EXPECT_FALSE(Control<QFrame>(dialog, "SelColorPanel")->isVisible());
  EXPECT_TRUE(Control<QPushButton>(dialog, "ByLayerButton")->isEnabled());
  EXPECT_FALSE(Control<QPushButton>(dialog, "ByBlockButton")->isEnabled());
  // A swatch picks its colour; the logical buttons write their letter.
  auto* swatch = dialog.findChild<TColorSwatch*>("Swatch3");
  ASSERT_NE(swatch, nullptr);
  // The signal is raised directly, so this covers the dialog's response to a pick and not the
  // swatch's mouse handling.
  emit swatch->Picked(3);
  EXPECT_EQ(Control(dialog, "ColorEdit")->text(), "3");
  Click(dialog, "ByLayerButton");
  // OK has not been pressed: the logical button changes the caller's record at once.
  EXPECT_EQ(record.Index, kColorByLayer);
}

TEST(RctfdPaletteGeometry, CellsFillTwentyFourColumnsOfTen) {
  // A paint box whose shrunk width is 480: cells of 20 pixels from the
  // shrunk left edge.
  const QRect client(0, 0, 499, 130);
  const QRect first = PaletteCellRect(client, 10);
  EXPECT_EQ(first.left(), 10);
  EXPECT_EQ(first.width(), 20);
  EXPECT_EQ(PaletteCellRect(client, 249).left(), 10 + 23 * 20);
  // Each column holds ten consecutive indices: 10c + 10 and 10c + 11 at the
  // gap between the halves, 10c + 18 and 10c + 19 at the outer edges.
  for (std::uint32_t c = 0; c < 24; ++c) {
    // For c = 3 the base is 40. Index 48 lies above 40 and 49 lies below 41, so even indices climb
    // away from the gap and odd ones descend from it. The equal left edges of 40 and 49 show that
    // both halves share the column.
    const std::uint32_t base = 10 * c + 10;
    const QRect inner = PaletteCellRect(client, base), outer = PaletteCellRect(client, base + 8);
    EXPECT_EQ(inner.left(), PaletteCellRect(client, base + 9).left());
    EXPECT_GT(inner.top(), outer.top());
    EXPECT_LT(PaletteCellRect(client, base + 1).top(), PaletteCellRect(client, base + 9).top());
  }
  // Every cell answers its own index; the one-pixel gaps answer none.
  for (std::uint32_t i = 10; i <= 249; ++i)
    EXPECT_EQ(PaletteIndexAt(client, PaletteCellRect(client, i).topLeft()), i);
  // QRect::right() is left + width - 1, here 10 + 20 - 1 = 29. The 20-pixel cell therefore
  // includes its gap, and its last pixel column belongs to no colour. The answer 0 cannot be
  // mistaken for a cell, since the palette's indices start at 10.
  EXPECT_EQ(PaletteIndexAt(client, {first.right(), first.top()}), 0u);
  EXPECT_EQ(PaletteIndexAt(client, {2, 2}), 0u);
}

// ---- hatch set-up ----

class HatchSetupTest : public RctfdDialogsTest {
 protected:
  // HatchSetupParams is shared by the tests, so it is reset here and again in TearDown; otherwise
  // a pattern or mode left by one test would change what the next dialog opens with. BRICK is
  // registered before ANSI31 although "Aluminium" sorts before "Brick wall", so a list in
  // registration order would fail the sorting check.
  void SetUp() override {
    RctfdDialogsTest::SetUp();
    InitHatchSetupParams();
    registry_ = Fondix::StdRef<Trattex::IHatchRegistry>::Adopt(Trattex::AllocHatchRegistry());
    solid_ = Add(u"SOLID", u"Solid fill", 1, true);
    brick_ = Add(u"BRICK", u"Brick wall", 1, false);
    ansi_ = Add(u"ANSI31", u"Aluminium", 1, false);
    other_ = Add(u"GRASS", u"Grass", 2, false);
  }
  void TearDown() override {
    InitHatchSetupParams();
    RctfdDialogsTest::TearDown();
  }
  // Registers one pattern and returns the id the registry gave it. A solid pattern is one without
  // stroke lines; the others get a single line. The record is moved into the registry, so it
  // cannot be used after the call.
  std::uint32_t Add(const char16_t* name, const char16_t* description, std::int32_t category,
                    bool solid) {
    auto record = std::make_unique<Trattex::HatchPatternRecord>();
    const std::u16string cat = category == 1 ? u"Basics" : u"Nature";
    cat.copy(record->CategoryName, cat.size());
    record->CategoryNumber = category;
    record->Name = name;
    record->Description = description;
    if (!solid) record->Lines.push_back({45, 0, 0, 0, 3, {}});
    std::uint32_t id = 0;
    EXPECT_EQ(registry_->RegisterPattern(nullptr, std::move(record), &id), 0);
    return id;
  }
  static QListWidget* List(QWidget& d) { return Control<QListWidget>(d, "HatchesListBox"); }

  // The dialogs receive a raw pointer to this registry. They are locals of the test bodies and are
  // destroyed before the fixture, so the reference held here outlives them.
  Fondix::StdRef<Trattex::IHatchRegistry> registry_;
  std::uint32_t solid_ = 0, brick_ = 0, ansi_ = 0, other_ = 0;
};

TEST_F(HatchSetupTest, OpensOnTheRememberedChoicesWithSolidFirst) {
  HatchSetupParams.Pattern = 9999;  // unknown: the registry's default
  THatchSetupDlg dialog(nullptr, registry_.get());
  // The unknown id is replaced in the shared parameters by the constructor alone, before the
  // dialog is shown or accepted.
  EXPECT_EQ(HatchSetupParams.Pattern, registry_->GetDefaultPatternID());
  EXPECT_EQ(Control(dialog, "AngleEdit")->text(), "0");
  EXPECT_EQ(Control(dialog, "ScaleEdit")->text(), "1");
  EXPECT_TRUE(Control<QRadioButton>(dialog, "AssociativeRB")->isChecked());
  EXPECT_TRUE(Control<QToolButton>(dialog, "AlternateSpeedBtn")->isChecked());
  // Category 1 lists SOLID first, then the sorted descriptions.
  QListWidget* list = List(dialog);
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(0)->data(Qt::UserRole).toUInt(), solid_);
  EXPECT_EQ(list->item(1)->data(Qt::UserRole).toUInt(), ansi_);
  EXPECT_EQ(list->item(2)->data(Qt::UserRole).toUInt(), brick_);
  auto* categories = Control<QComboBox>(dialog, "CategoryComboBox");
  EXPECT_EQ(categories->count(), 2);
  // Another category lists no SOLID.
  categories->setCurrentIndex(categories->findData(2));
  // Changing a combo box from code does not raise Qt's activated signal, which is meant for a
  // user's choice, so the test raises it to have the list refilled. The row is found by the
  // category number in the item's data, not by its position.
  emit categories->activated(categories->currentIndex());
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->data(Qt::UserRole).toUInt(), other_);
}

struct HatchTyped {
  const char* angle;
  const char* scale;
  bool accepted;
  double radians;
  double scaleValue;
};

TEST_F(HatchSetupTest, OkReadsAngleAndScale) {
  const double pi = std::numbers::pi;
  // Whole turns are dropped and the sign is kept: 450 - 360 = 90 gives pi/2, and -450 + 360 = -90
  // gives -pi/2. A negative scale is accepted but zero is not, and "1,5" is refused because a
  // comma is no decimal separator here.
  const HatchTyped cases[] = {
      {"450", "1", true, pi / 2, 1},  {"-450", "2", true, -pi / 2, 2},
      {"30", "-2", true, pi / 6, -2}, {"abc", "1", false, 0, 0},
      {"10", "0", false, 0, 0},       {"10", "x", false, 0, 0},
      {"10", "1,5", false, 0, 0},
  };
  for (const HatchTyped& c : cases) {
    SCOPED_TRACE(std::string(c.angle) + " " + c.scale);
    InitHatchSetupParams();
    HatchSetupParams.Pattern = brick_;
    boxes.clear();
    THatchSetupDlg dialog(nullptr, registry_.get());
    dialog.show();
    SetText(dialog, "AngleEdit", c.angle);
    SetText(dialog, "ScaleEdit", c.scale);
    // These two clicks come before OK in the refused cases too. Mode 0 and Associative 1
    // afterwards show that the buttons do not write to the shared parameters until OK succeeds.
    Click(dialog, "XORSpeedBtn");
    Click(dialog, "NotAssociativeRB");
    Click(dialog, "OkButton");
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    if (c.accepted) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_NEAR(HatchSetupParams.Angle, c.radians, 1e-12);
      EXPECT_EQ(HatchSetupParams.Scale, c.scaleValue);
      EXPECT_EQ(HatchSetupParams.Pattern, brick_);
      EXPECT_EQ(HatchSetupParams.Mode, 1u);
      EXPECT_EQ(HatchSetupParams.Associative, 0u);
    } else {
      // A refusal names the field and changes nothing.
      ASSERT_EQ(boxes.size(), 1u);
      const bool angle = QString(c.angle) == "abc";
      EXPECT_EQ(boxes[0], angle ? GetMsg(msg::m17128) + GetMsg(msg::m17129)
                                : GetMsg(msg::m17130) + GetMsg(msg::m17131));
      EXPECT_EQ(HatchSetupParams.Angle, 0.0);
      EXPECT_EQ(HatchSetupParams.Scale, 1.0);
      EXPECT_EQ(HatchSetupParams.Associative, 1u);
      EXPECT_EQ(HatchSetupParams.Mode, 0u);
    }
  }
}

TEST_F(HatchSetupTest, AngleMenuNegatesAndFixedAssociativityStays) {
  // The fixed flag disables the associativity group but leaves the stored value alone, so the 0
  // set here must still be there after OK. Mode 4 is the one shown by ORSpeedBtn.
  HatchSetupParams.Associative = 0;
  HatchSetupParams.AssociativityFixed = 1;
  HatchSetupParams.Mode = 4;
  THatchSetupDlg dialog(nullptr, registry_.get());
  EXPECT_FALSE(Control<QGroupBox>(dialog, "AssociativeRG")->isEnabled());
  EXPECT_TRUE(Control<QToolButton>(dialog, "ORSpeedBtn")->isChecked());
  auto* menu = dialog.findChild<QMenu*>("AnglesPopupMenu");
  ASSERT_NE(menu, nullptr);
  QAction* negate = menu->actions().value(0);
  SetText(dialog, "AngleEdit", "30");
  negate->trigger();
  EXPECT_EQ(Control(dialog, "AngleEdit")->text(), "-30");
  // Text that is not a number counts as zero when negated, and is written back as "0" with no
  // minus sign.
  SetText(dialog, "AngleEdit", "abc");
  negate->trigger();
  EXPECT_EQ(Control(dialog, "AngleEdit")->text(), "0");
  menu->actions().value(4)->trigger();  // after "+ / -" and the separator: 0, 15, 30
  EXPECT_EQ(Control(dialog, "AngleEdit")->text(), "30");
  Click(dialog, "OkButton");
  EXPECT_EQ(HatchSetupParams.Associative, 0u);
  EXPECT_EQ(HatchSetupParams.Mode, 4u);
}

TEST_F(HatchSetupTest, CancelKeepsTheRecordButTheCompactView) {
  HatchSetupParams.Pattern = ansi_;
  THatchSetupDlg dialog(nullptr, registry_.get());
  dialog.show();
  QListWidget* list = List(dialog);
  // Row 2 is BRICK, since the list runs SOLID, ANSI31, BRICK. It differs from the remembered
  // ANSI31, so the check after Cancel can tell a kept pattern from a written one.
  list->setCurrentRow(2);
  Click(dialog, "CompactViewCB");
  // The compact view keeps the chosen pattern.
  EXPECT_EQ(list->currentRow(), 2);
  EXPECT_EQ(list->viewMode(), QListView::IconMode);
  SetText(dialog, "AngleEdit", "45");
  Click(dialog, "CancelButton");
  EXPECT_EQ(HatchSetupParams.Pattern, ansi_);
  EXPECT_EQ(HatchSetupParams.Angle, 0.0);
  EXPECT_EQ(HatchSetupParams.CompactView, 1u);
}

TEST(RctfdHatchFillModes, ChoicesSkipModeOne) {
  const std::uint32_t modes[] = {0, 2, 3, 4, 5, 6};
  // Both directions are checked, so the two functions must stay inverses: choice 1 gives mode 2,
  // and mode 2 gives choice 1 again. Mode 1 has no choice and 7 lies past the end, so both answer
  // -1.
  for (std::uint32_t choice = 0; choice < 6; ++choice) {
    EXPECT_EQ(HatchFillModeOfChoice(choice), modes[choice]);
    EXPECT_EQ(HatchChoiceOfFillMode(modes[choice]), int(choice));
  }
  EXPECT_EQ(HatchChoiceOfFillMode(1), -1);
  EXPECT_EQ(HatchChoiceOfFillMode(7), -1);
}

// ---- computed measure ----

class CMeasureDialogTest : public RctfdDialogsTest {
 protected:
  // Builds the chain the dialog needs: a project, a source image in it, a rectified image computed
  // from that, and two measures. WALL is there to occupy a code; DOOR is the measure being edited.
  void SetUp() override {
    RctfdDialogsTest::SetUp();
    const RXL_IMGINFO info = VelumoLib::testing::ImgInfo(u"photo.jpg");
    std::uint32_t src = 0, cmp = 0;
    ASSERT_EQ(project_->AddSourceImage(&info, &src), 0u);
    src_ = VelumoLib::testing::Src(project_.get(), src);
    ASSERT_EQ(src_->AddComputedImage(VelumoLib::kCompKindRect, &info, &cmp), 0u);
    rect_ = VelumoLib::testing::Rect(src_.get(), cmp);
    ASSERT_NE(rect_.get(), nullptr);
    other_ = AddMeasure(u"WALL", {0, 0}, {10, 0});
    own_ = AddMeasure(u"DOOR", {0, 0}, {3, 4});
  }
  VelumoRctfdComputedMeasure AddMeasure(const char16_t* code, Kartex::T_POINT2D a,
                                        Kartex::T_POINT2D b) {
    auto m = Item<VelumoRctfdComputedMeasure>(code);
    m.P1 = a;
    m.P2 = b;
    // The points lie 10 apart for WALL and 5 apart for DOOR, so 99 matches neither, and a
    // recomputed length can be told from the stored one.
    m.Length = 99;
    std::uint32_t index = 0;
    EXPECT_EQ(rect_->AddComputedMeasure(&m, &index), 0u);
    return m;
  }

  // Members are destroyed in reverse order, so the image references declared below are released
  // before the project.
  VelumoLib::testing::ProjectRef project_ = VelumoLib::testing::MakeProject();
  VelumoLib::testing::SrcRef src_;
  VelumoLib::testing::RectRef rect_;
  VelumoRctfdComputedMeasure other_{}, own_{};
};

TEST_F(CMeasureDialogTest, RefusesEmptyAndTakenCodesAndBadNumbers) {
  struct Case {
    const char* field;
    const char* text;
    QString box;
  };
  // "wall" collides with WALL, so codes are compared without regard to case. A coordinate must
  // begin with a number: "x1" and a lone "-" are refused, as is an empty field. Each row spoils
  // one field and expects exactly one box naming it.
  const Case cases[] = {
      {"CodeEdit", "   ", GetMsg(msg::m5113) + "\n" + GetMsg(msg::m5114)},
      {"CodeEdit", "wall", GetMsg(msg::m5115) + "\n" + GetMsg(msg::m5114)},
      {"P1_U_Edit", "abc", GetMsg(msg::m5116) + "\n" + GetMsg(msg::m5117)},
      {"P1_V_Edit", "", GetMsg(msg::m5118) + "\n" + GetMsg(msg::m5117)},
      {"P2_U_Edit", "x1", GetMsg(msg::m5119) + "\n" + GetMsg(msg::m5117)},
      {"P2_V_Edit", "-", GetMsg(msg::m5120) + "\n" + GetMsg(msg::m5117)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " '" + c.text + "'");
    boxes.clear();
    VelumoRctfdComputedMeasure record = own_;
    TRctfdCMeasureEditDlg dialog(nullptr, rect_.get(), &record);
    dialog.show();
    SetText(dialog, c.field, c.text);
    Click(dialog, "OkBtn");
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], c.box);
    EXPECT_EQ(double{record.Length}, double{own_.Length});
  }
  // A code of blanks gives the stored code back.
  VelumoRctfdComputedMeasure record = own_;
  TRctfdCMeasureEditDlg dialog(nullptr, rect_.get(), &record);
  dialog.show();
  SetText(dialog, "CodeEdit", "  ");
  Click(dialog, "OkBtn");
  EXPECT_EQ(Control(dialog, "CodeEdit")->text(), "DOOR");
}

TEST_F(CMeasureDialogTest, OkKeepsOwnCodeReadsLeadingNumbersAndRecomputesTheLength) {
  VelumoRctfdComputedMeasure record = own_;
  TRctfdCMeasureEditDlg dialog(nullptr, rect_.get(), &record);
  dialog.show();
  EXPECT_EQ(Control(dialog, "P2_V_Edit")->text(), "4.000000");
  EXPECT_EQ(Control<QLabel>(dialog, "LengthLabel")->text(), "99.0000");
  // "door" matches the measure's own code in another case, which is not a collision. "6abc" is
  // read as 6 and " 8" as 8, so with P1 at (0, 0) the new length is the root of 36 + 64, which is
  // 10.
  SetText(dialog, "CodeEdit", "door");
  SetText(dialog, "P2_U_Edit", "6abc");
  SetText(dialog, "P2_V_Edit", " 8");
  Click(dialog, "OkBtn");
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(record.P2.x, 6.0);
  EXPECT_EQ(record.P2.y, 8.0);
  // The stored length belongs to the new end points.
  EXPECT_DOUBLE_EQ(record.Length, 10.0);
  EXPECT_EQ(record.Flags & 1u, 0u);
}

TEST_F(CMeasureDialogTest, RecalculateUsesTheStoredPointsAndTheGeoreference) {
  VelumoRctfdComputedMeasure record = own_;
  TRctfdCMeasureEditDlg dialog(nullptr, rect_.get(), &record);
  dialog.show();
  // The typed 600 is not used by the recalculation: the record still holds (0, 0) and (3, 4),
  // hence 5. Setting a georeference on the image then changes the second label from m600 to m603
  // and sets bit 0 of the record's flags.
  SetText(dialog, "P2_U_Edit", "600");
  Click(dialog, "ReCalcButton");
  EXPECT_EQ(Control<QLabel>(dialog, "LengthLabel")->text(), "5.0000");
  EXPECT_EQ(Control<QLabel>(dialog, "LengthLabel2")->text(), "[" + GetMsg(msg::m600) + "]");
  auto rt = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(new Pixara::IGfxRotoTransImp());
  ASSERT_EQ(rect_->SetRotoTrans(rt.get()), 0u);
  Click(dialog, "ReCalcButton");
  EXPECT_EQ(record.Flags & 1u, 1u);
  EXPECT_EQ(Control<QLabel>(dialog, "LengthLabel2")->text(), "[" + GetMsg(msg::m603) + "]");
}

// ---- 3D parameters ----

TEST_F(RctfdDialogsTest, ZEPNWithNothingSelectedChangesOnlyTheDefaults) {
  ZEPNParms parms{kZEPNNothingSelected, 1.5, 2, 0, 0, 0, 0};
  TZEPNDialog dialog(nullptr, &parms);
  dialog.show();
  EXPECT_EQ(Control(dialog, "ZDefEdit")->text(), "1.5000");
  // A stored sign of 0 or less shows negative.
  EXPECT_EQ(Control<QComboBox>(dialog, "PNDefCB")->currentIndex(), 1);
  // With no selection, the fields for selected items and the buttons that copy defaults into them
  // are disabled. OK can then change only the defaults, and none of the apply flags is set.
  for (const char* name : {"ZSelEdit", "ESelEdit", "PNSelCB", "PutDefZBtn", "PutDefPNBtn"})
    EXPECT_FALSE(Control<QWidget>(dialog, name)->isEnabled()) << name;
  SetText(dialog, "ZDefEdit", " 3.25 ");
  Control<QComboBox>(dialog, "PNDefCB")->setCurrentIndex(0);
  Click(dialog, "OkButton");
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(parms.DefaultZ, 3.25);
  EXPECT_EQ(parms.DefaultSign, 1);
  EXPECT_EQ(parms.Flags & (kZEPNApplyZ | kZEPNApplyElevation | kZEPNApplySign), 0);
}

TEST_F(RctfdDialogsTest, ZEPNReadsTheSelectionsValues) {
  struct Case {
    const char* z;
    const char* e;
    int sign;
    std::uint8_t flags;
    double zValue;
  };
  // A flag is set only for a field that was filled in. An empty edit means no change, and so does
  // index 2 of the sign box, which is where it starts; index 0 stores 1 and index 1 stores -1. A
  // leading "@" makes Z progressive, so "@0.5" stores 0.5 and adds kZEPNProgressiveZ.
  const Case cases[] = {
      {"2.5", "", 2, kZEPNApplyZ, 2.5},
      {"@0.5", "3", 1, kZEPNApplyZ | kZEPNProgressiveZ | kZEPNApplyElevation | kZEPNApplySign, 0.5},
      {"", "", 0, kZEPNApplySign, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    ZEPNParms parms{0, 0, 0, 1, 0, 0, 0};
    TZEPNDialog dialog(nullptr, &parms);
    dialog.show();
    EXPECT_EQ(Control<QComboBox>(dialog, "PNSelCB")->currentIndex(), 2);
    SetText(dialog, "ZSelEdit", c.z);
    SetText(dialog, "ESelEdit", c.e);
    Control<QComboBox>(dialog, "PNSelCB")->setCurrentIndex(c.sign);
    Click(dialog, "OkButton");
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(parms.Flags, c.flags);
    if (c.flags & kZEPNApplyZ) {
      EXPECT_EQ(parms.SelectionZ, c.zValue);
    }
    if (c.flags & kZEPNApplySign) {
      EXPECT_EQ(parms.SelectionSign, c.sign == 0 ? 1 : -1);
    }
  }
}

TEST_F(RctfdDialogsTest, ZEPNRefusesLettersAndChangesNothing) {
  struct Case {
    const char* field;
    QString box;
  };
  const Case cases[] = {
      {"ZDefEdit", GetMsg(msg::m17373) + GetMsg(msg::m17374)},
      {"EDefEdit", GetMsg(msg::m17375) + GetMsg(msg::m17376)},
      {"ZSelEdit", GetMsg(msg::m17377) + GetMsg(msg::m17378)},
      {"ESelEdit", GetMsg(msg::m17379) + GetMsg(msg::m17380)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    boxes.clear();
    ZEPNParms parms{0, 1, 2, 1, 0, 0, 0};
    const ZEPNParms before = parms;
    TZEPNDialog dialog(nullptr, &parms);
    dialog.show();
    // A valid progressive Z is typed first. In the rows that spoil another field it would set
    // flags by itself, so unchanged flags show that nothing is written until every field has been
    // read. In the ZSelEdit row "abc" replaces it.
    SetText(dialog, "ZSelEdit", "@1");
    SetText(dialog, c.field, "abc");
    Click(dialog, "OkButton");
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], c.box);
    EXPECT_EQ(parms.Flags, before.Flags);
    EXPECT_EQ(parms.DefaultZ, before.DefaultZ);
    EXPECT_EQ(parms.DefaultElevation, before.DefaultElevation);
    // A plain number after the refusal: no progressive Z.
    SetText(dialog, c.field, "4");
    SetText(dialog, "ZSelEdit", "4");
    // The same dialog is used again after its refusal, so this also checks that the "@" read in
    // the first attempt is not remembered.
    Click(dialog, "OkButton");
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(parms.Flags & kZEPNProgressiveZ, 0);
  }
}

}  // namespace
}  // namespace velumo

namespace velumo {
namespace {

// Pictures of the dialogs for a person to look at, in the working folder.
TEST_F(HatchSetupTest, DialogPicturesAreWritten) {
  // The checks cover only that each picture could be saved, not how it looks. The file names are
  // fixed and relative, so a new run in the same folder overwrites the earlier pictures.
  HatchSetupParams.Pattern = brick_;
  THatchSetupDlg hatch(nullptr, registry_.get());
  hatch.show();
  EXPECT_TRUE(hatch.grab().save("rctfd_dialog_hatch_setup.png"));
  ColorSelRecord record{30, kColorSelByLayerAllowed};
  TColorSelDialog colour(nullptr, &record);
  colour.show();
  EXPECT_TRUE(colour.grab().save("rctfd_dialog_colour.png"));
  ZEPNParms parms{0, 0, 0, 1, 0, 0, 0};
  TZEPNDialog zepn(nullptr, &parms);
  zepn.show();
  EXPECT_TRUE(zepn.grab().save("rctfd_dialog_zepn.png"));
}

}  // namespace
}  // namespace velumo
