/*
 * Checks a dense matrix class: solving linear systems, reporting failures, sharing storage between
 * copies, resizing and choosing pivots. Most cases sit in tables of nested vectors that are turned
 * into matrices and run in a loop, with a trace naming the failing row. The solver tests use a
 * fixture that installs a report callback, so they can also prove whether a message was raised.
 * Expected results come from multiplying a known solution back or from values worked out by hand.
 */
#include "velumolib/rectification/matrix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velumolib/report.h"

namespace {

using VelumoLib::MtxLib::TColVec;
using VelumoLib::MtxLib::TGenMtx;
using Rows = std::vector<std::vector<double>>;

// The first row fixes the column count, so no later row may be longer; a shorter one leaves zeros
// at its end. No rows give a 0 x 0 matrix.
TGenMtx Make(const Rows& rows) {
  TGenMtx m(static_cast<uint32_t>(rows.size()),
            rows.empty() ? 0 : static_cast<uint32_t>(rows[0].size()));
  for (uint32_t r = 0; r < rows.size(); ++r)
    for (uint32_t c = 0; c < rows[r].size(); ++c) m(r, c) = rows[r][c];
  return m;
}

// Sums straight into p, which works because a new matrix starts at zero. The caller must see that
// a has as many columns as b has rows.
TGenMtx Product(const TGenMtx& a, const TGenMtx& b) {
  TGenMtx p(a.GetRows(), b.GetCols());
  for (uint32_t i = 0; i < a.GetRows(); ++i)
    for (uint32_t j = 0; j < b.GetCols(); ++j)
      for (uint32_t k = 0; k < a.GetCols(); ++k) p(i, j) += a(i, k) * b(k, j);
  return p;
}

// The size checks come first so that the loops index both matrices within range. A failed ASSERT
// leaves only this helper; the calling test carries on. A tolerance of 0 demands equal values.
void ExpectEqual(const TGenMtx& actual, const TGenMtx& expected, double tolerance) {
  ASSERT_EQ(actual.GetRows(), expected.GetRows());
  ASSERT_EQ(actual.GetCols(), expected.GetCols());
  for (uint32_t r = 0; r < actual.GetRows(); ++r)
    for (uint32_t c = 0; c < actual.GetCols(); ++c)
      EXPECT_NEAR(actual(r, c), expected(r, c), tolerance) << "element " << r << "," << c;
}

// Records what the library would have shown in a message box.
class MatrixReports : public testing::Test {
 protected:
  void SetUp() override { VelumoLib::SetReportProc(&Record, &reports_); }
  // The callback holds a pointer into this fixture object, which is destroyed after the test, so
  // it must be unregistered here.
  void TearDown() override { VelumoLib::SetReportProc(nullptr, nullptr); }

  // Static because the callback carries no object; the vector arrives through user. Title and text
  // are copied, since a view owns nothing, and joined as "title|text".
  static void Record(std::u16string_view title, std::u16string_view text, void* user) {
    static_cast<std::vector<std::u16string>*>(user)->push_back(std::u16string(title) + u"|" +
                                                               std::u16string(text));
  }

