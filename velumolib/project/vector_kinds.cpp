/*
 * Gives splines, complex polylines and hatches their own settings and vertex forms on top of the
 * common vector object. A method fetches its kind's data from the shared record through Data(),
 * answers kNoData when there is none, and reports edits through Changed. The kinds share the
 * common vertex list but use a vertex's KindWord differently: a complex polyline keeps the vertex
 * type in its low byte, a hatch the path index. Hatch paths grow by appending, either vertex by
 * vertex or by asking a boundary vector to add its own vertices, which comes back through
 * AddPathVertex.
 */
#include "velumolib/project/vector_kinds.h"

#include <algorithm>
#include <cmath>

#include "platform/fondix/std_ref.h"
#include "velumolib/project/vector_text.h"
#include "velumolib/project/vectors.h"

namespace VelumoLib {

using namespace VectorResult;

namespace {

// In a spline's Bits, bit 0 is the closed flag and bits 1 to 5 hold the degree, so a closed spline
// of degree 3 is 3 << 1 | 1 = 7. kAssociativeBit has the same value but belongs to a hatch's
// Flags.
constexpr uint8_t kClosedBit = 1;
constexpr uint8_t kAssociativeBit = 1;
constexpr unsigned kDegreeShift = 1;
constexpr uint8_t kDegreeMask = 0x1F << kDegreeShift;

template <class Data>
Data* KindDataOf(VLS_VELUMOVECTOR* record) {
  // Null both without a record and when the record holds another kind's data, so callers answer
  // kNoData in either case.
  return record ? std::get_if<Data>(&record->KindData) : nullptr;
}

// Answers a kind interface or passes the query on to the common object.
template <class Kind>
int QueryKind(Kind* self, const Fondix::Guid& wanted, const Fondix::Guid& iid, void** out) {
  // A null out also counts as no match here, which leaves the answer to the common object.
  if (!out || !(iid == wanted)) return Fondix::kQINoInterface;
  // The reference taken here belongs to the caller, who must release it.
  self->AddRef();
  *out = self;
  return Fondix::kQIOk;
}

// A kind field to a caller: 10 for a null output, 2 when detached.
template <class Data, class T>
unsigned ReadField(const Data* d, T* out, T Data::*field) {
  if (!out) return kBadArg;
  if (!d) return kNoData;
  *out = d->*field;
  return kOk;
}

// *changed tells whether the bit really flipped, so that setting a flag to its present value does
// not count as a modification.
unsigned SetBit(uint8_t& bits, uint8_t mask, bool on, bool* changed) {
  const uint8_t now = on ? (bits | mask) : (bits & ~mask);
  *changed = now != bits;
  bits = now;
  return kOk;
}

}  // namespace

// --- Splines.

VectorSplineData* IVelumoVectorSplineImp::Data() const {
  return KindDataOf<VectorSplineData>(Record());
}

int IVelumoVectorSplineImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  // The explicit template argument converts this to the interface type before it is stored as a
  // void pointer, so the caller can cast it back to that interface.
  if (QueryKind<IVelumoVectorSpline>(this, IID_IVelumoVectorSpline, iid, out) == Fondix::kQIOk)
    return Fondix::kQIOk;
  return IVelumoVectorImp::QueryInterface(iid, out);
}

unsigned IVelumoVectorSplineImp::GetDegree(uint32_t* degree) {
  if (!degree) return kBadArg;
  const VectorSplineData* d = Data();
  if (!d) return kNoData;
  *degree = (d->Bits & kDegreeMask) >> kDegreeShift;
  return kOk;
}

unsigned IVelumoVectorSplineImp::SetDegree(uint32_t degree) {
  if (degree < kSplineMinDegree || degree > kSplineMaxDegree) return kBadArg;
  VectorSplineData* d = Data();
  if (!d) return kNoData;
  // Replaces the degree and keeps the other bits: going from 7 (closed, degree 3) to degree 5
  // gives 7 & ~0x3E = 1, then 1 | 10 = 11.
  d->Bits = static_cast<uint8_t>((d->Bits & ~kDegreeMask) | (degree << kDegreeShift));
  return Changed(true);
}

