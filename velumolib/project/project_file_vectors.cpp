// Work-file chunks of the layers and vectors of each image, with the older
// vector layouts and the areas-variant conversion.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/fondix/std_ref.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/project.h"
#include "velumolib/project/project_file_chunks.h"
#include "velumolib/project/vector_kinds.h"
#include "velumolib/project/vector_record.h"
#include "velumolib/project/vectors.h"

namespace VelumoLib::PrjChunks {

using namespace PrjBytes;
namespace R = ProjectResult;

namespace {

// The last field, the line width, is the word at 404: 404 + 4 = 408.
constexpr uint32_t kLayerRec = 408;
// The named fields end at byte 544; the 40 bytes after them are neither filled nor read here.
constexpr uint32_t kCostRec = 584;
constexpr uint32_t kVecRec = 560;
constexpr uint32_t kVecRecOld = 412;
// The 412 bytes of the 1.0 record followed by a 128-byte line style name and its scale: 412 + 128
// + 8 = 548.
constexpr uint32_t kVecRecMid = 548;
constexpr uint32_t kVtx = 88;
// Two points of two doubles, image and world. The longer vertex begins with the same 32 bytes.
constexpr uint32_t kVtxOld = 32;
constexpr uint32_t kMaxVectors = 5000000;
// The fixed part of a hatch extension: name 64, angle 8, scale 8, then fill mode, flags and path
// count. The path IDs follow from byte 92.
constexpr uint32_t kHatchExt = 92;
constexpr uint64_t kMaxExtension = 262144;
constexpr size_t kFontBlock = 296;

// Font block: laid out as bytes 100 to 395 of the 2.0 record.
void PutFont(uint8_t* b, const FontSettings& f) {
  PutAnsi(b, 256, WideField(f.Face, 256));
  // The sign carries bit 11. Unsigned, so that INT_MIN stays itself both ways.
  const uint32_t magnitude = f.Size1 < 0 ? 0u - uint32_t(f.Size1) : uint32_t(f.Size1);
  // Size1 12 with the bit set is stored as -12. The sign of Size1 itself is not kept: -12 and 12
  // are stored alike.
  PutU32(b + 256, f.Bit11() ? 0u - magnitude : magnitude);
  PutU32(b + 260, uint32_t(f.Size2));
  // The pairs run through bits 0 to 10 without a gap, from {0, 2} to {9, 2}, and leave bit 11 to
  // the sign above. GetFont has its own copy of this table, and the two must stay equal.
  static constexpr int kGroups[][2] = {{0, 2}, {2, 1}, {3, 1}, {4, 1},
                                       {5, 1}, {6, 1}, {7, 2}, {9, 2}};
  for (int i = 0; i < 8; ++i) PutU32(b + 264 + 4 * i, f.Group(kGroups[i][0], kGroups[i][1]));
}

void GetFont(const uint8_t* b, FontSettings* f) {
  std::memset(static_cast<void*>(f), 0, sizeof *f);
  f->Size = sizeof(FontSettings);
  SetWideField(f->Face, 256, GetAnsi(b, 256));
  const int32_t first = int32_t(GetU32(b + 256));
  f->Size1 = first < 0 ? int32_t(0u - uint32_t(first)) : first;
  f->Size2 = int32_t(GetU32(b + 260));
  static constexpr int kGroups[][2] = {{0, 2}, {2, 1}, {3, 1}, {4, 1},
                                       {5, 1}, {6, 1}, {7, 2}, {9, 2}};
  for (int i = 0; i < 8; ++i) f->SetGroup(kGroups[i][0], kGroups[i][1], GetU32(b + 264 + 4 * i));
  f->SetBit11(first < 0);
}

// A vector record of any layout, in the 2.0 meaning.
struct FileVector {
  uint32_t kind, subtype, uniqueID, parentID, layer, color, textSize, fontFlag, vertexCount, flags;
  int32_t width;
  // These pointers lead into the element's bytes and own nothing, so a FileVector must not outlive
  // the body it was filled from.
  const uint8_t* code;
  const uint8_t* font;
  const uint8_t* lineStyle = nullptr;  // null: the record's default
  double lineStyleScale = 1.0, z = 0.0, elevation = 0.0;
};

void FromRecord20(const uint8_t* p, FileVector* v) {
  v->kind = GetU32(p);
  v->subtype = GetU32(p + 4);
  v->uniqueID = GetU32(p + 8);
  v->parentID = GetU32(p + 12);
  v->layer = GetU32(p + 16);
  v->code = p + 20;
  v->color = GetU32(p + 84);
  v->width = int32_t(GetU32(p + 88));
  v->textSize = GetU32(p + 92);
  v->fontFlag = GetU32(p + 96);
  // The font block fills bytes 100 to 395, right up to the vertex count at 396. It is decoded
  // later, and just when fontFlag is 1.
  v->font = p + 100;
  v->vertexCount = GetU32(p + 396);
  v->lineStyle = p + 400;
  v->lineStyleScale = GetF64(p + 528);
  v->flags = GetU32(p + 536) & 7;
  v->z = GetF64(p + 544);
  v->elevation = GetF64(p + 552);
}

// The 1.0 record (and the first 412 bytes of the intermediate one).
void FromRecord10(const uint8_t* p, uint32_t mode, FileVector* v) {
  v->kind = GetU32(p);
  v->subtype = GetU32(p + 4);
  v->uniqueID = GetU32(p + 12);
  v->parentID = GetU32(p + 16);
  // In mode 1 the layer comes from another word and moves up by one: a stored 0 becomes layer 1.
  v->layer = mode == 1 ? GetU32(p + 96) + 1 : GetU32(p + 20);
  v->code = p + 24;
  v->color = GetU32(p + 88);
  v->width = int32_t(GetU32(p + 92));
  v->textSize = GetU32(p + 100);
  v->fontFlag = GetU32(p + 104);
  v->font = p + 108;
  // This record has one flag, the 2.0 record three. Line style, scale, Z and elevation are not in
  // it, so they keep the defaults of FileVector unless the caller sets them.
  v->flags = GetU32(p + 404) & 1;
  v->vertexCount = GetU32(p + 408);
}

bool LooksIntermediate(const uint8_t* p) {
  // Tells the layouts apart by words that mean different things in them. In a 2.0 record the word
  // at 8 is the unique ID, so a nonzero ID rules out the intermediate form. The word at 20 is the
  // layer in the intermediate form but the start of the code text in 2.0: a code "AB" reads as
  // 0x4241, well over 63.
  return GetU32(p + 8) == 0 && GetU32(p + 20) < 64 && GetU32(p + 96) == 0 &&
         GetU32(p + 100) < 256 && GetU32(p + 368) == 0 && GetU32(p + 384) == 0 &&
         GetU32(p + 392) == 0;
}

// The axis-parallel rectangle with opposite corners at the two vertices.
void TwoPointToFourPoint(VLS_VELUMOVECTOR& rec) {
  // Both corners are copied first, because assign() overwrites the vertices they come from. All
  // four new vertices start as copies of P, so Z and the kind attributes are P's.
  const VLS_VELUMOVECTORVERTEX p = rec.Vertices[0];
  const VLS_VELUMOVECTORVERTEX q = rec.Vertices[1];
  rec.Vertices.assign(4, p);
  // With P at (0, 0) and Q at (4, 3) the corners come out as (0, 0), (0, 3), (4, 3), (4, 0), in
  // order round the rectangle.
  const double xs[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};  // from P (0) or Q (1): x, y
  for (int i = 0; i < 4; ++i) {
    rec.Vertices[i].ImagePt = {xs[i][0] ? q.ImagePt.x : p.ImagePt.x,
                               xs[i][1] ? q.ImagePt.y : p.ImagePt.y};
    rec.Vertices[i].WorldPt = {xs[i][0] ? q.WorldPt.x : p.WorldPt.x,
                               xs[i][1] ? q.WorldPt.y : p.WorldPt.y};
  }
}

unsigned ApplyExtension(VLS_VELUMOVECTOR& rec, const uint8_t* e, uint32_t n) {
  // KindData decides how the bytes are read. A vector whose kind has no extension data must not
  // bring any, and is refused at the end of the chain.
  if (auto* spline = std::get_if<VectorSplineData>(&rec.KindData)) {
    if (n < 4) return R::kNoData;
    spline->Bits = e[0] & 0x3F;
  } else if (auto* complex = std::get_if<VectorComplexPlineData>(&rec.KindData)) {
    // Needs a single byte, and the caller passes no empty extension, so there is no length check
    // here.
    complex->Bits = e[0] & 1;
  } else if (auto* hatch = std::get_if<VectorHatchData>(&rec.KindData)) {
    if (n < kHatchExt) return R::kNoData;
    const uint32_t paths = GetU32(e + 88);
    // The path count is checked against the bytes at hand before memory is reserved for it. Two
    // paths need 92 + 8 = 100 bytes; bytes beyond the IDs are ignored.
    if (kHatchExt + 4 * uint64_t(paths) > n) return R::kNoData;
    hatch->PatternName = GetAnsi(e, 64);
    hatch->Angle = GetF64(e + 64);
    hatch->ScaleFactor = GetF64(e + 72);
    hatch->FillMode = GetU32(e + 80);
    hatch->Flags = GetU32(e + 84) & 1;
    hatch->PathVectors.reserve(paths);
    for (uint32_t i = 0; i < paths; ++i) hatch->PathVectors.push_back(GetU32(e + 92 + 4 * i));
  } else {
    return R::kNoData;
  }
  return R::kOk;
}

// One "VeVc" element; layout: 0 undecided, 1 intermediate, 2 2.0.
unsigned ReadVectorElement(Reader& el, uint32_t version, uint32_t mode, int* layout,
                           IVelumoVectorsImp& set) {
  // Taken before anything is consumed, so it is the length of the whole element body.
  const uint64_t size = el.Remaining();
  FileVector v;
  uint32_t recSize = kVecRecOld;
  if (version == kV10) {
    FromRecord10(el.Take(kVecRecOld), mode, &v);
  } else {
    const uint8_t* p = el.Take(kVecRec);
    // The first element written as 2.0 decides for the whole list. Later ones are not tested
    // again, so a record that happens to look like the other layout doesn't switch it halfway.
    if (*layout == 0) *layout = LooksIntermediate(p) ? 1 : 2;
    if (*layout == 1) {
      // 560 bytes were taken but this record has 548. The 12 bytes given back are the start of the
      // text or the vertices.
      el.Back(kVecRec - kVecRecMid);
      // Mode 0 is passed whatever the load's mode, so the layer is taken as stored from offset 20.
      FromRecord10(p, 0, &v);
      v.lineStyle = p + 412;
      v.lineStyleScale = GetF64(p + 540);
      recSize = kVecRecMid;
    } else {
      FromRecord20(p, &v);
      recSize = kVecRec;
    }
  }
  // Follows the version and not the layout: intermediate elements have the long vertices too.
  const uint32_t vtxSize = version == kV10 ? kVtxOld : kVtx;
  const uint64_t vertexBytes = uint64_t(v.vertexCount) * vtxSize;
  // This one check covers the later reads of text and vertices, which don't test for null. A 1.0
  // element with 10 bytes of text and 3 vertices needs 412 + 10 + 96 = 518 bytes. The sum is done
  // in 64 bits so that large counts can't wrap.
  if (recSize + uint64_t(v.textSize) + vertexBytes > size) return R::kNoData;
  // A kind this version does not know is kept as it is, with the fields
  // every vector has, so one element never makes the whole file unreadable.
  const bool twoPoint = v.kind == VVK_OLDSQUARE || v.kind == VVK_OLDRECTANGLE;
  // The two old two-corner kinds become polygons. v.kind keeps the stored kind for the decisions
  // further down.
  const uint32_t kind = twoPoint ? VVK_POLYGON : v.kind;
  auto rec = std::make_unique<VLS_VELUMOVECTOR>(VelumoVectorKind{kind, v.subtype});
  rec->UniqueID = v.uniqueID;
  rec->ParentUniqueID = v.parentID;
  rec->LayerIndex = v.layer;
  GetAnsi(v.code, 64, &rec->Code);
  rec->Color = v.color;
  rec->LineWidth = v.width;
  if (v.lineStyle) {
    // Read into a kept scratch: most names fit it.
    thread_local std::u16string name;
    GetAnsi(v.lineStyle, 128, &name);
    rec->LineStyleName.Set(name);
  }
  rec->LineStyleScaleFactor = v.lineStyleScale;
  rec->Flags = v.flags;
  rec->Z = v.z;
  rec->Elevation = v.elevation;
  if (v.fontFlag == 1) {
    rec->Font = std::make_unique<FontSettings>();
    GetFont(v.font, rec->Font.get());
  }
  if (v.textSize != 0) {
    const uint8_t* t = el.Take(v.textSize);
    // Two bytes make one UTF-16 unit, low byte first. With an odd size the last byte is consumed
    // but not used.
    std::u16string& text = rec->Text.emplace(v.textSize / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(t[2 * i] | t[2 * i + 1] << 8);
  }
  rec->Vertices.resize(v.vertexCount);
  for (VLS_VELUMOVECTORVERTEX& vx : rec->Vertices) {
    const uint8_t* p = el.Take(vtxSize);
    vx = {};
    vx.ImagePt = {GetF64(p), GetF64(p + 8)};
    vx.WorldPt = {GetF64(p + 16), GetF64(p + 24)};
    // The 1.0 vertex ends here; offsets from 32 on would belong to the next vertex.
    if (version == kV10) continue;
    vx.Z = GetF64(p + 32);
    if (v.kind == VVK_HATCH) {
      vx.KindWord = GetU32(p + 40);
      vx.HatchAttrB = uint16_t(GetU32(p + 44));
      vx.HatchAttrA = uint16_t(GetU32(p + 48));
    } else if (v.kind == VVK_COMPLEXPLINE) {
      vx.KindWord = p[40];
    }
  }
  // Done after all vertices are read. An old square or rectangle with any other number of vertices
  // keeps them as they are.
  if (twoPoint && rec->Vertices.size() == 2) TwoPointToFourPoint(*rec);
  const uint64_t rest = el.Remaining();
  if (rest != 0) {
    uint32_t n;
    // What is left must be a length word and exactly that many bytes, at least one. A spline
    // leaves 8 bytes: the length 4 and 4 bytes of data. A lone length word is refused.
    if (rest < 5 || rest > kMaxExtension || !el.U32(&n) || n != rest - 4) return R::kNoData;
    if (unsigned rc = ApplyExtension(*rec, el.Take(n), n)) return rc;
  }
  // The set takes over the record, which must be complete by now.
  return set.AdoptVectorRecord(std::move(rec), nullptr);
}

// The bytes of a vector's element, header included.
size_t VectorElementSize(const VLS_VELUMOVECTOR& v) {
  // Must agree with what WriteVector puts out, since the sum of these sizes goes into the list
  // header before the first element is written. A complex polyline with two vertices and no text
  // takes 12 + 560 + 176 + 8 = 756 bytes.
  size_t ext = 0;
  if (std::holds_alternative<VectorSplineData>(v.KindData) ||
      std::holds_alternative<VectorComplexPlineData>(v.KindData)) {
    ext = 4 + 4;
  } else if (auto* hatch = std::get_if<VectorHatchData>(&v.KindData)) {
    ext = kHatchExt + 4 * ((hatch->Flags & 1) ? hatch->PathVectors.size() : 0) + 4;
  }
  return 12 + kVecRec + (v.Text ? v.Text->size() * 2 : 0) + kVtx * v.Vertices.size() + ext;
}

// Written straight into the writer's buffer: the file holds many of these.
void WriteVector(Writer& w, const VLS_VELUMOVECTOR& v) {
  const size_t textSize = v.Text ? v.Text->size() * 2 : 0;
  Record ext(0);
  if (auto* spline = std::get_if<VectorSplineData>(&v.KindData)) {
    ext = Record(4);
    *ext.at(0) = spline->Bits & 0x3F;
  } else if (auto* complex = std::get_if<VectorComplexPlineData>(&v.KindData)) {
    ext = Record(4);
    *ext.at(0) = complex->Bits & 1;
  } else if (auto* hatch = std::get_if<VectorHatchData>(&v.KindData)) {
    // A hatch that isn't associative is written with a path count of 0, even if it still holds
    // path vectors. VectorElementSize applies the same rule.
    const bool assoc = hatch->Flags & 1;
    const size_t paths = assoc ? hatch->PathVectors.size() : 0;
    ext = Record(kHatchExt + 4 * paths);
    ext.Ansi(0, 64, hatch->PatternName);
    ext.F64(64, hatch->Angle);
    ext.F64(72, hatch->ScaleFactor);
    ext.U32(80, hatch->FillMode);
    ext.U32(84, assoc ? 1 : 0);
    ext.U32(88, uint32_t(paths));
    for (size_t i = 0; i < paths; ++i) ext.U32(92 + 4 * i, hatch->PathVectors[i]);
  }
  const size_t n = ext.bytes().size();
  // The length word is written just when there is an extension, because ReadVectorElement refuses
  // one with nothing after it.
  const size_t size = kVecRec + textSize + kVtx * v.Vertices.size() + (n ? n + 4 : 0);
  w.Header(uint32_t(size), kV20, Tag("VeVc"));
  // From here the element is filled in place. Record, text, vertices and extension must add up to
  // exactly size.
  uint8_t* out = w.Zeros(size);
  RecordView rec(out);
  rec.U32(0, v.Kind.Kind);
  rec.U32(4, v.Kind.SubType);
  rec.U32(8, v.UniqueID);
  rec.U32(12, v.ParentUniqueID);
  rec.U32(16, v.LayerIndex);
  rec.Ansi(20, 64, v.Code);
  rec.U32(84, v.Color);
  rec.U32(88, uint32_t(v.LineWidth));
  rec.U32(92, uint32_t(textSize));
  // Without a font the flag word and the font block are left as Zeros() supplied them, and the
  // reader creates a font for flag 1 alone.
  if (v.Font) {
    rec.U32(96, 1);
    PutFont(rec.at(100), *v.Font);
  }
  rec.U32(396, uint32_t(v.Vertices.size()));
  rec.Ansi(400, 128, v.LineStyleName.Get());
  rec.F64(528, v.LineStyleScaleFactor);
  rec.U32(536, v.Flags & 7);
  rec.F64(544, v.Z);
  rec.F64(552, v.Elevation);
  out += kVecRec;
  if (v.Text) {
    for (char16_t ch : *v.Text) {
      // The low byte goes first, whatever the byte order of the machine, as the reader expects.
      out[0] = uint8_t(ch);
      out[1] = uint8_t(ch >> 8);
      out += 2;
    }
  }
  for (const VLS_VELUMOVECTORVERTEX& vx : v.Vertices) {
    PutF64(out, vx.ImagePt.x);
    PutF64(out + 8, vx.ImagePt.y);
    PutF64(out + 16, vx.WorldPt.x);
    PutF64(out + 24, vx.WorldPt.y);
    PutF64(out + 32, vx.Z);
    // The same bytes from 40 on are used differently by the two kinds, so these branches must
    // match those in ReadVectorElement.
    if (v.Kind.Kind == VVK_HATCH) {
      PutU32(out + 40, vx.KindWord);
      PutU32(out + 44, vx.HatchAttrB);
      PutU32(out + 48, vx.HatchAttrA);
    } else if (v.Kind.Kind == VVK_COMPLEXPLINE) {
      out[40] = uint8_t(vx.KindWord);
    }
    out += kVtx;
  }
  if (n) {
    PutU32(out, uint32_t(n));
    std::memcpy(out + 4, ext.bytes().data(), n);
  }
}

unsigned FindLayers(LoadContext& c, uint32_t srcID, uint32_t cmpID, IVelumoLayersImp** layers) {
  IVelumoVectorsImp* set = nullptr;
  if (unsigned rc = FindImageVectors(c.Project, srcID, cmpID, &set)) return rc;
  set->NeedVectorsList();
  *layers = set->LayersImp();
  return *layers ? R::kOk : R::kNoMemory;
}

}  // namespace

unsigned FindImageVectors(IVelumoProjectImp* project, uint32_t srcID, uint32_t cmpID,
                          IVelumoVectorsImp** vectors) {
  VLS_IMAGEBASE* base = nullptr;
  // kNone in place of a computed image's ID means the source image itself. WriteImageVectors
  // stores it that way, so one lookup serves both kinds of chunk.
  if (cmpID == kNone) {
    VLS_SRCIMAGE* rec = nullptr;
    if (unsigned rc = project->GetSrcImageRecByID(srcID, &rec)) return rc;
    base = rec;
  } else {
    VLS_CMPIMAGE* rec = nullptr;
    if (unsigned rc = project->GetCmpImageRecByID(srcID, cmpID, &rec)) return rc;
    base = rec;
  }
  *vectors = base->Vectors.get();
  return *vectors ? R::kOk : R::kNoMemory;
}

unsigned WriteLayerTable(Writer& w, uint32_t srcID, uint32_t cmpID, const IVelumoLayersImp& table) {
  // The two getters below are not const. The cast is there to call them; the table is not changed.
  auto& layers = const_cast<IVelumoLayersImp&>(table);
  uint32_t count = 0, current = kNone;
  layers.GetCount(&count);
  layers.GetCurrentLayer(&current);
  // Four head words and the records: two layers make 16 + 2 * 408 = 832 bytes.
  w.Header(16 + kLayerRec * count, kV10, Tag("VeLT"));
  w.U32(srcID);
  w.U32(cmpID);
  w.U32(count);
  w.U32(current);
  for (uint32_t i = 0; i < count; ++i) {
    const VelumoLayerSettings& l = *table.LayerAt(i);
    Record r(kLayerRec);
    r.U32(0, l.Reserved1);
    r.Ansi(4, 256, WideField(l.Name, 256));
    r.U32(260, l.Flags);
    r.U32(264, l.Color);
    r.Ansi(268, 128, WideField(l.LineStyleName, 128));
    r.F64(396, l.LineStyleScaleFactor);
    r.U32(404, uint32_t(l.LineWidth));
    w.Bytes(r.bytes());
  }
  return R::kOk;
}

unsigned WriteCostLayerTable(Writer& w, uint32_t srcID, uint32_t cmpID,
                             const IVelumoLayersImp& table) {
  uint32_t count = 0;
  const_cast<IVelumoLayersImp&>(table).GetCount(&count);
  // The rows carry no layer name or number. Row i belongs to layer i of the layer table, so both
  // tables must be written in the same order.
  w.Header(12 + kCostRec * count, kV10, Tag("NCLT"));
  w.U32(srcID);
  w.U32(cmpID);
  w.U32(count);
  for (uint32_t i = 0; i < count; ++i) {
    const VelumoLayerSettings& l = *table.LayerAt(i);
    Record r(kCostRec);
    r.Ansi(0, 512, WideField(l.CostDescription, 512));
    r.Ansi(512, 16, WideField(l.CostText, 16));
    r.Ansi(528, 8, WideField(l.CostUnit, 8));
    r.F64(536, l.CostUnitPrice);
    w.Bytes(r.bytes());
  }
  return R::kOk;
}

unsigned WriteVectorList(Writer& w, uint32_t srcID, uint32_t cmpID, IVelumoVectorsImp& set) {
  uint32_t count = 0;
  set.GetCount(&count);
  // An image without vectors gets no list chunk, and so its next unique ID is not saved.
  if (count == 0) return R::kOk;
  // The size is known ahead, so that the elements can go on to the file
  // while the list is written.
  size_t bytes = 0;
  for (uint32_t i = 0; i < count; ++i) bytes += VectorElementSize(*set.RecordByIndex(i));
  // The header holds the size in 32 bits. A list that doesn't fit is refused before any byte of it
  // is written.
  if (16 + bytes > 0xFFFFFFFFu) return R::kNoMemory;
  w.Header(uint32_t(16 + bytes), kV10, Tag("VeVL"));
  w.U32(srcID);
  w.U32(cmpID);
  w.U32(set.GetNextUniqueID());
  w.U32(count);
  for (uint32_t i = 0; i < count; ++i) {
    WriteVector(w, *set.RecordByIndex(i));
    // Called between elements, when no pointer into the buffer is in use any more. A failure here
    // ends the save with the list incomplete.
    if (!w.Spill()) return R::kNoMemory;
  }
  return R::kOk;
}

unsigned WriteImageVectors(Writer& w, const SaveContext& c, bool computed) {
  IVelumoProjectImp& project = *c.Project;
  const uint32_t images = computed ? project.CmpImageRecCount() : project.SrcImageRecCount();
  for (uint32_t i = 0; i < images; ++i) {
    // Source images keep kNone as cmpID, which FindImageVectors turns back into the source image
    // on loading.
    uint32_t srcID, cmpID = kNone;
    IVelumoVectorsImp* set;
    if (computed) {
      const VLS_CMPIMAGE& cmp = *project.CmpImageRecAt(i);
      if (!CmpSelected(cmp, c)) continue;
      srcID = cmp.SrcImageID;
      cmpID = cmp.ID;
      set = cmp.Vectors.get();
    } else {
      const VLS_SRCIMAGE& src = *project.SrcImageRecAt(i);
      if (c.OneImage() && src.ID != c.Parms->SrcImageID) continue;
      srcID = src.ID;
      set = src.Vectors.get();
    }
    if (!set || !set->LayersImp()) continue;
    // The layer table has to come before the cost table, whose reader changes layers that already
    // exist instead of adding them. Source images get no cost table.
    WriteLayerTable(w, srcID, cmpID, *set->LayersImp());
    WriteVectorList(w, srcID, cmpID, *set);
    if (computed) WriteCostLayerTable(w, srcID, cmpID, *set->LayersImp());
  }
  return R::kOk;
}

unsigned ReadLayerTable(Reader& r, const ChunkHeader& h, LoadContext& c) {
  uint32_t srcID, cmpID, count, current;
  // The chunk may be longer than its records but not shorter. The count is limited first, and the
  // product is formed in 64 bits.
  if (h.Version != kV10 || !r.U32(&srcID) || !r.U32(&cmpID) || !r.U32(&count) || !r.U32(&current) ||
      count > IVelumoLayersImp::kMaxLayers || h.Size < 16 + uint64_t(kLayerRec) * count)
    return R::kNoData;
  IVelumoLayersImp* layers = nullptr;
  if (unsigned rc = FindLayers(c, srcID, cmpID, &layers)) return rc;
  // The file's table replaces the layers the image already has. After a failure further down, just
  // the layers added so far are left.
  layers->Clear();
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = r.Take(kLayerRec);
    VelumoLayerSettings l;
    std::memset(&l, 0, sizeof l);
    l.Size = kLayerSettingsSize;
    l.Reserved1 = GetU32(p);
    SetWideField(l.Name, 256, GetAnsi(p + 4, 256));
    l.Flags = GetU32(p + 260);
    l.Color = GetU32(p + 264);
    SetWideField(l.LineStyleName, 128, GetAnsi(p + 268, 128));
    l.LineStyleScaleFactor = GetF64(p + 396);
    l.LineWidth = int32_t(GetU32(p + 404));
    uint32_t index;
    if (unsigned rc = layers->AddLayer(&l, &index)) return rc;
  }
  // Comes last, when the layers it can refer to exist. The result is not looked at, so a refused
  // index doesn't fail the load.
  layers->SetCurrentLayer(current);
  return R::kOk;
}

unsigned ReadCostLayerTable(Reader& r, const ChunkHeader& h, LoadContext& c) {
  uint32_t srcID, cmpID, count;
  if (h.Version != kV10 || !r.U32(&srcID) || !r.U32(&cmpID) || !r.U32(&count) ||
      count > IVelumoLayersImp::kMaxLayers || h.Size < 12 + uint64_t(kCostRec) * count)
    return R::kNoData;
  IVelumoLayersImp* layers = nullptr;
  if (unsigned rc = FindLayers(c, srcID, cmpID, &layers)) return rc;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = r.Take(kCostRec);
    VelumoLayerSettings l;
    l.Size = kLayerSettingsSize;
    // Reads the layer, changes its cost fields and puts it back, so that name, colour and line
    // style from the layer table survive. This needs the layer table to have been read before.
    if (unsigned rc = layers->GetLayer(i, &l)) return rc;
    SetWideField(l.CostDescription, 512, GetAnsi(p, 512));
    SetWideField(l.CostText, 16, GetAnsi(p + 512, 16));
    SetWideField(l.CostUnit, 8, GetAnsi(p + 528, 8));
    l.CostUnitPrice = GetF64(p + 536);
    if (unsigned rc = layers->SetLayer(i, &l)) return rc;
  }
  return R::kOk;
}

