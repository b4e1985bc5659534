#pragma once
// The interfaces of the project's images: the ten operations every image
// offers, the source image, the computed images (rectified and mosaic).
#include <cstdint>

#include "platform/fondix/std_interface.h"
#include "platform/imarex/raster_image.h"
#include "platform/pixara/roto_trans.h"
#include "platform/rasfil/image_info.h"
#include "velumolib/project/image_records.h"
#include "velumolib/project/vector_gfx.h"

namespace VelumoLib {

class IVelumoVectors;
class IVelumoCmpImage;

// The ten operations of an item list, under the names one list gives them.
// Each VELUMO_..._OPS(X, ...) hands a list's record and names to X: to
// VELUMO_ITEM_LIST_DECL with TAIL `= 0` in an interface and `override` in
// its implementation, to VELUMO_ITEM_LIST_DEFINE (item_list_forward.h) for
// the definitions.
#define VELUMO_ITEM_LIST_DECL(Rec, Count, Add, Get, Set, Delete, IndexByID, IDByIndex, \
                              IndexByCode, NewCode, Move, TAIL)                        \
  virtual unsigned Count(uint32_t* count) TAIL;                                        \
  virtual unsigned Add(Rec* rec, uint32_t* index) TAIL;                                \
  virtual unsigned Get(uint32_t index, Rec* rec) TAIL;                                 \
  virtual unsigned Set(uint32_t index, const Rec* rec) TAIL;                           \
  virtual unsigned Delete(uint32_t index) TAIL;                                        \
  virtual unsigned IndexByID(uint32_t id, uint32_t* index) TAIL;                       \
  virtual unsigned IDByIndex(uint32_t index, uint32_t* id) TAIL;                       \
  virtual unsigned IndexByCode(const char16_t* code, uint32_t* index) TAIL;            \
  /* code: 64 units */                                                                 \
  virtual unsigned NewCode(const char16_t* prefix, char16_t* code) TAIL;               \
  virtual unsigned Move(uint32_t from, uint32_t to) TAIL;

#define VELUMO_CADENTI_OPS(X, ...)                                                        \
  X(VelumoSrcCadente, GetCadentiCount, AddCadente, GetCadente, SetCadente, DeleteCadente, \
    IndexOfCadenteById, IdOfCadenteByIndex, IndexOfCadenteByCode, NewCadenteCode,         \
    MoveCadenteToIndex, __VA_ARGS__)
#define VELUMO_SRC_GCP_OPS(X, ...)                                                                \
  X(VelumoSrcGCPoint, GetGCPointCount, AddGCPoint, GetGCPoint, SetGCPoint, DeleteGCPoint,         \
    IndexOfGCPointById, IdOfGCPointByIndex, IndexOfGCPointByCode, NewGCPointCode, MoveGCPToIndex, \
    __VA_ARGS__)
#define VELUMO_MARKER_OPS(X, ...)                                                                  \
  X(VelumoSrcDistortionMarker, GetDistortionMarkerCount, AddDistortionMarker, GetDistortionMarker, \
    SetDistortionMarker, DeleteDistortionMarker, IndexOfDistortionMarkerById,                      \
    IdOfDistortionMarkerByIndex, IndexOfDistortionMarkerByCode, NewDistortionMarkerCode,           \
    MoveDistortionMarkerToIndex, __VA_ARGS__)
#define VELUMO_RCTFD_GCP_OPS(X, ...)                                                              \
  X(VelumoRctfdGCPoint, GetGCPointCount, AddGCPoint, GetGCPoint, SetGCPoint, DeleteGCPoint,       \
    IndexOfGCPointById, IdOfGCPointByIndex, IndexOfGCPointByCode, NewGCPointCode, MoveGCPToIndex, \
    __VA_ARGS__)
