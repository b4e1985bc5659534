#pragma once
// The two private clipboard blocks of the image windows, byte for byte:
// the object block (records of control points, plumb lines, distortion
// markers, measures and vectors, ended by -1, -1) and the raster-selection
// block (a rectangle, or the lasso's contour). All integers 32-bit
// little-endian; project records travel as the project library keeps them.
//
// The decoders take the block as outside input: every length is checked
// against what is left, every vector is loaded from exactly its own bytes
// into a scratch vector, and a block that is cut short, damaged or holds a
// value no writer makes is refused whole, so a paste adds all or nothing.
// Plain C++: the fuzz target links it without Qt.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/utensa/tool_records.h"
#include "velumolib/project/image_records.h"
#include "velumolib/project/vector_types.h"

namespace Flumex {
class IFlxMemOStream;
}
namespace VelumoLib {
class IVelumoVector;
}

namespace velumo {

// Entity pairs (Dravio type, application id) with a record of their own.
inline constexpr std::uint32_t kClipPointType = 1, kClipLineType = 2, kClipArcType = 7;
inline constexpr std::uint32_t kClipObjectApp = 5000, kClipMarkerApp = 5001;
inline constexpr std::uint32_t kClipKnownApp = 5001, kClipComputedApp = 5002;
// Sizes of the control-point record after its size field.
inline constexpr std::uint32_t kClipSrcGCPSize = 188, kClipRctfdGCPSize = 180;

enum class TClipRecordKind : std::uint8_t {
  kSrcGCPoint,
  kRctfdGCPoint,
  kCadente,
  kMarker,
  kKnownMeasure,
  kComputedMeasure,
  kVector,
};

// One decoded record. Only the member of its kind is filled, over one
// storage, so that a paste of many holds little; a vector keeps its own
// serialisation, already checked to load.
struct TClipRecord {
  TClipRecordKind kind = TClipRecordKind::kVector;
  std::uint32_t type = 0, appId = 0;
  union {
    VelumoLib::VelumoSrcGCPoint srcGCPoint{};
    VelumoLib::VelumoRctfdGCPoint rctfdGCPoint;
    VelumoLib::VelumoSrcCadente cadente;
    VelumoLib::VelumoSrcDistortionMarker marker;
    VelumoLib::VelumoRctfdMeasure measure;
  };
  VelumoLib::VelumoVectorKind vectorKind{};
  std::span<const std::uint8_t> vectorBytes;  // within the decoded block
};

// Builds an object block record by record; Finish adds the end marker.
// Vectors are written through one scratch stream, kept from one to the next.
class TClipNativeWriter {
 public:
  TClipNativeWriter();
  ~TClipNativeWriter();
  TClipNativeWriter(const TClipNativeWriter&) = delete;
  TClipNativeWriter& operator=(const TClipNativeWriter&) = delete;

  void SrcGCPoint(const VelumoLib::VelumoSrcGCPoint& p);
  void RctfdGCPoint(const VelumoLib::VelumoRctfdGCPoint& p);
  void Cadente(const VelumoLib::VelumoSrcCadente& c);
  void Marker(const VelumoLib::VelumoSrcDistortionMarker& m);
  void KnownMeasure(const VelumoLib::VelumoRctfdKnownMeasure& m);
  void ComputedMeasure(const VelumoLib::VelumoRctfdComputedMeasure& m);
  // The vector shown by an entity of that pair; false (nothing written)
  // when the vector cannot write itself.
  bool Vector(std::uint32_t type, std::uint32_t appId, VelumoLib::IVelumoVector* vector);
  std::vector<std::uint8_t> Finish();

  // Writers filled apart (on several threads) make one block together: the
  // records of each copied after the others' (`Bytes()` of them, then
  // kClipEndBytes of EndMark), their hatch links counted on from the
  // records before (AppendLinks). Clear readies a writer for more, its room
  // kept.
  std::span<const std::uint8_t> Written() const { return data_; }
  std::uint32_t Records() const { return records_; }
  void AppendLinks(std::vector<std::uint8_t>& links, std::uint32_t recordsBefore) const;
  void Clear();
  static void EndMark(std::span<std::uint8_t, 8> out);
  // The hatch-boundary block of the records written; empty when no hatch
  // written follows its boundaries.
  std::vector<std::uint8_t> HatchLinks() const;

 private:
  void Int(std::uint32_t v);
  void Bytes(const void* data, std::size_t size);
  std::vector<std::uint8_t> data_;
  std::uint32_t records_ = 0;
  std::vector<std::uint8_t> links_;
  Fondix::StdRef<Flumex::IFlxMemOStream> scratch_;
  std::vector<VelumoLib::VelumoVectorUniqueID> ids_;
};

enum class TClipDecodeError : std::uint8_t {
  kNone,
  kTruncated,  // a record or the end marker is missing
  kBadRecord,  // a size, a kind or a value no writer makes
  kBadVector,  // a vector's bytes do not load
  kStopped,    // the caller's progress asked to stop
};

// How far a decode has come: the records checked and of how many; false
// stops the decode.
using TClipDecodeProgress = std::function<bool(std::size_t checked, std::size_t total)>;

// The records of an object block, in block order; on error `records` is
// empty. A vector record's bytes lie in the block, which must outlive it.
// The vectors are checked in batches on all cores; `progress`, when given,
// is called between batches on the calling thread.
TClipDecodeError DecodeClipNative(std::span<const std::uint8_t> block,
                                  std::vector<TClipRecord>& records,
                                  const TClipDecodeProgress& progress = {});

// The hatch-boundary block, beside an object block: for each associative
// hatch of the object block, its record's place there (0 for the first
// record), the number of its boundaries and their unique ids. The object
// block stays as other programs read it; without this block a pasted hatch
// follows no boundary.
struct TClipHatchLinks {
  std::uint32_t record = 0;
  std::vector<VelumoLib::VelumoVectorUniqueID> boundaries;
};
// False, with `links` empty, for a block that is cut short or names a
// place beyond `recordCount` or twice.
bool DecodeClipHatchLinks(std::span<const std::uint8_t> block, std::size_t recordCount,
                          std::vector<TClipHatchLinks>& links);
// The unique id the vector of a vector record had where it was copied.
std::optional<VelumoLib::VelumoVectorUniqueID> ClipVectorUniqueID(const TClipRecord& record);

// The raster-selection block.
struct TClipRasterSelection {
  bool hasContour = false;
  // Minimum x, minimum y, maximum x, maximum y, in pixels of the image.
  double box[4] = {0, 0, 0, 0};
  std::vector<Utensa::ToolPoint> contour;
};

std::vector<std::uint8_t> EncodeClipRaster(const TClipRasterSelection& selection);
// False for a block that is cut short, longer than its content, or holds
// coordinates that are not finite.
bool DecodeClipRaster(std::span<const std::uint8_t> block, TClipRasterSelection& selection);

}  // namespace velumo
