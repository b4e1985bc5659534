/*
 * Keeps the property records of the open image windows, mirrors the current one in the main
 * window's controls and hands single properties to vectors and entities. Lookups go through
 * Resolve, where a null window stands for the current one, or through Find where the window must
 * be named. Setters store a copy in a slot and, when asked to refresh, run RefreshPropCombos,
 * which pushes the active slot of the current window to the controls. The Apply methods read a
 * given record or that same active slot, and translate it separately for the two kinds of target,
 * whose encodings differ.
 */
#include "velumo/imagewin/data_linker.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "velumo/foundation/colors.h"
#include "velumolib/project/images.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/vector.h"

namespace velumo {

namespace {

// Stops at the NUL or at the capacity, so a name that fills its field with no terminator is read
// correctly.
QString FieldText(const char16_t* field, std::size_t capacity) {
  std::size_t n = 0;
  while (n < capacity && field[n] != u'\0') ++n;
  return QString::fromUtf16(field, static_cast<qsizetype>(n));
}

}  // namespace

// A function-local static is built on the first call, so use during start-up does not depend on
// the order in which globals are initialised.
TMainFormDataLinker& MainFormDataLinker() {
  static TMainFormDataLinker linker;
  return linker;
}

bool ColorIsByLayer(const Pixara::GfxColor& c) {
  return (c.IsIndex() && c.Index() == Pixara::GfxColor::kByLayer) ||
         c.Value == Pixara::GfxColor::kRGBByLayer;
}

bool ColorIsByBlock(const Pixara::GfxColor& c) {
  return (c.IsIndex() && c.Index() == Pixara::GfxColor::kByBlock) ||
         c.Value == Pixara::GfxColor::kRGBByBlock;
}

bool ColorIsUndefined(const Pixara::GfxColor& c) {
  return (c.IsIndex() && c.Index() == Pixara::GfxColor::kMixed) || c.Value == kRGBUndefined;
}

void SetDefaultTextProps(ObjPropsRecord& record, Lintra::LStrHandleW& text) {
  record.FontMode = kFontOne;
  record.Font.Size = sizeof(record.Font);
  // Six units are the five letters and the terminating NUL.
  std::char_traits<char16_t>::copy(record.Font.Face, u"Arial", 6);
  record.Font.Height = 12;
  record.TextMode = kTextOne;
  // The handle is the caller's: it is allocated here only while empty, so a second call with the
  // same handle reuses the text.
  if (!text) text = Lintra::LStrAllocW();
  record.Text = text;
}

// The order matters: slot 0 is stored before the size is written, so only slot 1 receives it from
// here. The caller's record keeps the change. The window must have been added first, since
// SetSlotProps stores nothing for an unknown one.
void SetNewWindowSlots(TMainFormDataLinker& linker, const void* window, ObjPropsRecord& record) {
  linker.SetSlotProps(window, 0, record);
  record.SelInfos.Size = sizeof(record.SelInfos);
  linker.SetSlotProps(window, 1, record);
}

void PropName_Set(Dravio::CADLineStyle& field, std::u16string_view text) {
  field.Flags |= Dravio::CAD_LNSTYLE_NAMED;
  Dravio::CADLineStyleSetName(field, text);
}

// The special values must be tested before the plain index, because they can be index colours too.
// Items 0 and 1 are by layer and by block, so palette index 7 becomes item 8.
int ColorComboItem(const Pixara::GfxColor& c) {
  if (ColorIsByLayer(c)) return 0;
  if (ColorIsByBlock(c)) return 1;
  if (ColorIsUndefined(c)) return -1;
  if (c.IsIndex()) return c.Index() + 1;
  // An RGB colour shows as the nearest palette entry.
  return RGBToColorIndex(c.Value).Index() + 1;
}

// Named styles follow the two special items in the order of the table and are matched without
// regard to case: "dashed" is at position 1 and gives item 3. An unknown name or mode gives -1,
// which shows nothing.
int LineStyleComboItem(std::uint32_t mode, std::u16string_view name) {
  static constexpr std::array<const char16_t*, 5> kNames{u"CONTINUOUS", u"DASHED", u"DOTTED",
                                                         u"DASH-DOT", u"DASH-DOT-DOT"};
  if (mode == kLnStyleByLayer) return 0;
  if (mode == kLnStyleByBlock) return 1;
  if (mode != kLnStyleNamed) return -1;
  const QString text = QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size()));
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (text.compare(QString::fromUtf16(kNames[i]), Qt::CaseInsensitive) == 0)
      return static_cast<int>(i) + 2;
  return -1;
}

