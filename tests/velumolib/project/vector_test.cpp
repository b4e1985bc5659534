/*
 * Drives one vector through its public calls and checks both what it stores and what it answers.
 * The tests start from a new set holding an empty polyline, and those about layers first add
 * layers to that set, since a by-layer value is looked up through the vector's layer index.
 * Results are plain numbers: 0 is success, 10 a refused argument, 2 a kind change that is not
 * possible, and 1 a code not found. Yes-or-no questions such as CheckModified and CheckFlag answer
 * 0 for yes, which is easy to read the wrong way round.
 */
#include "velumolib/project/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/velumolib/project/vector_fixture.h"

namespace VelumoLib {
namespace {

using namespace VelumoLib::testing;

class VectorObject : public ::testing::Test {
 protected:
  // The set must be declared before the vector: members are built in this order, and the vector is
  // made from the set.
  VectorsRef set = MakeSet();
  VectorRef v = AddVector(set.get(), VVK_POLYLINE, {});

  // Size has to be filled in before the call, because GetVtx refuses a record whose size is not
  // exactly its own. A failed read is reported but does not stop the test.
  VelumoVectorVertex Get(uint32_t index) {
    VelumoVectorVertex out{};
    out.Size = sizeof out;
    EXPECT_EQ(v->GetVtx(index, &out), 0u);
    return out;
  }
  // Clears the marks, runs the change, says whether it marked the vector.
  template <class F>
  bool Marks(F&& change) {
    // The mark is cleared first, or one left by earlier setup would be taken for the change's.
    // CheckModified answers 0 for a marked vector, hence the comparison.
    v->SetModified(0);
    change();
    return v->CheckModified() == 0;
  }
};

TEST_F(VectorObject, VectorZStandsForEveryVertexUnlessOwnZ) {
  v->SetZ(5.0);
  const VelumoVectorVertex p = Vtx(1, 2, 1.0);
  v->AddVtx(&p, nullptr);
  // The unary plus passes a copy of the number. EXPECT_EQ takes references, and the 44-byte record
  // leaves its doubles packed, where a reference cannot bind.
  EXPECT_EQ(+set->RecordByIndex(0)->Vertices[0].Z, 5.0);  // stored as the vector's
  v->SetZ(7.0);
  EXPECT_EQ(+Get(0).Z, 7.0);  // read as the vector's
  // The flag is set before the second vertex is added, so that vertex keeps its own 1.0 while the
  // vector's Z is 7.0.
  v->SetFlag(VVF_OWNZ, 1);
  v->AddVtx(&p, nullptr);
  EXPECT_EQ(+Get(1).Z, 1.0);
  EXPECT_EQ(+Get(1).WorldPt.x, 1001.0);
}

TEST_F(VectorObject, InsertAtAnyIndex) {
  struct Step {
    uint32_t index;
    double x;
  };
  // Inserting at 0 into an empty vector, past the end, at the end, inside.
  const std::vector<Step> steps = {{0, 1}, {5, 3}, {2, 4}, {1, 2}, {0, 0}};
  // The x values run 1; then 1 3, as index 5 is past the end and appends; then 1 3 4; then 1 2 3
  // 4; then 0 1 2 3 4. Each vertex thus ends with x equal to its index, which the loop below
  // relies on.
  for (const Step& s : steps) {
    const VelumoVectorVertex p = Vtx(s.x, 0);
    ASSERT_EQ(v->InsertVtx(s.index, &p), 0u);
  }
  uint32_t n = 0;
  v->GetVtxCount(&n);
  ASSERT_EQ(n, 5u);
  for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(+Get(i).ImagePt.x, double(i));
  // Deleting is stricter than inserting: index 5 with five vertices is refused, not moved to the
  // nearest place.
  EXPECT_EQ(v->DeleteVtx(5), 10u);
  EXPECT_EQ(v->DeleteVtx(0), 0u);
  EXPECT_EQ(+Get(0).ImagePt.x, 1.0);
}

TEST_F(VectorObject, VertexRecordSizes) {
  VelumoVectorVertex p = Vtx(1, 1);
  uint32_t index = 9;
  ASSERT_EQ(v->AddVtx(&p, &index), 0u);
  EXPECT_EQ(index, 0u);
  // The extra field makes real memory behind a claimed size of 48, so a call that trusted the size
  // would still stay inside the object.
  struct Big {
    VelumoVectorVertex v;
    uint32_t extra;
  } big{Vtx(8, 9), 0};
  big.v.Size = 48;
  EXPECT_EQ(v->GetVtx(0, &big.v), 10u);  // a getter wants exactly 44
  EXPECT_EQ(v->SetVtx(0, &big.v), 0u);   // a setter reads the first 44
  EXPECT_EQ(+Get(0).ImagePt.x, 8.0);
  // A size under 44 is refused by the adding call too, as the record could not hold all its
  // fields.
  p.Size = 40;
  EXPECT_EQ(v->AddVtx(&p, nullptr), 10u);
  EXPECT_EQ(v->AddVtx(nullptr, nullptr), 10u);
  // With the size right again, only the index is wrong: one vertex exists, so index 1 is out of
  // range for both setter and getter.
  p.Size = 44;
  EXPECT_EQ(v->SetVtx(1, &p), 10u);
  VelumoVectorVertex out{};
  out.Size = 44;
  EXPECT_EQ(v->GetVtx(1, &out), 10u);
}

TEST_F(VectorObject, CodesAreCutToTheirField) {
  const std::u16string longCode(70, u'c');
  v->SetCode(longCode.c_str());
  uint32_t len = 0;
  // A null buffer with a length pointer is a valid question for the length alone. Of the 70 units
  // given, 63 were kept.
  EXPECT_EQ(v->GetCode(nullptr, &len), 0u);
  EXPECT_EQ(len, 63u);
  EXPECT_EQ(v->GetCode(nullptr, nullptr), 10u);
  EXPECT_TRUE(Marks([&] { v->SetCode(u"cc"); }));
  EXPECT_TRUE(Marks([&] { v->SetCode(u"cc"); }));  // always
  v->SetCode(nullptr);
  EXPECT_EQ(CodeOf(v.get()), u"");
}

// A code set again, the same or another, leaves the set finding each
// vector by its code, first in the list's order.
TEST_F(VectorObject, CodesSetAgainAreFoundByTheSet) {
  // Added after the fixture's vector, so its index in the set is 1.
  VectorRef other = AddVector(set.get(), VVK_POLYLINE, {});
  struct Case {
    const char16_t* first;
    const char16_t* second;
    const char16_t* set;  // on the second vector, after both
    const char16_t* asked;
    uint32_t index;
    unsigned result;
  };
  const Case cases[] = {
      {u"A", u"B", u"B", u"B", 1, 0},  // the same code again
      {u"A", u"B", u"b", u"B", 1, 0},  // the same but for its case
      {u"A", u"B", u"A", u"A", 0, 0},  // the first's: the first is found
      {u"A", u"A", u"A", u"A", 0, 0},  // both had it already
      {u"A", u"B", u"C", u"B", 0, 1},  // the old code is gone
      {u"A", u"B", u"", u"B", 0, 1},   // emptied
  };
  // The same two vectors serve all rows, so each row also replaces the codes left by the row
  // before.
  for (const Case& c : cases) {
    SCOPED_TRACE(
        ::testing::PrintToString(std::u16string(c.first) + u"/" + c.second + u"/" + c.set));
    v->SetCode(c.first);
    other->SetCode(c.second);
    other->SetCode(c.set);
    uint32_t index = 99;
    EXPECT_EQ(set->IndexOfVectorByCode(c.asked, &index), c.result);
    // The index is compared only when a vector was found; a result of 1 promises nothing here
    // about the output.
    if (c.result == 0) {
      EXPECT_EQ(index, c.index);
    }
    // The lookup ignores case but the stored text does not change: a code set as b is found when B
    // is asked, and still reads back as b.
    EXPECT_EQ(CodeOf(other.get()), std::u16string(c.set));
  }
}

// The two-call protocol: a buffer of length + 1 units is never overrun.
TEST_F(VectorObject, TextsFitABufferOfTheirLengthPlusOne) {
  v->SetCode(u"N12");
  v->SetLineStyleName(u"DASH");
  v->SetText(u"Facciata");
  using Getter = unsigned (IVelumoVector::*)(char16_t*, uint32_t*);
  const std::pair<Getter, std::u16string> cases[] = {
      {&IVelumoVector::GetCode, u"N12"},
      {&IVelumoVector::GetLineStyleName, u"DASH"},
      {&IVelumoVector::GetText, u"Facciata"},
  };
  for (const auto& [get, expected] : cases) {
    uint32_t length = 0;
    ASSERT_EQ((v.get()->*get)(nullptr, &length), 0u);
    ASSERT_EQ(length, expected.size());
    // For N12 this is 3 + 1 + 8 = 12 units. The last eight are guards and must still be # after
    // the call.
    std::vector<char16_t> buffer(length + 1 + 8, u'#');
    ASSERT_EQ((v.get()->*get)(buffer.data(), &length), 0u);
    EXPECT_EQ(std::u16string(buffer.data()), expected);
    EXPECT_EQ(std::u16string(buffer.begin() + length + 1, buffer.end()), std::u16string(8, u'#'));
  }
}

TEST_F(VectorObject, KindChanges) {
  struct Case {
    uint32_t from;
    VelumoVectorKind to;
    unsigned result;
    VelumoVectorKind after;
  };
  // Only polyline and polygon turn into each other here. A result of 2 leaves the old kind in
  // place, and the last row succeeds without taking over the subtype 5.
  const std::vector<Case> cases = {
      {VVK_POLYLINE, {VVK_POLYGON, 0}, 0, {VVK_POLYGON, 0}},
      {VVK_POLYGON, {VVK_POLYLINE, 0}, 0, {VVK_POLYLINE, 0}},
      {VVK_POLYLINE, {VVK_SPLINE, 0}, 2, {VVK_POLYLINE, 0}},
      {VVK_CIRCLE, {VVK_POLYGON, 0}, 2, {VVK_CIRCLE, 0}},
      {VVK_POLYLINE, {VVK_POLYLINE, 5}, 0, {VVK_POLYLINE, 0}},  // subtype kept
  };
  for (const Case& c : cases) {
    auto x = AddVector(set.get(), c.from, {});
    EXPECT_EQ(x->SetKind(&c.to), c.result);
    VelumoVectorKind k{};
    x->GetKind(&k);
    EXPECT_TRUE(SameKind(k, c.after)) << c.from << "->" << c.to.Kind;
  }
  EXPECT_EQ(v->SetKind(nullptr), 10u);
}

TEST_F(VectorObject, ColourResolution) {
  auto& layers = *set->LayersImp();
  // Layer indexes count from 1, so index 3 means the third colour added, 0x333333.
  for (uint32_t colour : {0x111111u, 0x222222u, 0x333333u}) {
    VelumoLayerSettings s = Layer(u"L");
    s.Color = colour;
    s.LineWidth = static_cast<int32_t>(colour & 0xFF);
    layers.AddLayer(&s, nullptr);
  }
  struct Case {
    uint32_t stored, layer, resolved;
    unsigned result;
  };
  const std::vector<Case> cases = {
      {kVectorColorByLayer, 3, 0x333333, 0},    {kVectorColorByLayer, 1, 0x111111, 0},
      {kVectorColorByBlock, 3, 0x00FF0000, 0},  {0x00ABCDEF, 3, 0x00ABCDEF, 0},
      {kVectorColorByLayer, 9, 0x00FF0000, 10},  // a layer that does not exist
  };
  for (const Case& c : cases) {
    v->SetColor(c.stored);
    v->SetLayerIndex(c.layer);
    uint32_t out = 0;
    // The output is written even on failure: layer 9 gives result 10 and still the same colour as
    // by-block. Resolving must not replace the stored marker, which is checked after it.
    EXPECT_EQ(v->ResolveColorValue(&out), c.result);
    EXPECT_EQ(out, c.resolved) << std::hex << c.stored << " on layer " << c.layer;
    uint32_t stored = 0;
    v->GetColor(&stored);
    EXPECT_EQ(stored, c.stored);
  }
  EXPECT_EQ(v->ResolveColorValue(nullptr), 10u);
}

TEST_F(VectorObject, LineWidthResolution) {
  VelumoLayerSettings s = Layer(u"Thick");
  s.LineWidth = 35;
  set->LayersImp()->AddLayer(&s, nullptr);
  v->SetLayerIndex(1);
  struct Case {
    int32_t stored, resolved;
  };
  // Only the two marker values are translated, by-layer to the layer's 35 and by-block to 0. Other
  // widths pass through, the negative -1 included.
  for (const Case& c :
       std::vector<Case>{{kVectorWidthByLayer, 35}, {kVectorWidthByBlock, 0}, {-1, -1}, {18, 18}}) {
    v->SetLineWidth(c.stored);
    int32_t out = 99;
    EXPECT_EQ(v->ResolveLineWidthValue(&out), 0u);
    EXPECT_EQ(out, c.resolved);
  }
}

TEST_F(VectorObject, LineStyleResolution) {
  VelumoLayerSettings s = Layer(u"Hidden");
  Lintra::CopyToField(s.LineStyleName, 128, u"DASHED");
  s.LineStyleScaleFactor = 2.5;
  set->LayersImp()->AddLayer(&s, nullptr);
  v->SetLayerIndex(1);
  v->SetLineStyleFactor(4.0);
  struct Case {
    const char16_t* stored;
    std::u16string name;
    double factor;
    unsigned solid;
  };
  // The factor follows the source of the name. By-layer takes the layer's 2.5 and ignores the
  // vector's own 4.0, by-block takes 1.0, and a name of the vector's own, such as Dots, keeps 4.0.
  // The markers are matched without regard to case.
  const std::vector<Case> cases = {
      {u"ByLayer", u"DASHED", 2.5, 1},        {u"bylayer", u"DASHED", 2.5, 1},
      {u"BYBLOCK", u"CONTINUOUS", 1.0, 1},    {u"Dots", u"Dots", 4.0, 1},
      {u"continuous", u"continuous", 4.0, 0}, {u"", u"", 4.0, 0},
  };
  for (const Case& c : cases) {
    v->SetLineStyleName(c.stored);
    char16_t name[kLineStyleNameChars] = {};
    uint32_t len = 0;
    double factor = 0;
    EXPECT_EQ(v->ResolveLineStyleValues(name, &len, &factor), 0u);
    EXPECT_EQ(std::u16string(name), c.name);
    EXPECT_EQ(len, c.name.size());
    EXPECT_EQ(factor, c.factor);
    // 0 means solid. The stored name is judged, not the resolved one: BYBLOCK resolves to
    // CONTINUOUS and yet answers 1.
    EXPECT_EQ(v->IsSolidLineStyle(), c.solid);
  }
  v->SetLineStyleName(u"BYLAYER");
  double factor = 0;
  EXPECT_EQ(v->ResolveLineStyleValues(nullptr, nullptr, &factor), 0u);  // the factor alone
  EXPECT_EQ(factor, 2.5);
  EXPECT_EQ(v->ResolveLineStyleValues(nullptr, nullptr, nullptr), 10u);
  v->SetSolidLineStyle();
  EXPECT_EQ(v->IsSolidLineStyle(), 0u);
}

TEST_F(VectorObject, LineStyleFactorIsPositive) {
  struct Case {
    double given, stored;
  };
  // The sign is dropped first and the lower bound of 1e-05 applied after: -2.5 becomes 2.5, while
  // -1e-9 becomes 1e-9 and is then raised to 1e-05.
  for (const Case& c : std::vector<Case>{{-2.5, 2.5}, {0.0, 1e-05}, {3.0, 3.0}, {-1e-9, 1e-05}}) {
    v->SetLineStyleFactor(c.given);
    double f = 0;
    v->GetLineStyleScaleFactor(&f);
    EXPECT_EQ(f, c.stored);
  }
  // NaN has no place in that range, so it is refused instead of being raised to the bound.
  EXPECT_EQ(v->SetLineStyleFactor(std::nan("")), 10u);
  const std::u16string longName(200, u'n');
  v->SetLineStyleName(longName.c_str());
  uint32_t len = 0;
  v->GetLineStyleName(nullptr, &len);
  EXPECT_EQ(len, 127u);
}

TEST_F(VectorObject, Text) {
  // The buffer and length start with wrong values, to show that the getter writes both even when
  // there is no text.
  char16_t buf[16] = {u'x'};
  uint32_t len = 9;
  EXPECT_EQ(v->GetText(buf, &len), 0u);
  EXPECT_EQ(std::u16string(buf), u"");
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(v->GetText(nullptr, nullptr), 10u);
  EXPECT_TRUE(Marks([&] { v->SetText(u"Finestra"); }));
  EXPECT_EQ(v->GetText(buf, &len), 0u);
  EXPECT_EQ(std::u16string(buf), u"Finestra");
  EXPECT_TRUE(Marks([&] { v->SetText(nullptr); }));
  EXPECT_FALSE(Marks([&] { v->SetText(nullptr); }));  // there was none
}

TEST_F(VectorObject, FontSettings) {
  Pixara::GfxDrawTargetText2PFontSettings f{};
  // The getter accepts exactly 528, so the size is set before the defaults can be read.
  f.Size = 528;
  ASSERT_EQ(v->GetFontSettings(&f), 0u);
  EXPECT_EQ(Lintra::FieldText(f.Face, 256), u"Arial");
  EXPECT_EQ(f.Size1, 120);
  EXPECT_EQ(f.Size2, 0);
  EXPECT_EQ(f.Bits, 2);

  Lintra::CopyToField(f.Face, 256, u"Courier");
  f.Size1 = 250;
  f.SetItalic(true);
  ASSERT_EQ(v->SetFontSettings(&f), 0u);
  Pixara::GfxDrawTargetText2PFontSettings back{};
  back.Size = 528;
  ASSERT_EQ(v->GetFontSettings(&back), 0u);
  // Comparing all bytes also covers the size field and the unused tail of the face name.
  EXPECT_EQ(std::memcmp(&back, &f, sizeof f), 0);

  back.Size = 527;
  EXPECT_EQ(v->GetFontSettings(&back), 10u);
  EXPECT_EQ(v->SetFontSettings(&back), 10u);
  back.Size = 600;  // larger records: refused by the getter only
  EXPECT_EQ(v->GetFontSettings(&back), 10u);
}

TEST_F(VectorObject, WhichSettersMarkTheVector) {
  EXPECT_FALSE(Marks([&] { v->SetAppRef(0x1234); }));
  uintptr_t ref = 0;
  v->GetAppRef(&ref);
  EXPECT_EQ(ref, 0x1234u);
  EXPECT_TRUE(Marks([&] { v->SetZ(0.0); }));  // always, even unchanged
  EXPECT_TRUE(Marks([&] { v->SetElevation(0.0); }));
  // Layer 0 is already the vector's value, so nothing changes and no mark is set. The flag and
  // parent setters follow the same rule, unlike SetZ and SetElevation.
  EXPECT_FALSE(Marks([&] { v->SetLayerIndex(0); }));
  EXPECT_TRUE(Marks([&] { v->SetLayerIndex(2); }));
  EXPECT_FALSE(Marks([&] { v->SetFlag(4, 0); }));
  EXPECT_TRUE(Marks([&] { v->SetFlag(4, 1); }));
  EXPECT_FALSE(Marks([&] { v->SetParentUniqueID(kNoVectorUniqueID); }));
  EXPECT_FALSE(Marks([&] { v->Clear(); }));  // no vertex to remove
  EXPECT_EQ(v->CheckFlag(4), 0u);
  // Flag 4 is set and 1 is not, so asking for both answers 1: one matching bit is not enough.
  EXPECT_EQ(v->CheckFlag(4 | 1), 1u);
}

TEST_F(VectorObject, RuntimeIDBelongsToTheSet) {
  VelumoVectorRuntimeID id = 0;
  v->GetRuntimeID(&id);
  EXPECT_EQ(v->SetRuntimeID(id), 0u);
  // The setter accepts only the id the vector already has; another one is refused and the old id
  // stays.
  EXPECT_EQ(v->SetRuntimeID(id + 1), 10u);
  VelumoVectorRuntimeID still = 0;
  v->GetRuntimeID(&still);
  EXPECT_EQ(still, id);
}

TEST_F(VectorObject, NullOutputsAreRefused) {
  EXPECT_EQ(v->GetKind(nullptr), 10u);
  EXPECT_EQ(v->GetUniqueID(nullptr), 10u);
  EXPECT_EQ(v->GetRuntimeID(nullptr), 10u);
  EXPECT_EQ(v->GetAppRef(nullptr), 10u);
  EXPECT_EQ(v->GetVtxCount(nullptr), 10u);
  EXPECT_EQ(v->GetColor(nullptr), 10u);
  EXPECT_EQ(v->GetLineWidth(nullptr), 10u);
  EXPECT_EQ(v->GetLineStyleName(nullptr, nullptr), 10u);
  EXPECT_EQ(v->GetLineStyleScaleFactor(nullptr), 10u);
  EXPECT_EQ(v->GetArea(nullptr), 10u);
  EXPECT_EQ(v->GetLength(nullptr), 10u);
  EXPECT_EQ(v->GetFlags(nullptr), 10u);
  EXPECT_EQ(v->GetLayerIndex(nullptr), 10u);
  EXPECT_EQ(v->GetParentUniqueID(nullptr), 10u);
  EXPECT_EQ(v->GetZ(nullptr), 10u);
  EXPECT_EQ(v->GetElevation(nullptr), 10u);
  EXPECT_EQ(v->GetFontSettings(nullptr), 10u);
  EXPECT_EQ(v->ApplyVertexChange(0, nullptr), 10u);
}

}  // namespace
}  // namespace VelumoLib
