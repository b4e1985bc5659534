// Reads arbitrary bytes as the record of a kept change: never a crash, and
// a record read writes the same record again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/fondix/kept_aside.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fondix::TKeptRecord r;
  if (!Fondix::ParseKeptRecord({reinterpret_cast<const char*>(data), size}, &r) || r.version < 2)
    return 0;
  std::string text = Fondix::KeptRecordHead(r);
  if (r.hasWritten) text += Fondix::KeptRecordWritten(r.written);
  Fondix::TKeptRecord again;
  if (!Fondix::ParseKeptRecord(text, &again) || again.file != r.file ||
      again.workFile != r.workFile || again.mark != r.mark || again.writer != r.writer ||
      again.hasWritten != r.hasWritten || (r.hasWritten && !(again.written == r.written)))
    abort();
  return 0;
}