// With the 1 pt entry at item 2, a width of 3 points is item 4. A width of 0 points shares item 2
// with 1 point, and so does any width given as a value, whatever its size.
int LineWidthComboItem(std::uint32_t mode, std::int32_t width) {
  switch (mode) {
    case kLnWidthByLayer:
      return 0;
    case kLnWidthByBlock:
      return 1;
    case kLnWidthValue:
      return 2;
    case kLnWidthPoints:
      return width == 0 ? 2 : width + 1;
    default:
      return -1;
  }
}

// The result points into the vector: adding or removing a window may invalidate it, so it must not
// be kept across such calls.
TMainFormDataLinker::WindowRecord* TMainFormDataLinker::Find(const void* window) {
  auto it = std::find_if(records_.begin(), records_.end(),
                         [window](const WindowRecord& r) { return r.Key == window; });
  return it == records_.end() ? nullptr : &*it;
}

const TMainFormDataLinker::WindowRecord* TMainFormDataLinker::Find(const void* window) const {
  return const_cast<TMainFormDataLinker*>(this)->Find(window);
}

// With no current window this looks for a null key, which AddWindow never stores, so the answer is
// null.
TMainFormDataLinker::WindowRecord* TMainFormDataLinker::Resolve(const void* window) {
  return Find(window ? window : current_);
}

const TMainFormDataLinker::WindowRecord* TMainFormDataLinker::Resolve(const void* window) const {
  return const_cast<TMainFormDataLinker*>(this)->Resolve(window);
}

bool TMainFormDataLinker::AddWindow(const void* window) {
  if (!window) return false;
  // The record is replaced in place: both slots are emptied and slot 0 becomes active again.
  if (WindowRecord* r = Find(window)) {
    *r = WindowRecord{window};
    return true;
  }
  records_.push_back(WindowRecord{window});
  return true;
}

bool TMainFormDataLinker::RemoveWindow(const void* window) {
  if (!window || !Find(window)) return false;
  // The current window is cleared before the refresh, so the controls are reset instead of showing
  // the record about to be erased.
  if (current_ == window) {
    current_ = nullptr;
    RefreshPropCombos();
  }
  std::erase_if(records_, [window](const WindowRecord& r) { return r.Key == window; });
  return true;
}

// An unknown or null window does not keep the previous choice: afterwards there is no current
// window, and the call returns false.
bool TMainFormDataLinker::SetCurrentWindow(const void* window, bool refresh) {
  const bool found = window && Find(window);
  current_ = found ? window : nullptr;
  if (refresh) RefreshPropCombos();
  return found;
}

// The slot is checked before it is used as an index. On failure `out` is overwritten with an empty
// record, so a caller never goes on with old contents.
bool TMainFormDataLinker::GetWindowProps(const void* window, unsigned slot,
                                         ObjPropsRecord* out) const {
  const WindowRecord* r = slot <= 1 ? Resolve(window) : nullptr;
  if (out) *out = r ? r->Slots[slot] : ObjPropsRecord{};
  return r != nullptr;
}