#define VELUMO_KMEASURE_OPS(X, ...)                                                        \
  X(VelumoRctfdKnownMeasure, GetKnownMeasureCount, AddKnownMeasure, GetKnownMeasure,       \
    SetKnownMeasure, DeleteKnownMeasure, IndexOfKnownMeasureById, IdOfKnownMeasureByIndex, \
    IndexOfKnownMeasureByCode, NewKnownMeasureCode, MoveKnownMeasureToIndex, __VA_ARGS__)
#define VELUMO_CMEASURE_OPS(X, ...)                                                              \
  X(VelumoRctfdComputedMeasure, GetComputedMeasureCount, AddComputedMeasure, GetComputedMeasure, \
    SetComputedMeasure, DeleteComputedMeasure, IndexOfComputedMeasureById,                       \
    IdOfComputedMeasureByIndex, IndexOfComputedMeasureByCode, NewComputedMeasureCode,            \
    MoveComputedMeasureToIndex, __VA_ARGS__)

inline constexpr Fondix::Guid IID_IVelumoImage{"{3E8C1A52-6D0B-4F27-9B44-1A7E5C2D9F10}"};
inline constexpr Fondix::Guid IID_IVelumoSrcImage{"{3E8C1A52-6D0B-4F27-9B44-1A7E5C2D9F11}"};
inline constexpr Fondix::Guid IID_IVelumoCmpImage{"{3E8C1A52-6D0B-4F27-9B44-1A7E5C2D9F12}"};
inline constexpr Fondix::Guid IID_IVelumoMosaicImage{"{3E8C1A52-6D0B-4F27-9B44-1A7E5C2D9F13}"};
inline constexpr Fondix::Guid IID_IVelumoRectifiedImage{"{3E8C1A52-6D0B-4F27-9B44-1A7E5C2D9F14}"};

// Every operation of a wrapper whose image was removed answers 2.
class IVelumoImage : public virtual Fondix::IStdDataInterface {
 public:
  virtual unsigned GetThumbnail(Imarex::IRasterImage** image) = 0;
  virtual unsigned SetThumbnail(Imarex::IRasterImage* image) = 0;
  virtual unsigned GetID(uint32_t* id) = 0;
  // name: 256 units; either argument may be null, not both.
  virtual unsigned GetFileName(char16_t* name, uint32_t* length) = 0;
  virtual unsigned SetFileName(const char16_t* name) = 0;
  virtual unsigned GetImageInfo(VelumoImageInfo* info) = 0;
  virtual unsigned SetImageInfo(const VelumoImageInfo* info) = 0;
  virtual unsigned GetAppRuntimeOnlyInfo(VelumoImageAppRuntimeInfo* info) = 0;
  // Does not mark the image modified: the record is never saved.
  virtual unsigned SetAppRuntimeOnlyInfo(const VelumoImageAppRuntimeInfo* info) = 0;
  virtual unsigned GetVectors(IVelumoVectors** vectors) = 0;
};

class IVelumoSrcImage : public virtual IVelumoImage {
 public:
  virtual unsigned GetOpticalAxis(T_POINT2D* p) = 0;
  virtual unsigned SetOpticalAxis(const T_POINT2D* p) = 0;
  // 0 when the photograph is seen upright as its file's EXIF orientation
  // says and its items lie on that picture; 1 when they lie on the rows as
  // the file stores them.
  virtual unsigned IsUpright() = 0;
  virtual unsigned SetUpright(uint32_t upright) = 0;
  VELUMO_CADENTI_OPS(VELUMO_ITEM_LIST_DECL, = 0)
  VELUMO_SRC_GCP_OPS(VELUMO_ITEM_LIST_DECL, = 0)
  VELUMO_MARKER_OPS(VELUMO_ITEM_LIST_DECL, = 0)
  virtual unsigned GetComputedImageCount(uint32_t* count) = 0;
  virtual unsigned GetComputedImageID(uint32_t index, uint32_t* cmpID) = 0;
  virtual unsigned GetComputedImageIndex(uint32_t cmpID, uint32_t* index) = 0;
  virtual unsigned GetComputedImage(uint32_t index, IVelumoCmpImage** image) = 0;
  virtual unsigned GetComputedImageByID(uint32_t cmpID, IVelumoCmpImage** image) = 0;
  virtual unsigned AddComputedImage(uint32_t compKind, const RXL_IMGINFO* info,
                                    uint32_t* cmpID) = 0;
  virtual unsigned RemoveComputedImage(uint32_t index, uint32_t deleteFile) = 0;
  virtual unsigned RemoveComputedImageByID(uint32_t cmpID, uint32_t deleteFile) = 0;
  virtual unsigned ApplyGeometricFx(const VelumoVectorGFx* fx) = 0;
};

