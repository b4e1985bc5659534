/*
 * Summarizes the selected entities of a drawing into a table of property slots and derives the
 * fields of the property record from it. BuildSelectionProps runs the steps in order:
 * SummarizeSelection fills the slots, the present and common slots are counted, SummarySort orders
 * the index and SummaryToObjProps translates the slots. Every entity passes through AddEntity,
 * which tries the image's own objects first and then the vector kinds. A slot keeps its first
 * value, how many entities supplied it and how many agree with that first value; the tiled path
 * must reach the same counts as the one-by-one walk.
 */
#include "velumo/imagewin/selection_props.h"

#include "velumo/imagewin/vector_entity.h"

#include <QCollator>
#include <QString>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "dravio/render/draw_target.h"
#include "platform/fondix/std_interface.h"
#include "platform/fondix/std_ref.h"
#include "platform/kartex/circle2d.h"
#include "platform/lintra/wide_text.h"
#include "velumo/foundation/messages.h"
#include "velumolib/project/images.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vector_kinds.h"
#include "velumolib/project/vectors.h"
#include "velumolib/rectification/parallel_tiles.h"

namespace velumo {

namespace {

using VelumoLib::IVelumoVector;
using VectorRef = Fondix::StdRef<IVelumoVector>;

// Each value is compared with the slot's first value, not with its neighbour: 0, 0.000008 and
// 0.000016 give Count 3 and Equal 2, though each is close to the one before it.
constexpr double kRealTolerance = 1e-5;
// The two smallest 32-bit integers serve as marks. As they are negative too, they must be tested
// before a negative width is read as points.
constexpr std::int32_t kWidthByLayer = std::int32_t(0x80000000u);
constexpr std::int32_t kWidthByBlock = std::int32_t(0x80000001u);

// Groups of the slots, in slot order.
constexpr std::uint8_t kGroups[kSummarySlots] = {
    0, 0, 0, 0, 0, 0, 1, 1, 1, 5, 5, 2, 2, 2, 3, 3, 3, 4, 4, 4, 6, 6, 7,  7,  8,
    8, 0, 9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 10, 10};

// A slot's entry after counting one more entity; null for a slot outside
// the table. `first` tells whether the value is the first one.
SelectionSummaryEntry* Count(SelectionSummary& s, unsigned slot, bool* first) {
  // Callers get null for a slot outside the table and then leave the summary unchanged.
  if (slot >= kSummarySlots) return nullptr;
  SelectionSummaryEntry& e = s.Slots[slot];
  e.Group = kGroups[slot];
  *first = ++e.Count == 1;
  // The first value agrees with itself, so one entity alone already gives Count 1 and Equal 1,
  // which Uniform accepts.
  if (*first) e.Equal = 1;
  return &e;
}

struct TCollectContext {
  const ObjPropsRecord* rec;
  SelectionSummary* summary;
};

// Adds the vertices' image (u, v) and object (X, Y) positions to the slots
// of points 1 to n.
void AddVertices(SelectionSummary& s, IVelumoVector* v, unsigned n, bool image, bool object) {
  // Only the first coordinate of each point is listed; the second goes to the next slot, so each
  // pair of slots has to stay adjacent. n can be 3 at most.
  static constexpr unsigned kU[] = {kSlotP1U, kSlotP2U, kSlotP3U};
  static constexpr unsigned kX[] = {kSlotP1X, kSlotP2X, kSlotP3X};
  for (unsigned i = 0; i < n; ++i) {
    VelumoLib::VelumoVectorVertex vtx{};
    // Size is filled in before the call here as for the other sized records passed to the getters.
    vtx.Size = sizeof vtx;
    // The first vertex that cannot be read ends the loop; slots of the vertices before it stay
    // counted.
    if (v->GetVtx(i, &vtx) != 0) return;
    if (image) {
      SummaryAddReal(s, kU[i], vtx.ImagePt.x);
      SummaryAddReal(s, kU[i] + 1, vtx.ImagePt.y);
    }
    if (object) {
      SummaryAddReal(s, kX[i], vtx.WorldPt.x);
      SummaryAddReal(s, kX[i] + 1, vtx.WorldPt.y);
    }
  }
}

// Colour, width and layer start at 0 and are added whatever the getters return, so these slots
// count once for each vector that comes here.
void AddCommonVectorSlots(SelectionSummary& s, IVelumoVector* v) {
  SummaryAddString(s, kSlotCode, ReadVectorText(v, &IVelumoVector::GetCode));
  uint32_t color = 0, layer = 0;
  std::int32_t width = 0;
  v->GetColor(&color);
  SummaryAddInt(s, kSlotColor, std::int32_t(color));
  SummaryAddString(s, kSlotLineStyle, ReadVectorText(v, &IVelumoVector::GetLineStyleName));
  v->GetLineWidth(&width);
  SummaryAddInt(s, kSlotLineWidth, width);
  v->GetLayerIndex(&layer);
  SummaryAddInt(s, kSlotLayer, std::int32_t(layer));
}

void AddLength(SelectionSummary& s, IVelumoVector* v) {
  double length = 0;
  // A length that cannot be read is not counted. The slot's Count then stays below EntityCount, so
  // the property is not listed as common.
  if (v->GetLength(&length) == 0) SummaryAddReal(s, kSlotLength, length);
}

void AddArea(SelectionSummary& s, IVelumoVector* v) {
  double area = 0;
  if (v->GetArea(&area) == 0) SummaryAddReal(s, kSlotArea, area);
}

template <class Kind>
void AddClosedFigure(SelectionSummary& s, IVelumoVector* v) {
  AddCommonVectorSlots(s, v);
  AddLength(s, v);
  auto* kind = dynamic_cast<Kind*>(v);
  if (!kind) return;
  // The method answers by result code: 0 means closed.
  const bool closed = kind->IsClosed() == 0;
  SummaryAddBool(s, kSlotClosed, closed);
  // An open figure supplies no area, so a selection of open and closed figures has an area slot
  // that is present but not common.
  if (closed) AddArea(s, v);
  if constexpr (std::is_same_v<Kind, VelumoLib::IVelumoVectorSpline>) {
    uint32_t degree = 0;
    if (kind->GetDegree(&degree) == 0) SummaryAddInt(s, kSlotSplineDegree, std::int32_t(degree));
  }
}

void AddText(SelectionSummary& s, IVelumoVector* v) {
  SummaryAddString(s, kSlotCode, ReadVectorText(v, &IVelumoVector::GetCode));
  SummaryAddString(s, kSlotText, ReadVectorText(v, &IVelumoVector::GetText));
  uint32_t color = 0, layer = 0;
  v->GetColor(&color);
  SummaryAddInt(s, kSlotColor, std::int32_t(color));
  v->GetLayerIndex(&layer);
  SummaryAddInt(s, kSlotLayer, std::int32_t(layer));
  // From here on a failure only leaves out slots: without font settings the code, text, colour,
  // layer and vertices still count.
  AddVertices(s, v, 2, true, true);
  Dravio::GfxDrawTargetText2PFontSettings font{};
  font.Size = sizeof font;
  if (v->GetFontSettings(&font) != 0) return;
  SummaryAddString(s, kSlotFontFace, Lintra::FieldText(font.Face, std::size(font.Face)));
  SummaryAddInt(s, kSlotTextHeight, font.Size1);
  // Packs the style into one integer so that it compares as a whole: bold and underlined with
  // alignment 2 gives 0x01 + 0x04 + 0x20 = 0x25. SummaryToObjProps takes the same bits apart, so
  // both must change together.
  const std::int32_t style = (font.Bold() ? 0x01 : 0) | (font.Italic() ? 0x02 : 0) |
                             (font.Underline() ? 0x04 : 0) | std::int32_t(font.Align() << 4);
  SummaryAddInt(s, kSlotTextStyle, style);
}

void AddHatch(SelectionSummary& s, IVelumoVector* v) {
  AddCommonVectorSlots(s, v);
  auto* hatch = AsVectorHatch(v);
  if (!hatch) return;
  uint32_t length = 0;
  // The name is read in two calls: the first, without a buffer, gives the length, and the second
  // fills a buffer with one more character for the terminator.
  if (hatch->GetHatchName(nullptr, &length) == 0) {
    std::u16string name(length + 1, u'\0');
    if (hatch->GetHatchName(name.data(), &length) == 0) {
      // The second call may change length; the smaller of the two sizes is kept, and the
      // terminator is cut off.
      name.resize(std::min<std::size_t>(length, name.size() - 1));
      SummaryAddString(s, kSlotHatchName, name);
    }
  }
  double angle = 0, scale = 0;
  uint32_t fill = 0;
  if (hatch->GetHatchAngle(&angle) == 0) SummaryAddReal(s, kSlotHatchAngle, angle);
  if (hatch->GetHatchScaleFactor(&scale) == 0) SummaryAddReal(s, kSlotHatchScale, scale);
  if (hatch->GetHatchFillMode(&fill) == 0) SummaryAddInt(s, kSlotHatchFill, std::int32_t(fill));
}

// The slots a vector entity supplies, by its (type, application id).
void AddVector(SelectionSummary& s, unsigned short type, unsigned app, IVelumoVector* v) {
  switch (type) {
    case Dravio::CAD_ENTITY_POINT:
      // A point with application id 5000 never gets here, as AddObject takes it; other ids than
      // 5001 supply no slots, though AddEntity has counted the entity.
      if (app != 5001) return;
      SummaryAddString(s, kSlotCode, ReadVectorText(v, &IVelumoVector::GetCode));
      {
        uint32_t color = 0, layer = 0;
        v->GetColor(&color);
        SummaryAddInt(s, kSlotColor, std::int32_t(color));
        v->GetLayerIndex(&layer);
        SummaryAddInt(s, kSlotLayer, std::int32_t(layer));
        VelumoLib::VelumoVectorVertex vtx{};
        vtx.Size = sizeof vtx;
        if (v->GetVtx(0, &vtx) == 0) {
          SummaryAddReal(s, kSlotX, vtx.WorldPt.x);
          SummaryAddReal(s, kSlotY, vtx.WorldPt.y);
        }
      }
      return;
    case Dravio::CAD_ENTITY_LINE:  // line vector (5003)
      AddCommonVectorSlots(s, v);
      AddVertices(s, v, 2, true, true);
      AddLength(s, v);
      return;
    case Dravio::CAD_ENTITY_POLYLINE:
      AddCommonVectorSlots(s, v);
      AddLength(s, v);
      // Of the polylines only those with application id 5000 supply an area.
      if (app == 5000) AddArea(s, v);
      return;
    case Dravio::CAD_ENTITY_RECT:
    case Dravio::CAD_ENTITY_SQUARE:
      AddCommonVectorSlots(s, v);
      AddVertices(s, v, 2, true, true);
      AddLength(s, v);
      AddArea(s, v);
      return;
    case Dravio::CAD_ENTITY_CIRCLE: {
      AddCommonVectorSlots(s, v);
      VelumoLib::VelumoVectorVertex c{}, r{};
      c.Size = r.Size = sizeof c;
      if (v->GetVtx(0, &c) == 0) {
        SummaryAddReal(s, kSlotU, c.ImagePt.x);
        SummaryAddReal(s, kSlotV, c.ImagePt.y);
        SummaryAddReal(s, kSlotX, c.WorldPt.x);
        SummaryAddReal(s, kSlotY, c.WorldPt.y);
      }
      AddLength(s, v);
      AddArea(s, v);
      // The radius is the object-space distance from vertex 0, the centre, to vertex 1: a centre
      // at (1, 1) and a vertex at (4, 5) give 5. Both must be readable, or the slot is left out.
      if (v->GetVtx(0, &c) == 0 && v->GetVtx(1, &r) == 0)
        SummaryAddReal(s, kSlotRadius,
                       std::hypot(r.WorldPt.x - c.WorldPt.x, r.WorldPt.y - c.WorldPt.y));
      return;
    }
    case Dravio::CAD_ENTITY_ARC: {
      AddCommonVectorSlots(s, v);
      AddVertices(s, v, 3, true, true);
      AddLength(s, v);
      Kartex::T_POINT2D pts[3];
      for (uint32_t i = 0; i < 3; ++i) {
        VelumoLib::VelumoVectorVertex vtx{};
        vtx.Size = sizeof vtx;
        if (v->GetVtx(i, &vtx) != 0) return;
        pts[i] = vtx.WorldPt;
      }
      Kartex::T_CIRCLE2D circle;
      // The arc's radius comes from the circle through its three object points. Where From3P
      // fails, the slot is left out and the others stay.
      if (circle.From3P(pts)) SummaryAddReal(s, kSlotRadius, circle.Radius());
      return;
    }
    case Dravio::CAD_ENTITY_TEXT:
      AddText(s, v);
      return;
    case Dravio::CAD_ENTITY_HATCH:
      AddHatch(s, v);
      return;
    case Dravio::CAD_ENTITY_XLINE:
      AddCommonVectorSlots(s, v);
      AddVertices(s, v, 2, true, true);
      return;
    case Dravio::CAD_ENTITY_SPLINE:
      AddClosedFigure<VelumoLib::IVelumoVectorSpline>(s, v);
      return;
    case Dravio::CAD_ENTITY_COMPLEX_PLINE:
      AddClosedFigure<VelumoLib::IVelumoVectorComplexPline>(s, v);
      return;
    default:
      return;
  }
}

// Finds an object by id in two steps, id to index and index to record. The member pointers let one
// body serve both image kinds and each object kind; a null image gives false, like an id that is
// not found.
template <class Image, class Rec>
bool ReadObject(Image* image, unsigned (Image::*indexById)(uint32_t, uint32_t*),
                unsigned (Image::*get)(uint32_t, Rec*), std::uint32_t id, Rec* rec) {
  std::uint32_t index = 0;
  *rec = {};
  rec->Size = sizeof *rec;
  return image && (image->*indexById)(id, &index) == 0 && (image->*get)(index, rec) == 0;
}

void AddCode(SelectionSummary& s, const char16_t* code) {
  SummaryAddString(s, kSlotCode, Lintra::FieldText(code, VelumoLib::kItemCodeChars));
}

void AddEnds(SelectionSummary& s, const Kartex::T_POINT2D& a, const Kartex::T_POINT2D& b) {
  SummaryAddReal(s, kSlotP1U, a.x);
  SummaryAddReal(s, kSlotP1V, a.y);
  SummaryAddReal(s, kSlotP2U, b.x);
  SummaryAddReal(s, kSlotP2V, b.y);
}

// Whether the pair shows one of the image's own objects rather than a
// vector.
bool IsObjectPair(unsigned short type, unsigned app) {
  return (type == Dravio::CAD_ENTITY_POINT && app == 5000) ||
         (type == Dravio::CAD_ENTITY_LINE && app >= 5000 && app <= 5002);
}

// The slots of the image's own objects; false for a pair that is no object.
bool AddObject(SelectionSummary& s, const ObjPropsRecord& rec, unsigned short type, unsigned app,
               std::uint32_t id) {
  using Src = VelumoLib::IVelumoSrcImage;
  using Rct = VelumoLib::IVelumoRectifiedImage;
  // False sends the entity on to AddVector. Once the pair is known as an object the answer is true
  // even if its record cannot be read, so its id is never taken for a vector's.
  if (!IsObjectPair(type, app)) return false;
  if (type == Dravio::CAD_ENTITY_POINT) {
    // A rectified image takes precedence over a source image when the record holds both.
    if (rec.RctfdImage) {
      VelumoLib::VelumoRctfdGCPoint p;
      if (!ReadObject(rec.RctfdImage, &Rct::IndexOfGCPointById, &Rct::GetGCPoint, id, &p))
        return true;
      AddCode(s, p.Code);
      SummaryAddReal(s, kSlotX, p.X);
      SummaryAddReal(s, kSlotY, p.Y);
      SummaryAddReal(s, kSlotZ, p.Z);
      SummaryAddReal(s, kSlotU, p.ImagePt.x);
      SummaryAddReal(s, kSlotV, p.ImagePt.y);
      // Bit 0 marks a point left out of the calculation, so the slot takes the inverse.
      SummaryAddBool(s, kSlotUsedInCalc, !(p.Flags & 1));
      return true;
    }
    VelumoLib::VelumoSrcGCPoint p;
    if (!ReadObject(rec.SrcImage, &Src::IndexOfGCPointById, &Src::GetGCPoint, id, &p)) return true;
    AddCode(s, p.Code);
    SummaryAddReal(s, kSlotX, p.X);
    SummaryAddReal(s, kSlotY, p.Y);
    SummaryAddReal(s, kSlotZ, p.Z);
    SummaryAddReal(s, kSlotU, p.Position.x);
    SummaryAddReal(s, kSlotV, p.Position.y);
    SummaryAddBool(s, kSlotUsedInCalc, !(p.Flags & 1));
    // Bit 1 is inverted in the same way. This slot and the weight come only from points of a
    // source image.
    SummaryAddBool(s, kSlotTransferred, !(p.Flags & 2));
    SummaryAddReal(s, kSlotWeight, p.Weight);
    return true;
  }
  if (app == 5000) {
    VelumoLib::VelumoSrcCadente c;
    if (rec.RctfdImage ||
        !ReadObject(rec.SrcImage, &Src::IndexOfCadenteById, &Src::GetCadente, id, &c))
      return true;
    AddCode(s, c.Code);
    AddEnds(s, c.P1, c.P2);
    SummaryAddReal(s, kSlotKnownLength, c.Length);
    SummaryAddReal(s, kSlotWeight, c.Weight);
    SummaryAddReal(s, kSlotCadenteAngle, c.Angle);
    SummaryAddReal(s, kSlotCadenteAngle2, c.Angle);
    SummaryAddBool(s, kSlotNoAngle, c.Flags & 1);
    SummaryAddBool(s, kSlotNoLength, c.Flags & 2);
    return true;
  }
  // The two remaining line kinds, 5001 and 5002, exist in rectified images only; without one the
  // entity is counted but supplies no slots.
  if (!rec.RctfdImage) return true;
  if (app == 5001) {
    VelumoLib::VelumoRctfdKnownMeasure m;
    if (!ReadObject(rec.RctfdImage, &Rct::IndexOfKnownMeasureById, &Rct::GetKnownMeasure, id, &m))
      return true;
    AddCode(s, m.Code);
    AddEnds(s, m.P1, m.P2);
    SummaryAddReal(s, kSlotKnownLength, m.Length);
    SummaryAddBool(s, kSlotUsedInCalc, !(m.Flags & 1));
    return true;
  }
  VelumoLib::VelumoRctfdComputedMeasure m;
  if (!ReadObject(rec.RctfdImage, &Rct::IndexOfComputedMeasureById, &Rct::GetComputedMeasure, id,
                  &m))
    return true;
  AddCode(s, m.Code);
  AddEnds(s, m.P1, m.P2);
  SummaryAddReal(s, kSlotComputedLength, m.Length);
  return true;
}

// One entity counted and its slots added: those of its object, or of its
// vector (null when it has none).
void AddEntity(SelectionSummary& s, const ObjPropsRecord& rec, const Dravio::CADEntityAppKey& key,
               IVelumoVector* vector) {
  // Counted before anything can fail. An entity without slots therefore still raises EntityCount,
  // which keeps each slot from being common.
  ++s.EntityCount;
  if (AddObject(s, rec, key.Type, key.AppID, static_cast<std::uint32_t>(key.Word0))) return;
  if (vector) AddVector(s, key.Type, key.AppID, vector);
}

// Each selected entity's vector, borrowed: the ones without an interface
// yet get theirs here, held by `made`. Looked up on all cores.
std::vector<IVelumoVector*> SelectedVectors(VelumoLib::IVelumoVectorsImp& set,
                                            std::span<const Dravio::CADEntityAppKey> keys,
                                            std::vector<VectorRef>& made) {
  std::vector<IVelumoVector*> vectors(keys.size(), nullptr);
  // Bytes rather than std::vector<bool>, whose neighbouring elements share storage and could not
  // be written from several threads at once.
  std::vector<std::uint8_t> missing(keys.size(), 0);
  constexpr std::size_t kTile = 4096;
  auto peek = [&](std::uint32_t tile) {
    // Each call writes only the elements of its own range, so the tiles need no lock: tile 1
    // covers 4096 to 8191, cut at the number of keys.
    for (std::size_t i = tile * kTile; i < std::min(keys.size(), (tile + 1) * kTile); ++i) {
      if (IsObjectPair(keys[i].Type, keys[i].AppID)) continue;
      bool held = false;
      vectors[i] = set.PeekVector(keys[i].Word0, &held);
      // Only vectors that the set holds without an interface are noted; an id it does not hold
      // stays null and is not asked for again.
      missing[i] = held && !vectors[i];
    }
  };
  VelumoLib::RunTiles(std::uint32_t((keys.size() + kTile - 1) / kTile), peek);
  // Interfaces are made here, after the parallel pass and on the calling thread alone.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!missing[i]) continue;
    IVelumoVector* raw = nullptr;
    if (set.GetVectorByRuntimeID(keys[i].Word0, &raw) != 0 || !raw) continue;
    // The plain pointer stays usable only as long as made holds the reference, so made has to
    // outlive the returned vector. Growth of made moves the references but not the objects.
    vectors[i] = made.emplace_back(VectorRef::Adopt(raw)).get();
  }
  return vectors;
}

// A tile's summary made to go on from the first values in `first`: its
// slots counted as though the first value had come before, none equal.
void Prime(SelectionSummary& part, const SelectionSummary& first, std::span<const bool> use) {
  for (unsigned k = 0; k < kSummarySlots; ++k) {
    if (!use[k]) continue;
    part.Slots[k] = first.Slots[k];
    // Count 1 makes the next value be compared instead of stored, and Equal 0 keeps the first
    // value from being counted as an agreement in each tile. The merge takes the extra 1 off Count
    // again.
    part.Slots[k].Count = 1;
    part.Slots[k].Equal = 0;
  }
}

bool Uniform(const SelectionSummaryEntry& e) {
  // Agreement is measured among the entities that supply the slot, not the whole selection: one
  // text among ten lines gives a uniform font.
  return e.Count != 0 && e.Count == e.Equal;
}

}  // namespace

