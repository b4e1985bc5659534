#pragma once
// Hatch figures: the pattern of a registry drawn inside closed boundaries
// (polygons and circles, even-odd, so inner paths are holes) as strokes and
// dots handed to a drawing procedure, and the hit test of that area.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Trattex {

struct HatchPatternRecord;
struct HatchPatternLine;

// One boundary vertex: kind 0 is a polygon corner; kind 1 comes in pairs in
// a path of its own, a circle's centre then a point on its rim.
struct HatchFigurePt {
  std::uint32_t PathIndex;
  std::uint16_t Kind;
  std::uint16_t Inner;  // 1 for a hole of fill mode 6; holes follow from even-odd anyway
  double x, y;
};
static_assert(sizeof(HatchFigurePt) == 24 && offsetof(HatchFigurePt, x) == 8);

using HatchFigureGetPtProc = int (*)(unsigned index, HatchFigurePt* out, void* user);

inline constexpr std::uint32_t kHatchFigStroke = 2;
inline constexpr std::uint32_t kHatchFigFlagPoint = 1;

// Read by callers in 32-bit words: user at word 2, kind at 5, first point at
// 6-9, second point at 10-13, flags at 16.
struct HatchFigDrawProcParms {
  std::uint32_t Size = sizeof(HatchFigDrawProcParms);
  std::uint32_t Reserved1 = 0;
  std::uintptr_t User = 0;
  std::uint32_t Reserved4 = 0;
  std::uint32_t Kind = kHatchFigStroke;
  double X1 = 0, Y1 = 0;
  double X2 = 0, Y2 = 0;
  std::uint32_t Reserved14 = 0, Reserved15 = 0;
  std::uint32_t Flags = 0;  // bit 0: a dot at the first point
  std::uint32_t Reserved17 = 0;
};
static_assert(offsetof(HatchFigDrawProcParms, User) == 2 * 4 &&
              offsetof(HatchFigDrawProcParms, Kind) == 5 * 4 &&
              offsetof(HatchFigDrawProcParms, X1) == 6 * 4 &&
              offsetof(HatchFigDrawProcParms, X2) == 10 * 4 &&
              offsetof(HatchFigDrawProcParms, Flags) == 16 * 4);

using HatchFigDrawProc = int (*)(const HatchFigDrawProcParms* p);

// A linear map (x, y) -> (xx x + xy y, yx x + yy y).
struct HatchFrame {
  double xx = 1, xy = 0, yx = 0, yy = 1;
  bool IsIdentity() const { return xx == 1 && xy == 0 && yx == 0 && yy == 1; }
};

// The map scaled to keep areas (determinant +-1): only its turn, mirror and
// shear are left. Identity for a singular or non-finite map.
HatchFrame UnitAreaHatchFrame(const HatchFrame& m);
// The inverse map; false for a singular or non-finite one.
bool InvertHatchFrame(const HatchFrame& m, HatchFrame* out);
// `outer` after `inner`.
HatchFrame ComposeHatchFrames(const HatchFrame& outer, const HatchFrame& inner);

struct HatchFigureParms {
  std::uint32_t Size = sizeof(HatchFigureParms);
  std::uint32_t Pattern = 0;  // registry id
  std::uint32_t PathCount = 0;
  std::uint32_t VertexCount = 0;
  std::uint32_t Reserved0 = 0;
  HatchFigureGetPtProc GetPt = nullptr;
  void* GetPtUser = nullptr;
  HatchFigDrawProc Draw = nullptr;
  void* DrawUser = nullptr;
  std::uint32_t FillMode = 0;
  std::uint32_t Reserved1[4] = {};
  double Scale = 1.0;
  double Angle = 0.0;  // radians, added to each pattern line's own angle
  double MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
  double Reserved2 = 0;
  // Drawing units per device pixel: solid fills are drawn one scan line per
  // pixel, and a pattern that would ink its area about as a fill does
  // (IsHatchPatternTooDense, marks at least a pixel long) is filled as a
  // solid. 0: the pattern's strokes, however dense.
  double DeviceScaleX = 1.0, DeviceScaleY = 1.0;
  // The pattern's frame: the map from the frame where the pattern is placed
  // (scale, and the angle counter-clockwise there) to the boundary's
  // coordinates. Identity: the boundary's own frame.
  HatchFrame Frame;
};