class IVelumoCmpImage : public virtual IVelumoImage {
 public:
  virtual unsigned GetCompKindID(uint32_t* kind) = 0;
  virtual unsigned SetCompKindID(uint32_t kind) = 0;
};

// Recognised by its type: no operation of its own.
class IVelumoMosaicImage : public virtual IVelumoCmpImage {};

class IVelumoRectifiedImage : public virtual IVelumoCmpImage {
 public:
  virtual unsigned GetOmega(double* v) = 0;
  virtual unsigned SetOmega(double v) = 0;
  virtual unsigned GetFi(double* v) = 0;
  virtual unsigned SetFi(double v) = 0;
  virtual unsigned GetKappa(double* v) = 0;
  virtual unsigned SetKappa(double v) = 0;
  virtual unsigned GetFocalDist(double* v) = 0;
  virtual unsigned SetFocalDist(double v) = 0;
  virtual unsigned GetOpticalAxis(T_POINT2D* p) = 0;
  virtual unsigned SetOpticalAxis(const T_POINT2D* p) = 0;
  VELUMO_RCTFD_GCP_OPS(VELUMO_ITEM_LIST_DECL, = 0)
  VELUMO_KMEASURE_OPS(VELUMO_ITEM_LIST_DECL, = 0)
  VELUMO_CMEASURE_OPS(VELUMO_ITEM_LIST_DECL, = 0)
  // method 0: by points (kind 1), 1: by points (kind 3), 2: not implemented
  // (21), 3: scale from known measures. The result replaces the stored
  // georeferencing only on success; out (may be null) gets a reference.
  virtual unsigned CalcRotoTrans(uint32_t method, Pixara::IGfxRotoTrans** out) = 0;
  virtual unsigned CalcRotoTransByDFocDObj(double focalDist, double objectDist, uint32_t dpiX,
                                           uint32_t dpiY, Pixara::IGfxRotoTrans** out) = 0;
  virtual unsigned GetRotoTrans(Pixara::IGfxRotoTrans** out) = 0;
  virtual unsigned SetRotoTrans(Pixara::IGfxRotoTrans* rt) = 0;
  virtual unsigned CalcRotoTrans3D(Pixara::IGfxRotoTrans3D** out) = 0;
  // points: 4 corners.
  virtual unsigned GetTrapezium(T_POINT2D* points) = 0;
  virtual unsigned SetTrapezium(const T_POINT2D* points) = 0;
  virtual unsigned PyruxGetNumBkColors(uint32_t* count) = 0;
  virtual unsigned PyruxClrAllBkColors() = 0;
  virtual unsigned PyruxAddBkColor(uint32_t colour, uint32_t* index) = 0;
  virtual unsigned PyruxGetBkColor(uint32_t index, uint32_t* colour) = 0;
  virtual unsigned PyruxSetBkColor(uint32_t index, uint32_t colour) = 0;
  virtual unsigned PyruxDelBkColor(uint32_t index) = 0;
  virtual unsigned PyruxGetAcqSettings(VelumoPyruxAcqSettings* settings) = 0;
  virtual unsigned PyruxSetAcqSettings(const VelumoPyruxAcqSettings* settings) = 0;
  virtual unsigned ApplyGeometricFx(const VelumoVectorGFx* fx) = 0;
};

}  // namespace VelumoLib
