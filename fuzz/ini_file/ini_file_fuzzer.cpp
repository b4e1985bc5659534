// Reads arbitrary bytes as a settings file, then writes one key back and
// reads it again.
#include <cstdint>

#include "fuzz/fuzz_temp_file.h"
#include "platform/varix/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::filesystem::path file = FuzzInputFile(data, size, "Zeffrom.ini");
  Varix::TIniFile ini(file);
  ini.ReadString(u"StartUp", u"Language1", u"Italiano|ITA");
  ini.ReadInteger(u"StartUp", u"Language", 1);
  ini.ReadFloat(u"Fixes", u"MaxDFoc", 500);
  ini.ReadBool(u"LastSession", u"MainWindowMaximized", false);
  ini.ReadSectionValues(u"JobMRUList");
  if (ini.WriteInteger(u"StartUp", u"Language", 2) &&
      ini.ReadInteger(u"StartUp", u"Language", 0) != 2)
    __builtin_trap();
  return 0;
}
