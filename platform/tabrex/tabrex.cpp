/*
 * Makes the library's objects by interface id; the typed makers go through the same function and
 * cast its answer back.
 */
#include "platform/tabrex/tabrex.h"

#include <new>

#include "platform/tabrex/ptr_list_imp.h"
#include "platform/tabrex/rec_list_imp.h"
#include "platform/tabrex/str_list_imp.h"
#include "platform/tabrex/tagged_val_set_imp.h"

namespace Tabrex {

// The cast to the interface comes before the conversion to void*, which forgets the type: the
// caller must cast back to exactly that interface.
void* tabrexAllocIntf(const Fondix::Guid& iid) {
  try {
    if (iid == IID_IPtrList) return static_cast<IPtrList*>(new IPtrListImp);
    if (iid == IID_IRecList) return static_cast<IRecList*>(new IRecListImp);
    if (iid == IID_IStrList) return static_cast<IStrList*>(new IStrListImp);
    if (iid == IID_ITaggedValSet) return static_cast<ITaggedValSet*>(new ITaggedValSetImp);
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

IPtrList* NewPtrList() {
  return static_cast<IPtrList*>(tabrexAllocIntf(IID_IPtrList));
}

IRecList* NewRecList(unsigned recordSize) {
  if (recordSize == 0) return nullptr;
  auto* list = static_cast<IRecList*>(tabrexAllocIntf(IID_IRecList));
  // Only this path calls Init; a list made by id alone does not get it here.
  if (list) list->Init(0, recordSize);
  return list;
}

IStrList* NewStrList() {
  return static_cast<IStrList*>(tabrexAllocIntf(IID_IStrList));
}

ITaggedValSet* NewTaggedValSet() {
  return static_cast<ITaggedValSet*>(tabrexAllocIntf(IID_ITaggedValSet));
}

}  // namespace Tabrex
