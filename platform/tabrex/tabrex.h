#pragma once
// The list library: pointer lists, record lists, string lists and tagged
// value sets, made by interface id.
#include "platform/tabrex/ptr_list.h"
#include "platform/tabrex/rec_list.h"
#include "platform/tabrex/str_list.h"
#include "platform/tabrex/tagged_val_set.h"

namespace Tabrex {

// A new object holding one reference, owned by the caller, as the interface
// that iid names (cast the answer to IPtrList*, IRecList*, IStrList* or
// ITaggedValSet*); null for an unknown id or when memory runs out.
void* tabrexAllocIntf(const Fondix::Guid& iid);

// Typed forms of the factory; a record list comes back initialised for the
// record size (null for size 0).
IPtrList* NewPtrList();
IRecList* NewRecList(unsigned recordSize);
IStrList* NewStrList();
ITaggedValSet* NewTaggedValSet();

}  // namespace Tabrex
