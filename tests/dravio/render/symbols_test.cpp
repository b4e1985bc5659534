/*
 * Covers the path of line styles and point symbols from text to drawing operations. The parsers
 * turn text into definitions or refuse it with a line number, the symbol manager loads files and
 * looks definitions up by id or index, and the renderers turn one definition into a series of
 * operations. A renderer has to be given a definition first and then started; after that,
 * operations are fetched one by one until the end operation arrives. The sample texts at the top
 * are shared by the parser and manager tests, so changing them shifts the expected counts and line
 * numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dravio/render/symbol_defs.h"
#include "dravio/render/symbol_file.h"
#include "dravio/render/symbol_renderers.h"
#include "support/temp_folder.h"

namespace Dravio::testing {
namespace {

const char kLnFile[] =
    "; line styles\n"
    "  [LnSymHeader]\n"
    "Version=1\n"
    "\n"
    "[3]\n"
    "Descr=Dashed\n"
    "Size=100\n"
    "StepCount=3\n"
    "\t; steps may come in any order\n"
    "Step2=50 0 1\n"
    "Step1=0 0 0\n"
    "Step3=100 0 0\n"
    "[7]\n"
    "Size=0\n"
    "StepCount=0\n"
    "[3]\n"
    "Descr=Second of id 3\n"
    "Size=10\n"
    "StepCount=0\n";

// Uses carriage return plus line feed, unlike the line style text, so both line endings are read.
// In BaseShapes the first position is the dot, the second the plus and the fifth the circle.
const char kPtFile[] =
    "[PtSymHeader]\r\n"
    "Version=1\r\n"
    "[1]\r\n"
    "Descr=Dot\r\n"
    "BaseShapes=1 0 0 0 0 0\r\n"
    "StepCount=0\r\n"
    "[2]\r\n"
    "BaseShapes=0 1 0 0 1 0\r\n"
    "StepCount=2\r\n"
    "Step1=10 10 0\r\n"
    "Step2=-10 10 1\r\n";

struct BadCase {
  const char* name;
  std::string text;
  // Counted from 1, with header, blank and comment lines included.
  size_t line;
};

class SymbolFileBadTest : public ::testing::TestWithParam<BadCase> {};

// The definition vector must stay empty even when a complete definition came before the bad line,
// so a caller does not receive half a file.
TEST_P(SymbolFileBadTest, RefusedWithTheLine) {
  std::vector<CADLnStyleDef> defs;
  size_t line = 0;
  EXPECT_EQ(ParseLnStyleText(GetParam().text, &defs, &line), 2);
  EXPECT_EQ(line, GetParam().line);
  EXPECT_TRUE(defs.empty());
}

const std::string kHead = "[LnSymHeader]\nVersion=1\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, SymbolFileBadTest,
    ::testing::Values(
        BadCase{"HeaderCase", "[lnsymheader]\nVersion=1\n", 1},
        BadCase{"OtherHeader", "[PtSymHeader]\n", 1},
        BadCase{"Version2", "[LnSymHeader]\nVersion=2\n", 2},
        BadCase{"StepBeyondCount", kHead + "[1]\nSize=5\nStepCount=2\nStep3=1 1 1\n", 6},
        BadCase{"IdOutOfRange", kHead + "[1024]\n", 3},
        BadCase{"SizeOutOfRange", kHead + "[1]\nSize=10001\n", 4},
        BadCase{"TooManySteps", kHead + "[1]\nSize=5\nStepCount=21\n", 5},
        BadCase{"HugeNumber", kHead + "[99999999999999999999]\n", 3},
        BadCase{"StepOutOfShortRange", kHead + "[1]\nSize=5\nStepCount=1\nStep1=40000 0 1\n", 6},
        BadCase{"LineTooLong", kHead + "[1]\nDescr=" + std::string(300, 'x'), 4},
        BadCase{"StepBeforeCount", kHead + "[1]\nSize=5\nStep1=0 0 1\n", 5},
        // A second good definition after a bad one is not read either.
        BadCase{"GoodDefinitionThenGarbage", kHead + "[1]\nSize=5\nStepCount=0\nnonsense\n[2]\n",
                6}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST(SymbolFileTest, ReadsLineStylesInOrder) {
  std::vector<CADLnStyleDef> defs;
  // A non-zero start shows that success resets the line to 0 and does not just leave it alone.
  size_t line = 9;
  ASSERT_EQ(ParseLnStyleText(kLnFile, &defs, &line), 0);
  EXPECT_EQ(line, 0u);
  ASSERT_EQ(defs.size(), 3u);
  EXPECT_EQ(defs[0].id, 3);
  EXPECT_EQ(std::u16string(defs[0].description), u"Dashed");
  EXPECT_EQ(defs[0].size, 100);
  EXPECT_EQ(defs[0].stepCount, 3);
  // Steps are stored by their number, not by their place in the text: Step2 comes first in the
  // file but lands at index 1.
  EXPECT_EQ(defs[0].steps[1].x, 50);
  EXPECT_EQ(defs[0].steps[1].flags, CAD_STEP_PEN_DOWN);
  EXPECT_EQ(defs[0].steps[2].x, 100);
  // A count of 0 completes the definition at once.
  EXPECT_EQ(defs[1].id, 7);
  EXPECT_EQ(defs[1].stepCount, 0);
}

// The second definition announces two steps and the text ends after one. That is no error: the
// answer is 0 and the complete first definition is kept. A null line pointer is accepted as well.
TEST(SymbolFileTest, ADefinitionCutOffByTheEndIsDropped) {
  std::vector<CADLnStyleDef> defs;
  ASSERT_EQ(ParseLnStyleText(kHead + "[1]\nSize=5\nStepCount=0\n[2]\nSize=5\nStepCount=2\n"
                                     "Step1=0 0 1\n",
                             &defs, nullptr),
            0);
  ASSERT_EQ(defs.size(), 1u);
  EXPECT_EQ(defs[0].id, 1);
}

TEST(SymbolFileTest, ReadsPointSymbols) {
  std::vector<CADPtSymbolDef> defs;
  ASSERT_EQ(ParsePtSymbolText(kPtFile, &defs, nullptr), 0);
  ASSERT_EQ(defs.size(), 2u);
  EXPECT_EQ(defs[0].baseShapes, CAD_PTSYM_DOT);
  EXPECT_EQ(defs[1].baseShapes, CAD_PTSYM_PLUS | CAD_PTSYM_CIRCLE);
  EXPECT_EQ(defs[1].steps[1].x, -10);
}

TEST(SymbolMgrTest, LoadsFilesAndLooksUp) {
  velumo::testing::TempFolder dir("symbols");
  const auto ln = dir.Write("styles.lin", kLnFile);
  const auto pt = dir.Write("points.pts", kPtFile);
  // Good definitions followed by a bad twentieth line, to check that none of the good ones are
  // added.
  const auto bad = dir.Write("bad.lin", std::string(kLnFile) + "Step9=1 1 1\n");
  auto mgr = Fondix::StdRef<CCADSymbolMgr>::Adopt(new CCADSymbolMgr);
  EXPECT_EQ(mgr->LoadLnStyles(nullptr), 10);
  ASSERT_EQ(mgr->LoadLnStyles(ln.u16string().c_str()), 0);
  ASSERT_EQ(mgr->LoadPtSymbols(pt.u16string().c_str()), 0);
  const auto& styles = mgr->GetLnStyleMgr();
  EXPECT_EQ(styles->GetCount(), 3u);
  // The first of an id loaded twice.
  ASSERT_NE(styles->GetDefByID(3), nullptr);
  EXPECT_EQ(std::u16string(styles->GetDefByID(3)->description), u"Dashed");
  EXPECT_EQ(styles->MapIDToIndex(7), 1);
  EXPECT_EQ(styles->MapIDToIndex(8), CAD_SYMBOL_NO_INDEX);
  // Index 2 holds the second definition with id 3, while a lookup by id 3 finds the first, so
  // mapping index to id and back need not return the same index.
  EXPECT_EQ(styles->MapIndexToID(2), 3);
  EXPECT_EQ(styles->MapIndexToID(3), -1);
  EXPECT_EQ(styles->GetDefByIndex(3), nullptr);
  EXPECT_EQ(mgr->GetPtSymbolMgr()->GetCount(), 2u);

  // A damaged file adds nothing and tells the line.
  EXPECT_EQ(mgr->LoadLnStyles(bad.u16string().c_str()), 2);
  EXPECT_EQ(mgr->LastErrorLine(), 20u);
  EXPECT_EQ(styles->GetCount(), 3u);
  EXPECT_NE(mgr->LoadLnStyles((dir.Path() / "missing.lin").u16string().c_str()), 0);

  // Emptying works on the managers already handed out: styles was obtained before and must now
  // report 0.
  mgr->Clear();
  EXPECT_EQ(styles->GetCount(), 0u);
  EXPECT_EQ(mgr->GetPtSymbolMgr()->GetCount(), 0u);
}

CADPtSymbolDef PointDef(uint8_t shapes) {
  CADPtSymbolDef def{};
  def.baseShapes = shapes;
  return def;
}

// Collects operations until a non-zero answer. The final call still fills in the operation, which
// must be the end mark; it is checked but left out of the result.
std::vector<CADPtSymbolDrawOp> AllOps(CCADPtSymbolRenderer& r) {
  std::vector<CADPtSymbolDrawOp> ops;
  CADPtSymbolDrawOp op{};
  while (r.GetNextDrawOp(&op) == 0) ops.push_back(op);
  EXPECT_EQ(op.kind, CAD_DRAWOP_END);
  return ops;
}

TEST(PtSymbolRendererTest, DotAndCircleRadius) {
  CCADPtSymbolRenderer r;
  // Starting without a definition is refused with 2.
  EXPECT_EQ(r.Start(1.0), 2);
  CADPtSymbolDef dot = PointDef(CAD_PTSYM_DOT);
  ASSERT_EQ(r.InitEx(&dot), 0);
  ASSERT_EQ(r.Start(0.01), 0);
  auto ops = AllOps(r);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].kind, CAD_DRAWOP_POINT);

  // h = floor(500 r + 0.5); the radius is h with its lowest bit set.
  CADPtSymbolDef circle = PointDef(CAD_PTSYM_CIRCLE);
  r.InitEx(&circle);
  // For 0.01 the floor of 5.5 is 5, already odd; for 0.012 the floor of 6.5 is 6, which becomes 7.
  for (auto [scale, radius] : {std::pair{0.01, 5.0f}, std::pair{0.012, 7.0f}}) {
    r.Start(scale);
    ops = AllOps(r);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].kind, CAD_DRAWOP_CIRCLE);
    // The unary plus passes a copy of the value, so the macro does not bind a reference to the
    // field itself.
    EXPECT_EQ(+ops[0].v[2], radius) << scale;
  }
}

TEST(PtSymbolRendererTest, ShapesThenStepsInOrder) {
  CADPtSymbolDef def = PointDef(CAD_PTSYM_PLUS | CAD_PTSYM_SQUARE | CAD_PTSYM_TRIANGLE);
  def.stepCount = 2;
  def.steps[0] = {10, 10, 0, 0};
  def.steps[1] = {-10, 10, CAD_STEP_PEN_DOWN, 0};
  auto mgr = Fondix::StdRef<CCADPtSymbolMgr>::Adopt(new CCADPtSymbolMgr);
  // The id must be set before the definition is added, since Init looks it up by id.
  def.id = 9;
  mgr->AddDef(&def);
  CCADPtSymbolRenderer r;
  EXPECT_EQ(r.Init(nullptr, 9), 10);
  EXPECT_EQ(r.Init(mgr.get(), 8), 2);
  ASSERT_EQ(r.Init(mgr.get(), 9), 0);
  ASSERT_EQ(r.Start(0.1), 0);  // h = 50
  auto ops = AllOps(r);
  // Two lines for the plus, four for the square, three for the triangle and one for the steps; the
  // first step only moves the pen.
  ASSERT_EQ(ops.size(), 2u + 4u + 3u + 1u);
  EXPECT_EQ(+ops[0].v[0], -50);  // plus: (e, 0)-(d, 0)
  EXPECT_EQ(+ops[0].v[2], 50);
  // The step line runs from the first step point (pen up) to the second,
  // rounded away from zero, device y downwards: (10, 10) -> (2, -1),
  // (-10, 10) -> (-1, -1).
  const CADPtSymbolDrawOp& last = ops.back();
  EXPECT_EQ(last.kind, CAD_DRAWOP_LINE);
  EXPECT_EQ(+last.v[0], 2);
  EXPECT_EQ(+last.v[1], -1);
  EXPECT_EQ(+last.v[2], -1);
  EXPECT_EQ(+last.v[3], -1);
  // The table rewinds after its end.
  EXPECT_EQ(AllOps(r).size(), ops.size());
}

TEST(LnStyleRendererTest, OneRepetitionAlongADirection) {
  CADLnStyleDef def{};
  def.size = 100;
  def.stepCount = 3;
  def.steps[0] = {0, 0, 0, 0};
  def.steps[1] = {50, 0, CAD_STEP_PEN_DOWN, 0};
  def.steps[2] = {100, 0, 0, 0};
  CCADLnStyleRenderer r;
  // Pointing along y, so the pattern's own x axis ends up on y in the results.
  const Kartex::T_POINT2D dir{0, 1};
  EXPECT_EQ(r.Start(1, &dir, 0, 1000), 2);
  ASSERT_EQ(r.InitEx(&def), 0);
  double length = 0;
  // m = 100 (largest step x, at least the size); unit 1000 / 100 * 2 = 20.
  ASSERT_EQ(r.ComputeSymbolLength(1, &length), 0);
  EXPECT_DOUBLE_EQ(length, 2000);
  ASSERT_EQ(r.Start(0, &dir, 0, 5000), 0);  // scale 0 taken as 1
  CADLnStyleDrawOp op{};
  // 10 is also the answer to a null argument further down, so the number alone does not tell the
  // two apart.
  ASSERT_EQ(r.GetNextDrawOp(&op), 10) << "an operation delivered, more may follow";
  EXPECT_EQ(op.kind, CAD_DRAWOP_LINE_SEGMENT);
  // (0, 0)-(1000, 0) turned by 90 degrees.
  EXPECT_NEAR(+op.v[0], 0, 1e-3);
  EXPECT_NEAR(+op.v[1], 0, 1e-3);
  EXPECT_NEAR(+op.v[2], 0, 1e-3);
  EXPECT_NEAR(+op.v[3], 1000, 1e-3);
  // The third step is pen up and draws nothing, so the end follows at once. Its first value is
  // where the next repetition starts, 100 * 20 = 2000.
  ASSERT_EQ(r.GetNextDrawOp(&op), 1);
  EXPECT_EQ(op.kind, CAD_DRAWOP_END);
  EXPECT_EQ(+op.v[0], 2000);
  EXPECT_EQ(r.GetNextDrawOp(nullptr), 10);

  // A range shorter than the pattern: the next start is cut at `to`.
  ASSERT_EQ(r.Start(1, &dir, 0, 1500), 0);
  while (r.GetNextDrawOp(&op) == CAD_DRAWOP_MORE) {
  }
  EXPECT_EQ(+op.v[0], 1500);
  // An empty range delivers nothing.
  ASSERT_EQ(r.Start(1, &dir, 10, 10), 0);
  EXPECT_EQ(r.GetNextDrawOp(&op), 1);
  // The next start is 10 + 2000 = 2010, a full pattern further on and not cut at the end of the
  // range.
  EXPECT_EQ(+op.v[0], 2010);
}

}  // namespace
}  // namespace Dravio::testing
