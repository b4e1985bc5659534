// The plumb-line, control-point and point-distance dialogs, driven through
// their real controls with scripted message boxes and modal runs.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QWindow>
#include <cmath>
#include <numbers>
#include <vector>

#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/shell_fixture.h"
#include "velumo/qt_test_app.h"
#include "velumo/srcimg/cadente_edit_dlg.h"
#include "velumo/srcimg/calc_pt_dst_dlg.h"
#include "velumo/srcimg/gcpoint_edit_dlg.h"
#include "velumolib/project/project_fixture.h"

// The tests hand a dialog a pointer to a record or a distance, work its controls by object name
// and read that same variable back. An accepted OK is judged by what was written, a refused one by
// the message box it raised. The fixture supplies one project with one source image, in which the
// dialogs look up other lines and points, and swaps in a message-box handler that records the text
// and answers at once. Table rows each build their own record and dialog, so no row inherits edits
// from the one before. Modal dialogs opened from a dialog go through a second hook, which a test
// installs and the fixture clears.
VELUMO_QT_TEST_APP("velumo_srcimg_dialogs_tests")

namespace velumo {
namespace {

using VelumoLib::VelumoSrcCadente;
using VelumoLib::VelumoSrcGCPoint;
using VelumoLib::testing::Item;

class ObjectDialogsTest : public testing::ShellTest {
 protected:
  // If adding the image fails, the ASSERT leaves before src_ is set. GoogleTest then skips the
  // test body but still runs TearDown, so the handler installed here is put back in that case too.
  void SetUp() override {
    ShellTest::SetUp();
    InitLanguage();
    // The lambda writes into this fixture, so it must not stay installed after the fixture is
    // gone. The handler it replaces is kept for that.
    previousBox_ = TMsgBox::Install([this](const QString& text, TMsgIcon, TMsgButtons) {
      boxes.push_back(text);
      return TMsgAnswer::kOk;
    });
    const RXL_IMGINFO info = VelumoLib::testing::ImgInfo(u"photo.jpg");
    uint32_t id = 0;
    ASSERT_EQ(project_->AddSourceImage(&info, &id), 0u);
    src_ = VelumoLib::testing::Src(project_.get(), id);
  }
  // Passing null drops a runner that a test installed. Such runners capture the test's locals by
  // reference and would dangle after it.
  void TearDown() override {
    TDialogRunner::Install(nullptr);
    TMsgBox::Install(std::move(previousBox_));
    FreeMsgSets();
  }

  // The returned ID lets a test build a record that stands for this stored line, so the dialog can
  // tell the line itself from another one with the same code.
  uint32_t AddCadente(const char16_t* code) {
    auto c = Item<VelumoSrcCadente>(code);
    c.P2 = {10, 20};
    uint32_t index = 0;
    EXPECT_EQ(src_->AddCadente(&c, &index), 0u);
    return c.ID;
  }
  // Flag bits as the tests use them: 4 marks a point not placed in the photograph yet, 2 goes with
  // DontTxToRImgCB, 1 with DontUseInCalcCB, and 8 has to survive an edit. A test that needs a
  // weight other than 0.4 sets it on the returned record.
  VelumoSrcGCPoint AddGCPoint(const char16_t* code, double x, double y, double z, uint8_t flags) {
    auto p = Item<VelumoSrcGCPoint>(code);
    p.X = x;
    p.Y = y;
    p.Z = z;
    p.Weight = 0.4;
    p.Flags = flags;
    uint32_t index = 0;
    EXPECT_EQ(src_->AddGCPoint(&p, &index), 0u);
    return p;
  }

  // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. The type
  // defaults to a line edit, so other controls must name theirs; a right name with a wrong type
  // counts as not found.
  template <class W = QLineEdit>
  static W* Control(QWidget& dialog, const char* name) {
    auto* w = dialog.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // setText works on a disabled field too, so a test can leave junk in a field that the chosen
  // kind does not use.
  static void SetText(QWidget& dialog, const char* name, const QString& text) {
    Control(dialog, name)->setText(text);
  }
  // click() runs the connected slots before it returns, so the dialog's result can be read on the
  // next line. It toggles a check box and does nothing on a disabled button.
  static void Click(QWidget& dialog, const char* name) {
    Control<QAbstractButton>(dialog, name)->click();
  }

  // Texts of the boxes raised so far, in order. Tests that count boxes per table row clear it
  // first.
  std::vector<QString> boxes;
  VelumoLib::testing::ProjectRef project_ = VelumoLib::testing::MakeProject();
  // Declared after project_, so it is released before the project it came from.
  VelumoLib::testing::SrcRef src_;

 private:
  TMsgBox::THandler previousBox_;
};

// ---- plumb line ----

struct KindShown {
  // Bit 1 means the angle is unspecified, bit 2 that the length is ignored.
  uint8_t flags;
  double angle;
  const char* checked;
  // In degrees with two decimals, while the record holds radians; empty for vertical and
  // horizontal.
  const char* angleText;
  bool angleEnabled;
};

TEST_F(ObjectDialogsTest, PlumbLineShowsKindLengthAndWeight) {
  // Bit 1 wins over the angle: 0.5 rad is still shown, as 28.65 degrees, but cannot be edited.
  // 0.00005 rad is close enough to zero to count as vertical. Only the general kind opens the
  // field.
  const KindShown cases[] = {
      {1, 0.5, "KindIgnoreAngleRB", "28.65", false},
      {0, 0.00005, "KindVertRB", "", false},
      {0, std::numbers::pi / 2, "KindHorzRB", "", false},
      {2, -0.25, "KindGenRB", "-14.32", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.checked);
    auto record = Item<VelumoSrcCadente>(u"C1");
    record.Flags = c.flags;
    record.Angle = c.angle;
    record.Length = 2.5;
    // 0.295 lies between two steps of the bar, which shows 29, so the bar cannot hold every weight
    // a record may have.
    record.Weight = 0.295;
    TCadenteEditDlg dialog(nullptr, src_.get(), &record);
    dialog.show();
    EXPECT_TRUE(Control<QRadioButton>(dialog, c.checked)->isChecked());
    EXPECT_EQ(Control(dialog, "AngleEdit")->text(), QString::fromLatin1(c.angleText));
    EXPECT_EQ(Control(dialog, "AngleEdit")->isEnabled(), c.angleEnabled);
    // An ignored length keeps its text, 2.500000 in the last row too; only the distance button
    // goes off with it.
    const bool lengthUsed = !(c.flags & 2);
    EXPECT_EQ(Control<QRadioButton>(dialog, "LengthUseRB")->isChecked(), lengthUsed);
    EXPECT_EQ(Control(dialog, "LengthEdit")->text(), QStringLiteral("2.500000"));
    EXPECT_EQ(Control<QPushButton>(dialog, "Dist2PButton")->isEnabled(), lengthUsed);
    EXPECT_EQ(Control<QSlider>(dialog, "WeightTrackBar")->value(), 29);
    EXPECT_EQ(Control<QLabel>(dialog, "WeightLabel")->text(), GetMsg(msg::m1315) + "29");
    EXPECT_EQ(dialog.windowTitle(), GetMsg(msg::m1300));
  }
}

// The weight bar has its 100 at the top: a click on the bar above its
// handle, sent to the dialog's window, makes the weight heavier, one below
// it lighter.
TEST_F(ObjectDialogsTest, PlumbLineWeightBarHasItsHundredAtTheTop) {
  for (const bool above : {true, false}) {
    auto record = Item<VelumoSrcCadente>(u"C1");
    record.Weight = 0.5;
    TCadenteEditDlg dialog(nullptr, src_.get(), &record);
    dialog.show();
    // The native window exists only once the dialog has been shown.
    ASSERT_NE(dialog.windowHandle(), nullptr);
    auto* bar = Control<QSlider>(dialog, "WeightTrackBar");
    ASSERT_EQ(bar->value(), 50);
    // The event goes to the window, so the point is given in the dialog's coordinates: 2 pixels
    // below the bar's top edge, or just above its bottom edge.
    const QPointF at = bar->mapTo(&dialog, QPoint(bar->width() / 2, above ? 2 : bar->height() - 3));
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent click(type, at, dialog.mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        Qt::NoModifier);
      // Sent to the window and not to the slider, so that Qt finds the widget under the point
      // itself. A control lying over the bar would take the click and fail the test.
      QApplication::sendEvent(dialog.windowHandle(), &click);
    }
    if (above)
      EXPECT_GT(bar->value(), 50);
    else
      EXPECT_LT(bar->value(), 50);
  }
}

TEST_F(ObjectDialogsTest, PlumbLineCoordinatesShowWhole) {
  // Coordinates of a large photograph, with their six decimals.
  auto record = Item<VelumoSrcCadente>(u"C1");
  record.P1 = {6943.279163, 4799.5};
  // With six decimals the first value reads -1203.250000, twelve characters, one more than
  // 6943.279163.
  record.P2 = {-1203.25, 3279.163004};
  TCadenteEditDlg dialog(nullptr, src_.get(), &record);
  dialog.show();
  for (const char* name : {"P1_U_Edit", "P1_V_Edit", "P2_U_Edit", "P2_V_Edit"}) {
    QLineEdit* edit = Control(dialog, name);
    const int text = edit->fontMetrics().horizontalAdvance(edit->text());
    // The frame and the field's margins take a few pixels on each side.
    EXPECT_GE(edit->width(), text + 8) << name << " " << edit->text().toStdString();
    // A line edit scrolls to keep its cursor visible. With the cursor at the end, a text wider
    // than the field would show its tail and hide the leading digits.
    EXPECT_EQ(edit->cursorPosition(), 0) << name;
  }
  EXPECT_EQ(Control(dialog, "P1_U_Edit")->text(), "6943.279163");
}

// The text under the real length wraps over as many rows as it needs: at
// its width it is shown whole, inside its group, and the dialog fits a
// 1920 x 1080 screen.
TEST_F(ObjectDialogsTest, PlumbLineLengthTextShowsWhole) {
  {
    auto record = Item<VelumoSrcCadente>(u"C1");
    TCadenteEditDlg dialog(nullptr, src_.get(), &record);
    dialog.show();
    // Lets pending layout work finish before sizes are read.
    QApplication::processEvents();
    auto* info = Control<QLabel>(dialog, "LengthInfoLabel");
    auto* group = Control<QWidget>(dialog, "LengthGroupBox");
    EXPECT_EQ(info->text(), GetMsg(msg::m1320));
    // heightForWidth gives the height the wrapped text needs at the label's present width; a lower
    // label would cut off its last rows.
    EXPECT_GE(info->height(), info->heightForWidth(info->width()));
    // Keeps a very narrow, tall column of text from passing the height check.
    EXPECT_GE(info->width(), 100);
    const QRect inGroup(info->mapTo(group, QPoint(0, 0)), info->size());
    EXPECT_TRUE(group->contentsRect().contains(inGroup));
    EXPECT_LE(dialog.height(), 1080);
    EXPECT_LE(dialog.width(), 1920);
  }
}

struct PlumbLineInput {
  const char* name;
  const char* kind;
  const char* angle;
  const char* lengthRB;
  const char* length;
  bool accepted;
  // Radians. The stored values are compared only in accepted rows.
  double storedAngle;
  double storedLength;
};

TEST_F(ObjectDialogsTest, PlumbLineValidatesAngleAndLength) {
  constexpr double kDeg = std::numbers::pi / 180;
  // The limits are inclusive: 90 and -90 degrees pass, 90.01 does not; length 0.001 passes, 0.0009
  // does not. Text in an unused field is not checked, so "no number" passes with the length
  // ignored and 7 stays. "nan" needs its own row because it parses as a number, and comparing it
  // with a limit is false either way.
  const PlumbLineInput cases[] = {
      {"general 90", "KindGenRB", "90", "LengthIgnoreRB", "no number", true, 90 * kDeg, 7},
      {"general -90", "KindGenRB", " -90 ", "LengthUseRB", "0.001", true, -90 * kDeg, 0.001},
      {"general 90.01", "KindGenRB", "90.01", "LengthIgnoreRB", "", false, 0.3, 7},
      {"general text", "KindGenRB", "abc", "LengthIgnoreRB", "", false, 0.3, 7},
      {"general nan", "KindGenRB", "nan", "LengthIgnoreRB", "", false, 0.3, 7},
      {"vertical", "KindVertRB", "junk", "LengthUseRB", "12.5", true, 0, 12.5},
      {"horizontal", "KindHorzRB", "", "LengthUseRB", "3", true, std::numbers::pi / 2, 3},
      {"unspecified keeps angle", "KindIgnoreAngleRB", "", "LengthIgnoreRB", "", true, 0.3, 7},
      {"length too small", "KindVertRB", "", "LengthUseRB", "0.0009", false, 0, 7},
      {"length with comma", "KindVertRB", "", "LengthUseRB", "1,5", false, 0, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    auto record = Item<VelumoSrcCadente>(u"C1");
    // 0.3 and 7 differ from what the fields enter, so a value that had to be left alone can be
    // recognised.
    record.Angle = 0.3;
    record.Length = 7;
    record.Weight = 0.295;
    TCadenteEditDlg dialog(nullptr, src_.get(), &record);
    dialog.show();
    // Each kind is chosen before its field is filled, so the typed text is what OK sees, whatever
    // the choice does to the field.
    Click(dialog, c.kind);
    SetText(dialog, "AngleEdit", QString::fromLatin1(c.angle));
    Click(dialog, c.lengthRB);
    SetText(dialog, "LengthEdit", QString::fromLatin1(c.length));
    Click(dialog, "OkBtn");
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(boxes.size(), c.accepted ? 0u : 1u);
    if (!c.accepted) continue;
    EXPECT_NEAR(record.Angle, c.storedAngle, 1e-12);
    EXPECT_DOUBLE_EQ(record.Length, c.storedLength);
    EXPECT_EQ(record.Flags & 1, std::string(c.kind) == "KindIgnoreAngleRB" ? 1 : 0);
    EXPECT_EQ(record.Flags & 2, std::string(c.lengthRB) == "LengthIgnoreRB" ? 2 : 0);
    // The bar was not moved: the weight stays as it was.
    EXPECT_DOUBLE_EQ(record.Weight, 0.295);
  }
}

TEST_F(ObjectDialogsTest, PlumbLineCodeIsTrimmedAndUniqueWithoutRegardToCase) {
  const uint32_t own = AddCadente(u"North");
  AddCadente(u"South");
  struct {
    const char* typed;
    bool accepted;
    const char16_t* stored;
  } cases[] = {
      {"  North  ", true, u"North"}, {"NEW1", true, u"NEW1"},  {"south", false, u"North"},
      {"SOUTH", false, u"North"},    {"   ", false, u"North"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    boxes.clear();
    // The record carries the ID of the stored North, so keeping its own code is no duplicate,
    // while South clashes in either case.
    auto record = Item<VelumoSrcCadente>(u"North", own);
    record.Length = 1;
    TCadenteEditDlg dialog(nullptr, src_.get(), &record);
    dialog.show();
    SetText(dialog, "CodeEdit", QString::fromLatin1(c.typed));
    Click(dialog, "OkBtn");
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(VelumoLib::testing::CodeOf(record), std::u16string(c.stored));
    if (!c.accepted) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_TRUE(boxes[0].endsWith(GetMsg(msg::m1332)));
      // This matters for the blank entry: the field held only spaces, so the dialog must have put
      // a code back after refusing it.
      EXPECT_EQ(Control(dialog, "CodeEdit")->text().trimmed().isEmpty(), false);
    }
  }
}

TEST_F(ObjectDialogsTest, PlumbLineCodeLongerThanTheFieldIsCutAtItsEnd) {
  auto record = Item<VelumoSrcCadente>(u"C");
  record.Length = 1;
  TCadenteEditDlg dialog(nullptr, src_.get(), &record);
  dialog.show();
  // Must be longer than the code field, or nothing would be cut.
  SetText(dialog, "CodeEdit", QString(100, QLatin1Char('K')));
  Click(dialog, "OkBtn");
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  // kItemCodeChars counts the terminating zero, so one character fewer fits.
  EXPECT_EQ(VelumoLib::testing::CodeOf(record),
            std::u16string(VelumoLib::kItemCodeChars - 1, u'K'));
  EXPECT_EQ(record.Code[VelumoLib::kItemCodeChars - 1], u'\0');
}

TEST_F(ObjectDialogsTest, DistanceButtonFillsTheLengthFromTwoControlPoints) {
  AddGCPoint(u"A", 0, 0, 0, 0);
  // The height counts: 9 + 16 + 144 = 169, whose root is 13. In plan alone it would be 5.
  AddGCPoint(u"B", 3, 4, 12, 0);
  auto record = Item<VelumoSrcCadente>(u"C");
  record.Length = 1;
  TCadenteEditDlg dialog(nullptr, src_.get(), &record);
  dialog.show();
  int runs = 0;
  // Replaces the modal loop: it runs inside the outer dialog's button click and returns the result
  // the distance dialog ended with.
  TDialogRunner::Install([&](QDialog& d) {
    ++runs;
    d.show();  // FormShow selects points 0 and 1
    Click(d, "OkButton");
    return d.result();
  });
  Click(dialog, "Dist2PButton");
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(Control(dialog, "LengthEdit")->text(), QStringLiteral("13.0000"));

  TDialogRunner::Install([&](QDialog& d) {
    d.show();
    Click(d, "CancelButton");
    return d.result();
  });
  // 5 differs from the 13 measured before, so a cancelled run that still wrote its distance would
  // show.
  SetText(dialog, "LengthEdit", QStringLiteral("5"));
  Click(dialog, "Dist2PButton");
  EXPECT_EQ(Control(dialog, "LengthEdit")->text(), QStringLiteral("5"));
}

// ---- point distance ----

TEST_F(ObjectDialogsTest, PointDistanceListsSelectionsAndDistances) {
  AddGCPoint(u"P1", 1, 1, 0, 0);
  AddGCPoint(u"P2", 4, 5, 2, 4);  // not placed: still listed
  // No distance is negative, so the check below proves that the dialog wrote one.
  double distance = -1;
  {
    // With false the distance is taken in plan: 3 and 4 give 5. With true, below, the height
    // difference of 2 joins in and gives the root of 29.
    TCalcPtDstDlg dialog(nullptr, src_.get(), false, &distance);
    dialog.show();
    auto* first = Control<QListWidget>(dialog, "PtListBox1");
    auto* second = Control<QListWidget>(dialog, "PtListBox2");
    ASSERT_EQ(first->count(), 2);
    EXPECT_EQ(first->item(1)->text(), FormatMsg(msg::m21004, Text(u"P2"), 4.0, 5.0));
    EXPECT_EQ(first->currentRow(), 0);
    EXPECT_EQ(second->currentRow(), 1);
    // Written as soon as the dialog shows its first selection, without waiting for OK.
    EXPECT_DOUBLE_EQ(distance, 5.0);
    EXPECT_EQ(Control<QLabel>(dialog, "DeltasLabel")->text(), FormatMsg(msg::m21010, 3.0, 4.0));
    second->setCurrentRow(0);  // the same point twice
    EXPECT_DOUBLE_EQ(distance, 0.0);
    EXPECT_EQ(Control<QLabel>(dialog, "DistLabel")->text(), FormatMsg(msg::m21008, 0.0));
  }
  {
    TCalcPtDstDlg dialog(nullptr, src_.get(), true, &distance);
    dialog.show();
    EXPECT_DOUBLE_EQ(distance, std::sqrt(9.0 + 16.0 + 4.0));
    EXPECT_EQ(Control<QLabel>(dialog, "DeltasLabel")->text(),
              FormatMsg(msg::m21011, 3.0, 4.0, 2.0));
  }
}

TEST_F(ObjectDialogsTest, PointDistanceWithoutPointsShowsTheNoSelectionText) {
  double distance = 0;
  TCalcPtDstDlg dialog(nullptr, src_.get(), true, &distance);
  dialog.show();
  EXPECT_EQ(Control<QLabel>(dialog, "DistLabel")->text(), GetMsg(msg::m21007));
  Click(dialog, "OkButton");
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // OK is accepted with nothing selected, so the caller gets zero and no error.
  EXPECT_EQ(distance, 0.0);
}

// ---- control point ----

TEST_F(ObjectDialogsTest, NewControlPointCanBecomeAnImportedPoint) {
  AddGCPoint(u"P1", 1, 1, 1, 0);                   // placed
  const auto a = AddGCPoint(u"A", 10, 20, 30, 4);  // imported, not placed
  const auto b = AddGCPoint(u"B", 40, 50, 60, 4 | 2);
  auto added = AddGCPoint(u"P2", 0, 0, 0, 0);  // what the tool added at the click
  // The position and weight of the click are set here so they can be told apart from those of the
  // listed points.
  added.Position = {123.5, 456.25};
  added.Weight = 1;

  // Chosen from the list: B's values, the clicked position.
  {
    // Each block works on its own copy, because an accepted dialog overwrites the record.
    auto record = added;
    TGCPointEditDlg dialog(nullptr, src_.get(), &record, true);
    dialog.show();
    auto* combo = Control<QComboBox>(dialog, "CodeComboBox");
    // Only A and B carry bit 4. P1 is placed already and P2 is the new point itself, so neither is
    // offered.
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("A"));
    combo->setCurrentIndex(1);
    // Changing the index from code does not emit activated, which Qt keeps for a choice made by
    // the user, so it is emitted by hand.
    emit combo->activated(1);
    EXPECT_EQ(Control(dialog, "O_X_Edit")->text(), QStringLiteral("40.000000"));
    EXPECT_TRUE(Control<QCheckBox>(dialog, "DontTxToRImgCB")->isChecked());
    EXPECT_EQ(Control(dialog, "P_U_Edit")->text(), QStringLiteral("123.500000"));
    Click(dialog, "OkBtn");
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // The ID changes from P2's to B's, which tells the caller that the click belongs to a listed
    // point and not to the one just added.
    EXPECT_EQ(record.ID, b.ID);
    // Bit 4 is still set: the dialog does not itself mark the point as placed.
    EXPECT_EQ(record.Flags, 4 | 2);
    EXPECT_EQ(record.Position.x, 123.5);
    EXPECT_EQ(record.Position.y, 456.25);
    EXPECT_EQ(record.Z, 60);
  }
  // Typed instead of chosen: that point, with the coordinates as they stand.
  {
    auto record = added;
    TGCPointEditDlg dialog(nullptr, src_.get(), &record, true);
    dialog.show();
    // Matched to A after trimming and without regard to case. No choice from the list took place,
    // so A's coordinates are not fetched: X stays 0, and the code is stored as typed.
    Control<QComboBox>(dialog, "CodeComboBox")->setEditText(QStringLiteral(" a "));
    Click(dialog, "OkBtn");
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(record.ID, a.ID);
    EXPECT_EQ(record.Flags & 4, 4);
    EXPECT_EQ(record.X, 0);
    EXPECT_EQ(VelumoLib::testing::CodeOf(record), u"a");
  }
  // A placed point's code is refused.
  {
    auto record = added;
    TGCPointEditDlg dialog(nullptr, src_.get(), &record, true);
    dialog.show();
    Control<QComboBox>(dialog, "CodeComboBox")->setEditText(QStringLiteral("p1"));
    Click(dialog, "OkBtn");
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // The two accepted runs above raised no box, so this count covers the whole test.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].startsWith(GetMsg(msg::m1616)));
  }
}

TEST_F(ObjectDialogsTest, ExistingControlPointRefusesAnyOtherCodeAndBadNumbers) {
  AddGCPoint(u"A", 10, 20, 30, 4);
  auto record = AddGCPoint(u"P1", 1, 2, 3, 8);
  // Half a step of the bar, which therefore stands at 0.
  record.Weight = 0.005;
  // Each row has a single fault. A is a code that a new point could take over, but an existing
  // point may not. "1x" must fail as a whole and not be read as 1; "nan" and "inf" parse as
  // numbers, so they need a check of their own.
  struct {
    const char* name;
    const char* code;
    const char* field;
    const char* value;
    MsgRef<> refusal;
  } cases[] = {
      {"not placed point's code", "A", "O_X_Edit", "1", msg::m1616},
      {"empty code", " ", "O_X_Edit", "1", msg::m1615},
      {"u not a number", "P1", "P_U_Edit", "1x", msg::m1618},
      {"z nan", "P1", "O_Z_Edit", "nan", msg::m1623},
      {"y infinite", "P1", "O_Y_Edit", "inf", msg::m1622},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    auto copy = record;
    TGCPointEditDlg dialog(nullptr, src_.get(), &copy, false);
    dialog.show();
    // An existing point cannot turn into a listed one, so nothing is offered although A is not
    // placed.
    EXPECT_EQ(Control<QComboBox>(dialog, "CodeComboBox")->count(), 0);
    Control<QComboBox>(dialog, "CodeComboBox")->setEditText(QString::fromLatin1(c.code));
    SetText(dialog, c.field, QString::fromLatin1(c.value));
    Click(dialog, "OkBtn");
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].startsWith(GetMsg(c.refusal)));
  }

