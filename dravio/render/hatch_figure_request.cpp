/*
 * Turns a hatch entity into the request from which a hatch figure is made. The pattern is looked
 * up by name first, and its id then goes into the request along with the counts and settings.
 * Vertices are not copied: the request carries a callback that reads them from the entity one by
 * one.
 */
#include "dravio/render/hatch_figure_request.h"

#include <string>

#include "dravio/model/drawing.h"

namespace Dravio {

namespace {

// The user pointer is the hatch that MakeHatchFigureRequest stored. An error from the entity is
// passed on, with out left unwritten.
int GetHatchPt(unsigned index, Trattex::HatchFigurePt* out, void* user) {
  auto* hatch = static_cast<ICADEntityHatch*>(user);
  CADEntityHatchPathVertex v{};
  v.Size = sizeof v;
  if (int rc = hatch->GetPathVertex(index, &v); rc != 0) return rc;
  unsigned mode = 0;
  hatch->GetHatchFillMode(&mode);
  out->PathIndex = v.PathIndex;
  out->Kind = v.Kind;
  // In fill mode 6, path 0 gives 0 and path 2 gives 1; in other modes it is 0 for every path.
  out->Inner = (mode == 6 && v.PathIndex != 0) ? 1 : 0;
  out->x = v.Pt.x;
  out->y = v.Pt.y;
  return 0;
}

}  // namespace

// An answer of 1 can still come with a registry set, when only the name was not found.
int FindHatchPattern(ICADEntityHatch* hatch, Trattex::IHatchRegistry** registry,
                     uint32_t* pattern) {
  *registry = nullptr;
  ICADDrawing* drawing = nullptr;
  if (hatch->GetDrawing(&drawing) != 0 || !drawing) return 1;
  drawing->GetHatchRegistry(registry);
  drawing->Release();
  if (!*registry) return 1;
  char16_t name[64] = {};
  unsigned length = 0;
  // The first call asks for the length alone. A length of 63 is read into the buffer, while 64 or
  // a failing call selects the solid pattern.
  if (hatch->GetHatchName(nullptr, &length) != 0 || length >= std::size(name) ||
      hatch->GetHatchName(name, &length) != 0)
    name[0] = u'\0';
  return (*registry)->FindPatternByName(name[0] ? name : Trattex::kSolidPatternName, pattern) == 0
             ? 0
             : 1;
}

int MakeHatchFigureRequest(ICADEntityHatch* hatch, uint32_t pattern,
                           Trattex::HatchFigureParms& out) {
  out = Trattex::HatchFigureParms{};
  out.Pattern = pattern;
  if (int rc = hatch->GetPathCount(&out.PathCount); rc != 0) return rc;
  if (int rc = hatch->GetPathVertexCount(&out.VertexCount); rc != 0) return rc;
  hatch->GetHatchFillMode(&out.FillMode);
  hatch->GetHatchScaleFactor(&out.Scale);
  hatch->GetHatchAngle(&out.Angle);
  out.GetPt = &GetHatchPt;
  // No reference is taken, so the hatch must outlive the request.
  out.GetPtUser = hatch;
  return 0;
}

}  // namespace Dravio
