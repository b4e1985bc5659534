// Decodes arbitrary bytes as the three private clipboard blocks. A block that
// decodes must encode again to bytes that decode to the same records.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/flumex/streams.h"
#include "platform/fondix/std_ref.h"
#include "velumo/foundation/clipboard_codec.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace {

using namespace velumo;

// The block of the decoded records, written the way Copy writes them.
std::vector<uint8_t> Reencode(const std::vector<TClipRecord>& records) {
  TClipNativeWriter out;
  // Serves only to create vector objects; one set is enough for all the records.
  auto set =
      Fondix::StdRef<VelumoLib::IVelumoVectorsImp>::Adopt(new VelumoLib::IVelumoVectorsImp());
  for (const TClipRecord& r : records) {
    switch (r.kind) {
      case TClipRecordKind::kSrcGCPoint:
        out.SrcGCPoint(r.srcGCPoint);
        break;
      case TClipRecordKind::kRctfdGCPoint:
        out.RctfdGCPoint(r.rctfdGCPoint);
        break;
      case TClipRecordKind::kCadente:
        out.Cadente(r.cadente);
        break;
      case TClipRecordKind::kMarker:
        out.Marker(r.marker);
        break;
      case TClipRecordKind::kKnownMeasure: {
        VelumoLib::VelumoRctfdKnownMeasure m;
        // Copies the record's bytes into the type the writer takes. Both must keep the same
        // layout, and r.measure must hold at least sizeof m bytes.
        std::memcpy(&m, &r.measure, sizeof m);
        out.KnownMeasure(m);
        break;
      }
      case TClipRecordKind::kComputedMeasure: {
        VelumoLib::VelumoRctfdComputedMeasure m;
        std::memcpy(&m, &r.measure, sizeof m);
        out.ComputedMeasure(m);
        break;
      }
      case TClipRecordKind::kVector: {
        VelumoLib::IVelumoVector* raw = nullptr;
        // The decoder has already accepted this record, so a vector that cannot be created, loaded
        // or written again counts as a failure of the decoder and aborts.
        if (set->NewVector(&r.vectorKind, &raw, nullptr, nullptr) != 0) abort();
        auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
        auto in = Fondix::StdRef<Flumex::IFlxMemIStream>::Adopt(Flumex::CreateMemIStream());
        in->AttachMemory(r.vectorBytes.data(), r.vectorBytes.size());
        if (v->LoadFromBasicStream(in.get(), 0) != 0) abort();
        in->DetachMemory();
        if (!out.Vector(r.type, r.appId, v.get())) abort();
        break;
      }
    }
  }
  return out.Finish();
}

}  // namespace

// Each of the three decoders gets the whole input on its own, so a refusal by one does not keep
// the others from being tried.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<TClipRecord> records;
  if (DecodeClipNative({data, size}, records) == TClipDecodeError::kNone) {
    const std::vector<uint8_t> again = Reencode(records);
    std::vector<TClipRecord> second;
    if (DecodeClipNative(again, second) != TClipDecodeError::kNone) abort();
    if (second.size() != records.size()) abort();
    // Compares the two encodings with each other, not with the input: the written form has to be
    // stable, but the input may differ from it.
    if (Reencode(second) != again) abort();
  } else if (!records.empty()) {
    abort();  // a refused block yields nothing
  }
  // The hatch-boundary block, against as many records as it has words.
  std::vector<TClipHatchLinks> links;
  // The record count is the input's number of 4-byte words: 40 bytes allow record indexes 0 to 9,
  // and an accepted link must stay in that range and name at least one boundary.
  if (DecodeClipHatchLinks({data, size}, size / 4, links)) {
    for (const TClipHatchLinks& l : links)
      if (l.record >= size / 4 || l.boundaries.empty()) abort();
  } else if (!links.empty()) {
    abort();
  }
  // Same round trip for the raster selection, judged by its encoded bytes alone.
  TClipRasterSelection selection;
  if (DecodeClipRaster({data, size}, selection)) {
    const std::vector<uint8_t> again = EncodeClipRaster(selection);
    TClipRasterSelection second;
    if (!DecodeClipRaster(again, second) || EncodeClipRaster(second) != again) abort();
  }
  return 0;
}
