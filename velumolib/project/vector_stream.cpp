// The stream form of a vector, carried by the clipboard and undo records.
// Any program can put such a record on the clipboard: every item is read
// and checked, every length bounded by the bytes left, before anything is
// applied.
#include "velumolib/project/vector_stream.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <string_view>

#include "platform/flumex/streams.h"
#include "velumolib/project/vector_kinds.h"

namespace VelumoLib {

using namespace VectorResult;

namespace VectorStream {

namespace {

using Flumex::kFlxOk;

// Typed reads that only say whether the item was there in full.
class Reader {
 public:
  explicit Reader(Flumex::IFlxBasicIStream* in) : in_(in) {}
  bool Bool(bool* v) { return in_->ReadBool(v) == kFlxOk; }
  bool U32(uint32_t* v) { return in_->ReadInt(v) == kFlxOk; }
  bool I32(int32_t* v) { return in_->ReadSignedInt(v) == kFlxOk; }
  bool F64(double* v) { return in_->ReadDouble(v) == kFlxOk; }
  bool String(std::u16string* s) { return in_->ReadString(*s) == kFlxOk; }
  // A self-sized record whose size field must be exactly sizeof(Rec).
  template <class Rec>
  bool Record(Rec* r) {
    // The Size check refuses a record laid out for another struct size. The bytes are already in
    // *r by then, so after false its content must not be used.
    return in_->ReadBuffer(r, sizeof(Rec)) == kFlxOk && r->Size == sizeof(Rec);
  }
  // n self-sized records; the count is checked against the bytes left first.
  template <class Rec>
  bool Records(uint32_t n, std::vector<Rec>* out) {
    // The product is taken in 64 bits on every build: 100,000,000 vertices of 44 bytes are
    // 4,400,000,000 bytes, which would wrap to 105,032,704 in 32 bits and let a short stream pass.
    // Checking before the resize also keeps a false count from allocating memory.
    if (in_->CanRead(uint64_t{n} * sizeof(Rec)) != kFlxOk) return false;
    try {
      out->resize(n);
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (Rec& r : *out)
      if (!Record(&r)) return false;
    return true;
  }

 private:
  Flumex::IFlxBasicIStream* in_;
};

// Typed writes that remember the first failure.
class Writer {
 public:
  explicit Writer(Flumex::IFlxBasicOStream* out) : out_(out) {}
  void Bool(bool v) { Check(out_->WriteBool(v)); }
  void U32(uint32_t v) { Check(out_->WriteInt(v)); }
  void I32(int32_t v) { Check(out_->WriteSignedInt(v)); }
  void F64(double v) { Check(out_->WriteDouble(v)); }
  void String(std::u16string_view s) { Check(out_->WriteString(s)); }
  void Bytes(const void* p, size_t n) { Check(out_->WriteBuffer(p, n)); }
  unsigned Result() const { return ok_ ? kOk : kNoData; }

 private:
  // The write has already run when its code arrives here, so later items are still attempted after
  // a failure; ok_ stays false and Result reports it at the end.
  void Check(int rc) { ok_ = ok_ && rc == kFlxOk; }
  Flumex::IFlxBasicOStream* out_;
  bool ok_ = true;
};

// A text a getter hands out in two calls: length, then the text; read
// into a buffer on the stack when it fits there.
class TextOf {
 public:
  // Asks for the length with a null buffer, prepares a zeroed buffer, then asks for the text. If
  // either call fails, the view stays empty and an empty string is written.
  template <class Getter>
  TextOf(Getter get, size_t minCapacity) {
    uint32_t length = 0;
    if (get(nullptr, &length) != kOk) return;
    // At least the field's fixed width, in case a getter writes by that width and not by the
    // length: a 5-unit code still gets 64 units.
    const size_t capacity = std::max<size_t>(size_t{length} + 1, minCapacity);
    char16_t* buffer = local_;
    // local_ holds 64 + 128 = 192 units, and one unit beyond the capacity must stay zero to end
    // the text. So a capacity of 191 still fits, with 192 units cleared, while 192 goes to the
    // heap, where the string's own terminator does that job.
    if (capacity >= std::size(local_)) {
      heap_.assign(capacity, u'\0');
      buffer = heap_.data();
    } else {
      std::fill_n(local_, capacity + 1, u'\0');
    }
    if (get(buffer, nullptr) != kOk) return;
    text_ = std::u16string_view(buffer, std::char_traits<char16_t>::length(buffer));
  }
  // text_ may point into this object's own buffer, so a copied view would still refer to the
  // source's storage.
  TextOf(const TextOf&) = delete;
  TextOf& operator=(const TextOf&) = delete;
  operator std::u16string_view() const { return text_; }