// The result has three values: kOk for closed, kFalse for open and kNoData without spline data.
// Compare it with the codes rather than testing it as a boolean.
unsigned IVelumoVectorSplineImp::IsClosed() {
  const VectorSplineData* d = Data();
  if (!d) return kNoData;
  return (d->Bits & kClosedBit) ? kOk : kFalse;
}

unsigned IVelumoVectorSplineImp::SetIsClosed(int closed) {
  VectorSplineData* d = Data();
  if (!d) return kNoData;
  bool changed = false;
  SetBit(d->Bits, kClosedBit, closed != 0, &changed);
  return Changed(changed);
}

// --- Complex polylines.

VectorComplexPlineData* IVelumoVectorComplexPlineImp::Data() const {
  return KindDataOf<VectorComplexPlineData>(Record());
}

int IVelumoVectorComplexPlineImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (QueryKind<IVelumoVectorComplexPline>(this, IID_IVelumoVectorComplexPline, iid, out) ==
      Fondix::kQIOk)
    return Fondix::kQIOk;
  return IVelumoVectorImp::QueryInterface(iid, out);
}

unsigned IVelumoVectorComplexPlineImp::IsClosed() {
  const VectorComplexPlineData* d = Data();
  if (!d) return kNoData;
  return (d->Bits & kClosedBit) ? kOk : kFalse;
}

unsigned IVelumoVectorComplexPlineImp::SetIsClosed(int closed) {
  VectorComplexPlineData* d = Data();
  if (!d) return kNoData;
  bool changed = false;
  SetBit(d->Bits, kClosedBit, closed != 0, &changed);
  return Changed(changed);
}

namespace {

VelumoVectorVertex CommonPart(const VelumoComplexPlineVertex& v) {
  // Size is set to that of the common structure, because the caller's Size describes the larger
  // one.
  return VelumoVectorVertex{sizeof(VelumoVectorVertex), v.ImagePt, v.WorldPt, v.Z};
}

}  // namespace

// Needs a record and a valid i, which the callers make sure of first.
void IVelumoVectorComplexPlineImp::StoreVertexEx(const VelumoComplexPlineVertex& in, uint32_t i) {
  VLS_VELUMOVECTORVERTEX& out = Record()->Vertices[i];
  StoreVertex(CommonPart(in), out);
  // Replaces the low byte and keeps the upper 24 bits: 0x1203 with type 5 becomes 0x1205.
  out.KindWord = (out.KindWord & ~0xFFu) | in.VertexType;
}

unsigned IVelumoVectorComplexPlineImp::AddVtxEx(const VelumoComplexPlineVertex* vertex,
                                                uint32_t* index) {
  if (!vertex || vertex->Size < sizeof(VelumoComplexPlineVertex)) return kBadArg;
  const VelumoVectorVertex common = CommonPart(*vertex);
  uint32_t at = kNoIndex;
  // The common method appends the vertex and reports its place; the type can be stored only once
  // that place is known. On failure the caller's index is left untouched.
  const unsigned r = AddVtx(&common, &at);
  if (r != kOk) return r;
  StoreVertexEx(*vertex, at);
  if (index) *index = at;
  return kOk;
}

unsigned IVelumoVectorComplexPlineImp::InsertVtxEx(uint32_t index,
                                                   const VelumoComplexPlineVertex* vertex) {
  if (!vertex || vertex->Size < sizeof(VelumoComplexPlineVertex)) return kBadArg;
  if (!Record()) return kNoData;
  const auto before = static_cast<uint32_t>(Record()->Vertices.size());
  const VelumoVectorVertex common = CommonPart(*vertex);
  const unsigned r = InsertVtx(index, &common);
  if (r != kOk) return r;
  // An index past the end means the new vertex went last. With 4 vertices and index 9, min(9, 4) =
  // 4 is its place; the count has to be taken before the insertion, as min(9, 5) = 5 would lie
  // outside the list.
  StoreVertexEx(*vertex, std::min(index, before));
  return kOk;
}

unsigned IVelumoVectorComplexPlineImp::SetVtxEx(uint32_t index,
                                                const VelumoComplexPlineVertex* vertex) {
  if (!vertex || vertex->Size < sizeof(VelumoComplexPlineVertex)) return kBadArg;
  if (!Record()) return kNoData;
  if (index >= Record()->Vertices.size()) return kBadArg;
  StoreVertexEx(*vertex, index);
  return Changed(true);
}

