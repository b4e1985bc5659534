/*
 * Carries out the calls on one vector by reading and writing its record. Plain fields go through
 * Read and Write, while kind, unique ID and code are changed by the set. Setters end in Changed,
 * which marks the object modified. The Resolve methods turn by-layer and by-block values into
 * usable ones with the help of the set's layers. After Detach both pointers are null, so the
 * record check has to come before a use of set_.
 */
#include "velumolib/project/vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "velumolib/project/layers.h"
#include "velumolib/project/vector_measure.h"
#include "velumolib/project/vector_record.h"
#include "velumolib/project/vector_text.h"
#include "velumolib/project/vectors.h"

namespace VelumoLib {

using namespace VectorResult;

namespace {

// What ResolveColorValue answers when neither the vector nor its layer supplies a colour.
constexpr uint32_t kUnresolvedColor = 0x00FF0000;
// The solid style. It also stands in where a by-block or missing layer style cannot be resolved.
constexpr std::u16string_view kContinuous = u"CONTINUOUS";

// The two kinds that SetKind can turn into each other.
bool IsPolygonOrPolyline(uint32_t kind) {
  return kind == VVK_POLYGON || kind == VVK_POLYLINE;
}

}  // namespace

// The record must not be null. It points back to this object, and the set is held by plain pointer
// without a reference being taken here.
IVelumoVectorImp::IVelumoVectorImp(IVelumoVectorsImp* set, VLS_VELUMOVECTOR* record)
    : set_(set), record_(record) {
  record_->Wrapper = this;
}

IVelumoVectorImp::~IVelumoVectorImp() {
  // A record that lives on must not keep a pointer to a dead object. After Detach there is no
  // record left to clear.
  if (record_) record_->Wrapper = nullptr;
}

int IVelumoVectorImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IVelumoVector) {
    AddRef();
    *out = static_cast<IVelumoVector*>(this);
    return Fondix::kQIOk;
  }
  return IStdDataInterfaceImp::QueryInterface(iid, out);
}

void IVelumoVectorImp::Detach() {
  // The back pointer has to be cleared while record_ still leads to it. The destructor then finds
  // null and leaves the record, which may be gone by that time, alone.
  if (record_) record_->Wrapper = nullptr;
  record_ = nullptr;
  set_ = nullptr;
  SetOwner(nullptr);
}

// Lets a setter mark and answer in one return. A false changed leaves an earlier modified mark as
// it is.
unsigned IVelumoVectorImp::Changed(bool changed, unsigned r) {
  if (changed) SetModified(1);
  return r;
}

namespace {

// Built once: every vector without a font of its own reads it.
const Pixara::GfxDrawTargetText2PFontSettings& DefaultFont() {
  // A local static is built on the first call, and the language makes that happen once even with
  // several threads.
  static const Pixara::GfxDrawTargetText2PFontSettings font = [] {
    Pixara::GfxDrawTargetText2PFontSettings f{};
    f.Size = Pixara::kText2PFontSettingsSize;
    Lintra::CopyToField(f.Face, std::size(f.Face), u"Arial");
    f.Size1 = 120;
    f.Size2 = 0;
    f.Bits = 2;
    return f;
  }();
  return font;
}

}  // namespace

Pixara::GfxDrawTargetText2PFontSettings IVelumoVectorImp::DefaultFontSettings() {
  return DefaultFont();
}

// --- Identity.

unsigned IVelumoVectorImp::GetKind(VelumoVectorKind* kind) {
  return Read(kind, &VLS_VELUMOVECTOR::Kind);
}

unsigned IVelumoVectorImp::SetKind(const VelumoVectorKind* kind) {
  if (!kind) return kBadArg;
  if (!record_) return kNoData;
  const uint32_t now = record_->Kind.Kind;
  // Asking for the present kind succeeds without a mark, even for kinds that cannot be changed.
  if (kind->Kind == now) return kOk;
  // Both the old and the new kind must be polygon or polyline; other pairs are refused with
  // kNoData, not kBadArg.
  if (!IsPolygonOrPolyline(now) || !IsPolygonOrPolyline(kind->Kind)) return kNoData;
  set_->ChangeRecordKind(record_, kind->Kind);
  return Changed(true);
}

unsigned IVelumoVectorImp::GetUniqueID(VelumoVectorUniqueID* id) {
  return Read(id, &VLS_VELUMOVECTOR::UniqueID);
}

