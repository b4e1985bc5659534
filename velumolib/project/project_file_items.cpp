// Work-file chunks of the item lists of images: plumb lines, control points,
// distortion markers, measures; the roto-translation and tracing data of
// rectified images.
#include <cstring>

#include "platform/pixara/roto_trans.h"
#include "velumolib/project/project.h"
#include "velumolib/project/project_file_chunks.h"

namespace VelumoLib::PrjChunks {

using namespace PrjBytes;
namespace R = ProjectResult;

namespace {

// This many bytes of the coefficients struct are copied raw in both directions, so a change to
// that struct's layout is a change to the file format.
constexpr uint32_t kRotoSize = 308;
// 16 bytes of head and 32 preset slots: 16 + 32 * 836 = 26768. The chunk has this size however few
// presets are in use, and kPyruxPresets can't go above 32 without a new layout.
constexpr uint32_t kPyasPayload = 26768;
// A 64-byte name, a 4-byte value count and room for 64 values of 12 bytes: 64 + 4 + 768 = 836.
constexpr uint32_t kPresetSlot = 836;
constexpr uint32_t kV30 = 0x30000;

// One file layout of an item record. elemTag 0: bare records.
struct ItemLayout {
  uint32_t tag;
  uint32_t version;
  uint32_t recSize;
  uint32_t elemTag;
  uint32_t headSize;  // 12: source image, 16: computed image
  uint32_t max;
  // Computed in 64 bits, so that a count read from a file can't wrap round to a plausible size. A
  // tagged element adds its own 12-byte chunk header: three kSGPL points give 12 + 3 * (132 + 12)
  // = 444, three kCadL records 12 + 3 * 136 = 420.
  uint64_t Payload(uint64_t count) const {
    return headSize + count * (recSize + (elemTag ? 12 : 0));
  }
};

constexpr ItemLayout kCadL{Tag("CadL"), kV20, 136, 0, 12, 2000};
// Four bytes shorter than kCadL, because this layout has two flag words where the newer one has
// three.
constexpr ItemLayout kCadLOld{Tag("CadL"), kV10, 132, 0, 12, 2000};
constexpr ItemLayout kSGPL{Tag("SGPL"), kV11, 132, Tag("SGCP"), 12, 16000};
constexpr ItemLayout kSGPLOld{Tag("SGPL"), kV10, 124, Tag("SGCP"), 12, 16000};
constexpr ItemLayout kSDML{Tag("SDML"), kV10, 332, 0, 12, 16000};
constexpr ItemLayout kRGPL{Tag("RGPL"), kV10, 112, Tag("RGCP"), 16, 16000};
constexpr ItemLayout kRKML{Tag("RKML"), kV10, 112, Tag("RKMe"), 16, 2000};
constexpr ItemLayout kRCML{Tag("RCML"), kV10, 116, Tag("RCMe"), 16, 5000};

template <class Rec>
void PutIdCode(Record& r, const Rec& item) {
  // ID and code take the first 68 bytes of every item record here, which is why the type-specific
  // fields begin at offset 68.
  r.U32(0, item.ID);
  r.Ansi(4, 64, WideField(item.Code, kItemCodeChars));
}
template <class Rec>
void GetIdCode(const uint8_t* p, Rec* item) {
  // The Decode functions rely on this clearing: some OR bits into Flags, and some leave fields
  // alone that their layout or kind doesn't carry. It has to come before Size is set.
  std::memset(static_cast<void*>(item), 0, sizeof(Rec));
  item->Size = sizeof(Rec);
  item->ID = GetU32(p);
  SetWideField(item->Code, kItemCodeChars, GetAnsi(p + 4, 64));
}
uint32_t Bit(uint32_t flags, int bit) {
  return (flags >> bit) & 1;
}

void Encode(Record& r, const VelumoSrcCadente& it, const ItemLayout&) {
  PutIdCode(r, it);
  std::memcpy(r.at(68), &it.P1, 56);  // both points and the 24 bytes after them
  // Each flag bit gets a 32-bit word of its own at 124, 128 and 132: Flags 5 is stored as 1, 0, 1.
  for (int b = 0; b < 3; ++b) r.U32(124 + 4 * b, Bit(it.Flags, b));
}
void Decode(const uint8_t* p, VelumoSrcCadente* it, const ItemLayout& l) {
  GetIdCode(p, it);
  std::memcpy(&it->P1, p + 68, 56);
  // The 1.0 record ends at byte 132, so a third word would be read from beyond it. Bit 2 then
  // stays 0 from the clearing in GetIdCode.
  for (int b = 0; b < (l.version == kV10 ? 2 : 3); ++b)
    it->Flags |= uint8_t((GetU32(p + 124 + 4 * b) & 1) << b);
}

void Encode(Record& r, const VelumoSrcGCPoint& it, const ItemLayout&) {
  PutIdCode(r, it);
  // The copy runs over several neighbouring members, so their order and packing in the struct must
  // stay as they are. Decode depends on the same 48 bytes.
  std::memcpy(r.at(68), &it.Position, 48);  // position, coordinates, the two words after
  r.U32(116, it.Flags & 0x1F);
}
void Decode(const uint8_t* p, VelumoSrcGCPoint* it, const ItemLayout& l) {
  GetIdCode(p, it);
  std::memcpy(&it->Position, p + 68, 48);
  // The older record has one word for each of two flags, the newer packs five bits into one word.
  // Old words 1 and 1 become Flags 3; bits 2 to 4 stay 0.
  if (l.version == kV10)
    it->Flags = uint8_t((GetU32(p + 116) & 1) | (GetU32(p + 120) & 1) << 1);
  else
    it->Flags = uint8_t(GetU32(p + 116) & 0x1F);
}

void Encode(Record& r, const VelumoSrcDistortionMarker& it, const ItemLayout&) {
  PutIdCode(r, it);
  r.U32(68, it.Kind);
  // Points are stored for kind 0 alone. They lie between offsets 72 and 328, so the array can't
  // grow past 256 bytes without running into the flag word.
  if (it.Kind == 0) std::memcpy(r.at(72), it.Points, sizeof it.Points);
  r.U32(328, it.Flags & 1);
}
void Decode(const uint8_t* p, VelumoSrcDistortionMarker* it, const ItemLayout&) {
  GetIdCode(p, it);
  it->Kind = GetU32(p + 68);
  if (it->Kind == 0) std::memcpy(it->Points, p + 72, sizeof it->Points);
  it->Flags = uint8_t(GetU32(p + 328) & 1);
}

void Encode(Record& r, const VelumoRctfdGCPoint& it, const ItemLayout&) {
  PutIdCode(r, it);
  std::memcpy(r.at(68), &it.ImagePt, 40);
  r.U32(108, it.Flags & 0x1F);
}
void Decode(const uint8_t* p, VelumoRctfdGCPoint* it, const ItemLayout&) {
  GetIdCode(p, it);
  std::memcpy(&it->ImagePt, p + 68, 40);
  it->Flags = GetU32(p + 108) & 0x1F;
}

void Encode(Record& r, const VelumoRctfdMeasure& it, const ItemLayout&) {
  PutIdCode(r, it);
  std::memcpy(r.at(68), &it.P1, 40);
  r.U32(108, it.Flags & 1);
}
template <class Measure>
requires std::is_base_of_v<VelumoRctfdMeasure, Measure>
void Decode(const uint8_t* p, Measure* it, const ItemLayout&) {
  // The template keeps the concrete type, so that GetIdCode clears the whole of a derived measure
  // and sets its full Size. Through a base pointer both would stop at the base part. Encode takes
  // the base, so members added by a derived type are not written.
  GetIdCode(p, it);
  std::memcpy(&it->P1, p + 68, 40);
  it->Flags = GetU32(p + 108) & 1;
}

// head: the IDs before the next-ID counter.
template <class Rec>
void WriteItems(Writer& w, const ItemLayout& l, std::initializer_list<uint32_t> head,
                const ItemList<Rec>& list) {
  const auto& items = list.Items();
  // An empty list leaves no chunk behind, so its next-ID counter isn't saved either.
  if (items.empty()) return;
  // ReadItems demands exactly this size, so whatever is written below must add up to Payload().
  w.Header(uint32_t(l.Payload(items.size())), l.version, l.tag);
  // One ID for a source image, two for a computed one. With the counter and the count that makes
  // 12 or 16 bytes, which must agree with the layout's headSize.
  for (uint32_t id : head) w.U32(id);
  w.U32(list.NextID());
  w.U32(uint32_t(items.size()));
  for (const Rec& it : items) {
    Record r(l.recSize);
    Encode(r, it, l);
    // Element headers carry kV10 whatever the version of the list; ReadItems refuses any other.
    if (l.elemTag) w.Header(l.recSize, kV10, l.elemTag);
    w.Bytes(r.bytes());
  }
}

// Reads the head's IDs, checks count and payload; the list comes from find.
template <class Rec, class Find>
unsigned ReadItems(Reader& r, const ChunkHeader& h, const ItemLayout& l, Find find) {
  uint32_t head[4] = {};
  // The last head word is the count and the one before it the next ID. A source image has three
  // words (image, next ID, count), a computed image four (source, computed, next ID, count).
  const uint32_t words = l.headSize / 4;
  for (uint32_t i = 0; i < words; ++i)
    if (!r.U32(&head[i])) return R::kNoData;
  const uint32_t count = head[words - 1];
  // The payload must match to the byte, which also ties the count to the record size of the chosen
  // layout.
  if (count > l.max || h.Size != l.Payload(count)) return R::kNoData;
  ItemList<Rec>* list = nullptr;
  // The image is looked up after the head has been checked, so a damaged head changes no list.
  // With a three-word head the second argument is the next ID, and the source image lookup ignores
  // it.
  if (unsigned rc = find(head[0], head[1], &list)) return rc;
  list->SetNextID(head[words - 2]);
  for (uint32_t i = 0; i < count; ++i) {
    if (l.elemTag) {
      ChunkHeader e;
      if (!ReadHeader(r, &e) || e.Size != l.recSize || e.Version != kV10 || e.Tag != l.elemTag)
        return R::kNoData;
    }
    const uint8_t* p = r.Take(l.recSize);
    if (!p) return R::kNoData;
    Rec item;
    Decode(p, &item, l);
    // Items appended before a failure stay in the list; nothing is rolled back here.
    if (unsigned rc = list->AppendLoaded(item)) return rc;
  }
  return R::kOk;
}

template <class Rec>
unsigned ReadSrcItems(Reader& r, const ChunkHeader& h, const ItemLayout& l, LoadContext& c,
                      ItemList<Rec> VLS_SRCIMAGE::*member) {
  return ReadItems<Rec>(r, h, l, [&](uint32_t srcID, uint32_t, ItemList<Rec>** list) {
    VLS_SRCIMAGE* rec = nullptr;
    if (unsigned rc = c.Project->GetSrcImageRecByID(srcID, &rec)) return rc;
    *list = &(rec->*member);
    return R::kOk;
  });
}

template <class Rec>
unsigned ReadCmpItems(Reader& r, const ChunkHeader& h, const ItemLayout& l, LoadContext& c,
                      ItemList<Rec> VLS_RCTFDPARTS::*member) {
  // These lists have a single layout each, so the version is compared here. For source images
  // ReadItemChunk checks it, since it picks between layouts.
  if (h.Version != l.version) return R::kNoData;
  return ReadItems<Rec>(r, h, l, [&](uint32_t srcID, uint32_t cmpID, ItemList<Rec>** list) {
    VLS_CMPIMAGE* rec = nullptr;
    if (unsigned rc = c.Project->GetCmpImageRecByID(srcID, cmpID, &rec)) return rc;
    // The record exists but was not rectified, so it has no list to fill.
    if (!rec->Rctfd) return R::kNoData;
    *list = &(rec->Rctfd.get()->*member);
    return R::kOk;
  });
}

unsigned ReadRotoTrans(Reader& r, const ChunkHeader& h, LoadContext& c) {
  uint32_t srcID, cmpID, size;
  // The length is checked twice, as the word in the head and as the chunk size: 308 and 308 + 12 =
  // 320.
  if (h.Version != kV10 || !r.U32(&srcID) || !r.U32(&cmpID) || !r.U32(&size) || size != kRotoSize ||
      h.Size != kRotoSize + 12)
    return R::kNoData;
  Fondix::StdRef<IVelumoRectifiedImage> rect;
  if (unsigned rc = RectifiedOf(c.Project, srcID, cmpID, &rect)) return rc;
  Pixara::GfxRotoTransStreamableCoeffs coeffs;
  const uint8_t* p = r.Take(kRotoSize);
  if (!p) return R::kNoData;
  // Overwrites the whole struct, its Size member included, with what was saved.
  std::memcpy(&coeffs, p, kRotoSize);
  // Older files keep a world file's map as set by hand, the only map a
  // rectified image gets by hand: it places the image by known coordinates.
  if (coeffs.Kind == Pixara::kRtKindSetByHand && (coeffs.Flags & Pixara::kRtFlagValid))
    coeffs.Kind = Pixara::kRtKindTwoScales;
  auto rt = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(Pixara::CreateGfxRotoTrans());
  if (!rt) return R::kNoMemory;
  if (int rc = rt->SetCoeffs(&coeffs)) return unsigned(rc);
  return rect->SetRotoTrans(rt.get());
}

unsigned ReadAcqSettings(Reader& r, const ChunkHeader& h, LoadContext& c) {
  if ((h.Version == kV10 && h.Size == 24) || (h.Version == kV20 && h.Size == 284))
    return R::kOk;  // earlier forms: the default presets stay
  if (h.Version != kV30 || h.Size != kPyasPayload) return R::kNoData;
  const uint8_t* p = r.Take(kPyasPayload);
  if (!p) return R::kNoData;
  Fondix::StdRef<IVelumoRectifiedImage> rect;
  if (unsigned rc = RectifiedOf(c.Project, GetU32(p), GetU32(p + 4), &rect)) return rc;
  auto s = std::make_unique<VelumoPyruxAcqSettings>();
  // Slots past PresetCount and values past ValueCount are not read from the file and stay zero.
  std::memset(static_cast<void*>(s.get()), 0, sizeof *s);
  s->Size = kPyruxAcqSettingsSize;
  s->PresetCount = GetU32(p + 8);
  s->CurrentPreset = GetU32(p + 12);
  // CurrentPreset is compared with the number of slots, not with PresetCount, so it may name a
  // slot that holds no preset.
  if (s->PresetCount > kPyruxPresets || s->CurrentPreset >= kPyruxPresets) return R::kNoData;
  for (uint32_t i = 0; i < s->PresetCount; ++i) {
    // Slot 2, for example, begins at 16 + 2 * 836 = 1688.
    const uint8_t* slot = p + 16 + i * kPresetSlot;
    VelumoPyruxAcqPreset& preset = s->Presets[i];
    SetWideField(preset.Name, 64, GetAnsi(slot, 64));
    preset.ValueCount = GetU32(slot + 64);
    // Has to precede the copy, as the count decides how many bytes go into Values.
    if (preset.ValueCount > kPyruxValues) return R::kNoData;
    std::memcpy(preset.Values, slot + 68, 12 * preset.ValueCount);
  }
  return rect->PyruxSetAcqSettings(s.get());
}

unsigned ReadBkColors(Reader& r, const ChunkHeader& h, LoadContext& c) {
  uint32_t srcID, cmpID, count;
  // The cast matters: in 32 bits a count of 0x40000000 would make count * 4 wrap to 0, and a
  // 12-byte chunk would pass.
  if (h.Version != kV10 || !r.U32(&srcID) || !r.U32(&cmpID) || !r.U32(&count) ||
      h.Size != 12 + uint64_t(count) * 4)
    return R::kNoData;
  Fondix::StdRef<IVelumoRectifiedImage> rect;
  if (unsigned rc = RectifiedOf(c.Project, srcID, cmpID, &rect)) return rc;
  // The file's colours replace those already set. The head has been checked by now, so a refused
  // chunk leaves the old ones.
  if (unsigned rc = rect->PyruxClrAllBkColors()) return rc;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t colour;
    if (!r.U32(&colour)) return R::kNoData;
    uint32_t index;
    if (unsigned rc = rect->PyruxAddBkColor(colour, &index)) return rc;
  }
  return R::kOk;
}

void WriteAcqSettings(Writer& w, const VLS_CMPIMAGE& cmp) {
  const VelumoPyruxAcqSettings& s = cmp.Rctfd->AcqSettings;
  Record r(kPyasPayload);
  r.U32(0, cmp.SrcImageID);
  r.U32(4, cmp.ID);
  // The clamped counts are what gets stored, so the number in the file agrees with the slots and
  // values really copied.
  const uint32_t presets = std::min<uint32_t>(s.PresetCount, kPyruxPresets);
  r.U32(8, presets);
  r.U32(12, s.CurrentPreset);
  for (uint32_t i = 0; i < presets; ++i) {
    const size_t slot = 16 + i * kPresetSlot;
    const VelumoPyruxAcqPreset& preset = s.Presets[i];
    const uint32_t n = std::min<uint32_t>(preset.ValueCount, kPyruxValues);
    r.Ansi(slot, 64, WideField(preset.Name, 64));
    r.U32(slot + 64, n);
    std::memcpy(r.at(slot + 68), preset.Values, 12 * n);
  }
  w.Header(kPyasPayload, kV30, Tag("PYAS"));
  w.Bytes(r.bytes());
}

}  // namespace

