/*
 * Tests the extra data of splines, complex polylines and hatches, reached by asking a common
 * vector for the interface of its kind. Each test builds vectors in a new set, gets the kind's
 * interface through As and then checks values by setting and reading them back. The hatch tests
 * form the largest part: they follow boundary paths from single vertices, from other vectors and
 * from linked vector ids, and show what empties them. The yes-or-no calls answer 0 for yes and 1
 * for no, which is easy to misread in the checks. The last test shows that an interface can
 * outlive the vector's data.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/velumolib/project/vector_fixture.h"
#include "velumolib/project/vector_kinds.h"

namespace VelumoLib {
namespace {

using namespace VelumoLib::testing;

// Gives an empty reference when the vector does not have the interface. The pointer comes back
// untyped, so Kind and iid must name the same interface: the compiler cannot notice a mismatch.
// Adopt takes over the reference that QueryInterface added.
template <class Kind>
Fondix::StdRef<Kind> As(IVelumoVector* v, const Fondix::Guid& iid) {
  void* out = nullptr;
  if (v->QueryInterface(iid, &out) != Fondix::kQIOk) return {};
  return Fondix::StdRef<Kind>::Adopt(static_cast<Kind*>(out));
}

VelumoHatchPathVertex PathVtx(double x, double y, uint32_t path, double z = 0.0) {
  VelumoHatchPathVertex p{};
  p.Size = sizeof p;
  p.ImagePt = {x, y};
  p.WorldPt = {x, y};
  p.Z = z;
  p.PathIndex = path;
  return p;
}

VelumoComplexPlineVertex CplVtx(double x, double y, uint8_t type, double z = 0.0) {
  VelumoComplexPlineVertex p{};
  p.Size = sizeof p;
  p.ImagePt = {x, y};
  // The world point is off by 1 from the image point, so a test can tell which of the two it read.
  p.WorldPt = {x + 1, y + 1};
  p.Z = z;
  p.VertexType = type;
  return p;
}

class VectorKindsTest : public ::testing::Test {
 protected:
  // The test framework builds a new fixture for each test, so each starts with an empty set.
  VectorsRef set = MakeSet();
};

TEST_F(VectorKindsTest, OnlyTheKindsWithDataAnswerTheirInterfaces) {
  auto spline = AddVector(set.get(), VVK_SPLINE, {});
  auto hatch = AddVector(set.get(), VVK_HATCH, {});
  auto cpl = AddVector(set.get(), VVK_COMPLEXPLINE, {});
  auto line = AddVector(set.get(), VVK_LINE, {});
  EXPECT_TRUE(As<IVelumoVectorSpline>(spline.get(), IID_IVelumoVectorSpline));
  EXPECT_TRUE(As<IVelumoVectorHatch>(hatch.get(), IID_IVelumoVectorHatch));
  EXPECT_TRUE(As<IVelumoVectorComplexPline>(cpl.get(), IID_IVelumoVectorComplexPline));
  // Having data of one kind does not open the interface of another, and a plain line has none of
  // them.
  EXPECT_FALSE(As<IVelumoVectorHatch>(spline.get(), IID_IVelumoVectorHatch));
  EXPECT_FALSE(As<IVelumoVectorSpline>(line.get(), IID_IVelumoVectorSpline));
  // The kind object is still a common vector.
  EXPECT_TRUE(As<IVelumoVector>(hatch.get(), IID_IVelumoVector));
}

TEST_F(VectorKindsTest, SplineDegreeAndClosedFlag) {
  auto v = AddVector(set.get(), VVK_SPLINE, {});
  auto s = As<IVelumoVectorSpline>(v.get(), IID_IVelumoVectorSpline);
  uint32_t degree = 0;
  ASSERT_EQ(s->GetDegree(&degree), 0u);
  EXPECT_EQ(degree, 4u);
  // The answer 1 means "no": a new spline is open, with degree 4.
  EXPECT_EQ(s->IsClosed(), 1u);
  EXPECT_EQ(s->GetDegree(nullptr), 10u);
  // 3 and 31 are the ends of the allowed range. The values just outside, 2 and 32, are refused and
  // leave the 31 in place.
  for (uint32_t good : {3u, 31u}) {
    EXPECT_EQ(s->SetDegree(good), 0u);
    s->GetDegree(&degree);
    EXPECT_EQ(degree, good);
  }
  for (uint32_t bad : {2u, 32u}) {
    EXPECT_EQ(s->SetDegree(bad), 10u);
    s->GetDegree(&degree);
    EXPECT_EQ(degree, 31u);
  }
  // Done while the degree is 31, which has its five lowest bits all set, so a closed flag written
  // over one of them would show in the degree.
  EXPECT_EQ(s->SetIsClosed(1), 0u);
  EXPECT_EQ(s->IsClosed(), 0u);
  s->GetDegree(&degree);
  EXPECT_EQ(degree, 31u);  // the closed bit leaves the degree bits alone
}

TEST_F(VectorKindsTest, ComplexPlineVertexSizesAndTypes) {
  auto v = AddVector(set.get(), VVK_COMPLEXPLINE, {});
  auto c = As<IVelumoVectorComplexPline>(v.get(), IID_IVelumoVectorComplexPline);
  const auto a = CplVtx(1, 2, 1);
  uint32_t index = 99;
  ASSERT_EQ(c->AddVtxEx(&a, &index), 0u);
  EXPECT_EQ(index, 0u);
  const auto b = CplVtx(5, 6, 7);
  // Inserted before index 0, so the first vertex moves up to index 1, where its type 1 is found
  // below.
  ASSERT_EQ(c->InsertVtxEx(0, &b), 0u);

  VelumoComplexPlineVertex out{};
  // The size of a common vertex is too small here, because the vertex type would not fit.
  out.Size = sizeof(VelumoVectorVertex);
  EXPECT_EQ(c->GetVtxEx(0, &out), 10u);
  out.Size = sizeof out;
  ASSERT_EQ(c->GetVtxEx(0, &out), 0u);
  // EXPECT_EQ takes its arguments by reference. The braces hand it a copy of the value instead of
  // a reference into the record.
  EXPECT_EQ(double{out.ImagePt.x}, 5.0);
  // 6 + 1 = 7, the world value of the inserted vertex.
  EXPECT_EQ(double{out.WorldPt.y}, 7.0);
  EXPECT_EQ(out.VertexType, 7);
  ASSERT_EQ(c->GetVtxEx(1, &out), 0u);
  EXPECT_EQ(out.VertexType, 1);
  EXPECT_EQ(c->GetVtxEx(2, &out), 10u);

  const auto changed = CplVtx(9, 9, 3);
  ASSERT_EQ(c->SetVtxEx(1, &changed), 0u);
  c->GetVtxEx(1, &out);
  EXPECT_EQ(double{out.ImagePt.x}, 9.0);
  EXPECT_EQ(out.VertexType, 3);
  EXPECT_EQ(c->SetVtxEx(5, &changed), 10u);
}

TEST_F(VectorKindsTest, ComplexPlineTakesTheVectorZWithoutOwnZ) {
  auto v = AddVector(set.get(), VVK_COMPLEXPLINE, {});
  auto c = As<IVelumoVectorComplexPline>(v.get(), IID_IVelumoVectorComplexPline);
  v->SetZ(3.0);
  const auto a = CplVtx(1, 2, 1, 42.0);
  c->AddVtxEx(&a, nullptr);
  VelumoComplexPlineVertex out{};
  out.Size = sizeof out;
  c->GetVtxEx(0, &out);
  // Without the own-height flag, the 42 given with the vertex gives way to the vector's 3.
  EXPECT_EQ(double{out.Z}, 3.0);
  v->SetFlag(VVF_OWNZ, 1);
  // The vertex is written again after the flag is set, so the test does not ask whether the first
  // 42 was kept.
  c->SetVtxEx(0, &a);
  c->GetVtxEx(0, &out);
  EXPECT_EQ(double{out.Z}, 42.0);
}

TEST_F(VectorKindsTest, HatchNameAngleAndDefaults) {
  auto v = AddVector(set.get(), VVK_HATCH, {});
  auto h = As<IVelumoVectorHatch>(v.get(), IID_IVelumoVectorHatch);
  uint32_t paths = 9;
  ASSERT_EQ(h->GetPathCount(&paths), 0u);
  EXPECT_EQ(paths, 0u);
  // 0 means "yes": a new hatch is a solid fill. Setting the long pattern name below turns the
  // answer to 1.
  EXPECT_EQ(h->IsSolidFill(), 0u);
  EXPECT_EQ(h->SetHatchName(u""), 0u);
  EXPECT_EQ(h->IsSolidFill(), 0u);

  const std::u16string longName(70, u'x');
  h->SetHatchName(longName.c_str());
  EXPECT_EQ(h->IsSolidFill(), 1u);
  uint32_t length = 0;
  char16_t name[kHatchNameChars] = {};
  ASSERT_EQ(h->GetHatchName(name, &length), 0u);
  // The name of 70 characters is cut to 63 without an error, and the reported length is that of
  // the cut name.
  EXPECT_EQ(length, 63u);
  EXPECT_EQ(std::u16string(name), longName.substr(0, 63));

  double angle = 0;
  h->SetHatchAngle(7.0);
  h->GetHatchAngle(&angle);
  // One full turn is taken off: 7.0 - 6.2832 = 0.7168. The negative angle below is kept as given
  // and not turned into a positive one.
  EXPECT_NEAR(angle, 7.0 - 2 * M_PI, 1e-12);
  h->SetHatchAngle(-1.0);
  h->GetHatchAngle(&angle);
  EXPECT_EQ(angle, -1.0);
}

TEST_F(VectorKindsTest, HatchPathsOnlyGrow) {
  auto v = AddVector(set.get(), VVK_HATCH, {});
  auto h = As<IVelumoVectorHatch>(v.get(), IID_IVelumoVectorHatch);
  // Path numbers may repeat or rise from one vertex to the next. The count is the highest number
  // plus one, here 2.
  for (uint32_t path : {0u, 0u, 1u, 1u}) {
    const auto p = PathVtx(path, 0, path);
    ASSERT_EQ(h->AddPathVertex(&p, nullptr), 0u);
  }
  uint32_t paths = 0;
  h->GetPathCount(&paths);
  EXPECT_EQ(paths, 2u);
  uint32_t index = 0;
  const auto back = PathVtx(0, 0, 0);
  // Path 1 has been started, so going back to path 0 is refused, and the index output becomes
  // kNoIndex.
  EXPECT_EQ(h->AddPathVertex(&back, &index), 10u);
  EXPECT_EQ(index, kNoIndex);
  const auto gap = PathVtx(0, 0, 5);
  ASSERT_EQ(h->AddPathVertex(&gap, &index), 0u);
  // The refused vertex took no place, so this is the fifth one, at index 4. Skipping from path 1
  // to path 5 is allowed and makes the count 5 + 1 = 6, with empty paths between.
  EXPECT_EQ(index, 4u);
  h->GetPathCount(&paths);
  EXPECT_EQ(paths, 6u);
  // A path number with no count after it.
  const auto last = PathVtx(0, 0, 0xFFFFFFFF);
  // The count would be this number plus one, which wraps round to 0 in 32 bits.
  EXPECT_EQ(h->AddPathVertex(&last, nullptr), 10u);
  h->GetPathCount(&paths);
  EXPECT_EQ(paths, 6u);
}

TEST_F(VectorKindsTest, HatchPathVerticesKeepTheirOwnZ) {
  auto v = AddVector(set.get(), VVK_HATCH, {});
  auto h = As<IVelumoVectorHatch>(v.get(), IID_IVelumoVectorHatch);
  v->SetZ(1.0);
  const auto p = PathVtx(1, 1, 0, 8.0);
  h->AddPathVertex(&p, nullptr);
  VelumoHatchPathVertex out{};
  out.Size = sizeof out;
  ASSERT_EQ(h->GetPathVertex(0, &out), 0u);
  // The vector's height is 1, and no own-height flag was set, yet the 8 stays. This is where hatch
  // paths differ from complex polylines.
  EXPECT_EQ(double{out.Z}, 8.0);
  // The read that has just worked is refused once the stated size is 44.
  out.Size = 44;
  EXPECT_EQ(h->GetPathVertex(0, &out), 10u);
}

TEST_F(VectorKindsTest, BoundariesFromPolygonCircleAndRefusedKinds) {
  auto v = AddVector(set.get(), VVK_HATCH, {});
  auto h = As<IVelumoVectorHatch>(v.get(), IID_IVelumoVectorHatch);
  auto square = AddVector(set.get(), VVK_POLYGON, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  auto circle = AddVector(set.get(), VVK_CIRCLE, {{5, 5}, {7, 5}});
  auto text = AddVector(set.get(), VVK_TEXT, {{0, 0}, {1, 0}});
  auto lonely = AddVector(set.get(), VVK_CIRCLE, {{5, 5}});

  // Each boundary added becomes the next path: the square's four corners form path 0 and the
  // circle's two points path 1.
  ASSERT_EQ(square->AddBoundaryToHatch(h.get()), 0u);
  ASSERT_EQ(circle->AddBoundaryToHatch(h.get()), 0u);
  EXPECT_EQ(text->AddBoundaryToHatch(h.get()), 21u);
  // A circle needs its centre and a point on it.
  EXPECT_EQ(lonely->AddBoundaryToHatch(h.get()), 2u);
  EXPECT_EQ(square->AddBoundaryToHatch(nullptr), 10u);

  uint32_t count = 0, paths = 0;
  h->GetPathVertexCount(&count);
  h->GetPathCount(&paths);
  // 4 + 2 = 6, so the refused text and the circle with one point have left nothing behind.
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(paths, 2u);
  VelumoHatchPathVertex out{};
  out.Size = sizeof out;
  // Vertex 2 is the square's corner (10, 10). Vertex 5 is the last one, the circle's second point
  // (7, 5).
  h->GetPathVertex(2, &out);
  EXPECT_EQ(out.PathIndex, 0u);
  EXPECT_EQ(double{out.ImagePt.x}, 10.0);
  EXPECT_EQ(out.ElementKind, kHatchPathPolygonal);
  h->GetPathVertex(5, &out);
  EXPECT_EQ(out.PathIndex, 1u);
  EXPECT_EQ(out.ElementKind, kHatchPathCircle);
  EXPECT_EQ(double{out.ImagePt.x}, 7.0);
}

TEST_F(VectorKindsTest, AssociativeBoundaryVectors) {
  auto v = AddVector(set.get(), VVK_HATCH, {});
  auto h = As<IVelumoVectorHatch>(v.get(), IID_IVelumoVectorHatch);
  auto square = AddVector(set.get(), VVK_POLYGON, {{0, 0}, {10, 0}, {10, 10}});
  auto text = AddVector(set.get(), VVK_TEXT, {{0, 0}, {1, 0}});
  VelumoVectorUniqueID squareId = 0, textId = 0;
  square->GetUniqueID(&squareId);
  text->GetUniqueID(&textId);

  // Comes before the vectors are linked, because a change of this setting empties the hatch.
  ASSERT_EQ(h->SetIsAssociative(1), 0u);
  uint32_t index = 99;
  EXPECT_EQ(h->AddPathVector(kNoVectorUniqueID, 0, &index), 10u);
  // The id is valid, but a text cannot be a boundary, so the answer is 1 rather than the 10 for a
  // missing id. The index output is reset as well.
  EXPECT_EQ(h->AddPathVector(textId, 0, &index), 1u);
  EXPECT_EQ(index, kNoIndex);
  ASSERT_EQ(h->AddPathVector(squareId, 0, &index), 0u);
  EXPECT_EQ(index, 0u);
  VelumoVectorUniqueID id = 0;
  ASSERT_EQ(h->GetPathVectorID(0, &id), 0u);
  EXPECT_EQ(id, squareId);
  EXPECT_EQ(h->GetPathVectorID(1, &id), 10u);
  // The failing read has overwritten the id found before, so a caller cannot take the old one for
  // a result.
  EXPECT_EQ(id, kNoVectorUniqueID);

  // Dropping the link keeps the paths; switching associativity empties all.
  ASSERT_EQ(h->MakeNonAssociative(), 0u);
  uint32_t count = 0;
  h->GetPathVertexCount(&count);
  EXPECT_EQ(count, 3u);
  // The hatch is no longer associative at this point, so this is a real change and empties the
  // three path vertices. Repeating the setting without a change would keep them.
  h->SetIsAssociative(1);
  h->GetPathVertexCount(&count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(h->IsAssociative(), 0u);
}

// A recorded list of boundary ids put back whole: the paths stay as they
// are, and the list is the given one, also an empty one.
TEST_F(VectorKindsTest, BoundaryIdsAreSetWithoutTouchingThePaths) {
  auto v = AddVector(set.get(), VVK_HATCH, {});
  auto h = As<IVelumoVectorHatch>(v.get(), IID_IVelumoVectorHatch);
  auto square = AddVector(set.get(), VVK_POLYGON, {{0, 0}, {10, 0}, {10, 10}});
  VelumoVectorUniqueID squareId = 0;
  square->GetUniqueID(&squareId);
  ASSERT_EQ(h->SetIsAssociative(1), 0u);
  ASSERT_EQ(h->AddPathVector(squareId, 1, nullptr), 0u);
  // The list is longer than the number of boundaries that were added, and it is still stored as
  // given.
  const VelumoVectorUniqueID ids[] = {squareId, 77};
  h->SetModified(0);
  ASSERT_EQ(h->SetPathVectorIDs(ids, 2), 0u);
  // 0 means "modified": replacing the list is a change to save.
  EXPECT_EQ(h->CheckModified(), 0);
  VelumoVectorUniqueID id = 0;
  ASSERT_EQ(h->GetPathVectorID(1, &id), 0u);
  EXPECT_EQ(id, 77u);
  uint32_t count = 0;
  h->GetPathVertexCount(&count);
  EXPECT_EQ(count, 3u);
  // Null is accepted with a count of 0 and empties the list, while the three path vertices remain.
  // The last line shows that null with a count of 1 is refused.
  ASSERT_EQ(h->SetPathVectorIDs(nullptr, 0), 0u);
  EXPECT_EQ(h->GetPathVectorID(0, &id), 10u);
  h->GetPathVertexCount(&count);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(h->SetPathVectorIDs(nullptr, 1), 10u);
}

TEST_F(VectorKindsTest, SwitchingAssociativityResetsTheHatch) {
  auto v = AddVector(set.get(), VVK_HATCH, {});
  auto h = As<IVelumoVectorHatch>(v.get(), IID_IVelumoVectorHatch);
  // Name, scale, fill mode and path all get values other than those of a new hatch, so the reset
  // can be seen in each.
  h->SetHatchName(u"ANSI31");
  h->SetHatchScaleFactor(3.0);
  h->SetHatchFillMode(2);
  const auto p = PathVtx(1, 1, 0);
  h->AddPathVertex(&p, nullptr);
  ASSERT_EQ(h->SetIsAssociative(1), 0u);
  double scale = 0;
  // The outputs start at 9, so a getter that wrote nothing would not pass for a reset value of 0.
  uint32_t mode = 9, count = 9;
  h->GetHatchScaleFactor(&scale);
  h->GetHatchFillMode(&mode);
  h->GetPathVertexCount(&count);
  EXPECT_EQ(h->IsSolidFill(), 0u);
  EXPECT_EQ(scale, 1.0);
  EXPECT_EQ(mode, 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(h->IsAssociative(), 0u);
  h->SetModified(0);
  EXPECT_EQ(h->SetIsAssociative(1), 0u);  // no change: nothing reset, not marked
  // 1 means "not modified", which shows that the repeated call ended before it changed or marked
  // anything.
  EXPECT_EQ(h->CheckModified(), 1);
}

TEST_F(VectorKindsTest, DetachedKindObjectsAnswerNoData) {
  auto v = AddVector(set.get(), VVK_SPLINE, {});
  auto s = As<IVelumoVectorSpline>(v.get(), IID_IVelumoVectorSpline);
  // The references v and s keep the object alive, but its record has left the set. Reading and
  // writing then both answer 2.
  ASSERT_EQ(set->DeleteVectorByIndex(0), 0u);
  uint32_t degree = 0;
  EXPECT_EQ(s->GetDegree(&degree), 2u);
  EXPECT_EQ(s->SetIsClosed(1), 2u);
}

}  // namespace
}  // namespace VelumoLib
