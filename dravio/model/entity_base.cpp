/*
 * Implements what entity kinds share: identity, attributes, flags, Z, boxes and default grips, all
 * kept in a record that the object points to. Setters change the record and then report through
 * SetModified, SendChange or SendBoxChange, which reach the drawing. The Resolve methods replace
 * by-layer values using LayerOf. Detach cuts the object off from record and drawing, after which
 * calls that need the record answer 2 or an empty value, while KeepApart leaves the record in
 * place and only silences the drawing.
 */
#include "dravio/model/entity_base.h"

#include <cstring>

#include "dravio/model/drawing_imp.h"
#include "dravio/model/geom_ops.h"
#include "platform/fondix/std_ref.h"

namespace Dravio {

namespace {

// Both markers lie above the 24 bits of an RGB value, so no 24-bit colour can equal them.
constexpr uint32_t kRgbByLayer = 0x1000000;
constexpr uint32_t kRgbByBlock = 0x2000000;
constexpr uint16_t kIndexByLayer = 256;
constexpr uint16_t kIndexByBlock = 0;

bool IsIndexColor(const GfxColor& c) {
  return (c.Flags & Pixara::GfxColor::kIndexFlag) != 0;
}
uint16_t ColorIndex(const GfxColor& c) {
  return static_cast<uint16_t>(c.Value & 0xFFFF);
}

// The RGB-form value a colour stands for, by-layer and by-block kept apart.
uint32_t ColorAsRgb(const GfxColor& c) {
  // An RGB-form value passes unchanged, so it may itself be one of the two markers.
  if (!IsIndexColor(c)) return c.Value;
  switch (ColorIndex(c)) {
    case kIndexByLayer:
      return kRgbByLayer;
    case kIndexByBlock:
      return kRgbByBlock;
    default:
      return Pixara::MapACADColorToRGB(ColorIndex(c));
  }
}

// Colours of the same form are compared directly, so two indexes that map to one RGB still differ.
// Mixed forms meet as RGB: index 256 equals the RGB-form value 0x1000000, as both mean by layer.
bool SameColor(const GfxColor& a, const GfxColor& b) {
  if (IsIndexColor(a) && IsIndexColor(b)) return ColorIndex(a) == ColorIndex(b);
  if (!IsIndexColor(a) && !IsIndexColor(b)) return a.Value == b.Value;
  return ColorAsRgb(a) == ColorAsRgb(b);
}

}  // namespace

ICADEntityImp* EntityImpOf(ICADEntity* entity) {
  void* out = nullptr;
  if (!entity || entity->QueryInterface(IID_ICADEntityImp, &out) != Fondix::kQIOk) return nullptr;
  auto* imp = static_cast<ICADEntityImp*>(out);
  // The reference taken by the query is given back at once, so the result is borrowed: it is good
  // only while the caller keeps the entity alive.
  imp->Release();
  return imp;
}

ICADEntityImp::ICADEntityImp(ICADDrawing* drawing, CADEntityDataHdr* record)
    : drawing_(drawing), record_(record) {}

int ICADEntityImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  // The pointer stored is exactly an ICADEntityImp*, which EntityImpOf relies on when it casts
  // back from void*; with virtual bases another base's address could differ.
  if (out && iid == IID_ICADEntityImp) {
    AddRef();
    *out = this;
    return Fondix::kQIOk;
  }
  return IStdDataInterfaceImp::QueryInterface(iid, out);
}

ICADDrawingImp* ICADEntityImp::DrawingImp() const {
  // The cast is done once. The separate flag lets a null result be remembered too.
  if (!drawingImpKnown_) {
    drawingImp_ = dynamic_cast<ICADDrawingImp*>(drawing_);
    drawingImpKnown_ = true;
  }
  return drawingImp_;
}

