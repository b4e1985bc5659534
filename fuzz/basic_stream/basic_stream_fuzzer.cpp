// Reads arbitrary bytes as typed values and as text lines. The first byte
// of every step chooses what to read next from the rest of the input.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/flumex/streams.h"
#include "platform/flumex/text_line_reader.h"
#include "platform/fondix/std_ref.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Flumex;
  auto in = Fondix::StdRef<IFlxMemIStream>::Adopt(CreateMemIStream());
  if (!in || in->AttachMemory(data, size) != kFlxOk) return 0;
  uint8_t op = 0;
  size_t read = 0;
  while (in->Read(&op, 1, &read) == kFlxOk) {
    bool b;
    uint32_t u;
    int32_t i;
    double d;
    std::u16string text;
    std::vector<uint8_t> bytes;
    switch (op % 7) {
      case 0:
        in->ReadBool(&b);
        break;
      case 1:
        in->ReadInt(&u);
        break;
      case 2:
        in->ReadSignedInt(&i);
        break;
      case 3:
        in->ReadDouble(&d);
        break;
      case 4:
        in->ReadString(text);
        break;
      case 5:
        bytes.resize(op / 7);
        in->ReadBuffer(bytes.data(), bytes.size());
        break;
      case 6:
        in->Seek(op / 7, kFlxSeekCurrent);
        break;  // forward only: the loop ends
    }
  }
  in->SetPosition(0);
  CTextLineReader lines(in.get(), 4096);
  std::string line;
  while (lines.ReadLine(line) == kFlxOk) {
  }
  return 0;
}
