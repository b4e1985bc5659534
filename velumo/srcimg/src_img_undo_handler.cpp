/*
 * Turns edits of a source image into undo records and plays them back onto the bound window. A
 * Store call opens a record through Write, which puts the payload into the stack's output stream.
 * On undo or redo, Replay checks the document key, then hands the input stream to a TReplay that
 * changes the image's lists, its vectors and their entities. Records carry no field names or tags,
 * so every writer and its reader must keep the same fields in the same order. SetForm or SetTarget
 * must have bound a target before Replay can do anything.
 */
#include "velumo/srcimg/src_img_undo_handler.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/fondix/std_ref.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/imagewin/entity_places.h"
#include "velumo/imagewin/object_list_replay.h"
#include "velumo/imagewin/source_entities.h"
#include "velumo/imagewin/vector_entity.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace velumo {

using Rewinda::TUndoIStream;
using Rewinda::TUndoOStream;
using Rewinda::UndoRedoMark;
using VelumoLib::IVelumoSrcImage;
using VelumoLib::IVelumoVector;
using VelumoLib::VelumoSrcCadente;
using VelumoLib::VelumoSrcDistortionMarker;
using VelumoLib::VelumoSrcGCPoint;
using VelumoLib::VelumoVectorVertex;

namespace {

using StackRef = Fondix::StdRef<Rewinda::IUndoStack>;

// The vector's own flag telling it has a Z of its own.
constexpr std::uint32_t kVectorOwnZFlag = 2;
// A vector body holds at most this many vertices: a count beyond what the
// record can hold is refused before anything is allocated.
constexpr std::size_t kVertexBytes = sizeof(VelumoVectorVertex);
// Vertices go into the record as raw bytes, so this size is part of the record's layout. Three
// vertices take 132 bytes, and ReadBody reckons with the same figure.
static_assert(kVertexBytes == 44);

// The window a source-image form is, as the handler sees it.
class TFormTarget final : public ISrcImgUndoTarget {
 public:
  // The form is borrowed, not owned: it has to outlive this target, or the handler has to be bound
  // to something else before the form goes.
  explicit TFormTarget(TSourceImageForm* form) : form_(form) {}
  std::int32_t DocKey() const override { return form_->DocKey(); }
  IVelumoSrcImage* SourceImage() const override { return form_->SourceImage(); }
  TPlacedPrecisions* PlacedPrecisions() const override { return &form_->PlacedPrecisions(); }
  VelumoLib::IVelumoVectors* Vectors() const override { return form_->Vectors(); }
  Dravio::ICADDrawing* Drawing() const override { return form_->Drawing(); }
  void UpdateEntityDisplay(Dravio::ICADEntity* entity, std::uint32_t mode) override {
    form_->UpdateEntityDisplay(entity, mode);
  }
  void RefreshAfterReplay() override {
    // Without a display list the reload is left out, but the view and the selection are still
    // brought up to date.
    if (form_->ImageDisplayList()) form_->ReloadDrawing(false);
    form_->RepaintView();
    form_->HandleSelectionChange();
  }
  // Unlike RefreshAfterReplay, this reloads whether or not a display list exists, and passes true
  // to ReloadDrawing.
  void ReloadFromModel() override {
    form_->ReloadDrawing(true);
    form_->RepaintView();
    form_->HandleSelectionChange();
  }

 private:
  TSourceImageForm* form_;
};

// One record being written: a sub-record of the open step, or a step of its
// own; closed on every path.
class TRecordWriter {
 public:
  // A null stack, or one that refuses to begin, leaves stack_ null. Out then gives no stream and
  // the destructor ends nothing, so End is called only for a Begin that succeeded.
  TRecordWriter(Rewinda::IUndoStack* stack, const UndoRedoMark& mark) : stack_(stack) {
    if (!stack_) return;
    // Asked before the record is begun and kept in sub_, because beginning a primary step may
    // change the answer. The destructor needs the choice made here to call the matching End.
    sub_ = stack_->IsPrimaryUndoOpen() != 0;
    const int rc =
        sub_ ? stack_->BeginStoringSubUndo(mark) : stack_->BeginStoringPrimaryUndo(mark, 0);
    if (rc != 0) stack_ = nullptr;
  }
  TRecordWriter(const TRecordWriter&) = delete;
  TRecordWriter& operator=(const TRecordWriter&) = delete;
  ~TRecordWriter() {
    if (!stack_) return;
    if (sub_)
      stack_->EndStoringSubUndo();
    else
      stack_->EndStoringPrimaryUndo();
  }
  TUndoOStream* Out() const { return stack_ ? stack_->GetUndoOStream() : nullptr; }