 private:
  char16_t local_[kVectorCodeChars + kLineStyleNameChars];
  std::u16string heap_;
  std::u16string_view text_;
};

}  // namespace

// Reads the items in exactly the order WriteCommon writes them; && stops at the first one that
// fails. After a failed read rec may be partly filled and must be dropped, as the loaders here do.
unsigned ReadCommon(Flumex::IFlxBasicIStream* in, VectorStreamRecord* rec) {
  if (!in) return kBadArg;
  Reader r(in);
  uint32_t count = 0;
  bool ok = r.U32(&rec->Kind.Kind) && r.U32(&rec->Kind.SubType) &&
            in->ReadBuffer(&rec->UniqueID, sizeof rec->UniqueID) == kFlxOk &&
            r.String(&rec->Code) && r.U32(&rec->Flags) && r.U32(&rec->Color) &&
            r.U32(&rec->LayerIndex) && r.Bool(&rec->OwnZ);
  // Z is in the stream only when OwnZ is true; reading it regardless would take the elevation for
  // it and shift all that follows.
  if (ok && rec->OwnZ) ok = r.F64(&rec->Z);
  ok = ok && r.F64(&rec->Elevation) && r.String(&rec->LineStyleName) && r.I32(&rec->LineWidth) &&
       r.F64(&rec->LineStyleScaleFactor) && r.U32(&count) && r.Records(count, &rec->Vertices) &&
       r.String(&rec->Text) && r.Record(&rec->Font);
  return ok ? kOk : kNoData;
}

unsigned ReadSpline(Flumex::IFlxBasicIStream* in, SplineStreamPart* part) {
  if (!in) return kBadArg;
  Reader r(in);
  return r.Bool(&part->Closed) && r.U32(&part->Degree) ? kOk : kNoData;
}

// The part carries no count of its own: count is the number of vertices in the common part, so a
// record with 3 common vertices must go on with the closed flag and 3 extended vertices.
unsigned ReadComplexPline(Flumex::IFlxBasicIStream* in, uint32_t count,
                          ComplexPlineStreamPart* part) {
  if (!in) return kBadArg;
  Reader r(in);
  return r.Bool(&part->Closed) && r.Records(count, &part->Vertices) ? kOk : kNoData;
}

unsigned ReadHatch(Flumex::IFlxBasicIStream* in, HatchStreamPart* part) {
  if (!in) return kBadArg;
  Reader r(in);
  uint32_t count = 0;
  bool ok = r.Bool(&part->Associative) && r.Bool(&part->Solid);
  if (ok && !part->Solid) ok = r.String(&part->Name);
  ok = ok && r.F64(&part->Angle) && r.F64(&part->ScaleFactor) && r.U32(&part->FillMode) &&
       r.U32(&part->PathCount) && r.U32(&count) && r.Records(count, &part->PathVertices);
  if (!ok) return kNoData;
  // Paths can only grow: a record that goes back to an earlier path could
  // not be applied whole.
  uint32_t last = 0;
  // Path indices 0, 0, 1, 1, 2 pass, and so does a gap such as 0, 2; 0, 1, 0 is refused at the
  // last vertex because 0 < 1.
  for (const VelumoHatchPathVertex& v : part->PathVertices) {
    if (v.PathIndex < last || v.PathIndex > kHatchMaxPathIndex) return kNoData;
    last = v.PathIndex;
  }
  return kOk;
}

unsigned WriteCommon(IVelumoVector* v, Flumex::IFlxBasicOStream* out) {
  if (!out) return kBadArg;
  VelumoVectorKind kind{};
  // A failing GetKind ends the call before a byte has gone out. For the getters below, a value
  // that is not set goes out as initialised here.
  if (const unsigned rc = v->GetKind(&kind)) return rc;
  VelumoVectorUniqueID id = kNoVectorUniqueID;
  uint32_t flags = 0, color = 0, layer = 0, count = 0;
  double z = 0.0, elevation = 0.0, factor = 1.0;
  int32_t width = 0;
  v->GetUniqueID(&id);
  v->GetFlags(&flags);
  v->GetColor(&color);
  v->GetLayerIndex(&layer);
  const bool ownZ = v->CheckFlag(VVF_OWNZ) == kOk;
  v->GetZ(&z);
  v->GetElevation(&elevation);
  v->GetLineWidth(&width);
  v->GetLineStyleScaleFactor(&factor);
  v->GetVtxCount(&count);

  Writer w(out);
  w.U32(kind.Kind);
  w.U32(kind.SubType);
  w.Bytes(&id, sizeof id);
  w.String(TextOf([v](char16_t* b, uint32_t* n) { return v->GetCode(b, n); }, kVectorCodeChars));
  w.U32(flags);
  w.U32(color);
  w.U32(layer);
  w.Bool(ownZ);
  if (ownZ) w.F64(z);
  w.F64(elevation);
  w.String(TextOf([v](char16_t* b, uint32_t* n) { return v->GetLineStyleName(b, n); },
                  kLineStyleNameChars));
  w.I32(width);
  w.F64(factor);
  w.U32(count);
  for (uint32_t i = 0; i < count; ++i) {
    // Size is set before the call because it goes out with the vertex, and Reader::Record refuses
    // a vertex whose Size is not 44.
    VelumoVectorVertex vtx{sizeof vtx, {}, {}, 0.0};
    v->GetVtx(i, &vtx);
    w.Bytes(&vtx, sizeof vtx);
  }
  w.String(TextOf([v](char16_t* b, uint32_t* n) { return v->GetText(b, n); }, 1));
  Pixara::GfxDrawTargetText2PFontSettings font{};
  font.Size = Pixara::kText2PFontSettingsSize;
  v->GetFontSettings(&font);
  w.Bytes(&font, sizeof font);
  return w.Result();
}

unsigned WriteSpline(IVelumoVectorSpline* v, Flumex::IFlxBasicOStream* out) {
  uint32_t degree = 0;
  v->GetDegree(&degree);
  Writer w(out);
  w.Bool(v->IsClosed() == kOk);
  w.U32(degree);
  return w.Result();
}

// Writes no vertex count: the reader takes it from the common part, so this must follow
// WriteCommon for the same vector, with no vertex added or removed in between.
unsigned WriteComplexPline(IVelumoVectorComplexPline* v, Flumex::IFlxBasicOStream* out) {
  uint32_t count = 0;
  v->GetVtxCount(&count);
  Writer w(out);
  w.Bool(v->IsClosed() == kOk);
  for (uint32_t i = 0; i < count; ++i) {
    VelumoComplexPlineVertex vtx{};
    vtx.Size = sizeof vtx;
    v->GetVtxEx(i, &vtx);
    w.Bytes(&vtx, sizeof vtx);
  }
  return w.Result();
}

unsigned WriteHatch(IVelumoVectorHatch* v, Flumex::IFlxBasicOStream* out) {
  double angle = 0.0, factor = 1.0;
  uint32_t mode = 0, paths = 0, count = 0;
  v->GetHatchAngle(&angle);
  v->GetHatchScaleFactor(&factor);
  v->GetHatchFillMode(&mode);
  v->GetPathCount(&paths);
  v->GetPathVertexCount(&count);
  const bool solid = v->IsSolidFill() == kOk;
  Writer w(out);
  w.Bool(v->IsAssociative() == kOk);
  w.Bool(solid);
  if (!solid)
    w.String(
        TextOf([v](char16_t* b, uint32_t* n) { return v->GetHatchName(b, n); }, kHatchNameChars));
  w.F64(angle);
  w.F64(factor);
  w.U32(mode);
  w.U32(paths);
  w.U32(count);
  for (uint32_t i = 0; i < count; ++i) {
    VelumoHatchPathVertex vtx{};
    vtx.Size = sizeof vtx;
    v->GetPathVertex(i, &vtx);
    w.Bytes(&vtx, sizeof vtx);
  }
  return w.Result();
}

// Pushes a fully read record through the setters. With takeIdentity 0 the vector keeps its kind,
// unique ID and code and takes over only the rest.
void ApplyCommon(IVelumoVectorImp* v, const VectorStreamRecord& rec, int takeIdentity) {
  if (takeIdentity) {
    v->SetKind(&rec.Kind);  // only polygon <-> polyline takes effect
    v->SetUniqueID(rec.UniqueID);
    v->SetCode(rec.Code.c_str());
  }
  v->SetFlags(rec.Flags);
  v->SetColor(rec.Color);
  v->SetLayerIndex(rec.LayerIndex);
  // Comes after SetFlags so that the record's separate OwnZ field has the last word on this bit,
  // whatever rec.Flags holds. It also precedes the Z and the vertices, whose meaning depends on
  // it.
  v->SetFlag(VVF_OWNZ, rec.OwnZ ? 1 : 0);
  if (rec.OwnZ)
    v->SetZ(rec.Z);
  else if (!rec.Vertices.empty())
    v->SetZ(rec.Vertices.front().Z);  // without its own field the Z is every vertex's
  v->SetElevation(rec.Elevation);
  v->SetLineStyleName(rec.LineStyleName.c_str());
  v->SetLineWidth(rec.LineWidth);
  v->SetLineStyleFactor(rec.LineStyleScaleFactor);
  uint32_t count = 0;
  v->GetVtxCount(&count);
  const auto n = static_cast<uint32_t>(rec.Vertices.size());
  // With equal counts the vertices are overwritten in place; otherwise, say 4 in the vector and 6
  // in the record, the list is emptied and built anew. Both branches aim at the record's count,
  // which ApplyComplexPline relies on.
  if (count == n) {
    for (uint32_t i = 0; i < n; ++i) v->SetVtx(i, &rec.Vertices[i]);
  } else {
    v->Clear();
    v->ReserveVertices(n);
    for (const VelumoVectorVertex& vtx : rec.Vertices) v->AddVtx(&vtx, nullptr);
  }
  v->SetText(rec.Text.c_str());
  v->SetFontSettings(&rec.Font);
}

void ApplySpline(IVelumoVectorSpline* v, const SplineStreamPart& part) {
  v->SetIsClosed(part.Closed ? 1 : 0);
  v->SetDegree(part.Degree);  // a degree out of range keeps the old one
}

// Must run after ApplyCommon: it addresses vertices by index and adds none, so the vector must
// already hold as many as the part.
void ApplyComplexPline(IVelumoVectorComplexPline* v, const ComplexPlineStreamPart& part) {
  v->SetIsClosed(part.Closed ? 1 : 0);
  for (uint32_t i = 0; i < part.Vertices.size(); ++i) v->SetVtxEx(i, &part.Vertices[i]);
}

void ApplyHatch(IVelumoVectorHatch* v, const HatchStreamPart& part) {
  v->SetIsAssociative(part.Associative ? 1 : 0);
  if (part.Solid)
    v->SetSolidFill();
  else
    v->SetHatchName(part.Name.c_str());
  v->SetHatchAngle(part.Angle);
  v->SetHatchScaleFactor(part.ScaleFactor);
  v->SetHatchFillMode(part.FillMode);
  // The record's vertices are added one by one, so the old paths have to go first or they would
  // stay in front of the new ones.
  v->ClearPathsAndVertices();
  for (const VelumoHatchPathVertex& vtx : part.PathVertices) v->AddPathVertex(&vtx, nullptr);
}

}  // namespace VectorStream

// --- The common vector.

unsigned IVelumoVectorImp::LoadFromBasicStream(Flumex::IFlxBasicIStream* stream, int takeIdentity) {
  if (!stream) return kBadArg;
  if (!Record()) return kNoData;
  VectorStreamRecord rec;
  // The kind is not compared here: a record of another kind gives its common part, and its own
  // part stays unread in the stream.
  if (const unsigned rc = VectorStream::ReadCommon(stream, &rec)) return rc;
  VectorStream::ApplyCommon(this, rec, takeIdentity);
  return kOk;
}

unsigned IVelumoVectorImp::SaveToBasicStream(Flumex::IFlxBasicOStream* stream, uint32_t format) {
  if (!stream || format != 0) return kBadArg;
  if (!Record()) return kNoData;
  return VectorStream::WriteCommon(this, stream);
}

// --- The kinds: the common part, then their own. A record of another kind
// has no part of this kind's and is refused.

namespace {

// Loads in two phases: read the common part, check the kind and read the kind's own part, then
// apply both. A failure in the first phase returns with the vector untouched. read also gets the
// common record, because a complex polyline's part depends on its vertex count. The caller must
// have checked for a live record.
template <class Part, class ReadPart, class ApplyPart>
unsigned LoadKind(IVelumoVectorImp* v, uint32_t kind, Flumex::IFlxBasicIStream* stream,
                  int takeIdentity, ReadPart read, ApplyPart apply) {
  if (!stream) return kBadArg;
  VectorStreamRecord rec;
  if (const unsigned rc = VectorStream::ReadCommon(stream, &rec)) return rc;
  if (rec.Kind.Kind != kind) return kNoData;
  Part part;
  if (const unsigned rc = read(rec, part)) return rc;
  VectorStream::ApplyCommon(v, rec, takeIdentity);
  apply(part);
  return kOk;
}

}  // namespace

unsigned IVelumoVectorSplineImp::LoadFromBasicStream(Flumex::IFlxBasicIStream* stream,
                                                     int takeIdentity) {
  // A null stream falls through to LoadKind, which answers kBadArg; so a bad argument outranks a
  // missing record, as in IVelumoVectorImp.
  if (stream && !Record()) return kNoData;
  return LoadKind<SplineStreamPart>(
      this, VVK_SPLINE, stream, takeIdentity,
      [stream](const VectorStreamRecord&, SplineStreamPart& p) {
        return VectorStream::ReadSpline(stream, &p);
      },
      [this](const SplineStreamPart& p) { VectorStream::ApplySpline(this, p); });
}

unsigned IVelumoVectorSplineImp::SaveToBasicStream(Flumex::IFlxBasicOStream* stream,
                                                   uint32_t format) {
  // The qualified call runs the common version, which checks the arguments and the record; the
  // spline part must come directly after its output, where LoadKind expects it.
  if (const unsigned rc = IVelumoVectorImp::SaveToBasicStream(stream, format)) return rc;
  return VectorStream::WriteSpline(this, stream);
}

unsigned IVelumoVectorComplexPlineImp::LoadFromBasicStream(Flumex::IFlxBasicIStream* stream,
                                                           int takeIdentity) {
  if (stream && !Record()) return kNoData;
  return LoadKind<ComplexPlineStreamPart>(
      this, VVK_COMPLEXPLINE, stream, takeIdentity,
      [stream](const VectorStreamRecord& rec, ComplexPlineStreamPart& p) {
        return VectorStream::ReadComplexPline(stream, static_cast<uint32_t>(rec.Vertices.size()),
                                              &p);
      },
      [this](const ComplexPlineStreamPart& p) { VectorStream::ApplyComplexPline(this, p); });
}

unsigned IVelumoVectorComplexPlineImp::SaveToBasicStream(Flumex::IFlxBasicOStream* stream,
                                                         uint32_t format) {
  if (const unsigned rc = IVelumoVectorImp::SaveToBasicStream(stream, format)) return rc;
  return VectorStream::WriteComplexPline(this, stream);
}

unsigned IVelumoVectorHatchImp::LoadFromBasicStream(Flumex::IFlxBasicIStream* stream,
                                                    int takeIdentity) {
  if (stream && !Record()) return kNoData;
  return LoadKind<HatchStreamPart>(
      this, VVK_HATCH, stream, takeIdentity,
      [stream](const VectorStreamRecord&, HatchStreamPart& p) {
        return VectorStream::ReadHatch(stream, &p);
      },
      [this](const HatchStreamPart& p) { VectorStream::ApplyHatch(this, p); });
}

unsigned IVelumoVectorHatchImp::SaveToBasicStream(Flumex::IFlxBasicOStream* stream,
                                                  uint32_t format) {
  // ReadHatch starts where ReadCommon stopped, so nothing may be written between the two parts.
  if (const unsigned rc = IVelumoVectorImp::SaveToBasicStream(stream, format)) return rc;
  return VectorStream::WriteHatch(this, stream);
}

}  // namespace VelumoLib
