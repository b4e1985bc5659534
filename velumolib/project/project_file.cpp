// The work-file drivers: header, chunk framing, chunk order and dispatch.
#include "velumolib/project/project_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "platform/fondix/std_ref.h"
#include "platform/lintra/wide_text.h"
#include "platform/varix/save_files.h"
#include "velumolib/project/areas_db.h"
#include "velumolib/project/project.h"
#include "velumolib/project/project_file_chunks.h"

namespace VelumoLib {

namespace PrjBytes {

namespace {
// The watch of the save in progress on this thread, if any.
thread_local UnfitTextWatch* activeWatch = nullptr;
}  // namespace

UnfitTextWatch::UnfitTextWatch() : outer_(activeWatch) {
  activeWatch = this;
}
UnfitTextWatch::~UnfitTextWatch() {
  activeWatch = outer_;
}

// ASCII texts, by far the most common, skip the conversion: UTF-8 and the
// older code page both agree with ASCII.
void GetAnsi(const uint8_t* field, size_t width, std::u16string* text) {
  size_t n = 0;
  bool ascii = true;
  if (width != 0)
    while (n < width - 1 && field[n] != 0) ascii &= field[n++] < 0x80;
  if (!ascii)
    *text = Lintra::ReadUtf8Field(reinterpret_cast<const char*>(field), width);
  else
    text->assign(field, field + n);
}
std::u16string GetAnsi(const uint8_t* field, size_t width) {
  std::u16string text;
  GetAnsi(field, width, &text);
  return text;
}
void PutAnsi(uint8_t* field, size_t width, std::u16string_view text) {
  if (width == 0) return;
  bool ascii = true;
  for (char16_t c : text) ascii &= c < 0x80;
  if (!ascii) {
    if (!Lintra::WriteUtf8Field(reinterpret_cast<char*>(field), width, text) && activeWatch &&
        !activeWatch->seen_) {
      activeWatch->seen_ = true;
      activeWatch->text_ = text;
    }
    return;
  }
  const size_t n = std::min(text.size(), width - 1);
  for (size_t i = 0; i < n; ++i) field[i] = uint8_t(text[i]);
  std::memset(field + n, 0, width - n);
}
std::u16string_view WideField(const char16_t* field, size_t width) {
  return Lintra::FieldText(field, width);
}
void SetWideField(char16_t* field, size_t width, std::u16string_view text) {
  Lintra::CopyToField(field, width, text);
}

}  // namespace PrjBytes

namespace {

using namespace PrjBytes;
using namespace PrjChunks;

constexpr uint32_t kMagic = 0x41414141;
constexpr uint32_t kFormatVersion = 0x20000;
constexpr size_t kHeaderSize = 44;
constexpr char kSigVelumo[] = "QUENZ.VELUMO.32";
constexpr char kSigDunero[] = "QUENZ.DUNERO.32";
constexpr uint32_t kSearchPayload = 100;
constexpr uint32_t kEofPayload = 20;

// 0 ordinary signature, 2 areas signature, else no valid header.
int HeaderSignature(const uint8_t* h) {
  const uint32_t magic = GetU32(h);
  const uint32_t version = GetU32(h + 20);
  if (magic != kMagic && magic != 0) return -1;
  if (version < 0x10000 || version > kFormatVersion) return -1;
  char sig[17] = {};
  std::memcpy(sig, h + 4, 16);
  if (std::strcmp(sig, kSigVelumo) == 0) return 0;
  if (std::strcmp(sig, kSigDunero) == 0) return 2;
  return -1;
}

void WriteHeader(Writer& w, const VelumoPrjSaveParms& p) {
  Record h(kHeaderSize);
  h.U32(0, kMagic);
  const uint32_t mode = (p.Flags >> 2) & 3;
  const char* sig = mode == 0 ? kSigVelumo : kSigDunero;
  std::memcpy(h.at(4), sig, std::strlen(sig));
  h.U32(20, kFormatVersion);
  h.U32(24, p.AppDataVersion);
  w.Bytes(h.bytes());
}

void WriteSearchParms(Writer& w, const IVelumoProjectImp& project) {
  w.Header(kSearchPayload, kV10, Tag("?Rec"));
  const auto* p = reinterpret_cast<const uint8_t*>(&project.SearchParms());
  w.Bytes(p + 4, kSearchPayload);
}

void WriteEOFMarker(Writer& w) {
  w.Header(kEofPayload, kV10, Tag("EOfF"));
  const uint8_t payload[kEofPayload] = {'E', 'O', 'F', 0};
  w.Bytes(payload, kEofPayload);
}

unsigned ReadSearchParms(Reader& r, const ChunkHeader& h, LoadContext& c) {
  if (h.Version != kV10 || h.Size != kSearchPayload) return ProjectResult::kNoData;
  const uint8_t* p = r.Take(kSearchPayload);
  if (!p) return ProjectResult::kNoData;
  VelumoRctfISearchParms parms;
  parms.Size = kSearchParmsSize;
  Fondix::DSStructInit(&parms);
  std::memcpy(reinterpret_cast<uint8_t*>(&parms) + 4, p, kSearchPayload);
  return c.Project->SetRctfISearchParms(&parms);
}

unsigned ReadEOFMarker(Reader& r, const ChunkHeader& h) {
  if (h.Version != kV10 || h.Size != kEofPayload) return ProjectResult::kNoData;
  const uint8_t* p = r.Take(kEofPayload);
  if (!p || std::memcmp(p, "EOF", 4) != 0) return ProjectResult::kNoData;
  return ProjectResult::kOk;
}

bool IsElementTag(uint32_t tag) {
  static constexpr uint32_t kTags[] = {0,           Tag("SImg"), Tag("CImg"), Tag("SGCP"),
                                       Tag("RGCP"), Tag("RKMe"), Tag("RCMe"), Tag("SThu"),
                                       Tag("CThu"), Tag("DMRK"), Tag("WDLy"), Tag("WDVc")};
  for (uint32_t t : kTags)
    if (t == tag) return true;
  return false;
}

constexpr unsigned kEndOfFile = 0x7FFFFFFF;  // internal: the end marker was read

unsigned DispatchChunk(Reader& r, const ChunkHeader& h, LoadContext& c) {
  switch (h.Tag) {
    case Tag("?Rec"):
      return ReadSearchParms(r, h, c);
    case Tag("SImL"):
      return ReadSrcImageList(r, h, c);
    case Tag("SUpr"):
      return ReadUprightList(r, h, c);
    case Tag("CadL"):
    case Tag("SGPL"):
    case Tag("SDML"):
    case Tag("RGPL"):
    case Tag("RKML"):
    case Tag("RCML"):
    case Tag("RRoT"):
    case Tag("PYAS"):
    case Tag("PYBC"):
      return ReadItemChunk(r, h, c);
    case Tag("SThL"):
    case Tag("CThL"):
      return ReadThumbnailList(r, h, c);
    case Tag("CImL"):
      return ReadCmpImageList(r, h, c);
    case Tag("RAxs"):
      return ReadCmpOpticalAxis(r, h, c);
    case Tag("RelN"):
      return ReadImagePlaces(r, h, c);
    case Tag("KChM"):
      return ReadKeptChangeMarks(r, h, c);
    case Tag("VeLT"):
      return ReadLayerTable(r, h, c);
    case Tag("NCLT"):
      return ReadCostLayerTable(r, h, c);
    case Tag("VeVL"): {
      const uint64_t size = r.Remaining();
      ChunkWindow window({r.Take(size), size_t(size)});
      return ReadVectorList(window, h, c);
    }
    case Tag("WDVL"):
      return ProjectResult::kBadArg;
    case Tag("EOfF"): {
      const unsigned rc = ReadEOFMarker(r, h);
      return rc == 0 ? kEndOfFile : rc;
    }
    default:
      return IsElementTag(h.Tag) ? ProjectResult::kNoData : ProjectResult::kOk;
  }
}

// The chunks of the file after its header, in the writer's order.
unsigned WriteChunks(Writer& w, const SaveContext& c) {
  IVelumoProjectImp& project = *c.Project;
  if (!c.ToStream()) WriteSearchParms(w, project);
  unsigned rc = WriteSrcImageList(w, c);
  if (rc == 0) rc = WriteSrcItemLists(w, c);
  if (rc == 0) rc = WriteImageVectors(w, c, false);
  if (rc == 0) rc = WriteCmpImageList(w, c);
  if (rc == 0) rc = WriteCmpItemLists(w, c);
  if (rc == 0) rc = WriteImageVectors(w, c, true);
  if (rc == 0 && !c.ToStream()) rc = WriteTracingData(w, c);
  if (rc == 0) rc = WriteImagePlaces(w, c);
  if (rc == 0) rc = WriteKeptChangeMarks(w, c);
  if (rc == 0 && !c.ToStream()) rc = WriteSrcThumbnails(w, c);
  if (rc == 0 && !c.ToStream()) rc = WriteCmpThumbnails(w, c);
  if (rc == 0) WriteEOFMarker(w);
  return rc;
}

// A new file beside the target, renamed over it only after the data is
// written and flushed; the previous file stays untouched on any failure,
// and the new one is removed. Through a link the file it names is
// replaced, so the link stays; the new file keeps the old one's access.
class CReplacingFile {
 public:
  explicit CReplacingFile(const std::u16string& name)
      : target_(Varix::LinkTarget(std::filesystem::path(name))) {}
  ~CReplacingFile() {
    if (out_ && out_->IsOpen()) out_->Close();
  }
  unsigned Open() {
    // Locked while it is written: a cleanup of dead saves passes it over.
    temp_ = std::make_unique<Varix::TSaveTempFile>(target_, target_);
    if (!temp_->Made()) return Refused(unsigned(Flumex::kFlxIoError));
    out_ = Fondix::StdRef<Flumex::IFlxBasicOStream>::Adopt(Flumex::CreateFileOStream());
    if (!out_) return ProjectResult::kNoMemory;
    int rc = out_->SetFileName(temp_->Path().u16string().c_str());
    if (rc == 0) rc = out_->Open(Flumex::kFlxModeCreateDurable);
    return Refused(unsigned(rc));
  }
  // The first failure is kept and answered by Error.
  bool Write(std::span<const uint8_t> data) {
    if (error_ == 0) error_ = Refused(unsigned(out_->Write(data.data(), data.size())));
    return error_ == 0;
  }
  unsigned Error() const { return error_; }
  // The system's reason for the first refused operation.
  std::error_code Refusal() const { return refusal_; }
  unsigned Commit() {
    int rc = int(error_);
    if (rc == 0) rc = int(Refused(unsigned(out_->Flush(true))));
    const int closed = int(Refused(unsigned(out_->Close())));
    if (rc == 0) rc = closed;
    if (rc != 0) return unsigned(rc);
    // The replaced file's blocks are freed when its last name and its last
    // descriptor are gone, which takes long for a large file: a descriptor
    // held across the rename and closed on a thread of its own keeps that
    // out of the save.
    const int replaced = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC);
    const bool renamed = temp_->RenameOver(target_);
    const std::error_code notRenamed{errno, std::generic_category()};
    if (replaced >= 0) std::thread([replaced] { ::close(replaced); }).detach();
    if (!renamed) {
      if (!refusal_) refusal_ = notRenamed;
      return unsigned(Flumex::kFlxIoError);
    }
    return ProjectResult::kOk;
  }