 private:
  Rewinda::IUndoStack* stack_;
  bool sub_ = false;
};

// Copies the object's memory as it stands, so Rec must be a plain structure without owned
// pointers, and replay must read it back with the same size and layout.
template <class Rec>
void WriteRecord(TUndoOStream& out, const Rec& rec) {
  out.WriteBytes(&rec, sizeof rec);
}

// Kind, subtype and unique id are what replay needs before the body: RecreateVector makes a new
// vector from them, ModifyVector looks up the existing one.
void WriteVectorHead(TUndoOStream& out, IVelumoVector* v) {
  VelumoLib::VelumoVectorKind kind{};
  v->GetKind(&kind);
  VelumoLib::VelumoVectorUniqueID id = VelumoLib::kNoVectorUniqueID;
  v->GetUniqueID(&id);
  out.WriteUInt32(kind.Kind);
  out.WriteUInt32(kind.SubType);
  out.WriteBytes(&id, sizeof id);
}

// The documented body, then the vector's whole state as it saves itself
// (text, font, flags and the kind's own data), behind its byte length.
void WriteVectorBody(TUndoOStream& out, IVelumoVector* v) {
  // ReadBody reads these fields back in exactly this order; a field added, dropped or moved here
  // has to change there too.
  out.WriteWideString(ReadVectorText(v, &IVelumoVector::GetCode));
  uint32_t color = 0, layer = 0;
  v->GetColor(&color);
  v->GetLayerIndex(&layer);
  out.WriteUInt32(color);
  out.WriteUInt32(layer);
  const bool ownZ = v->CheckFlag(kVectorOwnZFlag) == 0;
  // This flag decides the layout: when it is false no Z follows, and the elevation comes next.
  // Writing Z regardless would shift all later fields for the reader.
  out.WriteBool(ownZ);
  if (ownZ) {
    double z = 0;
    v->GetZ(&z);
    out.WriteDouble(z);
  }
  double elevation = 0, factor = 1;
  v->GetElevation(&elevation);
  out.WriteDouble(elevation);
  out.WriteWideString(ReadVectorText(v, &IVelumoVector::GetLineStyleName));
  int32_t width = 0;
  v->GetLineWidth(&width);
  out.WriteInt32(width);
  v->GetLineStyleScaleFactor(&factor);
  out.WriteDouble(factor);
  uint32_t count = 0;
  v->GetVtxCount(&count);
  out.WriteUInt32(count);
  for (uint32_t i = 0; i < count; ++i) {
    // Zeroed first, so that bytes GetVtx leaves alone go into the record as zeros and not as stray
    // memory.
    VelumoVectorVertex vtx{};
    vtx.Size = sizeof vtx;
    v->GetVtx(i, &vtx);
    out.WriteBytes(&vtx, sizeof vtx);
  }
  // The length of the saved state is known only after saving, so a zero holds its place and is
  // overwritten afterwards. With the slot at 100 and the state running from 104 to 154, 50 is
  // written at 100.
  std::uint64_t lengthAt = 0, start = 0, end = 0;
  out.GetPosition(&lengthAt);
  out.WriteUInt32(0);
  out.GetPosition(&start);
  v->SaveToBasicStream(&out, 0);
  out.GetPosition(&end);
  out.SetPosition(lengthAt);
  out.WriteUInt32(static_cast<std::uint32_t>(end - start));
  // Back to the end of the state; otherwise the next write, such as the second body of a modified
  // vector, would land on top of the state just saved.
  out.SetPosition(end);
}

}  // namespace

// ---- binding and steps ----

ISrcImg_UndoRedo_Handler::ISrcImg_UndoRedo_Handler() : TImageUndoHandler(0) {}
ISrcImg_UndoRedo_Handler::~ISrcImg_UndoRedo_Handler() = default;

// A null form unbinds: SetTarget then receives an empty pointer, and Replay refuses records until
// something is bound again.
void ISrcImg_UndoRedo_Handler::SetForm(TSourceImageForm* form) {
  form_ = form;
  SetTarget(form ? std::make_unique<TFormTarget>(form) : nullptr);
}

