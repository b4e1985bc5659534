// The text tool: which pair of a record holds the points, and the text and
// font it reports and draws.
#include <gtest/gtest.h>

#include <cstring>
#include <numbers>

#include "platform/ferrux/text_tool.h"
#include "tool_stream.h"

namespace FerruxTest {
namespace {

using namespace Ferrux;
using Fondix::StdRef;
using Utensa::ITool;

// Each pair points to two offsets for PointAt, the first point's and the second's. The two kinds
// of record use opposite pairs, and the options swap them.
struct TPairRow {
  const char* name;
  std::uint32_t options;
  std::vector<TInput> inputs;
  ToolPoint first, second;
  // Where each kind of record puts the points.
  const std::size_t* progressPair;
  const std::size_t* finishedPair;
};

// No point made by At can pass for unset: At gives DeviceX and DrawingX the same number, so -1 and
// 0.0 do not occur together.
bool Unset(const ToolPoint& point) {
  return point.DeviceX == -1 && point.DrawingX == 0.0;
}

TEST(FerruxTextTool, PairRule) {
  ToolPoint runEnd = At(3, 4);
  // One point: a horizontal base line as long as the default text
  // ("Testo") would run at 12 points.
  runEnd.DrawingX += 0.6 * 12 * 5;
  // The run is 0.6 * 12 * 5 = 36 long, so from At(3, 4) drawing x goes from 3 to 39 and space x
  // from 1003 to 1039. The device coordinates stay at (3, 4). SamePoint compares with ==, so this
  // sum must round as the tool's does.
  runEnd.SpaceX += 0.6 * 12 * 5;
  const TPairRow rows[] = {
      {"two points",
       0,
       {Click(0, 0), Move(10, 0), Click(10, 0)},
       At(0, 0),
       At(10, 0),
       ICADToolTextImp::kPairB,
       ICADToolTextImp::kPairA},
      {"one point",
       ICADToolTextImp::kOptionOnePoint,
       {Move(3, 4), Click(3, 4)},
       At(3, 4),
       runEnd,
       ICADToolTextImp::kPairA,
       ICADToolTextImp::kPairB},
  };
  for (const TPairRow& row : rows) {
    SCOPED_TRACE(row.name);
    CRecordingOwner owner;
    // The plain pointer is kept for the setters that the ITool interface does not offer here; the
    // StdRef holds the reference.
    auto* text = new ICADToolTextImp();
    auto tool = StdRef<ITool>::Adopt(text);
    text->SetDefaultText(u"Testo");
    text->SetOptions(row.options);
    owner.Start(tool.get());
    owner.Feed(row.inputs);
    // Both checks must hold before back() and finished[0] are read below.
    ASSERT_FALSE(owner.progress.empty());
    ASSERT_EQ(owner.finished.size(), 1u);
    const auto& progress = owner.progress.back().record;
    const auto& finished = owner.finished[0].record;
    EXPECT_EQ(finished.Read<std::uint32_t>(ICADToolTextImp::kOptionsAt), row.options);
    EXPECT_EQ(finished.Size(), ICADToolTextImp::kNotificationSize);
    EXPECT_TRUE(SamePoint(progress.PointAt(row.progressPair[0]), row.first));
    EXPECT_TRUE(SamePoint(progress.PointAt(row.progressPair[1]), row.second));
    EXPECT_TRUE(SamePoint(finished.PointAt(row.finishedPair[0]), row.first));
    EXPECT_TRUE(SamePoint(finished.PointAt(row.finishedPair[1]), row.second));
    // The other pair is left unset in each record.
    EXPECT_TRUE(Unset(progress.PointAt(row.finishedPair[0])));
    // Crossing the pairs picks the offsets this record must not use: for two points, a finished
    // record fills kPairA and leaves kPairB unset.
    EXPECT_TRUE(Unset(finished.PointAt(row.progressPair[1])));
    EXPECT_EQ(owner.finished[0].text, u"Testo");
  }
}

TEST(FerruxTextTool, FontAndTextReachRecordAndShape) {
  CRecordingOwner owner;
  auto* text = new ICADToolTextImp();
  auto tool = StdRef<ITool>::Adopt(text);
  TTextFontBlock font{};
  // SetFontSettings checks this field, so it must be filled in before the call.
  font.Size = sizeof font;
  // The size of the literal counts its terminator: eight char16_t, 16 bytes.
  std::memcpy(font.Face, u"Courier", sizeof(u"Courier"));
  font.Height = 20;
  font.Bold = 1;
  font.Underline = 1;
  font.Alignment = 2;
  EXPECT_EQ(text->SetFontSettings(&font), Utensa::kOk);
  text->SetText(u"Abc");
  owner.Start(tool.get());
  owner.Feed(Click(0, 0));
  // The pointer still on the first point gives no direction: the band runs
  // along +x, the way the text is placed.
  ASSERT_FALSE(owner.drawn.empty());
  EXPECT_EQ(owner.drawn.back().Kind(), Utensa::kDrawText);
  EXPECT_DOUBLE_EQ(owner.drawn.back().Read<double>(752), std::numbers::pi);
  owner.Feed(Move(10, 0));

  // shape refers into drawn, which may move its elements when the next shape is added, so its
  // reads all come before the next Feed.
  const auto& shape = owner.drawn.back();
  EXPECT_EQ(shape.Kind(), Utensa::kDrawText);
  EXPECT_EQ(shape.Size(), 768u);
  EXPECT_EQ(std::u16string(shape.Text), u"Abc");
  EXPECT_EQ(shape.Read<char16_t>(212), u'C');
  // The font has its own layout in each record: the height 20 is at 724 here and at 936 in the
  // finished record, the alignment 2 at 748 and at 960.
  EXPECT_EQ(shape.Read<std::int32_t>(724), 20);
  EXPECT_EQ(shape.Read<std::int32_t>(732), 1);
  EXPECT_EQ(shape.Read<std::uint8_t>(744), 1);
  EXPECT_EQ(shape.Read<std::int32_t>(748), 2);
  // From the second point back to the first: pointing along -x.
  EXPECT_DOUBLE_EQ(shape.Read<double>(752), std::numbers::pi);
  EXPECT_EQ(shape.Read<std::uint32_t>(760), Utensa::kDrawFlagPaint);

  owner.Feed(Click(10, 0));
  ASSERT_EQ(owner.finished.size(), 1u);
  const auto& done = owner.finished[0].record;
  EXPECT_EQ(owner.finished[0].text, u"Abc");
  EXPECT_EQ(done.Read<char16_t>(ICADToolTextImp::kFontAt), u'C');
  EXPECT_EQ(done.Read<std::uint32_t>(936), 20u);
  EXPECT_EQ(done.Read<std::uint32_t>(944), 1u);
  EXPECT_EQ(done.Read<std::uint32_t>(956), 1u);
  EXPECT_EQ(done.Read<std::uint32_t>(960), 2u);
}

// One tool draws three figures without a new Start, and the text is changed between them, so each
// figure must take the text that is set when it ends.
TEST(FerruxTextTool, TextFallsBackToTheDefaultThenToNone) {
  CRecordingOwner owner;
  auto* text = new ICADToolTextImp();
  auto tool = StdRef<ITool>::Adopt(text);
  owner.Start(tool.get());
  owner.Feed({Click(0, 0), Click(1, 0)});
  text->SetDefaultText(u"Testo");
  owner.Feed({Click(0, 0), Click(1, 0)});
  text->SetText(u"Mio");
  owner.Feed({Click(0, 0), Click(1, 0)});
  ASSERT_EQ(owner.finished.size(), 3u);
  // The pointer itself is checked, because the copy in TNotice is empty both for no text and for
  // an empty one.
  EXPECT_EQ(owner.finished[0].record.Text, nullptr);
  EXPECT_EQ(owner.finished[1].text, u"Testo");
  EXPECT_EQ(owner.finished[2].text, u"Mio");
  TTextFontBlock shortBlock{};
  // The block is whole, but its Size says 100: the tool goes by the size the caller states.
  shortBlock.Size = 100;
  EXPECT_EQ(text->SetFontSettings(&shortBlock), Utensa::kBadArgument);
  EXPECT_EQ(text->SetFontSettings(nullptr), Utensa::kBadArgument);
}

TEST(FerruxTextTool, ChangingTheTextFirstErasesTheShapeThatNamesIt) {
  CRecordingOwner owner;
  auto* text = new ICADToolTextImp();
  auto tool = StdRef<ITool>::Adopt(text);
  text->SetText(u"Prima");
  owner.Start(tool.get());
  owner.Feed({Click(0, 0), Move(5, 0)});
  // Drops the tokens of the click and the move, so that what follows comes from SetText alone.
  owner.TakeTokens();
  text->SetText(u"Dopo");
  // The erase comes at once and no draw with the new text follows it within SetText.
  EXPECT_EQ(owner.TakeTokens(), "-50");
}

}  // namespace
}  // namespace FerruxTest
