#pragma once
// The project window: owns the open project, shows it as a tree with
// thumbnails in the main window's project dock, and runs New, Open, Save,
// Save as, Close and adding source images for the main window's commands.
// Dialogs and message boxes go through seams that tests replace.
#include <QObject>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/pixara/roto_trans.h"
#include "velumo/imagewin/print_command.h"
#include "velumo/project/image_size_record.h"
#include "velumo/project/image_window_registry.h"
#include "velumo/project/project_save.h"
#include "velumo/project/project_tree.h"
#include "velumolib/project/project.h"

class QListWidget;
class QTreeWidget;
class QWidget;

namespace velumo {

class TFenzoMainForm;
class IProjectHost;
class TFenzoCmdSet;

enum class TPrjAnswer { kYes, kNo, kCancel };

}  // namespace velumo
namespace VelumoLib {
class IVelumoRectifiedImage;
}
namespace velumo {

// Pixel sizes and scales a rectified image's roto-translation gives its
// vectors' export; 1 and no georeference when it has none.
struct TVectorExportScale {
  double pixelX = 1.0, pixelY = 1.0, scaleX = 1.0, scaleY = 1.0;
  Fondix::StdRef<Pixara::IGfxRotoTrans> geoRef;
};
TVectorExportScale VectorExportScale(VelumoLib::IVelumoRectifiedImage* image,
                                     const std::u16string& file);

struct TProjectFormSeams {
  // A file name to save under; empty when cancelled.
  std::function<QString(const QString& filter, const QString& defExt)> askSaveName;
  // A project to open; empty when cancelled.
  std::function<QString(const QString& filter)> askOpenName;
  // Pictures to add; empty when cancelled.
  std::function<QStringList(const QString& filter)> askImageNames;
  // A warning asking Yes or No, No the default; null: askYesNoCancel.
  std::function<TPrjAnswer(const QString& text)> askYesNo;
  // Shows an error.
  std::function<void(const QString& text)> showError;
  // Shows a note.
  std::function<void(const QString& text)> showInfo;
  // Yes / No / Cancel.
  std::function<TPrjAnswer(const QString& text)> askYesNoCancel;
  // Shows a note without asking; null: showInfo.
  std::function<void(const QString& text)> showNote;
  // Real dialogs and message boxes.
  static TProjectFormSeams Dialogs();
};

// Makes the window of an image from its loaded raster, which the window
// keeps; null when it cannot. cmpId is kNoImageId for a source image.
using TImageWindowFactory =
    std::function<TFenzoMDIChildForm*(TImageWindowKind kind, uint32_t srcId, uint32_t cmpId,
                                      Fondix::StdRef<Imarex::IRasterImage> raster)>;

class TProjectForm : public QObject, public IImageWindowProject {
  Q_OBJECT
 public:
  explicit TProjectForm(TProjectFormSeams seams = TProjectFormSeams::Dialogs());
  ~TProjectForm() override;

  // Puts the tree and the thumbnails into the project dock of the main
  // window, once.
  void Attach(TFenzoMainForm& form, IProjectHost& host);
  bool Attached() const { return form_ != nullptr; }
  // The main window's project commands: those enabled while the pane shows.
  void UpdateProjectCmdSets(TFenzoCmdSet& enabled);

  bool ProjectOpen() const override { return bool(project_); }
  VelumoLib::IVelumoProject* Project() const { return project_.get(); }
  VelumoLib::IVelumoProject* GetProject() const { return project_.get(); }
  bool Modified() const;
  // Follows the undo history: back at the point where the work file was
  // last written or read, with nothing changed but by undo steps since,
  // the project is as its file again and no longer modified.
  void FollowUndoHistory();
  // The work file; empty for a project never saved.
  QString FileName() const { return fileName_; }
  QString GetPrjFileName() const { return fileName_; }
  QTreeWidget* Tree() const { return tree_; }
  QListWidget* Thumbs() const { return thumbs_; }