 private:
  // Keeps the system's reason of a refusal, read at once.
  unsigned Refused(unsigned rc) {
    if (rc == unsigned(Flumex::kFlxIoError) && !refusal_ && errno != 0)
      refusal_ = {errno, std::generic_category()};
    return rc;
  }

  std::filesystem::path target_;
  std::unique_ptr<Varix::TSaveTempFile> temp_;
  Fondix::StdRef<Flumex::IFlxBasicOStream> out_;
  unsigned error_ = 0;
  std::error_code refusal_;
};

// Bytes built before they go on to the file: large enough for few calls,
// small enough to stay in the caches.
constexpr size_t kSaveSpillBytes = size_t{4} << 20;

// Appends to the caller's stream; a failed write cuts the stream back.
unsigned AppendToStream(Flumex::IFlxOStream* out, std::span<const uint8_t> data) {
  uint64_t size = 0;
  int rc = out->GetSize(&size);
  if (rc == 0) rc = out->SetPosition(size);
  if (rc != 0) return unsigned(rc);
  rc = out->Write(data.data(), data.size());
  if (rc == 0) rc = out->Flush(false);
  if (rc != 0) {
    out->Truncate(size);
    out->SetPosition(size);
  }
  return unsigned(rc);
}

}  // namespace

uint32_t CheckIsVelumoPrjFile(const char16_t* path) {
  if (!path) return 0;
  auto in = Fondix::StdRef<Flumex::IFlxBasicIStream>::Adopt(Flumex::CreateFileIStream());
  if (!in || in->SetFileName(path) != 0 || in->Open(Flumex::kFlxModeRead) != 0) return 0;
  uint8_t h[kHeaderSize];
  size_t got = 0;
  if (in->Read(h, kHeaderSize, &got) != 0 || got != kHeaderSize) return 0;
  return HeaderSignature(h) >= 0 ? 1 : 0;
}

