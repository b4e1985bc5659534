/*
 * Defines the fixed-size layer record, the interface to the layer table and its implementation.
 * Records are copied in and out through the interface, and callers address them by index.
 * FindLayer is the exception, giving direct read access to a stored record. The table also
 * remembers a current layer and keeps a pointer to its drawing, which it calls when a deletion
 * shifts indices.
 */
#pragma once
// The layer table of a drawing: layer records addressed by index.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dravio/model/entity_data.h"
#include "platform/fondix/std_interface.h"

namespace Dravio {

class ICADDrawing;

// Layer status bits.
inline constexpr uint32_t CAD_LAYER_ON = 0x1;
inline constexpr uint32_t CAD_LAYER_NOSEL1 = 0x2;
inline constexpr uint32_t CAD_LAYER_NOSEL2 = 0x4;
inline constexpr uint32_t CAD_LAYER_ONSCREEN = 0x8;
// Works out as 0x1 | 0x8 = 0x9, with both NOSEL bits clear.
inline constexpr uint32_t CAD_LAYER_STATUS_DEFAULT = CAD_LAYER_ON | CAD_LAYER_ONSCREEN;
// Stands for "no layer" both as the current index and as the result of a failed name search; it is
// not a valid position.
inline constexpr unsigned CAD_NO_LAYER = 0xFFFFFFFFu;

inline constexpr size_t CAD_LAYER_NAME_LEN = 256;

#pragma pack(push, 1)
// Self-sized layer record; fields keep the 4-byte alignment of the
// original layout.
struct CADLayerSettings {
  // Must equal sizeof(CADLayerSettings), 1068, before the record is passed to AddLayer, GetLayer
  // or SetLayer.
  uint32_t Size;
  char16_t Name[CAD_LAYER_NAME_LEN];
  uint32_t Status;
  GfxColor Color;
  CADLineStyle LineStyle;
  uint16_t LineStyleSz;
  // Fills bytes 1046 and 1047, so that LineStyleScale starts at 1048 even though packing adds no
  // padding.
  uint16_t Reserved1;
  double LineStyleScale;
  int16_t LineWidth;
  uint16_t PtSymbolID;
  uint16_t PtSymbolSz;
  uint16_t PtLabelDef;
  uint16_t LabelDef;
  uint16_t Reserved2;
};
#pragma pack(pop)
// Packing matters for the total: where a double aligns to 8 bytes, the unpacked record would be
// padded from 1068 to 1072. These checks stop the build if a field moves.
static_assert(sizeof(CADLayerSettings) == 1068);
static_assert(offsetof(CADLayerSettings, Name) == 4 && offsetof(CADLayerSettings, Status) == 516);
static_assert(offsetof(CADLayerSettings, Color) == 520 &&
              offsetof(CADLayerSettings, LineStyle) == 528);
static_assert(offsetof(CADLayerSettings, LineStyleSz) == 1044 &&
              offsetof(CADLayerSettings, LineStyleScale) == 1048);
static_assert(offsetof(CADLayerSettings, LineWidth) == 1056 &&
              offsetof(CADLayerSettings, LabelDef) == 1064);

// One static default record, rewritten at every call; copy it before
// changing it.
CADLayerSettings* CADGetStdLayerSettings();

// Calls that can fail answer 0 on success and a nonzero code otherwise. An index stays valid only
// until a layer at or below it is deleted or the table is cleared.
class ICADLayers : public virtual Fondix::IStdDataInterface {
 public:
  virtual int Clear() = 0;
  virtual unsigned GetCount() = 0;
  virtual int AddLayer(const CADLayerSettings* rec, unsigned* index) = 0;
  virtual int GetLayer(unsigned index, CADLayerSettings* rec) = 0;
  virtual int SetLayer(unsigned index, const CADLayerSettings* rec) = 0;
  virtual int DeleteLayer(unsigned index) = 0;
  virtual int LayerIndexByName(const char16_t* name, unsigned* index) = 0;
  virtual int FastGetLayerStatus(unsigned index, unsigned* status) = 0;
  virtual unsigned GetCurrentLayerIndex() = 0;
  virtual int SetCurrentLayerIndex(unsigned index) = 0;
};

class ICADLayersImp : public virtual ICADLayers, public virtual Fondix::IStdDataInterfaceImp {
 public:
  explicit ICADLayersImp(ICADDrawing* drawing);

  IStdInterface* CastToTopInterface() override { return static_cast<ICADLayers*>(this); }

  int Clear() override;
  unsigned GetCount() override { return static_cast<unsigned>(layers_.size()); }
  int AddLayer(const CADLayerSettings* rec, unsigned* index) override;
  int GetLayer(unsigned index, CADLayerSettings* rec) override;
  int SetLayer(unsigned index, const CADLayerSettings* rec) override;
  int DeleteLayer(unsigned index) override;
  int LayerIndexByName(const char16_t* name, unsigned* index) override;
  int FastGetLayerStatus(unsigned index, unsigned* status) override;
  unsigned GetCurrentLayerIndex() override { return current_; }
  int SetCurrentLayerIndex(unsigned index) override;

  // The stored record without a copy; null for a layer that does not exist.
  const CADLayerSettings* FindLayer(unsigned index) const {
    // The pointer leads into the vector, so adding, deleting or clearing layers can invalidate it.
    // Use it at once and do not keep it.
    return index < layers_.size() ? &layers_[index] : nullptr;
  }

 private:
  ICADDrawing* drawing_;  // not referenced: the drawing owns the table
  std::vector<CADLayerSettings> layers_;
  // Either CAD_NO_LAYER or a position in layers_. DeleteLayer replaces it only when the current
  // layer itself goes; the drawing corrects it when a lower one does.
  unsigned current_ = CAD_NO_LAYER;
};

}  // namespace Dravio
