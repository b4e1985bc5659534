// Canonical texts of the project, the target window's drawing and the
// window's tool and undo state. Run-time ids that change between runs of
// the same script (entity ids) are left out; model ids are kept.
#include <QFileInfo>
#include <cstdio>
#include <sstream>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "dravio/model/entity_data.h"
#include "platform/pixara/gfx_color.h"
#include "tests/velumo/harness/session.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/rctfdimg/rctfd_tool_host.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vector_kinds.h"
#include "velumolib/project/vectors.h"

namespace velumo::harness {
namespace {

using Fondix::StdRef;

// Seventeen significant digits are enough to tell two different finite doubles apart, so a change
// in the last bit shows as changed text. 0.5 prints as 0.5, 0.1 as 0.10000000000000001. The
// longest result, sign and exponent included, is 24 characters, well inside the buffer.
std::string Num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// The string must end in a zero, since its length is not passed. Null gives an empty text, so a
// missing code and an empty one read the same in the snapshot.
std::string Text(const char16_t* s) {
  return s ? QString::fromUtf16(s).toStdString() : std::string();
}

// Two numbers of up to 24 characters with brackets, blank and terminator need 52, so 96 leaves
// room. (100, 0.5) prints as (100 0.5).
std::string Pt(const Kartex::T_POINT2D& p) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.17g %.17g)", p.x, p.y);
  return buf;
}

// Asks twice: with a null buffer for the length, then with a buffer for the name. The interface
// answers 0 for success; a null object or a failure in either call gives an empty text, and the
// snapshot line goes on without a name.
template <class T>
std::string FileNameOf(T* object) {
  std::uint32_t length = 0;
  if (!object || object->GetFileName(nullptr, &length) != 0) return {};
  // One character more than the reported length leaves space for the terminator, and
  // kFileNameChars is the least size used. The zero fill matters because the name is read back
  // through c_str(), which stops at the first zero and so drops the unused tail.
  std::u16string name(std::max<std::size_t>(length + 1, VelumoLib::kFileNameChars), u'\0');
  if (object->GetFileName(name.data(), &length) != 0) return {};
  // Temporary folders differ between runs: the name alone is canonical.
  return QFileInfo(QString::fromUtf16(name.c_str())).fileName().toStdString();
}

// Each record of one of the image's lists, read through its count and getter.
template <class Rec, class Print>
void EachRecord(std::ostringstream& out, VelumoLib::IVelumoSrcImage* image,
                unsigned (VelumoLib::IVelumoSrcImage::*count)(std::uint32_t*),
                unsigned (VelumoLib::IVelumoSrcImage::*get)(std::uint32_t, Rec*), Print print) {
  // Starts at 0 so that a count call which writes nothing yields an empty list instead of a loop
  // over garbage.
  std::uint32_t n = 0;
  (image->*count)(&n);
  for (std::uint32_t i = 0; i < n; ++i) {
    // A fresh zeroed record on each turn keeps values of the previous one out of fields the getter
    // leaves alone. Size must be set after the zeroing and before the getter runs.
    Rec r{};
    r.Size = sizeof r;
    (image->*get)(i, &r);
    out << "  ";
    // The printer writes the middle of the line only: the indent comes before it, the flags and
    // the line end after it, so it must not end the line itself.
    print(i, r);
    // The cast makes a byte-sized Flags print as a number, not as a character.
    out << " flags " << unsigned(r.Flags) << "\n";
  }
}

