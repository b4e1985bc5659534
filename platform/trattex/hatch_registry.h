#pragma once
// Hatch patterns: the pattern record, the reader of pattern files and the
// registry that knows every pattern by category, name and id.
//
// Pattern file (UTF-8 text, one file per category):
//   ; comment
//   *NAME, description
//   angle, x-origin, y-origin, delta-x, delta-y [, dash, dash, ...]
// Angles in degrees; lengths in pattern units; a positive dash draws, a
// negative one skips, 0 is a dot. A pattern with no line is a solid fill.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fondix/guid.h"
#include "platform/fondix/std_interface.h"
#include "platform/trattex/hatch_figure.h"

namespace Trattex {

inline constexpr Fondix::Guid IID_IHatchRegistry{"{D054A1DF-27E9-42A7-AE62-C30427BB78BB}"};
inline constexpr Fondix::Guid IID_IHatchPatternIO{"{D13F2C04-F590-4C31-A56C-F44DB3C02C19}"};

inline constexpr std::uint32_t HatchID_Dummy = 0;
inline constexpr char16_t kSolidPatternName[] = u"SOLID";
// Patterns taken from one file at most.
inline constexpr std::size_t kMaxPatternsPerFile = 200;
inline constexpr std::size_t kMaxPatternLines = 64;
inline constexpr std::size_t kMaxDashes = 16;

struct HatchPatternLine {
  double angle = 0;  // degrees
  double originX = 0, originY = 0;
  double deltaX = 0, deltaY = 0;
  std::vector<double> dashes;
};

struct HatchPatternRecord {
  std::uint32_t Size = sizeof(HatchPatternRecord);
  char16_t CategoryName[64] = {};
  std::int32_t CategoryNumber = 0;
  std::u16string Name;
  std::u16string Description;
  std::vector<HatchPatternLine> Lines;  // empty: solid fill
  bool IsSolid() const { return Lines.empty(); }
};

using PatternArray = std::vector<std::unique_ptr<HatchPatternRecord>>;

class IHatchPatternIO : public virtual Fondix::IStdInterface {
 public:
  // Reads at most capacity patterns of a file into out, from its start.
  // 0 read, 1 file missing, 2 malformed (line number in ErrorLine()).
  virtual int ReadPatterns(const std::filesystem::path& path, int flags, std::size_t capacity,
                           PatternArray& out) = 0;
  virtual std::size_t ErrorLine() const = 0;
  // Writes the first count patterns in the format ReadPatterns reads; the
  // file is replaced only once the new one is complete. 0, 10 bad request,
  // 3 not written.
  virtual int WritePatterns(const std::filesystem::path& path, const PatternArray& patterns,
                            std::size_t count) = 0;
};

struct HatchCategoryInfo {
  std::int32_t number;
  std::u16string name;
};

class IHatchRegistry : public virtual Fondix::IStdInterface {
 public:
  virtual int AttachPatternIO(IHatchPatternIO* io) = 0;
  // Takes the record; id gets the pattern's id (ids start at 1 and are never
  // reused within a registry). A name already known in any category
  // answers 2 and keeps the first.
  virtual int RegisterPattern(IHatchPatternIO* io, std::unique_ptr<HatchPatternRecord> record,
                              std::uint32_t* id) = 0;
  virtual int Shutdown() = 0;
  // Case-insensitive; "SOLID" always exists. 0 and the id, or 1.
  virtual int FindPatternByName(std::u16string_view name, std::uint32_t* id) const = 0;
  // Null for an unknown id.
  virtual const HatchPatternRecord* GetPatternInfo(std::uint32_t id) const = 0;
  virtual std::uint32_t GetDefaultPatternID() const = 0;
  // Categories by number, in the order first registered.
  virtual std::vector<HatchCategoryInfo> EnumCategories() const = 0;
  // Ids of one category in registration order.
  virtual std::vector<std::uint32_t> EnumCategoryPatterns(std::int32_t category) const = 0;
  virtual std::size_t PatternCount() const = 0;
  // The request's pattern inside its boundaries, stroke by stroke through its
  // drawing procedure. 0, 2 unknown pattern, 10 bad request, or the first
  // error of a procedure.
  virtual int DrawHatchFigure(const HatchFigureParms* request) = 0;
  // 0 when the point is inside the boundaries or within tolerance of them,
  // 1 when not, 2 unknown pattern, 10 bad request.
  virtual int HitTestHatchFigure(const HatchFigureParms* request, double tolerance, double x,
                                 double y) = 0;
};

// The pattern file writer behind IHatchPatternIO::WritePatterns.
int WritePatternFile(const std::filesystem::path& path, const PatternArray& patterns,
                     std::size_t count);

// New objects with one reference. trattexAllocIntf answers 0, or 21 and
// null for an unknown interface id.
int trattexAllocIntf(const Fondix::Guid& iid, void** out);
IHatchRegistry* AllocHatchRegistry();
IHatchPatternIO* AllocHatchPatternIO();

}  // namespace Trattex