  // Each answers whether it did what it was asked.
  bool DoCmd_New();
  bool DoCmd_Open(const QString& path, int recentIndex);
  bool DoCmd_Save();
  bool DoCmd_SaveAs();
  // Saves under the project's name, or asks for one when it has none or
  // saveAs is set; true when written.
  bool SavePrj(bool saveAs) { return saveAs ? DoCmd_SaveAs() : DoCmd_Save(); }
  // Asks about a modified project, then closes the image windows; their
  // edited rasters are written before the question. True when no project
  // is open afterwards; Cancel keeps the project and every window.
  bool DoCmd_Close();
  // Closes the project as Close answered No does, without asking: the
  // changes are dropped with the bitmaps no save recorded.
  bool CloseDiscarding();
  bool DoCmd_AddSrcImages();
  // Adds the pictures as source images, without copying (dropped files);
  // answers how many were added. A full project takes none and says so.
  int AddSourceImages(const QStringList& files);
  bool AddSourceImage(const QString& file);
  bool ProcessOnClick(std::uint16_t id);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 public:
  // --- Image windows of the project.
  void SetImageWindowFactory(TImageWindowFactory factory) { factory_ = std::move(factory); }
  // The open window of the image, or null.
  TFenzoMDIChildForm* GetSrcImageForm(uint32_t srcId) const;
  TFenzoMDIChildForm* GetCmpImageForm(uint32_t srcId, uint32_t cmpId) const;
  // The open window brought to the front, or a new one made from the
  // loaded file; null when the image is unknown, its file cannot be loaded
  // (the user is told) or no window can be made.
  TFenzoMDIChildForm* OpenSrcImageForm(uint32_t srcId);
  TFenzoMDIChildForm* OpenCmpImageForm(uint32_t srcId, uint32_t cmpId);
  // Windows made elsewhere (the rectification result) join the list.
  void AddImgForm(TFenzoMDIChildForm* form, TImageWindowKind kind, uint32_t srcId, uint32_t cmpId);
  void RemoveImgForm(const TFenzoMDIChildForm* form) { windows_.Remove(form); }
  // Each runs the windows' close queries and stops at the first refusal;
  // true when all asked for are closed. Without `ask` no window is asked.
  bool CloseAllImgForms(bool ask = true);
  bool CloseAllCmpImgForms(uint32_t srcId);
  bool CloseThisForm(TFenzoMDIChildForm* form);
  size_t ImgFormCount() const { return windows_.Count(); }
  // Every open rectified window writes its changed raster to its file;
  // true when one was written (its thumbnail changed with it).
  bool SaveModifiedImages();
  // Command 301: opens the image of the selected tree node.
  void DoCmd_OpenSelPrjItem();
  // Command 151: writes the vectors of a computed image to a DXF file;
  // both ids kNoImageId take the image selected in the tree.
  void DoCmd_ExportVectors(uint32_t sourceId, uint32_t computedId) override;

  // Loads an image file. When it is missing at `path` it is looked for
  // under the same name in the project's folder, and `path` then names the
  // place where it was found. 0 with the image; 30 when the file cannot be
  // opened, 1 when the picture is larger than the settings allow, the
  // reader's code when it cannot be read.
  // The picture upright as the file's EXIF orientation says, or with
  // `upright` false its rows as stored.
  unsigned LoadImageFromFile(std::u16string& path, Fondix::StdRef<Imarex::IRasterImage>* image,
                             bool upright = true);

  // --- Computed images: the raster is written as a bitmap beside the
  // project file ("<source name>_R....bmp") and added under `src` as a
  // rectified image with its thumbnail and tree node; the raster stays the
  // caller's. 0 with the new image's ID; 10 for a missing argument or a
  // project never saved; otherwise the failing step's code, and no file is
  // left behind.
  unsigned AddRectifiedImgToPrj(VelumoLib::IVelumoSrcImage* src, Imarex::IRasterImage* image,
                                uint32_t* newCmpId);
  // Why the last computed image's bitmap could not be written, in words;
  // empty when it was written or no reason is known.
  const QString& ComputedWriteFailure() const { return writeFailure_; }
  // The same as a new source image named "<project name><suffix>....bmp"
  // (suffix "_M" for a mosaic, "_U" for a corrected image).
  unsigned AddMosaicizedImgToPrj(const std::u16string& suffix, Imarex::IRasterImage* image,
                                 uint32_t* newSrcId);

  // --- Commands 306 and 307: a scan added as a source image, and the
  // choice of the scanner. Both need SANE.
  bool ScannerAvailable() const;
  void DoCmd_TWAINAcquireImage();
  void DoCmd_TWAINSelectSource();

  // --- Command 904: the mosaic set-up wizard, then the mosaic computed
  // behind its wait dialog and added as a new source image.
  void DoCmd_Mosaicize();
  // The mosaicator's progress callback; user is the run's progress state.
  static std::int32_t VelumoImgMosCB(std::uint32_t phase, std::uint32_t percent, void* user);
  // --- Printing one image: cmpId kNoImageId prints the source image. The
  // print dialog comes back after a preview closed without printing.
  void DoCmd_Print(uint32_t srcId, uint32_t cmpId) override;
  void PrintImage(uint32_t srcId, uint32_t cmpId);
  // True when the preview was closed with its Print button.
  bool PrintPreviewImage(uint32_t srcId, uint32_t cmpId);