unsigned IVelumoVectorImp::SetUniqueID(VelumoVectorUniqueID id) {
  if (!record_) return kNoData;
  if (id == record_->UniqueID) return kOk;
  // Goes through the set instead of Write, as the ID is not this object's to change alone. The new
  // value is not checked here for being in use.
  set_->ChangeRecordUniqueID(record_, id);
  return Changed(true);
}

unsigned IVelumoVectorImp::GetRuntimeID(VelumoVectorRuntimeID* id) {
  return Read(id, &VLS_VELUMOVECTOR::RuntimeID);
}

unsigned IVelumoVectorImp::SetRuntimeID(VelumoVectorRuntimeID id) {
  if (!record_) return kNoData;
  // The run-time ID names the record's place in its set; only the set sets it.
  return id == record_->RuntimeID ? kOk : kBadArg;
}

unsigned IVelumoVectorImp::GetAppRef(uintptr_t* ref) {
  return Read(ref, &VLS_VELUMOVECTOR::AppRef);
}

unsigned IVelumoVectorImp::SetAppRef(uintptr_t ref) {
  if (!record_) return kNoData;
  record_->AppRef = ref;  // the caller's own value: no change of the vector
  return kOk;
}

unsigned IVelumoVectorImp::GetCode(char16_t* buffer, uint32_t* length) {
  // Either output may be null, but not both, so a caller can ask for the length alone.
  if (!buffer && !length) return kBadArg;
  if (!record_) return kNoData;
  CopyTextOut(record_->Code, buffer, kVectorCodeChars, length);
  return kOk;
}

unsigned IVelumoVectorImp::SetCode(const char16_t* code) {
  if (!record_) return kNoData;
  // A null code means an empty one.
  const std::u16string_view text = code ? std::u16string_view(code) : std::u16string_view();
  // The code it has already (not cut to the width): the set's index stays.
  if (text.size() < kVectorCodeChars && text == record_->Code) return Changed(true);
  // The text is handed over uncut, even when it is longer than the code's width.
  set_->ChangeRecordCode(record_, text);
  return Changed(true);
}

// --- Vertices.

void IVelumoVectorImp::StoreVertex(const VelumoVectorVertex& in,
                                   VLS_VELUMOVECTORVERTEX& out) const {
  out.ImagePt = in.ImagePt;
  out.WorldPt = in.WorldPt;
  // Without VVF_OWNZ the vertex takes the vector's height: with a vector Z of 12.5, an incoming Z
  // of 3 is stored as 12.5. With the flag, 3 is stored.
  out.Z = (record_->Flags & VVF_OWNZ) ? in.Z : record_->Z;
}

unsigned IVelumoVectorImp::GetVtxCount(uint32_t* count) {
  if (!count) return kBadArg;
  if (!record_) return kNoData;
  *count = static_cast<uint32_t>(record_->Vertices.size());
  return kOk;
}

unsigned IVelumoVectorImp::AddVtx(const VelumoVectorVertex* vertex, uint32_t* index) {
  // kNoIndex lies beyond the list, so InsertVtx appends and the new vertex is the last one. On
  // failure the caller's index is left alone.
  const unsigned r = InsertVtx(kNoIndex, vertex);
  if (r == kOk && index) *index = static_cast<uint32_t>(record_->Vertices.size() - 1);
  return r;
}

void IVelumoVectorImp::ReserveVertices(uint32_t count) {
  // The reservation is just a saving of time. Without it the adds still work, and they answer
  // kCreateFailed if memory runs out.
  try {
    if (record_) record_->Vertices.reserve(count);
  } catch (const std::bad_alloc&) {
    // The adds report it.
  }
}

unsigned IVelumoVectorImp::GetVtx(uint32_t index, VelumoVectorVertex* vertex) {
  // The size must match exactly here, since this call fills the struct; SetVtx and InsertVtx also
  // take a larger one.
  if (!vertex || vertex->Size != sizeof(VelumoVectorVertex)) return kBadArg;
  // Comes before the record and index checks, so those failures leave an initialised struct too.
  Fondix::DSStructInit(vertex);
  if (!record_) return kNoData;
  if (index >= record_->Vertices.size()) return kBadArg;
  const VLS_VELUMOVECTORVERTEX& v = record_->Vertices[index];
  vertex->ImagePt = v.ImagePt;
  vertex->WorldPt = v.WorldPt;
  // The flag is applied on reading as well, so a later SetZ shows at the vertices of a vector
  // without VVF_OWNZ, though their stored Z is not rewritten.
  vertex->Z = (record_->Flags & VVF_OWNZ) ? v.Z : record_->Z;
  return kOk;
}