uint32_t CheckIsVelumoPrjFd(int fd) {
  uint8_t h[kHeaderSize];
  return ::pread(fd, h, kHeaderSize, 0) == ssize_t(kHeaderSize) && HeaderSignature(h) >= 0 ? 1 : 0;
}

CVelumoPrjFileDriver::CVelumoPrjFileDriver() = default;
CVelumoPrjFileDriver::~CVelumoPrjFileDriver() = default;

unsigned CVelumoPrjFileDriver::GetProject(IVelumoProject** out) {
  if (!out) return ProjectResult::kBadArg;
  *out = project_.get();
  if (*out) (*out)->AddRef();
  return ProjectResult::kOk;
}

unsigned CVelumoPrjFileDriver::SetProject(IVelumoProject* project) {
  // The driver reads and fills the project's own lists.
  auto* imp = dynamic_cast<IVelumoProjectImp*>(project);
  if (project && !imp) return ProjectResult::kBadArg;
  project_ = Fondix::StdRef<IVelumoProjectImp>::Share(imp);
  return ProjectResult::kOk;
}

unsigned CVelumoPrjFileDriver::GetDUNERODB(IDUNERODB** out) {
  if (!out) return ProjectResult::kBadArg;
  *out = db_.get();
  if (*out) (*out)->AddRef();
  return ProjectResult::kOk;
}