void ISrcImg_UndoRedo_Handler::SetTarget(std::unique_ptr<ISrcImgUndoTarget> target) {
  // The plain pointer is taken before the move, since target is empty afterwards. It stays valid
  // only as long as the base keeps the object it is given in Bind.
  target_ = target.get();
  Bind(std::move(target));
}

// Closes the open primary step and passes on the stack's result. Without a stack it gives 2, the
// value Replay also uses for what it cannot handle.
int ISrcImg_UndoRedo_Handler::EndUndo() {
  const StackRef stack = StackRef::Adopt(GetUndoStack());
  return stack ? static_cast<int>(stack->EndStoringPrimaryUndo()) : 2;
}

// ---- writers ----

template <class F>
int ISrcImg_UndoRedo_Handler::Write(std::int32_t kind, F&& payload) {
  // Common path of the Store methods. The stack reference is declared before the writer, so the
  // writer is destroyed first and ends the record while the stack is still held.
  const StackRef stack = StackRef::Adopt(GetUndoStack());
  const TRecordWriter writer(stack.get(), UndoRedoMark{docKey_, this, kind});
  // Without a stream the payload is not run and the result is still 0, so a caller cannot tell
  // from it whether a record was made.
  if (TUndoOStream* out = writer.Out()) payload(*out);
  return 0;
}

namespace {

void WritePlace(TUndoOStream& out, std::uint32_t index, std::uint32_t entityIndex) {
  out.WriteUInt32(index);
  out.WriteUInt32(entityIndex);
}

// Place, then the record or records (a missing one is written zeroed, so
// the layout never changes).
template <class Rec>
void WriteObject(TUndoOStream& out, std::uint32_t index, std::uint32_t entityIndex,
                 const Rec* first, const std::type_identity_t<Rec>* second = nullptr,
                 bool pair = false) {
  // The place comes first in object and vector records alike, so replay can read the position and
  // entity index before it knows anything about the object.
  WritePlace(out, index, entityIndex);
  const Rec zero{};
  WriteRecord(out, first ? *first : zero);
  // The pair argument decides the length, not whether second is given: a change with a null second
  // still holds two records, the latter zeroed.
  if (pair) WriteRecord(out, second ? *second : zero);
}

// The points' precisions behind the record, as many as the object has.
template <class Rec>
void WritePlaced(TUndoOStream& out, const TPointPrecisions& placed) {
  // The number of points follows from the type alone; the null pointer only selects the overload
  // and is not an object to read. No count is written, so TReplay::Placed must derive the same
  // number.
  for (std::size_t i = 0; i < PrecisePointCount(static_cast<const Rec*>(nullptr)); ++i)
    out.WriteDouble(placed[i]);
}

}  // namespace

// Returns a copy of what the window keeps for this object at the moment of the call, or default
// precisions when there is no target, no table or no record.
template <class Rec>
TPointPrecisions ISrcImg_UndoRedo_Handler::KeptPrecisions(const Rec* rec) const {
  TPlacedPrecisions* placed = target_ ? target_->PlacedPrecisions() : nullptr;
  return placed && rec ? placed->Of(*rec) : TPointPrecisions{};
}

int ISrcImg_UndoRedo_Handler::StoreGCPAdded(std::uint32_t index, const VelumoSrcGCPoint* p,
                                            std::uint32_t entityIndex) {
  return Write(kSrcUndoGCPAdded,
               [&](TUndoOStream& out) { WriteObject(out, index, entityIndex, p); });
}
int ISrcImg_UndoRedo_Handler::StoreGCPDeleted(std::uint32_t index, const VelumoSrcGCPoint* p,
                                              std::uint32_t entityIndex) {
  return Write(kSrcUndoGCPDeleted,
               [&](TUndoOStream& out) { WriteObject(out, index, entityIndex, p); });
}
int ISrcImg_UndoRedo_Handler::StoreGCPModified(std::uint32_t index, const VelumoSrcGCPoint* before,
                                               const VelumoSrcGCPoint* after,
                                               std::uint32_t entityIndex) {
  // Passing true makes this a two-version record, before and then after. Control points carry no
  // precisions behind them, unlike plumb lines and markers.
  return Write(kSrcUndoGCPModified, [&](TUndoOStream& out) {
    WriteObject(out, index, entityIndex, before, after, true);
  });
}
// The precisions are looked up while the record is written, so a deletion should be stored while
// the window still keeps those of the object.
template <class Rec>
int ISrcImg_UndoRedo_Handler::WritePlacedObject(std::int32_t kind, std::uint32_t index,
                                                const Rec* rec, std::uint32_t entityIndex) {
  return Write(kind, [&](TUndoOStream& out) {
    WriteObject(out, index, entityIndex, rec);
    WritePlaced<Rec>(out, KeptPrecisions(rec));
  });
}

