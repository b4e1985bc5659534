// Lines and the closed shapes give their outlines to hatches as paths.
#include <gtest/gtest.h>

#include "dravio/model/entity_hatch_intf.h"
#include "drawing_fixture.h"

namespace Dravio::testing {
namespace {

// Records the vertices it is given; path indices grow with each new path.
class RecordingHatch : public ICADEntityImp, public virtual ICADEntityHatch {
 public:
  RecordingHatch() : ICADEntityImp(nullptr, nullptr) {}
  // Both casts go through the hatch interface, which picks one definite base where the class
  // inherits from two sides.
  IStdInterface* CastToTopInterface() override { return static_cast<ICADEntityHatch*>(this); }
  ICADEntity* CastToRealEntity() override { return static_cast<ICADEntityHatch*>(this); }
  unsigned GetPtCount() override { return 0; }

  // The stubs answer 21, so an outline that relied on anything but the path count, the vertex
  // count or AddPathVertex would be met with a refusal.
  int Clear() override { return 21; }
  int IsAssociative() override { return 1; }
  int SetIsAssociative(int) override { return 21; }
  int IsSolidFill() override { return 0; }
  int SetSolidFill() override { return 21; }
  int GetHatchName(char16_t*, unsigned*) override { return 21; }
  int SetHatchName(const char16_t*) override { return 21; }
  int GetHatchAngle(double*) override { return 21; }
  int SetHatchAngle(double) override { return 21; }
  int GetHatchScaleFactor(double*) override { return 21; }
  int SetHatchScaleFactor(double) override { return 21; }
  int GetHatchFillMode(unsigned*) override { return 21; }
  int SetHatchFillMode(unsigned) override { return 21; }
  // Indices only grow, so the last vertex has the highest one, and one more is the next free path.
  // After a line on path 0 the answer is 1.
  int GetPathCount(unsigned* out) override {
    *out = vertices.empty() ? 0 : vertices.back().PathIndex + 1;
    return 0;
  }
  int GetPathVertexCount(unsigned* out) override {
    *out = static_cast<unsigned>(vertices.size());
    return 0;
  }
  int GetPathVertex(unsigned, CADEntityHatchPathVertex*) override { return 21; }
  int AddPathVertex(const CADEntityHatchPathVertex* v, unsigned*) override {
    if (!v || v->Size != 28) return 10;
    // A start value of 2 lets two vertices through and fails the third, before it is stored. The
    // default of -1 counts down away from 0, so nothing fails.
    if (failAfter-- == 0) return 30;
    vertices.push_back(*v);
    return 0;
  }
  int GetPathEntityCount(unsigned*) override { return 21; }
  int GetPathEntity(unsigned, ICADEntity**) override { return 21; }
  int AddPathEntity(ICADEntity*, int, unsigned*) override { return 21; }
  int MakeNonAssociative() override { return 21; }

  std::vector<CADEntityHatchPathVertex> vertices;
  int failAfter = -1;
};

TEST_F(DrawingTest, OutlinesBecomeHatchPaths) {
  auto hatch = Fondix::StdRef<RecordingHatch>::Adopt(new RecordingHatch);
  EntityRef line = New(CAD_ENTITY_LINE);
  EntityRef rect = New(CAD_ENTITY_RECT);
  // Only the rectangle gets points of its own; the line and the triangle keep those they were
  // created with.
  SetPoints(rect.get(), {{0, 0}, {4, 0}, {4, 2}, {0, 2}});
  EntityRef triangle = New(CAD_ENTITY_TRIANGLE);
  ASSERT_EQ(line->AddBoundaryToHatch(hatch.get()), 0);
  ASSERT_EQ(rect->AddBoundaryToHatch(hatch.get()), 0);
  ASSERT_EQ(triangle->AddBoundaryToHatch(hatch.get()), 0);
  // Two vertices from the line, four from the rectangle and three from the triangle. Vertices 2 to
  // 5 are the rectangle's, so number 4 is its third corner, (4, 2).
  ASSERT_EQ(hatch->vertices.size(), 9u);
  const unsigned paths[] = {0, 0, 1, 1, 1, 1, 2, 2, 2};
  for (unsigned i = 0; i < 9; ++i) {
    EXPECT_EQ(hatch->vertices[i].PathIndex, paths[i]) << i;
    EXPECT_EQ(hatch->vertices[i].Kind, 0) << i;
  }
  EXPECT_THAT(hatch->vertices[1].Pt, NearPoint(1, 1));
  EXPECT_THAT(hatch->vertices[4].Pt, NearPoint(4, 2));

  // Three different refusals: 21 from the endless line, 1 from a point, which has no outline, and
  // 10 for a missing hatch.
  EXPECT_EQ(New(CAD_ENTITY_XLINE)->AddBoundaryToHatch(hatch.get()), 21);
  EXPECT_EQ(New(CAD_ENTITY_POINT)->AddBoundaryToHatch(hatch.get()), 1);
  EXPECT_EQ(line->AddBoundaryToHatch(nullptr), 10);
}

TEST_F(DrawingTest, FirstFailingVertexStopsTheBoundary) {
  auto hatch = Fondix::StdRef<RecordingHatch>::Adopt(new RecordingHatch);
  hatch->failAfter = 2;
  EntityRef rect = New(CAD_ENTITY_RECT);
  EXPECT_EQ(rect->AddBoundaryToHatch(hatch.get()), 30);
  // The counter has passed 0 by now, so the hatch would accept a fourth vertex. A size of 2 thus
  // shows that the rectangle stopped at the failure and passed its code on.
  EXPECT_EQ(hatch->vertices.size(), 2u);
}

}  // namespace
}  // namespace Dravio::testing
