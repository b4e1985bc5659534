/*
 * Runs one export from request to finished file. The request is checked and turned into a DXF
 * version and a concrete vector set, then the writer fills a temporary file through a sink. How
 * the writer ends, normally or by one of three exceptions, decides whether that file is renamed
 * over the target or unlinked.
 */
#include "velumolib/export/dxx_out.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>

#include "platform/fondix/new_file.h"
#include "platform/k9r5/dxf_sink.h"
#include "velumolib/export/dxx_writer.h"
#include "velumolib/project/vectors.h"

namespace K9R5 {

namespace {

DxxOutStatus Failed(unsigned code, int error) {
  DxxOutStatus status;
  status.code = code;
  status.error = error;
  return status;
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
  // file systems, with a short name whatever the target's length. A
  // replaced file keeps its access; a new one has the mode the umask gives.
  errno = 0;
  std::filesystem::path temp;
  const int fd =
      Fondix::CreateReplacementFile(request.OutputFile, ".velumo-export-", 8, ".tmp", false, &temp);
  // errno was cleared above, so a zero here means the failure left no number, and EACCES stands in
  // for it.
  if (fd < 0) return Failed(kDxxCreateFailed, errno ? errno : EACCES);

  int error = 0;
  std::optional<DxxRefusedHatch> refused;
  bool stopped = false;
  {
    TDxfSink sink(fd, version);
    try {
      TDxxWriter(request, *set, sink).Write();
    } catch (const std::bad_alloc&) {
      error = ENOMEM;
    } catch (const TDxxTooLarge& tooLarge) {
      refused = tooLarge.hatch;
    } catch (const TDxxStopped&) {
      stopped = true;
    }
    const int finished = sink.Finish();
    // An out-of-memory error caught above wins over what the sink reports.
    if (!error) error = finished;
  }
  if (refused) {
    ::unlink(temp.c_str());
    DxxOutStatus status = Failed(kDxxTooLarge, 0);
    status.hatch = std::move(*refused);
    return status;
  }
  if (stopped) {
    ::unlink(temp.c_str());
    return Failed(kDxxStopped, 0);
  }
  // A failed rename sets the error too, so the branch below removes the temporary file in both
  // cases.
  if (!error && ::rename(temp.c_str(), request.OutputFile.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temp.c_str());
    return Failed(kDxxWriteFailed, error);
  }
  return {};
}

}  // namespace K9R5
