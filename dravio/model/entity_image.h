#pragma once
// The raster image: a picture placed in the drawing by its geo-reference, a
// roto-translation whose drawing side is the picture's pixel grid and whose
// space side is the drawing. It is moved only by a new geo-reference.
#include "dravio/model/entity_base.h"
#include "dravio/render/entity_shape.h"
#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image.h"
#include "platform/pixara/roto_trans.h"

namespace Dravio {

inline constexpr size_t CAD_IMAGE_PATH_LEN = 260;

struct CADEntityData_Image : CADEntityDataHdr {
  Imarex::TRasterImageInfo Info;  // width, height, bits per pixel, resolutions
  char16_t FilePath[CAD_IMAGE_PATH_LEN];
  Imarex::IRasterImage* Image;  // one reference held by the record, or null
  Pixara::GfxRotoTransStreamableCoeffs GeoRef;
};

class ICADEntityImage : public virtual ICADEntity {
 public:
  // dst has room for CAD_IMAGE_PATH_LEN characters.
  virtual int GetImageFilePath(char16_t* dst) = 0;
  // Longer paths are refused with 10.
  virtual int SetImageFilePath(const char16_t* path) = 0;
  virtual int GetImage(Imarex::IRasterImage** out) = 0;
  virtual int SetImage(Imarex::IRasterImage* image) = 0;
  virtual int GetGeoRef(Pixara::GfxRotoTransStreamableCoeffs* out) = 0;
  // A record the roto-translation refuses leaves the previous one in place.
  virtual int SetGeoRef(const Pixara::GfxRotoTransStreamableCoeffs* in) = 0;
  virtual int GetRotoTrans(Pixara::IGfxRotoTrans** out) = 0;
  // Drawing point to pixels; outside says the pixel is off the picture.
  virtual int MapCoordsR2I(const T_POINT2D* in, T_POINT2D* out, bool* outside) = 0;
  // Pixels to drawing point; outside says the pixel is off the picture.
  virtual int MapCoordsI2R(const T_POINT2D* in, T_POINT2D* out, bool* outside) = 0;
};

class ICADEntityImageImp : public ICADEntityImp,
                           public virtual ICADEntityImage,
                           public ICADEntityRasterSource {
 public:
  ICADEntityImageImp(ICADDrawing* drawing, CADEntityData_Image* record);

  IStdInterface* CastToTopInterface() override { return static_cast<ICADEntityImage*>(this); }
  ICADEntity* CastToRealEntity() override { return static_cast<ICADEntityImage*>(this); }

  int GetNumHandles(unsigned* out) override;
  int GetHandleInfo(unsigned index, CADEntityHandleInfo* info) override;
  int HandleMoved(const CADEntityHandleInfo* info) override;
  unsigned GetPtCount() override { return 4; }
  int GetPoint(unsigned index, T_POINT2D* out) override;
  int SetPoint(unsigned, const T_POINT2D*) override { return 10; }
  int CalcBBox() override;
  int GetPointVtxLink(unsigned index, void** out) override;
  int SetPointVtxLink(unsigned, void*) override { return 10; }
  int CalcValue(unsigned code, double* out) override;

  int GetImageFilePath(char16_t* dst) override;
  int SetImageFilePath(const char16_t* path) override;
  int GetImage(Imarex::IRasterImage** out) override;
  int SetImage(Imarex::IRasterImage* image) override;
  int GetGeoRef(Pixara::GfxRotoTransStreamableCoeffs* out) override;
  int SetGeoRef(const Pixara::GfxRotoTransStreamableCoeffs* in) override;
  int GetRotoTrans(Pixara::IGfxRotoTrans** out) override;
  int MapCoordsR2I(const T_POINT2D* in, T_POINT2D* out, bool* outside) override;
  int MapCoordsI2R(const T_POINT2D* in, T_POINT2D* out, bool* outside) override;

  Imarex::IRasterImage* DisplayImage() override { return Data() ? Data()->Image : nullptr; }
  const Pixara::GfxRotoTransStreamableCoeffs* DisplayGeoRef() override {
    return Data() ? &Data()->GeoRef : nullptr;
  }

 private:
  CADEntityData_Image* Data() const { return static_cast<CADEntityData_Image*>(Record()); }
  // Pixel position of grip index (0 the middle, then the corners).
  T_POINT2D GripPixel(unsigned index) const;
  bool OffPicture(const T_POINT2D& px) const;

  Fondix::StdRef<Pixara::IGfxRotoTrans> rt_;
};

// Width and height 100, 24 bits, 300 by 300, no path, no picture, and the
// identity geo-reference.
void InitImagePayload(CADEntityDataHdr* hdr);
int CloneImagePayload(const CADEntityDataHdr* src, CADEntityDataHdr* dst);
void FreeImagePayload(CADEntityDataHdr* hdr);

}  // namespace Dravio