void ImageLists(std::ostringstream& out, VelumoLib::IVelumoSrcImage* image) {
  using Img = VelumoLib::IVelumoSrcImage;
  // The record type is deduced from the getter. The list position is printed next to the record's
  // own ID, so records that merely change places still show up as a difference.
  EachRecord(out, image, &Img::GetCadentiCount, &Img::GetCadente,
             [&](std::uint32_t i, const VelumoLib::VelumoSrcCadente& c) {
               out << "plumb " << i << " id " << c.ID << " code " << Text(c.Code) << " " << Pt(c.P1)
                   << " " << Pt(c.P2) << " angle " << Num(c.Angle) << " length " << Num(c.Length)
                   << " weight " << Num(c.Weight);
             });
  EachRecord(out, image, &Img::GetGCPointCount, &Img::GetGCPoint,
             [&](std::uint32_t i, const VelumoLib::VelumoSrcGCPoint& g) {
               out << "gcp " << i << " id " << g.ID << " code " << Text(g.Code) << " at "
                   << Pt(g.Position) << " xyz " << Num(g.X) << " " << Num(g.Y) << " " << Num(g.Z)
                   << " weight " << Num(g.Weight);
             });
  EachRecord(out, image, &Img::GetDistortionMarkerCount, &Img::GetDistortionMarker,
             [&](std::uint32_t i, const VelumoLib::VelumoSrcDistortionMarker& m) {
               // All three points are printed whatever the kind; a point the getter does not fill
               // shows as (0 0) from the zeroed record.
               out << "marker " << i << " id " << m.ID << " code " << Text(m.Code) << " kind "
                   << m.Kind << " " << Pt(m.Points[0]) << " " << Pt(m.Points[1]) << " "
                   << Pt(m.Points[2]);
             });
}

// The control points and measures of a rectified image.
void RectifiedLists(std::ostringstream& out, VelumoLib::IVelumoRectifiedImage* image) {
  using Img = VelumoLib::IVelumoRectifiedImage;
  std::uint32_t n = 0;
  image->GetGCPointCount(&n);
  for (std::uint32_t i = 0; i < n; ++i) {
    VelumoLib::VelumoRctfdGCPoint g{};
    g.Size = sizeof g;
    image->GetGCPoint(i, &g);
    out << "  gcp " << i << " id " << g.ID << " code " << Text(g.Code) << " at " << Pt(g.ImagePt)
        << " xyz " << Num(g.X) << " " << Num(g.Y) << " " << Num(g.Z) << " flags " << g.Flags
        << "\n";
  }
  // Both counts have the same signature and can share a table, but the getters take different
  // record types. The loop therefore picks the getter by comparing the count pointer.
  const std::pair<unsigned (Img::*)(std::uint32_t*), const char*> lists[] = {
      {&Img::GetKnownMeasureCount, "known"}, {&Img::GetComputedMeasureCount, "computed"}};
  for (const auto& [count, name] : lists) {
    (image->*count)(&n);
    for (std::uint32_t i = 0; i < n; ++i) {
      VelumoLib::VelumoRctfdMeasure m{};
      m.Size = sizeof m;
      if (count == &Img::GetKnownMeasureCount)
        image->GetKnownMeasure(i, static_cast<VelumoLib::VelumoRctfdKnownMeasure*>(&m));
      else
        image->GetComputedMeasure(i, static_cast<VelumoLib::VelumoRctfdComputedMeasure*>(&m));
      out << "  " << name << " measure " << i << " id " << m.ID << " code " << Text(m.Code) << " "
          << Pt(m.P1) << " " << Pt(m.P2) << " length " << Num(m.Length) << " flags " << m.Flags
          << "\n";
    }
  }
}

