// Work-file chunk "KChM": the marks of the image changes kept with a save
// of the project, read back from the file itself when what a killed
// program left of such a change is settled.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "velumolib/project/project.h"
#include "velumolib/project/project_file_chunks.h"

namespace VelumoLib {

namespace PrjChunks {

using namespace PrjBytes;
namespace R = ProjectResult;

namespace {

constexpr uint32_t kMaxMarks = 1024;
constexpr size_t kWorkFileHeader = 44;
constexpr size_t kChunkHeader = 12;

uint64_t GetU64(const uint8_t* p) {
  return uint64_t(GetU32(p)) | uint64_t(GetU32(p + 4)) << 32;
}

// A chunk's tag is four printable characters.
bool PlainTag(const uint8_t* tag) {
  for (int i = 0; i < 4; ++i)
    if (tag[i] < 0x20 || tag[i] > 0x7E) return false;
  return true;
}

bool ParseMarks(Reader& r, const ChunkHeader& h, std::vector<uint64_t>* marks) {
  uint32_t count = 0;
  if (h.Version != kV10 || !r.U32(&count) || count > kMaxMarks || h.Size != 4 + 8 * uint64_t(count))
    return false;
  marks->clear();
  for (uint32_t i = 0; i < count; ++i) marks->push_back(GetU64(r.Take(8)));
  return true;
}

}  // namespace

unsigned WriteKeptChangeMarks(Writer& w, const SaveContext& c) {
  const std::vector<uint64_t>& marks = c.Project->KeptChangeMarks();
  if (c.ToStream() || marks.empty()) return R::kOk;
  w.Header(uint32_t(4 + 8 * marks.size()), kV10, Tag("KChM"));
  w.U32(uint32_t(marks.size()));
  for (const uint64_t mark : marks) {
    w.U32(uint32_t(mark));
    w.U32(uint32_t(mark >> 32));
  }
  return R::kOk;
}

unsigned ReadKeptChangeMarks(Reader& r, const ChunkHeader& h, LoadContext& c) {
  std::vector<uint64_t> marks;
  if (!ParseMarks(r, h, &marks)) return R::kNoData;
  c.Project->SetKeptChangeMarks(std::move(marks));
  return R::kOk;
}

}  // namespace PrjChunks

bool ReadWorkFileKeptMarks(const std::filesystem::path& workFile, std::vector<uint64_t>* marks) {
  marks->clear();
  // Never waited on: a pipe or a device is no work file.
  const int fd = ::open(workFile.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  const bool read =
      ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadWorkFileKeptMarks(fd, marks);
  ::close(fd);
  return read;
}

bool ReadWorkFileKeptMarks(int fd, std::vector<uint64_t>* marks) {
  using namespace PrjBytes;
  marks->clear();
  bool read = CheckIsVelumoPrjFd(fd) != 0;
  // Chunk by chunk, their payloads passed over but the one looked for.
  for (off_t at = off_t(PrjChunks::kWorkFileHeader); read;) {
    uint8_t hb[PrjChunks::kChunkHeader];
    if (::pread(fd, hb, sizeof hb, at) != ssize_t(sizeof hb)) break;
    const ChunkHeader h{GetU32(hb), GetU32(hb + 4), GetU32(hb + 8)};
    at += off_t(sizeof hb);
    // Past the last chunk, or no chunk at all (zeros of a file grown
    // beyond what was written).
    if (h.Tag == Tag("EOfF") || !PrjChunks::PlainTag(hb + 8)) break;
    if (h.Tag == Tag("KChM") && h.Size <= 4 + 8 * PrjChunks::kMaxMarks) {
      std::vector<uint8_t> payload(h.Size);
      Reader r(payload);
      read = ::pread(fd, payload.data(), h.Size, at) == ssize_t(h.Size) &&
             PrjChunks::ParseMarks(r, h, marks);
      break;
    }
    at += off_t(h.Size);
  }
  return read;
}

}  // namespace VelumoLib
