// Hand-made files of the older layouts: 1.0 and intermediate vector records,
// two-point rectangles, 1.0 plumb lines and control points.
#include <gtest/gtest.h>

#include "project_file_fixture.h"

namespace VelumoLib::testing {
namespace {

using PrjBytes::Record;
using PrjBytes::Tag;
using PrjBytes::Writer;

// Writes the 44 bytes that come before the first chunk. The 15-character signature is copied
// without a terminator and ends at byte 19, just short of the version word at 20.
void Header(Writer& w) {
  Record h(44);
  h.U32(0, 0x41414141);
  std::memcpy(h.at(4), "QUENZ.VELUMO.32", 15);
  h.U32(20, 0x10000);
  w.Bytes(h.bytes());
}

// Writes an image list holding one image, whose ID is 1. A chunk's size leaves out its own 12-byte
// header but counts nested ones, so the outer size is 8 for the two words, 12 for the inner header
// and 1624 for the record.
void OneSourceImage(Writer& w) {
  w.Header(8 + 12 + 1624, 0x10000, Tag("SImL"));
  w.U32(1);
  w.U32(2);
  Record img(1624);
  img.U32(0, 1);
  w.Header(1624, 0x10000, Tag("SImg"));
  w.Bytes(img.bytes());
}

// A 1.0 vector element of a kind with two 32-byte vertices.
void OldVector(Writer& w, uint32_t kind, uint32_t uid, uint32_t layer, uint32_t field96,
               T_POINT2D p, T_POINT2D q) {
  // A 1.0 record ends at 412, before any line style, so the loaded vector has to get its style
  // from a default. The word at 408 is the vertex count and must agree with the two vertices in
  // the chunk size, 412 + 64 = 476.
  Record r(412);
  r.U32(0, kind);
  r.U32(12, uid);
  r.U32(16, 0xFFFFFFFF);
  r.U32(20, layer);
  r.Ansi(24, 64, u"OLD");
  r.U32(96, field96);
  r.U32(404, 1);
  r.U32(408, 2);
  w.Header(412 + 2 * 32, 0x10000, Tag("VeVc"));
  w.Bytes(r.bytes());
  for (const T_POINT2D& v : {p, q}) {
    w.F64(v.x);
    w.F64(v.y);
    // World points are the image points plus 100, so a loader that mixed up the two pairs would
    // fail the test.
    w.F64(v.x + 100);
    w.F64(v.y + 100);
  }
}

// An intermediate 548-byte record: the 1.0 fields, then line style and scale.
void MidVector(Writer& w, uint32_t uid) {
  // The style name fills 412 to 539 and the scale 540 to 547, which gives the 548 bytes. One
  // 88-byte vertex follows, with its Z at 32.
  Record r(548);
  r.U32(0, VVK_POLYLINE);
  r.U32(12, uid);
  r.U32(20, 2);
  r.U32(408, 1);
  r.Ansi(412, 128, u"DASHDOT");
  r.F64(540, 3.0);
  w.Header(548 + 88, 0x20000, Tag("VeVc"));
  w.Bytes(r.bytes());
  Record v(88);
  v.F64(0, 5);
  v.F64(8, 6);
  v.F64(32, 9);
  w.Bytes(v.bytes());
}

// Builds the whole file in memory. The vector list has to stay the last chunk, because the damage
// test finds it with chunks.back().
Bytes OldFile() {
  Writer w;
  Header(w);
  OneSourceImage(w);
  // Plumb lines of 1.0: 132-byte records, flag bit 2 absent.
  w.Header(12 + 132, 0x10000, Tag("CadL"));
  for (uint32_t v : {1u, 5u, 1u}) w.U32(v);
  Record cad(132);
  cad.U32(0, 4);
  cad.F64(68, 1.5);
  // The two flag words load as bits 1 and 2, so 1 and 1 give Flags 3.
  cad.U32(124, 1);
  cad.U32(128, 1);
  w.Bytes(cad.bytes());
  // Control points of 1.0: 124-byte records, flags as two words.
  w.Header(12 + 136, 0x10000, Tag("SGPL"));
  for (uint32_t v : {1u, 3u, 1u}) w.U32(v);
  Record gcp(124);
  gcp.U32(0, 2);
  gcp.F64(84, 7.0);
  // Only the second flag word is set, so Flags loads as 2.
  gcp.U32(120, 1);
  w.Header(124, 0x10000, Tag("SGCP"));
  w.Bytes(gcp.bytes());

  const size_t list = w.Begin(0x10000, Tag("VeVL"));
  // The third word is the next unique ID, 40, and the fourth is the element count, which must
  // match the three vectors written below.
  for (uint32_t v : {1u, 0xFFFFFFFFu, 40u, 3u}) w.U32(v);
  OldVector(w, VVK_OLDRECTANGLE, 7, 1, 3, {0, 0}, {4, 2});
  OldVector(w, VVK_LINE, 8, 0, 0, {1, 1}, {2, 2});
  MidVector(w, 9);
  w.End(list);
  return w.data();
}

TEST(ProjectFileOldLayouts, VectorsPlumbLinesAndControlPointsLoad) {
  unsigned rc = 99;
  PrjRef p = LoadBytes(OldFile(), &rc);
  ASSERT_EQ(rc, 0u);
  const VLS_SRCIMAGE& src = *p->SrcImageRecAt(0);
  ASSERT_EQ(src.Cadenti.Items().size(), 1u);
  EXPECT_EQ(src.Cadenti.Items()[0].Flags, 3);
  EXPECT_EQ(src.Cadenti.Items()[0].P1.x, 1.5);
  ASSERT_EQ(src.GCPoints.Items().size(), 1u);
  EXPECT_EQ(src.GCPoints.Items()[0].Flags, 2);
  EXPECT_EQ(src.GCPoints.Items()[0].X, 7.0);

  IVelumoVectorsImp& set = *src.Vectors.get();
  uint32_t count = 0;
  set.GetCount(&count);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(set.GetNextUniqueID(), 40u);
  const VLS_VELUMOVECTOR& rect = *set.RecordByIndex(0);
  EXPECT_EQ(rect.Kind.Kind, VVK_POLYGON);
  EXPECT_EQ(rect.LayerIndex, 1u);
  EXPECT_EQ(rect.Code, u"OLD");
  EXPECT_EQ(rect.LineStyleName, u"CONTINUOUS");
  EXPECT_EQ(rect.Flags, 1u);
  // The two stored points are opposite corners: (0,0) and (4,2) become four vertices, going first
  // along y and then along x.
  const double want[4][2] = {{0, 0}, {0, 2}, {4, 2}, {4, 0}};
  ASSERT_EQ(rect.Vertices.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rect.Vertices[i].ImagePt.x, want[i][0]);
    EXPECT_EQ(rect.Vertices[i].ImagePt.y, want[i][1]);
    EXPECT_EQ(rect.Vertices[i].WorldPt.x, want[i][0] + 100);
  }
  const VLS_VELUMOVECTOR& mid = *set.RecordByIndex(2);
  EXPECT_EQ(mid.UniqueID, 9u);
  EXPECT_EQ(mid.LayerIndex, 2u);
  EXPECT_EQ(mid.LineStyleName, u"DASHDOT");
  EXPECT_EQ(mid.LineStyleScaleFactor, 3.0);
  ASSERT_EQ(mid.Vertices.size(), 1u);
  EXPECT_EQ(mid.Vertices[0].Z, 9.0);
}

// The same bytes loaded with a last argument of 1: 1.0 records take their layer from offset 96
// plus one, and the word at 20 is ignored. The rectangle moves from layer 1 to 4.
TEST(ProjectFileOldLayouts, AreasReadingModeTakesTheLayerFromOffset96) {
  unsigned rc = 99;
  PrjRef p = LoadBytes(OldFile(), &rc, 1);
  ASSERT_EQ(rc, 0u);
  IVelumoVectorsImp& set = *p->SrcImageRecAt(0)->Vectors.get();
  EXPECT_EQ(set.RecordByIndex(0)->LayerIndex, 4u);  // 3 + 1
  EXPECT_EQ(set.RecordByIndex(1)->LayerIndex, 1u);  // 0 + 1
  EXPECT_EQ(set.RecordByIndex(2)->LayerIndex, 2u);  // intermediate records keep theirs
}

TEST(ProjectFileOldLayouts, DamagedVectorListsAnswer2) {
  const Bytes good = OldFile();
  const std::vector<ChunkAt> chunks = Chunks(good);
  const size_t list = chunks.back().offset;
  // Each case changes one word in a fresh copy, so a refusal can come only from that word.
  auto with = [&](size_t at, uint32_t v) {
    Bytes b = good;
    PrjBytes::PutU32(&b[at], v);
    return b;
  };
  const size_t first = list + 12 + 16;  // first element header
  // In order: a list count of 5000001, then 1000 where three elements exist; a huge vertex count;
  // a huge word at record offset 100; an unknown element tag; and an element version above the two
  // used here.
  for (const Bytes& b : {with(list + 12 + 12, 5000001), with(list + 12 + 12, 1000),
                         with(first + 12 + 408, 0xFFFFFFFF), with(first + 12 + 100, 0x7FFFFFFF),
                         with(first + 8, Tag("VeVx")), with(first + 4, 0x30000)}) {
    unsigned rc = 99;
    LoadBytes(b, &rc);
    EXPECT_EQ(rc, 2u);
  }
}

// Loading with 1 adds a hatch for the polygons on layers 3 and 7 but none for layer 1. The hatches
// come after the polygons, so index 4 is the one for layer 7.
TEST(ProjectFileOldLayouts, AreasVariantHatchesPolygonsOfComputedImages) {
  ScratchDir dir;
  PrjRef project = FullProject();
  IVelumoVectorsImp& set = *project->CmpImageRecAt(1)->Vectors.get();
  for (uint32_t layer : {1u, 3u, 7u}) {
    auto poly = VectorRec(VVK_POLYGON, 200 + layer, {{0, 0}, {5, 0}, {5, 5}});
    poly->LayerIndex = layer;
    ASSERT_EQ(set.AdoptVectorRecord(std::move(poly), nullptr), 0u);
  }
  const Bytes b = SaveToFileBytes(project.get(), dir);
  unsigned rc = 99;
  PrjRef loaded = LoadBytes(b, &rc, 1);
  ASSERT_EQ(rc, 0u);
  IVelumoVectorsImp& out = *loaded->CmpImageRecAt(1)->Vectors.get();
  uint32_t count = 0;
  out.GetCount(&count);
  ASSERT_EQ(count, 5u);  // three polygons, hatches for layers 3 and 7
  const VLS_VELUMOVECTOR& hatch = *out.RecordByIndex(4);
  ASSERT_EQ(hatch.Kind.Kind, VVK_HATCH);
  EXPECT_EQ(hatch.LayerIndex, 7u);
  const auto& data = std::get<VectorHatchData>(hatch.KindData);
  EXPECT_EQ(data.PatternName, u"TILE_STYLE7");
  EXPECT_EQ(data.ScaleFactor, 2.0);
  // The hatch refers to its outline by unique ID, here 200 + 7, and not by index.
  EXPECT_EQ(data.PathVectors, (std::vector<VelumoVectorUniqueID>{207}));
}

}  // namespace
}  // namespace VelumoLib::testing