// A hatch's own fields: its pattern, its paths by path number and the
// boundary vectors it names.
void HatchFields(std::ostringstream& out, VelumoLib::IVelumoVector* vector) {
  // The cast is the test for a hatch, so Vectors can pass in whatever vector it has; one that is
  // not a hatch adds no lines.
  auto* hatch = dynamic_cast<VelumoLib::IVelumoVectorHatch*>(vector);
  if (!hatch) return;
  char16_t name[VelumoLib::kHatchNameChars] = {};
  hatch->GetHatchName(name, nullptr);
  double angle = 0, scale = 0;
  std::uint32_t mode = 0, count = 0;
  hatch->GetHatchAngle(&angle);
  hatch->GetHatchScaleFactor(&scale);
  hatch->GetHatchFillMode(&mode);
  // IsSolidFill and IsAssociative answer 0 for yes, so comparing with 0 prints 1 for yes and 0 for
  // no. The brackets are needed because << binds tighter than ==.
  out << "    hatch " << Text(name) << " solid " << (hatch->IsSolidFill() == 0) << " angle "
      << Num(angle) << " scale " << Num(scale) << " mode " << mode << " associative "
      << (hatch->IsAssociative() == 0) << " boundaries";
  VelumoLib::VelumoVectorUniqueID id = 0;
  // No count is asked for: the index runs up until the getter answers something other than 0.
  // Boundaries 12 and 15 give "boundaries 12 15"; a hatch that names none leaves the word alone on
  // the line.
  for (std::uint32_t k = 0; hatch->GetPathVectorID(k, &id) == 0; ++k) out << " " << id;
  out << "\n";
  hatch->GetPathVertexCount(&count);
  for (std::uint32_t k = 0; k < count; ++k) {
    VelumoLib::VelumoHatchPathVertex vtx{};
    vtx.Size = sizeof vtx;
    hatch->GetPathVertex(k, &vtx);
    // Path number, kind and flags only; the coordinates of the vector's vertices were already
    // printed by Vectors before it called here.
    out << "    path " << vtx.PathIndex << " kind " << vtx.ElementKind << " flags "
        << vtx.ElementFlags << "\n";
  }
}

// Takes the common image interface, so source images and rectified images print their vectors
// through the same code and in the same form.
void Vectors(std::ostringstream& out, VelumoLib::IVelumoImage* image) {
  VelumoLib::IVelumoVectors* raw = nullptr;
  if (image->GetVectors(&raw) != 0 || !raw) return;
  // Adopt takes over the reference the getter handed out, without adding one, and gives it back at
  // the end of the scope. The raw pointer must not be released by hand as well.
  const auto vectors = StdRef<VelumoLib::IVelumoVectors>::Adopt(raw);
  std::uint32_t n = 0;
  vectors->GetCount(&n);
  for (std::uint32_t i = 0; i < n; ++i) {
    VelumoLib::IVelumoVector* v = nullptr;
    // A vector that cannot be fetched is left out but keeps its number: if the second of three
    // fails, the lines read vector 0 and vector 2.
    if (vectors->GetVectorByIndex(i, &v) != 0 || !v) continue;
    const auto vector = StdRef<VelumoLib::IVelumoVector>::Adopt(v);
    VelumoLib::VelumoVectorKind kind{};
    vector->GetKind(&kind);
    // Zero starting values keep the text repeatable when a getter does not write its result.
    std::uint32_t color = 0, flags = 0, layer = 0, count = 0;
    std::int32_t width = 0;
    double z = 0, elevation = 0;
    vector->GetColor(&color);
    vector->GetFlags(&flags);
    vector->GetLayerIndex(&layer);
    vector->GetLineWidth(&width);
    vector->GetZ(&z);
    vector->GetElevation(&elevation);
    vector->GetVtxCount(&count);
    out << "  vector " << i << " kind " << kind.Kind << "/" << kind.SubType << " colour " << color
        << " width " << width << " layer " << layer << " flags " << flags << " z " << Num(z)
        << " elevation " << Num(elevation) << "\n";
    for (std::uint32_t k = 0; k < count; ++k) {
      VelumoLib::VelumoVectorVertex vtx{};
      vtx.Size = sizeof vtx;
      vector->GetVtx(k, &vtx);
      out << "    vertex " << Pt(vtx.ImagePt) << " " << Pt(vtx.WorldPt) << " " << Num(vtx.Z)
          << "\n";
    }
    // This is the number LinkText writes for an entity tied to the vector, so "unique id 12" here
    // and "slot0 vector 12" in the drawing text belong together. The run-time id is not printed.
    VelumoLib::VelumoVectorUniqueID unique = 0;
    vector->GetUniqueID(&unique);
    out << "    unique id " << unique << "\n";
    HatchFields(out, vector.get());
  }
}