// The drawing, as owner, reports the change of this entity: it is told the
// entity and record first, so that it needs no cast to find them.
void ICADEntityImp::SetModified(int flag) {
  // Clearing the flag, or having no record or no drawing implementation, takes the plain path.
  ICADDrawingImp* imp = flag && record_ && drawing_ ? DrawingImp() : nullptr;
  if (!imp) {
    IStdDataInterfaceImp::SetModified(flag);
    return;
  }
  // This object must live across the call below, since the drawing looks up the reporting entity
  // while the call runs.
  ICADDrawingImp::CReportingEntity reporting(*imp, this, record_);
  IStdDataInterfaceImp::SetModified(flag);
}

ICADEntityImp::~ICADEntityImp() {
  // The back pointer is cleared only if it still names this object, so that another object now
  // serving the record is not cut off.
  if (record_ && record_->Entity == this) record_->Entity = nullptr;
}

void ICADEntityImp::Detach() {
  if (record_ && record_->Entity == this) record_->Entity = nullptr;
  record_ = nullptr;
  drawing_ = nullptr;
  drawingImp_ = nullptr;
  // Known and null: DrawingImp must not cast again after this.
  drawingImpKnown_ = true;
  SetOwner(nullptr);
}

// The record stays attached, so fields can be read and set without the drawing hearing of it,
// until Rejoin restores the drawing, its implementation and the owner together.
void ICADEntityImp::KeepApart() {
  drawing_ = nullptr;
  KnowDrawingImp(nullptr);
  SetOwner(nullptr);
}

void ICADEntityImp::Rejoin(ICADDrawing* drawing, ICADDrawingImp* imp) {
  drawing_ = drawing;
  KnowDrawingImp(imp);
  SetOwner(drawing);
}

int ICADEntityImp::SendBoxChange() {
  if (!record_) return 2;
  // The box is made invalid before the notice, so whoever asks for it in answer gets a fresh one
  // through GetBBox3D.
  record_->BBox.SetValid(false);
  NotifyBBoxModified();
  return 0;
}

int ICADEntityImp::SendChange() {
  if (!record_) return 2;
  SetModified(1);
  return SendBoxChange();
}

// The result points either into the drawing's layer table or at scratch, so scratch must outlive
// its use. Null means that there is no drawing, record or layer list.
const CADLayerSettings* ICADEntityImp::LayerOf(CADLayerSettings& scratch) const {
  if (!drawing_ || !record_) return nullptr;
  if (ICADDrawingImp* imp = DrawingImp(); imp && imp->LayerTable()) {
    if (const CADLayerSettings* layer = imp->LayerTable()->FindLayer(record_->LayerIndex))
      return layer;
  }
  auto layers = Fondix::StdRef<ICADLayers>::Adopt(drawing_->GetLayers());
  if (!layers) return nullptr;
  // Zeroed first, so that fields the call does not fill read as 0.
  std::memset(&scratch, 0, sizeof scratch);
  scratch.Size = sizeof scratch;
  layers->GetLayer(record_->LayerIndex, &scratch);
  return &scratch;
}

// Identity and application data.

int ICADEntityImp::GetDrawing(ICADDrawing** out) {
  if (!out) return 10;
  *out = drawing_;
  // The caller owns this reference. An entity without a drawing still answers 0, with a null
  // pointer.
  if (drawing_) drawing_->AddRef();
  return 0;
}

int ICADEntityImp::GetEntityData(CADEntityDataHdr** out) {
  if (!out) return 10;
  *out = record_;
  return record_ ? 0 : 2;
}

int ICADEntityImp::GetID(CADEntityRuntimeID_Dummy** out) {
  if (!out) return 10;
  *out = record_ ? record_->ID : nullptr;
  return record_ ? 0 : 2;
}

int ICADEntityImp::GetIntfID(unsigned short* out) {
  if (!out) return 10;
  if (!record_) return 2;
  *out = record_->IntfID;
  return 0;
}

int ICADEntityImp::GetAppID(unsigned* out) {
  return ReadField(&CADEntityDataHdr::AppID, out);
}

// Sets the id silently: no change is reported.
int ICADEntityImp::SetAppID(unsigned id) {
  if (!record_) return 2;
  record_->AppID = id;
  return 0;
}

