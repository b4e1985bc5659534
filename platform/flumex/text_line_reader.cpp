/*
 * Builds a line from one-byte stream reads, so a last line without a line end still comes back as
 * a line, and the next call reports the end.
 */
#include "platform/flumex/text_line_reader.h"

namespace Flumex {

int CTextLineReader::ReadLine(std::string& line) {
  line.clear();
  if (!stream_) return kFlxBadArgument;
  bool any = false;
  for (;;) {
    char c = 0;
    size_t got = 0;
    int rc = stream_->Read(&c, 1, &got);
    if (got == 0) {
      if (rc != kFlxOk && rc != kFlxEnd) return rc;
      break;
    }
    any = true;
    if (c == '\n') break;
    // A '\r' counts against the limit too.
    if (line.size() >= maxLineBytes_) return kFlxFailed;
    line.push_back(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (first_) {
    first_ = false;
    if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
  }
  return any ? kFlxOk : kFlxEnd;
}

}  // namespace Flumex