  // --- Removing, saving and describing one image; the thumbnails view.
  // Command 303: removes the image of the selected node after asking.
  void DoCmd_DelSelPrjItem();
  // Commands 304 (mode 0: the project takes the new file) and 305 (mode
  // 1: a copy). kNoImageId as srcId: the selected node's image; as cmpId:
  // the source image itself.
  void DoCmd_SaveSelImg(int mode, uint32_t srcId, uint32_t cmpId) override;
  // Command 416 with no image: the selected node's. True when the dialog
  // closed with OK.
  bool ShowImageInfo(VelumoLib::IVelumoImage* image, Imarex::IRasterImage* raster,
                     uint32_t sourceId) override;
  // The thumbnails view shows the image's thumbnail again.
  void ShowThumbnail(VelumoLib::IVelumoImage* image);
  // Before an image's file is written over: an image of the project found
  // only at its earlier place outside the project's folder, where another
  // project may use it, is asked about, and may be copied into the folder
  // first. False leaves the file as it is.
  bool MayWriteImageFile(VelumoLib::IVelumoImage* image);
  // The project's own work file changed on disk since this window last
  // read or wrote it.
  bool WorkFileChangedOnDisk() const { return WorkFileChangedOnDisk(fileName_); }
  // Thumbnail heights 40, 80, 120, 160 for zoom 1 to 4.
  void SetThumbZoom(int zoom);
  int ThumbZoom() const { return thumbZoom_; }
  // Captions, tabs and the lists again in the current language.
  void ApplyLanguage();
  // Files dropped onto the main window: one project file opens after the
  // usual close question; with a project open, the files join it as source
  // images (each one refused says so); otherwise nothing. True when
  // something was opened or added.
  bool DropFiles(const QStringList& files);

 private:
  Fondix::StdRef<VelumoLib::IVelumoImage> ImageOf(TPrjItemKey key) const;
  TPrjItemKey SelectedKey() const;
  std::u16string ImageFileOf(TPrjItemKey key) const;
  void UpdateImageCmdSets(TFenzoCmdSet& enabled) const;
  bool ProcessImageCmd(std::uint16_t id);
  void RemoveThumbItem(TPrjItemKey key);
  void BuildSaveImgFilter(bool withContainer);
  // `cause`, the write's cause in words, goes between the two lines.
  void ShowSaveImgFailure(const QString& first, const QString& second, const QString& cause = {});
  // The thumbnails page with its zoom buttons, and the two views kept in step.
  QWidget* BuildThumbsPage(QWidget* parent);
  // Watches the main window for the language switch, dropped files,
  // activation and the keys of its panes; true when the event is used up.
  void WatchMainWindow();
  bool MainWindowEvent(QObject* watched, QEvent* event);
  // Work runs: nothing is opened, and the user is told after the work.
  bool RefusedDuringWork();

  QString saveImgFilter_;
  QString saveImgDefExt_;
  int thumbZoom_ = 2;
  class TThumbDelegate* thumbDelegate_ = nullptr;