bool TMainFormDataLinker::GetCurrentProps(const void* window, int* activeSlot,
                                          ObjPropsRecord* record, const void** key) {
  const WindowRecord* r = Resolve(window);
  // -1 tells a missing record apart from the valid slots 0 and 1.
  if (activeSlot) *activeSlot = r ? static_cast<int>(r->ActiveSlot) : -1;
  if (record) *record = r ? r->Slots[r->ActiveSlot] : ObjPropsRecord{};
  if (key) *key = r ? r->Key : nullptr;
  return r != nullptr;
}

bool TMainFormDataLinker::GetSlotProps(const void* window, unsigned slot, const void** key,
                                       ObjPropsRecord* out) const {
  const WindowRecord* r = slot <= 1 ? Resolve(window) : nullptr;
  if (out) *out = r ? r->Slots[slot] : ObjPropsRecord{};
  if (key) *key = r ? r->Key : nullptr;
  return r != nullptr;
}

// Unlike SetSlotPropsEx, this neither falls back to the current window nor refreshes the controls;
// a caller that changes the visible slot must refresh itself.
bool TMainFormDataLinker::SetSlotProps(const void* window, unsigned slot,
                                       const ObjPropsRecord& record) {
  WindowRecord* r = window && slot <= 1 ? Find(window) : nullptr;
  if (!r) return false;
  r->Slots[slot] = record;
  return true;
}

bool TMainFormDataLinker::SetCurrentProps(const void* window, const ObjPropsRecord& record,
                                          bool refresh) {
  WindowRecord* r = Resolve(window);
  if (!r) return false;
  r->Slots[r->ActiveSlot] = record;
  // The refresh shows the current window, even when the record just stored belongs to another one.
  if (refresh) RefreshPropCombos();
  return true;
}

bool TMainFormDataLinker::SetSlotPropsEx(const void* window, unsigned slot,
                                         const ObjPropsRecord& record, bool refresh) {
  WindowRecord* r = slot <= 1 ? Resolve(window) : nullptr;
  if (!r) return false;
  r->Slots[slot] = record;
  if (refresh) RefreshPropCombos();
  return true;
}

bool TMainFormDataLinker::SetActiveSlot(const void* window, unsigned slot, bool refresh) {
  WindowRecord* r = slot <= 1 ? Resolve(window) : nullptr;
  if (!r) return false;
  r->ActiveSlot = slot;
  if (refresh) RefreshPropCombos();
  return true;
}

// A control is touched only if its bit is set in ValidMask; the others keep what they showed
// before. The caller has already checked that controls_ is set.
void TMainFormDataLinker::ShowProperties(const ObjPropsRecord& r) {
  IPropControls& c = *controls_;
  if (r.ValidMask & kPropColor) c.SetColorItem(ColorComboItem(r.Color));
  if (r.ValidMask & kPropLineStyle)
    c.SetLineStyleItem(LineStyleComboItem(
        r.LnStyleMode,
        std::u16string_view(r.LnStyleName, std::char_traits<char16_t>::length(r.LnStyleName))));
  if (r.ValidMask & kPropLineWidth)
    c.SetLineWidthItem(LineWidthComboItem(r.LnWidthMode, r.LnWidth));
  if (r.ValidMask & kPropLayer) {
    // The count goes first because it rebuilds the layer items; an item selected earlier would be
    // lost.
    if (r.Layers) {
      std::uint32_t count = 0;
      r.Layers->GetCount(&count);
      c.SetLayerCount(static_cast<int>(count));
    }
    if (r.LayerMode == kLayerOne)
      c.SetLayerItem(r.LayerIndex);
    else if (r.LayerMode == kLayerMixed)
      c.SetLayerItem(-1);
  }
  if (r.ValidMask & kPropFont) {
    if (r.FontMode == kFontOne)
      c.SelectFont(FieldText(r.Font.Face, std::size(r.Font.Face)), QString::number(r.Font.Height));
    else if (r.FontMode == kFontMixed)
      c.ClearFont();
  }
  if (r.ValidMask & kPropText) {
    // One text with a null handle falls through to the next branch and shows as empty, like a
    // mixed one.
    if (r.TextMode == kTextOne && r.Text)
      c.SetText(QString::fromUtf16(Lintra::LStrCstrW(r.Text), Lintra::LStrLengthW(r.Text)));
    else if (r.TextMode == kTextMixed || r.TextMode == kTextOne)
      c.SetText(QString());
  }
}

