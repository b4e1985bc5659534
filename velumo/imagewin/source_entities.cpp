/*
 * Turns the records of a source image into entities of a CAD drawing and rewrites them when a
 * record changes. A new entity is appended by NewObjectEntity and then filled by the same Update
 * function that serves later changes, so both ways give the same points, identifier and colour.
 * The identifier in application word 0, with the entity's type and application id, is the key by
 * which FindObjectEntity gets it back. Loading copies the layers first and then runs the lists
 * through these functions; no state is kept between calls.
 */
#include "velumo/imagewin/source_entities.h"

#include <cmath>
#include <numbers>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "dravio/model/layers.h"
#include "platform/fondix/std_ref.h"
#include "velumolib/project/images.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/vectors.h"

namespace velumo {

namespace {

using Dravio::ICADDrawing;
using Dravio::ICADEntity;

// In radians and compared strictly: an angle of 0.00005 counts as zero, 0.0002 does not.
constexpr double kAngleTolerance = 0.0001;

// The pointer only carries the number and is not dereferenced here. Writing and searching both go
// through this function, so their words compare equal.
void* IdWord(std::uint32_t id) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
}

void WriteCommon(ICADEntity* e, std::uint32_t id, std::uint32_t rgb) {
  e->SetAppData(0, IdWord(id), 0);
  const Pixara::GfxColor color{0, rgb};
  e->SetColor(&color);
}

void WritePoints(ICADEntity* e, const Kartex::T_POINT2D* points, unsigned count) {
  for (unsigned i = 0; i < count; ++i) e->SetPoint(i, &points[i]);
}

// Appends an entity of the pair, writes it and hands it out or drops the
// reference.
template <class Write>
unsigned NewObjectEntity(ICADDrawing* drawing, const TEntityAppID& pair, ICADEntity** out,
                         Write write) {
  // Cleared before the checks, so a caller finds null after a failure and not an old pointer.
  if (out) *out = nullptr;
  if (!drawing) return 10;
  ICADEntity* e = nullptr;
  const int rc = drawing->NewEntity(pair.Type, pair.AppId, &e, 0);
  // Success needs both a zero answer and an entity. A zero answer without one becomes 2, so 0 from
  // this function means that write has run.
  if (rc != 0 || !e) {
    if (e) e->Release();
    return rc != 0 ? unsigned(rc) : 2u;
  }
  write(e->CastToRealEntity());
  if (out)
    *out = e;
  else
    e->Release();
  return 0;
}

// Reads every item of one list of the image and gives it to make.
template <class Rec, class Count, class Get, class Make>
void ForEachItem(VelumoLib::IVelumoSrcImage* image, Count count, Get get, Make make) {
  std::uint32_t n = 0;
  if ((image->*count)(&n) != 0) return;
  for (std::uint32_t i = 0; i < n; ++i) {
    Rec rec{};
    // The record states its size before the call. It is new and zeroed for each item, so nothing
    // of the item before is carried over.
    rec.Size = sizeof rec;
    if ((image->*get)(i, &rec) == 0) make(rec);
  }
}

void LoadLayersAndVectors(ICADDrawing* drawing, VelumoLib::IVelumoSrcImage* image) {
  VelumoLib::IVelumoVectors* raw = nullptr;
  auto vectors = Fondix::StdRef<VelumoLib::IVelumoVectors>::Adopt(
      image->GetVectors(&raw) == 0 ? raw : nullptr);
  VelumoLib::IVelumoLayers* rawLayers = nullptr;
  auto layers = Fondix::StdRef<VelumoLib::IVelumoLayers>::Adopt(
      vectors && vectors->GetLayers(&rawLayers) == 0 ? rawLayers : nullptr);
  auto drawingLayers = Fondix::StdRef<Dravio::ICADLayers>::Adopt(drawing->GetLayers());
  // Stands before the early return, so the layer copy also runs for an image without vectors; the
  // first argument is then null.
  if (drawingLayers) CopyLayersToDrawing(layers.get(), drawingLayers.get(), true);
  std::uint32_t count = 0;
  if (!vectors || vectors->GetCount(&count) != 0) return;
  for (std::uint32_t i = 0; i < count; ++i) {
    VelumoLib::IVelumoVector* v = nullptr;
    if (vectors->GetVectorByIndex(i, &v) != 0 || !v) continue;
    CreateCADEntityFromVector(drawing, v, nullptr);
    v->Release();
  }
}

}  // namespace

