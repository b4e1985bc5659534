// The selection summary: slots supplied per object kind, agreement rules,
// and the shown properties derived from it.
#include "velumo/imagewin/selection_props.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity.h"
#include "dravio/render/draw_target.h"
#include "platform/fondix/std_ref.h"
#include "velumo/imagewin/vector_entity.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace velumo {
namespace {

using VelumoLib::IVelumoVector;
using VelumoLib::VelumoVectorVertex;

// The fixture holds one project with one source image, that image's vectors and one drawing.
// AddVector and AddGCPoint each store an object in the image and select an entity that refers to
// it, and Build summarizes whatever the drawing then has selected. Tests that loop call
// drawing->Clear() for a fresh selection, but the objects made earlier stay in the image.
class SelectionPropsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RXL_IMGINFO info{};
    info.Size = sizeof info;
    info.Width = 400;
    info.Height = 300;
    std::uint32_t id = 0;
    ASSERT_EQ(project->AddSourceImage(&info, &id), 0u);
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    ASSERT_EQ(project->GetSourceImageByID(id, &raw), 0u);
    // Adopt takes over the reference the getter handed out, so no Release is written for it.
    image = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
    VelumoLib::IVelumoVectors* v = nullptr;
    ASSERT_EQ(image->GetVectors(&v), 0u);
    vectors = Fondix::StdRef<VelumoLib::IVelumoVectors>::Adopt(v);
    // The returned reference is dropped at the end of the statement; the call is made for its
    // effect on the drawing.
    Fondix::StdRef<Dravio::ICADLayers>::Adopt(drawing->GetLayers());  // the default table
  }

  // A vector of the kind with the given vertices (image = object points),
  // shown by a selected entity.
  IVelumoVector* AddVector(std::uint32_t kind, std::vector<Kartex::T_POINT2D> pts,
                           const std::function<void(IVelumoVector*)>& setUp = {}) {
    // The pointer returned at the end is borrowed: the reference from NewVectorEx is given up by
    // v->Release(), so a caller must not release it again.
    VelumoLib::VelumoVectorKind k{kind, 0};
    IVelumoVector* v = nullptr;
    VelumoLib::VelumoVectorRuntimeID runtime = 0;
    EXPECT_EQ(vectors->NewVectorEx(&k, &v, VelumoLib::kNoVectorUniqueID, u"A", &runtime), 0u);
    for (const auto& p : pts) {
      VelumoVectorVertex vtx{};
      vtx.Size = sizeof vtx;
      vtx.ImagePt = p;
      vtx.WorldPt = p;
      v->AddVtx(&vtx, nullptr);
    }
    // The callback has to run before the entity is created, so that the entity is built from a
    // vector that already has its colour, code, width or font.
    if (setUp) setUp(v);
    Dravio::ICADEntity* e = nullptr;
    EXPECT_EQ(CreateCADEntityFromVector(drawing.get(), v, &e), 0u);
    e->Select(0, 1);
    e->Release();
    v->Release();
    return v;
  }
  // The x argument fills the point's X value, while its image position is fixed at (12, 34). Tests
  // can therefore vary one real slot and still find 12 in kSlotU.
  void AddGCPoint(const char16_t* code, double x = 1) {
    VelumoLib::VelumoSrcGCPoint p{};
    p.Size = sizeof p;
    p.ID = VelumoLib::kNoID;
    // The extra character brings the terminating zero along, so p.Code needs room for the code's
    // length plus one.
    std::copy_n(code, std::char_traits<char16_t>::length(code) + 1, p.Code);
    p.Position = {12, 34};
    p.X = x;
    p.Weight = 0.5;
    std::uint32_t index = 0;
    ASSERT_EQ(image->AddGCPoint(&p, &index), 0u);
    Dravio::ICADEntity* e = nullptr;
    ASSERT_EQ(drawing->NewEntity(Dravio::CAD_ENTITY_POINT, 5000, &e, 0), 0);
    // AddGCPoint has written the new point's ID into p.ID in place of kNoID. The entity carries
    // that number as its app data, and this is how the summary gets from the entity to the point.
    e->SetAppData(0, reinterpret_cast<void*>(std::uintptr_t(p.ID)), 0);
    e->Select(0, 1);
    e->Release();
  }
  ObjPropsRecord Build() {
    ObjPropsRecord rec{};
    rec.SrcImage = image.get();
    rec.Vectors = vectors.get();
    rec.Drawing = drawing.get();
    // Colour and modes start as mixed, so a test can tell a property that no object supplied,
    // which keeps its preset, from one that the summary derived.
    Pixara::GfxColor::SetMixed(&rec.Color);
    rec.LnStyleMode = kLnStyleMixed;
    rec.LnWidthMode = kLnWidthMixed;
    rec.LayerMode = kLayerMixed;
    BuildSelectionProps(rec);
    return rec;
  }

  // Members are destroyed in reverse order: the drawing first, then the vectors, the image and at
  // last the project, so the owners outlast what was taken from them.
  Fondix::StdRef<VelumoLib::IVelumoProjectImp> project =
      Fondix::StdRef<VelumoLib::IVelumoProjectImp>::Adopt(
          new VelumoLib::IVelumoProjectImp(nullptr));
  Fondix::StdRef<VelumoLib::IVelumoSrcImage> image;
  Fondix::StdRef<VelumoLib::IVelumoVectors> vectors;
  Fondix::StdRef<Dravio::ICADDrawingImp> drawing =
      Fondix::StdRef<Dravio::ICADDrawingImp>::Adopt(new Dravio::ICADDrawingImp);
};