std::uint32_t SummarySlotGroup(unsigned slot) {
  // A slot outside the table gives 0, which is also the group of real slots.
  return slot < kSummarySlots ? kGroups[slot] : 0;
}

void SummaryInit(SelectionSummary& s) {
  s = {};
  // Index starts as 0, 1, 2 and so on; SummarySort reorders this list, while Slots stays addressed
  // by slot number.
  std::iota(std::begin(s.Index), std::end(s.Index), 0u);
}

void SummaryAddString(SelectionSummary& s, unsigned slot, std::u16string_view text) {
  bool first = false;
  SelectionSummaryEntry* e = Count(s, slot, &first);
  if (!e) return;
  if (first) {
    // Text that does not fit the field is cut, so a later text is cut to the same length before it
    // is compared. Two long texts that differ only beyond the field therefore count as equal, as
    // do texts that differ only in case.
    Lintra::CopyToField(e->Text, std::size(e->Text), text);
  } else if (Lintra::CompareNoCase(Lintra::FieldText(e->Text, std::size(e->Text)),
                                   text.substr(0, std::size(e->Text) - 1)) == 0) {
    ++e->Equal;
  }
}

void SummaryAddInt(SelectionSummary& s, unsigned slot, std::int32_t value) {
  bool first = false;
  SelectionSummaryEntry* e = Count(s, slot, &first);
  if (!e) return;
  if (first)
    e->Int = value;
  else if (e->Int == value)
    ++e->Equal;
}

