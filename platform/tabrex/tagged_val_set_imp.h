/*
 * Implements the tagged value set over an ordered map, with reference counting left to the shared
 * base.
 */
#pragma once
#include <map>

#include "platform/tabrex/tagged_val_set.h"

namespace Tabrex {

class ITaggedValSetImp : public virtual ITaggedValSet, public virtual Fondix::IStdDataInterfaceImp {
 public:
  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  Fondix::IStdInterface* CastToTopInterface() override { return static_cast<ITaggedValSet*>(this); }

  // The default for stored exists only in the interface; a call through this class must pass it.
  unsigned GetValue(uint32_t tag, TaggedValSetValue* value, TaggedValSetValue** stored) override;
  unsigned SetValue(const TaggedValSetValue* value) override;
  unsigned RemoveValue(uint32_t tag) override;
  unsigned Count() const override { return static_cast<unsigned>(values_.size()); }

 private:
  std::map<uint32_t, TaggedValSetValue> values_;  // nodes never move
};

}  // namespace Tabrex