// Layout: place, before, after, precisions of before, precisions of after. Each null precision
// pointer falls back on its own to what the window keeps now, so an edit that changes a precision
// has to pass the one the window does not hold at that moment.
template <class Rec>
int ISrcImg_UndoRedo_Handler::WritePlacedChange(std::int32_t kind, std::uint32_t index,
                                                const Rec* before, const Rec* after,
                                                std::uint32_t entityIndex,
                                                const TPointPrecisions* placedBefore,
                                                const TPointPrecisions* placedAfter) {
  return Write(kind, [&](TUndoOStream& out) {
    WriteObject(out, index, entityIndex, before, after, true);
    WritePlaced<Rec>(out, placedBefore ? *placedBefore : KeptPrecisions(before));
    WritePlaced<Rec>(out, placedAfter ? *placedAfter : KeptPrecisions(after));
  });
}

int ISrcImg_UndoRedo_Handler::StoreCadenteAdded(std::uint32_t index, const VelumoSrcCadente* c,
                                                std::uint32_t entityIndex) {
  return WritePlacedObject(kSrcUndoCadenteAdded, index, c, entityIndex);
}
int ISrcImg_UndoRedo_Handler::StoreCadenteDeleted(std::uint32_t index, const VelumoSrcCadente* c,
                                                  std::uint32_t entityIndex) {
  return WritePlacedObject(kSrcUndoCadenteDeleted, index, c, entityIndex);
}
int ISrcImg_UndoRedo_Handler::StoreCadenteModified(std::uint32_t index,
                                                   const VelumoSrcCadente* before,
                                                   const VelumoSrcCadente* after,
                                                   std::uint32_t entityIndex,
                                                   const TPointPrecisions* placedBefore,
                                                   const TPointPrecisions* placedAfter) {
  return WritePlacedChange(kSrcUndoCadenteModified, index, before, after, entityIndex, placedBefore,
                           placedAfter);
}
int ISrcImg_UndoRedo_Handler::StoreMarkerAdded(std::uint32_t index,
                                               const VelumoSrcDistortionMarker* m,
                                               std::uint32_t entityIndex) {
  return WritePlacedObject(kSrcUndoMarkerAdded, index, m, entityIndex);
}
int ISrcImg_UndoRedo_Handler::StoreMarkerDeleted(std::uint32_t index,
                                                 const VelumoSrcDistortionMarker* m,
                                                 std::uint32_t entityIndex) {
  return WritePlacedObject(kSrcUndoMarkerDeleted, index, m, entityIndex);
}
int ISrcImg_UndoRedo_Handler::StoreMarkerModified(std::uint32_t index,
                                                  const VelumoSrcDistortionMarker* before,
                                                  const VelumoSrcDistortionMarker* after,
                                                  std::uint32_t entityIndex,
                                                  const TPointPrecisions* placedBefore,
                                                  const TPointPrecisions* placedAfter) {
  return WritePlacedChange(kSrcUndoMarkerModified, index, before, after, entityIndex, placedBefore,
                           placedAfter);
}
// Four doubles, the old x and y and then the new. A move from (10, 20) to (12, 25) is stored as
// 10, 20, 12, 25; undo applies the first two, redo the last two. A null point is stored as (0, 0).
int ISrcImg_UndoRedo_Handler::StoreOpticalAxisModified(const VelumoLib::T_POINT2D* before,
                                                       const VelumoLib::T_POINT2D* after) {
  return Write(kSrcUndoOpticalAxis, [&](TUndoOStream& out) {
    const VelumoLib::T_POINT2D zero{0, 0};
    const auto& a = before ? *before : zero;
    const auto& b = after ? *after : zero;
    out.WriteDouble(a.x);
    out.WriteDouble(a.y);
    out.WriteDouble(b.x);
    out.WriteDouble(b.y);
  });
}
int ISrcImg_UndoRedo_Handler::StoreVectorAdded(std::uint32_t index, IVelumoVector* v,
                                               std::uint32_t entityIndex) {
  // A missing vector leaves no record at all and counts as success, whereas a missing image object
  // is written zeroed.
  if (!v) return 0;
  return Write(kSrcUndoVectorAdded, [&](TUndoOStream& out) {
    WritePlace(out, index, entityIndex);
    WriteVectorHead(out, v);
    WriteVectorBody(out, v);
  });
}
int ISrcImg_UndoRedo_Handler::StoreVectorDeleted(std::uint32_t index, IVelumoVector* v,
                                                 std::uint32_t entityIndex) {
  if (!v) return 0;
  // The body is read from the vector itself, so it must still hold its full state when its
  // deletion is stored.
  return Write(kSrcUndoVectorDeleted, [&](TUndoOStream& out) {
    WritePlace(out, index, entityIndex);
    WriteVectorHead(out, v);
    WriteVectorBody(out, v);
  });
}
// Both versions are read in the same call, so before must be a separate object with the old state,
// not the edited vector itself. One head serves both bodies, because they describe the same
// vector.
int ISrcImg_UndoRedo_Handler::StoreVectorModified(std::uint32_t index, IVelumoVector* before,
                                                  IVelumoVector* after, std::uint32_t entityIndex) {
  if (!before || !after) return 0;
  return Write(kSrcUndoVectorModified, [&](TUndoOStream& out) {
    WritePlace(out, index, entityIndex);
    WriteVectorHead(out, before);
    WriteVectorBody(out, before);
    WriteVectorBody(out, after);
  });
}