int ICADEntityImp::GetAppData(unsigned index, void** out) {
  if (!out) return 10;
  *out = nullptr;
  if (!record_) return 2;
  // The record has four slots, 0 to 3.
  if (index > 3) return 10;
  *out = reinterpret_cast<void*>(record_->AppData[index]);
  return 0;
}

int ICADEntityImp::SetAppData(unsigned index, void* value, int notify) {
  if (!record_) return 2;
  if (index > 3) return 10;
  record_->AppData[index] = reinterpret_cast<uintptr_t>(value);
  // The drawing hears of the slot even when notify is 0, which holds back only the modified
  // report.
  if (ICADDrawingImp* imp = DrawingImp()) imp->AppDataChanged(record_, index);
  if (notify) SetModified(1);
  return 0;
}

const char16_t* ICADEntityImp::GetCode() {
  // The pointer belongs to the record's string and ends with the next SetCode that replaces it.
  return record_ && record_->Code ? record_->Code->c_str() : u"";
}

const char16_t* ICADEntityImp::GetRemark() {
  return record_ && record_->Remark ? record_->Remark->c_str() : u"";
}

int ICADEntityImp::SetCode(const char16_t* code) {
  if (!record_) return 2;
  bool empty = !code || !*code;
  // Clearing a code that was never set allocates nothing and reports nothing.
  if (empty && !record_->Code) return 0;
  std::u16string* old = record_->Code;
  // A new string is made instead of changing the old one, so that CodeChanged can see both. The
  // old one is deleted only afterwards, which also lets code point into it, as a result of GetCode
  // does.
  record_->Code = new std::u16string(empty ? u"" : code);
  if (ICADDrawingImp* imp = DrawingImp()) imp->CodeChanged(record_, old);
  delete old;
  SetModified(1);
  return 0;
}

int ICADEntityImp::SetRemark(const char16_t* remark) {
  if (!record_) return 2;
  bool empty = !remark || !*remark;
  if (empty && !record_->Remark) return 0;
  // Once made, the string is kept and reused; clearing the remark leaves it empty instead of
  // deleting it.
  if (!record_->Remark) record_->Remark = new std::u16string;
  record_->Remark->assign(empty ? u"" : remark);
  SetModified(1);
  return 0;
}

// Flags and selection.

int ICADEntityImp::CheckFlag(unsigned mask) {
  if (!record_) return 2;
  // A mask of 0 answers 0, as no bit is missing.
  return (record_->Flags & mask) == mask ? 0 : 1;
}

int ICADEntityImp::ChangeFlag(unsigned mask, int set, int keepSelected) {
  if (!record_) return 2;
  uint32_t before = record_->Flags;
  // Selection goes through Select and Unselect, which involve the drawing, so the bit cannot be
  // changed here.
  mask &= ~CADEF_SELECTED;
  if (set)
    record_->Flags |= mask;
  else
    record_->Flags &= ~mask;
  // Hiding a selected entity also unselects it unless the caller asks to keep the selection.
  if (!keepSelected && (record_->Flags & CADEF_HIDDEN) && (record_->Flags & CADEF_SELECTED))
    Unselect();
  // A Z per point excludes a Z for the whole entity. The rule is applied again on each call, so a
  // mask that tries to clear CADEF_ZALLOWED alone has no lasting effect.
  if (record_->Flags & CADEF_ZPERPOINT)
    record_->Flags &= ~(CADEF_ZALLOWED | CADEF_HASZ);
  else
    record_->Flags |= CADEF_ZALLOWED;
  // Selection and skip marks are not edits of the entity, so a difference in them alone reports
  // nothing.
  uint32_t changed = (before ^ record_->Flags) & ~(CADEF_SELECTED | CADEF_SKIPPED);
  if (changed) {
    // A hidden entity leaves the drawing's box and a shown one enters it.
    if ((changed & CADEF_HIDDEN) && drawing_)
      if (ICADDrawingImp* imp = DrawingImp()) imp->InvalidateBBox();
    SetModified(1);
  }
  return 0;
}

