// Loads arbitrary bytes as a project work file (the first byte picks the
// areas-variant reading mode), then saves what was read: neither may crash,
// and a project that loaded must save and load again.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/flumex/streams.h"
#include "platform/fondix/std_ref.h"
#include "velumolib/project/project.h"
#include "velumolib/project/project_file.h"

namespace {

using namespace VelumoLib;

unsigned Load(IVelumoProjectImp* project, const uint8_t* data, size_t size, bool areas) {
  auto in = Fondix::StdRef<Flumex::IFlxMemIStream>::Adopt(Flumex::CreateMemIStream());
  in->AttachMemory(data, size);
  auto loader = Fondix::StdRef<IVelumoProjectLoaderImp>::Adopt(new IVelumoProjectLoaderImp);
  loader->SetProject(project);
  loader->SetFileName(areas ? u"f.dwk" : u"f.vpr");
  VelumoPrjLoadParms parms;
  parms.Flags = kPrjLoadFromStream;
  parms.Stream = in.get();
  return loader->Load(&parms, nullptr);
}

std::vector<uint8_t> Save(IVelumoProjectImp* project, unsigned* rc) {
  auto out = Fondix::StdRef<Flumex::IFlxMemOStream>::Adopt(Flumex::CreateMemOStream());
  auto saver = Fondix::StdRef<IVelumoProjectSaverImp>::Adopt(new IVelumoProjectSaverImp);
  saver->SetProject(project);
  VelumoPrjSaveParms parms;
  parms.Flags = kPrjSaveToStream;
  parms.Stream = out.get();
  *rc = saver->Save(&parms);
  return out->DetachData();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  auto project = Fondix::StdRef<IVelumoProjectImp>::Adopt(new IVelumoProjectImp(nullptr));
  if (Load(project.get(), data + 1, size - 1, data[0] & 1) != 0) return 0;
  unsigned rc = 0;
  const std::vector<uint8_t> saved = Save(project.get(), &rc);
  if (rc != 0) return 0;  // e.g. a computed image of an unknown kind
  auto again = Fondix::StdRef<IVelumoProjectImp>::Adopt(new IVelumoProjectImp(nullptr));
  if (Load(again.get(), saved.data(), saved.size(), false) != 0) abort();
  return 0;
}