// A vector entity's word 0 is its vector's run-time id, which a vector
// re-created by a replay or a reload gets anew: it shows as the vector's
// unique id, which stays.
std::string LinkText(VelumoLib::IVelumoVectors* vectors, unsigned short type, unsigned app,
                     std::uintptr_t slot0) {
  // The rectified image's own objects keep their record id there.
  const bool object = (type == 1 && app == 5000) || (type == 2 && (app == 5001 || app == 5002));
  VelumoLib::VelumoVectorUniqueID unique = 0;
  // The object test has to come before the lookup, because a record id could happen to equal some
  // vector's run-time id. Word 4711 of a vector with unique id 12 becomes "vector 12", while word
  // 3 of type 1, app 5000 stays "3". Without a vector list, or when the lookup fails, the plain
  // number is printed too.
  if (vectors && !object && vectors->UniqueIDByRuntimeID(slot0, &unique) == 0)
    return "vector " + std::to_string(unique);
  return std::to_string(slot0);
}

}  // namespace

// Walks the source images in project order and, under each, its computed images. With no project
// it still answers one line, so texts taken before and after a project exists can be compared.
std::string TSession::ProjectSnapshot() const {
  std::ostringstream out;
  VelumoLib::IVelumoProject* prj = project_.GetProject();
  if (!prj) return "project: none\n";
  std::uint32_t n = 0;
  prj->GetSourceImageCount(&n);
  out << "project: " << n << " source images\n";
  for (std::uint32_t i = 0; i < n; ++i) {
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    if (prj->GetSourceImage(i, &raw) != 0 || !raw) continue;
    const auto image = StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
    std::uint32_t id = 0, computed = 0;
    image->GetID(&id);
    image->GetComputedImageCount(&computed);
    Kartex::T_POINT2D axis{0, 0};
    image->GetOpticalAxis(&axis);
    out << "source " << i << " id " << id << " file " << FileNameOf(image.get()) << " axis "
        << Pt(axis) << " computed " << computed << "\n";
    ImageLists(out, image.get());
    Vectors(out, image.get());
    for (std::uint32_t c = 0; c < computed; ++c) {
      VelumoLib::IVelumoCmpImage* cmpRaw = nullptr;
      if (image->GetComputedImage(c, &cmpRaw) != 0 || !cmpRaw) continue;
      const auto cmp = StdRef<VelumoLib::IVelumoCmpImage>::Adopt(cmpRaw);
      auto* rectified = dynamic_cast<VelumoLib::IVelumoRectifiedImage*>(cmp.get());
      // Computed images of other kinds get no line of their own, though they are included in the
      // "computed" count above and use up a value of c. The cast pointer is borrowed from cmp and
      // must not outlive it.
      if (!rectified) continue;
      std::uint32_t cmpId = 0;
      cmp->GetID(&cmpId);
      out << " rectified " << c << " id " << cmpId << "\n";
      RectifiedLists(out, rectified);
      Vectors(out, rectified);
    }
  }
  return out.str();
}

std::string TSession::DrawingSnapshot(bool withSelection) const {
  Dravio::ICADDrawing* drawing = target_ ? target_->Drawing() : nullptr;
  if (!drawing) return "drawing: none\n";
  // Stays null for a source image window; LinkText then prints the entities' word 0 as it is.
  VelumoLib::IVelumoVectors* vectors = nullptr;
  if (auto* rectified = dynamic_cast<TRectifiedImageForm*>(target_)) vectors = rectified->Vectors();
  std::ostringstream out;
  const unsigned n = drawing->GetEntityCount();
  out << "drawing: " << n << " entities\n";
  // Entities are named by their position in the drawing, so a replay that restores the same
  // entities in another order counts as a difference.
  for (unsigned i = 0; i < n; ++i) {
    Dravio::ICADEntity* raw = nullptr;
    if (drawing->GetEntityAt(i, &raw) != 0 || !raw) continue;
    const auto entity = StdRef<Dravio::ICADEntity>::Adopt(raw);
    unsigned short type = 0;
    unsigned app = 0, layer = 0;
    void* slot0 = nullptr;
    int width = 0;
    double z = 0;
    Pixara::GfxColor colour{};
    Dravio::CADLineStyle style{};
    entity->GetIntfID(&type);
    entity->GetAppID(&app);
    entity->GetAppData(0, &slot0);
    entity->GetLayerIndex(&layer);
    entity->GetLineWidth(&width);
    entity->GetColor(&colour);
    entity->GetLineStyle(&style);
    const bool hasZ = entity->HasZ() == 0;  // 0 answers yes
    // Z is read only from entities that have one; the others print "none", which keeps them apart
    // from a real height of 0.
    if (hasZ) entity->GetZ(&z);
    out << "entity " << i << " type " << type << " app " << app << " slot0 "
        << LinkText(vectors, type, app, reinterpret_cast<std::uintptr_t>(slot0)) << " layer "
        << layer << " colour " << colour.Value << "/" << colour.Flags << " style "
        << Text(style.Name) << " width " << width << " z " << (hasZ ? Num(z) : std::string("none"));
    // The entity's flag test answers 0 when the flag is set.
    if (withSelection) out << " selected " << (entity->CheckSelected() == 0 ? 1 : 0);
    // The line ends here, after the optional part, so leaving out the selection shortens the line
    // without changing the rest of it.
    out << "\n";
    const unsigned points = entity->GetPtCount();
    for (unsigned k = 0; k < points; ++k) {
      Kartex::T_POINT2D p{0, 0};
      entity->GetPoint(k, &p);
      out << "  point " << Pt(p) << "\n";
    }
  }
  return out.str();
}