TEST_F(SelectionPropsTest, OneControlPointIsUniformInEverySlotItSupplies) {
  AddGCPoint(u"P1");
  const ObjPropsRecord rec = Build();
  const SelectionSummary& s = rec.Summary;
  EXPECT_EQ(s.EntityCount, 1u);
  // With a single object, a slot it supplies is supplied by the whole selection, so PresentCount
  // and CommonCount both come to nine, the length of this list.
  const unsigned supplied[] = {kSlotCode, kSlotX,          kSlotY,           kSlotZ,     kSlotU,
                               kSlotV,    kSlotUsedInCalc, kSlotTransferred, kSlotWeight};
  for (unsigned slot : supplied) {
    EXPECT_EQ(s.Slots[slot].Count, 1u) << slot;
    EXPECT_EQ(s.Slots[slot].Equal, 1u) << slot;
  }
  EXPECT_EQ(s.PresentCount, std::size(supplied));
  EXPECT_EQ(s.CommonCount, std::size(supplied));
  EXPECT_EQ(s.Slots[kSlotU].Real, 12);
  EXPECT_EQ(s.Slots[kSlotU].Group, 5u);
  EXPECT_EQ(rec.ValidMask, 0) << "a control point has none of the shown properties";
  EXPECT_EQ(rec.LnStyleMode, kLnStyleMixed) << "the presets stay";
  // Common slots lead, by group.
  for (unsigned i = 0; i + 1 < std::size(supplied); ++i)
    EXPECT_LE(s.Slots[s.Index[i]].Group, s.Slots[s.Index[i + 1]].Group);
}

TEST_F(SelectionPropsTest, APointAndALineShareOnlyTheirCode) {
  AddGCPoint(u"a");
  // The ends (0, 0) and (3, 4) give the length 5. The negative width -3 is expected back as the
  // points mode with a width of 3.
  AddVector(VelumoLib::VVK_LINE, {{0, 0}, {3, 4}}, [](IVelumoVector* v) {
    v->SetCode(u"A");
    v->SetColor(0x00FF00);
    v->SetLineWidth(-3);
  });
  const ObjPropsRecord rec = Build();
  const SelectionSummary& s = rec.Summary;
  // A slot is common when its Count reaches EntityCount. The code gets there with 2 of 2, while
  // the length, supplied by the line alone, stays at 1 and is merely present.
  EXPECT_EQ(s.Slots[kSlotCode].Count, 2u);
  EXPECT_EQ(s.Slots[kSlotCode].Equal, 2u) << "codes compare without regard to case";
  EXPECT_EQ(s.CommonCount, 1u);
  EXPECT_EQ(s.Slots[kSlotLength].Real, 5);
  // The control point has no colour, style, width or layer to give, and that does not turn the
  // line's values into mixed ones.
  EXPECT_EQ(rec.ValidMask, kPropColor | kPropLineStyle | kPropLineWidth | kPropLayer);
  EXPECT_EQ(std::uint32_t{rec.Color.Value}, 0x00FF00u);
  EXPECT_EQ(rec.LnWidthMode, kLnWidthPoints);
  EXPECT_EQ(rec.LnWidth, 3);
  EXPECT_EQ(rec.LayerMode, kLayerOne);
}