  std::vector<std::u16string> reports_;
};

struct SolveCase {
  const char* name;
  Rows a;
  Rows x;  // the solution; b is built as a x
};

// In the case that pivots at every step, 7 is first swapped up over 1e-3. Elimination then leaves
// about 0.43 and 2.0 in the second column, so the rows swap again.
const SolveCase kSolveCases[] = {
    {"diagonal", {{2, 0}, {0, 4}}, {{1}, {2}}},
    {"rows swapped by pivoting", {{0, 1}, {1, 0}}, {{3}, {-5}}},
    {"full 3x3", {{4, -2, 1}, {-2, 4, -2}, {1, -2, 4}}, {{1}, {2}, {3}}},
    {"needs pivoting at every step", {{1e-3, 2, 3}, {4, 5, 6}, {7, 8, 10}}, {{1}, {-1}, {2}}},
    {"two right-hand sides", {{3, 1}, {1, 2}}, {{1, 4}, {-2, 0.5}}},
    {"one by one", {{-8}}, {{0.25}}},
};

TEST_F(MatrixReports, SolvesKnownSystemsWithoutAMessage) {
  for (const SolveCase& c : kSolveCases) {
    SCOPED_TRACE(c.name);
    const TGenMtx a = Make(c.a);
    const TGenMtx expected = Make(c.x);
    const TGenMtx b = Product(a, expected);
    auto x = a.Solve(b);
    ASSERT_NE(x, nullptr);
    ExpectEqual(*x, expected, 1e-12);
  }
  EXPECT_TRUE(reports_.empty());
}

TEST_F(MatrixReports, NearlySingularSystemsAreSolvedWithoutAMessage) {
  // Only an exactly zero pivot is singular; the caller judges the rest.
  const TGenMtx a = Make({{1, 1}, {1, 1 + 1e-10}});
  // The right side holds the row sums, so the exact solution is (1, 1).
  auto x = a.Solve(Make({{2}, {2 + 1e-10}}));
  ASSERT_NE(x, nullptr);
  // Elimination leaves a second pivot near 1e-10, which magnifies rounding of about 1e-16 to about
  // 1e-6; hence the loose tolerance.
  ExpectEqual(*x, Make({{1}, {1}}), 1e-5);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(MatrixReports, SolvingAgainstTheIdentityGivesTheInverse) {
  const TGenMtx a = Make({{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}});
  const TGenMtx identity = Make({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  // Each identity column acts as its own right-hand side, so column j of the answer is column j of
  // the inverse.
  auto inverse = a.Solve(identity);
  ASSERT_NE(inverse, nullptr);
  // The inverse of this matrix is known in closed form: (1/4) [[3,2,1],[2,4,2],[1,2,3]].
  ExpectEqual(*inverse, Make({{0.75, 0.5, 0.25}, {0.5, 1, 0.5}, {0.25, 0.5, 0.75}}), 1e-15);
  ExpectEqual(Product(a, *inverse), identity, 1e-15);
}

TEST_F(MatrixReports, SolveChangesNeitherOperand) {
  // The zero in the corner forces a row swap, which would show if the solver worked on shared
  // storage.
  const TGenMtx a = Make({{0, 1}, {1, 0}});
  const TGenMtx b = Make({{7}, {9}});
  const TGenMtx aCopy = a;  // shares storage: a pivot must not reach it
  ASSERT_NE(a.Solve(b), nullptr);
  ExpectEqual(a, Make({{0, 1}, {1, 0}}), 0);
  ExpectEqual(aCopy, Make({{0, 1}, {1, 0}}), 0);
  ExpectEqual(b, Make({{7}, {9}}), 0);
}

struct FailCase {
  const char* name;
  Rows a;
  Rows b;
  std::u16string message;
};

// Singular cases must reach an exactly zero pivot. For the dependent rows, {1, 2} minus 0.5 times
// {2, 4} is {0, 0} without rounding.
const FailCase kFailCases[] = {
    {"zero column",
     {{1, 0, 2}, {3, 0, 4}, {5, 0, 6}},
     {{1}, {2}, {3}},
     u"TGenMtx::Solve(): Singular matrix!"},
    {"all zero",
     {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
     {{1}, {2}, {3}},
     u"TGenMtx::Solve(): Singular matrix!"},
    {"dependent rows", {{1, 2}, {2, 4}}, {{1}, {2}}, u"TGenMtx::Solve(): Singular matrix!"},
    {"not square", {{1, 2, 3}, {4, 5, 6}}, {{1}, {2}}, u"TGenMtx::Solve():Inconsistent matrices!"},
    {"right side too short",
     {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
     {{1}, {2}},
     u"TGenMtx::Solve():Inconsistent matrices!"},
};

TEST_F(MatrixReports, FailuresAreReportedOnceAndAnswerNull) {
  for (const FailCase& c : kFailCases) {
    SCOPED_TRACE(c.name);
    // Messages pile up across the loop, so without this the count of one would fail from the
    // second case on.
    reports_.clear();
    EXPECT_EQ(Make(c.a).Solve(Make(c.b)), nullptr);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_TRUE(reports_[0] == std::u16string(VelumoLib::kReportDefaultTitle) + u"|" + c.message);
  }
}

TEST_F(MatrixReports, TrySolveAnswersLikeSolveWithoutAMessage) {
  for (const SolveCase& c : kSolveCases) {
    SCOPED_TRACE(c.name);
    const TGenMtx a = Make(c.a);
    const TGenMtx b = Product(a, Make(c.x));
    auto tried = a.TrySolve(b);
    auto solved = a.Solve(b);
    ASSERT_NE(tried, nullptr);
    ASSERT_NE(solved, nullptr);
    ExpectEqual(*tried, *solved, 0);
  }
  for (const FailCase& c : kFailCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Make(c.a).TrySolve(Make(c.b)), nullptr);
  }
  // Nothing clears the list in this test, so one check covers both loops.
  EXPECT_TRUE(reports_.empty());
}

TEST(Matrix, NewMatrixIsZero) {
  const TGenMtx m(2, 3);
  ExpectEqual(m, Make({{0, 0, 0}, {0, 0, 0}}), 0);
  const TColVec v(4);
  EXPECT_EQ(v.GetRows(), 4u);
  EXPECT_EQ(v.GetCols(), 1u);
}

TEST(Matrix, CopiesShareUntilOneIsWritten) {
  TGenMtx original = Make({{1, 2}, {3, 4}});
  TGenMtx copy = original;
  EXPECT_EQ(original.GetShareCount(), 2);
  // as_const selects the const access, which leaves the storage shared; the write below goes
  // through the non-const one and detaches.
  EXPECT_EQ(std::as_const(copy)(1, 0), 3.0);
  EXPECT_EQ(copy.GetShareCount(), 2) << "reading does not detach";

  copy(1, 0) = 30;
  EXPECT_EQ(original.GetShareCount(), 1);
  EXPECT_EQ(copy.GetShareCount(), 1);
  ExpectEqual(original, Make({{1, 2}, {3, 4}}), 0);
  ExpectEqual(copy, Make({{1, 2}, {30, 4}}), 0);
}

TEST(Matrix, AssignmentSharesAndReleases) {
  TGenMtx a = Make({{1}});
  TGenMtx b = Make({{2}});
  const TGenMtx keep = b;
  b = a;
  EXPECT_EQ(a.GetShareCount(), 2);
  // b has let go of its old storage, leaving keep as the sole holder.
  EXPECT_EQ(keep.GetShareCount(), 1);
  const TGenMtx& alias = b;
  b = alias;  // self-assignment keeps the storage
  EXPECT_EQ(std::as_const(b)(0, 0), 1.0);
}

TEST(Matrix, ResizeKeepsOverlapAndZeroFillsTheRest) {
  TGenMtx m = Make({{1, 2}, {3, 4}});
  m.Resize(3, 3);
  ExpectEqual(m, Make({{1, 2, 0}, {3, 4, 0}, {0, 0, 0}}), 0);
  m.Resize(3, 3);
  ExpectEqual(m, Make({{1, 2, 0}, {3, 4, 0}, {0, 0, 0}}), 0);
  m.Resize(1, 2);
  ExpectEqual(m, Make({{1, 2}}), 0);
}

TEST(Matrix, ResizeOfACopyLeavesTheOriginal) {
  const TGenMtx original = Make({{1, 2}, {3, 4}});
  TGenMtx copy = original;
  copy.Resize(1, 1);
  ExpectEqual(original, Make({{1, 2}, {3, 4}}), 0);
  ExpectEqual(copy, Make({{1}}), 0);
}

struct PivotCase {
  const char* name;
  Rows m;
  // Both the column searched and the first row considered.
  uint32_t k;
  // The row swapped with k, 0 for no swap, or -1 if no candidate is non-zero. A swapped row lies
  // below k, so it is at least 1 and never reads as 0.
  int answer;
  Rows after;
};

// With k = 1 in the fourth case, the 9 in row 0 is ignored and -2 beats 1 by magnitude, so row 2
// moves up and the answer is 2.
const PivotCase kPivotCases[] = {
    {"row k already largest", {{5, 1}, {-2, 7}}, 0, 0, {{5, 1}, {-2, 7}}},
    {"largest below is swapped up", {{1, 1}, {-4, 2}, {3, 3}}, 0, 1, {{-4, 2}, {1, 1}, {3, 3}}},
    {"first of equal magnitudes wins", {{1, 0}, {-3, 1}, {3, 2}}, 0, 1, {{-3, 1}, {1, 0}, {3, 2}}},
    {"only rows from k down count", {{9, 9}, {0, 1}, {0, -2}}, 1, 2, {{9, 9}, {0, -2}, {0, 1}}},
    {"no non-zero value", {{1, 0}, {2, 0}}, 1, -1, {{1, 0}, {2, 0}}},
};

TEST(Matrix, PivotRow) {
  for (const PivotCase& c : kPivotCases) {
    SCOPED_TRACE(c.name);
    TGenMtx m = Make(c.m);
    EXPECT_EQ(m.PivotRow(c.k), c.answer);
    ExpectEqual(m, Make(c.after), 0);
  }
}

}  // namespace
