/*
 * Turns project vectors into drawing entities and copies the project's layers into a drawing. A
 * rule table gives for each supported kind the entity type, the application id and the way its
 * geometry is written. Creating prepares an entity, fills it and inserts it; updating refills an
 * existing entity whose type and id still fit the vector. Both ways read the common attributes
 * first, share Build, and finish with Link, which ties vector and entity together. Functions with
 * a code return 0 for success and 10 for arguments or kinds they cannot use.
 */
#include "velumo/imagewin/vector_entity.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "dravio/model/entity_complex_polyline.h"
#include "dravio/model/entity_hatch_intf.h"
#include "dravio/model/entity_polyline.h"
#include "dravio/model/entity_spline.h"
#include "dravio/model/entity_text.h"
#include "dravio/model/layers.h"
#include "platform/fondix/interface_cast.h"
#include "platform/fondix/std_interface.h"
#include "velumo/foundation/messages.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vector_kinds.h"

namespace velumo {

using Dravio::ICADEntity;
using Kartex::T_POINT2D;
using VelumoLib::IVelumoVector;
using VelumoLib::VelumoVectorKind;
using VelumoLib::VelumoVectorVertex;

namespace {

// The same property has a different bit on each side, 0x4 on the vector and 0x2 on the entity, so
// it travels as a bool and the flags are not copied as a mask.
constexpr uint32_t kNegativeSolidVectorFlag = 0x4;
constexpr uint32_t kNegativeSolidEntityFlag = 0x2;

enum class Builder { None, FixedPoints, Polyline, ComplexPolyline, Spline, Text, Hatch, ImgInfos };

// FixedCount is 0 for kinds whose number of points comes from the vector itself. Pair is what the
// drawing is asked to prepare and what an update compares with.
struct KindRule {
  uint32_t Kind;
  Builder Build;
  TEntityAppID Pair;
  unsigned FixedCount;  // points written by the fixed-point builder
  bool Width;           // besides colour
  bool LineStyle;
};

// A kind without a row here gets no entity. Polygon and polyline share an entity type and differ
// by application id, while point and polyline share the id and differ by type, so only the whole
// pair tells them apart.
constexpr std::array kRules{
    KindRule{VelumoLib::VVK_POINT,
             Builder::FixedPoints,
             {Dravio::CAD_ENTITY_POINT, kVectorAppIdPointOrPolyline},
             1,
             true,
             false},
    KindRule{VelumoLib::VVK_LINE,
             Builder::FixedPoints,
             {Dravio::CAD_ENTITY_LINE, kVectorAppIdLine},
             2,
             true,
             true},
    KindRule{VelumoLib::VVK_POLYGON,
             Builder::Polyline,
             {Dravio::CAD_ENTITY_POLYLINE, kVectorAppIdDefault},
             0,
             true,
             true},
    KindRule{VelumoLib::VVK_POLYLINE,
             Builder::Polyline,
             {Dravio::CAD_ENTITY_POLYLINE, kVectorAppIdPointOrPolyline},
             0,
             true,
             true},
    KindRule{VelumoLib::VVK_CIRCLE,
             Builder::FixedPoints,
             {Dravio::CAD_ENTITY_CIRCLE, kVectorAppIdDefault},
             2,
             true,
             true},
    KindRule{VelumoLib::VVK_ARC3P,
             Builder::FixedPoints,
             {Dravio::CAD_ENTITY_ARC, kVectorAppIdDefault},
             3,
             true,
             true},
    KindRule{VelumoLib::VVK_COMPLEXPLINE,
             Builder::ComplexPolyline,
             {Dravio::CAD_ENTITY_COMPLEX_PLINE, kVectorAppIdDefault},
             0,
             true,
             true},
    KindRule{VelumoLib::VVK_SPLINE,
             Builder::Spline,
             {Dravio::CAD_ENTITY_SPLINE, kVectorAppIdDefault},
             0,
             true,
             true},
    // A text draws no line, but keeps its vector's line style: the bar
    // shows it for the selected text and a pasted copy takes it back.
    KindRule{VelumoLib::VVK_TEXT,
             Builder::Text,
             {Dravio::CAD_ENTITY_TEXT, kVectorAppIdDefault},
             2,
             false,
             true},
    KindRule{VelumoLib::VVK_HATCH,
             Builder::Hatch,
             {Dravio::CAD_ENTITY_HATCH, kVectorAppIdDefault},
             0,
             true,
             true},
    KindRule{VelumoLib::VVK_XLINE,
             Builder::FixedPoints,
             {Dravio::CAD_ENTITY_XLINE, kVectorAppIdDefault},
             2,
             true,
             true},
    KindRule{VelumoLib::VVK_IMGINFOS,
             Builder::ImgInfos,
             {kImgInfosEntityType, kVectorAppIdImgInfos},
             0,
             false,
             false},
};

// The rule of a kind with the pair it gives; null for a kind without entity.
const KindRule* RuleOf(const VelumoVectorKind& kind, TEntityAppID* pair) {
  // The pair is written only when a rule is returned. Of the image infos just the block has an
  // entity; other subtypes end the search with null.
  for (const KindRule& r : kRules) {
    if (r.Kind != kind.Kind) continue;
    if (r.Build == Builder::ImgInfos && kind.SubType != VelumoLib::VVS_IMGINFOS_BLOCK)
      return nullptr;
    *pair = r.Pair;
    // The main polygon uses the polygon's row with an id of its own. A polygon that becomes the
    // main one therefore no longer matches its old entity, and an update of that entity is
    // refused.
    if (VelumoLib::IsMainPolygon(kind)) pair->AppId = kVectorAppIdMainPolygon;
    return &r;
  }
  return nullptr;
}

// What is read of every vector once per conversion.
struct CommonAttributes {
  VelumoVectorKind Kind{};
  VelumoLib::VelumoVectorRuntimeID RuntimeId = VelumoLib::kNoVectorRuntimeID;
  uint32_t VertexCount = 0;
  Pixara::GfxColor Color{};
  int Width = 0;
  Dravio::CADLineStyle LineStyle{};
  double Z = 0.0;
  double Elevation = 0.0;
  bool NegativeSolid = false;
};

// The getters' return codes are not looked at. Every value is initialised beforehand, so one that
// a getter leaves unwritten is still defined.
CommonAttributes ReadCommon(IVelumoVector* v) {
  CommonAttributes a;
  v->GetKind(&a.Kind);
  v->GetRuntimeID(&a.RuntimeId);
  v->GetVtxCount(&a.VertexCount);
  uint32_t color = 0;
  v->GetColor(&color);
  a.Color = VectorColorToEntity(color);
  int32_t width = 0;
  v->GetLineWidth(&width);
  a.Width = VectorWidthToEntity(width);
  char16_t name[VelumoLib::kLineStyleNameChars] = {};
  v->GetLineStyleName(name, nullptr);
  a.LineStyle.Flags = Dravio::CAD_LNSTYLE_NAMED;
  Dravio::CADLineStyleSetName(a.LineStyle, name);
  v->GetZ(&a.Z);
  v->GetElevation(&a.Elevation);
  // CheckFlag is read like the other yes/no calls here: 0 means that the flag is set.
  a.NegativeSolid = v->CheckFlag(kNegativeSolidVectorFlag) == 0;
  return a;
}

T_POINT2D VertexPoint(IVelumoVector* v, uint32_t index) {
  VelumoVectorVertex vertex{};
  vertex.Size = sizeof vertex;
  // An unreadable vertex becomes the origin and is not left out, so the vertices after it keep
  // their index.
  if (v->GetVtx(index, &vertex) != 0) return {0.0, 0.0};
  return vertex.ImagePt;
}

// Closed flag of the kinds that keep one: their IsClosed answers 0 for yes.
template <class KindIntf>
int ClosedOf(IVelumoVector* v) {
  auto* k = Fondix::InterfaceCast<KindIntf>(v);
  // A vector without the kind's interface counts as open.
  return k && k->IsClosed() == 0 ? 1 : 0;
}

// Empties a vertex-list entity and appends the vector's vertices.
template <class EntityIntf>
void RefillPoints(EntityIntf* e, IVelumoVector* v, uint32_t count) {
  // The old points must go first, since an update would otherwise append the new vertices to them.
  e->DeletePoints(0, Dravio::CAD_NO_PT_LIMIT);
  for (uint32_t i = 0; i < count; ++i) {
    const T_POINT2D p = VertexPoint(v, i);
    e->AddPoint(&p, nullptr);
  }
}

// The type is asked of the entity because the order of the points depends on it: see
// VectorVertexOfEntityPoint.
void WriteFixedPoints(ICADEntity* e, IVelumoVector* v, unsigned count) {
  unsigned short type = 0;
  e->GetIntfID(&type);
  for (unsigned i = 0; i < count; ++i) {
    const T_POINT2D p = VertexPoint(v, VectorVertexOfEntityPoint(type, i));
    e->SetPoint(i, &p);
  }
}

void WritePolyline(ICADEntity* e, IVelumoVector* v, const CommonAttributes& a) {
  auto* pl = Fondix::InterfaceCast<Dravio::ICADEntityPolyline>(e);
  if (!pl) return;
  const bool polygon = a.Kind.Kind == VelumoLib::VVK_POLYGON;
  // Whether the entity is closed follows from the kind alone: a polyline is opened before its
  // points are refilled, a polygon is closed once they are in.
  if (!polygon) pl->SetClosed(0);
  RefillPoints(pl, v, a.VertexCount);
  if (polygon) pl->SetClosed(1);
}

void WriteComplexPolyline(ICADEntity* e, IVelumoVector* v, const CommonAttributes& a) {
  auto* cp = Fondix::InterfaceCast<Dravio::ICADEntityComplexPolyline>(e);
  auto* vcp = Fondix::InterfaceCast<VelumoLib::IVelumoVectorComplexPline>(v);
  if (!cp || !vcp) return;
  cp->DeletePoints(0, Dravio::CAD_NO_PT_LIMIT);
  for (uint32_t i = 0; i < a.VertexCount; ++i) {
    VelumoLib::VelumoComplexPlineVertex vertex{};
    vertex.Size = sizeof vertex;
    // A failed read may have filled part of the vertex, so it is reset as a whole: the entity gets
    // a point at the origin with type 0, and the count still agrees with the vector.
    if (vcp->GetVtxEx(i, &vertex) != 0) vertex = {};
    unsigned index = 0;
    cp->AddPoint(&vertex.ImagePt, &index);
    // Types 0, 1 and 2 are passed on; a larger one such as 3 becomes 0. The type is set at the
    // index AddPoint reported, so it belongs to the point just added.
    const unsigned char type = vertex.VertexType <= 2 ? vertex.VertexType : 0;
    cp->SetVtxType(index, type);
  }
  cp->SetClosed(ClosedOf<VelumoLib::IVelumoVectorComplexPline>(v));
}

void WriteSpline(ICADEntity* e, IVelumoVector* v, const CommonAttributes& a) {
  auto* sp = Fondix::InterfaceCast<Dravio::ICADEntitySpline>(e);
  if (!sp) return;
  RefillPoints(sp, v, a.VertexCount);
  sp->SetClosed(ClosedOf<VelumoLib::IVelumoVectorSpline>(v));
}

void WriteText(ICADEntity* e, IVelumoVector* v, bool update) {
  auto* tx = Fondix::InterfaceCast<Dravio::ICADEntityText>(e);
  if (!tx) return;
  // The first call only asks for the length. The buffer has one element more, so a text of 5
  // characters gets 6 and stays terminated.
  uint32_t length = 0;
  v->GetText(nullptr, &length);
  if (length != 0) {
    std::vector<char16_t> text(length + 1u, u'\0');
    v->GetText(text.data(), &length);
    tx->SetText(text.data());
  } else if (update) {
    // An emptied text must not keep showing the old one.
    tx->SetText(u"");
  }
  Dravio::GfxDrawTargetText2PFontSettings font{};
  font.Size = Dravio::kText2PFontSettingsSize;
  v->GetFontSettings(&font);
  Dravio::CADEntityTextFontSettings out{};
  out.Size = Dravio::kText2PFontSettingsSize;
  // The entity's field decides how much is copied, so the vector's face field must be at least as
  // large.
  std::memcpy(out.Face, font.Face, sizeof out.Face);
  out.Size1 = font.Size1;
  out.Size2 = font.Size2;
  // Only the style bits the entity knows are passed on.
  out.Bits = static_cast<uint16_t>(font.Bits & Dravio::CAD_TEXT_STYLE_MASK);
  tx->SetFontSettings(&out);
}

void WriteHatchData(Dravio::ICADEntityHatch* h, IVelumoVector* v) {
  auto* vh = AsVectorHatch(v);
  if (!h || !vh) return;
  // The two sides count differently: the vector answers 0 for yes, the entity takes 1 for yes.
  h->SetIsAssociative(vh->IsAssociative() == 0 ? 1 : 0);
  char16_t name[VelumoLib::kHatchNameChars] = {};
  vh->GetHatchName(name, nullptr);
  h->SetHatchName(name);
  // Angle 0 and scale 1 hold where the vector writes no value of its own.
  double angle = 0.0, scale = 1.0;
  vh->GetHatchAngle(&angle);
  h->SetHatchAngle(angle);
  vh->GetHatchScaleFactor(&scale);
  h->SetHatchScaleFactor(scale);
  uint32_t mode = 0;
  vh->GetHatchFillMode(&mode);
  h->SetHatchFillMode(mode);
  uint32_t count = 0;
  vh->GetPathVertexCount(&count);
  for (uint32_t i = 0; i < count; ++i) {
    VelumoLib::VelumoHatchPathVertex in{};
    in.Size = sizeof in;
    // An unreadable boundary vertex is left out, unlike a polyline's, which becomes the origin.
    // PathIndex goes along with each vertex and keeps it with its path.
    if (vh->GetPathVertex(i, &in) != 0) continue;
    Dravio::CADEntityHatchPathVertex out{};
    out.Size = sizeof out;
    out.Kind = in.ElementKind;
    out.PathIndex = in.PathIndex;
    out.Pt = in.ImagePt;
    h->AddPathVertex(&out, nullptr);
  }
}

// Writes everything of the vector into the entity (its own kind interface).
void Build(const KindRule& rule, ICADEntity* e, IVelumoVector* v, const CommonAttributes& a,
           bool update) {
  // Slot 0 carries the vector's runtime id as a pointer-sized number, not as an address to follow;
  // EntityLinkOf reads it back.
  e->SetAppData(0, reinterpret_cast<void*>(a.RuntimeId), 0);
  if (rule.Build == Builder::Spline) {
    uint32_t degree = Dravio::CAD_SPLINE_DEFAULT_DEGREE;
    if (auto* vs = Fondix::InterfaceCast<VelumoLib::IVelumoVectorSpline>(v)) vs->GetDegree(&degree);
    if (auto* sp = Fondix::InterfaceCast<Dravio::ICADEntitySpline>(e)) sp->SetDegree(degree);
  }
  // Update rebuilds the boundary from nothing.
  auto* hatch =
      rule.Build == Builder::Hatch ? Fondix::InterfaceCast<Dravio::ICADEntityHatch>(e) : nullptr;
  // Clearing comes before the colour, width and line style are written, so it cannot undo them.
  if (hatch) hatch->Clear();
  e->SetColor(&a.Color);
  if (rule.Width) e->SetLineWidth(a.Width);
  if (rule.LineStyle) e->SetLineStyle(&a.LineStyle);
  switch (rule.Build) {
    case Builder::FixedPoints:
    case Builder::Text:
      WriteFixedPoints(e, v, rule.FixedCount);
      if (rule.Build == Builder::Text) WriteText(e, v, update);
      break;
    case Builder::Polyline:
      WritePolyline(e, v, a);
      break;
    case Builder::ComplexPolyline:
      WriteComplexPolyline(e, v, a);
      break;
    case Builder::Spline:
      WriteSpline(e, v, a);
      break;
    case Builder::Hatch:
      WriteHatchData(hatch, v);
      break;
    case Builder::ImgInfos:
      // Only the block's two corners exist; further vertices are refused.
      WriteFixedPoints(e, v, a.VertexCount);
      // The block leaves here, so it gets no Z, elevation or negative-solid flag.
      return;
    case Builder::None:
      return;
  }
  e->SetZ(a.Z);
  e->SetZElevation(a.Elevation);
  e->ChangeFlag(kNegativeSolidEntityFlag, a.NegativeSolid ? 1 : 0, 0);
}

// The vector remembers the entity's id and the entity takes the vector's layer index. With the
// runtime id in slot 0 each side can be found from the other. The two steps are independent: when
// one query fails, the other value is still set.
void Link(ICADEntity* e, IVelumoVector* v) {
  Dravio::CADEntityRuntimeID_Dummy* id = nullptr;
  if (e->GetID(&id) == 0) v->SetAppRef(reinterpret_cast<uintptr_t>(id));
  uint32_t layer = 0;
  if (v->GetLayerIndex(&layer) == 0) e->SetLayerIndex(layer);
}

// A failed query counts as a mismatch, so an entity that cannot name its type or id is not
// updated.
bool SamePair(ICADEntity* e, const TEntityAppID& pair) {
  unsigned short type = 0;
  unsigned appId = 0;
  return e->GetIntfID(&type) == 0 && e->GetAppID(&appId) == 0 && type == pair.Type &&
         appId == pair.AppId;
}

}  // namespace

// Gives back the type, application id and runtime id that Build and the insertion left on the
// entity. Parts that are not filled in stay 0; the entity itself must not be null.
TEntityLink EntityLinkOf(ICADEntity* entity) {
  unsigned short type = 0;
  unsigned app = 0;
  void* slot = nullptr;
  entity->GetIntfID(&type);
  entity->GetAppID(&app);
  entity->GetAppData(0, &slot);
  return {{type, app}, reinterpret_cast<std::uintptr_t>(slot)};
}

std::uint32_t VectorVertexOfEntityPoint(unsigned short entityType, std::uint32_t point) {
  // The arc entity keeps start, end, middle; its vector start, middle, end.
  if (entityType == Dravio::CAD_ENTITY_ARC && (point == 1 || point == 2)) return 3 - point;
  return point;
}

// The output may be null when only the answer matters, and it is left untouched when the kind has
// no entity.
bool EntityAppIDOfVectorKind(const VelumoVectorKind& kind, TEntityAppID* out) {
  TEntityAppID pair;
  if (!RuleOf(kind, &pair)) return false;
  if (out) *out = pair;
  return true;
}

Pixara::GfxColor VectorColorToEntity(std::uint32_t color) {
  Pixara::GfxColor c{0, color};
  // Both tests look at the vector's value and not at the converted one, so the first result cannot
  // be taken for the second case. Other colours pass unchanged.
  if (color == VelumoLib::kVectorColorByLayer) c.Value = Pixara::GfxColor::kRGBByLayer;
  if (color == VelumoLib::kVectorColorByBlock) c.Value = Pixara::GfxColor::kRGBByBlock;
  return c;
}

int VectorWidthToEntity(std::int32_t width) {
  // By-layer and by-block become the two lowest 16-bit values; an ordinary width such as 25 stays
  // 25.
  if (width == VelumoLib::kVectorWidthByLayer) return -32768;
  if (width == VelumoLib::kVectorWidthByBlock) return -32767;
  return width;
}

VelumoLib::IVelumoVectorHatch* AsVectorHatch(IVelumoVector* vector) {
  return Fondix::InterfaceCast<VelumoLib::IVelumoVectorHatch>(vector);
}

unsigned PrepareCADEntityFromVector(Dravio::ICADDrawing* drawing, IVelumoVector* vector,
                                    Dravio::CADPreparedEntity* out) {
  if (!out) return 10;
  // The output is emptied before the other checks, so a failed call leaves no entity from an
  // earlier use in it.
  out->Reset();
  if (!drawing || !vector) return 10;
  const CommonAttributes a = ReadCommon(vector);
  TEntityAppID pair;
  const KindRule* rule = RuleOf(a.Kind, &pair);
  if (!rule) return 10;
  if (const int rc = drawing->PrepareEntity(pair.Type, pair.AppId, out)) return unsigned(rc);
  // The entity is complete except for its link: the id and the layer follow in
  // InsertCADEntityFromVector, once the drawing has taken it in.
  Build(*rule, out->Entity()->CastToRealEntity(), vector, a, false);
  return 0;
}

unsigned InsertCADEntityFromVector(Dravio::ICADDrawing* drawing, IVelumoVector* vector,
                                   Dravio::CADPreparedEntity& prepared, ICADEntity** out) {
  if (out) *out = nullptr;
  if (!drawing || !vector || !prepared) return 10;
  // A vector prepared apart from its set gets its runtime id when added.
  VelumoLib::VelumoVectorRuntimeID runtime = VelumoLib::kNoVectorRuntimeID;
  vector->GetRuntimeID(&runtime);
  prepared.Entity()->SetAppData(0, reinterpret_cast<void*>(runtime), 0);
  ICADEntity* entity = nullptr;
  const int rc = drawing->InsertPreparedEntity(prepared, &entity, 0);
  if (rc != 0 || !entity) {
    // A reference that came with an error code is given back here. Success without an entity is
    // reported as 2, so that 0 always means an inserted entity.
    if (entity) entity->Release();
    return rc != 0 ? static_cast<unsigned>(rc) : 2u;
  }
  Link(entity, vector);
  // The caller who asks for the entity receives its reference and must release it; otherwise it is
  // released here.
  if (out)
    *out = entity;
  else
    entity->Release();
  return 0;
}

// Prepares and inserts in one call. The arguments are checked by the two steps, and the first code
// other than 0 is returned.
unsigned CreateCADEntityFromVector(Dravio::ICADDrawing* drawing, IVelumoVector* vector,
                                   ICADEntity** out) {
  if (out) *out = nullptr;
  Dravio::CADPreparedEntity prepared;
  if (const unsigned rc = PrepareCADEntityFromVector(drawing, vector, &prepared)) return rc;
  return InsertCADEntityFromVector(drawing, vector, prepared, out);
}

// Refills the entity in place. Code 10 also means that the vector's kind now needs another type or
// application id; the entity is then unchanged, and the caller has to create a new one. The
// caller's reference is neither taken over nor released.
unsigned UpdateCADEntityFromVector(Dravio::ICADDrawing* drawing, IVelumoVector* vector,
                                   ICADEntity* entity) {
  if (!drawing || !vector || !entity) return 10;
  const CommonAttributes a = ReadCommon(vector);
  TEntityAppID pair;
  const KindRule* rule = RuleOf(a.Kind, &pair);
  if (!rule || !SamePair(entity, pair)) return 10;
  Build(*rule, entity->CastToRealEntity(), vector, a, true);
  Link(entity, vector);
  return 0;
}

unsigned CopyLayersToDrawing(VelumoLib::IVelumoLayers* layers, Dravio::ICADLayers* drawingLayers,
                             bool makeDefault) {
  if (!drawingLayers || (!layers && !makeDefault)) return 10;
  // The old layers are gone from here on, so a later failure leaves the drawing with only the
  // layers added until then.
  drawingLayers->Clear();
  uint32_t count = 0;
  // A count that cannot be read is treated as no layers, which still leads to the default layer
  // when one is wanted.
  if (layers && layers->GetCount(&count) != 0) count = 0;
  for (uint32_t i = 0; i < count; ++i) {
    VelumoLib::VelumoLayerSettings in{};
    in.Size = VelumoLib::kLayerSettingsSize;
    // The result is not checked: an unreadable layer is added from the zeroed settings, so the
    // layers after it keep their index.
    layers->GetLayer(i, &in);
    Dravio::CADLayerSettings out{};
    out.Size = sizeof out;
    Fondix::DSStructInit(&out);
    // The project's whole name field is copied, so it must fit into the drawing's; the last
    // character is then forced to zero to end the name.
    std::memcpy(out.Name, in.Name, sizeof in.Name);
    out.Name[Dravio::CAD_LAYER_NAME_LEN - 1] = u'\0';
    // Only these four status bits are carried over; other project flags stay behind.
    out.Status = in.Flags & (Dravio::CAD_LAYER_ON | Dravio::CAD_LAYER_NOSEL1 |
                             Dravio::CAD_LAYER_NOSEL2 | Dravio::CAD_LAYER_ONSCREEN);
    out.Color = Pixara::GfxColor{0, in.Color};
    out.LineStyle.Flags = Dravio::CAD_LNSTYLE_NAMED;
    // The view ends at the terminator, so the unused rest of the array does not become part of the
    // name.
    Dravio::CADLineStyleSetName(
        out.LineStyle, std::u16string_view(in.LineStyleName,
                                           std::char_traits<char16_t>::length(in.LineStyleName)));
    out.LineStyleScale = in.LineStyleScaleFactor;
    out.LineWidth = static_cast<int16_t>(in.LineWidth);
    // A missing layer would shift every later entity's layer index.
    if (const int rc = drawingLayers->AddLayer(&out, nullptr); rc != 0)
      return static_cast<unsigned>(rc);
  }
  // The default layer is added only when nothing was copied: switched on, shown on screen and
  // drawn with a continuous line.
  if (count == 0 && makeDefault) {
    Dravio::CADLayerSettings out{};
    out.Size = sizeof out;
    Fondix::DSStructInit(&out);
    out.Status = Dravio::CAD_LAYER_ON | Dravio::CAD_LAYER_ONSCREEN;
    out.Color = Pixara::GfxColor{0, 0};
    out.LineStyle.Flags = Dravio::CAD_LNSTYLE_NAMED;
    Dravio::CADLineStyleSetName(out.LineStyle, u"CONTINUOUS");
    out.LineStyleScale = 1.0;
    out.LineWidth = 1;
    if (const int rc = drawingLayers->AddLayer(&out, nullptr); rc != 0)
      return static_cast<unsigned>(rc);
  }
  return 0;
}

// Names are messages at an offset from 6600: the main polygon has 0, other polygons 1, a complex
// polyline 24. An image-infos legend has a name here although it has no entity. A null or unknown
// kind gives a question mark.
TLStr GetVectorKindName(const VelumoVectorKind* kind) {
  constexpr uint32_t kBase = 6600;
  if (!kind) return TLStr(u"?");
  uint32_t offset = 0;
  switch (kind->Kind) {
    case VelumoLib::VVK_POLYGON:
      offset = kind->SubType == VelumoLib::VVS_MAINPOLYGON ? 0 : 1;
      break;
    case VelumoLib::VVK_IMGINFOS:
      if (kind->SubType == VelumoLib::VVS_IMGINFOS_BLOCK)
        offset = 8;
      else if (kind->SubType == VelumoLib::VVS_IMGINFOS_LEGEND)
        offset = 9;
      else
        return TLStr(u"?");
      break;
    case VelumoLib::VVK_COMPLEXPLINE:
      offset = 24;
      break;
    default:
      // The range test relies on the kinds from circle to construction line being numbered without
      // a gap.
      if (kind->Kind < VelumoLib::VVK_CIRCLE || kind->Kind > VelumoLib::VVK_XLINE)
        return TLStr(u"?");
      // Circle to text sit one below their kind number, the block taking two.
      offset = kind->Kind < VelumoLib::VVK_IMGINFOS ? kind->Kind - 1 : kind->Kind;
  }
  return TLStr(GetMsg(msg::FromRange(kBase, offset)));
}

bool IsWinVistaOrLater() {
  // The answer is constant; the system is not asked.
  return true;
}

// Reads a text through the getter passed in, first its length and then its characters. A null
// vector or a failed call gives an empty string, which the caller cannot tell from an empty text.
std::u16string ReadVectorText(VelumoLib::IVelumoVector* vector,
                              unsigned (VelumoLib::IVelumoVector::*get)(char16_t*,
                                                                        std::uint32_t*)) {
  std::uint32_t length = 0;
  if (!vector || (vector->*get)(nullptr, &length) != 0) return {};
  std::u16string text(length + 1, u'\0');
  if ((vector->*get)(text.data(), &length) != 0) return {};
  // The second call may report another length. With room for 5 characters, a report of 3 shortens
  // the text to 3, and one of 9 is held to 5, which also drops the spare terminator.
  text.resize(std::min<std::size_t>(length, text.size() - 1));
  return text;
}

}  // namespace velumo
