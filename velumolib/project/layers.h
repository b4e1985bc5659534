#pragma once
// The layer table of one image: ordered layers addressed by index, the
// current layer, and the dense numbering of the cost-estimating layers.
#include <cstdint>
#include <vector>

#include "platform/fondix/std_interface.h"
#include "velumolib/project/layer_settings.h"

namespace VelumoLib {

class IVelumoVectors;

inline constexpr Fondix::Guid IID_IVelumoLayers{"{7C3B51A2-4E0D-4F86-9B21-3A5D6E7F8012}"};

class IVelumoLayers : public virtual Fondix::IStdDataInterface {
 public:
  // Removes every layer; afterwards there is no current layer.
  virtual unsigned Clear() = 0;
  virtual unsigned GetCount(uint32_t* count) = 0;
  virtual unsigned AddLayer(const VelumoLayerSettings* settings, uint32_t* index) = 0;
  virtual unsigned GetLayer(uint32_t index, VelumoLayerSettings* settings) = 0;
  virtual unsigned SetLayer(uint32_t index, const VelumoLayerSettings* settings) = 0;
  virtual unsigned DeleteLayer(uint32_t index) = 0;
  virtual unsigned LayerIndexByName(const char16_t* name, uint32_t* index) = 0;
  virtual unsigned GetCurrentLayer(uint32_t* index) = 0;
  virtual unsigned SetCurrentLayer(uint32_t index) = 0;
  virtual unsigned MoveLayerToIndex(uint32_t from, uint32_t to) = 0;
  virtual unsigned CountCostEstimatingLayers(uint32_t* count) = 0;
  virtual unsigned CostEstimatingIndexToAbsIndex(uint32_t costIndex, uint32_t* index) = 0;
  virtual unsigned CostEstimatingAbsIndexToIndex(uint32_t index, uint32_t* costIndex) = 0;
  virtual unsigned GetCostEstimatingLayerByIndex(uint32_t costIndex, VelumoLayerSettings* settings,
                                                 uint32_t* index) = 0;
  virtual unsigned SetCostEstimatingLayerByIndex(uint32_t costIndex,
                                                 const VelumoLayerSettings* settings) = 0;
};

class IVelumoLayersImp : public virtual IVelumoLayers, public virtual Fondix::IStdDataInterfaceImp {
 public:
  static constexpr uint32_t kMaxLayers = 1024;

  // vectors: the set whose vectors follow layer deletions (not counted; the
  // set detaches itself before it goes). Null for a free-standing table.
  explicit IVelumoLayersImp(IVelumoVectors* vectors);

  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  Fondix::IStdInterface* CastToTopInterface() override { return static_cast<IVelumoLayers*>(this); }

  unsigned Clear() override;
  unsigned GetCount(uint32_t* count) override;
  unsigned AddLayer(const VelumoLayerSettings* settings, uint32_t* index) override;
  unsigned GetLayer(uint32_t index, VelumoLayerSettings* settings) override;
  unsigned SetLayer(uint32_t index, const VelumoLayerSettings* settings) override;
  unsigned DeleteLayer(uint32_t index) override;
  unsigned LayerIndexByName(const char16_t* name, uint32_t* index) override;
  unsigned GetCurrentLayer(uint32_t* index) override;
  unsigned SetCurrentLayer(uint32_t index) override;
  unsigned MoveLayerToIndex(uint32_t from, uint32_t to) override;
  unsigned CountCostEstimatingLayers(uint32_t* count) override;
  unsigned CostEstimatingIndexToAbsIndex(uint32_t costIndex, uint32_t* index) override;
  unsigned CostEstimatingAbsIndexToIndex(uint32_t index, uint32_t* costIndex) override;
  unsigned GetCostEstimatingLayerByIndex(uint32_t costIndex, VelumoLayerSettings* settings,
                                         uint32_t* index) override;
  unsigned SetCostEstimatingLayerByIndex(uint32_t costIndex,
                                         const VelumoLayerSettings* settings) override;

  // Direct read for the set's hot loops; null for a bad index.
  const VelumoLayerSettings* LayerAt(uint32_t index) const {
    return index < layers_.size() ? &layers_[index] : nullptr;
  }
  void DetachVectors() { vectors_ = nullptr; }

  // The default layer "0" of a new vector set.
  static VelumoLayerSettings DefaultLayer();

 private:
  IVelumoVectors* vectors_;
  std::vector<VelumoLayerSettings> layers_;
  uint32_t current_ = 0xFFFFFFFF;
};

}  // namespace VelumoLib