 private:
  // By value: the name given may be fileName_ itself.
  bool SaveUnder(QString file);
  // The save's failure; with `why`, the cause in words.
  void ShowWriteFailure(const QString& file, std::error_code why = {});
  // Asks before a work file changed on disk since this window read or
  // wrote it is replaced, and before a project whose images no longer have
  // the sizes it records (`resized`) is written; true when it may be.
  bool MayReplaceWorkFile(const QString& file, const std::vector<TImageSizeChange>& resized);
  // Whether the work file the save would replace is not the one this window
  // last read or wrote.
  bool WorkFileChangedOnDisk(const QString& file) const;
  // Names the images whose files no longer have the sizes the project
  // records.
  void NoteResizedImages();
  // Yes or No through askYesNo, else askYesNoCancel; false without either.
  bool AskYesNo(const QString& text);
  bool ProjectFull() const;
  // Tells the user when the project holds the most source images.
  bool RefuseWhenFull();
  // Largest picture width and height the settings allow.
  static std::pair<int, int> ImageSizeLimit();
  bool AskAndSaveAs();
  // Close with the save question, or as if it was answered No.
  bool CloseProject(bool ask);
  void SetProject(Fondix::StdRef<VelumoLib::IVelumoProjectImp> project, const QString& file);
  // The pane's caption: "Project:" and the work file's name.
  void UpdateCaption();
  // The open image windows' titles, which name the work file.
  void UpdateImageCaptions();
  void AddThumbnail(int sourceIndex);
  void SetThumbIcon(TPrjItemKey key, VelumoLib::IVelumoImage* image);
  void RememberRecent(const QString& path);
  bool OpenJpegProject(const QString& file);
  TFenzoMDIChildForm* OpenImageWindow(TImageWindowKind kind, uint32_t srcId, uint32_t cmpId,
                                      VelumoLib::IVelumoImage* image);
  void ShowLoadFailure(const std::u16string& file, unsigned code);
  void ReportSkippedWorldFiles(const std::vector<std::filesystem::path>& files);
  struct TPrintJobHolder;
  // Null when the image cannot be printed (the user was told where the
  // text says so).
  std::unique_ptr<TPrintJobHolder> BuildPrintJob(uint32_t srcId, uint32_t cmpId);
  std::filesystem::path WriteComputedBitmap(const std::u16string& baseName,
                                            const std::u16string& suffix,
                                            Imarex::IRasterImage* image, unsigned* code);
  // Writes the project to the work file; a bitmap the file then names is
  // the user's from then on. 0 when written.
  unsigned WriteWorkFile(const std::filesystem::path& file);
  // The window a bar of the project's long work stands over.
  QWidget* BarOwner() const;
  // The written bitmaps the project names leave the list of those a
  // discarding close removes.
  void ForgetSavedBitmaps(const std::filesystem::path& workFile);
  // The project's changes discarded: the bitmaps written for it that no
  // save recorded and the work file on disk does not name are removed.
  void RemoveUnsavedBitmaps();
  // A computed bitmap written, the program's until a save records it; and
  // the list and its records dropped.
  void NoteUnsavedBitmap(const std::filesystem::path& file);
  void ForgetUnsavedBitmaps();
  // A scan written, which stays whatever becomes of the project: recorded
  // until a save names it. A close the user answered settles the records;
  // a stop leaves them, and the next open of the project offers the scans.
  void NoteUnsavedScan(const std::filesystem::path& file);
  void ForgetUnsavedScans(bool stopped);
  void OfferKeptScans();
  // Keeps the files of the images the load found at their earlier place.
  void NoteImagesAtOldPlace();
  bool AtOldPlace(VelumoLib::IVelumoImage* image) const;
  // Tells where an image found at its earlier place is read from.
  void NoteOldPlace(VelumoLib::IVelumoImage* image);
  // What a change kept by a killed program left beside the project's
  // image files is settled.
  void SettleLeftovers();
  // Of the files given, those the project no longer names are removed: they
  // were copied along with it.
  void RemoveLeftBehind(const std::vector<std::filesystem::path>& files);

  TProjectFormSeams seams_;
  QString writeFailure_;
  // The computed bitmaps written for the open project and the pictures
  // copied beside it that no save has recorded yet, each a file made new.
  // Scans are never among them: they cannot be made again.
  std::vector<std::filesystem::path> writtenBitmaps_;
  std::vector<std::filesystem::path> unsavedScans_;
  Fondix::StdRef<VelumoLib::IVelumoProjectImp> project_;
  // The files of images found only at their earlier place outside the
  // project's folder when it was opened, not yet asked about.
  std::vector<std::filesystem::path> atOldPlace_;
  QString fileName_;
  // The work file as this window last read or wrote it.
  TWorkFileStamp diskStamp_;
  // The sizes of the images' files as the project records them.
  TImageSizeRecord imageSizes_;
  // Loaded from a newer format, which a plain Save would write back in ours:
  // only Save As writes such a project.
  bool newerFormat_ = false;
  // The undo history where the work file was last written or read, and
  // where it was last seen with the project's change count then; a change
  // seen with no step of its own, which no undo takes back.
  void MarkUndoHistorySaved();
  std::map<std::int32_t, std::uint64_t> savedHeads_, seenHeads_;
  std::uint64_t seenChanges_ = 0;
  bool changedOutsideSteps_ = false;
  TFenzoMainForm* form_ = nullptr;
  IProjectHost* host_ = nullptr;
  QWidget* pages_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QListWidget* thumbs_ = nullptr;
  std::unique_ptr<TProjectTree> view_;
  TImageWindowRegistry windows_;
  TImageWindowFactory factory_;
  // Width and height of the last picture refused for its size.
  std::pair<uint32_t, uint32_t> refusedSize_{};
};

}  // namespace velumo
