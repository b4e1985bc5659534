#include "velumolib/export/dxx_out.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/k9r5/dxf_sink.h"
#include "platform/varix/temp_files.h"
#include "velumolib/export/dxx_writer.h"
#include "velumolib/project/vectors.h"

namespace K9R5 {

namespace {

DxxOutStatus Failed(unsigned code, int error) {
  return {code, error};
}

// The mode a new file gets from the process's file mask.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

DxxOutStatus PerformDxxOut(const DxxOutParms& request) {
  if (!request.Vectors || request.OutputFile.empty() || !request.OutputFile.has_filename())
    return Failed(kDxxBadArg, 0);
  DL_Codes::version version;
  if (request.Format == kFormatDxfR12)
    version = DL_Codes::AC1009;
  else if (request.Format == kFormatDxf2000)
    version = DL_Codes::AC1015;
  else
    return Failed(kDxxNotImplemented, 0);
  auto* set = dynamic_cast<VelumoLib::IVelumoVectorsImp*>(request.Vectors);
  if (!set) return Failed(kDxxBadArg, 0);

  // A file of our own beside the target, so that the rename cannot cross
  // file systems.
  std::filesystem::path folder = request.OutputFile.parent_path();
  if (folder.empty()) folder = ".";
  errno = 0;
  std::string prefix(1, '.');
  prefix += request.OutputFile.filename().string();
  prefix += '.';
  const std::filesystem::path temp = Varix::CreateTempFileInFolder(folder, prefix, ".tmp");
  if (temp.empty()) return Failed(kDxxCreateFailed, errno ? errno : EACCES);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return Failed(kDxxCreateFailed, error);
  }

  int error = 0;
  {
    TDxfSink sink(fd, version);
    try {
      TDxxWriter(request, *set, sink).Write();
    } catch (const std::bad_alloc&) {
      error = ENOMEM;
    }
    const int finished = sink.Finish();
    if (!error) error = finished;
  }
  if (!error && ::chmod(temp.c_str(), NewFileMode()) != 0) error = errno;
  if (!error && ::rename(temp.c_str(), request.OutputFile.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temp.c_str());
    return Failed(kDxxWriteFailed, error);
  }
  return {};
}

}  // namespace K9R5