int ICADEntityImp::Select(int exclusive, int force) {
  if (!record_) return 2;
  ICADDrawingImp* imp = DrawingImp();
  // The drawing does the selecting; an entity held apart from it gets 2.
  return imp ? imp->SelectThisEntity(record_, exclusive, force) : 2;
}

int ICADEntityImp::Unselect() {
  if (!record_) return 2;
  ICADDrawingImp* imp = DrawingImp();
  return imp ? imp->UnselectThisEntity(record_) : 2;
}

// Layer and display attributes.

int ICADEntityImp::GetLayerIndex(unsigned* out) {
  return ReadField(&CADEntityDataHdr::LayerIndex, out);
}

int ICADEntityImp::SetLayerIndex(unsigned index) {
  if (!record_) return 2;
  if (record_->LayerIndex == index) return 0;
  record_->LayerIndex = index;
  // The new layer may be off or on: the drawing's box is recomputed.
  if (ICADDrawingImp* imp = DrawingImp()) imp->InvalidateBBox();
  SetModified(1);
  return 0;
}

int ICADEntityImp::GetColor(GfxColor* out) {
  return ReadField(&CADEntityDataHdr::Color, out);
}

int ICADEntityImp::SetColor(const GfxColor* color) {
  if (!color) return 10;
  return WriteField(&CADEntityDataHdr::Color, *color, SameColor);
}

int ICADEntityImp::ResolveColorValue(GfxColor* out) {
  if (!out) return 10;
  if (!record_) return 2;
  const GfxColor& c = record_->Color;
  uint32_t rgb = ColorAsRgb(c);
  // The index is checked as well, so that an ordinary index whose mapped RGB happened to equal the
  // marker would not be taken for by block.
  if (rgb == kRgbByBlock && (!IsIndexColor(c) || ColorIndex(c) == kIndexByBlock)) {
    *out = c;
    Pixara::GfxColor::SetRGB(out, 255);
    return 0;
  }
  if (rgb == kRgbByLayer && (!IsIndexColor(c) || ColorIndex(c) == kIndexByLayer)) {
    CADLayerSettings scratch;
    // Without a layer the answer is a default colour, still with code 0.
    const CADLayerSettings* layer = LayerOf(scratch);
    *out = layer ? layer->Color : GfxColor{};
    return 0;
  }
  *out = c;
  return 0;
}

int ICADEntityImp::GetLineStyle(CADLineStyle* out) {
  if (!out) return 10;
  if (!record_) return 2;
  *out = record_->LineStyle.Get();
  return 0;
}

int ICADEntityImp::SetLineStyle(const CADLineStyle* style) {
  if (!style) return 10;
  if (!record_) return 2;
  // Setting an equal style is no change and reports nothing.
  if (CADLineStyleEqual(record_->LineStyle.Get(), *style)) return 0;
  record_->LineStyle.Set(*style);
  SetModified(1);
  return 0;
}

int ICADEntityImp::ResolveLineStyle(CADLineStyle* out) {
  if (!out) return 10;
  if (!record_) return 2;
  const CADLineStyle& s = record_->LineStyle.Get();
  bool named = (s.Flags & CAD_LNSTYLE_NAMED) != 0;
  // A style is told either by name or by number, so the number is worked out only for an unnamed
  // one and the tests below pick the matching form.
  uint32_t number = named ? 0 : CADLineStyleNumber(s);
  if (named ? CADLineStyleIsNamed(s, u"BYLAYER") : number == CAD_LNSTYLE_NUM_BYLAYER) {
    CADLayerSettings scratch;
    const CADLayerSettings* layer = LayerOf(scratch);
    if (layer)
      *out = layer->LineStyle;
    else
      std::memset(out, 0, sizeof *out);
    return 0;
  }
  // By block resolves to the continuous style, without looking at a block.
  if (named ? CADLineStyleIsNamed(s, u"BYBLOCK") : number == CAD_LNSTYLE_NUM_BYBLOCK) {
    std::memset(out, 0, sizeof *out);
    CADLineStyleSetName(*out, u"CONTINUOUS");
    return 0;
  }
  *out = s;
  return 0;
}

