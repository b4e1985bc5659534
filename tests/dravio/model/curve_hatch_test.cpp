// Polylines and circles give hatch boundaries; arcs do not.
#include "curve_fixture.h"
#include "dravio/model/entity_hatch_intf.h"

namespace Dravio::testing {
namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;

// Stands in for a hatch so that the tests can see which vertices a curve sends. Both casts return
// the ICADEntityHatch view of the object, so code that reaches the hatch through either of them
// ends up at the mocked methods.
class MockHatch : public ICADEntityImp, public virtual ICADEntityHatch {
 public:
  MockHatch() : ICADEntityImp(nullptr, nullptr) {}
  IStdInterface* CastToTopInterface() override { return static_cast<ICADEntityHatch*>(this); }
  ICADEntity* CastToRealEntity() override { return static_cast<ICADEntityHatch*>(this); }
  unsigned GetPtCount() override { return 0; }

  MOCK_METHOD(int, Clear, (), (override));
  MOCK_METHOD(int, IsAssociative, (), (override));
  MOCK_METHOD(int, SetIsAssociative, (int), (override));
  MOCK_METHOD(int, IsSolidFill, (), (override));
  MOCK_METHOD(int, SetSolidFill, (), (override));
  MOCK_METHOD(int, GetHatchName, (char16_t*, unsigned*), (override));
  MOCK_METHOD(int, SetHatchName, (const char16_t*), (override));
  MOCK_METHOD(int, GetHatchAngle, (double*), (override));
  MOCK_METHOD(int, SetHatchAngle, (double), (override));
  MOCK_METHOD(int, GetHatchScaleFactor, (double*), (override));
  MOCK_METHOD(int, SetHatchScaleFactor, (double), (override));
  MOCK_METHOD(int, GetHatchFillMode, (unsigned*), (override));
  MOCK_METHOD(int, SetHatchFillMode, (unsigned), (override));
  MOCK_METHOD(int, GetPathCount, (unsigned*), (override));
  MOCK_METHOD(int, GetPathVertexCount, (unsigned*), (override));
  MOCK_METHOD(int, GetPathVertex, (unsigned, CADEntityHatchPathVertex*), (override));
  MOCK_METHOD(int, AddPathVertex, (const CADEntityHatchPathVertex*, unsigned*), (override));
  MOCK_METHOD(int, GetPathEntityCount, (unsigned*), (override));
  MOCK_METHOD(int, GetPathEntity, (unsigned, ICADEntity**), (override));
  MOCK_METHOD(int, AddPathEntity, (ICADEntity*, int, unsigned*), (override));
  MOCK_METHOD(int, MakeNonAssociative, (), (override));
};

// Gives each test a hatch that claims to hold three paths already. Paths count from 0, so a new
// boundary must be written as path 3, which is the PathIndex the tests expect. NiceMock keeps
// calls without an expectation from raising warnings.
class CurveHatchTest : public CurveTest {
 protected:
  void SetUp() override {
    CurveTest::SetUp();
    hatch = Fondix::StdRef<NiceMock<MockHatch>>::Adopt(new NiceMock<MockHatch>);
    ON_CALL(*hatch, GetPathCount(_)).WillByDefault(DoAll(SetArgPointee<0>(3u), Return(0)));
    ON_CALL(*hatch, AddPathVertex(_, _))
        .WillByDefault(Invoke([this](const CADEntityHatchPathVertex* v, unsigned*) {
          // The vertex is stored by value, so it can be checked after the call whatever becomes of
          // the caller's record.
          added.push_back(*v);
          return 0;
        }));
  }

  Pts AddedPoints() const {
    Pts pts;
    for (const CADEntityHatchPathVertex& v : added) pts.push_back(v.Pt);
    return pts;
  }

  Fondix::StdRef<NiceMock<MockHatch>> hatch;
  std::vector<CADEntityHatchPathVertex> added;
};

TEST_F(CurveHatchTest, ClosedPolylineRepeatsItsFirstVertex) {
  const Pts triangle = {{0, 0}, {4, 0}, {0, 3}};
  EntityRef e = Poly(triangle, true);
  EXPECT_EQ(e->AddBoundaryToHatch(hatch.get()), 0);
  EXPECT_THAT(AddedPoints(), PointsAre({{0, 0}, {4, 0}, {0, 3}, {0, 0}}));
  for (const CADEntityHatchPathVertex& v : added) {
    EXPECT_EQ(v.Kind, 0);
    EXPECT_EQ(v.PathIndex, 3u);
  }
  // Both polylines write to the same hatch, so the four vertices of the closed one must go before
  // the open one is checked.
  added.clear();
  EntityRef open = Poly(triangle);
  EXPECT_EQ(open->AddBoundaryToHatch(hatch.get()), 0);
  EXPECT_THAT(AddedPoints(), PointsAre(triangle));
}

TEST_F(CurveHatchTest, PolylineRefusals) {
  EntityRef single = Poly({{1, 1}});
  EXPECT_EQ(single->AddBoundaryToHatch(hatch.get()), 1);
  // The same one-point polyline gives 10 here and 1 above, so a null hatch is reported ahead of
  // too few points.
  EXPECT_EQ(single->AddBoundaryToHatch(nullptr), 10);
  EntityRef e = Poly({{0, 0}, {4, 0}, {0, 3}});
  // Takes the place of the recording default. The first vertex is accepted and the second fails
  // with 30; a third call would break the expectation, so the polyline must stop at the first
  // error and hand its code back.
  EXPECT_CALL(*hatch, AddPathVertex(_, _)).WillOnce(Return(0)).WillOnce(Return(30));
  EXPECT_EQ(e->AddBoundaryToHatch(hatch.get()), 30);
}

TEST_F(CurveHatchTest, CircleIsOneCirclePath) {
  EntityRef c = Kind(CAD_ENTITY_CIRCLE, {{1, 2}, {4, 2}});
  EXPECT_EQ(c->AddBoundaryToHatch(hatch.get()), 0);
  // The circle sends its two defining points unchanged and does not repeat the first, unlike a
  // closed polyline. Kind 1 tells these vertices from the Kind 0 of polylines.
  EXPECT_THAT(AddedPoints(), PointsAre({{1, 2}, {4, 2}}));
  for (const CADEntityHatchPathVertex& v : added) {
    EXPECT_EQ(v.Kind, 1);
    EXPECT_EQ(v.PathIndex, 3u);
    EXPECT_EQ(v.Size, 28u);
  }
  EXPECT_EQ(c->AddBoundaryToHatch(nullptr), 10);
}

TEST_F(CurveHatchTest, ArcIsNoBoundary) {
  EntityRef a = New(CAD_ENTITY_ARC);
  // Must be set before the call under test; a single vertex sent ahead of the refusal would then
  // fail the test.
  EXPECT_CALL(*hatch, AddPathVertex(_, _)).Times(0);
  EXPECT_EQ(a->AddBoundaryToHatch(hatch.get()), 1);
}

}  // namespace
}  // namespace Dravio::testing
