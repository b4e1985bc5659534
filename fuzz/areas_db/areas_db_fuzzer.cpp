// Arbitrary bytes as an areas CSV file. Whatever loads must answer its
// look-ups consistently; whatever fails must leave the database empty.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_temp_file.h"
#include "platform/fondix/std_ref.h"
#include "velumolib/project/areas_db.h"
#include "velumolib/report.h"

using namespace VelumoLib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    SetReportProc([](std::u16string_view, std::u16string_view, void*) {}, nullptr);
    return true;
  }();
  (void)quiet;
  const std::u16string path = FuzzInputFile(data, size, "areas.csv").u16string();
  auto db = Fondix::StdRef<IDUNERODBImp>::Adopt(new IDUNERODBImp);
  const unsigned answer = db->LoadFromCSVFile(path.c_str());
  uint32_t count = 0;
  if (db->GetRecCount(0, &count) != 0 || count > 1) abort();
  if (answer != 0) {
    if (count != 0) abort();
    return 0;
  }
  // Walk the tree by search and check the first items' paths end at them.
  uint32_t id = 0;
  unsigned checked = 0;
  for (unsigned r = db->FindFirstMatch(u"a", &id); r == 0 && checked++ < 64;
       r = db->FindNextMatch(u"a", id, &id)) {
    Tabrex::IPtrList* path = nullptr;
    if (db->GetPathOfRecsToRecByID(id, &path) != 0 || !path) abort();
    auto owned = Fondix::StdRef<Tabrex::IPtrList>::Adopt(path);
    auto* last = static_cast<DUNERODBRecord*>(path->ElementAt(path->Count() - 1));
    if (!last || last->ID != id) abort();
  }
  return 0;
}