// Equal counts the values that agree with the first one in the slot, the first included. The first
// pair differs by 0.000008 and agrees, the second by 0.00002 and does not. Rounding to five places
// would split the first pair into 10.00000 and 10.00001, so the difference is what decides.
TEST_F(SelectionPropsTest, AgreementRulesPerValueType) {
  SelectionSummary s;
  SummaryInit(s);
  struct {
    double a, b;
    bool equal;
  } reals[] = {{10.000004, 10.000012, true}, {10.0, 10.00002, false}, {1.0, std::nan(""), false}};
  // Each pair gets the next slot, because the first value put into a slot is the one later values
  // are compared with.
  unsigned slot = kSlotX;
  for (const auto& r : reals) {
    SummaryAddReal(s, slot, r.a);
    SummaryAddReal(s, slot, r.b);
    EXPECT_EQ(s.Slots[slot].Equal == 2, r.equal) << r.a << " " << r.b;
    ++slot;
  }
  SummaryAddBool(s, kSlotClosed, true);
  SummaryAddBool(s, kSlotClosed, false);
  SummaryAddString(s, kSlotCode, u"Nord");
  SummaryAddString(s, kSlotCode, u"NORD");
  SummaryAddInt(s, 99, 1);  // outside the table: ignored
  EXPECT_EQ(s.Slots[kSlotClosed].Equal, 1u);
  EXPECT_EQ(s.Slots[kSlotCode].Equal, 2u);
}

// Two special colour values come out as index colours when both lines carry them. Mixed is an
// index colour as well, so the flag is expected in all three cases and the low 16 bits tell them
// apart.
TEST_F(SelectionPropsTest, ColoursLayerAndMixed) {
  struct Case {
    std::uint32_t first, second;
    std::uint32_t index;  // index colour expected
  } cases[] = {{0xFFFFFFFFu, 0xFFFFFFFFu, Pixara::GfxColor::kByLayer},
               {0xFFFFFFFEu, 0xFFFFFFFEu, Pixara::GfxColor::kByBlock},
               {0xFFFFFFFFu, 255, Pixara::GfxColor::kMixed}};
  for (const auto& c : cases) {
    drawing->Clear();
    for (std::uint32_t color : {c.first, c.second})
      AddVector(VelumoLib::VVK_POLYLINE, {{0, 0}, {1, 1}},
                [color](IVelumoVector* v) { v->SetColor(color); });
    const ObjPropsRecord rec = Build();
    EXPECT_TRUE(rec.Color.Flags & Pixara::GfxColor::kIndexFlag);
    EXPECT_EQ(rec.Color.Value & 0xFFFF, c.index);
  }
}

