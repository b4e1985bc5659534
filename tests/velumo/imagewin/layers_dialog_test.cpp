// The layers dialog on a vector set's layer table: adding with free names,
// refusing deletions, names checked when they are left, status bits toggled
// from the grid, cost-estimating fields, and one undo group per opening.
#include "velumo/imagewin/layers_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <filesystem>
#include <string>
#include <vector>

#include "velumo/foundation/colors.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/imagewin/color_sel_dialog.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace velumo {
namespace {

using VelumoLib::VelumoLayerSettings;

struct TLayerStep {
  char kind;  // 'a' added, 'd' deleted, 'm' modified, '(' begin, ')' end
  std::uint32_t index;
  std::u16string name;
  std::uint32_t flags;
};

// Turns the dialog's undo calls into a list of steps, so that tests can check their number and
// order. For a change only the new settings are kept, not the old ones.
class TRecordingLayerUndo : public ILayerUndoWriter {
 public:
  void BeginUndo() override { steps.push_back({'(', 0, {}, 0}); }
  void EndUndo() override { steps.push_back({')', 0, {}, 0}); }
  void StoreLayerAdded(std::uint32_t index, const VelumoLayerSettings& l) override {
    steps.push_back({'a', index, l.Name, l.Flags});
  }
  void StoreLayerDeleted(std::uint32_t index, const VelumoLayerSettings& l) override {
    steps.push_back({'d', index, l.Name, l.Flags});
  }
  void StoreLayerModified(std::uint32_t index, const VelumoLayerSettings&,
                          const VelumoLayerSettings& after) override {
    steps.push_back({'m', index, after.Name, after.Flags});
  }
  long Count(char kind) const {
    return std::count_if(steps.begin(), steps.end(),
                         [kind](const TLayerStep& s) { return s.kind == kind; });
  }
  // One letter for each step, in order: a group with two changes reads (mm).
  std::string Kinds() const {
    std::string s;
    for (const TLayerStep& step : steps) s += step.kind;
    return s;
  }
  std::vector<TLayerStep> steps;
};

VelumoLayerSettings MakeLayer(const char16_t* name, std::uint32_t flags) {
  // The zeroed structure ends the name and leaves the colour black, which the colour tests rely
  // on. The line style is copied with 11 characters: ten letters and the terminator.
  VelumoLayerSettings l{};
  l.Size = sizeof l;
  std::char_traits<char16_t>::copy(l.Name, name, std::char_traits<char16_t>::length(name));
  l.Flags = flags;
  std::char_traits<char16_t>::copy(l.LineStyleName, u"CONTINUOUS", 11);
  return l;
}

class LayersDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The texts of the messages the dialog shows: the staged English file.
    savedMsgs = MainMsgSet;
    // The message set is a global, so the test puts its own in place and TearDown releases that
    // one before it restores the saved pointer. In the other order the saved set would be
    // released.
    MainMsgSet = AllocMsgSet();
    ASSERT_EQ(MainMsgSet->Load(std::filesystem::path(VELUMO_STAGED_SUPPORT_DIR) / "Velumo.ENG"), 0);
    VelumoLib::IVelumoLayers* raw = nullptr;
    ASSERT_EQ(vectors->GetLayers(&raw), 0u);
    layers = Fondix::StdRef<VelumoLib::IVelumoLayers>::Adopt(raw);
    // Each test begins with an empty table, so the layers it adds get the indices 0, 1, 2 in the
    // order they are listed.
    layers->Clear();
    // Collects the text of each message box and answers OK at once; a real box would wait for a
    // user. Tests read refusals from this list.
    previousBox = TMsgBox::Install([this](const QString& text, TMsgIcon, TMsgButtons) {
      boxes << text;
      return TMsgAnswer::kOk;
    });
  }
  void TearDown() override {
    TMsgBox::Install(previousBox);
    if (MainMsgSet) MainMsgSet->Release();
    MainMsgSet = savedMsgs;
  }

  void AddLayers(std::initializer_list<std::pair<const char16_t*, std::uint32_t>> rows) {
    for (auto [name, flags] : rows) {
      const VelumoLayerSettings l = MakeLayer(name, flags);
      ASSERT_EQ(layers->AddLayer(&l, nullptr), 0u);
    }
  }
  std::u16string NameOf(std::uint32_t index) {
    VelumoLayerSettings l{};
    // The caller states the size of its structure before each query; the same holds wherever a
    // layer is read in these tests.
    l.Size = sizeof l;
    layers->GetLayer(index, &l);
    return l.Name;
  }
  std::uint32_t FlagsOf(std::uint32_t index) {
    VelumoLayerSettings l{};
    l.Size = sizeof l;
    layers->GetLayer(index, &l);
    return l.Flags;
  }
  std::uint32_t Count() {
    std::uint32_t n = 0;
    layers->GetCount(&n);
    return n;
  }
  void PutVectorOn(std::uint32_t layer) {
    const VelumoLib::VelumoVectorKind k{VelumoLib::VVK_LINE, 0};
    VelumoLib::IVelumoVector* v = nullptr;
    ASSERT_EQ(vectors->NewVector(&k, &v, nullptr, nullptr), 0u);
    v->SetLayerIndex(layer);
    // Gives up only the reference that NewVector handed out. The vector stays in the set, which
    // the deletion test needs in order to count it afterwards.
    v->Release();
  }

  static constexpr std::uint32_t kNormal = kLayerVisible | kLayerPrintable | kLayerDeletable;
  Fondix::StdRef<VelumoLib::IVelumoVectorsImp> vectors =
      Fondix::StdRef<VelumoLib::IVelumoVectorsImp>::Adopt(new VelumoLib::IVelumoVectorsImp);
  Fondix::StdRef<VelumoLib::IVelumoLayers> layers;
  TRecordingLayerUndo undo;
  QStringList boxes;
  TMsgBox::THandler previousBox;
  Avvix::IMsgSet* savedMsgs = nullptr;
};

