// The chunk window over a stream: pieces taken across the edge of a window,
// and pieces larger than the buffer so far, come back as the stream holds them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/flumex/streams.h"
#include "platform/fondix/std_ref.h"
#include "velumolib/project/project_file_window.h"

namespace VelumoLib::PrjBytes {
namespace {

std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 7 + i / 251);
  return bytes;
}

TEST(ChunkWindow, PiecesAcrossWindowsAndLargerThanTheBufferKeepTheirBytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  const std::vector<uint8_t> bytes = Counting(4 * kMiB + 123);
  auto in = Fondix::StdRef<Flumex::IFlxMemIStream>::Adopt(Flumex::CreateMemIStream());
  ASSERT_EQ(in->SetData(bytes), 0);
  ChunkWindow window(in.get(), bytes.size());
  // Small pieces up to a few bytes short of the first window, then one that
  // keeps those bytes and must grow the buffer past its first size, then one
  // across the next edge, then the rest.
  const std::vector<size_t> pieces{10, kMiB - 20, 2 * kMiB + 5, kMiB, 128};
  size_t at = 0;
  for (size_t n : pieces) {
    SCOPED_TRACE(at);
    const uint8_t* p = window.Take(n);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(std::vector<uint8_t>(p, p + n), std::vector<uint8_t>(&bytes[at], &bytes[at] + n));
    at += n;
  }
  EXPECT_EQ(window.Remaining(), 0u);
  EXPECT_EQ(window.Take(1), nullptr);
  EXPECT_EQ(window.Finish(), 0u);
}

}  // namespace
}  // namespace VelumoLib::PrjBytes
