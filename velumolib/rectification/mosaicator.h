#pragma once
// The mosaicator: joins rectified images of the project into one raster,
// by their georeferencing or through chains of common control points.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fondix/std_interface.h"
#include "platform/imarex/raster_image.h"
#include "platform/kartex/types.h"
#include "platform/pixara/roto_trans.h"
#include "velumolib/rectification/rectifier_types.h"

namespace VelumoLib {

class IVelumoImage;

#pragma pack(push, 1)
// Self-sized; holds pointers, so its size is that of this build.
struct VelumoMosaicatorSrcImage {
  uint32_t Size;
  IVelumoImage* Image;  // a rectified image
  Imarex::IRasterImage* Raster;
  Kartex::T_POINT2D Trapezium[4];  // useful pixels, raster coordinates
  uint32_t Flags;                  // bit 0: the trapezium bounds the useful pixels
};
#pragma pack(pop)
static_assert(offsetof(VelumoMosaicatorSrcImage, Image) == 4);

// Two sources whose common points lie on one line: their entry indices and
// the codes of the points, the first kMosaicLineCodes of them named.
inline constexpr uint32_t kMosaicLineCodes = 8;
inline constexpr uint32_t kMosaicCodeChars = 64;
struct VelumoMosaicatorLinePair {
  uint32_t Size;
  uint32_t First;
  uint32_t Second;
  uint32_t CodeCount;
  char16_t Codes[kMosaicLineCodes][kMosaicCodeChars];
};

// Fail reasons.
namespace MosaicFail {
inline constexpr uint32_t kNone = 0;
inline constexpr uint32_t kNotComputed = 1;
inline constexpr uint32_t kNoDestination = 2;
inline constexpr uint32_t kNoMemory = 3;
inline constexpr uint32_t kStopped = 4;
// Some source shares fewer than three points with every source a chain
// reaches (GetUnlinkedSource names it).
inline constexpr uint32_t kNoChain = 5;
// No chain, because the points some pairs share lie on one line and do
// not fix the placement asked for (GetLinePair names them).
inline constexpr uint32_t kPointsOnOneLine = 6;
inline constexpr uint32_t kNoTopInterface = 7;
inline constexpr uint32_t kOther = 9999;
}  // namespace MosaicFail

// Options.
inline constexpr uint32_t kMosaicOptResample = 0;
inline constexpr uint32_t kMosaicOptBits = 1;
inline constexpr uint32_t kMosaicOptMorphBorder = 2;
inline constexpr uint32_t kMosaicOptCutBorder = 3;    // bit 28: percent of the mean diagonal
inline constexpr uint32_t kMosaicOptPointFlags = 4;   // 1 rotation, 2 scale, 4 double scale
inline constexpr uint32_t kMosaicOptTransparent = 5;  // 0x00BBGGRR, 0xFF000000 none
inline constexpr uint32_t kMosaicMaxSources = 64;

inline constexpr Fondix::Guid IID_IVelumoMosaicator{"{8D2E4F61-3A7B-4C90-B15E-6F0A2C9D7E31}"};

class IVelumoMosaicator : public virtual Fondix::IStdDataInterface {
 public:
  virtual unsigned GetOption(uint32_t id, int32_t* value) = 0;
  virtual unsigned SetOption(uint32_t id, int32_t value) = 0;
  virtual unsigned Clear() = 0;
  virtual unsigned GetMaxSrcImages(uint32_t* max) = 0;
  virtual unsigned GetNumSrcImages(uint32_t* count) = 0;
  virtual unsigned GetSrcImageIDAt(uint32_t index, uint32_t* id) = 0;
  virtual unsigned GetSrcImageIndex(uint32_t id, uint32_t* index) = 0;
  // id (may be null) receives the new entry's ID.
  virtual unsigned AddSrcImage(const VelumoMosaicatorSrcImage* record, uint32_t* id) = 0;
  virtual unsigned DelSrcImage(uint32_t id) = 0;
  virtual unsigned DelSrcImageAt(uint32_t index) = 0;
  // The record carries a new reference on each interface it names.
  virtual unsigned GetSrcImage(uint32_t id, VelumoMosaicatorSrcImage* record) = 0;
  virtual unsigned GetSrcImageAt(uint32_t index, VelumoMosaicatorSrcImage* record) = 0;
  // Shows the world north up on source 0's grid: its pixel size, and its
  // pixel centres on the mosaic's. georef (may be null) receives, on success, a
  // new reference to the map from the mosaic's drawing points to the world,
  // else null. Drawing points of a source or of the mosaic run up from the
  // raster's bottom edge, a pixel's centre half a unit in.
  virtual unsigned ComputeByGeoRef(Imarex::IRasterImage* destination,
                                   VelumoComputeProgressCB callback, void* user,
                                   Pixara::IGfxRotoTrans** georef) = 0;
  virtual unsigned ComputeByPoints(Imarex::IRasterImage* destination,
                                   VelumoComputeProgressCB callback, void* user) = 0;
  virtual unsigned GetComputeFailReason(uint32_t* reason) = 0;
  // After a failure for points on one line: the pairs that left the
  // sources without a chain, in entry order; 1 past the last.
  virtual unsigned GetLinePair(uint32_t index, VelumoMosaicatorLinePair* record) = 0;
  // Whether the common points link every source to the first as
  // ComputeByPoints needs them, without a pixel computed: 0, or 2 with
  // the fail reason (and the pairs on one line or the sources left out)
  // that ComputeByPoints would give.
  virtual unsigned CheckPointChains() = 0;
  // After a failure for no chain: the sources no chain reaches, in entry
  // order; First the source, Second the source it shares most points with
  // (First itself when it shares none) and Codes those points. 1 past the
  // last.
  virtual unsigned GetUnlinkedSource(uint32_t index, VelumoMosaicatorLinePair* record) = 0;
};

class IVelumoMosaicatorImp : public virtual IVelumoMosaicator,
                             public virtual Fondix::IStdDataInterfaceImp {
 public:
  IVelumoMosaicatorImp();
  ~IVelumoMosaicatorImp() override;

  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  Fondix::IStdInterface* CastToTopInterface() override {
    return static_cast<IVelumoMosaicator*>(this);
  }

  unsigned GetOption(uint32_t id, int32_t* value) override;
  unsigned SetOption(uint32_t id, int32_t value) override;
  unsigned Clear() override;
  unsigned GetMaxSrcImages(uint32_t* max) override;
  unsigned GetNumSrcImages(uint32_t* count) override;
  unsigned GetSrcImageIDAt(uint32_t index, uint32_t* id) override;
  unsigned GetSrcImageIndex(uint32_t id, uint32_t* index) override;
  unsigned AddSrcImage(const VelumoMosaicatorSrcImage* record, uint32_t* id) override;
  unsigned DelSrcImage(uint32_t id) override;
  unsigned DelSrcImageAt(uint32_t index) override;
  unsigned GetSrcImage(uint32_t id, VelumoMosaicatorSrcImage* record) override;
  unsigned GetSrcImageAt(uint32_t index, VelumoMosaicatorSrcImage* record) override;
  unsigned ComputeByGeoRef(Imarex::IRasterImage* destination, VelumoComputeProgressCB callback,
                           void* user, Pixara::IGfxRotoTrans** georef) override;
  unsigned ComputeByPoints(Imarex::IRasterImage* destination, VelumoComputeProgressCB callback,
                           void* user) override;
  unsigned GetComputeFailReason(uint32_t* reason) override;
  unsigned GetLinePair(uint32_t index, VelumoMosaicatorLinePair* record) override;
  unsigned CheckPointChains() override;
  unsigned GetUnlinkedSource(uint32_t index, VelumoMosaicatorLinePair* record) override;

  struct LinePair {
    uint32_t first = 0;
    uint32_t second = 0;
    std::vector<std::u16string> codes;
  };

 private:
  struct Entry {
    uint32_t id = 0;
    VelumoMosaicatorSrcImage source{};
  };
  // The entries' records, in entry order.
  std::vector<VelumoMosaicatorSrcImage> Records() const;

  uint32_t nextID_ = 1;
  uint32_t count_ = 0;
  std::array<Entry, kMosaicMaxSources> entries_{};
  std::array<int32_t, 6> options_{0, 24, 32, 0, 2, int32_t(0xFF000000u)};
  uint32_t failReason_ = MosaicFail::kNotComputed;
  std::vector<LinePair> linePairs_;
  std::vector<LinePair> unlinked_;
};

}  // namespace VelumoLib
