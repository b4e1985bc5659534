/*
 * Keeps a raster picture's record and the roto-translation object rt_ in step, and derives the
 * picture's geometry from the two. Grips, corner points and the bounding box start as pixel
 * positions from GripPixel and go through rt_ into the drawing. SetGeoRef writes the coefficients
 * to the record and loads them into rt_, so later calls map by the new placement. The record holds
 * one reference to its picture, taken in SetImage or CloneImagePayload and given up in
 * FreeImagePayload or at the next SetImage.
 */
#include "dravio/model/entity_image.h"

#include <algorithm>
#include <cstring>

#include "platform/pixara/pixara_factory.h"

namespace Dravio {

void InitImagePayload(CADEntityDataHdr* hdr) {
  auto* r = static_cast<CADEntityData_Image*>(hdr);
  r->Info = {100, 100, 24, 300, 300};
  r->GeoRef = Pixara::IdentityRotoTransCoeffs();
}

int CloneImagePayload(const CADEntityDataHdr* src, CADEntityDataHdr* dst) {
  const auto* s = static_cast<const CADEntityData_Image*>(src);
  auto* d = static_cast<CADEntityData_Image*>(dst);
  d->Info = s->Info;
  std::copy(std::begin(s->FilePath), std::end(s->FilePath), d->FilePath);
  d->GeoRef = s->GeoRef;
  // The picture is shared, not duplicated. The copy takes a reference of its own because
  // FreeImagePayload releases one for each record.
  d->Image = s->Image;
  if (d->Image) d->Image->AddRef();
  return 0;
}

void FreeImagePayload(CADEntityDataHdr* hdr) {
  auto* r = static_cast<CADEntityData_Image*>(hdr);
  if (r->Image) r->Image->Release();
  r->Image = nullptr;
}

ICADEntityImageImp::ICADEntityImageImp(ICADDrawing* drawing, CADEntityData_Image* record)
    : ICADEntityImp(drawing, record) {
  rt_ = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(
      static_cast<Pixara::IGfxRotoTrans*>(Pixara::pixaraAllocIntf(Pixara::IID_IGfxRotoTrans)));
  // Loading the stored coefficients here lets an object over an existing record map points at
  // once. When no map could be allocated, the methods that need it return 2.
  if (rt_ && record) rt_->LoadCoeffs(&record->GeoRef, 0);
}

T_POINT2D ICADEntityImageImp::GripPixel(unsigned index) const {
  // Corners are the last pixels, not the outer edge: a picture 100 wide runs from 0 to 99, so
  // OffPicture accepts its corners. The middle uses width / 2, here 50.
  const double w = double(Data()->Info.width) - 1, h = double(Data()->Info.height) - 1;
  switch (index) {
    case 0:
      return {double(Data()->Info.width / 2), double(Data()->Info.height / 2)};
    case 1:
      return {0, 0};
    case 2:
      return {w, 0};
    case 3:
      return {w, h};
    default:
      return {0, h};
  }
}

bool ICADEntityImageImp::OffPicture(const T_POINT2D& px) const {
  // The lower bound is included and the upper one is not: with a width of 100, x = 99.5 is on the
  // picture and x = 100 is off it.
  return px.x < 0 || px.y < 0 || px.x >= double(Data()->Info.width) ||
         px.y >= double(Data()->Info.height);
}

int ICADEntityImageImp::GetNumHandles(unsigned* out) {
  if (!out) return 10;
  *out = 5;
  return 0;
}

int ICADEntityImageImp::GetHandleInfo(unsigned index, CADEntityHandleInfo* info) {
  if (!IsHandleInfo(info) || index > 4) return 10;
  if (!Data() || !rt_) return 2;
  T_POINT2D pos = GripPixel(index);
  rt_->MapDrawingToSpace(&pos, &pos);
  int rc = BeginHandleInfo(index, 5, info, pos, index == 0 ? CAD_HANDLE_CENTRE : CAD_HANDLE_POINT);
  // The picture has no Z of its own.
  info->Z = info->Elevation = 0;
  return rc;
}

int ICADEntityImageImp::HandleMoved(const CADEntityHandleInfo*) {
  return 0;
}

int ICADEntityImageImp::GetPoint(unsigned index, T_POINT2D* out) {
  if (index > 3 || !out) return 10;
  if (!Data() || !rt_) return 2;
  // Grip 0 is the middle, so the four points are grips 1 to 4; point 0 is pixel (0, 0).
  const T_POINT2D px = GripPixel(index + 1);
  return rt_->MapDrawingToSpace(&px, out);
}

int ICADEntityImageImp::CalcBBox() {
  if (!Data() || !rt_) return 2;
  CADEntityDataHdr* h = Record();
  h->BBox.Empty();
  // All four corners are mapped because under a rotation two opposite ones no longer span the box.
  for (unsigned i = 0; i < 4; ++i) {
    T_POINT2D p = GripPixel(i + 1);
    rt_->MapDrawingToSpace(&p, &p);
    h->BBox.Add(p, 0.0);
  }
  h->BBox.SetValid(true);
  NotifyBBoxModified();
  return 0;
}

int ICADEntityImageImp::GetPointVtxLink(unsigned, void** out) {
  if (out) *out = nullptr;
  return 10;
}

int ICADEntityImageImp::CalcValue(unsigned code, double* out) {
  if (!out) return 10;
  *out = 0.0;
  return code <= 1 ? 0 : 10;
}

int ICADEntityImageImp::GetImageFilePath(char16_t* dst) {
  if (!dst) return 10;
  if (!Data()) return 2;
  std::copy(std::begin(Data()->FilePath), std::end(Data()->FilePath), dst);
  return 0;
}

int ICADEntityImageImp::SetImageFilePath(const char16_t* path) {
  if (!path) return 10;
  if (!Data()) return 2;
  const size_t n = std::char_traits<char16_t>::length(path);
  // A path that does not fit would be cut into another file's name.
  if (n >= CAD_IMAGE_PATH_LEN) return 10;
  // Clearing the whole array first leaves no tail of a longer old path, which GetImageFilePath and
  // the clone would copy along, and it supplies the terminator.
  std::fill(std::begin(Data()->FilePath), std::end(Data()->FilePath), u'\0');
  std::copy(path, path + n, Data()->FilePath);
  SetModified(1);
  return 0;
}

int ICADEntityImageImp::GetImage(Imarex::IRasterImage** out) {
  if (!out) return 10;
  *out = nullptr;
  if (!Data()) return 2;
  *out = Data()->Image;
  // The caller gets a reference of its own to release. A record without a picture gives null and
  // still returns 0.
  if (*out) (*out)->AddRef();
  return 0;
}

int ICADEntityImageImp::SetImage(Imarex::IRasterImage* image) {
  if (!Data()) return 2;
  // The new reference is taken before the old one is dropped, so setting the picture already held
  // cannot destroy it in between.
  if (image) image->AddRef();
  if (Data()->Image) Data()->Image->Release();
  Data()->Image = image;
  if (image) {
    Imarex::TRasterImageInfo info{};
    // Info changes only when the picture reports its data; after a null picture or a failed
    // GetInfo the former size stays, and the grips keep using it.
    if (image->GetInfo(&info) == 0) Data()->Info = info;
  }
  return SendChange();
}

int ICADEntityImageImp::GetGeoRef(Pixara::GfxRotoTransStreamableCoeffs* out) {
  if (!out || out->Size != sizeof(Pixara::GfxRotoTransStreamableCoeffs)) return 10;
  if (!Data()) return 2;
  std::memcpy(out, &Data()->GeoRef, sizeof *out);
  return 0;
}

int ICADEntityImageImp::SetGeoRef(const Pixara::GfxRotoTransStreamableCoeffs* in) {
  if (!in || in->Size != sizeof(Pixara::GfxRotoTransStreamableCoeffs)) return 10;
  if (!Data() || !rt_) return 2;
  const Pixara::GfxRotoTransStreamableCoeffs previous = Data()->GeoRef;
  std::memcpy(&Data()->GeoRef, in, sizeof *in);
  if (int rc = rt_->LoadCoeffs(&Data()->GeoRef, 0); rc != 0) {
    // The record and the map must keep agreeing.
    Data()->GeoRef = previous;
    rt_->LoadCoeffs(&Data()->GeoRef, 0);
    return rc;
  }
  return SendChange();
}

int ICADEntityImageImp::GetRotoTrans(Pixara::IGfxRotoTrans** out) {
  if (!out) return 10;
  *out = rt_.get();
  if (!*out) return 2;
  (*out)->AddRef();
  return 0;
}

int ICADEntityImageImp::MapCoordsR2I(const T_POINT2D* in, T_POINT2D* out, bool* outside) {
  if (!in || !out) return 10;
  if (!Data() || !rt_) return 2;
  const int rc = rt_->MapSpaceToDrawing(in, out);
  // A failed mapping reports outside as false, so the return code has to be read first.
  if (outside) *outside = rc == 0 && OffPicture(*out);
  return rc;
}

int ICADEntityImageImp::MapCoordsI2R(const T_POINT2D* in, T_POINT2D* out, bool* outside) {
  if (!in || !out) return 10;
  if (!Data() || !rt_) return 2;
  // The pixel is saved before mapping because out may be the same variable as in, and the test
  // below needs the pixel, not the drawing point.
  const T_POINT2D px = *in;
  const int rc = rt_->MapDrawingToSpace(in, out);
  if (outside) *outside = rc == 0 && OffPicture(px);
  return rc;
}

}  // namespace Dravio
