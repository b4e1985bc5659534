// The image-information block: its creator, entity, renderer and selector
// in a drawing that has the program's extensions, beside the standard kinds.
#include "velumo/imagewin/imginfos_entity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravio/model/drawing_imp.h"
#include "dravio/render/draw_target.h"
#include "platform/fondix/std_ref.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/velumo_drawing_renderer.h"
#include "velumo/imagewin/velumo_entity_selector.h"

namespace velumo {
namespace {

using Dravio::CADEntityDataHdr;
using Kartex::T_POINT2D;
using DrawingRef = Fondix::StdRef<Dravio::ICADDrawingImp>;
using EntityRef = Fondix::StdRef<Dravio::ICADEntity>;

// Records what a renderer draws; a text's box is 8 units a character wide.
class TRecordingTarget : public Dravio::ICADDrawTargetImp {
 public:
  struct TText {
    std::u16string text;
    T_POINT2D p1;
    int height;
    std::uint32_t colour;
  };
  double spaceScale = 1.0;      // drawing units per space unit
  T_POINT2D spaceOrigin{0, 0};  // the drawing point of space (0, 0)
  // Answer of BeginVistraGroup. A test sets it to a non-zero code to see that the renderer stops
  // there and passes the code on; the group is still counted.
  int groupAnswer = 0;
  int groups = 0, ends = 0, hatches = 0;
  std::vector<std::uint32_t> colours;
  std::vector<std::pair<T_POINT2D, T_POINT2D>> lines;
  std::vector<std::vector<T_POINT2D>> fills;
  std::vector<TText> texts;