unsigned ReadVectorList(ChunkWindow& r, const ChunkHeader& h, LoadContext& c) {
  const uint8_t* head = r.Take(16);
  if (h.Version != kV10 || !head) return R::kNoData;
  const uint32_t srcID = GetU32(head), cmpID = GetU32(head + 4), next = GetU32(head + 8),
                 count = GetU32(head + 12);
  // A first bound: each element has at least a 12-byte header. A chunk of 100 bytes can announce 7
  // vectors at most, as 16 + 7 * 12 = 100.
  if (count > kMaxVectors || h.Size < 16 + uint64_t(12) * count) return R::kNoData;
  IVelumoVectorsImp* set = nullptr;
  if (unsigned rc = FindImageVectors(c.Project, srcID, cmpID, &set)) return rc;
  set->NeedVectorsList();
  set->SetNextUniqueID(next);
  // Never more than the elements the chunk's bytes can hold.
  set->ReserveRecords(uint32_t(std::min<uint64_t>(count, (h.Size - 16) / (12 + kVecRecOld))));
  // Kept outside the loop, so that the choice made at one element holds for the rest of this list.
  // The next list starts undecided.
  int layout = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* eh = r.Take(12);
    if (!eh) return R::kNoData;
    const ChunkHeader e{GetU32(eh), GetU32(eh + 4), GetU32(eh + 8)};
    // These minimum sizes let ReadVectorElement take its fixed record without testing for null, so
    // they must not be lowered on their own.
    if (e.Tag != Tag("VeVc") || (e.Version != kV10 && e.Version != kV20) ||
        e.Size < (e.Version == kV10 ? kVecRecOld : kVecRec))
      return R::kNoData;
    const uint8_t* body = r.Take(e.Size);
    if (!body) return R::kNoData;
    // The element gets a reader of its own over its body, so a bad length inside it can't run on
    // into the next element.
    Reader el({body, e.Size});
    if (unsigned rc = ReadVectorElement(el, e.Version, c.Mode, &layout, *set)) return rc;
  }
  return R::kOk;
}