// RctfdImage takes precedence over SrcImage for the points, and it alone supplies measures: 4
// known and 3 computed give 7 rows. With neither image every grid is hidden, even if the record
// has a drawing.
void TMainFormDataLinker::ShowGrids(const ObjPropsRecord& r) {
  IPropControls& c = *controls_;
  if (!r.SrcImage && !r.RctfdImage) {
    for (TPropGrid g : {TPropGrid::Points, TPropGrid::Measures, TPropGrid::Vectors})
      c.ShowGrid(g, 0);
    return;
  }
  std::uint32_t points = 0;
  if (r.RctfdImage)
    r.RctfdImage->GetGCPointCount(&points);
  else
    r.SrcImage->GetGCPointCount(&points);
  c.ShowGrid(TPropGrid::Points, static_cast<int>(points));
  std::uint32_t known = 0, computed = 0;
  if (r.RctfdImage) {
    r.RctfdImage->GetKnownMeasureCount(&known);
    r.RctfdImage->GetComputedMeasureCount(&computed);
  }
  c.ShowGrid(TPropGrid::Measures, static_cast<int>(known + computed));
  c.ShowGrid(TPropGrid::Vectors, r.Drawing ? static_cast<int>(r.Drawing->GetEntityCount()) : 0);
}

void TMainFormDataLinker::RefreshPropCombos() {
  if (!controls_) return;
  const WindowRecord* w = Resolve(nullptr);
  // With no current record only the counts and the grids are cleared; the property combos keep
  // their items.
  if (!w) {
    controls_->ShowMoreInfos(false, 0, 0, 0);
    for (TPropGrid g : {TPropGrid::Points, TPropGrid::Measures, TPropGrid::Vectors})
      controls_->ShowGrid(g, 0);
    return;
  }
  const ObjPropsRecord& r = w->Slots[w->ActiveSlot];
  // Locked while the controls are filled, so that showing a property is not taken for a user's
  // choice and issued as a command. Every path from here on must reach the unlock.
  controls_->LockCommands();
  ShowProperties(r);
  const bool image = r.SrcImage || r.RctfdImage;
  // The counts belong to the selection, so they need slot 1 active, an image and at least one
  // common item.
  if (w->ActiveSlot == 1 && image && r.Summary.CommonCount != 0)
    controls_->ShowMoreInfos(true, static_cast<int>(r.SelInfos.Count),
                             static_cast<int>(r.Summary.PresentCount),
                             static_cast<int>(r.Summary.CommonCount));
  else
    controls_->ShowMoreInfos(false, 0, 0, 0);
  ShowGrids(r);
  controls_->UnlockCommands();
}

// May return null, and otherwise a pointer into records_ or the caller's own record; the Apply
// methods use it at once and do not store it.
const ObjPropsRecord* TMainFormDataLinker::ApplySource(const ObjPropsRecord* record) const {
  if (record) return record;
  const WindowRecord* w = Resolve(nullptr);
  return w ? &w->Slots[w->ActiveSlot] : nullptr;
}

