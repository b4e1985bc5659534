/*
 * Makes the concrete file and memory streams: each Create function passes an interface id to
 * flumexAllocIntf, which picks the class and hands back an untyped pointer to that interface, or
 * null.
 */
#include <new>

#include "platform/flumex/file_stream.h"
#include "platform/flumex/memory_stream.h"

namespace Flumex {

namespace {
// The answer points at the interface asked for: with virtual bases each
// interface sits at its own address.
template <class Imp, class Intf>
void* Make() {
  // Without memory this yields null instead of throwing, and the null passes unchanged through the
  // typed Create functions.
  Imp* s = new (std::nothrow) Imp;
  return s ? static_cast<void*>(static_cast<Intf*>(s)) : nullptr;
}
}  // namespace

void* flumexAllocIntf(const Fondix::Guid& iid) {
  if (iid == IID_IFlxIStream) return Make<FlxFileIStreamImp, IFlxIStream>();
  if (iid == IID_IFlxBasicIStream) return Make<FlxFileIStreamImp, IFlxBasicIStream>();
  if (iid == IID_IFlxOStream) return Make<FlxFileOStreamImp, IFlxOStream>();
  if (iid == IID_IFlxBasicOStream) return Make<FlxFileOStreamImp, IFlxBasicOStream>();
  if (iid == IID_IFlxMemIStream) return Make<FlxMemIStreamImp, IFlxMemIStream>();
  if (iid == IID_IFlxMemOStream) return Make<FlxMemOStreamImp, IFlxMemOStream>();
  return nullptr;
}
// The cast must name the same interface as the id, because a void pointer carries no type to
// adjust the address from.
IFlxBasicIStream* CreateFileIStream() {
  return static_cast<IFlxBasicIStream*>(flumexAllocIntf(IID_IFlxBasicIStream));
}
IFlxBasicOStream* CreateFileOStream() {
  return static_cast<IFlxBasicOStream*>(flumexAllocIntf(IID_IFlxBasicOStream));
}
IFlxMemIStream* CreateMemIStream() {
  return static_cast<IFlxMemIStream*>(flumexAllocIntf(IID_IFlxMemIStream));
}
IFlxMemOStream* CreateMemOStream() {
  return static_cast<IFlxMemOStream*>(flumexAllocIntf(IID_IFlxMemOStream));
}

}  // namespace Flumex
