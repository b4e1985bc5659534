/*
 * Keeps a drawing's layer records in a vector, where a layer's index is its position. Deleting a
 * layer shifts the later ones down, so the drawing is told to adjust the indices it holds. Records
 * passed in or out must carry the exact record size, or the call answers 10.
 */
#include "dravio/model/layers.h"

#include <cstring>

#include "dravio/model/drawing.h"
#include "dravio/model/text_util.h"

namespace Dravio {

CADLayerSettings* CADGetStdLayerSettings() {
  static CADLayerSettings std;
  // Clears whatever a caller changed in the shared record since the last call.
  std::memset(&std, 0, sizeof std);
  std.Size = sizeof std;
  std.Status = CAD_LAYER_STATUS_DEFAULT;
  Pixara::GfxColor::SetIndex(&std.Color, 7);
  CADLineStyleSetName(std.LineStyle, u"CONTINUOUS");
  std.LineStyleSz = 2000;
  std.LineStyleScale = 1.0;
  std.LineWidth = 0;
  std.PtSymbolID = 2;
  std.PtSymbolSz = 2000;
  std.PtLabelDef = 0x6002;
  std.LabelDef = 0;
  return &std;
}

ICADLayersImp::ICADLayersImp(ICADDrawing* drawing) : drawing_(drawing) {}

int ICADLayersImp::Clear() {
  layers_.clear();
  current_ = CAD_NO_LAYER;
  return 0;
}

int ICADLayersImp::AddLayer(const CADLayerSettings* rec, unsigned* index) {
  if (!rec || rec->Size != sizeof(CADLayerSettings)) return 10;
  layers_.push_back(*rec);
  SetModified(1);
  if (index) *index = GetCount() - 1;
  // With no current layer, the one just added becomes current.
  if (current_ == CAD_NO_LAYER) current_ = GetCount() - 1;
  return 0;
}

int ICADLayersImp::GetLayer(unsigned index, CADLayerSettings* rec) {
  if (!rec || rec->Size != sizeof(CADLayerSettings)) return 10;
  if (index >= layers_.size()) {
    // A bad index still resets the caller's record, so no old layer data remains in it.
    Fondix::DSStructInit(rec);
    return 10;
  }
  Fondix::DSStructCopy(rec, &layers_[index]);
  return 0;
}

int ICADLayersImp::SetLayer(unsigned index, const CADLayerSettings* rec) {
  if (!rec || rec->Size != sizeof(CADLayerSettings)) return 10;
  if (index >= layers_.size()) return 10;
  layers_[index] = *rec;
  SetModified(1);
  return 0;
}

int ICADLayersImp::DeleteLayer(unsigned index) {
  if (index >= layers_.size()) return 10;
  layers_.erase(layers_.begin() + index);
  SetModified(1);
  // Deleting the current layer makes the first remaining one current: with three layers and
  // current 2, deleting 2 gives 0.
  if (current_ == index) current_ = layers_.empty() ? CAD_NO_LAYER : 0;
  // The drawing moves the entities and corrects a current index above the
  // removed one.
  if (drawing_) drawing_->AdjustLayerIndices(index);
  return 0;
}

// Case is ignored, and with duplicate names the lowest index wins. A given index is set to
// CAD_NO_LAYER on failure.
int ICADLayersImp::LayerIndexByName(const char16_t* name, unsigned* index) {
  if (!name || !index) {
    if (index) *index = CAD_NO_LAYER;
    return 10;
  }
  for (size_t i = 0; i < layers_.size(); ++i) {
    if (EqualNoCase(FixedText(layers_[i].Name), name)) {
      *index = static_cast<unsigned>(i);
      return 0;
    }
  }
  *index = CAD_NO_LAYER;
  return 1;
}

// An unknown layer counts as on and on screen, and the call still answers 0.
int ICADLayersImp::FastGetLayerStatus(unsigned index, unsigned* status) {
  if (!status) return 10;
  *status = index < layers_.size() ? layers_[index].Status : CAD_LAYER_STATUS_DEFAULT;
  return 0;
}

// CAD_NO_LAYER is accepted and leaves the table without a current layer.
int ICADLayersImp::SetCurrentLayerIndex(unsigned index) {
  if (index != CAD_NO_LAYER && index >= layers_.size()) return 10;
  current_ = index;
  return 0;
}

}  // namespace Dravio
