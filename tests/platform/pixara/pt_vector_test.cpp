/*
 * Checks the in-memory point vector through its numeric answers, where 0 means success and other
 * numbers report a refusal. The first test works on the flags of a new vector. The second adds,
 * reads, replaces, deletes and resizes points on one object, so its expected counts depend on the
 * calls before them.
 */
#include "platform/pixara/pt_vector.h"

#include <gtest/gtest.h>

#include "platform/fondix/std_ref.h"

namespace Pixara {
namespace {

using Kartex::T_POINT3D;

TEST(PtVector, FlagsAnswerZeroWhenSet) {
  auto v = Fondix::StdRef<CGfxPtVector3>::Adopt(new CGfxPtVector3());
  unsigned flags = 9, count = 9;
  // CheckFlag answers 0 for a set flag and 1 for a clear one, so its result must not be read as a
  // boolean.
  EXPECT_EQ(v->CheckFlag(kPtFlagClosed), 1);
  EXPECT_EQ(v->GetFlags(&flags), 0);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(v->GetPtCount(&count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(v->SetFlag(kPtFlagClosed, 5), 0);
  EXPECT_EQ(v->CheckFlag(kPtFlagClosed), 0);
  EXPECT_EQ(v->CheckFlag(2), 1);
  EXPECT_EQ(v->SetFlag(2, 1), 21);
  EXPECT_EQ(v->SetFlags(0), 0);
  EXPECT_FALSE(v->IsClosed());
}

TEST(PtVector, PointSlots) {
  auto v = Fondix::StdRef<CGfxPtVector3>::Adopt(new CGfxPtVector3());
  const T_POINT3D a{1, 2, 3}, b{4, 5, 6};
  ASSERT_EQ(v->AddPoint(&a), 0);
  ASSERT_EQ(v->AddPoint(&b), 0);
  T_POINT3D out{};
  EXPECT_EQ(v->GetPoint(1, &out), 0);
  EXPECT_EQ(out.y, 5);
  EXPECT_EQ(v->GetPoint(2, &out), 2);  // out of range, out untouched
  EXPECT_EQ(out.y, 5);
  EXPECT_EQ(v->SetPoint(0, &b), 0);
  EXPECT_EQ(v->SetPoint(2, &b), 2);
  const T_POINT3D* ptr = nullptr;
  EXPECT_EQ(v->GetPointPtr(0, &ptr), 0);
  EXPECT_EQ(ptr->x, 4);
  EXPECT_EQ(v->DeletePoint(0), 0);
  EXPECT_EQ(v->DeletePoint(5), 2);
  EXPECT_EQ(v->SetPtCount(3), 0);
  unsigned count = 0;
  v->GetPtCount(&count);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(v->Points()[2].z, 0.0);  // grown with zero points
  EXPECT_EQ(v->AddPoint(nullptr), 10);
  EXPECT_EQ(v->BeginPoints(), 0);
  EXPECT_TRUE(v->Points().empty());
}

}  // namespace
}  // namespace Pixara