void SummaryAddReal(SelectionSummary& s, unsigned slot, double value) {
  bool first = false;
  SelectionSummaryEntry* e = Count(s, slot, &first);
  if (!e) return;
  if (first)
    e->Real = value;
  else if (std::fabs(e->Real - value) < kRealTolerance)  // NaN compares unequal
    ++e->Equal;
}

void SummaryAddBool(SelectionSummary& s, unsigned slot, bool value) {
  bool first = false;
  SelectionSummaryEntry* e = Count(s, slot, &first);
  if (!e) return;
  // The first value is kept as 1 or 0; later ones are compared by truth value.
  if (first)
    e->Bool = value ? 1 : 0;
  else if ((e->Bool != 0) == value)
    ++e->Equal;
}

// Puts the common slots first, ordered by group and then by name, and leaves the rest behind them
// in slot order. EntityCount and the slot counts must be final before the call.
void SummarySort(SelectionSummary& s) {
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  QString names[kSummarySlots];
  // The names are fetched once per slot here, not at each comparison.
  for (unsigned i = 0; i < kSummarySlots; ++i) names[i] = GetMsg(msg::FromRange(11101, i));
  const auto common = [&s](std::uint32_t slot) {
    // This equality relies on an entity adding to a slot at most once. The test for 0 keeps an
    // empty selection from making all slots common.
    return s.Slots[slot].Count != 0 && s.Slots[slot].Count == s.EntityCount;
  };
  std::stable_sort(std::begin(s.Index), std::end(s.Index), [&](std::uint32_t a, std::uint32_t b) {
    const bool ca = common(a), cb = common(b);
    if (ca != cb) return ca;
    // Two slots that are not common compare as equivalent, and the stable sort then keeps their
    // order.
    if (!ca) return false;
    if (s.Slots[a].Group != s.Slots[b].Group) return s.Slots[a].Group < s.Slots[b].Group;
    return collator.compare(names[a], names[b]) < 0;
  });
}