// ---- replay ----

namespace {

// A vector body read back. The vector's saved state that follows it is left
// in the stream, at stateAt, for the body that is applied.
struct TVectorBody {
  std::u16string code;
  std::uint32_t color = 0, layer = 0;
  bool ownZ = false;
  // z has a meaning only when ownZ is true; otherwise the record holds none and it stays 0.
  double z = 0, elevation = 0, factor = 1;
  std::u16string lineStyle;
  std::int32_t width = 0;
  std::vector<VelumoVectorVertex> vertices;
  // A position in the stream the body was read from, so the body can be applied only while that
  // stream is at hand.
  std::uint64_t stateAt = 0;
  std::uint32_t stateBytes = 0;
};

// Gives false at the first read that fails, with the body perhaps half filled; callers then drop
// it. On success the stream stands just behind the saved state, where a second body may begin.
bool ReadBody(TUndoIStream& in, TVectorBody* body) {
  std::uint8_t ownZ = 0;
  if (in.ReadWideString(body->code) != 0 || in.ReadUInt32(body->color) != 0 ||
      in.ReadUInt32(body->layer) != 0 || in.ReadBool(ownZ) != 0)
    return false;
  body->ownZ = ownZ != 0;
  if (body->ownZ && in.ReadDouble(body->z) != 0) return false;
  std::uint32_t count = 0;
  if (in.ReadDouble(body->elevation) != 0 || in.ReadWideString(body->lineStyle) != 0 ||
      in.ReadInt32(body->width) != 0 || in.ReadDouble(body->factor) != 0 ||
      in.ReadUInt32(count) != 0)
    return false;
  // Bounded by what the record still holds before anything is allocated.
  if (std::uint64_t(count) * kVertexBytes > in.Remaining()) return false;
  // The check before this multiplies in 64 bits, so it holds for huge counts too: 100,000,000
  // vertices would need 4,400,000,000 bytes, more than 32 bits can express.
  body->vertices.resize(count);
  if (count && in.ReadBytes(body->vertices.data(), count * kVertexBytes) != 0) return false;
  // The length is checked against the rest of the record before it is trusted as the distance to
  // skip.
  if (in.ReadUInt32(body->stateBytes) != 0 || body->stateBytes > in.Remaining()) return false;
  in.GetPosition(&body->stateAt);
  return in.Skip(body->stateBytes) == 0;
}

// The documented fields, the vertices (kept in place when the count is the
// same), then the vector's whole saved state.
void ApplyBody(IVelumoVector* v, const TVectorBody& body, TUndoIStream& in, int takeIdentity) {
  // Used for both new and existing vectors. body.code is not set here; it serves only to create
  // the vector in RecreateVector.
  v->SetColor(body.color);
  v->SetLayerIndex(body.layer);
  v->SetFlag(kVectorOwnZFlag, body.ownZ ? 1 : 0);
  if (body.ownZ) v->SetZ(body.z);
  v->SetElevation(body.elevation);
  v->SetLineStyleName(body.lineStyle.c_str());
  v->SetLineWidth(body.width);
  v->SetLineStyleFactor(body.factor);
  uint32_t count = 0;
  v->GetVtxCount(&count);
  // With four vertices on both sides each is overwritten where it is. With four against five the
  // vector is emptied and all five are added again, since SetVtx alone cannot change the count.
  if (count == body.vertices.size()) {
    for (uint32_t i = 0; i < count; ++i) v->SetVtx(i, &body.vertices[i]);
  } else {
    v->Clear();
    for (const auto& vtx : body.vertices) v->AddVtx(&vtx, nullptr);
  }
  // The saved state is loaded last, so where it overlaps the fields set above, its values win. A
  // length of 0 means there is nothing to load.
  if (body.stateBytes == 0) return;
  // In ModifyVector the stream already stands behind both bodies. The position is kept, the chosen
  // state is loaded from its own place, and the stream is put back.
  std::uint64_t resume = 0;
  in.GetPosition(&resume);
  in.SetPosition(body.stateAt);
  v->LoadFromBasicStream(&in, takeIdentity);
  in.SetPosition(resume);
}

// One kind of the image's own objects: its list operations and entity.
template <class Rec>
struct TObjectList;

// The general template is only declared, so a record type without a specialization fails to
// compile. The specializations offer the same names, which lets one replay algorithm serve three
// lists with different methods.
template <>
struct TObjectList<VelumoSrcGCPoint> {
  static constexpr auto Count = &IVelumoSrcImage::GetGCPointCount;
  static constexpr auto Add = &IVelumoSrcImage::AddGCPoint;
  static constexpr auto Set = &IVelumoSrcImage::SetGCPoint;
  static constexpr auto Delete = &IVelumoSrcImage::DeleteGCPoint;
  static constexpr auto IndexById = &IVelumoSrcImage::IndexOfGCPointById;
  static constexpr auto Move = &IVelumoSrcImage::MoveGCPToIndex;
  static constexpr TEntityAppID Pair = kSrcGCPointEntity;
  static unsigned NewEntity(Dravio::ICADDrawing* d, const VelumoSrcGCPoint& r,
                            Dravio::ICADEntity** e) {
    return NewGCPointEntity(d, r, e);
  }
  static unsigned Update(Dravio::ICADEntity* e, const VelumoSrcGCPoint& r) {
    return UpdateGCPointEntity(e, r);
  }
  // A point not placed on the photograph has no entity.
  static bool Shown(const VelumoSrcGCPoint& r) { return !(r.Flags & kGCPointNotPlaced); }
};

template <>
struct TObjectList<VelumoSrcCadente> {
  static constexpr auto Count = &IVelumoSrcImage::GetCadentiCount;
  static constexpr auto Add = &IVelumoSrcImage::AddCadente;
  static constexpr auto Set = &IVelumoSrcImage::SetCadente;
  static constexpr auto Delete = &IVelumoSrcImage::DeleteCadente;
  static constexpr auto IndexById = &IVelumoSrcImage::IndexOfCadenteById;
  static constexpr auto Move = &IVelumoSrcImage::MoveCadenteToIndex;
  static constexpr TEntityAppID Pair = kCadenteEntity;
  static unsigned NewEntity(Dravio::ICADDrawing* d, const VelumoSrcCadente& r,
                            Dravio::ICADEntity** e) {
    return NewCadenteEntity(d, r, e);
  }
  static unsigned Update(Dravio::ICADEntity* e, const VelumoSrcCadente& r) {
    return UpdateCadenteEntity(e, r);
  }
  // A plumb line has no condition that hides it, so an entity is expected for each one in the
  // list.
  static bool Shown(const VelumoSrcCadente&) { return true; }
};

template <>
struct TObjectList<VelumoSrcDistortionMarker> {
  static constexpr auto Count = &IVelumoSrcImage::GetDistortionMarkerCount;
  static constexpr auto Add = &IVelumoSrcImage::AddDistortionMarker;
  static constexpr auto Set = &IVelumoSrcImage::SetDistortionMarker;
  static constexpr auto Delete = &IVelumoSrcImage::DeleteDistortionMarker;
  static constexpr auto IndexById = &IVelumoSrcImage::IndexOfDistortionMarkerById;
  static constexpr auto Move = &IVelumoSrcImage::MoveDistortionMarkerToIndex;
  static constexpr TEntityAppID Pair = kMarkerEntity;
  static unsigned NewEntity(Dravio::ICADDrawing* d, const VelumoSrcDistortionMarker& r,
                            Dravio::ICADEntity** e) {
    return NewMarkerEntity(d, r, e);
  }
  static unsigned Update(Dravio::ICADEntity* e, const VelumoSrcDistortionMarker& r) {
    return UpdateMarkerEntity(e, r);
  }
  // Only markers of this kind are drawn; another kind has its place in the list without an entity.
  static bool Shown(const VelumoSrcDistortionMarker& r) { return r.Kind == kMarkerArc3P; }
};

}  // namespace

