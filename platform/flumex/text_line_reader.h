#pragma once
// Reads a text file line by line through an input stream.
#include <string>

#include "platform/flumex/streams.h"

namespace Flumex {

class CTextLineReader {
 public:
  // Lines longer than maxLineBytes fail the read, so that a file without line
  // ends cannot take all the memory.
  explicit CTextLineReader(IFlxIStream* stream, size_t maxLineBytes = 1 << 20)
      : stream_(stream), maxLineBytes_(maxLineBytes) {}

  // The next line without its "\n" or "\r\n": kFlxOk, kFlxEnd after the last
  // line, kFlxFailed for a line over the limit, or the stream's error. A UTF-8
  // byte order mark at the start is dropped.
  int ReadLine(std::string& line);

 private:
  IFlxIStream* stream_;
  size_t maxLineBytes_;
  bool first_ = true;
};

}  // namespace Flumex