// Derives mask, modes and values from the summary alone. A property that no entity supplies gets
// no mask bit, and its other fields in the record are left as they were, so readers must look at
// ValidMask first.
void SummaryToObjProps(ObjPropsRecord& rec) {
  const SelectionSummary& s = rec.Summary;
  const auto& color = s.Slots[kSlotColor];
  const auto& style = s.Slots[kSlotLineStyle];
  const auto& width = s.Slots[kSlotLineWidth];
  const auto& layer = s.Slots[kSlotLayer];
  const auto& face = s.Slots[kSlotFontFace];
  const auto& text = s.Slots[kSlotText];
  rec.ValidMask = (color.Count ? kPropColor : 0) | (style.Count ? kPropLineStyle : 0) |
                  (width.Count ? kPropLineWidth : 0) | (layer.Count ? kPropLayer : 0) |
                  (face.Count ? kPropFont : 0) | (text.Count ? kPropText : 0);
  if (color.Count) {
    // The negative marks are compared as signed numbers: a stored 0xFFFFFFFF reads as -1, by
    // layer, and 0xFFFFFFFE as -2, by block. Other values pass on as RGB.
    if (!Uniform(color))
      Pixara::GfxColor::SetMixed(&rec.Color);
    else if (color.Int == -2)
      Pixara::GfxColor::SetByBlock(&rec.Color);
    else if (color.Int == -1)
      Pixara::GfxColor::SetByLayer(&rec.Color);
    else
      Pixara::GfxColor::SetRGB(&rec.Color, std::uint32_t(color.Int));
  }
  if (style.Count) {
    const std::u16string_view name = Lintra::FieldText(style.Text, std::size(style.Text));
    // Tested first, because for a mixed slot the stored text is only the first entity's name.
    if (!Uniform(style)) {
      rec.LnStyleMode = kLnStyleMixed;
    } else if (Lintra::CompareNoCase(name, u"BYLAYER") == 0) {
      rec.LnStyleMode = kLnStyleByLayer;
    } else if (Lintra::CompareNoCase(name, u"BYBLOCK") == 0) {
      rec.LnStyleMode = kLnStyleByBlock;
    } else {
      rec.LnStyleMode = kLnStyleNamed;
      Lintra::CopyToField(rec.LnStyleName, std::size(rec.LnStyleName), name);
    }
  }
  if (width.Count) {
    // The order of the tests matters: both marks are negative, and negating the smallest integer
    // below would overflow.
    if (!Uniform(width)) {
      rec.LnWidthMode = kLnWidthMixed;
    } else if (width.Int == kWidthByLayer) {
      rec.LnWidthMode = kLnWidthByLayer;
    } else if (width.Int == kWidthByBlock) {
      rec.LnWidthMode = kLnWidthByBlock;
    } else if (width.Int >= 0) {
      rec.LnWidthMode = kLnWidthValue;
      rec.LnWidth = width.Int;
    } else {
      rec.LnWidthMode = kLnWidthPoints;
      // A negative width holds points with the sign turned: -35 gives the points mode and a width
      // of 35.
      rec.LnWidth = -width.Int;
    }
  }
  if (layer.Count) {
    rec.LayerMode = Uniform(layer) ? kLayerOne : kLayerMixed;
    if (Uniform(layer)) rec.LayerIndex = layer.Int;
  }
  if (face.Count) {
    const auto& height = s.Slots[kSlotTextHeight];
    const auto& bits = s.Slots[kSlotTextStyle];
    // Face, height and style must all agree, as the record can hold only one font; texts that
    // differ just in height already give the mixed mode.
    if (Uniform(face) && Uniform(height) && Uniform(bits)) {
      rec.FontMode = kFontOne;
      rec.Font = {};
      rec.Font.Size = sizeof rec.Font;
      Lintra::CopyToField(rec.Font.Face, std::size(rec.Font.Face),
                          Lintra::FieldText(face.Text, std::size(face.Text)));
      // The slot holds ten times the height given here, and the integer division drops the rest:
      // 125 gives 12.
      rec.Font.Height = height.Int / 10;
      rec.Font.Bold = (bits.Int & 0x01) ? 1 : 0;
      rec.Font.Italic = (bits.Int & 0x02) ? 1 : 0;
      rec.Font.Underline = (bits.Int & 0x04) ? 1 : 0;
      rec.Font.Align = std::uint32_t(bits.Int & 0xF0) >> 4;
    } else {
      rec.FontMode = kFontMixed;
    }
  }
  if (text.Count) {
    rec.TextMode = Uniform(text) ? kTextOne : kTextMixed;
    // The mode is set even when the record has no text to write to.
    if (Uniform(text) && rec.Text) {
      const std::u16string_view t = Lintra::FieldText(text.Text, std::size(text.Text));
      // The copy to a string supplies the terminating zero, which a view does not promise.
      Lintra::LStrAssignWSzStrW(rec.Text, std::u16string(t).c_str(), int(t.size()));
    }
  }
}