// Boundaries read through the vertex procedure.
struct HatchBoundary {
  struct Segment {
    double x1, y1, x2, y2;
  };
  struct Circle {
    double cx, cy, r;
  };
  std::vector<Segment> segments;
  std::vector<Circle> circles;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool Empty() const { return segments.empty() && circles.empty(); }
};

// A family of parallel lines: line k passes through origin + k * step and
// runs along u; its dash sequence starts at that point.
struct HatchLineFamily {
  double ox, oy;
  double ux, uy;
  double stepX, stepY;
  double spacing;  // distance between neighbouring lines
  std::vector<double> dashes;
  double angle = 0;  // of u, degrees
};

// A pattern line as a hatch places it: turned by `angle` (radians) and
// scaled by |scale| (1 for 0 or a value that is not finite), in drawing
// units.
HatchLineFamily PlaceHatchLine(const HatchPatternLine& line, double scale, double angle);
// A placed family carried by a non-singular linear map: its lines, steps
// and dashes are the images of the family's.
HatchLineFamily MapHatchLine(const HatchLineFamily& family, const HatchFrame& m);

// Vertex counts above this are refused.
inline constexpr std::uint32_t kMaxHatchFigureVertices = 1u << 22;
// Strokes handed to the drawing procedure for one figure, at most.
inline constexpr std::size_t kMaxHatchFigureStrokes = 2'000'000;
// Lines of one pattern family across the figure, at most: a denser family
// is left out.
inline constexpr double kMaxHatchFamilyLines = 200000;
// Pattern lines closer than this many device pixels fill the area instead:
// drawn, they would only paint it grey or in moiré.
inline constexpr double kMinHatchLinePixels = 2.0;
// Families that together would ink this share of the area fill it instead.
inline constexpr double kSolidHatchInk = 0.75;

// The lines k = lo .. hi of a family that may cross the box, as a figure
// over it takes them; none (lo > hi) when the lines have no step across
// them. A figure leaves out a family of kMaxHatchFamilyLines lines or more.
struct HatchFamilyLines {
  double lo = 0, hi = -1;
};
HatchFamilyLines HatchFamilyLinesOver(const HatchLineFamily& family, double minX, double minY,
                                      double maxX, double maxY);
// Whether a figure draws the dashes of a run of a line `length` long: not
// with more than kMaxHatchFigureStrokes dash sequences along it.
bool HatchDashesFit(const HatchLineFamily& family, double length);
// Whether a figure inside the box draws every line of the family and every
// dash of those lines (a line's run is at most the box's extent along it).
bool IsHatchFamilyDrawnWhole(const HatchLineFamily& family, double minX, double minY, double maxX,
                             double maxY);

// The share of the area one family inks, drawn a pixel of `pixel` drawing
// units wide: a pixel over the spacing of its lines, times the share of
// its dash sequence that is ink, each mark at least `mark` long (a dot
// `mark` long).
double HatchFamilyInk(const HatchLineFamily& family, double pixel, double mark);
// Whether the pattern, placed at `scale` and `angle` and carried by
// `frame`, would paint its area about as a fill does: one family inks more
// than one pixel in kMinHatchLinePixels, or all of them together (crossing
// at random) kSolidHatchInk of it. `mark` is the shortest mark drawn: a
// pixel on a screen, 0 for strokes kept at their length.
bool IsHatchPatternTooDense(const HatchPatternRecord& pattern, double scale, double angle,
                            const HatchFrame& frame, double pixel, double mark);

// 0, 10 for a bad request, or the vertex procedure's error.
int ReadHatchBoundary(const HatchFigureParms& p, HatchBoundary& out);
// Even-odd inside test.
bool IsInsideHatchBoundary(const HatchBoundary& b, double x, double y);
// Distance from the point to the nearest boundary edge.
double DistanceToHatchBoundary(const HatchBoundary& b, double x, double y);
// Strokes of the pattern inside the boundary; 0, 10 for a singular or
// non-finite frame, or the drawing procedure's first error.
int GenerateHatchStrokes(const HatchPatternRecord& pattern, const HatchBoundary& b,
                         const HatchFigureParms& p);
// 0 hit (inside the area, or within tolerance of its boundary), 1 miss, 10
// bad request.
int HitTestHatchBoundary(const HatchFigureParms& p, double tolerance, double x, double y);

}  // namespace Trattex