unsigned CVelumoPrjFileDriver::SetDUNERODB(IDUNERODB* db) {
  db_ = Fondix::StdRef<IDUNERODB>::Share(db);
  return ProjectResult::kOk;
}

unsigned CVelumoPrjFileDriver::GetFileName(char16_t* buffer, uint32_t* length) const {
  if (!buffer && !length) return ProjectResult::kBadArg;
  if (buffer) {
    const size_t n = std::min<size_t>(fileName_.size(), kPrjDriverNameChars - 1);
    std::copy_n(fileName_.data(), n, buffer);
    buffer[n] = u'\0';
  }
  if (length) *length = uint32_t(fileName_.size());
  return ProjectResult::kOk;
}

namespace {
thread_local std::u16string lastUnfitText;
thread_local std::error_code lastSaveRefusal;
}  // namespace

bool FitsWorkFileName(std::u16string_view name) {
  char field[kFileNameChars];
  return name.size() < kFileNameChars && Lintra::WriteUtf8Field(field, sizeof field, name);
}

std::u16string LastUnfitSaveText() {
  return lastUnfitText;
}

std::error_code LastSaveRefusal() {
  return lastSaveRefusal;
}

unsigned IVelumoProjectSaverImp::SetFileName(const char16_t* name) {
  if (!name) return ProjectResult::kBadArg;
  fileName_ = name;
  return ProjectResult::kOk;
}