unsigned IVelumoVectorImp::SetVtx(uint32_t index, const VelumoVectorVertex* vertex) {
  if (!vertex || vertex->Size < sizeof(VelumoVectorVertex)) return kBadArg;
  if (!record_) return kNoData;
  if (index >= record_->Vertices.size()) return kBadArg;
  // Replaces image point, world point and height together. To change one of them, read the vertex
  // first.
  StoreVertex(*vertex, record_->Vertices[index]);
  return Changed(true);
}

unsigned IVelumoVectorImp::InsertVtx(uint32_t index, const VelumoVectorVertex* vertex) {
  if (!vertex || vertex->Size < sizeof(VelumoVectorVertex)) return kBadArg;
  if (!record_) return kNoData;
  VLS_VELUMOVECTORVERTEX stored{};
  StoreVertex(*vertex, stored);
  auto& list = record_->Vertices;
  try {
    // With three vertices, index 1 inserts before the second, while 3 or more appends. A too large
    // index is therefore not an error.
    list.insert(index < list.size() ? list.begin() + index : list.end(), stored);
  } catch (const std::bad_alloc&) {
    return kCreateFailed;
  }
  return Changed(true);
}

unsigned IVelumoVectorImp::DeleteVtx(uint32_t index) {
  if (!record_) return kNoData;
  if (index >= record_->Vertices.size()) return kBadArg;
  // Later vertices move down by one, so indices a caller keeps beyond this one go stale.
  record_->Vertices.erase(record_->Vertices.begin() + index);
  return Changed(true);
}

unsigned IVelumoVectorImp::Clear() {
  if (!record_) return kNoData;
  // Noted before clearing, so that an already empty vector is not marked.
  const bool had = !record_->Vertices.empty();
  record_->Vertices.clear();
  return Changed(had);
}

// --- Colour, width, line style.

unsigned IVelumoVectorImp::GetColor(uint32_t* color) {
  return Read(color, &VLS_VELUMOVECTOR::Color);
}

unsigned IVelumoVectorImp::SetColor(uint32_t color) {
  return Write(&VLS_VELUMOVECTOR::Color, color);
}

unsigned IVelumoVectorImp::ResolveColorValue(uint32_t* color) {
  if (!color) return kBadArg;
  *color = kUnresolvedColor;
  if (!record_) return kNoData;
  // By-block has no block to ask here: it succeeds with the default.
  if (record_->Color == kVectorColorByBlock) return kOk;
  if (record_->Color != kVectorColorByLayer) {
    *color = record_->Color;
    return kOk;
  }
  // SetLayerIndex takes an index unchecked, so one without a layer comes to light here and answers
  // kBadArg.
  const VelumoLayerSettings* layer = set_->LayersImp()->LayerAt(record_->LayerIndex);
  if (!layer) return kBadArg;
  *color = layer->Color;
  return kOk;
}

unsigned IVelumoVectorImp::GetLineWidth(int32_t* width) {
  return Read(width, &VLS_VELUMOVECTOR::LineWidth);
}

unsigned IVelumoVectorImp::SetLineWidth(int32_t width) {
  return Write(&VLS_VELUMOVECTOR::LineWidth, width);
}

// Follows the steps of ResolveColorValue with 0 as the default: the vector's own width first, the
// layer's width for by-layer.
unsigned IVelumoVectorImp::ResolveLineWidthValue(int32_t* width) {
  if (!width) return kBadArg;
  *width = 0;
  if (!record_) return kNoData;
  if (record_->LineWidth == kVectorWidthByBlock) return kOk;
  if (record_->LineWidth != kVectorWidthByLayer) {
    *width = record_->LineWidth;
    return kOk;
  }
  const VelumoLayerSettings* layer = set_->LayersImp()->LayerAt(record_->LayerIndex);
  if (!layer) return kBadArg;
  *width = layer->LineWidth;
  return kOk;
}

unsigned IVelumoVectorImp::IsSolidLineStyle() {
  if (!record_) return kNoData;
  const std::u16string& name = record_->LineStyleName.Get();
  // No name counts as solid. The name is not resolved, so BYLAYER answers kFalse even when the
  // layer's style is solid.
  return name.empty() || EqualsIgnoreCase(name, kContinuous) ? kOk : kFalse;
}

unsigned IVelumoVectorImp::SetSolidLineStyle() {
  return SetLineStyleName(u"CONTINUOUS");
}

unsigned IVelumoVectorImp::GetLineStyleName(char16_t* buffer, uint32_t* length) {
  if (!buffer && !length) return kBadArg;
  if (!record_) return kNoData;
  CopyTextOut(record_->LineStyleName.Get(), buffer, kLineStyleNameChars, length);
  return kOk;
}