void TMainFormDataLinker::ApplyCurrentColor(const ObjPropsRecord* record,
                                            VelumoLib::IVelumoVector* vector,
                                            Dravio::ICADEntity* entity) const {
  const ObjPropsRecord* r = ApplySource(record);
  // A colour that differs across the selection is no colour to give.
  if (!r || !(r->ValidMask & kPropColor) || ColorIsUndefined(r->Color)) return;
  if (vector) {
    // The vector takes one plain number, so by layer and by block are mapped to its own constants
    // first; only a true palette index may reach ColorIndexToRGB. The entity takes the colour
    // structure unchanged.
    std::uint32_t value = r->Color.Value;
    if (ColorIsByLayer(r->Color))
      value = VelumoLib::kVectorColorByLayer;
    else if (ColorIsByBlock(r->Color))
      value = VelumoLib::kVectorColorByBlock;
    else if (r->Color.IsIndex())
      value = ColorIndexToRGB(r->Color.Index());
    vector->SetColor(value);
  }
  if (entity) entity->SetColor(&r->Color);
}

void TMainFormDataLinker::ApplyCurrentLineStyle(const ObjPropsRecord* record,
                                                VelumoLib::IVelumoVector* vector,
                                                Dravio::ICADEntity* entity) const {
  const ObjPropsRecord* r = ApplySource(record);
  if (!r || !(r->ValidMask & kPropLineStyle)) return;
  std::u16string_view name;
  switch (r->LnStyleMode) {
    case kLnStyleByLayer:
      name = u"BYLAYER";
      break;
    case kLnStyleByBlock:
      name = u"BYBLOCK";
      break;
    case kLnStyleNamed:
      name =
          std::u16string_view(r->LnStyleName, std::char_traits<char16_t>::length(r->LnStyleName));
      break;
    // A mode that is none of the three, such as a mixed selection, leaves both targets as they
    // are.
    default:
      return;
  }
  // The view need not end with a NUL, so a terminated copy is made; the temporary lives until the
  // call has returned.
  if (vector) vector->SetLineStyleName(std::u16string(name).c_str());
  if (entity) {
    Dravio::CADLineStyle style{};
    PropName_Set(style, name);
    entity->SetLineStyle(&style);
  }
}

// Both targets encode points as negative widths and values as positive ones: 3 points become -3, a
// value of 25 stays 25. The entity gets the low 16 bits read as a signed number, so 0x10005
// reaches it as 5, while the vector gets the full width.
void TMainFormDataLinker::ApplyCurrentLineWidth(const ObjPropsRecord* record,
                                                VelumoLib::IVelumoVector* vector,
                                                Dravio::ICADEntity* entity) const {
  const ObjPropsRecord* r = ApplySource(record);
  if (!r || !(r->ValidMask & kPropLineWidth)) return;
  const auto low = static_cast<std::int16_t>(r->LnWidth & 0xFFFF);
  std::int32_t vectorWidth = 0;
  int entityWidth = 0;
  switch (r->LnWidthMode) {
    case kLnWidthByLayer:
      vectorWidth = VelumoLib::kVectorWidthByLayer;
      entityWidth = -32768;
      break;
    case kLnWidthByBlock:
      vectorWidth = VelumoLib::kVectorWidthByBlock;
      entityWidth = -32767;
      break;
    case kLnWidthValue:
      vectorWidth = r->LnWidth;
      entityWidth = low;
      break;
    case kLnWidthPoints:
      vectorWidth = -r->LnWidth;
      entityWidth = -low;
      break;
    default:
      return;
  }
  if (vector) vector->SetLineWidth(vectorWidth);
  if (entity) entity->SetLineWidth(entityWidth);
}

void TMainFormDataLinker::ApplyCurrentLayer(const ObjPropsRecord* record,
                                            VelumoLib::IVelumoVector* vector,
                                            Dravio::ICADEntity* entity) const {
  const ObjPropsRecord* r = ApplySource(record);
  // A mixed layer is not applied, so each object of a selection keeps its own.
  if (!r || !(r->ValidMask & kPropLayer) || r->LayerMode != kLayerOne) return;
  if (vector) vector->SetLayerIndex(static_cast<std::uint32_t>(r->LayerIndex));
  if (entity) entity->SetLayerIndex(static_cast<unsigned>(r->LayerIndex));
}

}  // namespace velumo