unsigned IVelumoProjectSaverImp::Save(const VelumoPrjSaveParms* parms) {
  if (!Project() || !parms || parms->Size < sizeof(VelumoPrjSaveParms))
    return ProjectResult::kBadArg;
  const std::u16string_view workFile =
      (parms->Flags & kPrjSaveToStream) ? std::u16string_view() : std::u16string_view(fileName_);
  const SaveContext c{Project(), parms, workFile};
  // Modes 1 and 3 have no signature: the file would not load again.
  if ((parms->Flags >> 2) & 1) return ProjectResult::kBadArg;
  if (c.ToStream() && !parms->Stream) return ProjectResult::kBadArg;
  if (c.OneImage()) {
    VLS_CMPIMAGE* cmp = nullptr;
    const unsigned rc = Project()->GetCmpImageRecByID(parms->SrcImageID, parms->CmpImageID, &cmp);
    if (rc != 0) return rc;
  }
  if (!c.ToStream() && fileName_.empty()) return ProjectResult::kBadArg;
  lastUnfitText.clear();
  lastSaveRefusal.clear();
  UnfitTextWatch watch;
  // A text cut to its field would name something else on loading.
  auto unfit = [&watch] {
    lastUnfitText = watch.Text();
    return ProjectResult::kTextTooLong;
  };
  Writer w;
  if (c.ToStream()) {
    WriteHeader(w, *parms);
    const unsigned rc = WriteChunks(w, c);
    if (rc != 0) return rc;
    if (watch.Seen()) return unfit();
    return AppendToStream(parms->Stream, w.data());
  }
  CReplacingFile file(fileName_);
  if (unsigned rc = file.Open()) {
    lastSaveRefusal = file.Refusal();
    return rc;
  }
  w.SetSink([&file](std::span<const uint8_t> bytes) { return file.Write(bytes); }, kSaveSpillBytes);
  WriteHeader(w, *parms);
  unsigned rc = WriteChunks(w, c);
  if (rc == 0 && watch.Seen()) return unfit();
  if (rc == 0) w.Spill(true);
  // A failed write is the answer, whatever the chunk writers made of it.
  if (file.Error() != 0) rc = file.Error();
  if (rc == 0) rc = file.Commit();
  if (rc != 0) lastSaveRefusal = file.Refusal();
  return rc;
}

unsigned IVelumoProjectLoaderImp::SetFileName(const char16_t* name) {
  if (!name) return ProjectResult::kBadArg;
  fileName_ = name;
  const size_t dot = fileName_.rfind(u'.');
  const size_t slash = fileName_.find_last_of(u"/\\");
  mode_ = 0;
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash))
    mode_ = Lintra::CompareNoCase(std::u16string_view(fileName_).substr(dot), u".DWK") == 0;
  return ProjectResult::kOk;
}

namespace {

// Reads exactly count bytes; a short read is a damaged file.
unsigned ReadExactly(Flumex::IFlxIStream* in, void* buffer, size_t count) {
  size_t got = 0;
  const int rc = in->Read(buffer, count, &got);
  if (got == count) return ProjectResult::kOk;
  return rc != 0 && rc != Flumex::kFlxEnd ? unsigned(rc) : ProjectResult::kNoData;
}

unsigned LoadChunks(Flumex::IFlxIStream* in, LoadContext& c, bool requireEnd) {
  // Reused from chunk to chunk, and never cleared: the read fills it.
  std::unique_ptr<uint8_t[]> payload;
  size_t capacity = 0;
  for (;;) {
    // Ends at a chunk boundary without the end marker.
    if (in->CanRead(12) != 0) return requireEnd ? ProjectResult::kNoData : ProjectResult::kOk;
    uint8_t hb[12];
    unsigned rc = ReadExactly(in, hb, 12);
    if (rc != 0) return rc;
    const ChunkHeader h{GetU32(hb), GetU32(hb + 4), GetU32(hb + 8)};
    if (in->CanRead(h.Size) != 0) return ProjectResult::kNoData;
    if (h.Tag == Tag("VeVL")) {
      // By far the longest chunk: parsed as it is read, a window at a time.
      ChunkWindow window(in, h.Size);
      rc = ReadVectorList(window, h, c);
      if (window.Failure() != 0) return window.Failure();
      if (rc == 0) rc = window.Finish();
      if (rc != 0) return rc;
      continue;
    }
    if (h.Size > capacity) {
      payload.reset(new (std::nothrow) uint8_t[h.Size]);
      capacity = payload ? h.Size : 0;
      if (!payload) return ProjectResult::kNoMemory;
    }
    rc = ReadExactly(in, payload.get(), h.Size);
    if (rc != 0) return rc;
    // The reader sees its payload only; what it leaves unread is skipped.
    Reader r({payload.get(), h.Size});
    rc = DispatchChunk(r, h, c);
    if (rc == kEndOfFile) return ProjectResult::kOk;
    if (rc != 0) return rc;
  }
}

}  // namespace

