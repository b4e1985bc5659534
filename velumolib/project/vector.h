/*
 * Declares the calls on one vector and the common class that carries them out. The class joins two
 * lifetimes: callers hold the object, the set holds the record, and a pointer each way ties them
 * until one side ends and cuts the link. Most simple getters and setters come down to the Read and
 * Write templates at the end, which do the null and detached checks. Kinds with data of their own
 * derive from the class and reach the record through Record() and the set through Set().
 */
#pragma once
// The vector object: the interface callers hold on one vector of a vector
// set. It keeps no state of its own; every value lives in the set's record.
// When the record goes while callers still hold the object, the object is
// detached and its operations answer 2.
#include <cstdint>

#include "platform/fondix/std_interface.h"
#include "platform/pixara/text_font_settings.h"
#include "velumolib/project/vector_gfx.h"
#include "velumolib/project/vector_record.h"
#include "velumolib/project/vector_types.h"

namespace Flumex {
// The streams, the set and the hatch are used here by pointer alone, so naming them is enough and
// their headers stay out.
class IFlxBasicIStream;
class IFlxBasicOStream;
}  // namespace Flumex

namespace VelumoLib {

class IVelumoVectorsImp;
class IVelumoVectorHatch;

// Callers ask QueryInterface for this value, so it must stay the same for as long as the interface
// does.
inline constexpr Fondix::Guid IID_IVelumoVector{"{2E8F4C11-93A7-4B5D-8C06-71D2A4E9B330}"};

// Calls answer a result code and hand values back through pointers. The order of the virtual
// methods fixes the layout of the table that callers are compiled against, so moving one means
// rebuilding them.
class IVelumoVector : public virtual Fondix::IStdDataInterface {
 public:
  virtual unsigned GetKind(VelumoVectorKind* kind) = 0;
  // The common object changes only polygons to polylines and back.
  virtual unsigned SetKind(const VelumoVectorKind* kind) = 0;
  virtual unsigned GetUniqueID(VelumoVectorUniqueID* id) = 0;
  // Unique IDs can be shared, for instance by clones; the run-time ID tells such vectors apart.
  virtual unsigned SetUniqueID(VelumoVectorUniqueID id) = 0;
  virtual unsigned GetRuntimeID(VelumoVectorRuntimeID* id) = 0;
  // Succeeds only for the ID the vector has already.
  virtual unsigned SetRuntimeID(VelumoVectorRuntimeID id) = 0;
  virtual unsigned GetAppRef(uintptr_t* ref) = 0;
  // A value for the caller's own use; setting it does not mark the vector modified.
  virtual unsigned SetAppRef(uintptr_t ref) = 0;
  // buffer: at least 64 units.
  virtual unsigned GetCode(char16_t* buffer, uint32_t* length) = 0;
  // Null sets an empty code.
  virtual unsigned SetCode(const char16_t* code) = 0;
  virtual unsigned GetVtxCount(uint32_t* count) = 0;
  // The vertex's Size must be filled in before the call. index may be null; on success it gets the
  // place of the new vertex.
  virtual unsigned AddVtx(const VelumoVectorVertex* vertex, uint32_t* index) = 0;
  // Size must be filled in here too, and must equal sizeof(VelumoVectorVertex).
  virtual unsigned GetVtx(uint32_t index, VelumoVectorVertex* vertex) = 0;
  virtual unsigned SetVtx(uint32_t index, const VelumoVectorVertex* vertex) = 0;
  // An index at or past the end appends, whereas SetVtx and DeleteVtx refuse it.
  virtual unsigned InsertVtx(uint32_t index, const VelumoVectorVertex* vertex) = 0;
  virtual unsigned DeleteVtx(uint32_t index) = 0;
  virtual unsigned Clear() = 0;
  // Gives the stored value, which may be the by-layer or by-block mark. ResolveColorValue gives a
  // colour that can be drawn with.
  virtual unsigned GetColor(uint32_t* color) = 0;
  virtual unsigned SetColor(uint32_t color) = 0;
  virtual unsigned ResolveColorValue(uint32_t* color) = 0;
  // buffer: at least the text's length + 1 units.
  virtual unsigned GetText(char16_t* buffer, uint32_t* length) = 0;
  // Null removes the text.
  virtual unsigned SetText(const char16_t* text) = 0;
  // Size must be set by the caller. A vector without a font of its own answers the default one.
  virtual unsigned GetFontSettings(Pixara::GfxDrawTargetText2PFontSettings* font) = 0;
  virtual unsigned SetFontSettings(const Pixara::GfxDrawTargetText2PFontSettings* font) = 0;
  virtual unsigned GetLineWidth(int32_t* width) = 0;
  virtual unsigned SetLineWidth(int32_t width) = 0;
  // The stored width, or the layer's for by-layer, or 0 for by-block. On failure width is 0 as
  // well, so look at the code.
  virtual unsigned ResolveLineWidthValue(int32_t* width) = 0;
  // The answer is the code itself: kOk for solid, kFalse for another style, kNoData when detached.
  virtual unsigned IsSolidLineStyle() = 0;
  virtual unsigned SetSolidLineStyle() = 0;
  // buffer: at least 128 units.
  virtual unsigned GetLineStyleName(char16_t* buffer, uint32_t* length) = 0;
  virtual unsigned SetLineStyleName(const char16_t* name) = 0;
  virtual unsigned GetLineStyleScaleFactor(double* factor) = 0;
  // Takes the size of the factor and drops its sign; values below 1e-05 are raised to that.
  virtual unsigned SetLineStyleFactor(double factor) = 0;
  // buffer: at least 128 units.
  virtual unsigned ResolveLineStyleValues(char16_t* buffer, uint32_t* length, double* factor) = 0;
  virtual unsigned GetArea(double* area) = 0;
  virtual unsigned GetLength(double* length) = 0;
  // kOk when the whole mask is set, else kFalse.
  virtual unsigned CheckFlag(uint32_t mask) = 0;
  virtual unsigned SetFlag(uint32_t mask, int on) = 0;
  virtual unsigned GetFlags(uint32_t* flags) = 0;
  virtual unsigned SetFlags(uint32_t flags) = 0;
  virtual unsigned GetLayerIndex(uint32_t* index) = 0;
  // Stored without a check. An index without a layer makes the Resolve calls fail for by-layer
  // values.
  virtual unsigned SetLayerIndex(uint32_t index) = 0;
  virtual unsigned GetParentUniqueID(VelumoVectorUniqueID* id) = 0;
  virtual unsigned SetParentUniqueID(VelumoVectorUniqueID id) = 0;
  virtual unsigned AddBoundaryToHatch(IVelumoVectorHatch* hatch) = 0;
  virtual unsigned ApplyGeometricFx(const VelumoVectorGFx* fx) = 0;
  virtual unsigned ApplyVertexChange(uint32_t index, const T_POINT2D* point) = 0;
  // One of clone and index may be null, not both.
  virtual unsigned Clone(IVelumoVector** clone, int keepIdentity, uint32_t* index) = 0;
  virtual unsigned GetZ(double* z) = 0;
  // The height of the vector as a whole. Vertices have heights of their own only under VVF_OWNZ.
  virtual unsigned SetZ(double z) = 0;
  virtual unsigned GetElevation(double* elevation) = 0;
  virtual unsigned SetElevation(double elevation) = 0;
  virtual unsigned UnionWith(IVelumoVector* other, uint32_t mode) = 0;
  virtual unsigned LoadFromBasicStream(Flumex::IFlxBasicIStream* stream, int takeIdentity) = 0;
  virtual unsigned SaveToBasicStream(Flumex::IFlxBasicOStream* stream, uint32_t format) = 0;
};

// The common vector object. The kinds with data of their own derive from it.
class IVelumoVectorImp : public virtual IVelumoVector,
                         public virtual Fondix::IStdDataInterfaceImp,
                         public Tabrex::TRecycled {
 public:
  // Attaches itself to the record; the set makes itself the owner.
  IVelumoVectorImp(IVelumoVectorsImp* set, VLS_VELUMOVECTOR* record);
  // Clears the record's pointer to this object, if the two are still tied.
  ~IVelumoVectorImp() override;

  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  // With several virtual bases the object has more than one interface address; this settles on
  // that of IVelumoVector, the same one QueryInterface hands out.
  Fondix::IStdInterface* CastToTopInterface() override { return static_cast<IVelumoVector*>(this); }

  unsigned GetKind(VelumoVectorKind* kind) override;
  unsigned SetKind(const VelumoVectorKind* kind) override;
  unsigned GetUniqueID(VelumoVectorUniqueID* id) override;
  unsigned SetUniqueID(VelumoVectorUniqueID id) override;
  unsigned GetRuntimeID(VelumoVectorRuntimeID* id) override;
  unsigned SetRuntimeID(VelumoVectorRuntimeID id) override;
  unsigned GetAppRef(uintptr_t* ref) override;
  unsigned SetAppRef(uintptr_t ref) override;
  unsigned GetCode(char16_t* buffer, uint32_t* length) override;
  unsigned SetCode(const char16_t* code) override;
  unsigned GetVtxCount(uint32_t* count) override;
  unsigned AddVtx(const VelumoVectorVertex* vertex, uint32_t* index) override;
  unsigned GetVtx(uint32_t index, VelumoVectorVertex* vertex) override;
  unsigned SetVtx(uint32_t index, const VelumoVectorVertex* vertex) override;
  unsigned InsertVtx(uint32_t index, const VelumoVectorVertex* vertex) override;
  unsigned DeleteVtx(uint32_t index) override;
  unsigned Clear() override;
  unsigned GetColor(uint32_t* color) override;
  unsigned SetColor(uint32_t color) override;
  unsigned ResolveColorValue(uint32_t* color) override;
  unsigned GetText(char16_t* buffer, uint32_t* length) override;
  unsigned SetText(const char16_t* text) override;
  unsigned GetFontSettings(Pixara::GfxDrawTargetText2PFontSettings* font) override;
  unsigned SetFontSettings(const Pixara::GfxDrawTargetText2PFontSettings* font) override;
  unsigned GetLineWidth(int32_t* width) override;
  unsigned SetLineWidth(int32_t width) override;
  unsigned ResolveLineWidthValue(int32_t* width) override;
  unsigned IsSolidLineStyle() override;
  unsigned SetSolidLineStyle() override;
  unsigned GetLineStyleName(char16_t* buffer, uint32_t* length) override;
  unsigned SetLineStyleName(const char16_t* name) override;
  unsigned GetLineStyleScaleFactor(double* factor) override;
  unsigned SetLineStyleFactor(double factor) override;
  unsigned ResolveLineStyleValues(char16_t* buffer, uint32_t* length, double* factor) override;
  unsigned GetArea(double* area) override;
  unsigned GetLength(double* length) override;
  unsigned CheckFlag(uint32_t mask) override;
  unsigned SetFlag(uint32_t mask, int on) override;
  unsigned GetFlags(uint32_t* flags) override;
  unsigned SetFlags(uint32_t flags) override;
  unsigned GetLayerIndex(uint32_t* index) override;
  unsigned SetLayerIndex(uint32_t index) override;
  unsigned GetParentUniqueID(VelumoVectorUniqueID* id) override;
  unsigned SetParentUniqueID(VelumoVectorUniqueID id) override;
  unsigned AddBoundaryToHatch(IVelumoVectorHatch* hatch) override;
  unsigned ApplyGeometricFx(const VelumoVectorGFx* fx) override;
  unsigned ApplyVertexChange(uint32_t index, const T_POINT2D* point) override;
  unsigned Clone(IVelumoVector** clone, int keepIdentity, uint32_t* index) override;
  unsigned GetZ(double* z) override;
  unsigned SetZ(double z) override;
  unsigned GetElevation(double* elevation) override;
  unsigned SetElevation(double elevation) override;
  unsigned UnionWith(IVelumoVector* other, uint32_t mode) override;
  unsigned LoadFromBasicStream(Flumex::IFlxBasicIStream* stream, int takeIdentity) override;
  unsigned SaveToBasicStream(Flumex::IFlxBasicOStream* stream, uint32_t format) override;

  // The per-operation forms of ApplyGeometricFx; a null point set is left alone.
  unsigned ApplyDelta(const T_POINT2D* image, const T_POINT2D* world);
  unsigned ApplyScaling(const T_POINT2D* imageCentre, const T_POINT2D* worldCentre,
                        const T_POINT2D* factors);
  unsigned ApplyRotation(const T_POINT2D* imageCentre, const T_POINT2D* worldCentre, double angle);
  unsigned ApplyMirror(const T_POINT2D* imageAxis, const T_POINT2D* worldAxis);
  unsigned ApplyStretch(const T_POINT2D* imageCorner1, const T_POINT2D* imageCorner2,
                        const T_POINT2D* imageDelta, const T_POINT2D* worldCorner1,
                        const T_POINT2D* worldCorner2, const T_POINT2D* worldDelta);
  unsigned ApplyOffset(const T_POINT2D* a, const T_POINT2D* b, const T_POINT2D* c,
                       const T_POINT2D* d, int mode);

  // Called by the set when the record goes: later calls answer 2.
  void Detach();
  // Room for count vertices, so that adding them allocates once.
  void ReserveVertices(uint32_t count);
  // False once Detach has run, though callers may still hold the object.
  bool IsAttached() const { return record_ != nullptr; }

  // The default text font of a vector that has none of its own.
  static Pixara::GfxDrawTargetText2PFontSettings DefaultFontSettings();

 protected:
  // Null after Detach, so derived kinds must check it before each use.
  VLS_VELUMOVECTOR* Record() const { return record_; }
  // Null after Detach as well. A record that is still there implies the set, so checking Record()
  // covers both.
  IVelumoVectorsImp* Set() const { return set_; }
  // Marks the object modified when changed is true; answers r.
  unsigned Changed(bool changed, unsigned r = 0);
  // A stored value to a caller: 10 for a null output, 2 when detached.
  template <class T>
  unsigned Read(T* out, T VLS_VELUMOVECTOR::*field) const;
  // Stores a value; marks the vector when it changed, or always when asked.
  template <class T>
  unsigned Write(T VLS_VELUMOVECTOR::*field, T value, bool always = false);
  // Applies the vector-Z rule to a vertex about to be stored.
  void StoreVertex(const VelumoVectorVertex& in, VLS_VELUMOVECTORVERTEX& out) const;

 private:
  // Not counted: the set must call Detach on the object before it goes itself.
  IVelumoVectorsImp* set_;
  // Owned by the set. The record's Wrapper points back here, and the two pointers are cleared
  // together.
  VLS_VELUMOVECTOR* record_;
};

// The field is given as a pointer to member, so one body serves fields of different types. The
// null check comes first: a null output on a detached object answers 10, not 2. When detached, the
// caller's value is left as it was.
template <class T>
inline unsigned IVelumoVectorImp::Read(T* out, T VLS_VELUMOVECTOR::*field) const {
  if (!out) return VectorResult::kBadArg;
  if (!record_) return VectorResult::kNoData;
  *out = record_->*field;
  return VectorResult::kOk;
}

// For fields that can be stored directly. Kind, unique ID and code must not go this way, since the
// set changes those itself.
template <class T>
inline unsigned IVelumoVectorImp::Write(T VLS_VELUMOVECTOR::*field, T value, bool always) {
  if (!record_) return VectorResult::kNoData;
  // Must be worked out before the store below overwrites the old value. Writing width 5 over 5
  // gives false and no mark, unless always is set. A NaN equals nothing, itself included, so
  // storing one counts as a change.
  const bool changed = always || !(record_->*field == value);
  record_->*field = value;
  return Changed(changed);
}

}  // namespace VelumoLib