unsigned IVelumoVectorComplexPlineImp::GetVtxEx(uint32_t index, VelumoComplexPlineVertex* vertex) {
  // An output structure must have exactly this Size, while the input structures above may be
  // larger.
  if (!vertex || vertex->Size != sizeof(VelumoComplexPlineVertex)) return kBadArg;
  Fondix::DSStructInit(vertex);
  const VLS_VELUMOVECTOR* rec = Record();
  if (!rec) return kNoData;
  if (index >= rec->Vertices.size()) return kBadArg;
  const VLS_VELUMOVECTORVERTEX& v = rec->Vertices[index];
  vertex->ImagePt = v.ImagePt;
  vertex->WorldPt = v.WorldPt;
  // Without VVF_OWNZ the height belongs to the whole vector, and the vertex's own Z is not
  // reported.
  vertex->Z = (rec->Flags & VVF_OWNZ) ? v.Z : rec->Z;
  vertex->VertexType = static_cast<uint8_t>(v.KindWord & 0xFF);
  return kOk;
}

// --- Hatches.

VectorHatchData* IVelumoVectorHatchImp::Data() const {
  return KindDataOf<VectorHatchData>(Record());
}

int IVelumoVectorHatchImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (QueryKind<IVelumoVectorHatch>(this, IID_IVelumoVectorHatch, iid, out) == Fondix::kQIOk)
    return Fondix::kQIOk;
  return IVelumoVectorImp::QueryInterface(iid, out);
}

// Puts the pattern settings, flags and path IDs back to their defaults and drops the vertices.
// ClearPathsAndVertices is the milder form that keeps the settings.
unsigned IVelumoVectorHatchImp::ClearHatch() {
  VectorHatchData* d = Data();
  if (!d) return kNoData;
  *d = VectorHatchData{};
  Record()->Vertices.clear();
  return Changed(true);
}

unsigned IVelumoVectorHatchImp::IsAssociative() {
  const VectorHatchData* d = Data();
  if (!d) return kNoData;
  return (d->Flags & kAssociativeBit) ? kOk : kFalse;
}

unsigned IVelumoVectorHatchImp::SetIsAssociative(int associative) {
  VectorHatchData* d = Data();
  if (!d) return kNoData;
  const bool on = associative != 0;
  if (((d->Flags & kAssociativeBit) != 0) == on) return kOk;
  // A real change of mode empties the hatch, pattern settings included. The bit must be set after
  // the clearing, which overwrites Flags; d can still be used because ClearHatch assigns into the
  // same object.
  ClearHatch();
  if (on) d->Flags |= kAssociativeBit;
  return Changed(true);
}

unsigned IVelumoVectorHatchImp::IsSolidFill() {
  const VectorHatchData* d = Data();
  if (!d) return kNoData;
  // An empty pattern name is what marks a solid fill; there is no separate flag for it.
  return d->PatternName.empty() ? kOk : kFalse;
}

unsigned IVelumoVectorHatchImp::SetSolidFill() {
  VectorHatchData* d = Data();
  if (!d) return kNoData;
  const bool had = !d->PatternName.empty();
  d->PatternName.clear();
  return Changed(had);
}

unsigned IVelumoVectorHatchImp::GetHatchName(char16_t* buffer, uint32_t* length) {
  if (!buffer && !length) return kBadArg;
  const VectorHatchData* d = Data();
  if (!d) return kNoData;
  CopyTextOut(d->PatternName, buffer, kHatchNameChars, length);
  return kOk;
}

unsigned IVelumoVectorHatchImp::SetHatchName(const char16_t* name) {
  if (!name || !*name) return SetSolidFill();
  VectorHatchData* d = Data();
  if (!d) return kNoData;
  d->PatternName = CutToWidth(name, kHatchNameChars);
  return Changed(true);
}

unsigned IVelumoVectorHatchImp::GetHatchAngle(double* angle) {
  return ReadField(Data(), angle, &VectorHatchData::Angle);
}

