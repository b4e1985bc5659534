// Vectors into drawing entities: the pair each kind becomes, the attribute
// conversions, the link, updates that shrink or empty, and the layer copy.
#include "velumo/imagewin/vector_entity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity.h"
#include "dravio/model/entity_complex_polyline.h"
#include "dravio/model/entity_hatch_intf.h"
#include "dravio/model/entity_polyline.h"
#include "dravio/model/entity_spline.h"
#include "dravio/model/entity_text.h"
#include "dravio/model/layers.h"
#include "platform/fondix/std_ref.h"
#include "platform/lintra/wide_text.h"
#include "support/temp_folder.h"
#include "velumo/foundation/messages.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/vector_kinds.h"
#include "velumolib/project/vectors.h"

namespace velumo {
namespace {

using Dravio::ICADEntity;
using VelumoLib::IVelumoVector;
using VelumoLib::VelumoVectorKind;

using DrawingRef = Fondix::StdRef<Dravio::ICADDrawingImp>;
using VectorsRef = Fondix::StdRef<VelumoLib::IVelumoVectorsImp>;
using VectorRef = Fondix::StdRef<IVelumoVector>;
using EntityRef = Fondix::StdRef<ICADEntity>;

// Each test gets a fresh drawing and a fresh vector set. Add makes a vector in the set, Create
// turns it into an entity of the drawing, and PairOf and Points read back what came out.
class VectorEntityTest : public ::testing::Test {
 protected:
  VectorRef Add(uint32_t kind, std::vector<Kartex::T_POINT2D> pts, uint32_t subType = 0) {
    const VelumoVectorKind k{kind, subType};
    IVelumoVector* v = nullptr;
    // EXPECT and not ASSERT, because the ASSERT macros need a function that returns void.
    EXPECT_EQ(set->NewVector(&k, &v, nullptr, nullptr), 0u);
    // The list may be empty. Complex polylines and hatches start that way and get their vertices
    // through their own interfaces, which carry more than a point.
    for (const auto& p : pts) {
      const VelumoLib::VelumoVectorVertex vv{sizeof(VelumoLib::VelumoVectorVertex), p, p, 0.0};
      v->AddVtx(&vv, nullptr);
    }
    return VectorRef::Adopt(v);
  }
  // On a failed conversion the result is an empty reference, so callers that go on to use it test
  // it first.
  EntityRef Create(IVelumoVector* v) {
    ICADEntity* e = nullptr;
    EXPECT_EQ(CreateCADEntityFromVector(drawing.get(), v, &e), 0u);
    return EntityRef::Adopt(e);
  }
  static TEntityAppID PairOf(ICADEntity* e) {
    TEntityAppID p;
    e->GetIntfID(&p.Type);
    e->GetAppID(&p.AppId);
    return p;
  }
  // The vector is sized from the entity's own count, so its size also tells how many points the
  // entity kept.
  static std::vector<Kartex::T_POINT2D> Points(ICADEntity* e) {
    std::vector<Kartex::T_POINT2D> out(e->GetPtCount());
    for (unsigned i = 0; i < out.size(); ++i) e->GetPoint(i, &out[i]);
    return out;
  }

