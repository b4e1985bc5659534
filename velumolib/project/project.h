#pragma once
// The project: the records of all source and computed images, their two ID
// counters, the rectification search parameters and the file name. Callers
// see the images through wrappers made on request, at most one alive per
// record; changes made through them mark the project modified.
//
// Image IDs start at 1 and are never reused; kNoID in an out-argument means
// no image. A computed image is addressed by its source image's ID with its
// own ID or with its index among that source image's computed images.
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/fondix/std_interface.h"
#include "platform/rasfil/img_io_expert.h"
#include "velumolib/project/image_store.h"
#include "velumolib/project/images.h"

namespace VelumoLib {

inline constexpr Fondix::Guid IID_IVelumoProject{"{3E8C1A52-6D0B-4F27-9B44-1A7E5C2D9F00}"};

class IVelumoProject : public virtual Fondix::IStdDataInterface {
 public:
  virtual unsigned ClearProject() = 0;
  virtual unsigned GetDefRctfISearchParms(VelumoRctfISearchParms* p) = 0;
  virtual unsigned GetRctfISearchParms(VelumoRctfISearchParms* p) = 0;
  // Null resets the defaults.
  virtual unsigned SetRctfISearchParms(const VelumoRctfISearchParms* p) = 0;
  virtual unsigned GetSourceImageCount(uint32_t* count) = 0;
  virtual unsigned GetSourceImageID(uint32_t index, uint32_t* id) = 0;
  virtual unsigned GetSourceImageIndex(uint32_t id, uint32_t* index) = 0;
  virtual unsigned GetSourceImage(uint32_t index, IVelumoSrcImage** image) = 0;
  virtual unsigned GetSourceImageByID(uint32_t id, IVelumoSrcImage** image) = 0;
  // The new image's items lie on its file's rows as stored, as the format
  // has it; a caller that reads the file upright says so (SetUpright).
  virtual unsigned AddSourceImage(const RXL_IMGINFO* info, uint32_t* id) = 0;
  // Removes the image with its computed images; deleteFiles asks to delete
  // the files the program wrote for those computed images.
  virtual unsigned RemoveSourceImage(uint32_t index, uint32_t deleteFiles) = 0;
  virtual unsigned RemoveSourceImageByID(uint32_t id, uint32_t deleteFiles) = 0;
  virtual unsigned LoadFromFile(const char16_t* name, uint32_t* appDataVersion) = 0;
  virtual unsigned SaveToFile(const char16_t* name, uint32_t appDataVersion,
                              uint32_t signatureMode) = 0;
  // name: 256 units; either argument may be null, not both.
  virtual unsigned GetFileName(char16_t* name, uint32_t* length) = 0;
  virtual unsigned ExportVectorsToImgFile(uint32_t srcID, uint32_t cmpID,
                                          Imarex::IImgIOExpert* expert, Imarex::IRasterImage* image,
                                          const char16_t* fileName, uint32_t appDataVersion) = 0;
  virtual unsigned LoadFromImgFileWithVectors(const char16_t* fileName,
                                              uint32_t* appDataVersion) = 0;
  // Changes marked on the project or reported by its parts since it was
  // made: tells a change from none while the modified flag stays set.
  virtual uint64_t GetChangeCount() const = 0;
  // An edit taken back whole outside the undo history (one the user
  // cancelled) leaves the project as it was: its flag and its count.
  virtual void RestoreModified(int flag, uint64_t changeCount) = 0;
};

class IVelumoProjectImp : public virtual IVelumoProject,
                          public virtual Fondix::IStdDataInterfaceImp {
 public:
  // expert: kept with one reference, never called by the project itself.
  explicit IVelumoProjectImp(Imarex::IImgIOExpert* expert);
  ~IVelumoProjectImp() override;

  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  // The implementation object (cast with dynamic_cast to IVelumoProjectImp).
  Fondix::IStdInterface* CastToTopInterface() override {
    return static_cast<IVelumoProject*>(this);
  }

  unsigned ClearProject() override;
  unsigned GetDefRctfISearchParms(VelumoRctfISearchParms* p) override;
  unsigned GetRctfISearchParms(VelumoRctfISearchParms* p) override;
  unsigned SetRctfISearchParms(const VelumoRctfISearchParms* p) override;
  unsigned GetSourceImageCount(uint32_t* count) override;
  unsigned GetSourceImageID(uint32_t index, uint32_t* id) override;
  unsigned GetSourceImageIndex(uint32_t id, uint32_t* index) override;
  unsigned GetSourceImage(uint32_t index, IVelumoSrcImage** image) override;
  unsigned GetSourceImageByID(uint32_t id, IVelumoSrcImage** image) override;
  unsigned AddSourceImage(const RXL_IMGINFO* info, uint32_t* id) override;
  unsigned RemoveSourceImage(uint32_t index, uint32_t deleteFiles) override;
  unsigned RemoveSourceImageByID(uint32_t id, uint32_t deleteFiles) override;
  unsigned LoadFromFile(const char16_t* name, uint32_t* appDataVersion) override;
  unsigned SaveToFile(const char16_t* name, uint32_t appDataVersion,
                      uint32_t signatureMode) override;
  unsigned GetFileName(char16_t* name, uint32_t* length) override;
  unsigned ExportVectorsToImgFile(uint32_t srcID, uint32_t cmpID, Imarex::IImgIOExpert* expert,
                                  Imarex::IRasterImage* image, const char16_t* fileName,
                                  uint32_t appDataVersion) override;
  unsigned LoadFromImgFileWithVectors(const char16_t* fileName, uint32_t* appDataVersion) override;
  uint64_t GetChangeCount() const override { return changes_.load(std::memory_order_relaxed); }
  void RestoreModified(int flag, uint64_t changeCount) override;
  void SetModified(int flag) override;

  // --- Class operations: the wrappers and the project-file drivers.

  // File name empty, search parameters and counters reset, unmodified.
  unsigned InitNewProject();
  Imarex::IImgIOExpert* ImgIOExpert() const { return expert_; }
  void SetFileNameField(const char16_t* name);
  // The images the work file recorded beside itself that the last load
  // found only at the place recorded before, outside the work file's
  // folder: (source ID, computed ID or kNone).
  using ImageKey = std::pair<uint32_t, uint32_t>;
  const std::vector<ImageKey>& ImagesAtOldPlace() const { return atOldPlace_; }
  void SetImagesAtOldPlace(std::vector<ImageKey> keys) { atOldPlace_ = std::move(keys); }
  // The marks of the last changes of image files kept with a save of the
  // project (one random number each, the newest last): the work file
  // carries them, so that whether a save recorded such a change is read
  // from the file itself.
  const std::vector<uint64_t>& KeptChangeMarks() const { return keptMarks_; }
  void SetKeptChangeMarks(std::vector<uint64_t> marks) { keptMarks_ = std::move(marks); }
  void AddKeptChangeMark(uint64_t mark);
  void RemoveKeptChangeMark(uint64_t mark);
  const VelumoRctfISearchParms& SearchParms() const { return searchParms_; }

  // Next-ID counters, as the file stores them.
  uint32_t NextSrcImageID() const { return nextSrcID_; }
  void SetNextSrcImageID(uint32_t next) { nextSrcID_ = next; }
  uint32_t NextCmpImageID() const { return nextCmpID_; }
  void SetNextCmpImageID(uint32_t next) { nextCmpID_ = next; }

  // Records with their lists and vector set (owned by the project), not yet
  // in the project; 30 without memory. Any comp kind is accepted; only
  // "Rect" gets the rectified parts.
  unsigned AllocVLS_SRCIMAGE(std::unique_ptr<VLS_SRCIMAGE>* rec);
  unsigned AllocVLS_CMPIMAGE(uint32_t compKind, std::unique_ptr<VLS_CMPIMAGE>* rec);
  // Appends a record as it stands (the loader); counters are raised past
  // its ID. 10 for null, 2 when an image with that ID is already there.
  unsigned AppendSrcImageRec(std::unique_ptr<VLS_SRCIMAGE> rec);
  unsigned AppendCmpImageRec(std::unique_ptr<VLS_CMPIMAGE> rec);
  // Frees a record that is not (or no longer) in a list.
  void FreeVLS_SRCIMAGE(std::unique_ptr<VLS_SRCIMAGE> rec);
  void FreeVLS_CMPIMAGE(std::unique_ptr<VLS_CMPIMAGE> rec, uint32_t deleteFile);

  // Records in project order (all computed images in one list).
  uint32_t SrcImageRecCount() const { return static_cast<uint32_t>(srcImages_.size()); }
  VLS_SRCIMAGE* SrcImageRecAt(uint32_t index) const;
  uint32_t CmpImageRecCount() const { return static_cast<uint32_t>(cmpImages_.size()); }
  VLS_CMPIMAGE* CmpImageRecAt(uint32_t index) const;

  unsigned GetSrcImageRecByID(uint32_t id, VLS_SRCIMAGE** rec);
  unsigned GetCmpImageCount(uint32_t srcID, uint32_t* count);
  unsigned GetCmpImageRecByIDAndIndex(uint32_t srcID, uint32_t index, VLS_CMPIMAGE** rec);
  unsigned GetCmpImageID(uint32_t srcID, uint32_t index, uint32_t* id);
  // absolute non-zero: position among all computed images.
  unsigned GetCmpImageIndex(uint32_t srcID, uint32_t cmpID, uint32_t absolute, uint32_t* index);
  unsigned GetCmpImageRecByID(uint32_t srcID, uint32_t cmpID, VLS_CMPIMAGE** rec);
  unsigned GetCmpImage(uint32_t srcID, uint32_t index, IVelumoCmpImage** image);
  unsigned GetCmpImageByID(uint32_t srcID, uint32_t cmpID, IVelumoCmpImage** image);
  unsigned AddCmpImage(uint32_t srcID, uint32_t compKind, const RXL_IMGINFO* info, uint32_t* id);
  unsigned FreeCmpImagesBySrcImgID(uint32_t srcID, uint32_t deleteFiles);
  unsigned FreeCmpImageByIDAndIndex(uint32_t srcID, uint32_t index, uint32_t deleteFiles);
  // Records that the program itself wrote the image's file (under its
  // present name, resolved now): only such a file is deleted with the
  // image. 2 when the file does not exist.
  unsigned SetCmpImageFileCreated(uint32_t srcID, uint32_t cmpID);

 private:
  // The record's wrapper with one reference for the caller; made when none
  // is alive.
  unsigned NeedSrcWrapper(VLS_SRCIMAGE* rec, IVelumoSrcImage** image);
  unsigned NeedCmpWrapper(VLS_CMPIMAGE* rec, IVelumoCmpImage** image);
  static void DeleteCreatedFile(const VLS_CMPIMAGE& rec);

  Imarex::IImgIOExpert* expert_;
  uint32_t nextSrcID_ = 1;
  uint32_t nextCmpID_ = 1;
  char16_t fileName_[kFileNameChars] = {};
  VelumoRctfISearchParms searchParms_;
  std::vector<std::unique_ptr<VLS_SRCIMAGE>> srcImages_;
  std::vector<std::unique_ptr<VLS_CMPIMAGE>> cmpImages_;
  std::vector<ImageKey> atOldPlace_;
  std::vector<uint64_t> keptMarks_;
  bool destroying_ = false;
  std::atomic<uint64_t> changes_{0};
};

}  // namespace VelumoLib
