/*
 * Tests the byte formats of the clipboard: the block of drawing objects, the list of hatch
 * boundaries that goes with it, and the raster selection. Object tests fill a TClipNativeWriter,
 * take the bytes from Finish and pass them to DecodeClipNative, which must return all the records
 * or, on an error, none. The damage tests overwrite fields at fixed offsets, so they depend on the
 * layout that the size and length tests pin down. Expected vector lengths are measured by saving
 * the vector itself, not written as numbers.
 */
#include "velumo/foundation/clipboard_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/flumex/streams.h"
#include "platform/fondix/std_ref.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vector_kinds.h"
#include "velumolib/project/vectors.h"

namespace velumo {
namespace {

using Fondix::StdRef;
using namespace VelumoLib;

// Builds any of the fixed-size records: each requires test is settled at compile time and fills a
// field only where the type has it. The values derive from x, so a test can tell its records apart
// after decoding.
template <class Rec>
Rec Record(double x) {
  Rec r{};
  // The decoder checks this field; a record with another size is refused.
  r.Size = sizeof r;
  r.ID = 7;
  // Six bytes are the two UTF-16 characters and their terminator.
  std::memcpy(r.Code, u"P1", 6);
  if constexpr (requires { r.Position; }) r.Position = {x, x + 1};
  if constexpr (requires { r.ImagePt; }) r.ImagePt = {x, x + 1};
  // The comma joins both assignments into one statement, so the condition covers P2 as well.
  if constexpr (requires { r.P1; }) r.P1 = {x, 0}, r.P2 = {0, x};
  if constexpr (requires { r.Points; }) r.Points[2] = {x, x};
  return r;
}

struct TClipVectorFixture {
  // Each test declares the fixture before the vectors it makes, so the set is released after them.
  StdRef<IVelumoVectorsImp> set = StdRef<IVelumoVectorsImp>::Adopt(new IVelumoVectorsImp());
  // A polyline of three vertices on a slope: Line(10) gives (10, 0), (11, 2) and (12, 4), the same
  // in image and world coordinates.
  StdRef<IVelumoVector> Line(double x) {
    const VelumoVectorKind kind{VVK_POLYLINE, 0};
    IVelumoVector* v = nullptr;
    set->NewVector(&kind, &v, nullptr, nullptr);
    for (int i = 0; i < 3; ++i) {
      VelumoVectorVertex vx{};
      vx.Size = sizeof vx;
      vx.ImagePt = vx.WorldPt = {x + i, 2.0 * i};
      v->AddVtx(&vx, nullptr);
    }
    return StdRef<IVelumoVector>::Adopt(v);
  }
  // Saves into memory just to count the bytes, so the tests keep up with the vector's own format.
  std::size_t SavedSize(IVelumoVector* v) {
    auto out = StdRef<Flumex::IFlxMemOStream>::Adopt(Flumex::CreateMemOStream());
    v->SaveToBasicStream(out.get(), 0);
    return out->GetData().size();
  }
};

std::uint32_t IntAt(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v = 0;
  // Copied and not read through a cast, since the offset need not be aligned for a 32-bit integer.
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

TEST(ClipNativeBlock, RecordsTakeTheirExactSizes) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table can capture nothing.
    void (*write)(TClipNativeWriter&);
    std::size_t bytes;
    TClipRecordKind kind;
  };
  // The sizes leave out the end marker, two words of 0xFFFFFFFF that even an empty block carries.
  // The kind given for the empty case is never compared.
  const Case cases[] = {
      {"empty", [](TClipNativeWriter&) {}, 0, TClipRecordKind::kVector},
      {"source control point",
       [](TClipNativeWriter& w) { w.SrcGCPoint(Record<VelumoSrcGCPoint>(3)); }, 200,
       TClipRecordKind::kSrcGCPoint},
      {"rectified control point",
       [](TClipNativeWriter& w) { w.RctfdGCPoint(Record<VelumoRctfdGCPoint>(3)); }, 192,
       TClipRecordKind::kRctfdGCPoint},
      {"plumb line", [](TClipNativeWriter& w) { w.Cadente(Record<VelumoSrcCadente>(3)); }, 8 + 196,
       TClipRecordKind::kCadente},
      {"marker", [](TClipNativeWriter& w) { w.Marker(Record<VelumoSrcDistortionMarker>(3)); },
       8 + 192, TClipRecordKind::kMarker},
      {"known measure",
       [](TClipNativeWriter& w) { w.KnownMeasure(Record<VelumoRctfdKnownMeasure>(3)); }, 8 + 180,
       TClipRecordKind::kKnownMeasure},
      {"computed measure",
       [](TClipNativeWriter& w) { w.ComputedMeasure(Record<VelumoRctfdComputedMeasure>(3)); },
       8 + 180, TClipRecordKind::kComputedMeasure},
  };
  for (const Case& c : cases) {
    TClipNativeWriter w;
    c.write(w);
    const auto block = w.Finish();
    ASSERT_EQ(block.size(), c.bytes + 8) << c.what;
    EXPECT_EQ(IntAt(block, c.bytes), 0xFFFFFFFFu) << c.what;
    EXPECT_EQ(IntAt(block, c.bytes + 4), 0xFFFFFFFFu) << c.what;
    std::vector<TClipRecord> records;
    ASSERT_EQ(DecodeClipNative(block, records), TClipDecodeError::kNone) << c.what;
    ASSERT_EQ(records.size(), c.bytes ? 1u : 0u) << c.what;
    if (c.bytes) {
      EXPECT_EQ(records[0].kind, c.kind) << c.what;
    }
  }
}

TEST(ClipNativeBlock, VectorLengthCountsItselfAndTheRecordComesBack) {
  TClipVectorFixture f;
  auto line = f.Line(10);
  TClipNativeWriter w;
  w.SrcGCPoint(Record<VelumoSrcGCPoint>(1));
  ASSERT_TRUE(w.Vector(14, 5000, line.get()));
  w.Cadente(Record<VelumoSrcCadente>(2));
  const auto block = w.Finish();
  // After the 200 bytes of the point: type, app, kind, subtype, length.
  EXPECT_EQ(IntAt(block, 200), 14u);
  EXPECT_EQ(IntAt(block, 208), VVK_POLYLINE);
  // The vector's header is five words, so the length stands at 200 + 4 * 4 = 216. It includes its
  // own four bytes; the vector bytes that come back are therefore four fewer than the length says.
  EXPECT_EQ(IntAt(block, 216), 4 + f.SavedSize(line.get()));
  std::vector<TClipRecord> records;
  ASSERT_EQ(DecodeClipNative(block, records), TClipDecodeError::kNone);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(double{records[0].srcGCPoint.Position.x}, 1.0);
  EXPECT_EQ(records[1].kind, TClipRecordKind::kVector);
  EXPECT_EQ(records[1].type, 14u);
  EXPECT_EQ(records[1].vectorBytes.size(), f.SavedSize(line.get()));
  // Reading the plumb line correctly shows that the decoder stepped over the vector by exactly its
  // length.
  EXPECT_EQ(double{records[2].cadente.P1.x}, 2.0);
}

TEST(ClipNativeBlock, ABlockCutAnywhereIsRefusedWhole) {
  TClipVectorFixture f;
  auto line = f.Line(10);
  TClipNativeWriter w;
  w.RctfdGCPoint(Record<VelumoRctfdGCPoint>(1));
  w.Vector(3, 5001, line.get());
  w.KnownMeasure(Record<VelumoRctfdKnownMeasure>(4));
  const auto block = w.Finish();
  // Tries every shorter length, 0 included. Some cuts fall right between two records, where all
  // that was read is whole: only the absent end marker gives those away, and the records already
  // decoded must be dropped.
  for (std::size_t n = 0; n < block.size(); ++n) {
    std::vector<TClipRecord> records;
    EXPECT_NE(DecodeClipNative({block.data(), n}, records), TClipDecodeError::kNone) << n;
    EXPECT_TRUE(records.empty()) << n;
  }
}

TEST(ClipNativeBlock, DamagedFieldsAreRefused) {
  TClipVectorFixture f;
  auto line = f.Line(10);
  TClipNativeWriter w;
  // With the vector first, the offsets used below are: kind at 8, subtype at 12, length at 16. The
  // saved vector starts at 20 and repeats its kind there and its subtype at 24.
  w.Vector(3, 5001, line.get());
  const auto good = w.Finish();
  auto damaged = [&](std::size_t at, std::uint32_t value) {
    auto b = good;
    std::memcpy(b.data() + at, &value, 4);
    return b;
  };
  // The writer takes the NaN without complaint; it is the decoder that has to refuse it.
  auto badPoint = [] {
    auto p = Record<VelumoRctfdGCPoint>(1);
    p.ImagePt.x = std::nan("");
    TClipNativeWriter w;
    w.RctfdGCPoint(p);
    return w.Finish();
  };
  auto badSize = [] {
    TClipNativeWriter w;
    w.SrcGCPoint(Record<VelumoSrcGCPoint>(1));
    auto b = w.Finish();
    const std::uint32_t size = 999;
    // Offset 8 is the Size field of the control point, past the two words that precede the record.
    std::memcpy(b.data() + 8, &size, 4);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> block;
    TClipDecodeError error;
  };
  // The error tells which check refused the block. A length of 3 cannot even hold its own four
  // bytes. 0xFFFFFFF0 added to its offset 16 wraps to 0 in 32 bits, so the limit has to be tested
  // without such a sum. The outer kind and the one inside the saved vector are damaged separately,
  // as either can be wrong alone.
  const Case cases[] = {
      {"length below its own field", damaged(16, 3), TClipDecodeError::kBadRecord},
      {"length zero", damaged(16, 0), TClipDecodeError::kBadRecord},
      {"length past the end", damaged(16, 0xFFFFFFF0u), TClipDecodeError::kTruncated},
      {"unknown vector kind", damaged(8, 0x7777), TClipDecodeError::kBadVector},
      {"inner kind damaged", damaged(20, 0xFFFFFF), TClipDecodeError::kBadVector},
      {"inner subtype damaged", damaged(24, 1), TClipDecodeError::kBadVector},
      {"control point size", badSize(), TClipDecodeError::kBadRecord},
      {"not a number", badPoint(), TClipDecodeError::kBadRecord},
      {"no end marker", {good.begin(), good.end() - 8}, TClipDecodeError::kTruncated},
  };
  for (const Case& c : cases) {
    std::vector<TClipRecord> records;
    EXPECT_EQ(DecodeClipNative(c.block, records), c.error) << c.what;
    EXPECT_TRUE(records.empty()) << c.what;
  }
}

// Vectors of one kind are checked in one scratch vector: each is judged on
// its own vertices, whatever the vector before it held.
TEST(ClipNativeBlock, EachVectorIsCheckedOnItsOwn) {
  struct TLine {
    int vertices;
    int notANumberAt;  // -1 none
  };
  struct Case {
    const char* what;
    std::vector<TLine> lines;
    TClipDecodeError error;
  };
  // In {5, -1}, {2, 1} the bad vertex has a finite one at the same index in the line before, so
  // values left over from that line would hide it. The fourth case is the reverse: a good last
  // vector must not clear an earlier failure.
  const Case cases[] = {
      {"all finite", {{3, -1}, {5, -1}, {2, -1}}, TClipDecodeError::kNone},
      {"a bad one after a longer good one", {{5, -1}, {2, 1}}, TClipDecodeError::kBadVector},
      {"a bad one after a good one of its length", {{3, -1}, {3, 2}}, TClipDecodeError::kBadVector},
      {"a good one after a bad one", {{3, 0}, {3, -1}}, TClipDecodeError::kBadVector},
      {"no vertices after some", {{4, -1}, {0, -1}}, TClipDecodeError::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TClipVectorFixture f;
    TClipNativeWriter w;
    for (const TLine& l : c.lines) {
      const VelumoVectorKind kind{VVK_POLYLINE, 0};
      IVelumoVector* raw = nullptr;
      f.set->NewVector(&kind, &raw, nullptr, nullptr);
      const auto v = StdRef<IVelumoVector>::Adopt(raw);
      for (int i = 0; i < l.vertices; ++i) {
        VelumoVectorVertex vx{};
        vx.Size = sizeof vx;
        vx.ImagePt = vx.WorldPt = {1.0 + i, 2.0 * i};
        // Only the world y is spoiled, so a check that stopped at the image point would miss it.
        if (i == l.notANumberAt) vx.WorldPt.y = std::nan("");
        v->AddVtx(&vx, nullptr);
      }
      ASSERT_TRUE(w.Vector(3, 5001, v.get()));
    }
    std::vector<TClipRecord> records;
    EXPECT_EQ(DecodeClipNative(w.Finish(), records), c.error);
    // One bad vector empties the whole result, including the good ones before it.
    EXPECT_EQ(records.size(), c.error == TClipDecodeError::kNone ? c.lines.size() : 0u);
  }
}

TEST(ClipNativeBlock, ACodeWithoutItsEndIsEndedInside) {
  auto p = Record<VelumoSrcGCPoint>(1);
  // Fills the array to its last character, leaving no room for a terminator.
  for (auto& ch : p.Code) ch = u'A';
  TClipNativeWriter w;
  w.SrcGCPoint(p);
  std::vector<TClipRecord> records;
  ASSERT_EQ(DecodeClipNative(w.Finish(), records), TClipDecodeError::kNone);
  // The decoder puts the terminator in the last place, giving up that character, so later string
  // reads stay inside the array.
  EXPECT_EQ(records[0].srcGCPoint.Code[kItemCodeChars - 1], 0);
  EXPECT_EQ(records[0].srcGCPoint.Size, 188u);
}

// The boundaries of the associative hatches travel beside the object
// block, by the place of the hatch's record; each vector record carries the
// unique id it had.
TEST(ClipHatchLinks, AssociativeHatchesNameTheirBoundariesByTheirRecord) {
  TClipVectorFixture f;
  auto line = f.Line(10);
  // Both hatches get the same boundary, named by the line's unique id, and differ only in the
  // associative flag. A link written for the wrong one would therefore show up in the list.
  const auto hatchOf = [&](bool associative) {
    const VelumoVectorKind kind{VVK_HATCH, 0};
    IVelumoVector* v = nullptr;
    f.set->NewVector(&kind, &v, nullptr, nullptr);
    auto* hatch = dynamic_cast<IVelumoVectorHatch*>(v);
    VelumoVectorUniqueID unique = 0;
    line->GetUniqueID(&unique);
    hatch->SetIsAssociative(associative ? 1 : 0);
    hatch->AddPathVector(unique, 1, nullptr);
    return StdRef<IVelumoVector>::Adopt(v);
  };
  auto follows = hatchOf(true), free = hatchOf(false);
  TClipNativeWriter w;
  w.RctfdGCPoint(Record<VelumoRctfdGCPoint>(1));
  ASSERT_TRUE(w.Vector(3, 5000, line.get()));
  ASSERT_TRUE(w.Vector(11, 5000, free.get()));
  // Written last, the associative hatch is record 3: places count from 0 over all records, the
  // control point and the other hatch included.
  ASSERT_TRUE(w.Vector(11, 5000, follows.get()));
  const auto block = w.Finish();
  const auto links = w.HatchLinks();
  std::vector<TClipRecord> records;
  ASSERT_EQ(DecodeClipNative(block, records), TClipDecodeError::kNone);
  ASSERT_EQ(records.size(), 4u);
  VelumoVectorUniqueID lineId = 0, hatchId = 0;
  line->GetUniqueID(&lineId);
  follows->GetUniqueID(&hatchId);
  EXPECT_EQ(ClipVectorUniqueID(records[1]), lineId);
  EXPECT_EQ(ClipVectorUniqueID(records[3]), hatchId);
  // A control point is no vector and has no unique id to give.
  EXPECT_EQ(ClipVectorUniqueID(records[0]), std::nullopt);
  ASSERT_EQ(links.size(), 12u) << "record 3, one boundary, its id";
  std::vector<TClipHatchLinks> decoded;
  ASSERT_TRUE(DecodeClipHatchLinks(links, records.size(), decoded));
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_EQ(decoded[0].record, 3u);
  EXPECT_EQ(decoded[0].boundaries, std::vector<VelumoVectorUniqueID>{lineId});
  // Cut short, beyond the records, or naming one record twice: refused.
  for (std::size_t n = 1; n < links.size(); ++n) {
    // The lengths begin at 1 because an empty list is valid, as checked at the end. Each failure
    // must also clear what decoded held from the success before it.
    EXPECT_FALSE(DecodeClipHatchLinks({links.data(), n}, records.size(), decoded)) << n;
    EXPECT_TRUE(decoded.empty());
  }
  // With 3 records the places run from 0 to 2, so a link to record 3 points past them.
  EXPECT_FALSE(DecodeClipHatchLinks(links, 3, decoded));
  std::vector<std::uint8_t> twice = links;
  twice.insert(twice.end(), links.begin(), links.end());
  EXPECT_FALSE(DecodeClipHatchLinks(twice, records.size(), decoded));
  // No associative hatch means no bytes at all, and that counts as success with an empty result.
  EXPECT_TRUE(DecodeClipHatchLinks({}, records.size(), decoded));
  EXPECT_TRUE(decoded.empty());
}

TEST(ClipRasterBlock, RectangleAndLassoSizesAndRoundTrip) {
  TClipRasterSelection rect;
  rect.box[0] = 1, rect.box[1] = 2, rect.box[2] = 30, rect.box[3] = 40;
  const auto r = EncodeClipRaster(rect);
  // One leading byte and four doubles: 1 + 4 * 8.
  ASSERT_EQ(r.size(), 33u);
  TClipRasterSelection back;
  ASSERT_TRUE(DecodeClipRaster(r, back));
  EXPECT_FALSE(back.hasContour);
  EXPECT_EQ(back.box[3], 40.0);

  TClipRasterSelection lasso;
  lasso.hasContour = true;
  for (int i = 0; i < 5; ++i) {
    Utensa::ToolPoint p;
    Utensa::InitVertexRecord(p);
    p.DrawingX = i, p.DrawingY = 2 * i;
    lasso.contour.push_back(p);
  }
  const auto l = EncodeClipRaster(lasso);
  // The leading byte, a count of four bytes, then 96 for each point: 485 bytes here.
  ASSERT_EQ(l.size(), 5u + 96 * 5);
  // Decodes into the object that still holds the rectangle, so the contour has to replace an
  // earlier result.
  ASSERT_TRUE(DecodeClipRaster(l, back));
  ASSERT_EQ(back.contour.size(), 5u);
  EXPECT_EQ(back.contour[4].DrawingY, 8.0);
}

TEST(ClipRasterBlock, HostileBlocksAreRefused) {
  TClipRasterSelection lasso;
  lasso.hasContour = true;
  lasso.contour.resize(2);
  auto l = EncodeClipRaster(lasso);
  TClipRasterSelection out;
  // The count follows the leading byte, hence offset 1; the length of the block stays as it was.
  auto withCount = [&](std::uint32_t n) {
    auto b = l;
    std::memcpy(b.data() + 1, &n, 4);
    return b;
  };
  auto nanBox = [] {
    TClipRasterSelection r;
    r.box[2] = INFINITY;
    return EncodeClipRaster(r);
  };
  // Two points take 5 + 2 * 96 = 197 bytes, so a count of 3 asks for 96 more than there are. With
  // 0xFFFFFFFF the product with 96 wraps in 32 bits, so the size must not be worked out that way.
  // The others are no bytes, a leading byte of 2, a contour one byte short, a rectangle of 3 bytes
  // instead of 33, and a box with an infinite side.
  const std::vector<std::uint8_t> cases[] = {
      {}, {2}, withCount(0xFFFFFFFFu), withCount(3), {l.begin(), l.end() - 1}, {0, 1, 2}, nanBox(),
  };
  for (const auto& block : cases) EXPECT_FALSE(DecodeClipRaster(block, out)) << block.size();
}

}  // namespace
}  // namespace velumo