TEST_F(LayersDialogTest, EmptyTableShowsHeadingOnlyAndOffersOnlyNew) {
  TLayersDialog dialog(nullptr, vectors.get(), &undo);
  EXPECT_EQ(dialog.Grid()->rowCount(), 0);
  EXPECT_TRUE(dialog.NewButton()->isEnabled());
  for (QWidget* w : std::initializer_list<QWidget*>{
           dialog.DeleteButton(), dialog.CurrentButton(), dialog.NameEdit(), dialog.ColorCombo(),
           dialog.LineTypeCombo(), dialog.VisibleBox(), dialog.CostBox()})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  // With no layer at all there is no current one either, so the label shows a fixed message in
  // place of a name.
  EXPECT_EQ(dialog.CurrentLayerLabel()->text(), GetMsg(msg::m8118));
}

TEST_F(LayersDialogTest, NewLayerTakesTheFirstFreeNumberWhateverTheCase) {
  // The taken names are written in upper and lower case to show that the comparison ignores case.
  // With 1 and 3 taken, three new layers get the numbers 2, 4 and 5, at the indices 3, 4 and 5
  // behind the existing rows.
  const std::u16string one = FormatMsg(msg::m8119, 1).toUpper().toStdU16String();
  const std::u16string three = FormatMsg(msg::m8119, 3).toLower().toStdU16String();
  AddLayers({{u"0", kNormal}, {one.c_str(), kNormal}, {three.c_str(), kNormal}});
  layers->SetCurrentLayer(0);
  {
    // The dialog lives in its own block because its end closes the undo group; the checks on the
    // last step come after that.
    TLayersDialog dialog(nullptr, vectors.get(), &undo);
    dialog.NewLayerBtnClick();
    dialog.NewLayerBtnClick();
    dialog.NewLayerBtnClick();
  }
  ASSERT_EQ(Count(), 6u);
  EXPECT_EQ(NameOf(3), FormatMsg(msg::m8119, 2).toStdU16String());
  EXPECT_EQ(NameOf(4), FormatMsg(msg::m8119, 4).toStdU16String());
  EXPECT_EQ(NameOf(5), FormatMsg(msg::m8119, 5).toStdU16String());
  // Visible, printable, deletable, unlocked, not for cost estimating.
  EXPECT_EQ(FlagsOf(3), kNormal);
  VelumoLayerSettings l{};
  l.Size = sizeof l;
  layers->GetLayer(3, &l);
  EXPECT_EQ(std::u16string(l.LineStyleName), u"CONTINUOUS");
  EXPECT_EQ(l.Color, 0u);
  EXPECT_EQ(l.LineStyleScaleFactor, 1.0);
  EXPECT_EQ(l.LineWidth, 1);
  // Starts at a value no layer here has, so the check fails if GetCurrentLayer writes nothing.
  std::uint32_t current = 9;
  layers->GetCurrentLayer(&current);
  EXPECT_EQ(current, 0u) << "a new layer does not become current";
  // One group: begun once, closed by the dialog's end.
  EXPECT_EQ(undo.Kinds().front(), '(');
  EXPECT_EQ(undo.Kinds().back(), ')');
  EXPECT_EQ(undo.Count('('), 1);
  EXPECT_EQ(undo.Count('a'), 3);
}