int ICADEntityImp::GetLineStyleSz(int*) {
  // Without a record the answer is 0, which cannot be told from a stored 0.
  return record_ ? record_->LineStyleSz : 0;
}

int ICADEntityImp::SetLineStyleSz(int size) {
  // The record keeps 16 signed bits, so the size should lie between -32768 and 32767.
  return WriteField(&CADEntityDataHdr::LineStyleSz, static_cast<int16_t>(size));
}

int ICADEntityImp::ResolveLineStyleSz(int* out) {
  if (!out) return 10;
  if (!record_) return 2;
  *out = record_->LineStyleSz;
  return 0;
}

int ICADEntityImp::GetLineWidth(int* out) {
  if (!out) return 10;
  if (!record_) return 2;
  *out = record_->LineWidth;
  return 0;
}

int ICADEntityImp::SetLineWidth(int width) {
  return WriteField(&CADEntityDataHdr::LineWidth, static_cast<int16_t>(width));
}

int ICADEntityImp::ResolveLineWidth(int* out) {
  if (!out) return 10;
  if (!record_) return 2;
  // The signed field is compared as unsigned bits: a stored -1 is 65535 here, where sign extension
  // would stop it matching a 16-bit code.
  auto bits = static_cast<uint16_t>(record_->LineWidth);
  if (bits == CAD_WIDTH_BYLAYER) {
    CADLayerSettings scratch;
    const CADLayerSettings* layer = LayerOf(scratch);
    *out = layer ? layer->LineWidth : 0;
  } else if (bits == CAD_WIDTH_ONE) {
    *out = 1;
  } else {
    *out = record_->LineWidth;
  }
  return 0;
}

// The base keeps no symbol id: the three calls answer 2 whether or not there is a record, and
// leave the out value untouched.
int ICADEntityImp::GetPtSymbolID(short*) {
  return 2;
}
int ICADEntityImp::SetPtSymbolID(short) {
  return 2;
}
int ICADEntityImp::ResolvePtSymbolID(short*) {
  return 2;
}

int ICADEntityImp::GetPtSymbolSz(unsigned short*) {
  return record_ ? static_cast<uint16_t>(record_->PtSymbolSz) : 0;
}

int ICADEntityImp::SetPtSymbolSz(unsigned short size) {
  // The size is unsigned outside and signed in the record, and the bits survive both ways: 40000
  // is stored as -25536 and read back as 40000.
  return WriteField(&CADEntityDataHdr::PtSymbolSz, static_cast<int16_t>(size));
}

int ICADEntityImp::ResolvePtSymbolSz(unsigned short* out) {
  if (!out) return 10;
  if (!record_) return 2;
  auto bits = static_cast<uint16_t>(record_->PtSymbolSz);
  // Two stored values are codes, not sizes: one stands for 2000, the other takes the layer's size,
  // or 1000 when there is no layer.
  if (bits == CAD_PTSYMSZ_2000) {
    *out = 2000;
  } else if (bits == CAD_PTSYMSZ_BYLAYER) {
    CADLayerSettings scratch;
    const CADLayerSettings* layer = LayerOf(scratch);
    *out = layer ? layer->PtSymbolSz : 1000;
  } else {
    *out = bits;
  }
  return 0;
}

unsigned short ICADEntityImp::GetLabelDef() {
  return record_ ? record_->LabelDef : 0;
}

int ICADEntityImp::SetLabelDef(unsigned short def) {
  return WriteField(&CADEntityDataHdr::LabelDef, static_cast<uint16_t>(def));
}

unsigned short ICADEntityImp::ResolveLblDef() {
  if (!record_) return 0;
  // A low byte of 1 means by layer, and the layer's whole value then replaces this one: 0x0301 is
  // looked up with its high byte dropped, while 0x0302 is returned as it is.
  if ((record_->LabelDef & 0xFF) != 1) return record_->LabelDef;
  CADLayerSettings scratch;
  const CADLayerSettings* layer = LayerOf(scratch);
  return layer ? layer->LabelDef : 0;
}