namespace {

struct AreasFill {
  const char16_t* name;
  double angle;
};
constexpr double kPi = 3.14159265358979323846;
// Indexed by layer number less 2, so the order of the six entries is fixed by layers 2 to 7. Layer
// 4, for example, gets lines at a quarter of pi.
constexpr AreasFill kAreasFills[6] = {{u"LINES", 0.0},       {u"LINES", kPi / 2},
                                      {u"LINES", kPi / 4},   {u"LINES", -kPi / 4},
                                      {u"TILE_STYLE7", 0.0}, {u"TILE_STYLE7", kPi / 4}};

void HatchPolygon(IVelumoVectorsImp& set, IVelumoVector* polygon) {
  uint32_t layer = 0, color = 0;
  VelumoVectorUniqueID id;
  polygon->GetLayerIndex(&layer);
  polygon->GetColor(&color);
  polygon->GetUniqueID(&id);
  // Polygons on other layers get no hatch. This also keeps the index into kAreasFills between 0
  // and 5.
  if (layer < 2 || layer > 7) return;
  const VelumoVectorKind kind{VVK_HATCH, 0};
  IVelumoVector* made = nullptr;
  if (set.NewVector(&kind, &made, nullptr, nullptr) != 0 || !made) return;
  auto vector = Fondix::StdRef<IVelumoVector>::Adopt(made);
  void* h = nullptr;
  if (vector->QueryInterface(IID_IVelumoVectorHatch, &h) != Fondix::kQIOk || !h) return;
  auto hatch = Fondix::StdRef<IVelumoVectorHatch>::Adopt(static_cast<IVelumoVectorHatch*>(h));
  hatch->SetIsAssociative(1);
  // The outline is referred to by the polygon's unique ID, not copied, so the polygon has to stay
  // in the set.
  hatch->AddPathVector(id, 1, nullptr);
  // The hatch takes the polygon's own layer and colour; just the pattern and its angle come from
  // the table.
  hatch->SetLayerIndex(layer);
  hatch->SetColor(color);
  const AreasFill& fill = kAreasFills[layer - 2];
  hatch->SetHatchName(fill.name);
  hatch->SetHatchAngle(fill.angle);
  hatch->SetHatchScaleFactor(2.0);
}

}  // namespace