// One record's replay against the bound window. A window without a drawing
// misses the entities its records name: the drawing is rebuilt from the model
// at the end of the step.
class ISrcImg_UndoRedo_Handler::TReplay : public TObjectListReplay<IVelumoSrcImage, TObjectList> {
 public:
  // Dereferences the target and takes its image, so it may be built only after Replay has checked
  // that both exist.
  TReplay(ISrcImg_UndoRedo_Handler& handler, TUndoIStream& in)
      : TObjectListReplay(*handler.target_, handler.target_->SourceImage(), in,
                          handler.reloadPending_, TWithoutDrawing::kMiss) {}

  // The points' precisions behind a plumb-line or marker record (its place
  // and record or records starting at `start`), given back to the object
  // of the version applied.
  template <class Rec>
  void Placed(TPlacedPrecisions* placed, std::uint64_t start, bool pair, bool undo) {
    // A second pass over the record: the list operation has already read part of it, so the stream
    // goes back to start and the place and versions are read again to reach the precisions.
    Rec before{}, after{};
    std::uint32_t index = 0, entityIndex = 0;
    TPointPrecisions kept[2] = {};
    if (!placed || in_.SetPosition(start) != 0 || !ReadObject(&index, &entityIndex, &before) ||
        (pair && in_.ReadBytes(&after, sizeof after) != 0))
      return;
    // Both sets are read in full before anything is stored, so a record that ends early leaves the
    // window's precisions unchanged.
    const std::size_t n = PrecisePointCount(static_cast<const Rec*>(nullptr));
    for (int v = 0; v < (pair ? 2 : 1); ++v)
      for (std::size_t i = 0; i < n; ++i)
        if (in_.ReadDouble(kept[v][i]) != 0) return;
    // Only the redo of a change takes the second version. The undo of a change takes the first,
    // and a record of an addition or deletion has just that one, whichever way it is replayed.
    if (pair && !undo)
      placed->Set(after, kept[1]);
    else
      placed->Set(before, kept[0]);
  }

