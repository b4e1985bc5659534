// Loads arbitrary bytes as a message file, whole and by section, and hands
// out texts through a small buffer.
#include <cstdint>

#include "fuzz/fuzz_temp_file.h"
#include "platform/avvix/format_checked.h"
#include "platform/avvix/msg_set.h"
#include "platform/fondix/std_ref.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::filesystem::path file = FuzzInputFile(data, size, "messages.ITA");
  auto set = Fondix::StdRef<Avvix::IMsgSet>::Adopt(Avvix::AllocMsgSet());
  for (int part = 0; part < 2; ++part) {
    if (part == 0)
      set->Load(file);
    else
      set->LoadPart(file, u"5502");
    char16_t small[8];
    std::u16string text;
    for (std::uint32_t id : {0u, 1u, 10u, 110u, 7100u}) {
      set->GetMsgText(id, small, sizeof small / sizeof small[0]);
      if (set->GetRawText(id, text) == 0) {
        std::vector<Avvix::FormatArg> args = {std::int64_t(1), std::u16string(u"x")};
        Avvix::FormatChecked(text, args, 64);
      }
    }
  }
  return 0;
}