unsigned IVelumoVectorImp::SetLineStyleName(const char16_t* name) {
  if (!name) return kBadArg;
  if (!record_) return kNoData;
  const std::u16string_view text(name);
  // A name that leaves no room for a terminator is cut to the field's width instead of being
  // refused.
  if (text.size() < kLineStyleNameChars)
    record_->LineStyleName.Set(text);
  else
    record_->LineStyleName.Set(CutToWidth(text, kLineStyleNameChars));
  return Changed(true);
}

unsigned IVelumoVectorImp::GetLineStyleScaleFactor(double* factor) {
  return Read(factor, &VLS_VELUMOVECTOR::LineStyleScaleFactor);
}

unsigned IVelumoVectorImp::SetLineStyleFactor(double factor) {
  if (!std::isfinite(factor)) return kBadArg;
  if (!record_) return kNoData;
  // Keeps the factor positive: -2 becomes 2, and 0 becomes 1e-05. NaN and infinity were refused
  // above.
  record_->LineStyleScaleFactor = std::max(std::fabs(factor), 1e-05);
  return Changed(true);
}

unsigned IVelumoVectorImp::ResolveLineStyleValues(char16_t* buffer, uint32_t* length,
                                                  double* factor) {
  if (!buffer && !length && !factor) return kBadArg;
  // Fills whichever outputs were given and passes the code on, so that failures too answer with a
  // name and a factor.
  auto answer = [&](std::u16string_view name, double f, unsigned r) {
    CopyTextOut(name, buffer, kLineStyleNameChars, length);
    if (factor) *factor = f;
    return r;
  };
  if (!record_) return answer(kContinuous, 1.0, kNoData);
  const std::u16string& name = record_->LineStyleName.Get();
  if (EqualsIgnoreCase(name, u"BYLAYER")) {
    const VelumoLayerSettings* layer = set_->LayersImp()->LayerAt(record_->LayerIndex);
    if (!layer) return answer(kContinuous, 1.0, kBadArg);
    // By-layer takes both name and factor from the layer; the vector's own factor is ignored. The
    // layer's name is a fixed-width field, so its reading is bounded by the array size.
    return answer(Lintra::FieldText(layer->LineStyleName, std::size(layer->LineStyleName)),
                  layer->LineStyleScaleFactor, kOk);
  }
  if (EqualsIgnoreCase(name, u"BYBLOCK")) return answer(kContinuous, 1.0, kOk);
  return answer(name, record_->LineStyleScaleFactor, kOk);
}

// --- Text and font.

unsigned IVelumoVectorImp::GetText(char16_t* buffer, uint32_t* length) {
  if (!buffer && !length) return kBadArg;
  if (!record_) return kNoData;
  const std::u16string_view text = record_->Text ? std::u16string_view(*record_->Text) : u"";
  // Text has no fixed width, so the limit is its own length plus the terminator. The buffer must
  // be that large.
  CopyTextOut(text, buffer, text.size() + 1, length);
  return kOk;
}

unsigned IVelumoVectorImp::SetText(const char16_t* text) {
  if (!record_) return kNoData;
  // Null removes the text, while an empty string is kept as one. GetText answers empty for both.
  if (!text) {
    const bool had = record_->Text.has_value();
    record_->Text.reset();
    return Changed(had);
  }
  try {
    record_->Text.emplace(text);
  } catch (const std::bad_alloc&) {
    // emplace destroys the old text before it builds the new one, so a failure leaves the vector
    // without text. That is a change, and it is marked as well as reported.
    record_->Text.reset();
    return Changed(true, kCreateFailed);
  }
  return Changed(true);
}

unsigned IVelumoVectorImp::GetFontSettings(Pixara::GfxDrawTargetText2PFontSettings* font) {
  if (!font || font->Size != Pixara::kText2PFontSettingsSize) return kBadArg;
  Fondix::DSStructInit(font);
  if (!record_) return kNoData;
  if (record_->Font) {
    Fondix::DSStructCopy(font, record_->Font.get());
  } else {
    Fondix::DSStructCopy(font, &DefaultFont());
  }
  return kOk;
}