  auto copy = record;
  TGCPointEditDlg dialog(nullptr, src_.get(), &copy, false);
  dialog.show();
  EXPECT_EQ(Control<QSlider>(dialog, "WeightTrackBar")->value(), 0);
  Click(dialog, "DontUseInCalcCB");
  // Spaces around the number and an exponent are accepted: this is -1000.
  SetText(dialog, "O_Y_Edit", QStringLiteral(" -1e3 "));
  Click(dialog, "OkBtn");
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  // Reading the weight back from the bar would have stored 0.
  EXPECT_EQ(copy.Weight, 0.005) << "the bar was not moved";
  EXPECT_EQ(copy.Y, -1000);
  EXPECT_EQ(copy.Flags, 8 | 1);  // bit 3 kept

  // Moved, the bar gives its own weight.
  auto moved = record;
  TGCPointEditDlg again(nullptr, src_.get(), &moved, false);
  again.show();
  // setValue emits valueChanged as a drag would, so the dialog sees that the bar moved; 40 of 100
  // becomes 0.4.
  Control<QSlider>(again, "WeightTrackBar")->setValue(40);
  Click(again, "OkBtn");
  ASSERT_EQ(again.result(), QDialog::Accepted);
  EXPECT_DOUBLE_EQ(moved.Weight, 0.4);
}

}  // namespace
}  // namespace velumo
