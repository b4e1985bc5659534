#pragma once
// The current-properties linker: for every open image window two property
// records (slot 0 for new entities, slot 1 for the selection), which slot
// is active and which window is current; it shows the current record in
// the main window's property controls and data grids, and applies a
// record's properties to vectors and entities. It calls nothing in the
// windows; the main window's controls are reached through IPropControls.
#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dravio/model/entity_data.h"
#include "velumo/imagewin/obj_props.h"

namespace Dravio {
class ICADEntity;
}
namespace VelumoLib {
class IVelumoVector;
}

namespace velumo {

enum class TPropGrid { Points, Measures, Vectors };

// The main window's property controls and data grids. Item -1 shows
// nothing.
class IPropControls {
 public:
  virtual ~IPropControls() = default;
  // While locked, setting a control issues no command.
  virtual void LockCommands() = 0;
  virtual void UnlockCommands() = 0;
  virtual void SetColorItem(int item) = 0;
  virtual void SetLineStyleItem(int item) = 0;
  // Items: by layer, by block, then 1 pt, 2 pt and so on.
  virtual void SetLineWidthItem(int item) = 0;
  // Rebuilds the layer items as "0" to count - 1.
  virtual void SetLayerCount(int count) = 0;
  virtual void SetLayerItem(int item) = 0;
  // Selects the items whose texts equal these (-1 for a text not listed).
  virtual void SelectFont(const QString& face, const QString& size) = 0;
  virtual void ClearFont() = 0;
  virtual void SetText(const QString& text) = 0;
  // The selection's counts under the controls; hidden when show is false.
  virtual void ShowMoreInfos(bool show, int selected, int present, int common) = 0;
  // Shows the grid with rows data rows and a header row, repainted;
  // 0 rows hides it.
  virtual void ShowGrid(TPropGrid grid, int rows) = 0;
};

// What the main window asks of the linker.
class IDataLinker {
 public:
  virtual ~IDataLinker() = default;
  virtual void SetPropControls(IPropControls* controls) = 0;
  virtual bool GetCurrentProps(const void* window, int* activeSlot, ObjPropsRecord* record,
                               const void** key) = 0;
  virtual bool SetCurrentProps(const void* window, const ObjPropsRecord& record, bool refresh) = 0;
  virtual void RefreshPropCombos() = 0;
};

class TMainFormDataLinker : public IDataLinker {
 public:
  TMainFormDataLinker() = default;
  ~TMainFormDataLinker() override = default;

  void SetPropControls(IPropControls* controls) override { controls_ = controls; }

  // A window already present gets its record back zeroed: a second record
  // would keep borrowed pointers that no lookup reaches.
  bool AddWindow(const void* window);
  // Removes every record of the window; when it was current there is none
  // and the controls are refreshed.
  bool RemoveWindow(const void* window);
  bool SetCurrentWindow(const void* window, bool refresh);
  bool HasWindow(const void* window) const { return Find(window) != nullptr; }
  const void* CurrentWindow() const { return current_; }

  // A null window means the current one; false when it has no record.
  bool GetWindowProps(const void* window, unsigned slot, ObjPropsRecord* out) const;
  bool GetCurrentProps(const void* window, int* activeSlot, ObjPropsRecord* record,
                       const void** key) override;
  bool GetSlotProps(const void* window, unsigned slot, const void** key, ObjPropsRecord* out) const;
  // The window is required.
  bool SetSlotProps(const void* window, unsigned slot, const ObjPropsRecord& record);
  bool SetCurrentProps(const void* window, const ObjPropsRecord& record, bool refresh) override;
  bool SetSlotPropsEx(const void* window, unsigned slot, const ObjPropsRecord& record,
                      bool refresh);
  bool SetActiveSlot(const void* window, unsigned slot, bool refresh);

  void RefreshPropCombos() override;

  // One property of the record (null: the current window's active record;
  // nothing without a current window) to the vector, the entity, or both.
  // No undo is written here.
  void ApplyCurrentColor(const ObjPropsRecord* record, VelumoLib::IVelumoVector* vector,
                         Dravio::ICADEntity* entity) const;
  void ApplyCurrentLineStyle(const ObjPropsRecord* record, VelumoLib::IVelumoVector* vector,
                             Dravio::ICADEntity* entity) const;
  void ApplyCurrentLineWidth(const ObjPropsRecord* record, VelumoLib::IVelumoVector* vector,
                             Dravio::ICADEntity* entity) const;
  void ApplyCurrentLayer(const ObjPropsRecord* record, VelumoLib::IVelumoVector* vector,
                         Dravio::ICADEntity* entity) const;

 private:
  struct WindowRecord {
    const void* Key = nullptr;
    unsigned ActiveSlot = 0;
    ObjPropsRecord Slots[2]{};
  };
  WindowRecord* Find(const void* window);
  const WindowRecord* Find(const void* window) const;
  // The window's record, or the current one for a null window.
  WindowRecord* Resolve(const void* window);
  const WindowRecord* Resolve(const void* window) const;
  // The record to apply: the one given, else the current active one.
  const ObjPropsRecord* ApplySource(const ObjPropsRecord* record) const;
  void ShowProperties(const ObjPropsRecord& r);
  void ShowGrids(const ObjPropsRecord& r);

  std::vector<WindowRecord> records_;
  const void* current_ = nullptr;
  IPropControls* controls_ = nullptr;
};

// The program's one linker.
TMainFormDataLinker& MainFormDataLinker();

// Colour tests of the property records: an index colour with index 256, 0
// or 0xFFFF, or the RGB value 0x1000000, 0x2000000 or 0xF000000 whatever
// the index flag says.
bool ColorIsByLayer(const Pixara::GfxColor& c);
bool ColorIsByBlock(const Pixara::GfxColor& c);
bool ColorIsUndefined(const Pixara::GfxColor& c);

// The text properties of a window's first records: one font (Arial, 12
// points) and one text, the window's handle, made on the first call.
void SetDefaultTextProps(ObjPropsRecord& record, Lintra::LStrHandleW& text);
// Both records of a new window in the linker: slot 0 as given, slot 1 the
// same with its selection information sized.
void SetNewWindowSlots(TMainFormDataLinker& linker, const void* window, ObjPropsRecord& record);

// Marks a name field as named and stores the text, cut at its width.
void PropName_Set(Dravio::CADLineStyle& field, std::u16string_view text);

// Item of the colour, line-style and line-width combos for a record.
int ColorComboItem(const Pixara::GfxColor& c);
int LineStyleComboItem(std::uint32_t mode, std::u16string_view name);
int LineWidthComboItem(std::uint32_t mode, std::int32_t width);

}  // namespace velumo