unsigned WriteSrcItemLists(Writer& w, const SaveContext& c) {
  IVelumoProjectImp& project = *c.Project;
  auto each = [&](auto write) {
    for (uint32_t i = 0; i < project.SrcImageRecCount(); ++i) {
      const VLS_SRCIMAGE& src = *project.SrcImageRecAt(i);
      if (!c.OneImage() || src.ID == c.Parms->SrcImageID) write(src);
    }
  };
  // One pass per kind, so the file holds the plumb lines of all images, then all control points,
  // then all markers.
  each([&](const VLS_SRCIMAGE& s) { WriteItems(w, kCadL, {s.ID}, s.Cadenti); });
  each([&](const VLS_SRCIMAGE& s) { WriteItems(w, kSGPL, {s.ID}, s.GCPoints); });
  each([&](const VLS_SRCIMAGE& s) { WriteItems(w, kSDML, {s.ID}, s.Markers); });
  return R::kOk;
}

unsigned WriteCmpItemLists(Writer& w, const SaveContext& c) {
  IVelumoProjectImp& project = *c.Project;
  unsigned rc = R::kOk;
  auto each = [&](auto write) {
    // rc is shared by all passes: the first failure ends the current one and lets the later ones
    // do nothing.
    for (uint32_t i = 0; rc == 0 && i < project.CmpImageRecCount(); ++i) {
      const VLS_CMPIMAGE& cmp = *project.CmpImageRecAt(i);
      if (CmpSelected(cmp, c) && cmp.Rctfd) rc = write(cmp);
    }
  };
  each([&](const VLS_CMPIMAGE& m) {
    WriteItems(w, kRGPL, {m.SrcImageID, m.ID}, m.Rctfd->GCPoints);
    return R::kOk;
  });
  each([&](const VLS_CMPIMAGE& m) {
    WriteItems(w, kRKML, {m.SrcImageID, m.ID}, m.Rctfd->KnownMeasures);
    return R::kOk;
  });
  each([&](const VLS_CMPIMAGE& m) {
    WriteItems(w, kRCML, {m.SrcImageID, m.ID}, m.Rctfd->ComputedMeasures);
    return R::kOk;
  });
  each([&](const VLS_CMPIMAGE& m) {
    if (!m.RotoTrans) return R::kOk;
    Pixara::GfxRotoTransStreamableCoeffs coeffs{};
    // Size is filled in before the call, so that GetCoeffs is handed a struct that states its
    // length.
    coeffs.Size = kRotoSize;
    if (int e = m.RotoTrans->GetCoeffs(&coeffs)) return unsigned(e);
    w.Header(kRotoSize + 12, kV10, Tag("RRoT"));
    w.U32(m.SrcImageID);
    w.U32(m.ID);
    w.U32(kRotoSize);
    w.Bytes(&coeffs, kRotoSize);
    return R::kOk;
  });
  each([&](const VLS_CMPIMAGE& m) { return WriteCmpOpticalAxis(w, m); });
  return rc;
}