// Grip handles.

void SetHandleNeighbour(CADEntityHandleInfo* info, int which, unsigned index, const T_POINT2D& pos,
                        uint32_t kind) {
  // Any value other than 1 fills the second neighbour. The flag set with it tells readers that the
  // fields hold something.
  if (which == 1) {
    info->Flags |= CADHF_NEXT1;
    info->Next1Index = index;
    info->Next1Pos = pos;
    info->Next1Kind = kind;
  } else {
    info->Flags |= CADHF_NEXT2;
    info->Next2Index = index;
    info->Next2Pos = pos;
    info->Next2Kind = kind;
  }
}

int ICADEntityImp::BeginHandleInfo(unsigned index, unsigned count, CADEntityHandleInfo* info,
                                   const T_POINT2D& pos, uint32_t kind) const {
  if (!IsHandleInfo(info) || index >= count) return 10;
  if (!record_) return 2;
  Fondix::DSStructInit(info);
  info->EntityID = record_->ID;
  info->Index = index;
  info->Pos = pos;
  info->Kind = kind;
  info->Z = record_->Z;
  info->Elevation = record_->ZElevation;
  // This assigns the flags, so Z and neighbour bits must be added after this call. Z and the
  // elevation are filled in above but not marked valid; the entity kind decides that.
  info->Flags = CADHF_SET;
  return 0;
}

// By default an entity has no grips, and answering success with 0 lets loops over them simply do
// nothing.
int ICADEntityImp::GetNumHandles(unsigned* out) {
  if (!out) return 10;
  *out = 0;
  return 0;
}

int ICADEntityImp::GetHandleInfo(unsigned, CADEntityHandleInfo* info) {
  if (!IsHandleInfo(info)) return 10;
  Fondix::DSStructInit(info);
  // Even on refusal the structure is left initialised, with no entity named in it.
  info->EntityID = nullptr;
  return 21;
}

int ICADEntityImp::HandleMoved(const CADEntityHandleInfo* info) {
  return IsHandleInfo(info) ? 21 : 10;
}

int ICADEntityImp::ReleaseHandleInfo(CADEntityHandleInfo* info) {
  // BeginHandleInfo takes nothing that needs freeing, so only the structure is checked.
  return IsHandleInfo(info) ? 0 : 10;
}

// Z.

int ICADEntityImp::GetZ(double* out) {
  if (!out) return 10;
  *out = 0.0;
  if (!record_) return 2;
  // All bits of CADEF_DEFAULT must be set; otherwise the stored Z is withheld and the out value
  // stays 0.
  if ((record_->Flags & CADEF_DEFAULT) != CADEF_DEFAULT) return 2;
  *out = record_->Z;
  return 0;
}

int ICADEntityImp::SetZ(double z) {
  if (!record_) return 2;
  // Switches the entity from a Z per point to one Z for the whole. The flags may change even when
  // the value does not, so the modified report is sent either way and the box notice only for a
  // new Z.
  record_->Flags = (record_->Flags & ~CADEF_ZPERPOINT) | CADEF_ZALLOWED | CADEF_HASZ;
  SetModified(1);
  if (z != record_->Z) {
    record_->Z = z;
    SendBoxChange();
  }
  return 0;
}

int ICADEntityImp::SetNoZ() {
  if (!record_) return 2;
  // An entity with a Z per point refuses with 2, while one already without Z answers 0 and reports
  // nothing.
  if (!(record_->Flags & CADEF_ZALLOWED)) return 2;
  if (!(record_->Flags & CADEF_HASZ)) return 0;
  // Only the flag goes; the number stays in the record.
  record_->Flags &= ~CADEF_HASZ;
  return SendChange();
}

int ICADEntityImp::HasZ() {
  if (!record_) return 2;
  if (!(record_->Flags & CADEF_ZALLOWED)) return 2;
  return (record_->Flags & CADEF_HASZ) ? 0 : 1;
}