TEST_F(SelectionPropsTest, TextFontsAgreeOnlyWhenFaceHeightAndStyleDo) {
  auto text = [&](std::int32_t height) {
    AddVector(VelumoLib::VVK_TEXT, {{0, 0}, {10, 0}}, [height](IVelumoVector* v) {
      Dravio::GfxDrawTargetText2PFontSettings f{};
      f.Size = sizeof f;
      // The count of 12 is the 11 characters of the face name and the terminating zero.
      std::copy_n(u"DejaVu Sans", 12, f.Face);
      f.Size1 = height;
      f.SetBold(true);
      f.SetAlign(1);
      v->SetFontSettings(&f);
      v->SetText(u"Prospetto");
    });
  };
  text(125);
  ObjPropsRecord rec = Build();
  EXPECT_EQ(rec.FontMode, kFontOne);
  // A Size1 of 125 is shown as Height 12, a tenth of it without the fraction.
  EXPECT_EQ(rec.Font.Height, 12);
  EXPECT_EQ(rec.Font.Bold, 1u);
  EXPECT_EQ(rec.Font.Align, 1u);
  EXPECT_EQ(rec.TextMode, kTextOne);
  // The second text joins the first in the selection. It differs in height alone, which is enough
  // to make the whole font mixed while the equal wording keeps TextMode at one.
  text(130);
  rec = Build();
  EXPECT_EQ(rec.FontMode, kFontMixed);
  EXPECT_EQ(rec.TextMode, kTextOne);
}

TEST_F(SelectionPropsTest, CirclesGiveTheirCentreAndArcsARadiusOnlyWhenThereIsACircle) {
  // The first vertex is the centre and the second lies on the rim: offsets of 3 and 4 give the
  // radius 5.
  AddVector(VelumoLib::VVK_CIRCLE, {{120, 80}, {123, 84}});
  ObjPropsRecord rec = Build();
  EXPECT_EQ(rec.Summary.Slots[kSlotU].Real, 120);
  EXPECT_EQ(rec.Summary.Slots[kSlotV].Real, 80);
  EXPECT_EQ(rec.Summary.Slots[kSlotRadius].Real, 5);
  drawing->Clear();
  // The three points lie on one straight line, so no circle passes through them. The radius slot
  // must then stay without a count, though the third point still supplies its own coordinates.
  AddVector(VelumoLib::VVK_ARC3P, {{0, 0}, {1, 1}, {2, 2}});
  rec = Build();
  EXPECT_EQ(rec.Summary.Slots[kSlotRadius].Count, 0u);
  EXPECT_EQ(rec.Summary.Slots[kSlotP3U].Real, 2);
}

TEST_F(SelectionPropsTest, EntitiesWithoutObjectsSupplyNothingButTheirCount) {
  Dravio::ICADEntity* e = nullptr;
  ASSERT_EQ(drawing->NewEntity(Dravio::CAD_ENTITY_POINT, 5000, &e, 0), 0);
  e->SetAppData(0, reinterpret_cast<void*>(std::uintptr_t(777)), 0);  // no such point
  e->Select(0, 1);
  e->Release();
  const ObjPropsRecord rec = Build();
  // The entity is counted even though the lookup of its object fails, so EntityCount can exceed
  // the Count of each slot.
  EXPECT_EQ(rec.Summary.EntityCount, 1u);
  EXPECT_EQ(rec.Summary.PresentCount, 0u);
  EXPECT_EQ(rec.ValidMask, 0);
}

// The summaries agree slot by slot, value fields bit for bit.
void ExpectSameSummary(const SelectionSummary& a, const SelectionSummary& b, const char* what) {
  EXPECT_EQ(a.EntityCount, b.EntityCount) << what;
  for (unsigned k = 0; k < kSummarySlots; ++k) {
    const SelectionSummaryEntry &x = a.Slots[k], &y = b.Slots[k];
    EXPECT_EQ(x.Count, y.Count) << what << " slot " << k;
    EXPECT_EQ(x.Equal, y.Equal) << what << " slot " << k;
    EXPECT_EQ(x.Group, y.Group) << what << " slot " << k;
    EXPECT_EQ(x.Int, y.Int) << what << " slot " << k;
    EXPECT_EQ(x.Bool, y.Bool) << what << " slot " << k;
    // The bytes are compared because NaN is unequal to itself under ==, which would fail two
    // summaries that match; a byte comparison also tells 0.0 from -0.0.
    EXPECT_EQ(std::memcmp(&x.Real, &y.Real, sizeof x.Real), 0) << what << " slot " << k;
    // The views span the whole buffer and not just the part before the terminating zero, so
    // leftovers behind a shorter text would show up as a difference.
    EXPECT_EQ(std::u16string_view(x.Text, std::size(x.Text)),
              std::u16string_view(y.Text, std::size(y.Text)))
        << what << " slot " << k;
  }
}