unsigned IVelumoVectorImp::SetFontSettings(const Pixara::GfxDrawTargetText2PFontSettings* font) {
  if (!font || font->Size < Pixara::kText2PFontSettingsSize) return kBadArg;
  if (!record_) return kNoData;
  // A vector that has its own font keeps that storage even when it is given the default again.
  if (!record_->Font) {
    // The default font needs no storage of its own.
    if (std::memcmp(font, &DefaultFont(), sizeof DefaultFont()) == 0) return kOk;
    try {
      record_->Font = std::make_unique<FontSettings>();
    } catch (const std::bad_alloc&) {
      return kCreateFailed;
    }
    record_->Font->Size = Pixara::kText2PFontSettingsSize;
  }
  Fondix::DSStructCopy(record_->Font.get(), font);
  return Changed(true);
}

// --- Measures.

unsigned IVelumoVectorImp::GetArea(double* area) {
  if (!area) return kBadArg;
  if (!record_) return kNoData;
  return InternalGetVectorArea(&record_->Kind, record_, area);
}

unsigned IVelumoVectorImp::GetLength(double* length) {
  if (!length) return kBadArg;
  if (!record_) return kNoData;
  return InternalGetVectorLength(&record_->Kind, record_, length);
}

// --- Flags, layer, parent, heights.

unsigned IVelumoVectorImp::CheckFlag(uint32_t mask) {
  if (!record_) return kNoData;
  // Asks for the whole mask: with flags 0x5, mask 0x4 answers kOk and 0x6 kFalse. A mask of 0
  // answers kOk.
  return (record_->Flags & mask) == mask ? kOk : kFalse;
}

unsigned IVelumoVectorImp::SetFlag(uint32_t mask, int on) {
  if (!record_) return kNoData;
  // With flags 0x5, switching 0x4 off gives 0x1. Bits outside the mask stay, and SetFlags marks
  // the vector only if the value differs.
  const uint32_t flags = on ? (record_->Flags | mask) : (record_->Flags & ~mask);
  return SetFlags(flags);
}

unsigned IVelumoVectorImp::GetFlags(uint32_t* flags) {
  return Read(flags, &VLS_VELUMOVECTOR::Flags);
}

unsigned IVelumoVectorImp::SetFlags(uint32_t flags) {
  // Stored vertices are not touched when VVF_OWNZ changes: setting it brings their stored heights
  // into view, clearing it shows the vector's Z.
  return Write(&VLS_VELUMOVECTOR::Flags, flags);
}

unsigned IVelumoVectorImp::GetLayerIndex(uint32_t* index) {
  return Read(index, &VLS_VELUMOVECTOR::LayerIndex);
}

unsigned IVelumoVectorImp::SetLayerIndex(uint32_t index) {
  return Write(&VLS_VELUMOVECTOR::LayerIndex, index);
}

unsigned IVelumoVectorImp::GetParentUniqueID(VelumoVectorUniqueID* id) {
  return Read(id, &VLS_VELUMOVECTOR::ParentUniqueID);
}

unsigned IVelumoVectorImp::SetParentUniqueID(VelumoVectorUniqueID id) {
  // The parent is kept as a bare ID; whether such a vector exists is not checked.
  return Write(&VLS_VELUMOVECTOR::ParentUniqueID, id);
}

unsigned IVelumoVectorImp::GetZ(double* z) {
  return Read(z, &VLS_VELUMOVECTOR::Z);
}

unsigned IVelumoVectorImp::SetZ(double z) {
  // Marks the vector even when the height is the same, unlike the flag and layer setters.
  return Write(&VLS_VELUMOVECTOR::Z, z, true);
}

unsigned IVelumoVectorImp::GetElevation(double* elevation) {
  return Read(elevation, &VLS_VELUMOVECTOR::Elevation);
}

unsigned IVelumoVectorImp::SetElevation(double elevation) {
  return Write(&VLS_VELUMOVECTOR::Elevation, elevation, true);
}

// --- Clone.

unsigned IVelumoVectorImp::Clone(IVelumoVector** clone, int keepIdentity, uint32_t* index) {
  if (!clone && !index) return kBadArg;
  // Both outputs are reset before the work, so a failure before the clone is made leaves null and
  // kNoIndex.
  if (clone) *clone = nullptr;
  if (index) *index = kNoIndex;
  if (!record_) return kNoData;
  // By this record's own run-time ID: clones may share its unique ID.
  VelumoVectorRuntimeID newId = kNoVectorRuntimeID;
  unsigned r = set_->MakeVectorCloneByRuntimeID(record_->RuntimeID, clone, keepIdentity, &newId);
  // The set answers with a run-time ID, which is turned into an index for callers who want one. If
  // that lookup fails, the clone has been made already.
  if (r == kOk && index) r = set_->IndexByRuntimeID(newId, index);
  return r;
}

}  // namespace VelumoLib