  int CvtSpace2Drawing(const T_POINT2D* in, T_POINT2D* out) override {
    *out = {spaceOrigin.x + in->x * spaceScale, spaceOrigin.y + in->y * spaceScale};
    return 0;
  }
  int BeginVistraGroup(void*, unsigned) override {
    ++groups;
    return groupAnswer;
  }
  // The answer is non-zero on purpose: the drawing tests still expect 0 from the renderer, so the
  // result of closing a group must not become the result of the rendering.
  int EndVistraGroup(void*) override {
    ++ends;
    return 21;
  }
  int SetColor(const Pixara::GfxColor* c) override {
    // The colours are kept in call order, so the front one tells what was painted first, and each
    // text takes the back one as the colour in force when it was drawn.
    colours.push_back(c->Value);
    return 0;
  }
  int SetLineWidth(int) override { return 0; }
  int Line(const T_POINT2D* a, const T_POINT2D* b, unsigned) override {
    lines.emplace_back(*a, *b);
    return 0;
  }
  int BeginHatch(uint32_t, unsigned, double, double) override {
    // Each hatch opens a new polygon and HatchVertex appends to the last one, so a vertex sent
    // before any BeginHatch would have no polygon to go to.
    fills.emplace_back();
    ++hatches;
    return 0;
  }
  int HatchVertex(unsigned, unsigned short, unsigned short, double x, double y) override {
    fills.back().push_back({x, y});
    return 0;
  }
  int EndHatch() override { return 0; }
  int Text2P(const T_POINT2D* a, const T_POINT2D*, const char16_t* text,
             const Dravio::GfxDrawTargetText2PFontSettings* font, unsigned) override {
    texts.push_back({text, *a, font->Size1, colours.empty() ? 0 : colours.back()});
    return 0;
  }
  // The width depends on the character count alone, not on the font size, which makes the layout
  // predictable: 24 characters measure 192 units. The corners go round from the lower left, with
  // the font's Size1 as the height.
  int GetText2PBox(const T_POINT2D* a, const T_POINT2D*, const char16_t* text,
                   const Dravio::GfxDrawTargetText2PFontSettings* font, T_POINT2D* box) override {
    const double w = 8.0 * std::char_traits<char16_t>::length(text);
    box[0] = *a;
    box[1] = {a->x + w, a->y};
    box[2] = {a->x + w, a->y + font->Size1};
    box[3] = {a->x, a->y + font->Size1};
    return 0;
  }
};

class ImgInfosEntityTest : public ::testing::Test {
 protected:
  // The members below are initialised before this body runs, so the drawing already exists. Each
  // temporary reference ends with its statement; from then on the drawing's own hold keeps the
  // creator and the selector alive.
  ImgInfosEntityTest() {
    drawing->SetEntityCreator(Fondix::StdRef<Dravio::ICADEntityCreator>::Adopt(
                                  new IVelumoCADEntityCreatorImp(drawing.get()))
                                  .get());
    drawing->SetEntitySelector(Fondix::StdRef<Dravio::ICADEntitySelector>::Adopt(
                                   new IVelumoCADEntitySelectorImp(drawing.get()))
                                   .get());
  }
  // The corners are stored in the order given, not sorted, so a test can pass the upper right one
  // first. The caller gets the reference that NewEntity handed out, and the block is released with
  // it.
  EntityRef NewBlock(T_POINT2D a, T_POINT2D b) {
    Dravio::ICADEntity* e = nullptr;
    EXPECT_EQ(drawing->NewEntity(kImgInfosEntity.Type, kImgInfosEntity.AppId, &e, 0), 0);
    e->SetPoint(0, &a);
    e->SetPoint(1, &b);
    return EntityRef::Adopt(e);
  }
  static VelumoLib::VelumoImageInfo Info(std::u16string code, std::u16string description,
                                         bool dated = true) {
    // The copies below write no terminator; each text ends at the zeros set here, so this
    // initialisation has to stay.
    VelumoLib::VelumoImageInfo info{};
    info.Size = VelumoLib::kImageInfoSize;
    code.copy(info.Code, 79);
    std::u16string(u"Facade").copy(info.Subject, 119);
    std::u16string(u"Rossi").copy(info.Author, 79);
    description.copy(info.Description, 1023);
    // The year alone marks an undated picture: month and day keep their values, yet the renderer
    // is expected to print dashes for the whole date.
    info.Year = dated ? 2024 : 0xFFFF;
    info.Month = 3;
    info.Day = 7;
    return info;
  }
  // This is the entity's own record, not a copy: a test changes the application id through it and
  // the next rendering follows the change.
  static CADEntityDataHdr* Record(Dravio::ICADEntity* e) {
    CADEntityDataHdr* r = nullptr;
    e->GetEntityData(&r);
    return r;
  }
  int Render(Dravio::ICADEntity* e) {
    // The target is set for this one call and taken away again, so a test that calls the renderer
    // directly afterwards finds it without a target.
    renderer->SetDrawTarget(target.get());
    const int rc = renderer->RenderOneEntity(e, Record(e));
    renderer->SetDrawTarget(nullptr);
    return rc;
  }

