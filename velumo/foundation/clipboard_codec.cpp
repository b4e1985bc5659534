/*
 * Turns project objects and raster selections into flat byte blocks for the clipboard and reads
 * such blocks back. The writer appends records of a type, an application id and a body, and keeps
 * aside the boundary ids of its hatches as links naming records by index. Decoding first reads the
 * records one after another, then loads the vectors among them into scratch objects on several
 * threads, and hands back either every record or none. Decoded vector records only point into the
 * block, so the block must outlive them. Integers and structures are copied as they lie in memory,
 * with no change of byte order.
 */
#include "velumo/foundation/clipboard_codec.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/flumex/streams.h"
#include "platform/fondix/std_ref.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vector_kinds.h"
#include "velumolib/project/vectors.h"
#include "velumolib/rectification/parallel_tiles.h"

namespace velumo {
namespace {

// Written twice at the end of a block, in place of a type and an application id. Only the pair
// ends the block; one field of this value alone does not.
constexpr std::uint32_t kEndMark = 0xFFFFFFFFu;
// The vector's length field counts itself.
constexpr std::uint32_t kLengthField = 4;
// The serialisation of a vector begins with its kind, subtype and unique id.
constexpr std::size_t kUniqueIDAt = 8;
// A contour longer than this is no lasso a user drew.
constexpr std::uint32_t kMaxContour = 1u << 22;
// Records a worker checks at a time, and batches between two reports.
constexpr std::size_t kCheckTile = 2048, kTilesPerReport = 16;

// NaN and both infinities fail here, so coordinates from a block that pass this test can be
// computed with.
bool Finite(const Kartex::T_POINT2D& p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

// A cursor over borrowed bytes. A read that asks for more than is left answers false and moves
// neither the cursor nor the output, so at_ never passes the end and Left cannot wrap below zero.
class TReader {
 public:
  explicit TReader(std::span<const std::uint8_t> data) : data_(data) {}
  std::size_t Left() const { return data_.size() - at_; }
  bool Int(std::uint32_t& v) { return Bytes(&v, 4); }
  bool Bytes(void* out, std::size_t n) {
    if (n > Left()) return false;
    std::memcpy(out, data_.data() + at_, n);
    at_ += n;
    return true;
  }
  // Unlike Bytes it checks nothing: the caller must have compared n with Left first. The result is
  // a view into the block, not a copy.
  std::span<const std::uint8_t> Take(std::size_t n) {
    const auto part = data_.subspan(at_, n);
    at_ += n;
    return part;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

// Reads a project record of known size; its code ends inside it whatever
// the block says.
template <class Rec>
bool ReadRecord(TReader& in, Rec& rec) {
  if (!in.Bytes(&rec, sizeof rec)) return false;
  // The size the block claims is replaced by the true one, so what follows does not depend on a
  // foreign value.
  rec.Size = sizeof rec;
  rec.Code[VelumoLib::kItemCodeChars - 1] = 0;
  return true;
}

// Loads the serialisation into a scratch vector of its kind: the bytes must
// load, and every vertex must be finite.
bool KnownKind(std::uint32_t kind) {
  using namespace VelumoLib;
  // A record of a kind outside this list is refused before the vector set is asked to create
  // anything for it.
  for (std::uint32_t k :
       {VVK_OLDSQUARE, VVK_OLDRECTANGLE, VVK_POLYGON, VVK_CIRCLE, VVK_ARC3P, VVK_POLYLINE, VVK_TEXT,
        VVK_IMGINFOS, VVK_POINT, VVK_LINE, VVK_SPLINE, VVK_HATCH, VVK_XLINE, VVK_COMPLEXPLINE})
    if (k == kind) return true;
  return false;
}

// Loads vectors into a set of its own: one scratch vector of each kind,
// loaded again for every record of its kind. A load reads the whole record
// before it changes the vector, so the vector's earlier state plays no part.
class TVectorCheck {
 public:
  bool Loads(const VelumoLib::VelumoVectorKind& kind, std::span<const std::uint8_t> bytes);

 private:
  bool LoadsInto(VelumoLib::IVelumoVector* vector, std::span<const std::uint8_t> bytes);
  VelumoLib::IVelumoVector* Scratch(const VelumoLib::VelumoVectorKind& kind);
  // Declared before scratch_: members are destroyed in reverse order, so the scratch vectors are
  // let go before the set that made them.
  Fondix::StdRef<VelumoLib::IVelumoVectorsImp> set_;
  std::vector<std::pair<VelumoLib::VelumoVectorKind, Fondix::StdRef<VelumoLib::IVelumoVector>>>
      scratch_;
  Fondix::StdRef<Flumex::IFlxMemIStream> stream_;
};

// The pointer stays owned by scratch_, so callers must not release it. Kind and subtype together
// choose the entry, as one kind may come with several subtypes. The set is created at the first
// need, so a tile without vectors costs nothing.
VelumoLib::IVelumoVector* TVectorCheck::Scratch(const VelumoLib::VelumoVectorKind& kind) {
  for (const auto& [k, vector] : scratch_)
    if (k.Kind == kind.Kind && k.SubType == kind.SubType) return vector.get();
  if (!set_)
    set_ = Fondix::StdRef<VelumoLib::IVelumoVectorsImp>::Adopt(new VelumoLib::IVelumoVectorsImp());
  VelumoLib::IVelumoVector* raw = nullptr;
  if (set_->NewVector(&kind, &raw, nullptr, nullptr) != 0 || !raw) return nullptr;
  scratch_.emplace_back(kind, Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw));
  return raw;
}

bool TVectorCheck::Loads(const VelumoLib::VelumoVectorKind& kind,
                         std::span<const std::uint8_t> bytes) {
  // The serialisation starts with the same kind and subtype as the record.
  std::uint32_t inner[2] = {};
  if (!KnownKind(kind.Kind) || bytes.size() < sizeof inner) return false;
  std::memcpy(inner, bytes.data(), sizeof inner);
  // Were the two to differ, the bytes of one kind would be loaded into a scratch vector of
  // another.
  if (inner[0] != kind.Kind || inner[1] != kind.SubType) return false;
  VelumoLib::IVelumoVector* vector = Scratch(kind);
  return vector && LoadsInto(vector, bytes);
}

bool TVectorCheck::LoadsInto(VelumoLib::IVelumoVector* vector,
                             std::span<const std::uint8_t> bytes) {
  if (!stream_) stream_ = Fondix::StdRef<Flumex::IFlxMemIStream>::Adopt(Flumex::CreateMemIStream());
  if (!stream_ || stream_->AttachMemory(bytes.data(), bytes.size()) != 0) return false;
  const bool loaded = vector->LoadFromBasicStream(stream_.get(), 0) == 0;
  // Detached before the result is looked at, so the stream, which is kept for the next record,
  // holds on to these bytes neither after a failed load nor after a good one.
  stream_->DetachMemory();
  if (!loaded) return false;
  std::uint32_t count = 0;
  vector->GetVtxCount(&count);
  for (std::uint32_t i = 0; i < count; ++i) {
    VelumoLib::VelumoVectorVertex v{};
    v.Size = sizeof v;
    if (vector->GetVtx(i, &v) != 0 || !Finite(v.ImagePt) || !Finite(v.WorldPt) ||
        !std::isfinite(v.Z))
      return false;
  }
  return true;
}

// Without a check the vector's bytes are taken unloaded.
TClipDecodeError ReadOne(TReader& in, std::uint32_t type, std::uint32_t app, TClipRecord& rec,
                         TVectorCheck* check) {
  using E = TClipDecodeError;
  // The caller has already read type and app, so the cursor stands on the first byte after them.
  // Pairs that match none of the cases below fall through to the vector case. kTruncated means
  // that the bytes ran out, kBadRecord that they were there but held an impossible size or a
  // number that is not finite.
  rec.type = type;
  rec.appId = app;
  if (type == kClipPointType && app == kClipObjectApp) {
    // Both kinds of point share one type and application id; only this size field tells them
    // apart.
    std::uint32_t size = 0;
    if (!in.Int(size)) return E::kTruncated;
    if (size == kClipSrcGCPSize) {
      rec.kind = TClipRecordKind::kSrcGCPoint;
      if (!ReadRecord(in, rec.srcGCPoint)) return E::kTruncated;
      const auto& p = rec.srcGCPoint;
      return Finite(p.Position) && std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z)
                 ? E::kNone
                 : E::kBadRecord;
    }
    if (size != kClipRctfdGCPSize) return E::kBadRecord;
    rec.kind = TClipRecordKind::kRctfdGCPoint;
    if (!ReadRecord(in, rec.rctfdGCPoint)) return E::kTruncated;
    const auto& p = rec.rctfdGCPoint;
    return Finite(p.ImagePt) && std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z)
               ? E::kNone
               : E::kBadRecord;
  }
  if (type == kClipLineType && app == kClipObjectApp) {
    rec.kind = TClipRecordKind::kCadente;
    if (!ReadRecord(in, rec.cadente)) return E::kTruncated;
    const auto& c = rec.cadente;
    return Finite(c.P1) && Finite(c.P2) && std::isfinite(c.Angle) ? E::kNone : E::kBadRecord;
  }
  if (type == kClipArcType && app == kClipMarkerApp) {
    rec.kind = TClipRecordKind::kMarker;
    if (!ReadRecord(in, rec.marker)) return E::kTruncated;
    for (const auto& p : rec.marker.Points)
      if (!Finite(p)) return E::kBadRecord;
    return E::kNone;
  }
  if (type == kClipLineType && (app == kClipKnownApp || app == kClipComputedApp)) {
    rec.kind =
        app == kClipKnownApp ? TClipRecordKind::kKnownMeasure : TClipRecordKind::kComputedMeasure;
    if (!ReadRecord(in, rec.measure)) return E::kTruncated;
    return Finite(rec.measure.P1) && Finite(rec.measure.P2) ? E::kNone : E::kBadRecord;
  }
  rec.kind = TClipRecordKind::kVector;
  std::uint32_t length = 0;
  if (!in.Int(rec.vectorKind.Kind) || !in.Int(rec.vectorKind.SubType) || !in.Int(length))
    return E::kTruncated;
  // The length includes its own 4 bytes: a length of 104 is followed by 100 bytes of
  // serialisation. Below 4 the subtraction in the next test would wrap round to a huge number.
  if (length < kLengthField) return E::kBadRecord;
  if (length - kLengthField > in.Left()) return E::kTruncated;
  const auto bytes = in.Take(length - kLengthField);
  if (check && !check->Loads(rec.vectorKind, bytes)) return E::kBadVector;
  // A view into the block; nothing is copied.
  rec.vectorBytes = bytes;
  return E::kNone;
}

}  // namespace

void TClipNativeWriter::Int(std::uint32_t v) {
  Bytes(&v, 4);
}

void TClipNativeWriter::Bytes(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  data_.insert(data_.end(), p, p + size);
}

// Each record method counts its record first or last but exactly once, since hatch links name
// records by this count. The point methods also write a size, which ReadOne needs to tell them
// apart; the other fixed records go without, their type and application id being enough.
void TClipNativeWriter::SrcGCPoint(const VelumoLib::VelumoSrcGCPoint& p) {
  ++records_;
  Int(kClipPointType);
  Int(kClipObjectApp);
  Int(kClipSrcGCPSize);
  Bytes(&p, sizeof p);
}

void TClipNativeWriter::RctfdGCPoint(const VelumoLib::VelumoRctfdGCPoint& p) {
  ++records_;
  Int(kClipPointType);
  Int(kClipObjectApp);
  Int(kClipRctfdGCPSize);
  Bytes(&p, sizeof p);
}

void TClipNativeWriter::Cadente(const VelumoLib::VelumoSrcCadente& c) {
  ++records_;
  Int(kClipLineType);
  Int(kClipObjectApp);
  Bytes(&c, sizeof c);
}

void TClipNativeWriter::Marker(const VelumoLib::VelumoSrcDistortionMarker& m) {
  ++records_;
  Int(kClipArcType);
  Int(kClipMarkerApp);
  Bytes(&m, sizeof m);
}

void TClipNativeWriter::KnownMeasure(const VelumoLib::VelumoRctfdKnownMeasure& m) {
  ++records_;
  Int(kClipLineType);
  Int(kClipKnownApp);
  Bytes(&m, sizeof m);
}

void TClipNativeWriter::ComputedMeasure(const VelumoLib::VelumoRctfdComputedMeasure& m) {
  ++records_;
  Int(kClipLineType);
  Int(kClipComputedApp);
  Bytes(&m, sizeof m);
}

TClipNativeWriter::TClipNativeWriter() = default;

TClipNativeWriter::~TClipNativeWriter() = default;

// Every refusal comes before the first byte is written, so after a false answer the block and the
// record count are as they were and the caller may go on with the next object.
bool TClipNativeWriter::Vector(std::uint32_t type, std::uint32_t appId,
                               VelumoLib::IVelumoVector* vector) {
  if (!vector) return false;
  VelumoLib::VelumoVectorKind kind{};
  if (vector->GetKind(&kind) != 0) return false;
  if (!scratch_)
    scratch_ = Fondix::StdRef<Flumex::IFlxMemOStream>::Adopt(Flumex::CreateMemOStream());
  // The scratch stream keeps its room from one vector to the next.
  if (!scratch_ || scratch_->Init(0) != 0 || vector->SaveToBasicStream(scratch_.get(), 0) != 0)
    return false;
  const std::span<const std::uint8_t> bytes = scratch_->GetData();
  // The length field holds the size plus 4 and must still fit into 32 bits.
  if (bytes.size() > 0xFFFFFFFFu - kLengthField) return false;
  Int(type);
  Int(appId);
  Int(kind.Kind);
  Int(kind.SubType);
  Int(static_cast<std::uint32_t>(bytes.size() + kLengthField));
  Bytes(bytes.data(), bytes.size());
  // A hatch that answers 0 to IsAssociative and has path vectors also leaves a link: its record
  // index, the number of ids, then the ids. They are fetched by rising index until the first call
  // that does not answer 0.
  auto* hatch = dynamic_cast<VelumoLib::IVelumoVectorHatch*>(vector);
  std::uint32_t count = 0;
  if (hatch && hatch->IsAssociative() == 0 && hatch->GetPathVectorCount(&count) == 0 && count) {
    ids_.clear();
    VelumoLib::VelumoVectorUniqueID id = 0;
    while (hatch->GetPathVectorID(std::uint32_t(ids_.size()), &id) == 0) ids_.push_back(id);
    if (!ids_.empty()) {
      const std::uint32_t head[] = {records_, std::uint32_t(ids_.size())};
      const auto* h = reinterpret_cast<const std::uint8_t*>(head);
      links_.insert(links_.end(), h, h + sizeof head);
      const auto* p = reinterpret_cast<const std::uint8_t*>(ids_.data());
      links_.insert(links_.end(), p, p + ids_.size() * sizeof ids_[0]);
    }
  }
  // Raised only now, because the link above needs the index of this very record, counted from 0.
  ++records_;
  return true;
}

// Joins the links of several writers whose records are put one after another: each writer counts
// from 0, so its indices are moved up by the records before it. With recordsBefore 10, a link of
// record 2 with 3 ids is appended as record 12, and the walk moves on by 8 + 3 * 4 = 20 bytes.
void TClipNativeWriter::AppendLinks(std::vector<std::uint8_t>& links,
                                    std::uint32_t recordsBefore) const {
  // Each link: its record, its count of ids, the ids.
  for (std::size_t at = 0; at + 8 <= links_.size();) {
    std::uint32_t head[2];
    std::memcpy(head, links_.data() + at, sizeof head);
    head[0] += recordsBefore;
    const auto* h = reinterpret_cast<const std::uint8_t*>(head);
    links.insert(links.end(), h, h + sizeof head);
    const auto ids = links_.begin() + std::ptrdiff_t(at + sizeof head);
    links.insert(links.end(), ids, ids + std::ptrdiff_t(head[1]) * 4);
    at += sizeof head + std::size_t(head[1]) * 4;
  }
}

// The scratch stream and the id list are kept for reuse. Indices start again from 0, so links
// taken before and after a Clear need AppendLinks to be joined.
void TClipNativeWriter::Clear() {
  data_.clear();
  links_.clear();
  records_ = 0;
}

// The same eight bytes that Finish appends, for a caller that puts the end of the block in place
// itself.
void TClipNativeWriter::EndMark(std::span<std::uint8_t, 8> out) {
  const std::uint32_t end[] = {kEndMark, kEndMark};
  std::memcpy(out.data(), end, sizeof end);
}

std::vector<std::uint8_t> TClipNativeWriter::HatchLinks() const {
  return links_;
}

// An empty block is valid and gives no links. Otherwise each link must name an existing record, no
// record twice, and have at least one id; a single bad link empties the result.
bool DecodeClipHatchLinks(std::span<const std::uint8_t> block, std::size_t recordCount,
                          std::vector<TClipHatchLinks>& links) {
  links.clear();
  TReader in(block);
  std::vector<bool> named(recordCount, false);
  while (in.Left() > 0) {
    TClipHatchLinks link;
    std::uint32_t count = 0;
    // The order matters: the index is checked against recordCount before named is read with it.
    // The count is compared with Left divided by 4 because the product could wrap: 0x40000001
    // times 4 is 4 in 32 bits. It also keeps the resize below within the size of the block.
    if (!in.Int(link.record) || !in.Int(count) || link.record >= recordCount || count == 0 ||
        count > in.Left() / 4 || named[link.record]) {
      links.clear();
      return false;
    }
    named[link.record] = true;
    link.boundaries.resize(count);
    in.Bytes(link.boundaries.data(), std::size_t(count) * 4);
    links.push_back(std::move(link));
  }
  return true;
}

// Gives the id that hatch links refer to, read straight from the serialisation without loading the
// vector. Other kinds of record, and serialisations too short to reach the id, have none.
std::optional<VelumoLib::VelumoVectorUniqueID> ClipVectorUniqueID(const TClipRecord& record) {
  VelumoLib::VelumoVectorUniqueID id = 0;
  if (record.kind != TClipRecordKind::kVector ||
      record.vectorBytes.size() < kUniqueIDAt + sizeof id)
    return std::nullopt;
  std::memcpy(&id, record.vectorBytes.data() + kUniqueIDAt, sizeof id);
  return id;
}

// The buffer is moved out and leaves data_ empty, but the links and the record count stay until
// Clear, so HatchLinks may still be called afterwards.
std::vector<std::uint8_t> TClipNativeWriter::Finish() {
  Int(kEndMark);
  Int(kEndMark);
  return std::move(data_);
}

TClipDecodeError DecodeClipNative(std::span<const std::uint8_t> block,
                                  std::vector<TClipRecord>& records,
                                  const TClipDecodeProgress& progress) {
  records.clear();
  // A first walk counts the records, so that they are stored once.
  std::size_t count = 0;
  {
    TReader in(block);
    TClipRecord rec;
    std::uint32_t type = 0, app = 0;
    // This walk stops silently at any fault; the second meets the same one and reports it.
    while (in.Int(type) && in.Int(app) && !(type == kEndMark && app == kEndMark) &&
           ReadOne(in, type, app, rec, nullptr) == TClipDecodeError::kNone)
      ++count;
  }
  records.reserve(count);
  VelumoLib::TouchPagesOnAllCores(records.data(), count * sizeof(TClipRecord));
  // The second takes the records, their vectors unchecked, up to the end
  // marker or the first fault.
  TClipDecodeError fault = TClipDecodeError::kNone;
  {
    TReader in(block);
    for (;;) {
      std::uint32_t type = 0, app = 0;
      if (!in.Int(type) || !in.Int(app)) {
        fault = TClipDecodeError::kTruncated;
        break;
      }
      // Bytes after the end marker are not looked at.
      if (type == kEndMark && app == kEndMark) break;
      TClipRecord& rec = records.emplace_back();
      if (const TClipDecodeError e = ReadOne(in, type, app, rec, nullptr);
          e != TClipDecodeError::kNone) {
        // The half-read record goes, so that the check below sees only records that were read
        // whole.
        records.pop_back();
        fault = e;
        break;
      }
    }
  }
  // Then the vectors read are loaded, batch by batch on all cores: a vector
  // that does not load comes before the fault that ended the reading.
  const std::size_t read = records.size();
  // Rounded up: 5000 records make 7047 / 2048 = 3 tiles, the last with 904 records. Without
  // records there are no tiles and progress is not called.
  const std::size_t tiles = (read + kCheckTile - 1) / kCheckTile;
  std::atomic<bool> badVector{false};
  for (std::size_t first = 0; first < tiles && !badVector.load(); first += kTilesPerReport) {
    const std::size_t end = std::min(tiles, first + kTilesPerReport);
    auto check = [&](std::uint32_t tile) {
      // Each tile has its own set, scratch vectors and stream, so the threads share only the
      // records, which they read, and the flag.
      TVectorCheck checker;
      // Tiles are numbered within their batch, hence first is added: tile 2 of the batch starting
      // at 16 begins at record 18 * 2048 = 36864.
      const std::size_t from = (first + tile) * kCheckTile, to = std::min(read, from + kCheckTile);
      for (std::size_t i = from; i < to && !badVector.load(std::memory_order_relaxed); ++i) {
        const TClipRecord& rec = records[i];
        // Relaxed order is enough, as the flag guards no other data; it only lets the other tiles
        // stop early.
        if (rec.kind == TClipRecordKind::kVector && !checker.Loads(rec.vectorKind, rec.vectorBytes))
          badVector.store(true, std::memory_order_relaxed);
      }
    };
    VelumoLib::RunTilesRethrowing(std::uint32_t(end - first), check);
    // Called on the calling thread between batches. For 40000 records it hears 32768 and then
    // 40000, the last value being cut to the total. An answer of false wins over any fault found
    // so far.
    if (progress && !progress(std::min(read, end * kCheckTile), read)) {
      records.clear();
      return TClipDecodeError::kStopped;
    }
  }
  if (badVector.load()) fault = TClipDecodeError::kBadVector;
  if (fault != TClipDecodeError::kNone) records.clear();
  return fault;
}

// The layout is one flag byte, then for a contour a 32-bit count and its points, else the box.
std::vector<std::uint8_t> EncodeClipRaster(const TClipRasterSelection& selection) {
  const std::size_t points = selection.contour.size() * sizeof(Utensa::ToolPoint);
  std::vector<std::uint8_t> out(1 + (selection.hasContour ? 4 + points : sizeof selection.box));
  out[0] = selection.hasContour ? 1 : 0;
  if (selection.hasContour) {
    const auto n = static_cast<std::uint32_t>(selection.contour.size());
    std::memcpy(out.data() + 1, &n, 4);
    // An empty contour may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (points) std::memcpy(out.data() + 5, selection.contour.data(), points);
  } else {
    std::memcpy(out.data() + 1, selection.box, sizeof selection.box);
  }
  return out;
}

// The block must have exactly the length its flag and count imply; missing and surplus bytes are
// both refused. The result is built aside, so selection changes only on success.
bool DecodeClipRaster(std::span<const std::uint8_t> block, TClipRasterSelection& selection) {
  TReader in(block);
  std::uint8_t flag = 0;
  if (!in.Bytes(&flag, 1) || flag > 1) return false;
  TClipRasterSelection out;
  out.hasContour = flag == 1;
  if (out.hasContour) {
    std::uint32_t n = 0;
    // The count is bounded first, then its points must fill the rest to the byte, so the resize
    // cannot be driven beyond the block and the reads in the loop cannot run short.
    if (!in.Int(n) || n > kMaxContour || std::size_t{n} * sizeof(Utensa::ToolPoint) != in.Left())
      return false;
    out.contour.resize(n);
    for (auto& p : out.contour) {
      Utensa::InitVertexRecord(p);
      in.Bytes(&p, sizeof p);
      if (!std::isfinite(p.DrawingX) || !std::isfinite(p.DrawingY)) return false;
    }
  } else {
    if (in.Left() != sizeof out.box || !in.Bytes(out.box, sizeof out.box)) return false;
    for (double v : out.box)
      if (!std::isfinite(v)) return false;
  }
  selection = std::move(out);
  return true;
}

}  // namespace velumo