  void OpticalAxis(bool undo) {
    // All four values are read before the axis is touched, so a short record leaves it as it was.
    double v[4] = {};
    for (double& d : v)
      if (in_.ReadDouble(d) != 0) return Miss();
    const VelumoLib::T_POINT2D axis =
        undo ? VelumoLib::T_POINT2D{v[0], v[1]} : VelumoLib::T_POINT2D{v[2], v[3]};
    image_->SetOpticalAxis(&axis);
  }

  void RecreateVector() {
    // The whole record is read before NewVector is called, so a damaged one adds no vector to the
    // image.
    std::uint32_t index = 0, entityIndex = 0;
    TVectorHead head;
    TVectorBody body;
    if (!ReadVectorPlace(&index, &entityIndex, &head) || !ReadBody(in_, &body)) return Miss();
    VelumoLib::VelumoVectorRuntimeID runtime = VelumoLib::kNoVectorRuntimeID;
    const VectorRef v = NewVector(head, body.code.c_str(), &runtime);
    if (!v) return Miss();
    // NewVector fills in the runtime id by which the vector is moved to its recorded position. The
    // body is applied before ShowVector, so that the entity is built from the restored state.
    MoveToIndex(runtime, index);
    ApplyBody(v.get(), body, in_, 0);
    ShowVector(v.get(), entityIndex);
  }