Pixara::GfxColor CadenteColor(const VelumoLib::VelumoSrcCadente& c) {
  std::uint32_t rgb = kSrcDarkGreen;
  // The flag wins over the angle. Without it, 1.57075 is about 0.00005 from pi/2 and gives blue,
  // while 1.5706 is about 0.0002 away and stays dark green.
  if (c.Flags & kCadenteNoDirection)
    rgb = kSrcYellow;
  else if (std::abs(c.Angle) < kAngleTolerance)
    rgb = kSrcRed;
  else if (std::abs(c.Angle - std::numbers::pi / 2) < kAngleTolerance)
    rgb = kSrcBlue;
  return Pixara::GfxColor{0, rgb};
}

unsigned UpdateCadenteEntity(ICADEntity* e, const VelumoLib::VelumoSrcCadente& c) {
  if (!e) return 10;
  const Kartex::T_POINT2D pts[2] = {c.P1, c.P2};
  WritePoints(e, pts, 2);
  WriteCommon(e, c.ID, CadenteColor(c).Value);
  return 0;
}

unsigned UpdateGCPointEntity(ICADEntity* e, const VelumoLib::VelumoSrcGCPoint& p) {
  if (!e) return 10;
  WritePoints(e, &p.Position, 1);
  e->SetZ(p.Z);
  WriteCommon(e, p.ID, kSrcRed);
  return 0;
}

// Kind is not looked at here: three points are written whatever it says, so the caller must pass
// an arc marker.
unsigned UpdateMarkerEntity(ICADEntity* e, const VelumoLib::VelumoSrcDistortionMarker& m) {
  if (!e) return 10;
  WritePoints(e, m.Points, 3);
  WriteCommon(e, m.ID, kSrcRed);
  return 0;
}

unsigned NewCadenteEntity(ICADDrawing* drawing, const VelumoLib::VelumoSrcCadente& c,
                          ICADEntity** out) {
  return NewObjectEntity(drawing, kCadenteEntity, out,
                         [&c](ICADEntity* e) { UpdateCadenteEntity(e, c); });
}

unsigned NewGCPointEntity(ICADDrawing* drawing, const VelumoLib::VelumoSrcGCPoint& p,
                          ICADEntity** out) {
  // Tested before the drawing, so such a point answers 1 even with a null drawing. Other bits do
  // not matter: 0x5 & 0x4 is 4 and is refused, 0x3 & 0x4 is 0 and goes on.
  if (p.Flags & kGCPointNotPlaced) {
    if (out) *out = nullptr;
    return 1;
  }
  return NewObjectEntity(drawing, kSrcGCPointEntity, out,
                         [&p](ICADEntity* e) { UpdateGCPointEntity(e, p); });
}

unsigned NewMarkerEntity(ICADDrawing* drawing, const VelumoLib::VelumoSrcDistortionMarker& m,
                         ICADEntity** out) {
  if (m.Kind != kMarkerArc3P) {
    if (out) *out = nullptr;
    return 1;
  }
  return NewObjectEntity(drawing, kMarkerEntity, out,
                         [&m](ICADEntity* e) { UpdateMarkerEntity(e, m); });
}

ICADEntity* FindObjectEntity(ICADDrawing* drawing, const TEntityAppID& pair, std::uint32_t id) {
  ICADEntity* e = nullptr;
  if (!drawing || drawing->GetEntityByTypeAndAppData(pair.Type, pair.AppId, 0, IdWord(id), &e) != 0)
    return nullptr;
  return e;
}

void LoadDrawingEntities(ICADDrawing* drawing, VelumoLib::IVelumoSrcImage* image) {
  if (!drawing || !image) return;
  using Img = VelumoLib::IVelumoSrcImage;
  LoadLayersAndVectors(drawing, image);
  ForEachItem<VelumoLib::VelumoSrcCadente>(
      image, &Img::GetCadentiCount, &Img::GetCadente,
      [drawing](const auto& c) { NewCadenteEntity(drawing, c, nullptr); });
  ForEachItem<VelumoLib::VelumoSrcGCPoint>(
      image, &Img::GetGCPointCount, &Img::GetGCPoint,
      [drawing](const auto& p) { NewGCPointEntity(drawing, p, nullptr); });
  ForEachItem<VelumoLib::VelumoSrcDistortionMarker>(
      image, &Img::GetDistortionMarkerCount, &Img::GetDistortionMarker,
      [drawing](const auto& m) { NewMarkerEntity(drawing, m, nullptr); });
}

}  // namespace velumo
