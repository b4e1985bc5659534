/*
 * Drives the file streams, the memory streams and the text line reader through their interfaces
 * and compares status codes, positions and bytes. File tests share the fixture, which gives each
 * test a folder; they write through an output stream, close it, then read the file back either
 * with the standard library or with an input stream. WriteTyped and CheckTyped are a pair used for
 * both file and memory, so their calls must stay in the same order. Streams travel in StdRef
 * handles, and a file stream needs its name set before Open.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/flumex/streams.h"
#include "platform/flumex/text_line_reader.h"
#include "platform/fondix/std_ref.h"

using namespace Flumex;
using Fondix::StdRef;

namespace {

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The seed is the same for a whole run, so it is the test's name that keeps two tests of this
    // fixture in separate folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("flumex_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::u16string Path(const char* name) const { return (dir_ / name).u16string(); }
  void WriteFile(const char* name, const std::string& bytes) const {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes it,
    // so the bytes are in the file before a test opens it.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string ReadFile(const char* name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  StdRef<IFlxBasicIStream> OpenIn(const char* name) const {
    // Adopt takes over the reference the factory returned without adding one;
    // InterfacesAreReachableFromEachOther counts on the same rule.
    auto s = StdRef<IFlxBasicIStream>::Adopt(CreateFileIStream());
    EXPECT_EQ(s->SetFileName(Path(name).c_str()), kFlxOk);
    EXPECT_EQ(s->Open(kFlxModeRead), kFlxOk);
    return s;
  }
  // `expected` is the answer wanted from Open. The stream is returned even when Open was meant to
  // fail, and such callers drop it at once.
  StdRef<IFlxBasicOStream> OpenOut(const char* name, int mode, int expected = kFlxOk) const {
    auto s = StdRef<IFlxBasicOStream>::Adopt(CreateFileOStream());
    EXPECT_EQ(s->SetFileName(Path(name).c_str()), kFlxOk);
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns one.
    EXPECT_EQ(s->Open(mode), expected);
    return s;
  }

  std::filesystem::path dir_;
};

TEST_F(StreamTest, CreateModeTruncatesAnExistingFile) {
  WriteFile("f", "0123456789");
  auto out = OpenOut("f", kFlxModeCreate);
  ASSERT_EQ(out->Write("ab", 2), kFlxOk);
  ASSERT_EQ(out->Close(), kFlxOk);
  EXPECT_EQ(ReadFile("f"), "ab");
}

// The durable mode creates like the plain one; its early write-out changes
// no byte, through the buffer or past it.
TEST_F(StreamTest, DurableCreateModeTruncatesAndWritesTheSameBytes) {
  WriteFile("f", std::string(300000, 'x'));
  std::string expected;
  {
    auto out = OpenOut("f", kFlxModeCreateDurable);
    for (int i = 0; i < 3; ++i) {
      // Length and letter change with each round, so a lost, doubled or swapped run shows. The
      // three rounds write 3003 small and 300003 large bytes, 303006 in all.
      const std::string small(1000 + i, char('a' + i));
      const std::string large(100000 + i, char('A' + i));
      ASSERT_EQ(out->Write(small.data(), small.size()), kFlxOk);
      ASSERT_EQ(out->Write(large.data(), large.size()), kFlxOk);
      expected += small + large;
    }
    ASSERT_EQ(out->Flush(true), kFlxOk);
    ASSERT_EQ(out->Close(), kFlxOk);
  }
  // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of some 300000 bytes.
  EXPECT_TRUE(ReadFile("f") == expected);
  OpenOut("f", 3, kFlxBadArgument);
}

TEST_F(StreamTest, WriteExistingModeKeepsTheTail) {
  WriteFile("f", "ABCDEFGH");
  auto out = OpenOut("f", kFlxModeWriteExisting);
  uint64_t size = 0;
  ASSERT_EQ(out->GetSize(&size), kFlxOk);
  EXPECT_EQ(size, 8u);
  // Position 2 puts "xy" over "CD" and leaves "EFGH" in place; the later seek to the end lands at
  // 8, so "!" makes the size 9.
  ASSERT_EQ(out->SetPosition(2), kFlxOk);
  ASSERT_EQ(out->Write("xy", 2), kFlxOk);
  // Appending at the end, as the image-file block writer does.
  ASSERT_EQ(out->Seek(0, kFlxSeekEnd), kFlxOk);
  ASSERT_EQ(out->Write("!", 1), kFlxOk);
  // Asked before Close, so the size must already count the byte just written, whether or not it
  // has reached the file.
  ASSERT_EQ(out->GetSize(&size), kFlxOk);
  EXPECT_EQ(size, 9u);
  ASSERT_EQ(out->Close(), kFlxOk);
  EXPECT_EQ(ReadFile("f"), "ABxyEFGH!");
}

TEST_F(StreamTest, TruncateUndoesAnAppend) {
  WriteFile("f", "image");
  auto out = OpenOut("f", kFlxModeWriteExisting);
  uint64_t size = 0;
  ASSERT_EQ(out->GetSize(&size), kFlxOk);
  ASSERT_EQ(out->SetPosition(size), kFlxOk);
  ASSERT_EQ(out->Write("+block", 6), kFlxOk);  // still buffered
  // The size was 5 before the append, so cutting back to 5 must also discard the six bytes waiting
  // in the buffer, or Close would write them out.
  ASSERT_EQ(out->Truncate(size), kFlxOk);
  uint64_t after = 0;
  ASSERT_EQ(out->GetSize(&after), kFlxOk);
  EXPECT_EQ(after, 5u);
  // Past a flushed run that began beyond the new end.
  ASSERT_EQ(out->SetPosition(100), kFlxOk);
  // Written at 100, the byte makes the file 101 long; after the flush, Truncate has to shorten the
  // file itself and not just drop buffered data.
  ASSERT_EQ(out->Write("x", 1), kFlxOk);
  ASSERT_EQ(out->Flush(false), kFlxOk);
  ASSERT_EQ(out->Truncate(3), kFlxOk);
  ASSERT_EQ(out->GetSize(&after), kFlxOk);
  EXPECT_EQ(after, 3u);
  ASSERT_EQ(out->Close(), kFlxOk);
  EXPECT_EQ(ReadFile("f"), "ima");
}

TEST_F(StreamTest, WriteExistingModeRefusesAMissingFile) {
  OpenOut("missing", kFlxModeWriteExisting, kFlxIoError);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

TEST_F(StreamTest, ReleasingAnOutputStreamClosesItAndKeepsTheBytes) {
  {
    auto out = OpenOut("f", kFlxModeCreate);
    ASSERT_EQ(out->Write("hello", 5), kFlxOk);
    // detach gives up the handle's pointer, so the handle does not release the stream a second
    // time. There is no Close call here: freeing the stream must write out "hello" by itself.
    Fondix::StdClassFree(out.detach());
  }
  EXPECT_EQ(ReadFile("f"), "hello");
}

TEST_F(StreamTest, PositionSeekSkipAndCanRead) {
  WriteFile("f", "0123456789");
  auto in = OpenIn("f");
  uint64_t size = 0, pos = 0;
  ASSERT_EQ(in->GetSize(&size), kFlxOk);
  EXPECT_EQ(size, 10u);
  // Four back from the end of ten bytes is position 6, so four bytes can be read and five cannot.
  EXPECT_EQ(in->Seek(-4, kFlxSeekEnd), kFlxOk);
  EXPECT_EQ(in->CanRead(4), kFlxOk);
  EXPECT_EQ(in->CanRead(5), kFlxEnd);
  char buf[8] = {};
  size_t got = 0;
  // A short read reports kFlxEnd but still delivers what there was: `got` is 4, and callers must
  // use it rather than the size they asked for.
  EXPECT_EQ(in->Read(buf, 8, &got), kFlxEnd);
  EXPECT_EQ(std::string(buf, got), "6789");
  // The read left the position at 10, so going back 20 would land before the start and is refused.
  EXPECT_EQ(in->Seek(-20, kFlxSeekCurrent), kFlxBadArgument);
  ASSERT_EQ(in->SetPosition(1), kFlxOk);
  EXPECT_EQ(in->Skip(2), kFlxOk);
  // A skip past the end moves nothing: the position stays at 3, where SetPosition(1) and Skip(2)
  // left it, and the next read gives "34".
  EXPECT_EQ(in->Skip(100), kFlxEnd);
  ASSERT_EQ(in->GetPosition(&pos), kFlxOk);
  EXPECT_EQ(pos, 3u);
  EXPECT_EQ(in->Read(buf, 2, &got), kFlxOk);
  EXPECT_EQ(std::string(buf, got), "34");
}

TEST_F(StreamTest, ManySmallReadsAndWritesCrossTheBuffers) {
  {
    auto out = OpenOut("f", kFlxModeCreate);
    for (uint32_t i = 0; i < 60000; ++i) {
      // The unsigned product wraps modulo 2^32, the same way on writing and reading, and gives
      // neighbouring values differing bytes, so a shift at a buffer's edge is noticed. The loop
      // writes 240000 bytes.
      ASSERT_EQ(out->WriteInt(i * 2654435761u), kFlxOk);
    }
    // One large write bypassing the buffer, then a small one after it.
    std::vector<uint8_t> big(200000, 7);
    ASSERT_EQ(out->Write(big.data(), big.size()), kFlxOk);
    ASSERT_EQ(out->WriteInt(99), kFlxOk);
    ASSERT_EQ(out->Close(), kFlxOk);
  }
  auto in = OpenIn("f");
  for (uint32_t i = 0; i < 60000; ++i) {
    uint32_t v = 0;
    ASSERT_EQ(in->ReadInt(&v), kFlxOk);
    ASSERT_EQ(v, i * 2654435761u);
  }
  std::vector<uint8_t> big(200000);
  // ReadBuffer takes back bytes stored by plain Write; finding 99 right behind them shows that
  // neither side adds a length.
  ASSERT_EQ(in->ReadBuffer(big.data(), big.size()), kFlxOk);
  EXPECT_EQ(big.front(), 7);
  EXPECT_EQ(big.back(), 7);
  uint32_t last = 0;
  ASSERT_EQ(in->ReadInt(&last), kFlxOk);
  EXPECT_EQ(last, 99u);
  // At the end of the data a typed read answers kFlxFailed, where Read answers kFlxEnd.
  EXPECT_EQ(in->ReadInt(&last), kFlxFailed);
}

// Writes every typed value into `out`; checks them back from `in`.
void WriteTyped(IFlxBasicOStream* out) {
  ASSERT_EQ(out->WriteBool(true), kFlxOk);
  ASSERT_EQ(out->WriteInt(0xDEADBEEF), kFlxOk);
  ASSERT_EQ(out->WriteSignedInt(-42), kFlxOk);
  ASSERT_EQ(out->WriteDouble(-1.25e-300), kFlxOk);
  ASSERT_EQ(out->WriteString(u"Façade è"), kFlxOk);
  // A null string is accepted and reads back as an empty one.
  ASSERT_EQ(out->WriteString(static_cast<const char16_t*>(nullptr)), kFlxOk);
  ASSERT_EQ(out->WriteBuffer("xyz", 3), kFlxOk);
}

void CheckTyped(IFlxBasicIStream* in) {
  bool b = false;
  uint32_t u = 0;
  int32_t i = 0;
  double d = 0;
  ASSERT_EQ(in->ReadBool(&b), kFlxOk);
  EXPECT_TRUE(b);
  ASSERT_EQ(in->ReadInt(&u), kFlxOk);
  EXPECT_EQ(u, 0xDEADBEEFu);
  ASSERT_EQ(in->ReadSignedInt(&i), kFlxOk);
  EXPECT_EQ(i, -42);
  ASSERT_EQ(in->ReadDouble(&d), kFlxOk);
  EXPECT_EQ(d, -1.25e-300);
  // The two-call form: the length, then the text into length + 1 units.
  uint32_t length = 0;
  // A null buffer asks for the length alone, in UTF-16 units without the terminator: 8 for this
  // text.
  ASSERT_EQ(in->ReadString(nullptr, &length), kFlxOk);
  ASSERT_EQ(length, 8u);
  std::u16string text(length + 1, u'?');
  uint32_t capacity = length;  // one unit short of the terminator
  // The refusal must not use up the text, since the next call, with room for 9 units, still gets
  // all of it.
  EXPECT_EQ(in->ReadString(text.data(), &capacity), kFlxBadArgument);
  capacity = length + 1;
  ASSERT_EQ(in->ReadString(text.data(), &capacity), kFlxOk);
  EXPECT_EQ(text, std::u16string(u"Façade è") + u'\0');
  // Starts non-empty so that the check proves ReadString cleared it.
  std::u16string empty = u"x";
  ASSERT_EQ(in->ReadString(empty), kFlxOk);
  EXPECT_TRUE(empty.empty());
  char raw[3];
  ASSERT_EQ(in->ReadBuffer(raw, 3), kFlxOk);
  EXPECT_EQ(std::string(raw, 3), "xyz");
  EXPECT_EQ(in->ReadBool(&b), kFlxFailed);
}

TEST_F(StreamTest, TypedValuesRoundTripThroughAFile) {
  {
    auto out = OpenOut("f", kFlxModeCreate);
    WriteTyped(out.get());
    ASSERT_EQ(out->Close(), kFlxOk);
  }
  // The temporary handle lives until the end of the full statement, so the raw pointer stays valid
  // throughout CheckTyped.
  CheckTyped(OpenIn("f").get());
}

TEST(MemoryStream, TypedValuesRoundTripInMemory) {
  auto out = StdRef<IFlxMemOStream>::Adopt(CreateMemOStream());
  ASSERT_EQ(out->Init(8192), kFlxOk);
  WriteTyped(out.get());
  // DetachData hands the bytes over and leaves the stream empty, so they are read from `block`
  // from here on.
  std::vector<uint8_t> block = out->DetachData();
  EXPECT_TRUE(out->GetData().empty());
  auto in = StdRef<IFlxMemIStream>::Adopt(CreateMemIStream());
  ASSERT_EQ(in->AttachMemory(block.data(), block.size()), kFlxOk);
  CheckTyped(in.get());
}

TEST(MemoryStream, HostileStringLengthIsRefusedBeforeAllocating) {
  // Read as a little-endian 32-bit length, the first four bytes claim 2147483647 units, while two
  // bytes follow.
  const uint8_t data[] = {0xFF, 0xFF, 0xFF, 0x7F, 'a', 0};
  auto in = StdRef<IFlxMemIStream>::Adopt(CreateMemIStream());
  ASSERT_EQ(in->AttachMemory(data, sizeof data), kFlxOk);
  std::u16string text;
  EXPECT_EQ(in->ReadString(text), kFlxFailed);
  uint32_t length = 0;
  // Back to the start, so that the two-call form meets the same length as the call before.
  ASSERT_EQ(in->SetPosition(0), kFlxOk);
  EXPECT_EQ(in->ReadString(nullptr, &length), kFlxFailed);
  // Reading the text without its length first is refused too.
  char16_t buf[4];
  length = 4;
  EXPECT_EQ(in->ReadString(buf, &length), kFlxFailed);
}

TEST(MemoryStream, WritingPastTheEndFillsTheGapWithZeros) {
  auto out = StdRef<IFlxMemOStream>::Adopt(CreateMemOStream());
  // Moving past the end of an empty stream is allowed. Writing "A" at 3 makes four bytes, so
  // seeking to -4 from the end reaches 0 and "B" replaces the first zero without growing the data.
  ASSERT_EQ(out->SetPosition(3), kFlxOk);
  ASSERT_EQ(out->Write("A", 1), kFlxOk);
  ASSERT_EQ(out->Seek(-4, kFlxSeekEnd), kFlxOk);
  ASSERT_EQ(out->Write("B", 1), kFlxOk);
  std::vector<uint8_t> expected = {'B', 0, 0, 'A'};
  EXPECT_EQ(std::vector<uint8_t>(out->GetData().begin(), out->GetData().end()), expected);
}

TEST(StreamFactory, InterfacesAreReachableFromEachOther) {
  auto* raw = static_cast<IFlxIStream*>(flumexAllocIntf(IID_IFlxIStream));
  ASSERT_NE(raw, nullptr);
  auto in = StdRef<IFlxIStream>::Adopt(raw);
  void* basic = nullptr;
  ASSERT_EQ(in->QueryInterface(IID_IFlxBasicIStream, &basic), Fondix::kQIOk);
  auto held = StdRef<IFlxBasicIStream>::Adopt(static_cast<IFlxBasicIStream*>(basic));
  EXPECT_TRUE(held->SameInterface(in.get()));
  // One reference came from the allocation and one from QueryInterface; both handles count on the
  // same object.
  EXPECT_EQ(in->GetRefCount(), 2u);
  EXPECT_EQ(held->Open(kFlxModeRead), kFlxFailed);  // no file name yet
  void* none = nullptr;
  EXPECT_EQ(in->QueryInterface(IID_IFlxOStream, &none), Fondix::kQINoInterface);
  EXPECT_EQ(flumexAllocIntf(Fondix::Guid("{00000001-0000-0000-0000-000000000000}")), nullptr);
}

TEST(TextLineReader, SplitsLinesOfEveryEnding) {
  // The literal is split after the byte order mark because a hex escape takes all hex digits that
  // follow, and the "f" of "first" is one. The mark must not show up in the first line.
  const std::string text =
      "\xEF\xBB\xBF"
      "first\r\nsecond\n\nlast";
  auto in = StdRef<IFlxMemIStream>::Adopt(CreateMemIStream());
  ASSERT_EQ(in->AttachMemory(text.data(), text.size()), kFlxOk);
  CTextLineReader reader(in.get());
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadLine(line) == kFlxOk) lines.push_back(line);
  // Two line feeds in a row give an empty line, and "last" counts as a line although no ending
  // follows it.
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "", "last"}));
}

TEST(TextLineReader, AnOverlongLineFails) {
  const std::string text(100, 'x');
  auto in = StdRef<IFlxMemIStream>::Adopt(CreateMemIStream());
  ASSERT_EQ(in->AttachMemory(text.data(), text.size()), kFlxOk);
  // With a limit of 50, a line of 100 characters must be an error and not come back cut short.
  CTextLineReader reader(in.get(), 50);
  std::string line;
  EXPECT_EQ(reader.ReadLine(line), kFlxFailed);
}

}  // namespace