// Handles one entity of the sequential walk; context points to a TCollectContext that must live
// through the enumeration. It returns 1 on each path, also for an entity it cannot read.
int CollectEntityPropsCB(Dravio::ICADEntity* entity, void* context) {
  auto& ctx = *static_cast<TCollectContext*>(context);
  SelectionSummary& s = *ctx.summary;
  Dravio::CADEntityAppKey key{};
  void* word = nullptr;
  if (!entity || entity->GetIntfID(&key.Type) != 0 || entity->GetAppID(&key.AppID) != 0 ||
      entity->GetAppData(0, &word) != 0) {
    // An unreadable entity counts without any slot, so the selection then has no common property.
    ++s.EntityCount;
    return 1;
  }
  key.Word0 = reinterpret_cast<std::uintptr_t>(word);
  VectorRef v;
  if (!IsObjectPair(key.Type, key.AppID) && ctx.rec->Vectors) {
    IVelumoVector* raw = nullptr;
    // v holds the interface until the callback returns, which covers the use in AddEntity. If the
    // lookup fails v stays empty, and the entity is only counted.
    if (ctx.rec->Vectors->GetVectorByRuntimeID(key.Word0, &raw) == 0) v = VectorRef::Adopt(raw);
  }
  AddEntity(s, *ctx.rec, key, v.get());
  return 1;
}

