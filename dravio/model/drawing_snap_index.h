#pragma once
// Where the snap search looks: a grid over a conservative snap envelope of
// every entity (every point any mode can give lies inside it), the lines of
// the segments an intersection snap may extend (lines, and the end sides of
// polylines: their crossings can lie anywhere along those lines), and the
// entities changed since the grid was built, with their envelopes taken
// again. Candidates come back as list positions in list order, so trying
// them gives the results of a walk over every entity.
#include <cstdint>
#include <span>
#include <vector>

#include "dravio/model/drawing_pick_index.h"
#include "dravio/model/entity_data.h"

namespace Dravio {

class CDrawingSnapIndex {
 public:
  // Where one entity's snap points can be.
  struct Shape {
    bool bounded = false;  // false: tried by every search
    T_POINT2D lo{}, hi{};
    // Lines of its extendable segments as unit normal and offset.
    unsigned lines = 0;
    double normalX[2]{}, normalY[2]{}, offset[2]{};
    // Adds the line of segment ab; a zero-length one has none.
    void AddLine(const T_POINT2D& a, const T_POINT2D& b);
    bool Near(const T_POINT2D& lo, const T_POINT2D& hi, const T_POINT2D& cursor, double reach,
              bool extensions) const;
  };
  // An entity changed since the build; its shape is taken when needed.
  struct Changed {
    CADEntityRuntimeID_Dummy* id;
    bool known;
    Shape shape;
  };

  // The index answers for the drawing at this change stamp.
  bool IsCurrent(uint64_t stamp) const { return built_ && stamp_ == stamp; }
  void Invalidate() { built_ = false; }
  // Whether there is a build to follow changes for.
  bool Built() const { return built_; }

  void BeginBuild(unsigned count);
  // Position pos (increasing) has this shape.
  void Add(unsigned pos, const Shape& shape);
  void EndBuild(uint64_t stamp);

  // An entity changed. stampMoved: the drawing's stamp has just moved from
  // stamp - 1 to stamp for this change alone; shape: its shape may differ.
  // Too many changes since the build, or a stamp move the index did not
  // follow, call for a new build.
  void EntityChanged(CADEntityRuntimeID_Dummy* id, bool stampMoved, uint64_t stamp, bool shape);
  std::span<Changed> ChangedEntities() { return changed_; }

  // Positions whose envelope meets the box around the cursor, those always
  // tried, the extra ones given, and with extensions those whose extendable
  // segment's line passes within reach of the cursor: ascending, once each.
  void Query(const T_POINT2D& cursor, double reach, bool extensions,
             std::span<const unsigned> extra, std::vector<unsigned>& out) const;

 private:
  // Changed entities kept before a new build pays off.
  static constexpr size_t kMaxChanged = 2048;

  CDrawingPickIndex grid_;
  std::vector<double> normalX_, normalY_, offset_;
  std::vector<unsigned> extendablePos_;
  std::vector<Changed> changed_;
  uint64_t stamp_ = 0;
  bool built_ = false;
};

}  // namespace Dravio