unsigned IVelumoVectorHatchImp::SetHatchAngle(double angle) {
  VectorHatchData* d = Data();
  if (!d) return kNoData;
  // Keeps the angle within one turn but also keeps its sign: 7 becomes about 0.717 and -7 about
  // -0.717.
  d->Angle = std::fmod(angle, 6.283185307179586);
  return Changed(true);
}

unsigned IVelumoVectorHatchImp::GetHatchScaleFactor(double* factor) {
  return ReadField(Data(), factor, &VectorHatchData::ScaleFactor);
}

unsigned IVelumoVectorHatchImp::SetHatchScaleFactor(double factor) {
  VectorHatchData* d = Data();
  if (!d) return kNoData;
  d->ScaleFactor = factor;
  return Changed(true);
}

unsigned IVelumoVectorHatchImp::GetHatchFillMode(uint32_t* mode) {
  return ReadField(Data(), mode, &VectorHatchData::FillMode);
}

unsigned IVelumoVectorHatchImp::SetHatchFillMode(uint32_t mode) {
  VectorHatchData* d = Data();
  if (!d) return kNoData;
  const bool changed = d->FillMode != mode;
  d->FillMode = mode;
  return Changed(changed);
}

unsigned IVelumoVectorHatchImp::ClearPathsAndVertices() {
  VectorHatchData* d = Data();
  if (!d) return kNoData;
  d->PathVectors.clear();
  Record()->Vertices.clear();
  return Changed(true);
}

// Takes the count from the last vertex, relying on path indexes that do not fall along the list,
// the order AddPathVertex keeps when appending. Indexes 0, 0, 2 give 3, so a skipped path is
// counted too.
unsigned IVelumoVectorHatchImp::GetPathCount(uint32_t* count) {
  if (!count) return kBadArg;
  if (!Data()) return kNoData;
  const auto& list = Record()->Vertices;
  *count = list.empty() ? 0 : list.back().KindWord + 1;
  return kOk;
}

unsigned IVelumoVectorHatchImp::GetPathVertexCount(uint32_t* count) {
  return GetVtxCount(count);
}

unsigned IVelumoVectorHatchImp::GetPathVertex(uint32_t index, VelumoHatchPathVertex* vertex) {
  if (!vertex || vertex->Size != sizeof(VelumoHatchPathVertex)) return kBadArg;
  Fondix::DSStructInit(vertex);
  if (!Data()) return kNoData;
  if (index >= Record()->Vertices.size()) return kBadArg;
  const VLS_VELUMOVECTORVERTEX& v = Record()->Vertices[index];
  vertex->ImagePt = v.ImagePt;
  vertex->WorldPt = v.WorldPt;
  vertex->Z = v.Z;
  vertex->PathIndex = v.KindWord;
  vertex->ElementKind = v.HatchAttrA;
  vertex->ElementFlags = v.HatchAttrB;
  return kOk;
}

namespace {

// Path vertices keep their own Z: no vector-Z rule.
void StorePathVertex(const VelumoHatchPathVertex& in, VLS_VELUMOVECTORVERTEX& out) {
  out.ImagePt = in.ImagePt;
  out.WorldPt = in.WorldPt;
  out.Z = in.Z;
  out.KindWord = in.PathIndex;
  out.HatchAttrA = in.ElementKind;
  out.HatchAttrB = in.ElementFlags;
}

}  // namespace

unsigned IVelumoVectorHatchImp::SetPathVertex(uint32_t index, const VelumoHatchPathVertex* vertex) {
  if (!vertex || vertex->Size < sizeof(VelumoHatchPathVertex)) return kBadArg;
  if (!Data()) return kNoData;
  if (index >= Record()->Vertices.size()) return kBadArg;
  StorePathVertex(*vertex, Record()->Vertices[index]);
  return Changed(true);
}