void ConvertAreasVariant(IVelumoProjectImp* project) {
  // Goes through the computed images alone. Nothing here looks for a hatch made before, so a
  // second run over the same project would add a second hatch to each polygon concerned.
  for (uint32_t i = 0; i < project->CmpImageRecCount(); ++i) {
    IVelumoVectorsImp* set = project->CmpImageRecAt(i)->Vectors.get();
    if (!set) continue;
    const VelumoVectorKind polygonKind{VVK_POLYGON, 0};
    VelumoVectorRuntimeID id = kNoVectorRuntimeID;
    // The walk is by polygon kind and the new vectors are hatches, so those added on the way are
    // not visited. A polygon that can't be fetched is skipped, and the loop header still moves on
    // from its ID.
    for (unsigned rc = set->GetFirstVectorRuntimeIDByKind(&polygonKind, &id); rc == 0;
         rc = set->GetNextVectorRuntimeIDByKind(&polygonKind, id, &id)) {
      IVelumoVector* v = nullptr;
      if (set->GetVectorByRuntimeID(id, &v) != 0 || !v) continue;
      auto polygon = Fondix::StdRef<IVelumoVector>::Adopt(v);
      HatchPolygon(*set, polygon.get());
    }
  }
}

}  // namespace VelumoLib::PrjChunks