// Fills s from nothing, either tile by tile or one entity at a time. A tile of 0 asks for the
// walk, and the code falls back to it when the vector set is of another implementation or the
// selection cannot be read as keys. Without a drawing the summary stays empty.
void SummarizeSelection(const ObjPropsRecord& rec, SelectionSummary& s, std::size_t tile) {
  SummaryInit(s);
  if (!rec.Drawing) return;
  auto* set = dynamic_cast<VelumoLib::IVelumoVectorsImp*>(rec.Vectors);
  unsigned selected = 0;
  std::vector<Dravio::CADEntityAppKey> keys;
  if (tile && (set || !rec.Vectors) && rec.Drawing->GetSelectedCount(&selected) == 0) {
    keys.resize(selected);
    unsigned read = 0;
    if (rec.Drawing->GetSelectedAppKeys(keys.data(), selected, &read) != 0) tile = 0;
    // Fewer keys may have been read than were counted; only those are summarized.
    keys.resize(read);
  } else {
    tile = 0;
  }
  if (tile == 0) {
    // One entity after the other, through the entities.
    TCollectContext ctx{&rec, &s};
    rec.Drawing->EnumSelectedEntities(&CollectEntityPropsCB, &ctx);
    return;
  }
  // Declared here so that the interfaces made for the lookup live until the last tile has run.
  std::vector<VectorRef> made;
  const std::vector<IVelumoVector*> vectors =
      set ? SelectedVectors(*set, keys, made) : std::vector<IVelumoVector*>(keys.size(), nullptr);
  // Tiles on all cores. A slot's agreement counts depend on its first value
  // (the comparison of reals has a tolerance): each tile goes on from the
  // first values found before it, as the one-by-one walk would. The first
  // tile gives most; a tile holding a slot first met in a later tile but
  // one is done again once that value is known.
  const std::size_t tiles = std::max<std::size_t>(1, (keys.size() + tile - 1) / tile);
  std::vector<SelectionSummary> parts(tiles);
  // Rebuilds the summary of tile t from scratch, so it can be run a second time. It writes only
  // parts[t], which lets different tiles run at once.
  auto run = [&](std::size_t t, const SelectionSummary* first, std::span<const bool> use) {
    SelectionSummary& part = parts[t];
    part = {};
    if (first) Prime(part, *first, use);
    for (std::size_t i = t * tile; i < std::min(keys.size(), (t + 1) * tile); ++i)
      AddEntity(part, rec, keys[i], vectors[i]);
  };
  run(0, nullptr, {});
  bool primed[kSummarySlots];
  for (unsigned k = 0; k < kSummarySlots; ++k) primed[k] = parts[0].Slots[k].Count != 0;
  // A copy of tile 0 that the parallel tiles only read.
  const SelectionSummary head = parts[0];
  auto rest = [&](std::uint32_t t) { run(t + 1, &head, primed); };
  VelumoLib::RunTilesRethrowing(std::uint32_t(tiles - 1), rest);
  // Where each slot was first met, and its first value.
  std::size_t firstTile[kSummarySlots];
  SelectionSummary first{};
  for (unsigned k = 0; k < kSummarySlots; ++k) {
    firstTile[k] = tiles;
    for (std::size_t t = 0; t < tiles && firstTile[k] == tiles; ++t)
      if (parts[t].Slots[k].Count != 0) firstTile[k] = t;
    // Copies the entry with its counts: in the tile where a slot is first met it was not primed,
    // so these counts are already right and the merge starts from them.
    if (firstTile[k] < tiles) first.Slots[k] = parts[firstTile[k]].Slots[k];
  }
  std::vector<std::uint32_t> again;
  std::vector<std::uint8_t> redone(tiles, 0);
  for (std::size_t t = 1; t < tiles; ++t)
    for (unsigned k = 0; k < kSummarySlots; ++k)
      if (!primed[k] && firstTile[k] < t && parts[t].Slots[k].Count != 0) {
        again.push_back(std::uint32_t(t));
        redone[t] = 1;
        break;
      }
  auto redo = [&](std::uint32_t a) {
    bool use[kSummarySlots];
    // Covers every slot first met in an earlier tile, those of tile 0 included, as the rerun
    // starts from an empty summary. Slots first met in this tile stay unprimed.
    for (unsigned k = 0; k < kSummarySlots; ++k) use[k] = firstTile[k] < again[a];
    run(again[a], &first, use);
  };
  VelumoLib::RunTilesRethrowing(std::uint32_t(again.size()), redo);
  for (unsigned k = 0; k < kSummarySlots; ++k) {
    if (firstTile[k] == tiles) continue;
    SelectionSummaryEntry& e = s.Slots[k];
    e = first.Slots[k];
    for (std::size_t t = firstTile[k] + 1; t < tiles; ++t) {
      // A primed slot counted the first value once more.
      e.Count += parts[t].Slots[k].Count - (primed[k] || redone[t] ? 1 : 0);
      e.Equal += parts[t].Slots[k].Equal;
    }
  }
  // Priming touches slots only, so the entity counts add up without a correction.
  for (const SelectionSummary& part : parts) s.EntityCount += part.EntityCount;
}

// The record's drawing, vector set and images must be set before the call, as the summary is read
// from them.
void BuildSelectionProps(ObjPropsRecord& rec) {
  SelectionSummary& s = rec.Summary;
  SummarizeSelection(rec, s, kSelectionPropsTile);
  for (const auto& e : s.Slots) {
    // Both counters start from 0, because SummarizeSelection has just reset the summary. After the
    // sort, the first CommonCount entries of Index are the common slots.
    if (e.Count != 0) ++s.PresentCount;
    if (e.Count != 0 && e.Count == s.EntityCount) ++s.CommonCount;
  }
  SummarySort(s);
  SummaryToObjProps(rec);
}

}  // namespace velumo