unsigned IVelumoProjectLoaderImp::Load(const VelumoPrjLoadParms* parms, uint32_t* appDataVersion) {
  if (!Project() || !parms || parms->Size < sizeof(VelumoPrjLoadParms))
    return ProjectResult::kNoData;
  if (appDataVersion) *appDataVersion = 0xFFFFFFFF;
  unsigned rc = ProjectResult::kOk;
  Fondix::StdRef<Flumex::IFlxBasicIStream> own;
  Flumex::IFlxIStream* in = nullptr;
  if (parms->Flags & kPrjLoadFromStream) {
    in = parms->Stream;
    if (!in) rc = ProjectResult::kBadArg;
    if (rc == 0) rc = unsigned(in->SetPosition(parms->Position));
  } else {
    own = Fondix::StdRef<Flumex::IFlxBasicIStream>::Adopt(Flumex::CreateFileIStream());
    in = own.get();
    if (!in) rc = ProjectResult::kNoMemory;
    if (rc == 0) rc = unsigned(in->SetFileName(fileName_.c_str()));
    if (rc == 0) rc = unsigned(in->Open(Flumex::kFlxModeRead));
  }
  if (rc == 0) {
    uint8_t h[kHeaderSize];
    rc = ReadExactly(in, h, kHeaderSize);
    const int sig = rc == 0 ? HeaderSignature(h) : 0;
    if (rc == 0 && sig < 0) rc = ProjectResult::kNoData;
    if (rc == 0) {
      if (sig == 2) mode_ = 2;
      if (appDataVersion) *appDataVersion = GetU32(h + 24);
    }
  }
  if (rc == 0) {
    LoadContext c{Project(), mode_, {}};
    rc = LoadChunks(in, c, requireEnd_);
    // Names relative to the work file are taken from where it lies now.
    if (rc == 0 && !(parms->Flags & kPrjLoadFromStream)) SettleImagePlaces(c, fileName_);
  }
  if (own && own->IsOpen()) {
    const int closed = own->Close();
    if (rc == 0) rc = unsigned(closed);
  }
  if (rc == 0 && mode_ == 1) ConvertAreasVariant(Project());
  Project()->SetModified(0);
  return rc;
}

unsigned LoadProjectFromFile(IVelumoProjectImp* project, const char16_t* name,
                             uint32_t* appDataVersion) {
  if (!project || !name) return ProjectResult::kBadArg;
  if (appDataVersion) *appDataVersion = 0xFFFFFFFF;
  unsigned rc = project->ClearProject();
  if (rc != 0) return rc;
  auto loader = Fondix::StdRef<IVelumoProjectLoaderImp>::Adopt(new IVelumoProjectLoaderImp);
  loader->SetProject(project);
  loader->SetFileName(name);
  VelumoPrjLoadParms parms;
  rc = loader->Load(&parms, appDataVersion);
  if (rc == 0) {
    project->SetFileNameField(name);
  } else {
    project->ClearProject();
    project->SetFileNameField(u"");
  }
  project->SetModified(0);
  return rc;
}

unsigned SaveProjectToFile(IVelumoProjectImp* project, const char16_t* name,
                           uint32_t appDataVersion, uint32_t signatureMode) {
  if (!project || !name) return ProjectResult::kBadArg;
  auto saver = Fondix::StdRef<IVelumoProjectSaverImp>::Adopt(new IVelumoProjectSaverImp);
  saver->SetProject(project);
  saver->SetFileName(name);
  VelumoPrjSaveParms parms;
  parms.AppDataVersion = appDataVersion;
  parms.Flags = (signatureMode & 3) << 2;
  const unsigned rc = saver->Save(&parms);
  if (rc == 0) {
    project->SetFileNameField(name);
    project->SetModified(0);
  }
  return rc;
}

}  // namespace VelumoLib
