/*
 * Stores fixed-size records in a map by tag, copying them in and out and checking their Size
 * first.
 */
#include "platform/tabrex/tagged_val_set_imp.h"

#include <new>

namespace Tabrex {

int ITaggedValSetImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_ITaggedValSet) {
    AddRef();
    *out = static_cast<ITaggedValSet*>(this);
    return Fondix::kQIOk;
  }
  return IStdDataInterfaceImp::QueryInterface(iid, out);
}

unsigned ITaggedValSetImp::GetValue(uint32_t tag, TaggedValSetValue* value,
                                    TaggedValSetValue** stored) {
  // Cleared before any test, so every failure leaves a null here.
  if (stored) *stored = nullptr;
  if (!value || value->Size != kTaggedValSetValueSize) return 10;
  auto it = values_.find(tag);
  if (it == values_.end()) return 1;
  *value = it->second;
  if (stored) *stored = &it->second;
  return 0;
}

unsigned ITaggedValSetImp::SetValue(const TaggedValSetValue* value) {
  if (!value || value->Size != kTaggedValSetValueSize) return 10;
  try {
    // An existing tag is overwritten in its node, so a pointer given out earlier by GetValue stays
    // valid and sees the new value.
    values_[value->Tag] = *value;
    return 0;
  } catch (const std::bad_alloc&) {
    return 30;
  }
}

unsigned ITaggedValSetImp::RemoveValue(uint32_t tag) {
  return values_.erase(tag) ? 0 : 1;
}

}  // namespace Tabrex