  DrawingRef drawing = DrawingRef::Adopt(new Dravio::ICADDrawingImp);
  VectorsRef set = VectorsRef::Adopt(new VelumoLib::IVelumoVectorsImp);
};

TEST_F(VectorEntityTest, EveryKindBecomesItsPairAndIsLinked) {
  struct Case {
    uint32_t kind, subType;
    TEntityAppID pair;
    unsigned points;
  };
  const Case cases[] = {
      {VelumoLib::VVK_POINT, 0, {1, 5001}, 1},    {VelumoLib::VVK_LINE, 0, {2, 5003}, 2},
      {VelumoLib::VVK_POLYGON, 1, {3, 5900}, 4},  {VelumoLib::VVK_POLYGON, 0, {3, 5000}, 4},
      {VelumoLib::VVK_POLYLINE, 0, {3, 5001}, 4}, {VelumoLib::VVK_CIRCLE, 0, {6, 5000}, 2},
      {VelumoLib::VVK_ARC3P, 0, {7, 5000}, 3},    {VelumoLib::VVK_COMPLEXPLINE, 0, {17, 5000}, 4},
      {VelumoLib::VVK_SPLINE, 0, {15, 5000}, 4},  {VelumoLib::VVK_TEXT, 0, {10, 5000}, 2},
      {VelumoLib::VVK_XLINE, 0, {14, 5000}, 2},
  };
  const std::vector<Kartex::T_POINT2D> four{{1, 2}, {30, 4}, {50, 60}, {7, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << "/" << c.subType);
    VectorRef v = Add(c.kind, four, c.subType);
    EntityRef e = Create(v.get());
    ASSERT_TRUE(e);
    EXPECT_EQ(PairOf(e.get()), c.pair);
    const auto pts = Points(e.get());
    ASSERT_EQ(pts.size(), c.points);
    // An arc entity keeps its ends first and then its middle vertex.
    const unsigned arc[] = {0, 2, 1};
    for (unsigned i = 0; i < c.points; ++i) {
      // For the arc, entity point 1 is compared with vertex 2, {50, 60}, and entity point 2 with
      // vertex 1, {30, 4}. Other kinds keep their order.
      const unsigned k = c.kind == VelumoLib::VVK_ARC3P ? arc[i] : i;
      EXPECT_EQ(pts[i].x, four[k].x);
      EXPECT_EQ(pts[i].y, four[k].y);
    }
    // The link both ways and the shared layer.
    Dravio::CADEntityRuntimeID_Dummy* id = nullptr;
    uintptr_t ref = 0;
    ASSERT_EQ(e->GetID(&id), 0);
    v->GetAppRef(&ref);
    EXPECT_EQ(ref, reinterpret_cast<uintptr_t>(id));
    VelumoLib::VelumoVectorRuntimeID rid = 0;
    void* word0 = nullptr;
    v->GetRuntimeID(&rid);
    e->GetAppData(0, &word0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(word0), rid);
  }
  // The local references ended with each turn of the loop, so the entities counted here are kept
  // by the drawing itself. One per case also shows that no conversion left an extra one behind.
  EXPECT_EQ(drawing->GetEntityCount(), std::size(cases));
}

TEST_F(VectorEntityTest, KindsWithoutEntityAnswer10AndCreateNothing) {
  const VelumoVectorKind kinds[] = {
      {VelumoLib::VVK_IMGINFOS, VelumoLib::VVS_IMGINFOS_LEGEND}, {14, 0}, {15, 0}, {0, 0}, {21, 0}};
  for (const auto& k : kinds) {
    VectorRef v = Add(k.Kind, {{0, 0}, {1, 1}}, k.SubType);
    // Starts as a non-null value that must not be dereferenced, so the check for null below proves
    // that the function clears its result on refusal.
    ICADEntity* e = reinterpret_cast<ICADEntity*>(1);
    EXPECT_EQ(CreateCADEntityFromVector(drawing.get(), v.get(), &e), 10u) << k.Kind;
    EXPECT_EQ(e, nullptr);
  }
  // A missing vector is refused with the same 10, and the result pointer may be null.
  EXPECT_EQ(CreateCADEntityFromVector(drawing.get(), nullptr, nullptr), 10u);
  EXPECT_EQ(drawing->GetEntityCount(), 0u);
}

TEST_F(VectorEntityTest, ImageInformationBlockNeedsTheProgramsCreator) {
  // A plain drawing's creator does not know the kind: its refusal comes back.
  VectorRef v = Add(VelumoLib::VVK_IMGINFOS, {{0, 0}, {1, 1}}, VelumoLib::VVS_IMGINFOS_BLOCK);
  // The test asks just for a non-zero answer, because the code comes from the drawing's creator
  // and is passed through.
  EXPECT_NE(CreateCADEntityFromVector(drawing.get(), v.get(), nullptr), 0u);
  uintptr_t ref = 0;
  v->GetAppRef(&ref);
  EXPECT_EQ(ref, 0u) << "nothing is linked after a refusal";
}

TEST_F(VectorEntityTest, ColourWidthStyleZAndNegativeSolid) {
  struct Case {
    uint32_t color;
    uint32_t entityColor;
    int32_t width;
    int entityWidth;
  };
  // The two highest colour values turn into entity values above 24 bits, while ordinary colours
  // pass unchanged. Widths work alike: the two lowest 32-bit numbers, -2147483648 and -2147483647,
  // become the two lowest 16-bit ones, -32768 and -32767, and -3 and 25 stay as they are.
  const Case cases[] = {{0xFFFFFFFF, 0x1000000, static_cast<int32_t>(0x80000000), -32768},
                        {0xFFFFFFFE, 0x2000000, static_cast<int32_t>(0x80000001), -32767},
                        {0x00336699, 0x00336699, -3, -3},
                        {0, 0, 25, 25}};
  for (const Case& c : cases) {
    VectorRef v = Add(VelumoLib::VVK_LINE, {{0, 0}, {10, 0}});
    v->SetColor(c.color);
    v->SetLineWidth(c.width);
    v->SetLineStyleName(u"DASHED");
    v->SetZ(2.5);
    v->SetElevation(-1.25);
    // The meaning is turned round on the way: vector flag 0x4 set gives entity flag 0x2 clear, and
    // the other way about. Both directions are checked, the second through an update.
    v->SetFlag(0x4, 1);
    EntityRef e = Create(v.get());
    Pixara::GfxColor color{};
    e->GetColor(&color);
    // The colour must arrive as a direct value; an index with the same number would mean something
    // else.
    EXPECT_FALSE(color.IsIndex());
    EXPECT_EQ(color.Value, c.entityColor);
    int width = 0;
    e->GetLineWidth(&width);
    EXPECT_EQ(width, c.entityWidth);
    Dravio::CADLineStyle style{};
    e->GetLineStyle(&style);
    // The vector was given "DASHED", so this also shows that the name is compared without regard
    // to case.
    EXPECT_TRUE(Dravio::CADLineStyleIsNamed(style, u"dashed"));
    double z = 0, elevation = 0;
    e->GetZ(&z);
    e->GetZElevation(&elevation);
    EXPECT_EQ(z, 2.5);
    EXPECT_EQ(elevation, -1.25);
    EXPECT_EQ(e->CheckFlag(0x2), 0) << "negative solid set";
    v->SetFlag(0x4, 0);
    ASSERT_EQ(UpdateCADEntityFromVector(drawing.get(), v.get(), e.get()), 0u);
    EXPECT_NE(e->CheckFlag(0x2), 0) << "negative solid cleared";
  }
}

TEST_F(VectorEntityTest, UpdateFollowsAShrunkPolygonAndKeepsItClosed) {
  VectorRef v = Add(VelumoLib::VVK_POLYGON, {{0, 0}, {10, 0}, {10, 10}, {5, 15}, {0, 10}});
  EntityRef e = Create(v.get());
  ASSERT_EQ(e->GetPtCount(), 5u);
  // Deleted from the end: once vertex 4 is gone, index 3 is still the last one. The other way
  // round, index 4 would no longer exist after the first deletion.
  v->DeleteVtx(4);
  v->DeleteVtx(3);
  v->SetLayerIndex(0);
  ASSERT_EQ(UpdateCADEntityFromVector(drawing.get(), v.get(), e.get()), 0u);
  // Five vertices less two. An update that wrote just the remaining points without shortening the
  // entity would still answer 5.
  EXPECT_EQ(e->GetPtCount(), 3u);
  auto* pl = dynamic_cast<Dravio::ICADEntityPolyline*>(e->CastToRealEntity());
  ASSERT_NE(pl, nullptr);
  EXPECT_EQ(pl->CheckClosed(), 1);

  VectorRef open = Add(VelumoLib::VVK_POLYLINE, {{0, 0}, {10, 0}, {10, 10}});
  EntityRef oe = Create(open.get());
  // Polygon and polyline both become entities of type 3, so the closed flag has to be checked for
  // the open one too.
  EXPECT_EQ(dynamic_cast<Dravio::ICADEntityPolyline*>(oe->CastToRealEntity())->CheckClosed(), 0);
}

TEST_F(VectorEntityTest, UpdateRefusesAnEntityOfAnotherKind) {
  VectorRef line = Add(VelumoLib::VVK_LINE, {{0, 0}, {1, 1}});
  VectorRef point = Add(VelumoLib::VVK_POINT, {{3, 3}});
  EntityRef e = Create(line.get());
  // A line entity cannot take over a point vector: the update answers 10 and does not convert the
  // entity. A null entity gets the same answer.
  EXPECT_EQ(UpdateCADEntityFromVector(drawing.get(), point.get(), e.get()), 10u);
  EXPECT_EQ(UpdateCADEntityFromVector(drawing.get(), line.get(), nullptr), 10u);
  EXPECT_EQ(drawing->GetEntityCount(), 1u);
}

TEST_F(VectorEntityTest, TextAndFontAndAnEmptiedText) {
  VectorRef v = Add(VelumoLib::VVK_TEXT, {{0, 0}, {100, 0}});
  v->SetText(u"Facciata nord");
  // Starting from the defaults leaves the fields not set below with valid values.
  Dravio::GfxDrawTargetText2PFontSettings font = VelumoLib::IVelumoVectorImp::DefaultFontSettings();
  Lintra::CopyToField(font.Face, std::size(font.Face), u"DejaVu Sans");
  font.Size1 = 120;
  font.Size2 = 7;
  font.Bits = 0xFFFF;  // bits above 11 are not carried
  v->SetFontSettings(&font);
  EntityRef e = Create(v.get());
  auto* tx = dynamic_cast<Dravio::ICADEntityText*>(e->CastToRealEntity());
  ASSERT_NE(tx, nullptr);
  char16_t text[64] = {};
  tx->GetText(text, 64, nullptr);
  EXPECT_EQ(std::u16string(text), u"Facciata nord");
  Dravio::CADEntityTextFontSettings got{};
  got.Size = sizeof got;
  tx->GetFontSettings(&got);
  EXPECT_EQ(std::u16string(got.Face), u"DejaVu Sans");
  EXPECT_EQ(got.Size1, 120);
  EXPECT_EQ(got.Size2, 7);
  // 0xFFFF cut to bits 0 to 11 leaves 0xFFF.
  EXPECT_EQ(got.Bits, 0xFFF);

  v->SetText(u"");
  ASSERT_EQ(UpdateCADEntityFromVector(drawing.get(), v.get(), e.get()), 0u);
  // Starts at 99 so that the 0 expected below must have been written by the call. A null buffer of
  // size 0 asks for the length alone.
  unsigned length = 99;
  tx->GetText(nullptr, 0, &length);
  EXPECT_EQ(length, 0u) << "an emptied text does not keep showing the old one";
}

TEST_F(VectorEntityTest, ComplexPolylineTypesAndSplineDegree) {
  VectorRef v = Add(VelumoLib::VVK_COMPLEXPLINE, {});
  IVelumoVector* raw = v.get();
  auto* cv = dynamic_cast<VelumoLib::IVelumoVectorComplexPline*>(raw);
  ASSERT_NE(cv, nullptr);
  const uint8_t types[] = {0, 1, 0, 7};
  for (unsigned i = 0; i < 4; ++i) {
    // Added through the extended interface because the vertex type has no place in the plain
    // vertex that Add uses.
    VelumoLib::VelumoComplexPlineVertex vx{};
    vx.Size = sizeof vx;
    vx.ImagePt = {double(i), double(i * i)};
    vx.VertexType = types[i];
    cv->AddVtxEx(&vx, nullptr);
  }
  cv->SetIsClosed(1);
  EntityRef e = Create(raw);
  auto* ce = dynamic_cast<Dravio::ICADEntityComplexPolyline*>(e->CastToRealEntity());
  ASSERT_NE(ce, nullptr);
  const unsigned char expected[] = {0, 1, 0, 0};  // unknown types become 0
  for (unsigned i = 0; i < 4; ++i) {
    // 9 is none of the expected types, so a call that wrote nothing would fail the check.
    unsigned char t = 9;
    ce->GetVtxType(i, &t);
    EXPECT_EQ(t, expected[i]) << i;
  }
  EXPECT_EQ(ce->CheckClosed(), 1);

  VectorRef s = Add(VelumoLib::VVK_SPLINE, {{0, 0}, {5, 5}, {10, 0}, {15, 5}, {20, 0}});
  dynamic_cast<VelumoLib::IVelumoVectorSpline*>(s.get())->SetDegree(3);
  EntityRef se = Create(s.get());
  auto* sp = dynamic_cast<Dravio::ICADEntitySpline*>(se->CastToRealEntity());
  unsigned degree = 0;
  sp->GetDegree(&degree);
  EXPECT_EQ(degree, 3u);
  // Closing was not asked for on this vector, so the spline stays open and keeps its five points.
  EXPECT_EQ(sp->CheckClosed(), 0);
  EXPECT_EQ(se->GetPtCount(), 5u);
}

TEST_F(VectorEntityTest, HatchUpdateKeepsExactlyTheCurrentBoundary) {
  VectorRef v = Add(VelumoLib::VVK_HATCH, {});
  IVelumoVector* raw = v.get();
  auto* hv = dynamic_cast<VelumoLib::IVelumoVectorHatch*>(raw);
  ASSERT_NE(hv, nullptr);
  // Adds n vertices to the given path in a zigzag: x runs 0, 10, 20 and so on, and y alternates
  // between 0 and 10.
  auto addPath = [&](int n, uint32_t path) {
    for (int i = 0; i < n; ++i) {
      VelumoLib::VelumoHatchPathVertex pv{};
      pv.Size = sizeof pv;
      pv.ImagePt = {double(i * 10), double((i % 2) * 10)};
      pv.PathIndex = path;
      hv->AddPathVertex(&pv, nullptr);
    }
  };
  addPath(4, 0);
  addPath(3, 1);
  hv->SetHatchName(u"ANSI31");
  hv->SetHatchAngle(0.5);
  hv->SetHatchScaleFactor(2.0);
  EntityRef e = Create(raw);
  auto* he = dynamic_cast<Dravio::ICADEntityHatch*>(e->CastToRealEntity());
  ASSERT_NE(he, nullptr);
  unsigned count = 0;
  he->GetPathVertexCount(&count);
  // Four vertices of path 0 and three of path 1; the count covers both paths.
  EXPECT_EQ(count, 7u);
  double angle = 0, scale = 0;
  he->GetHatchAngle(&angle);
  he->GetHatchScaleFactor(&scale);
  EXPECT_EQ(angle, 0.5);
  EXPECT_EQ(scale, 2.0);

  hv->ClearPathsAndVertices();
  addPath(3, 0);
  // The update must replace the boundary. Adding to the old one would give 7 + 3 = 10, and
  // overwriting without removing the rest would leave 7.
  ASSERT_EQ(UpdateCADEntityFromVector(drawing.get(), raw, e.get()), 0u);
  he->GetPathVertexCount(&count);
  EXPECT_EQ(count, 3u);
}

TEST_F(VectorEntityTest, AsVectorHatchAnswersTheHatchOfAHatchOnlyAndKeepsTheCount) {
  const struct {
    std::uint32_t kind;
    bool hatch;
  } cases[] = {{VelumoLib::VVK_HATCH, true},    {VelumoLib::VVK_LINE, false},
               {VelumoLib::VVK_POLYGON, false}, {VelumoLib::VVK_TEXT, false},
               {VelumoLib::VVK_SPLINE, false},  {VelumoLib::VVK_COMPLEXPLINE, false}};
  for (const auto& c : cases) {
    VectorRef v = Add(c.kind, {});
    // The count is compared before and after the call: AsVectorHatch gives a borrowed pointer that
    // adds no reference, so its callers must not release it.
    const unsigned refs = v->GetRefCount();
    VelumoLib::IVelumoVectorHatch* hatch = AsVectorHatch(v.get());
    // The plain cast serves as the yardstick: the answer must be the very same pointer for a hatch
    // and null for the other kinds.
    EXPECT_EQ(hatch, dynamic_cast<VelumoLib::IVelumoVectorHatch*>(v.get())) << c.kind;
    EXPECT_EQ(hatch != nullptr, c.hatch) << c.kind;
    EXPECT_EQ(v->GetRefCount(), refs) << c.kind;
  }
  EXPECT_EQ(AsVectorHatch(nullptr), nullptr);
}

TEST(CopyLayersToDrawing, CopiesLayersAndGivesADefault) {
  auto drawing = DrawingRef::Adopt(new Dravio::ICADDrawingImp);
  // GetLayers hands out a reference, which is adopted here so that it is released at the end of
  // the test.
  auto dl = Fondix::StdRef<Dravio::ICADLayers>::Adopt(drawing->GetLayers());
  auto layers =
      Fondix::StdRef<VelumoLib::IVelumoLayersImp>::Adopt(new VelumoLib::IVelumoLayersImp(nullptr));
  VelumoLib::VelumoLayerSettings s = VelumoLib::IVelumoLayersImp::DefaultLayer();
  Lintra::CopyToField(s.Name, std::size(s.Name), u"Muri");
  s.Flags = 0xFF;  // only bits 0-3 are carried
  s.Color = 0x0000FF;
  Lintra::CopyToField(s.LineStyleName, std::size(s.LineStyleName), u"DOTTED");
  s.LineStyleScaleFactor = 3.0;
  s.LineWidth = 4;
  layers->AddLayer(&s, nullptr);
  // Reuses the same settings with a new name, so the second layer must come out with the flags,
  // colour, style and width set above.
  Lintra::CopyToField(s.Name, std::size(s.Name), u"Finestre");
  layers->AddLayer(&s, nullptr);

  ASSERT_EQ(CopyLayersToDrawing(layers.get(), dl.get(), true), 0u);
  ASSERT_EQ(dl->GetCount(), 2u);
  Dravio::CADLayerSettings got{};
  got.Size = sizeof got;
  dl->GetLayer(1, &got);
  EXPECT_EQ(std::u16string(got.Name), u"Finestre");
  // 0xFF on the vector side keeps its low four bits, which gives 0xF.
  EXPECT_EQ(got.Status, 0xFu);
  EXPECT_FALSE(got.Color.IsIndex());
  EXPECT_EQ(got.Color.Value, 0xFFu);
  EXPECT_TRUE(Dravio::CADLineStyleIsNamed(got.LineStyle, u"DOTTED"));
  EXPECT_EQ(got.LineStyleScale, 3.0);
  EXPECT_EQ(got.LineWidth, 4);

  // No vector table: one default layer, or a refusal without the default.
  EXPECT_EQ(CopyLayersToDrawing(nullptr, dl.get(), true), 0u);
  ASSERT_EQ(dl->GetCount(), 1u);
  dl->GetLayer(0, &got);
  // 9 is bits 0 and 3 set, 1 + 8.
  EXPECT_EQ(got.Status, 9u);
  EXPECT_TRUE(Dravio::CADLineStyleIsNamed(got.LineStyle, u"CONTINUOUS"));
  EXPECT_EQ(got.LineWidth, 1);
  EXPECT_EQ(CopyLayersToDrawing(nullptr, dl.get(), false), 10u);
  EXPECT_EQ(CopyLayersToDrawing(layers.get(), nullptr, true), 10u);

  // An empty vector table without the default leaves no layer.
  layers->Clear();
  EXPECT_EQ(CopyLayersToDrawing(layers.get(), dl.get(), false), 0u);
  // With an existing but empty table the call succeeds and the earlier default layer is removed as
  // well; just a missing table is refused.
  EXPECT_EQ(dl->GetCount(), 0u);
}

TEST(VectorKindName, KindsByTheirMessages) {
  testing::TempFolder folder{"kindnames"};
  const auto file = folder.Path() / "names";
  // The stream is a temporary, so the file is written out and closed at the end of this statement,
  // before Load reads it. The short texts differ from one another, so each result shows which
  // message number was looked up.
  std::ofstream(file) << "#avvix 1\n6600=MAIN\n6601=POLY\n6604=CIRCLE\n6607=TEXT\n6608=BLOCK\n"
                         "6609=LEGEND\n6610=POINT\n6616=XLINE\n6624=CPX\n";
  // The message set is a global used by GetVectorKindName. The old one is kept aside and put back
  // at the end, so later tests see what was there before.
  Avvix::IMsgSet* saved = MainMsgSet;
  MainMsgSet = AllocMsgSet();
  ASSERT_EQ(MainMsgSet->Load(file), 0);
  struct Case {
    VelumoVectorKind kind;
    const char16_t* name;
  };
  // For kinds 4 and 9 the subtype chooses the name: {9, 1} gives BLOCK, {9, 2} gives LEGEND, and
  // {9, 3} falls through to "?". That is also the answer for kinds 3 and 17 and for a null
  // pointer.
  const Case cases[] = {{{4, 1}, u"MAIN"},   {{4, 0}, u"POLY"},   {{5, 3}, u"CIRCLE"},
                        {{8, 0}, u"TEXT"},   {{9, 1}, u"BLOCK"},  {{9, 2}, u"LEGEND"},
                        {{10, 0}, u"POINT"}, {{16, 0}, u"XLINE"}, {{20, 0}, u"CPX"},
                        {{9, 3}, u"?"},      {{3, 0}, u"?"},      {{17, 0}, u"?"}};
  for (const Case& c : cases)
    EXPECT_EQ(GetVectorKindName(&c.kind).View(), std::u16string_view(c.name)) << c.kind.Kind;
  EXPECT_EQ(GetVectorKindName(nullptr).View(), u"?");
  MainMsgSet->Release();
  MainMsgSet = saved;
}

}  // namespace
}  // namespace velumo
