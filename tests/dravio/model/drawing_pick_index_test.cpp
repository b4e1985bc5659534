// The hit-test grid: every box that meets a query comes back, and a box
// lies in a few cells whatever the size of the boxes against the drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <vector>

#include "dravio/model/drawing_pick_index.h"

namespace Dravio::testing {
namespace {

struct TBox {
  double loX, loY, hiX, hiY;
};

struct TGridCase {
  const char* name;
  int boxes;
  double side;  // the boxes' side; the drawing is 1000 x 700
};

// GoogleTest finds this by argument-dependent look-up and prints a failing case by its name
// instead of its bytes.
void PrintTo(const TGridCase& c, std::ostream* os) {
  *os << c.name;
}

class PickIndexTest : public ::testing::TestWithParam<TGridCase> {};

// Compares the index with a plain pass over all boxes. The check runs one way: a box that meets
// the query must be found, while extra candidates are allowed.
TEST_P(PickIndexTest, QueriesFindEveryBoxMetAndBoxesLieInFewCells) {
  const TGridCase c = GetParam();
  std::mt19937 rng(7);
  // Lower corners stop one side short of the edge, so that whole boxes stay inside: side 30 gives
  // x from 0 to 970.
  std::uniform_real_distribution<double> x(0, 1000 - c.side), y(0, 700 - c.side);
  std::vector<TBox> boxes;
  CDrawingPickIndex index;
  index.BeginBuild(unsigned(c.boxes));
  for (int i = 0; i < c.boxes; ++i) {
    const double l = x(rng), b = y(rng);
    boxes.push_back({l, b, l + c.side, b + c.side});
    index.AddBox(unsigned(i), {l, b}, {l + c.side, b + c.side});
  }
  index.EndBuild(1);
  // An average of four cells a box, so 20000 boxes may take up to 80000 entries.
  EXPECT_LE(index.CellEntries(), 4u * boxes.size());

  // A single point, a region reaching past the drawing on three sides, and a small window.
  const TBox queries[] = {{500, 350, 500, 350}, {-10, -10, 480, 710}, {200, 100, 260, 130}};
  for (const TBox& q : queries) {
    std::vector<unsigned> found;
    index.Query({q.loX, q.loY}, {q.hiX, q.hiY}, found);
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
    // A box lying in several cells must still be reported once.
    EXPECT_EQ(std::adjacent_find(found.begin(), found.end()), found.end());
    for (unsigned i = 0; i < boxes.size(); ++i) {
      const TBox& b = boxes[i];
      // The comparisons include equality, so boxes that only touch the query count as met.
      const bool meets = b.loX <= q.hiX && b.hiX >= q.loX && b.loY <= q.hiY && b.hiY >= q.loY;
      if (meets) {
        EXPECT_TRUE(std::binary_search(found.begin(), found.end(), i)) << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Grids, PickIndexTest,
                         ::testing::Values(TGridCase{"SmallBoxes", 20000, 0.5},
                                           TGridCase{"LargeBoxes", 20000, 30},
                                           TGridCase{"FewLargeBoxes", 50, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Dravio::testing
