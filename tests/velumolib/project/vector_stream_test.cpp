/*
 * Checks how vectors are written to a stream and read back, mostly by comparing saved bytes. Save
 * and Load wrap memory streams; LayoutOf finds the length fields in a record, so that tests can
 * read or damage chosen ones. Vectors to be saved are built in one set and the receivers, made by
 * Fresh, in another. Load gives 0 when it accepts a record and 2 when it refuses one; a refusal
 * must leave the receiver unchanged, which is shown by saving it before and after. Bad arguments
 * give 10.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/flumex/streams.h"
#include "tests/velumolib/project/vector_fixture.h"
#include "velumolib/project/vector_kinds.h"

namespace VelumoLib {
namespace {

using namespace VelumoLib::testing;
using Bytes = std::vector<uint8_t>;

// The reference from QueryInterface is adopted, so the caller need not release it. The cast from
// void is unchecked: Kind has to be the interface that iid names. On failure the result is empty.
template <class Kind>
Fondix::StdRef<Kind> As(IVelumoVector* v, const Fondix::Guid& iid) {
  void* out = nullptr;
  if (v->QueryInterface(iid, &out) != Fondix::kQIOk) return {};
  return Fondix::StdRef<Kind>::Adopt(static_cast<Kind*>(out));
}

// The bytes come back whatever the result was; a caller that cares about the code passes a pointer
// for it.
Bytes Save(IVelumoVector* v, unsigned* result = nullptr) {
  auto out = Fondix::StdRef<Flumex::IFlxMemOStream>::Adopt(Flumex::CreateMemOStream());
  const unsigned r = v->SaveToBasicStream(out.get(), 0);
  if (result) *result = r;
  return out->DetachData();
}

// With takeIdentity 0 the receiver keeps its own kind, ID and code and loads only the rest.
unsigned Load(IVelumoVector* v, const Bytes& bytes, int takeIdentity = 1) {
  auto in = Fondix::StdRef<Flumex::IFlxMemIStream>::Adopt(Flumex::CreateMemIStream());
  in->SetData(bytes);
  return v->LoadFromBasicStream(in.get(), takeIdentity);
}

uint32_t U32At(const Bytes& b, size_t at) {
  uint32_t v = 0;
  // Copied bytewise because fields follow each other without padding: the line style length of the
  // polyline record lies at offset 41.
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

void PutU32(Bytes& b, size_t at, uint32_t v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}

// Where the common part's length and size fields lie, walked from the
// lengths the record itself holds.
struct CommonLayout {
  size_t codeLength, lineStyleLength, vertexCount, firstVertex, textLength, font, end;
};

// Strings are a 4-byte count and two bytes per unit. For the polyline "AB" with line style
// "DASHED", three vertices and text "hello" this gives line style 41, vertex count 69, first
// vertex 73, text 205, font 219 and end 747. Nothing is checked against the buffer's size, so the
// record must be intact: take the layout first, then damage the bytes.
CommonLayout LayoutOf(const Bytes& b) {
  CommonLayout l{};
  l.codeLength = 12;
  size_t at = l.codeLength + 4 + 2 * U32At(b, l.codeLength);
  at += 12;  // flags, colour, layer
  // The vector's Z is present only with this flag, and then moves all later fields by 8 bytes.
  const bool ownZ = b[at] != 0;
  at += 1 + (ownZ ? 8 : 0) + 8;  // own Z, Z, elevation
  l.lineStyleLength = at;
  at += 4 + 2 * U32At(b, at) + 4 + 8;  // name, width, factor
  l.vertexCount = at;
  l.firstVertex = at + 4;
  l.textLength = l.firstVertex + 44 * U32At(b, at);
  l.font = l.textLength + 4 + 2 * U32At(b, l.textLength);
  l.end = l.font + 528;
  return l;
}

class VectorStreamTest : public ::testing::Test {
 protected:
  VectorsRef set = MakeSet();
  VectorsRef other = MakeSet();

  VectorRef Polyline() {
    auto v = AddVector(set.get(), VVK_POLYLINE, {});
    for (auto p : {Vtx(0, 0, 1), Vtx(10, 0, 2), Vtx(10, 10, 3)}) v->AddVtx(&p, nullptr);
    v->SetCode(u"AB");
    v->SetColor(0x123456);
    v->SetLineStyleName(u"DASHED");
    v->SetLineWidth(7);
    v->SetElevation(2.5);
    v->SetText(u"hello");
    return v;
  }

  VectorRef Spline() {
    auto v = AddVector(set.get(), VVK_SPLINE, {{0, 0}, {5, 5}, {10, 0}, {15, 5}});
    auto s = As<IVelumoVectorSpline>(v.get(), IID_IVelumoVectorSpline);
    s->SetDegree(5);
    s->SetIsClosed(1);
    return v;
  }

  VectorRef ComplexPline() {
    auto v = AddVector(set.get(), VVK_COMPLEXPLINE, {});
    auto c = As<IVelumoVectorComplexPline>(v.get(), IID_IVelumoVectorComplexPline);
    // With this flag the vertices keep their own heights, 0.5, 1.5 and 2.5, instead of sharing the
    // vector's. World points lie 100 to the right of the image points, so a swap of the two would
    // show.
    v->SetFlag(VVF_OWNZ, 1);
    for (uint8_t t = 0; t < 3; ++t) {
      VelumoComplexPlineVertex p{};
      p.Size = sizeof p;
      p.ImagePt = {t * 3.0, t * 1.0};
      p.WorldPt = {t * 3.0 + 100, t * 1.0};
      p.Z = t + 0.5;
      p.VertexType = t;
      c->AddVtxEx(&p, nullptr);
    }
    c->SetIsClosed(1);
    return v;
  }

  // Two paths of 4 and 5 vertices, a pattern name and non-default values.
  VectorRef Hatch(bool solid = false) {
    auto v = AddVector(set.get(), VVK_HATCH, {});
    auto h = As<IVelumoVectorHatch>(v.get(), IID_IVelumoVectorHatch);
    // Without a name the hatch is a solid fill.
    if (!solid) h->SetHatchName(u"ANSI31");
    h->SetHatchAngle(0.5);
    h->SetHatchScaleFactor(2.0);
    h->SetHatchFillMode(3);
    for (uint32_t i = 0; i < 9; ++i) {
      VelumoHatchPathVertex p{};
      p.Size = sizeof p;
      p.ImagePt = {double(i), double(i * i)};
      p.WorldPt = {double(i), -double(i)};
      p.Z = i;
      // Path numbers rise with the vertices; going back to an earlier path is something loading
      // refuses.
      p.PathIndex = i < 4 ? 0 : 1;
      p.ElementFlags = static_cast<uint16_t>(i);
      h->AddPathVertex(&p, nullptr);
    }
    return v;
  }

  VectorRef Fresh(uint32_t kind) { return AddVector(other.get(), kind, {}); }
};

struct KindCase {
  const char* name;
  uint32_t kind;
};

class VectorStreamRoundTrip : public VectorStreamTest,
                              public ::testing::WithParamInterface<KindCase> {
 protected:
  VectorRef Make(uint32_t kind) {
    switch (kind) {
      case VVK_POLYLINE:
        return Polyline();
      case VVK_SPLINE:
        return Spline();
      case VVK_COMPLEXPLINE:
        return ComplexPline();
      case VVK_HATCH:
        return Hatch();
      default:
        // Three vertices for all remaining kinds, even where a figure is measured from two, such
        // as a circle: the record has to carry whatever is there.
        return AddVector(set.get(), kind, {{1, 2}, {3, 4}, {5, 7}});
    }
  }
};

// Saving the loaded copy gives the same bytes: every item came across.
TEST_P(VectorStreamRoundTrip, LoadedCopySavesTheSameRecord) {
  auto v = Make(GetParam().kind);
  // Starts at 99 so that the 0 must come from the save.
  unsigned r = 99;
  const Bytes saved = Save(v.get(), &r);
  ASSERT_EQ(r, 0u);
  auto copy = Fresh(GetParam().kind);
  ASSERT_EQ(Load(copy.get(), saved), 0u);
  EXPECT_EQ(Save(copy.get()), saved);
}

// Runs every TEST_P of this fixture for each kind, including the truncation test defined further
// down.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, VectorStreamRoundTrip,
    ::testing::Values(KindCase{"polygon", VVK_POLYGON}, KindCase{"circle", VVK_CIRCLE},
                      KindCase{"arc", VVK_ARC3P}, KindCase{"polyline", VVK_POLYLINE},
                      KindCase{"text", VVK_TEXT}, KindCase{"point", VVK_POINT},
                      KindCase{"line", VVK_LINE}, KindCase{"spline", VVK_SPLINE},
                      KindCase{"hatch", VVK_HATCH}, KindCase{"xline", VVK_XLINE},
                      KindCase{"complex_polyline", VVK_COMPLEXPLINE}),
    [](const auto& info) { return std::string(info.param.name); });

// Every shorter record is refused and the receiving vector stays as it was.
TEST_P(VectorStreamRoundTrip, EveryTruncationIsRefusedWithoutChange) {
  const Bytes saved = Save(Make(GetParam().kind).get());
  auto target = Fresh(GetParam().kind);
  // The receiver gets a vertex and a code of its own, so a load that cleared or overwrote part of
  // it before failing would show.
  const VelumoVectorVertex p = Vtx(-1, -1);
  target->AddVtx(&p, nullptr);
  target->SetCode(u"KEEP");
  const Bytes before = Save(target.get());
  // Runs from the empty stream to one byte short of the full record. The same target takes all the
  // attempts, so the single comparison at the end covers them together.
  for (size_t cut = 0; cut < saved.size(); ++cut) {
    const Bytes shortRecord(saved.begin(), saved.begin() + cut);
    ASSERT_EQ(Load(target.get(), shortRecord), 2u) << "cut at " << cut;
  }
  EXPECT_EQ(Save(target.get()), before);
}

TEST_F(VectorStreamTest, CommonPartLayout) {
  auto v = Polyline();
  const Bytes b = Save(v.get());
  const CommonLayout l = LayoutOf(b);
  EXPECT_EQ(U32At(b, 0), VVK_POLYLINE);
  EXPECT_EQ(U32At(b, l.codeLength), 2u);
  EXPECT_EQ(U32At(b, l.vertexCount), 3u);
  // Each vertex opens with its own size, 44: the 4 bytes of that field and five doubles. The Z
  // read below therefore lies at 4 + 4 * 8 = 36.
  EXPECT_EQ(U32At(b, l.firstVertex), 44u);
  EXPECT_EQ(U32At(b, l.textLength), 5u);
  EXPECT_EQ(U32At(b, l.font), 528u);
  // A plain polyline has nothing after the font block; other kinds add their own part there.
  EXPECT_EQ(l.end, b.size());
  // The vertices carry the vector's Z (0) without their own Z.
  double z = -1;
  std::memcpy(&z, b.data() + l.firstVertex + 36, sizeof z);
  EXPECT_EQ(z, 0.0);
}

// The field is named by a pointer to member, so its offset is looked up in the real record and
// follows changes to the sample polyline.
struct Corruption {
  const char* name;
  size_t CommonLayout::*field;
  int64_t delta;  // added to the stored value; kAll sets every bit
};
// A marker outside the range of useful deltas, tested before any addition.
constexpr int64_t kAll = INT64_MIN;

class VectorStreamCorrupt : public VectorStreamTest,
                            public ::testing::WithParamInterface<Corruption> {};

TEST_P(VectorStreamCorrupt, DamagedSizeFieldIsRefusedWithoutChange) {
  Bytes b = Save(Polyline().get());
  const size_t at = LayoutOf(b).*GetParam().field;
  const uint32_t value = U32At(b, at);
  PutU32(b, at,
         GetParam().delta == kAll ? 0xFFFFFFFFu : static_cast<uint32_t>(value + GetParam().delta));
  auto target = Fresh(VVK_POLYLINE);
  const Bytes before = Save(target.get());
  // Cleared so that the last check, where 1 stands for unmodified, shows that a refused load
  // leaves no mark.
  target->SetModified(0);
  EXPECT_EQ(Load(target.get(), b), 2u);
  EXPECT_EQ(Save(target.get()), before);
  EXPECT_EQ(target->CheckModified(), 1);
}

// A code length of 2 + 1000 units needs 2004 bytes, more than the whole record has. With one
// vertex too many, the fourth would start on the text length, reading 5 where the size 44 is due.
// The font row turns 528 into 527.
INSTANTIATE_TEST_SUITE_P(
    SizeFields, VectorStreamCorrupt,
    ::testing::Values(Corruption{"code_length_all", &CommonLayout::codeLength, kAll},
                      Corruption{"code_length_past_end", &CommonLayout::codeLength, 1000},
                      Corruption{"line_style_length_all", &CommonLayout::lineStyleLength, kAll},
                      Corruption{"vertex_count_all", &CommonLayout::vertexCount, kAll},
                      Corruption{"vertex_count_plus_one", &CommonLayout::vertexCount, 1},
                      Corruption{"vertex_size", &CommonLayout::firstVertex, 4},
                      Corruption{"text_length_all", &CommonLayout::textLength, kAll},
                      Corruption{"font_size", &CommonLayout::font, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Path numbers the hatch could not take: going back to an earlier path
// (the last vertex claims path 0 after vertices of path 1), or a number
// with no path count after it.
TEST_F(VectorStreamTest, HatchPathNumbersTheHatchCannotTakeAreRefused) {
  for (uint32_t path : {0u, 0xFFFFFFFFu}) {
    Bytes b = Save(Hatch().get());
    // The last hatch vertex fills the final 56 bytes; its path number follows the size field and
    // five doubles, 4 + 40 = 44 bytes in.
    PutU32(b, b.size() - 56 + 44, path);
    auto target = Fresh(VVK_HATCH);
    const Bytes before = Save(target.get());
    EXPECT_EQ(Load(target.get(), b), 2u) << path;
    EXPECT_EQ(Save(target.get()), before);
  }
}

TEST_F(VectorStreamTest, HatchRecordHoldsItsVerticesTwice) {
  const Bytes b = Save(Hatch().get());
  const CommonLayout l = LayoutOf(b);
  EXPECT_EQ(U32At(b, l.vertexCount), 9u);
  // associative, solid, name "ANSI31", angle, scale, mode, then the counts.
  const size_t counts = l.end + 2 + 4 + 2 * 6 + 8 + 8 + 4;
  EXPECT_EQ(U32At(b, counts), 2u);
  EXPECT_EQ(U32At(b, counts + 4), 9u);
  // The nine vertices, already in the common part at 44 bytes each, follow again at 56 bytes with
  // path number and element flags.
  EXPECT_EQ(b.size(), counts + 8 + 9 * 56);
}

TEST_F(VectorStreamTest, SolidHatchWritesNoNameAndStaysSolid) {
  const Bytes solid = Save(Hatch(true).get());
  const Bytes named = Save(Hatch(false).get());
  // A solid hatch leaves out the name's length field as well as its 12 bytes, 16 in all.
  EXPECT_EQ(named.size() - solid.size(), 4u + 2 * 6);
  auto target = Fresh(VVK_HATCH);
  ASSERT_EQ(Load(target.get(), solid), 0u);
  // Here 0 is the answer for a solid hatch.
  EXPECT_EQ(As<IVelumoVectorHatch>(target.get(), IID_IVelumoVectorHatch)->IsSolidFill(), 0u);
}

TEST_F(VectorStreamTest, KindChangeOnlyBetweenPolygonAndPolyline) {
  const Bytes b = Save(Polyline().get());
  auto polygon = Fresh(VVK_POLYGON);
  auto circle = Fresh(VVK_CIRCLE);
  ASSERT_EQ(Load(polygon.get(), b), 0u);
  // The circle accepts the record but stays a circle, taking over colour, vertices and code.
  ASSERT_EQ(Load(circle.get(), b), 0u);
  VelumoVectorKind kind{};
  polygon->GetKind(&kind);
  EXPECT_EQ(kind.Kind, VVK_POLYLINE);
  circle->GetKind(&kind);
  EXPECT_EQ(kind.Kind, VVK_CIRCLE);
  uint32_t color = 0, count = 0;
  circle->GetColor(&color);
  circle->GetVtxCount(&count);
  EXPECT_EQ(color, 0x123456u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(CodeOf(circle.get()), u"AB");
}

TEST_F(VectorStreamTest, WithoutIdentityTheReceiverKeepsKindIdAndCode) {
  auto source = Polyline();
  const Bytes b = Save(source.get());
  auto target = Fresh(VVK_POLYGON);
  target->SetCode(u"MINE");
  VelumoVectorUniqueID before = 0, after = 0, theirs = 0;
  target->GetUniqueID(&before);
  source->GetUniqueID(&theirs);
  ASSERT_EQ(Load(target.get(), b, 0), 0u);
  target->GetUniqueID(&after);
  VelumoVectorKind kind{};
  target->GetKind(&kind);
  EXPECT_EQ(kind.Kind, VVK_POLYGON);
  EXPECT_EQ(after, before);
  EXPECT_EQ(CodeOf(target.get()), u"MINE");
  int32_t width = 0;
  target->GetLineWidth(&width);
  // The width does not belong to the identity, so it comes from the record.
  EXPECT_EQ(width, 7);
}

// Without its own field the vector's Z travels in every vertex, and the
// receiver takes it from there; a vector whose vertices keep their own Z
// keeps each of them.
TEST_F(VectorStreamTest, TheReceiverTakesTheSendersZ) {
  for (const bool ownZ : {false, true}) {
    SCOPED_TRACE(ownZ);
    auto source = Polyline();
    source->SetFlag(VVF_OWNZ, ownZ ? 1 : 0);
    source->SetZ(5.0);
    if (ownZ) {
      VelumoVectorVertex v{sizeof v, {}, {}, 0};
      // Reading the vertex first keeps its points as they are when only Z is changed and written
      // back.
      source->GetVtx(1, &v);
      v.Z = 7.5;
      source->SetVtx(1, &v);
    }
    auto target = Fresh(VVK_POLYLINE);
    ASSERT_EQ(Load(target.get(), Save(source.get())), 0u);
    double z = -1;
    target->GetZ(&z);
    EXPECT_EQ(z, 5.0);
    uint32_t n = 0;
    source->GetVtxCount(&n);
    for (uint32_t i = 0; i < n; ++i) {
      // The two heights start at different values, so a read that fills in neither cannot pass as
      // equal.
      VelumoVectorVertex want{sizeof want, {}, {}, -1}, got{sizeof got, {}, {}, -2};
      source->GetVtx(i, &want);
      target->GetVtx(i, &got);
      EXPECT_EQ(double{got.Z}, double{want.Z}) << i;
      EXPECT_EQ(double{got.ImagePt.x}, double{want.ImagePt.x}) << i;
    }
  }
}

TEST_F(VectorStreamTest, KindRecordsLoadOnlyIntoTheirKind) {
  const Bytes spline = Save(Spline().get());
  auto hatch = Fresh(VVK_HATCH);
  const Bytes before = Save(hatch.get());
  EXPECT_EQ(Load(hatch.get(), spline), 2u);
  EXPECT_EQ(Save(hatch.get()), before);
  // A common vector reads the common part and leaves the rest.
  auto polyline = Fresh(VVK_POLYLINE);
  // The same spline record is accepted here because a polyline expects no part of its own after
  // the common one.
  EXPECT_EQ(Load(polyline.get(), spline), 0u);
}

TEST_F(VectorStreamTest, BadArguments) {
  auto v = Spline();
  EXPECT_EQ(v->SaveToBasicStream(nullptr, 0), 10u);
  EXPECT_EQ(v->LoadFromBasicStream(nullptr, 0), 10u);
  auto out = Fondix::StdRef<Flumex::IFlxMemOStream>::Adopt(Flumex::CreateMemOStream());
  // The second argument must be 0; otherwise the save is refused before a single byte is written.
  EXPECT_EQ(v->SaveToBasicStream(out.get(), 1), 10u);
  EXPECT_TRUE(out->GetData().empty());
}

}  // namespace
}  // namespace VelumoLib
