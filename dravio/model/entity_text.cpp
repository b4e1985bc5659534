/*
 * Keeps a text's two points, string and font in its record and hands them out to callers and to
 * drawing. The font face is held as a reference to a shared copy, while the string belongs to the
 * record alone. Reading the font settings runs the same fill as drawing, so both see the same
 * font. Methods check their arguments first (10) and then the record (2). Moved points are
 * reported through SendChange, string and font changes through SetModified.
 */
#include "dravio/model/entity_text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "dravio/model/shared_copies.h"
#include "dravio/model/text_util.h"
#include "dravio/model/two_point_entity.h"

namespace Dravio {

namespace {

constexpr int32_t kDefaultTextSize = 12;
constexpr uint32_t kDefaultTextStyle = 2;  // size in tenths of a point

bool IsFontRecord(const CADEntityTextFontSettings* s) {
  return s && s->Size == kText2PFontSettingsSize;
}

// Bits becomes the low half and Fill the high half: Bits 0x0002 with Fill 0x0001 gives 0x00010002.
uint32_t StyleWord(const CADEntityTextFontSettings& s) {
  return static_cast<uint32_t>(s.Bits) | (static_cast<uint32_t>(s.Fill) << 16);
}

}  // namespace

// A null reference reads from a static zeroed face, so callers can copy all CAD_TEXT_FACE_LEN
// characters without a check.
const char16_t* CADTextFaceRef::Get() const {
  static const CADTextFace kNone{};
  return (Shared ? Shared : &kNone)->Name;
}

void CADTextFaceRef::Set(const char16_t (&face)[CAD_TEXT_FACE_LEN]) {
  CADTextFace copy;
  std::copy_n(face, CAD_TEXT_FACE_LEN, copy.Name);
  Shared = TSharedCopies<CADTextFace>::Find(copy);
}

// Pt[0], the vertex links and Text are not written here and keep what the record already holds.
void InitTextPayload(CADEntityDataHdr* hdr) {
  auto* r = static_cast<CADEntityData_Text*>(hdr);
  r->Pt[1].x = 1.0;
  r->Pt[1].y = 1.0;
  // Zeroed first because Set takes the whole array, including the characters after the name's
  // terminator.
  CADTextFace face{};
  CopyToFixed(face.Name, u"Arial");
  r->Face.Set(face.Name);
  r->Size1 = kDefaultTextSize;
  r->Size2 = 0;
  r->Style = kDefaultTextStyle;
}

// The string is copied before dst is touched, so a failed allocation returns 30 with dst
// unchanged. The old d->Text is overwritten without a delete, so dst must not own a string yet.
// The face is shared by copying its pointer.
int CloneTextPayload(const CADEntityDataHdr* src, CADEntityDataHdr* dst) {
  auto* d = static_cast<CADEntityData_Text*>(dst);
  const auto* s = static_cast<const CADEntityData_Text*>(src);
  std::u16string* text = nullptr;
  if (s->Text) {
    text = new (std::nothrow) std::u16string();
    if (!text) return 30;
    try {
      *text = *s->Text;
    } catch (const std::bad_alloc&) {
      delete text;
      return 30;
    }
  }
  std::copy(std::begin(s->Pt), std::end(s->Pt), d->Pt);
  d->Face = s->Face;
  d->Size1 = s->Size1;
  d->Size2 = s->Size2;
  d->Style = s->Style;
  d->Text = text;
  return 0;
}

void FreeTextPayload(CADEntityDataHdr* hdr) {
  auto* r = static_cast<CADEntityData_Text*>(hdr);
  delete r->Text;
  // Cleared so that a second call deletes null, which does nothing.
  r->Text = nullptr;
}

// The returned pointer refers to the record's own string and is valid only until that string is
// changed or freed.
const char16_t* TextFontForDrawing(const CADEntityDataHdr* hdr,
                                   GfxDrawTargetText2PFontSettings* font) {
  const auto* r = static_cast<const CADEntityData_Text*>(hdr);
  font->Size = kText2PFontSettingsSize;
  Fondix::DSStructInit(font);
  std::memcpy(
      reinterpret_cast<unsigned char*>(font) + offsetof(GfxDrawTargetText2PFontSettings, Face),
      r->Face.Get(), CAD_TEXT_FACE_LEN * sizeof(char16_t));
  font->Size1 = r->Size1;
  font->Size2 = r->Size2;
  // The mask leaves twelve bits, so the narrowing to 16 bits loses nothing. Style bits above the
  // mask stay in the record and are not passed on.
  font->Bits = static_cast<uint16_t>(r->Style & CAD_TEXT_STYLE_MASK);
  return r->Text ? r->Text->c_str() : u"";
}

int ICADEntityTextImp::GetNumHandles(unsigned* out) {
  if (!out) return 10;
  *out = 2;
  return 0;
}

int ICADEntityTextImp::GetHandleInfo(unsigned index, CADEntityHandleInfo* info) {
  if (!IsHandleInfo(info) || index > 1) return 10;
  if (!Data()) return 2;
  int rc = BeginHandleInfo(index, 2, info, Pt(index), CAD_HANDLE_POINT);
  if (rc != 0) return rc;
  // The two points form an open chain: handle 0 has a neighbour only in slot 2, handle 1 only in
  // slot 1.
  if (index == 0)
    SetHandleNeighbour(info, 2, 1, Pt(1), CAD_HANDLE_POINT);
  else
    SetHandleNeighbour(info, 1, 0, Pt(0), CAD_HANDLE_POINT);
  return 0;
}

int ICADEntityTextImp::HandleMoved(const CADEntityHandleInfo* info) {
  if (!IsHandleInfo(info) || info->Index > 1) return 10;
  return SetPoint(info->Index, &info->Pos);
}

int ICADEntityTextImp::ApplyOffset(const T_POINT2D* a, const T_POINT2D* b, int bySide) {
  if (!a || !b) return 10;
  if (!Data()) return 2;
  int rc = OffsetTwoPoints(Data()->Pt, *a, *b, bySide);
  // The change is sent only when the offset succeeded; otherwise its code goes back to the caller.
  return rc != 0 ? rc : SendChange();
}

int ICADEntityTextImp::GetText(char16_t* dst, unsigned capacity, unsigned* length) {
  if (!dst && !length) return 10;
  if (dst && capacity == 0) return 10;
  if (!Data()) return 2;
  const std::u16string* text = Data()->Text;
  const size_t n = text ? text->size() : 0;
  if (dst) {
    // The check above rules out capacity 0, so the subtraction cannot wrap. "abcdef" with capacity
    // 4 stores "abc" and a zero, while length still reports 6.
    const size_t copied = std::min<size_t>(n, capacity - 1);
    if (copied) std::copy_n(text->data(), copied, dst);
    dst[copied] = 0;
  }
  if (length) *length = static_cast<unsigned>(n);
  return 0;
}

// Null removes the string, and does not mark the text modified if there was none. An empty string
// is stored as a string object, not as null.
int ICADEntityTextImp::SetText(const char16_t* text) {
  if (!Data()) return 2;
  std::u16string*& stored = Data()->Text;
  if (!text) {
    if (!stored) return 0;
    delete stored;
    stored = nullptr;
    SetModified(1);
    return 0;
  }
  delete stored;
  stored = nullptr;
  int rc = 0;
  try {
    stored = new std::u16string(text);
  } catch (const std::bad_alloc&) {
    rc = 30;
  }
  // Also needed when the allocation failed, because the old string is already gone by then.
  SetModified(1);
  return rc;
}

int ICADEntityTextImp::GetFontSettings(CADEntityTextFontSettings* s) {
  if (!IsFontRecord(s)) return 10;
  if (!Data()) return 2;
  TextFontForDrawing(Record(), s);
  return 0;
}

int ICADEntityTextImp::SetFontSettings(const CADEntityTextFontSettings* s) {
  if (!IsFontRecord(s)) return 10;
  if (!Data()) return 2;
  CADEntityData_Text* r = Data();
  // The font record is packed: its face is taken as bytes.
  CADTextFace face;
  std::memcpy(face.Name,
              reinterpret_cast<const unsigned char*>(s) + offsetof(CADEntityTextFontSettings, Face),
              sizeof face.Name);
  r->Face.Set(face.Name);
  r->Size1 = s->Size1;
  r->Size2 = s->Size2;
  // Only the low twelve bits are replaced: a stored 0x5002 with an incoming 0x1234 becomes 0x5234.
  // Fill lies above the mask and is therefore not kept.
  r->Style = (r->Style & ~CAD_TEXT_STYLE_MASK) | (StyleWord(*s) & CAD_TEXT_STYLE_MASK);
  SetModified(1);
  return 0;
}

}  // namespace Dravio