TEST_F(LayersDialogTest, FullTableRefusesANewLayer) {
  // Fills all places but one. The button must still be enabled then, and be disabled as soon as
  // the click below takes the last place.
  for (std::uint32_t i = 0; i + 1 < kMaxLayers; ++i) {
    const std::u16string name = QStringLiteral("L%1").arg(i).toStdU16String();
    const VelumoLayerSettings l = MakeLayer(name.c_str(), kNormal);
    ASSERT_EQ(layers->AddLayer(&l, nullptr), 0u);
  }
  TLayersDialog dialog(nullptr, vectors.get(), &undo);
  EXPECT_TRUE(dialog.NewButton()->isEnabled()) << "1023 layers leave room for one";
  dialog.NewLayerBtnClick();
  EXPECT_EQ(Count(), kMaxLayers);
  EXPECT_FALSE(dialog.NewButton()->isEnabled());
}

struct TDeleteCase {
  const char* name;
  int layer;
  bool withVector;
  bool refused;
};

TEST_F(LayersDialogTest, DeletionRefusedForFirstCurrentUsedOrProtectedLayers) {
  const TDeleteCase cases[] = {
      {"first layer", 0, false, true},       {"current layer", 1, false, true},
      {"layer with vectors", 2, true, true}, {"protected layer", 3, false, true},
      {"plain layer", 4, false, false},
  };
  // The fixture is set up once for the whole table, so layers, vectors, steps and messages are
  // cleared before each case.
  for (const TDeleteCase& c : cases) {
    SCOPED_TRACE(c.name);
    layers->Clear();
    vectors->Clear();
    undo.steps.clear();
    boxes.clear();
    AddLayers({{u"zero", kNormal},
               {u"current", kNormal},
               {u"used", kNormal},
               {u"protected", kLayerVisible},
               {u"plain", kNormal},
               {u"above", kNormal}});
    layers->SetCurrentLayer(1);
    if (c.withVector) PutVectorOn(std::uint32_t(c.layer));
    // Layer 5 lies above each layer that the cases delete. Deleting layer 4 must therefore move
    // this vector to index 4, while the refused cases leave it alone.
    PutVectorOn(5);
    {
      TLayersDialog dialog(nullptr, vectors.get(), &undo);
      // The grid's own row numbers start at 0 for the first layer, so the layer index can be used
      // directly. DelLayerBtnClick works on the row chosen here.
      dialog.Grid()->setCurrentCell(c.layer, 0);
      dialog.DelLayerBtnClick();
    }
    if (c.refused) {
      EXPECT_EQ(Count(), 6u);
      ASSERT_EQ(boxes.size(), 1);
      // Only the beginning and the end of the message are compared; the part between them may
      // differ with the reason for the refusal.
      EXPECT_TRUE(boxes[0].startsWith(GetMsg(msg::m8125)));
      EXPECT_TRUE(boxes[0].endsWith(GetMsg(msg::m8129)));
      EXPECT_EQ(undo.Kinds().find('d'), std::string::npos);
    } else {
      EXPECT_EQ(Count(), 5u);
      EXPECT_TRUE(boxes.isEmpty());
      EXPECT_NE(undo.Kinds().find('d'), std::string::npos);
      // The vector of the layer above came down by one.
      std::uint32_t onFour = 0;
      vectors->GetVectorCountOnLayer(4, &onFour);
      EXPECT_EQ(onFour, 1u);
    }
  }
}