// Tries the two kinds of image window in turn. A dynamic_cast of a null target gives null, so
// having no target and having a window of another kind both end in "window: none".
std::string TSession::WindowSnapshot() const {
  if (auto* rectified = dynamic_cast<TRectifiedImageForm*>(target_)) {
    IRctfdImgFormTools* host = rectified->ToolHost();
    Utensa::ITool* active = host ? host->ActiveTool() : nullptr;
    std::uint32_t step = 0;
    if (active) active->GetStep(&step);
    const std::int32_t key = rectified->DocKey();
    std::ostringstream out;
    out << "window: rectified image " << rectified->CmpImageID() << "\n";
    out << "tool: "
        << (active ? QString::fromStdU16String(active->GetName()).toStdString() + " step " +
                         std::to_string(step)
                   : std::string("none"))
        << "\n";
    // The window's document key selects the steps to count: false asks for those to undo, true for
    // those to redo. Without an undo stack both counts print as 0.
    out << "undo steps: " << (AppUndoStack ? AppUndoStack->StepCount(key, false) : 0)
        << " redo steps: " << (AppUndoStack ? AppUndoStack->StepCount(key, true) : 0) << "\n";
    return out.str();
  }
  auto* form = dynamic_cast<TSourceImageForm*>(target_);
  if (!form) return "window: none\n";
  std::ostringstream out;
  ISrcImgFormTools* host = form->ToolHost();
  // Shared by the active and the suspended tool, so both lines have the same form; null becomes
  // "none". The rectified window's text has no line for a suspended tool.
  auto describe = [](Utensa::ITool* tool) {
    if (!tool) return std::string("none");
    std::uint32_t step = 0;
    tool->GetStep(&step);
    return QString::fromStdU16String(tool->GetName()).toStdString() + " step " +
           std::to_string(step);
  };
  Utensa::ITool* active = host ? host->ActiveTool() : nullptr;
  Utensa::ITool* suspended = nullptr;
  if (host && host->Manager() && host->Manager()->GetSuspendedTool(&suspended) == 0 && suspended)
    suspended->Release();
  const std::int32_t key = form->DocKey();
  out << "window: image " << form->ImageID() << "\n";
  out << "tool: " << describe(active) << "\n";
  out << "suspended: " << describe(suspended) << "\n";
  out << "undo steps: " << (AppUndoStack ? AppUndoStack->StepCount(key, false) : 0)
      << " redo steps: " << (AppUndoStack ? AppUndoStack->StepCount(key, true) : 0) << "\n";
  return out.str();
}

std::string TSession::Snapshot() const {
  // The parts can simply be joined because each ends with a line break. The drawing part includes
  // the selection here. Without a target window the last two parts shrink to "drawing: none" and
  // "window: none".
  return ProjectSnapshot() + DrawingSnapshot() + WindowSnapshot();
}

}  // namespace velumo::harness