unsigned IVelumoVectorHatchImp::AddPathVertex(const VelumoHatchPathVertex* vertex,
                                              uint32_t* index) {
  if (index) *index = kNoIndex;
  if (!vertex || vertex->Size < sizeof(VelumoHatchPathVertex)) return kBadArg;
  if (!Data()) return kNoData;
  uint32_t paths = 0;
  GetPathCount(&paths);
  // A vertex may continue the last path or start a later one, but not go back. With 3 paths last
  // is 2, so index 1 is refused, 2 extends the path and 3 starts a new one.
  const uint32_t last = paths == 0 ? 0 : paths - 1;
  if (vertex->PathIndex < last || vertex->PathIndex > kHatchMaxPathIndex) return kBadArg;
  auto& list = Record()->Vertices;
  try {
    // If this throws, the list is as it was, so the failure code needs no undoing.
    list.emplace_back();
  } catch (const std::bad_alloc&) {
    return kCreateFailed;
  }
  StorePathVertex(*vertex, list.back());
  if (index) *index = static_cast<uint32_t>(list.size() - 1);
  return Changed(true);
}

unsigned IVelumoVectorHatchImp::GetPathVectorCount(uint32_t* count) {
  return GetPathCount(count);
}

unsigned IVelumoVectorHatchImp::GetPathVectorID(uint32_t index, VelumoVectorUniqueID* id) {
  if (!id) return kBadArg;
  *id = kNoVectorUniqueID;
  const VectorHatchData* d = Data();
  if (!d) return kNoData;
  if (index >= d->PathVectors.size()) return kBadArg;
  *id = d->PathVectors[index];
  return kOk;
}

// Records a boundary's ID and has that vector add its vertices as a new path. The ID must be known
// to the set, and the second argument is ignored.
unsigned IVelumoVectorHatchImp::AddPathVector(VelumoVectorUniqueID id, int, uint32_t* index) {
  if (index) *index = kNoIndex;
  if (id == kNoVectorUniqueID) return kBadArg;
  VectorHatchData* d = Data();
  if (!d) return kNoData;
  uint32_t at = 0;
  IVelumoVector* raw = nullptr;
  // A failed lookup ends the call before the hatch has been touched.
  if (const unsigned r = Set()->IndexByUniqueID(id, &at)) return r;
  if (const unsigned r = Set()->GetVectorByIndex(at, &raw)) return r;
  // Adopting the pointer at once means its reference is released on the early returns below as
  // well.
  auto boundary = Fondix::StdRef<IVelumoVector>::Adopt(raw);
  try {
    d->PathVectors.push_back(id);
  } catch (const std::bad_alloc&) {
    return kCreateFailed;
  }
  const unsigned r = boundary->AddBoundaryToHatch(this);
  // The boundary's call may not change this record's kind data, but look it
  // up again rather than trust a reference across a foreign call.
  d = Data();
  if (r != kOk) {
    // The ID was added before the boundary was asked, so a refusal takes it off again. A kind that
    // cannot be a boundary becomes kFalse; a circle with a single vertex passes on kNoData.
    if (d && !d->PathVectors.empty()) d->PathVectors.pop_back();
    return r == kNotImplemented ? kFalse : r;
  }
  if (index && d) *index = static_cast<uint32_t>(d->PathVectors.size() - 1);
  return Changed(true);
}

// Replaces just the ID list: the path vertices stay, and the IDs are not looked up in the set. A
// null ids with count 0 empties the list.
unsigned IVelumoVectorHatchImp::SetPathVectorIDs(const VelumoVectorUniqueID* ids, uint32_t count) {
  if (!ids && count != 0) return kBadArg;
  VectorHatchData* d = Data();
  if (!d) return kNoData;
  // The comparison has to come before assign overwrites the old list. ids must not point into
  // PathVectors itself, which assign does not allow.
  const bool changed = !std::equal(d->PathVectors.begin(), d->PathVectors.end(), ids, ids + count);
  try {
    d->PathVectors.assign(ids, ids + count);
  } catch (const std::bad_alloc&) {
    return kCreateFailed;
  }
  return Changed(changed);
}

// Drops the associative bit and keeps paths, vertices and pattern, whereas SetIsAssociative(0) on
// an associative hatch empties it.
unsigned IVelumoVectorHatchImp::MakeNonAssociative() {
  VectorHatchData* d = Data();
  if (!d) return kNoData;
  bool changed = false;
  SetBit(d->Flags, kAssociativeBit, false, &changed);
  return Changed(changed);
}

}  // namespace VelumoLib