struct TNameCase {
  const char* name;
  QString typed;
  std::u16string stored;  // what layer 1 holds afterwards
  bool refused;
};

TEST_F(LayersDialogTest, NameIsTrimmedAndCheckedWhenLeft) {
  // Spaces around the name are removed before the checks, so three spaces count as empty. ROOF
  // collides with layer 0, and 256 characters are more than a name may have.
  const TNameCase cases[] = {
      {"trimmed", "  Facade  ", u"Facade", false},
      {"empty", "   ", u"walls", true},
      {"taken in another case", "ROOF", u"walls", true},
      {"too long", QString(256, 'x'), u"walls", true},
  };
  for (const TNameCase& c : cases) {
    SCOPED_TRACE(c.name);
    layers->Clear();
    boxes.clear();
    AddLayers({{u"roof", kNormal}, {u"walls", kNormal}});
    layers->SetCurrentLayer(0);
    TLayersDialog dialog(nullptr, vectors.get(), &undo);
    dialog.Grid()->setCurrentCell(1, 0);
    dialog.NameEdit()->setText(c.typed);
    // Typing alone changes neither the model nor the current layer.
    EXPECT_EQ(NameOf(1), u"walls");
    std::uint32_t current = 9;
    layers->GetCurrentLayer(&current);
    EXPECT_EQ(current, 0u);
    // Called directly, so the test does not depend on the keyboard focus leaving the field. A
    // refused name also has to be replaced in the field by the stored one.
    dialog.CommitLayerName();
    EXPECT_EQ(NameOf(1), c.stored);
    EXPECT_EQ(boxes.size(), c.refused ? 1 : 0);
    if (c.refused) {
      EXPECT_TRUE(boxes[0].startsWith(GetMsg(msg::m8120) + "\n"));
      EXPECT_EQ(dialog.NameEdit()->text(), "walls");
    }
  }
}

TEST_F(LayersDialogTest, GridCellsToggleTheirBitAndRecordOneStep) {
  AddLayers({{u"zero", kNormal}, {u"one", kNormal}});
  layers->SetCurrentLayer(0);
  TLayersDialog dialog(nullptr, vectors.get(), &undo);
  // Columns with a zero bit are no switches: the flags must stay as they were, since XOR with 0
  // changes nothing.
  const struct {
    int column;
    std::uint32_t bit;
  } cells[] = {{1, kLayerVisible},
               {2, kLayerLocked},
               {5, kLayerPrintable},
               {6, kLayerCostEstimating},
               {0, 0},
               {3, 0},
               {4, 0}};
  for (auto [column, bit] : cells) {
    SCOPED_TRACE(column);
    const std::uint32_t before = FlagsOf(1);
    undo.steps.clear();
    // This method counts the heading as row 0, so row 2 is layer 1. The grid's setCurrentCell,
    // used in other tests, does not count it: there layer 1 is row 1.
    dialog.LayersGridSelectCell(column, 2);
    EXPECT_EQ(FlagsOf(1), before ^ bit);
    // The details of the row being left are stored first, then the bit.
    EXPECT_EQ(undo.Count('m'), bit ? 2 : 1);
  }
}