unsigned WriteTracingData(Writer& w, const SaveContext& c) {
  IVelumoProjectImp& project = *c.Project;
  for (uint32_t i = 0; i < project.CmpImageRecCount(); ++i) {
    const VLS_CMPIMAGE& cmp = *project.CmpImageRecAt(i);
    if (!CmpSelected(cmp, c) || !cmp.Rctfd) continue;
    // Written for each selected rectified image, even with no presets. The colours chunk follows
    // just when there are colours.
    WriteAcqSettings(w, cmp);
    const std::vector<uint32_t>& colours = cmp.Rctfd->BkColors;
    if (colours.empty()) continue;
    w.Header(uint32_t(12 + 4 * colours.size()), kV10, Tag("PYBC"));
    w.U32(cmp.SrcImageID);
    w.U32(cmp.ID);
    w.U32(uint32_t(colours.size()));
    for (uint32_t colour : colours) w.U32(colour);
  }
  return R::kOk;
}

unsigned ReadItemChunk(Reader& r, const ChunkHeader& h, LoadContext& c) {
  switch (h.Tag) {
    case Tag("CadL"):
      // Checked before a layout is chosen; otherwise an unknown version would be read as kCadL.
      if (h.Version != kV10 && h.Version != kV20) return R::kNoData;
      return ReadSrcItems(r, h, h.Version == kV10 ? kCadLOld : kCadL, c, &VLS_SRCIMAGE::Cadenti);
    case Tag("SGPL"):
      if (h.Version != kV10 && h.Version != kV11) return R::kNoData;
      return ReadSrcItems(r, h, h.Version == kV10 ? kSGPLOld : kSGPL, c, &VLS_SRCIMAGE::GCPoints);
    case Tag("SDML"):
      if (h.Version != kV10) return R::kNoData;
      return ReadSrcItems(r, h, kSDML, c, &VLS_SRCIMAGE::Markers);
    case Tag("RGPL"):
      return ReadCmpItems(r, h, kRGPL, c, &VLS_RCTFDPARTS::GCPoints);
    case Tag("RKML"):
      return ReadCmpItems(r, h, kRKML, c, &VLS_RCTFDPARTS::KnownMeasures);
    case Tag("RCML"):
      return ReadCmpItems(r, h, kRCML, c, &VLS_RCTFDPARTS::ComputedMeasures);
    case Tag("RRoT"):
      return ReadRotoTrans(r, h, c);
    case Tag("PYAS"):
      return ReadAcqSettings(r, h, c);
    case Tag("PYBC"):
      return ReadBkColors(r, h, c);
    // A tag not handled here is no error, and its payload is left unread.
    default:
      return R::kOk;
  }
}

}  // namespace VelumoLib::PrjChunks
