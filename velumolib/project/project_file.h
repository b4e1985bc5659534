#pragma once
// The project work file: a 44-byte header and tagged chunks. The saver builds
// the whole file in memory and replaces the target only after a complete,
// flushed write, so a failed save never touches the previous file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/flumex/streams.h"
#include "platform/fondix/std_interface.h"
#include "platform/fondix/std_ref.h"

namespace VelumoLib {

class IDUNERODB;
class IVelumoProject;
class IVelumoProjectImp;

inline constexpr uint32_t kPrjSaveOneImage = 1u << 0;
inline constexpr uint32_t kPrjSaveToStream = 1u << 1;
inline constexpr uint32_t kPrjLoadFromStream = 1u << 0;

struct VelumoPrjLoadParms {
  uint32_t Size = sizeof(VelumoPrjLoadParms);
  uint32_t Flags = 0;
  Flumex::IFlxIStream* Stream = nullptr;  // not owned
  uint64_t Position = 0;
};

struct VelumoPrjSaveParms {
  uint32_t Size = sizeof(VelumoPrjSaveParms);
  uint32_t AppDataVersion = 0;
  uint32_t Flags = 0;  // bits 2-3: signature mode (0 or 2)
  uint32_t SrcImageID = 0xFFFFFFFF;
  uint32_t CmpImageID = 0xFFFFFFFF;
  Flumex::IFlxOStream* Stream = nullptr;  // not owned
};

// The kept change marks a work file carries, read without loading it;
// false when it cannot be read or is no work file.
bool ReadWorkFileKeptMarks(const std::filesystem::path& workFile, std::vector<uint64_t>* marks);
// The same from a file open for reading.
bool ReadWorkFileKeptMarks(int fd, std::vector<uint64_t>* marks);

// 1 when the file begins with a valid work-file header, else 0.
uint32_t CheckIsVelumoPrjFile(const char16_t* path);
// The same for a file open for reading, read from its start.
uint32_t CheckIsVelumoPrjFd(int fd);

// What the loader and the saver share: the project they work on and an
// areas database, each held with one reference, and the file name. Both are
// reference-counted and made with new; StdClassFree or the last Release
// ends them.
class CVelumoPrjFileDriver : public virtual Fondix::IStdInterfaceImp {
 public:
  // 10 without out; else the project with one added reference (null when
  // none is set).
  unsigned GetProject(IVelumoProject** out);
  // Null clears; 10 for a project of another implementation.
  unsigned SetProject(IVelumoProject* project);
  unsigned GetDUNERODB(IDUNERODB** out);
  unsigned SetDUNERODB(IDUNERODB* db);
  // 10 when both are null. The buffer holds kPrjDriverNameChars units; a
  // longer name is cut there and length still gives its whole length.
  unsigned GetFileName(char16_t* buffer, uint32_t* length) const;

 protected:
  CVelumoPrjFileDriver();
  ~CVelumoPrjFileDriver() override;
  IVelumoProjectImp* Project() const { return project_.get(); }

  std::u16string fileName_;

 private:
  Fondix::StdRef<IVelumoProjectImp> project_;
  Fondix::StdRef<IDUNERODB> db_;
};

inline constexpr uint32_t kPrjDriverNameChars = 260;

class IVelumoProjectSaverImp : public CVelumoPrjFileDriver {
 public:
  IVelumoProjectSaverImp() = default;
  unsigned SetFileName(const char16_t* name);
  // 10 for a bad request or a signature mode that has no signature; with
  // one image, 2 unless the source image has that computed image; 12 when
  // a name or text does not fit its field (nothing is written).
  unsigned Save(const VelumoPrjSaveParms* parms);

 protected:
  ~IVelumoProjectSaverImp() override = default;
};

class IVelumoProjectLoaderImp : public CVelumoPrjFileDriver {
 public:
  IVelumoProjectLoaderImp() = default;
  // Sets reading mode 1 for an areas-variant name (extension ".dwk").
  unsigned SetFileName(const char16_t* name);
  unsigned Load(const VelumoPrjLoadParms* parms, uint32_t* appDataVersion);
  uint32_t ReadingMode() const { return mode_; }
  // With it set, a stream that ends without its end-marker chunk is damaged
  // (answer 2) instead of complete.
  void RequireEndMarker(bool on) { requireEnd_ = on; }

 protected:
  ~IVelumoProjectLoaderImp() override = default;

 private:
  uint32_t mode_ = 0;
  bool requireEnd_ = false;
};

// What the project's LoadFromFile and SaveToFile do: clear, load, and on
// failure clear again; save and on success take the name and mark the
// project unmodified.
unsigned LoadProjectFromFile(IVelumoProjectImp* project, const char16_t* name,
                             uint32_t* appDataVersion);
unsigned SaveProjectToFile(IVelumoProjectImp* project, const char16_t* name,
                           uint32_t appDataVersion, uint32_t signatureMode);

// True when the name fits an image's file-name field, in memory and in
// the work file.
bool FitsWorkFileName(std::u16string_view name);

// The text that made the last save on this thread answer 12; empty after
// any other answer.
std::u16string LastUnfitSaveText();
// The system's reason for the last save on this thread to its file, when
// it refused one; none after a save that succeeded or failed otherwise.
std::error_code LastSaveRefusal();

}  // namespace VelumoLib