TEST_F(LayersDialogTest, CostFieldsAreStoredOnlyForCostEstimatingLayers) {
  const struct {
    const char* price;
    double stored;
  } prices[] = {{"12.5", 12.5}, {"1e3", 1000}, {"", 0},    {"0", 0},
                {"-3", 0},      {"abc", 0},    {"4 5", 0}, {"nan", 0}};
  // Exponents are accepted, so 1e3 is 1000. Empty, negative and unreadable input gives 0, and so
  // does nan, which a plain conversion to double might let through.
  for (auto [price, stored] : prices) {
    SCOPED_TRACE(price);
    EXPECT_EQ(ParseLayerPrice(QString::fromLatin1(price)), stored);
  }
  AddLayers({{u"zero", kNormal | kLayerCostEstimating}, {u"one", kNormal}});
  layers->SetCurrentLayer(0);
  {
    TLayersDialog dialog(nullptr, vectors.get(), &undo);
    dialog.Grid()->setCurrentCell(0, 0);
    dialog.CostItemCombo()->setEditText("  Intonaco  ");
    dialog.PriceEdit()->setText("12.5");
    dialog.UnitCombo()->setEditText("mq");
    // Leaving row 0 is what stores the three fields typed above, with the spaces round Intonaco
    // removed.
    dialog.Grid()->setCurrentCell(1, 0);
    EXPECT_FALSE(dialog.PriceEdit()->isEnabled());
    // A disabled field can still be filled from code. The 7 must not reach layer 1 on closing,
    // because that layer is not marked for cost estimating.
    dialog.PriceEdit()->setText("7");
    dialog.CloseBtnClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  VelumoLayerSettings zero{}, one{};
  zero.Size = one.Size = sizeof zero;
  layers->GetLayer(0, &zero);
  layers->GetLayer(1, &one);
  EXPECT_EQ(std::u16string(zero.CostDescription), u"Intonaco");
  EXPECT_EQ(zero.CostUnitPrice, 12.5);
  EXPECT_EQ(std::u16string(zero.CostUnit), u"mq");
  EXPECT_EQ(one.CostUnitPrice, 0.0);
  // Leaving a row and closing each record a step, even unchanged.
  EXPECT_EQ(undo.Kinds(), "(mm)");
}

TEST_F(LayersDialogTest, BlackAndWhiteSelectIndexSevenAndCurrentFollowsDoubleClick) {
  AddLayers({{u"zero", kNormal}, {u"one", kNormal}});
  VelumoLayerSettings white = MakeLayer(u"white", kNormal);
  white.Color = 0xFFFFFF;
  layers->AddLayer(&white, nullptr);
  layers->SetCurrentLayer(0);
  TLayersDialog dialog(nullptr, vectors.get(), &undo);
  dialog.Grid()->setCurrentCell(0, 0);
  // The entries start at colour index 1, so index 7 is entry 6. Layer 0 is black because MakeLayer
  // leaves the colour at zero.
  EXPECT_EQ(dialog.ColorCombo()->currentIndex(), 6);
  dialog.Grid()->setCurrentCell(2, 0);
  EXPECT_EQ(dialog.ColorCombo()->currentIndex(), 6);
  // Counted after the row changes, because leaving a row records a step of its own. What is added
  // from here on could only come from the double click.
  const std::size_t steps = undo.steps.size();
  dialog.LayersGridDblClick();
  std::uint32_t current = 0;
  layers->GetCurrentLayer(&current);
  EXPECT_EQ(current, 2u);
  EXPECT_EQ(dialog.CurrentLayerLabel()->text(), "white");
  // Making a layer current is not an undo step.
  EXPECT_EQ(undo.steps.size(), steps);
}

// Black and white both show as index 7, whose palette entry is white:
// choosing that entry again keeps each layer's colour.
TEST_F(LayersDialogTest, ChoosingIndexSevenAgainKeepsBlackAndWhite) {
  AddLayers({{u"black", kNormal}});
  VelumoLayerSettings white = MakeLayer(u"white", kNormal);
  white.Color = 0xFFFFFF;
  layers->AddLayer(&white, nullptr);
  VelumoLayerSettings grey = MakeLayer(u"grey", kNormal);
  // Almost black, but not black: it has an entry of its own, and its exact value must survive
  // being chosen again as well.
  grey.Color = Pixara::MakeRGB(1, 1, 1);
  layers->AddLayer(&grey, nullptr);
  TLayersDialog dialog(nullptr, vectors.get(), &undo);
  auto colourOf = [this](std::uint32_t index) {
    VelumoLayerSettings l{};
    l.Size = sizeof l;
    layers->GetLayer(index, &l);
    return l.Color;
  };
  auto* button = dialog.findChild<QToolButton*>("ShowColorsDlgBtn");
  ASSERT_NE(button, nullptr);
  // The colour dialog confirmed on the colour it opened with.
  const auto previous = TDialogRunner::Install([](QDialog& d) {
    auto& colours = dynamic_cast<TColorSelDialog&>(d);
    return colours.ValidateColorEdit() ? int(QDialog::Accepted) : int(QDialog::Rejected);
  });
  struct TKeep {
    int row;
    std::uint32_t colour;
    int item;  // the combo entry the colour is shown as
  };
  for (const TKeep& c :
       {TKeep{0, 0, 6}, TKeep{1, 0xFFFFFF, 6}, TKeep{2, Pixara::MakeRGB(1, 1, 1), 17}}) {
    SCOPED_TRACE(c.row);
    dialog.Grid()->setCurrentCell(c.row, 0);
    ASSERT_EQ(dialog.ColorCombo()->currentIndex(), c.item);
    // The signal is sent by hand because Qt emits activated only for a user's choice, not when
    // code sets the index.
    emit dialog.ColorCombo()->activated(c.item);
    EXPECT_EQ(colourOf(std::uint32_t(c.row)), c.colour) << "the combo";
    button->click();
    EXPECT_EQ(colourOf(std::uint32_t(c.row)), c.colour) << "the colour dialog";
  }
  TDialogRunner::Install(previous);
  // Another entry gives its palette colour.
  dialog.Grid()->setCurrentCell(0, 0);
  // Shows that the combo does change a layer when the choice is a new one; without it, a handler
  // that did nothing would pass the checks above.
  emit dialog.ColorCombo()->activated(0);
  EXPECT_EQ(colourOf(0), ColorIndexToRGB(1));
}

TEST_F(LayersDialogTest, ColourDialogChangesTheShownLayerOnlyOnOk) {
  AddLayers({{u"zero", kNormal}, {u"one", kNormal}});
  layers->SetCurrentLayer(0);
  TLayersDialog dialog(nullptr, vectors.get(), &undo);
  // Row 2 with the heading counted, so the details shown are those of layer 1. Column 0 switches
  // no bit.
  dialog.LayersGridSelectCell(0, 2);
  auto* button = dialog.findChild<QToolButton*>("ShowColorsDlgBtn");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isEnabled());
  auto colourOf = [this](std::uint32_t index) {
    VelumoLayerSettings l{};
    l.Size = sizeof l;
    layers->GetLayer(index, &l);
    return l.Color & 0xFFFFFF;
  };
  const std::uint32_t before = colourOf(1), other = colourOf(0);
  // The user types colour 3 and then cancels, or confirms.
  for (const int answer : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
    SCOPED_TRACE(answer);
    undo.steps.clear();
    const auto previous = TDialogRunner::Install([answer](QDialog& d) {
      auto& colours = dynamic_cast<TColorSelDialog&>(d);
      auto* edit = colours.findChild<QLineEdit*>();
      if (!edit) return int(QDialog::Rejected);
      edit->setText("3");
      // The typed colour is validated in both passes, so the dialog holds colour 3 either way and
      // only its answer decides whether the layer changes.
      colours.ValidateColorEdit();
      return answer;
    });
    button->click();
    TDialogRunner::Install(previous);
    if (answer == QDialog::Rejected) {
      EXPECT_EQ(colourOf(1), before);
      EXPECT_EQ(undo.Count('m'), 0);
    } else {
      EXPECT_EQ(colourOf(1), ColorIndexToRGB(3) & 0xFFFFFF);
      EXPECT_EQ(undo.Count('m'), 1);
      // Colour 3 is entry 2 of the combo, which shows that the details are refreshed after the
      // change and not only the model.
      EXPECT_EQ(dialog.ColorCombo()->currentIndex(), 2) << "the details shown again";
    }
  }
  EXPECT_EQ(colourOf(0), other) << "other layers keep their colour";
}

}  // namespace
}  // namespace velumo