  void ModifyVector(bool undo) {
    // Both bodies are read although one is applied: the second starts where the first ends, and a
    // fault in either must show before the vector is changed.
    std::uint32_t index = 0, entityIndex = 0;
    TVectorHead head;
    TVectorBody before, after;
    if (!ReadVectorPlace(&index, &entityIndex, &head) || !ReadBody(in_, &before) ||
        !ReadBody(in_, &after))
      return Miss();
    const VectorRef v = FindVector(head);
    if (!v) return Miss();
    // The entity is found before the vector changes: its link is the same,
    // its kind may not be.
    const EntityRef e = EntityRef::Adopt(FindVectorEntity(drawing_, v.get()));
    ApplyBody(v.get(), undo ? before : after, in_, 1);
    // The vector keeps its restored state even if its entity is missing or cannot be updated; Miss
    // then leaves the drawing to be put right from the model.
    if (!e || UpdateCADEntityFromVector(drawing_, v.get(), e.get()) != 0) return Miss();
    target_.UpdateEntityDisplay(e.get(), 1);
  }
};

int ISrcImg_UndoRedo_Handler::Replay(std::int32_t key, std::int32_t kind, bool undo,
                                     std::uint32_t*) {
  // A record of another document than the bound window's is never applied
  // to this window's lists.
  if (!target_ || key != docKey_ || !target_->SourceImage()) return 2;
  TUndoIStream* in = ReplayStream();
  if (!in) return 2;
  // Remembers where the record's place begins, before replay reads on, because Placed has to
  // return here.
  std::uint64_t start = 0;
  in->GetPosition(&start);
  TReplay replay(*this, *in);
  TPlacedPrecisions* placed = target_->PlacedPrecisions();
  switch (kind) {
    case kSrcUndoStep:
      return 0;
    // An addition undone and a deletion redone both remove; the other two cases re-create. Undoing
    // an addition compares true with true and redoing a deletion false with false, so both come
    // out as Remove.
    case kSrcUndoGCPAdded:
    case kSrcUndoGCPDeleted:
      (undo == (kind == kSrcUndoGCPAdded)) ? replay.Remove<VelumoSrcGCPoint>()
                                           : replay.Recreate<VelumoSrcGCPoint>();
      return 0;
    case kSrcUndoCadenteAdded:
    case kSrcUndoCadenteDeleted:
      (undo == (kind == kSrcUndoCadenteAdded)) ? replay.Remove<VelumoSrcCadente>()
                                               : replay.Recreate<VelumoSrcCadente>();
      // Runs after the list operation, which leaves the stream inside the record; Placed finds its
      // own way from start.
      replay.Placed<VelumoSrcCadente>(placed, start, false, undo);
      return 0;
    case kSrcUndoMarkerAdded:
    case kSrcUndoMarkerDeleted:
      (undo == (kind == kSrcUndoMarkerAdded)) ? replay.Remove<VelumoSrcDistortionMarker>()
                                              : replay.Recreate<VelumoSrcDistortionMarker>();
      replay.Placed<VelumoSrcDistortionMarker>(placed, start, false, undo);
      return 0;
    case kSrcUndoVectorAdded:
    case kSrcUndoVectorDeleted:
      (undo == (kind == kSrcUndoVectorAdded)) ? replay.RemoveVector() : replay.RecreateVector();
      return 0;
    case kSrcUndoGCPModified:
      // Returns 0 even when the object was not found: a miss is handled inside the replay and does
      // not stop the rest of the step.
      replay.Modify<VelumoSrcGCPoint>(undo);
      return 0;
    case kSrcUndoCadenteModified:
      replay.Modify<VelumoSrcCadente>(undo);
      replay.Placed<VelumoSrcCadente>(placed, start, true, undo);
      return 0;
    case kSrcUndoMarkerModified:
      replay.Modify<VelumoSrcDistortionMarker>(undo);
      replay.Placed<VelumoSrcDistortionMarker>(placed, start, true, undo);
      return 0;
    case kSrcUndoOpticalAxis:
      replay.OpticalAxis(undo);
      return 0;
    case kSrcUndoVectorModified:
      replay.ModifyVector(undo);
      return 0;
    // An unknown kind is reported as not handled, and nothing has been changed by then.
    default:
      return 2;
  }
}

// The new handler has no target, so its Replay gives 2 until a window is bound. Its destructor is
// protected, so holders cannot delete it through this class.
Rewinda::IUndoable* MakeSrcImgUndoHandler() {
  return new ISrcImg_UndoRedo_Handler();
}

// Gives null also when the slot holds a handler of another class, so callers have to check the
// result before storing anything.
ISrcImg_UndoRedo_Handler* SrcImgUndo() {
  return dynamic_cast<ISrcImg_UndoRedo_Handler*>(SrcImgUndoHandler);
}

}  // namespace velumo