TEST_F(SelectionPropsTest, TilesOnAllCoresCountAsTheWalkOneByOne) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  auto line = [&](double x) { AddVector(VelumoLib::VVK_LINE, {{x, 0}, {x + 1, 0}}); };
  auto text = [&](const char16_t* t) {
    AddVector(VelumoLib::VVK_TEXT, {{0, 0}, {10, 0}}, [t](IVelumoVector* v) { v->SetText(t); });
  };
  struct Case {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      // Within the tolerance of the first value but not of each other: a
      // tile's own first value would count them otherwise.
      {"reals along the tolerance",
       [&] {
         // With tiles of two, the second tile holds 1.6e-5 and 0.8e-5. Counted by its own first
         // value it would report 2 agreeing, yet only 0.8e-5 agrees with the 0.0 that opens the
         // selection.
         for (double x : {0.0, 0.8e-5, 1.6e-5, 0.8e-5, 2.4e-5, 0.0, 1.6e-5, 0.8e-5, -0.8e-5})
           line(x);
       }},
      {"a first value equal to nothing, not even itself",
       [&] {
         // As the selection opens with NaN, nothing agrees with it. A tile that starts at 1.0 or
         // infinity must not bring in agreements of its own.
         for (double x : {kNaN, kNaN, 1.0, kInf, kNaN, kInf, 1.0}) AddGCPoint(u"P", x);
       }},
      {"an infinite first value",
       [&] {
         // Infinity minus infinity is NaN, so a test on the difference alone would not see two
         // infinities as equal. Both ways of counting must treat this alike.
         for (double x : {kInf, kInf, 1.0, kInf, -kInf, kInf}) AddGCPoint(u"P", x);
       }},
      {"codes and texts by case, slots met late",
       [&] {
         // Circles come ninth and eleventh. With tiles of five, the radius slot is first met in
         // the second tile, with 1, and again in the third, with 2.
         AddGCPoint(u"a");
         line(0);
         AddGCPoint(u"A");
         line(0);
         text(u"Nord");
         text(u"NORD");
         AddGCPoint(u"b");
         text(u"Sud");
         AddVector(VelumoLib::VVK_CIRCLE, {{1, 1}, {1, 2}});
         text(u"nord");
         AddVector(VelumoLib::VVK_CIRCLE, {{1, 1}, {1, 3}});
       }},
      {"entities without objects among the others",
       [&] {
         line(0);
         Dravio::ICADEntity* e = nullptr;
         // A failed ASSERT leaves this lambda but not the test; the check on EntityCount further
         // down then stops it.
         ASSERT_EQ(drawing->NewEntity(Dravio::CAD_ENTITY_POINT, 5000, &e, 0), 0);
         e->SetAppData(0, reinterpret_cast<void*>(std::uintptr_t(777)), 0);
         e->Select(0, 1);
         e->Release();
         line(0);
         AddGCPoint(u"c");
       }},
  };
  for (const Case& c : cases) {
    drawing->Clear();
    c.make();
    ObjPropsRecord rec{};
    rec.SrcImage = image.get();
    rec.Vectors = vectors.get();
    rec.Drawing = drawing.get();
    SelectionSummary walked, tiled;
    // A tile size of 0 asks for the plain walk, whose result is the reference for the tiled runs.
    SummarizeSelection(rec, walked, 0);
    // More than three entities guarantee that tile sizes 1, 2 and 3 split the selection into at
    // least two tiles.
    ASSERT_GT(walked.EntityCount, 3u) << c.name;
    // The same summary object goes through all five sizes without a reset, so SummarizeSelection
    // has to start from an empty one itself. The size 4096 covers the case where everything fits
    // into one tile.
    for (std::size_t tile : {1u, 2u, 3u, 5u, 4096u}) {
      SummarizeSelection(rec, tiled, tile);
      ExpectSameSummary(walked, tiled, c.name);
    }
  }
}

}  // namespace
}  // namespace velumo