  DrawingRef drawing = DrawingRef::Adopt(new Dravio::ICADDrawingImp());
  Fondix::StdRef<TRecordingTarget> target =
      Fondix::StdRef<TRecordingTarget>::Adopt(new TRecordingTarget);
  Fondix::StdRef<IVelumoCADDrawingRendererImp> renderer =
      Fondix::StdRef<IVelumoCADDrawingRendererImp>::Adopt(
          new IVelumoCADDrawingRendererImp(nullptr));
};

TEST_F(ImgInfosEntityTest, ANewBlockHasZeroCornersAnEmptyInfoCopyAndTheStandardHeader) {
  Dravio::ICADEntity* e = nullptr;
  ASSERT_EQ(drawing->NewEntity(0xF000, 5901, &e, 0), 0);
  const EntityRef held = EntityRef::Adopt(e);
  IWDCADEntityImgInfosImp* block = AsImgInfosEntity(e);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(e->CastToRealEntity(), static_cast<Dravio::ICADEntity*>(block));
  // Starting from 1 shows that GetPoint really writes the zeros, instead of leaving the variable
  // as it was.
  T_POINT2D p{1, 1};
  for (unsigned i = 0; i < 2; ++i) {
    ASSERT_EQ(e->GetPoint(i, &p), 0);
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(p.y, 0.0);
  }
  VelumoLib::VelumoImageInfo info{};
  info.Size = VelumoLib::kImageInfoSize;
  ASSERT_EQ(block->GetImageInfo(&info), 0);
  EXPECT_EQ(info.Size, VelumoLib::kImageInfoSize);
  EXPECT_EQ(info.Code[0], 0);
  EXPECT_EQ(info.Year, 0);
  const CADEntityDataHdr* r = Record(e);
  EXPECT_EQ(r->Flags, Dravio::CADEF_DEFAULT);
  EXPECT_TRUE(r->Color.IsIndex());
  EXPECT_EQ(r->Color.Index(), 7);
  EXPECT_EQ(r->LineStyleSz, -2);
  unsigned handles = 0;
  EXPECT_EQ(e->GetNumHandles(&handles), 0);
  EXPECT_EQ(handles, 2u);
  EXPECT_EQ(e->GetPtCount(), 2u);
}

// The answer depends on the id: 5900 gives 30, while 5000 and 0 give 2. In each case the pointer
// must stay null and the entity count zero, so a refusal may not leave a half-made entity behind.
TEST_F(ImgInfosEntityTest, OtherApplicationIdsOfTheKindAreRefusedAndLeaveTheDrawingAlone) {
  struct TCase {
    unsigned appId;
    int answer;
  } cases[] = {{5900, 30}, {5000, 2}, {0, 2}};
  for (const TCase& c : cases) {
    Dravio::ICADEntity* e = nullptr;
    EXPECT_EQ(drawing->NewEntity(0xF000, c.appId, &e, 0), c.answer) << c.appId;
    EXPECT_EQ(e, nullptr);
  }
  EXPECT_EQ(drawing->GetEntityCount(), 0u);
  // The record made elsewhere for another id gets no object either.
  IVelumoCADEntityCreatorImp creator(drawing.get());
  CADEntityDataHdr hdr{};
  hdr.IntfID = 0xF000;
  hdr.AppID = 5900;
  // Asked directly, the creator answers 10 for these ids and for a null record. The drawing's
  // NewEntity gives 30 for the same 5900, so the two answers must not be confused.
  EXPECT_EQ(creator.AllocEntityIntf(&hdr), 10);
  hdr.AppID = 77;
  EXPECT_EQ(creator.AllocEntityIntf(&hdr), 10);
  EXPECT_EQ(creator.AllocEntityIntf(nullptr), 10);
}

TEST_F(ImgInfosEntityTest, StandardKindsAreMadeAsTheStandardCreatorMakesThem) {
  Dravio::ICADEntity* e = nullptr;
  ASSERT_EQ(drawing->NewEntity(Dravio::CAD_ENTITY_LINE, 5003, &e, 0), 0);
  const EntityRef held = EntityRef::Adopt(e);
  EXPECT_EQ(AsImgInfosEntity(e), nullptr);
  EXPECT_EQ(e->GetPtCount(), 2u);
  // A kind that the standard creator does not know gives 10. The line made above is still held, so
  // reusing the pointer loses nothing.
  EXPECT_EQ(drawing->NewEntity(999, 0, &e, 0), 10);
}

TEST_F(ImgInfosEntityTest, CornersAndTheInfoCopyRefuseBadIndicesAndSizes) {
  const EntityRef e = NewBlock({0, 0}, {10, 10});
  IWDCADEntityImgInfosImp* block = AsImgInfosEntity(e.get());
  T_POINT2D p{};
  // A block has corners 0 and 1 only, so 2 is the first index out of range, for reading as well as
  // for writing.
  EXPECT_EQ(e->GetPoint(2, &p), 10);
  EXPECT_EQ(e->SetPoint(2, &p), 10);
  EXPECT_EQ(e->GetPoint(0, nullptr), 10);
  Dravio::CADEntityHandleInfo h{};
  h.Size = sizeof h;
  EXPECT_EQ(block->GetCornerHandleInfo(1, &h), 0);
  EXPECT_EQ(h.Index, 1u);
  EXPECT_EQ(double{h.Pos.x}, 10.0);
  EXPECT_EQ(block->GetCornerHandleInfo(2, &h), 10);

  VelumoLib::VelumoImageInfo info = Info(u"A1", u"first");
  ASSERT_EQ(block->SetImageInfo(&info), 0);
  VelumoLib::VelumoImageInfo other = Info(u"B2", u"second");
  // One less than the full size must be refused before anything is copied: the block still answers
  // A1 afterwards, not B2.
  other.Size = VelumoLib::kImageInfoSize - 1;
  EXPECT_EQ(block->SetImageInfo(&other), 10);
  VelumoLib::VelumoImageInfo out{};
  out.Size = VelumoLib::kImageInfoSize;
  ASSERT_EQ(block->GetImageInfo(&out), 0);
  EXPECT_EQ(std::u16string(out.Code), u"A1");
  out.Size = VelumoLib::kImageInfoSize - 1;
  EXPECT_EQ(block->GetImageInfo(&out), 10);
}

TEST_F(ImgInfosEntityTest, PicksHitInsideTheRectangleWithBordersAndWindowsNeedBothCorners) {
  // The first corner is the upper right one, so the selector has to order the coordinates itself
  // before comparing. Answer 0 is a hit and 1 a miss.
  const EntityRef e = NewBlock({10, 10}, {0, 0});
  IVelumoCADEntitySelectorImp selector(drawing.get());
  struct TCase {
    const char* name;
    int mode;
    T_POINT2D a, b;
    int answer;
  } cases[] = {
      {"pick inside", 0, {5, 5}, {}, 0},
      {"pick on the edge", 0, {10, 0}, {}, 0},
      {"pick one unit outside", 0, {11, 5}, {}, 1},
      {"window round it", 1, {-1, -1}, {11, 11}, 0},
      {"window on one corner", 1, {-1, -1}, {5, 5}, 1},
  };
  // The point (10, 0) lies on the border and hits, while (11, 5) misses although the tolerance is
  // 100. The window from -1 to 5 holds the corner (0, 0) but not (10, 10), so it misses too.
  for (const TCase& c : cases) {
    Dravio::CADSelectParams p{};
    p.Size = sizeof p;
    p.Mode = c.mode;
    p.Pt1 = c.a;
    p.Pt2 = c.b;
    p.Tolerance = 100;  // never widens the block
    EXPECT_EQ(selector.SelectEntity(Record(e.get()), &p), c.answer) << c.name;
  }
  Dravio::CADSelectParams p{};
  // A wrong parameter size is an error, 10, even for a valid block. With the right size, 5900 is
  // an error as well, but an id that is not known at all is just a miss, 1.
  p.Size = sizeof p - 1;
  EXPECT_EQ(selector.SelectEntity(Record(e.get()), &p), 10);
  p.Size = sizeof p;
  CADEntityDataHdr polygon{};
  polygon.IntfID = 0xF000;
  polygon.AppID = 5900;
  EXPECT_EQ(selector.SelectEntity(&polygon, &p), 10);
  polygon.AppID = 1234;
  EXPECT_EQ(selector.SelectEntity(&polygon, &p), 1);
}

TEST_F(ImgInfosEntityTest, TheDrawingSelectsTheBlockByAPickThroughTheSelector) {
  const EntityRef e = NewBlock({0, 0}, {40, 20});
  Dravio::CADSelectParams p{};
  p.Size = sizeof p;
  p.Mode = Dravio::CAD_SELECT_PICK;
  p.Select = 1;
  p.Pt1 = {30, 15};
  p.Tolerance = 1;
  // Goes the whole way through the drawing and the selector installed by the fixture, where the
  // test before calls a selector of its own. CheckSelected answers 0 for a selected entity.
  ASSERT_EQ(drawing->Select(&p), 0);
  EXPECT_EQ(e->CheckSelected(), 0);
}

TEST_F(ImgInfosEntityTest, AWideBlockDrawsFillBarAndOneLineOfText) {
  const EntityRef e = NewBlock({0, 0}, {2000, 50});
  VelumoLib::VelumoImageInfo info = Info(u"P7", u"north wall");
  AsImgInfosEntity(e.get())->SetImageInfo(&info);
  target->spaceScale = 20;
  ASSERT_EQ(Render(e.get()), 0);
  EXPECT_EQ(target->groups, 1);
  EXPECT_EQ(target->ends, 1);
  // Background over the rectangle, and a bar one space unit (20) long.
  ASSERT_EQ(target->fills.size(), 2u);
  EXPECT_EQ(target->fills[0][0].x, 0.0);
  // The background reaches one unit past the rectangle, to 2001 on the right and -1 below. The bar
  // is longer by one in the same way: 20 becomes 21.
  EXPECT_EQ(target->fills[0][1].x, 2001.0);
  EXPECT_EQ(target->fills[0][2].y, -1.0);
  EXPECT_DOUBLE_EQ(target->fills[1][1].x - target->fills[1][0].x, 21.0);
  ASSERT_EQ(target->texts.size(), 1u);
  // The unit comes from the message set, so the expected text follows whatever set is loaded.
  const std::u16string unit = GetMsg(msg::m603).toStdU16String();
  EXPECT_EQ(target->texts[0].text,
            u"= 1 " + unit + u"   P7 - Facade - 07/03/2024 - Rossi - north wall");
  // Nine tenths of the block's height: 45 of 50 here, and 36 of 40 in the narrow block below.
  EXPECT_EQ(target->texts[0].height, 45);
  EXPECT_DOUBLE_EQ(target->texts[0].p1.x, 0 + 20.0 + 15);
  // White block (colour 7): black bar and text.
  EXPECT_EQ(target->colours.front(), 0xFFFFFFu);
  EXPECT_EQ(target->texts[0].colour, 0u);
  EXPECT_TRUE(target->lines.empty());
}

// Where space (0, 0) lies on the drawing does not move the bar: it starts
// at the block's left edge and is one space unit long.
TEST_F(ImgInfosEntityTest, TheBarStaysInTheBlockWhereverTheSpaceOriginLies) {
  const EntityRef e = NewBlock({100, 0}, {2100, 50});
  // Far origins would show at once if the bar's length were taken from a single converted point,
  // which carries the origin with it. The bar goes from 105, five units inside the left edge, to
  // 126, which is 20 plus 1 further.
  for (const T_POINT2D origin : {T_POINT2D{0, 0}, T_POINT2D{-5.0e6, 4.2e6}, T_POINT2D{730, -90}}) {
    SCOPED_TRACE(::testing::Message() << origin.x << "," << origin.y);
    // The target is shared by the three renderings; without this the second one would count four
    // fills.
    target->fills.clear();
    target->spaceScale = 20;
    target->spaceOrigin = origin;
    ASSERT_EQ(Render(e.get()), 0);
    ASSERT_EQ(target->fills.size(), 2u);
    EXPECT_DOUBLE_EQ(target->fills[1][0].x, 105.0);
    EXPECT_DOUBLE_EQ(target->fills[1][1].x, 126.0);
  }
}

TEST_F(ImgInfosEntityTest, ANarrowBlockDrawsThreePiecesAndASelectedOneItsWhiteFrame) {
  // On one line the text would measure more than 336 units in this target, wider than the block's
  // 300, so it is expected in three pieces: the scale statement, then an upper and a lower line.
  const EntityRef e = NewBlock({0, 0}, {300, 40});
  VelumoLib::VelumoImageInfo info = Info(u"P7", u"a\r\nb", false);
  AsImgInfosEntity(e.get())->SetImageInfo(&info);
  Pixara::GfxColor black{};
  Pixara::GfxColor::SetRGB(&black, 0);
  e->SetColor(&black);
  e->Select(0, 0);
  ASSERT_EQ(Render(e.get()), 0);
  ASSERT_EQ(target->lines.size(), 4u);
  // The first colour is the white of the selection frame, so the frame is drawn before the black
  // background.
  EXPECT_EQ(target->colours.front(), 0xFFFFFFu);
  ASSERT_EQ(target->texts.size(), 3u);
  EXPECT_EQ(target->texts[1].text, u"P7 - Facade - --/--/----");
  EXPECT_EQ(target->texts[2].text, u"Rossi - a  b");
  // Each of the two lines gets half of the 36 that one line would have: 18. The upper one then
  // starts at 40 - 18 + 1 = 23 and the lower one at 2.
  EXPECT_EQ(target->texts[1].height, 36 / 2);
  EXPECT_DOUBLE_EQ(target->texts[2].p1.y, 2.0);
  EXPECT_DOUBLE_EQ(target->texts[1].p1.y, 40 - 18 + 1.0);
  // The upper and lower lines start after the scale statement.
  EXPECT_GT(target->texts[1].p1.x, target->texts[0].p1.x);
  // Black block: white text.
  EXPECT_EQ(target->texts[0].colour, 0xFFFFFFu);
}

TEST_F(ImgInfosEntityTest, HiddenBlocksOtherIdsAndMissingTargetsDrawNothing) {
  const EntityRef e = NewBlock({0, 0}, {300, 40});
  e->ChangeFlag(Dravio::CADEF_HIDDEN, 1, 0);
  EXPECT_EQ(Render(e.get()), 0);
  EXPECT_EQ(target->groups, 0);
  // The block is still hidden here, yet the answer is 2 and not 0: the missing target is noticed
  // before the hidden flag. A null record is noticed earlier still, since it gives 10 without a
  // target.
  EXPECT_EQ(renderer->RenderOneEntity(e.get(), Record(e.get())), 2);
  EXPECT_EQ(renderer->RenderOneEntity(e.get(), nullptr), 10);
  EXPECT_EQ(renderer->RenderImgInfosEntity(e.get(), Record(e.get()), nullptr), 10);
  e->ChangeFlag(Dravio::CADEF_HIDDEN, 0, 0);
  // Changes the id in the entity's own record. The renderer then skips the block and answers 0, so
  // a foreign id is not an error when drawing.
  Record(e.get())->AppID = 5900;
  EXPECT_EQ(Render(e.get()), 0);
  EXPECT_EQ(target->groups, 0);
  Record(e.get())->AppID = 5901;
  target->groupAnswer = 30;
  EXPECT_EQ(Render(e.get()), 30);
  EXPECT_TRUE(target->fills.empty());
}

TEST(ImgInfosRendererText, BreaksBecomeSpacesAndABreakAfterASpaceGoes) {
  struct TCase {
    std::u16string in, out;
  } cases[] = {{u"a\r\nb", u"a  b"}, {u"a \nb", u"a b"}, {u"a\rb\n", u"a b "}, {u"ab", u"ab"}};
  // What counts is the character before the break in the input, not in the result. In a, CR, LF, b
  // the LF follows a CR, so both become spaces; in a, space, LF, b the LF follows a real space and
  // is dropped.
  for (const TCase& c : cases) EXPECT_EQ(IVelumoCADDrawingRendererImp::OneLine(c.in), c.out);
}

}  // namespace
}  // namespace velumo