int ICADEntityImp::GetZElevation(double* out) {
  return ReadField(&CADEntityDataHdr::ZElevation, out);
}

int ICADEntityImp::SetZElevation(double elevation) {
  if (!record_) return 2;
  if (record_->ZElevation == elevation) return 0;
  record_->ZElevation = elevation;
  return SendChange();
}

int ICADEntityImp::GetPointZ(unsigned index, double* out) {
  if (!out || index >= GetPtCount()) return 10;
  // The base has one Z for the whole entity, so the index is merely checked and every valid point
  // gives the same answer.
  return GetZ(out);
}

int ICADEntityImp::SetPointZ(unsigned index, double z) {
  if (index >= GetPtCount()) return 10;
  if (!record_) return 2;
  if (!(record_->Flags & CADEF_ZALLOWED)) return 2;
  record_->Flags |= CADEF_HASZ;
  // Setting the Z of one point therefore sets it for all of them.
  record_->Z = z;
  return SendChange();
}

int ICADEntityImp::SetPointNoZ(unsigned index) {
  if (index >= GetPtCount()) return 10;
  if (!record_) return 2;
  if (!(record_->Flags & CADEF_ZALLOWED)) return 2;
  record_->Flags &= ~CADEF_HASZ;
  return SendChange();
}

int ICADEntityImp::PointHasZ(unsigned index) {
  if (index >= GetPtCount()) return 10;
  return HasZ();
}

// Boxes and display.

int ICADEntityImp::GetBBox3D(T_POINT3D* min, T_POINT3D* max) {
  if (!min && !max) return 10;
  if (!record_) return 2;
  // The box is computed on demand: SendBoxChange only marks it invalid, and the entity kind's
  // CalcBBox fills it again here.
  if (!record_->BBox.IsValid()) CalcBBox();
  if (min) *min = record_->BBox.Min();
  if (max) *max = record_->BBox.Max();
  return 0;
}

int ICADEntityImp::GetBBox2D(T_POINT2D* min, T_POINT2D* max) {
  if (!min && !max) return 10;
  T_POINT3D lo{}, hi{};
  // Both corners are fetched even if one is wanted, since GetBBox3D works on the whole box anyway.
  int rc = GetBBox3D(&lo, &hi);
  if (rc != 0) return rc;
  if (min) *min = {lo.x, lo.y};
  if (max) *max = {hi.x, hi.y};
  return 0;
}

int ICADEntityImp::NotifyBBoxModified() {
  if (!record_) return 2;
  // A hidden entity is outside the drawing's box, so its changes need no notice.
  if (record_->Flags & CADEF_HIDDEN) return 0;
  return drawing_ ? drawing_->EntityBBoxChanged(this) : 0;
}

int ICADEntityImp::GetBBox2DPix(T_IRECT2D* out) {
  return ReadField(&CADEntityDataHdr::BBox2DPix, out);
}

int ICADEntityImp::SetBBox2DPix(const T_IRECT2D* box) {
  if (!box) return 10;
  if (!record_) return 2;
  // The pixel box is stored without any report, as it describes the display and not the entity.
  record_->BBox2DPix = *box;
  return 0;
}

int ICADEntityImp::DisplayTo(ICADDrawTarget* target) {
  if (!record_ || !drawing_) return 2;
  return drawing_->DisplayEntityTo(this, target);
}

int ICADEntityImp::GetPointVtxLink(unsigned, void** out) {
  // The out value is cleared although the call is refused, so a caller that ignores the code does
  // not read a stale pointer.
  if (out) *out = nullptr;
  return 21;
}

int ICADEntityImp::CalcValue(unsigned, double* out) {
  if (out) *out = 0.0;
  return 21;
}

int ICADEntityImp::DoMirrorPt(const T_POINT2D* a, const T_POINT2D* b, T_POINT2D* p) {
  return MirrorPtAcrossLine(a, b, p);
}

}  // namespace Dravio
