#pragma once
// The memory records of the project's images. The project owns them; callers
// reach them through the image wrappers, the file drivers directly.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image.h"
#include "platform/pixara/roto_trans.h"
#include "velumolib/project/image_records.h"
#include "velumolib/project/item_list.h"
#include "velumolib/project/vectors.h"

namespace VelumoLib {

class IVelumoImageImp;

// The image's vector set: one reference, owned by the record. When the
// record goes the set leaves its owner; callers that still hold it keep it.
class OwnedVectors {
 public:
  OwnedVectors() = default;
  OwnedVectors(const OwnedVectors&) = delete;
  OwnedVectors& operator=(const OwnedVectors&) = delete;
  ~OwnedVectors() { Reset(); }
  // A new empty set owned by owner; false without memory.
  bool Create(Fondix::IStdDataInterface* owner);
  void Reset();
  IVelumoVectorsImp* get() const { return set_; }

 private:
  IVelumoVectorsImp* set_ = nullptr;
};

// What every image record has.
struct VLS_IMAGEBASE {
  uint32_t ID = 0;
  char16_t FileName[kFileNameChars] = {};
  VelumoImageInfo Info = DefaultImageInfo();
  Fondix::StdRef<Imarex::IRasterImage> Thumbnail;
  OwnedVectors Vectors;
  // The wrapper alive for this record, not counted.
  IVelumoImageImp* Wrapper = nullptr;
  VelumoImageAppRuntimeInfo Runtime = {kRuntimeInfoSize, {}};
};

struct VLS_SRCIMAGE : VLS_IMAGEBASE {
  T_POINT2D OpticalAxis = {0, 0};
  // The items lie on the picture as the file's EXIF orientation shows it;
  // else on the rows as the file stores them, as the format has it (work
  // files of earlier versions, images added without knowing their file).
  bool Upright = false;
  ItemList<VelumoSrcCadente> Cadenti;
  ItemList<VelumoSrcGCPoint> GCPoints;
  ItemList<VelumoSrcDistortionMarker> Markers;
};

// The parts only rectified images have.
struct VLS_RCTFDPARTS {
  ItemList<VelumoRctfdGCPoint> GCPoints;
  ItemList<VelumoRctfdKnownMeasure> KnownMeasures;
  ItemList<VelumoRctfdComputedMeasure> ComputedMeasures;
  VelumoPyruxAcqSettings AcqSettings = DefaultPyruxAcqSettings();
  std::vector<uint32_t> BkColors{0xFFFFFF};
};

struct VLS_CMPIMAGE : VLS_IMAGEBASE {
  uint32_t SrcImageID = 0;
  uint32_t CompKind = 0;
  double Omega = 0;
  double Fi = 0;
  double Kappa = 0;
  double FocalDist = 0;
  T_POINT2D OpticalAxis = {0, 0};
  T_POINT2D Trapezium[4] = {};
  // Present exactly when the record was made as a rectified image.
  std::unique_ptr<VLS_RCTFDPARTS> Rctfd;
  // Georeferencing, owned; its owner is the project while installed.
  Fondix::StdRef<Pixara::IGfxRotoTrans> RotoTrans;
  // The resolved path of the file the program wrote for this image, empty
  // when it wrote none. Only that file may be deleted with the image.
  std::filesystem::path CreatedFile;
};

}  // namespace VelumoLib
