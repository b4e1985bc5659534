#include "velumo/project/project_form.h"

#include <fcntl.h>
#include <unistd.h>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/exifra/exif_set.h"
#include "platform/imarex/raster_image.h"
#include "platform/rasfil/image_file_probe.h"
#include "platform/tabrex/recycler.h"
#include "platform/varix/save_files.h"
#include "platform/varix/temp_files.h"
#include "velumo/foundation/app_globals.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/file_dialogs.h"
#include "velumo/foundation/img_io_lib.h"
#include "velumo/foundation/long_work.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/foundation/write_failure_text.h"
#include "velumo/imagewin/image_geometry_change.h"
#include "velumo/imagewin/print_command.h"
#include "velumo/project/image_save_dialog.h"
#include "velumo/project/project_copy_text.h"
#include "velumo/project/project_host.h"
#include "velumo/project/project_save.h"
#include "velumo/project/scrambled_marker.h"
#include "velumo/project/silent_file_work.h"
#include "velumo/project/source_image_import.h"
#include "velumo/srcimg/rectify_search_dialog.h"
#include "velumolib/project/project_file.h"

namespace velumo {
namespace {

constexpr char kClass[] = "TProjectForm";
constexpr char16_t kEdition[] = u"ZEFFROM";
constexpr int kThumbSize = 96;
constexpr uint32_t kMaxSourceImages = 2000;
constexpr int kDefaultMaxImageSide = 32000;
constexpr std::size_t kMaxRecentProjects = 10;

using ProjectRef = Fondix::StdRef<VelumoLib::IVelumoProjectImp>;

// "text|*.a;*.b|text|*.c" -> "text (*.a *.b);;text (*.c)"
QString ShortFileName(const QString& path) {
  return QFileInfo(path).fileName();
}

// The picture itself is the computed image of the project it carries.
void TakeJpegAsComputedImage(VelumoLib::IVelumoProject* project, const std::u16string& file) {
  VelumoLib::IVelumoSrcImage* srcRaw = nullptr;
  if (project->GetSourceImage(0, &srcRaw) != 0 || !srcRaw) return;
  auto src = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(srcRaw);
  VelumoLib::IVelumoCmpImage* cmpRaw = nullptr;
  if (src->GetComputedImage(0, &cmpRaw) != 0 || !cmpRaw) return;
  auto cmp = Fondix::StdRef<VelumoLib::IVelumoCmpImage>::Adopt(cmpRaw);
  cmp->SetFileName(file.c_str());
}

// Why the system refuses to open the file for reading; none when it opens.
std::error_code ReadRefusal(const std::u16string& name) {
  const int fd = ::open(std::filesystem::path(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {errno, std::generic_category()};
  ::close(fd);
  return {};
}

QPixmap PixmapOf(Imarex::IRasterImage* image) {
  Imarex::TRasterRows rows;
  if (!image || image->GetRows(&rows) != 0 || !rows.data || rows.bitsPerPixel != 24) return {};
  // The rows belong to the raster, so the picture is copied out.
  const QImage view(rows.data, int(rows.width), int(rows.height), qsizetype(rows.stride),
                    QImage::Format_RGB888);
  return QPixmap::fromImage(view.copy());
}

}  // namespace

TProjectFormSeams TProjectFormSeams::Dialogs() {
  TProjectFormSeams s;
  s.askSaveName = [](const QString& filter, const QString& defExt) {
    return TFileDialogs::Save({QString(), filter, 1, defExt, {}, TFileKind::kProject});
  };
  s.askOpenName = [](const QString& filter) {
    return TFileDialogs::Open({QString(), filter, 1, QString(), {}, TFileKind::kProject});
  };
  s.askImageNames = [](const QString& filter) {
    return TFileDialogs::OpenFiles({QString(), filter, 1, QString(), {}, TFileKind::kImages});
  };
  s.showError = [](const QString& text) { QMessageBox::critical(nullptr, AppTitle(), text); };
  s.showInfo = [](const QString& text) { QMessageBox::information(nullptr, AppTitle(), text); };
  s.askYesNo = [](const QString& text) {
    return QMessageBox::warning(nullptr, AppTitle(), text, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes
               ? TPrjAnswer::kYes
               : TPrjAnswer::kNo;
  };
  s.askYesNoCancel = [](const QString& text) {
    const auto b = QMessageBox::question(nullptr, AppTitle(), text,
                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    return b == QMessageBox::Yes  ? TPrjAnswer::kYes
           : b == QMessageBox::No ? TPrjAnswer::kNo
                                  : TPrjAnswer::kCancel;
  };
  return s;
}

TProjectForm::TProjectForm(TProjectFormSeams seams) : seams_(std::move(seams)) {
  SetPrintCommandOwner(this);
  // Between the user's actions: what changed the project since last seen.
  if (auto* events = QAbstractEventDispatcher::instance())
    connect(events, &QAbstractEventDispatcher::aboutToBlock, this,
            &TProjectForm::FollowUndoHistory);
}

TProjectForm::~TProjectForm() {
  if (PrintCommandOwner() == this) SetPrintCommandOwner(nullptr);
  // The tree's widgets belong to the dock; the main window may be gone.
  if (!fileName_.isEmpty()) RememberRecent(fileName_);
}

void TProjectForm::UpdateProjectCmdSets(TFenzoCmdSet& enabled) {
  // Edits, undo and redo end in new command states.
  FollowUndoHistory();
  for (std::uint16_t id : {113, 114, 115, 302, 904}) enabled.Include(id);
  if (ScannerAvailable())
    for (std::uint16_t id : {306, 307}) enabled.Include(id);
  // Opening needs an image node selected, not the root.
  if (tree_ && tree_->currentItem() && ItemKey(tree_->currentItem()).src != kNoImageId)
    enabled.Include(301);
  // Exporting vectors needs a computed image selected.
  if (tree_ && tree_->currentItem() && ItemKey(tree_->currentItem()).cmp != kNoImageId)
    enabled.Include(151);
  UpdateImageCmdSets(enabled);
}

bool TProjectForm::eventFilter(QObject* watched, QEvent* event) {
  if (MainWindowEvent(watched, event)) return true;
  // Keys of the tree and the thumbnails, without Shift, Ctrl or Alt: Enter
  // opens, Insert and keypad '+' add, Delete and keypad '-' remove. A key
  // is used up only when its command ran.
  if (event->type() == QEvent::KeyPress && form_ && (watched == tree_ || watched == thumbs_)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers held =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool keypad = key->modifiers() & Qt::KeypadModifier;
    std::uint16_t cmd = 0;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
      cmd = 301;
    else if (key->key() == Qt::Key_Insert || (keypad && key->key() == Qt::Key_Plus))
      cmd = 302;
    else if (key->key() == Qt::Key_Delete || (keypad && key->key() == Qt::Key_Minus))
      cmd = 303;
    // The views open an item on Enter whatever is held: that is kept out.
    if (cmd == 301 && held) return true;
    if (cmd && !held && form_->ExecCommand(cmd)) return true;
  }
  // Closing the project pane closes the project, with its question; a
  // refusal keeps both. Under running work it closes when the work ends.
  if (event->type() == QEvent::Close && host_ && watched == host_->Dock("ProjectDockableWnd") &&
      ProjectOpen()) {
    auto* close = static_cast<QCloseEvent*>(event);
    if (TLongWork::HoldClose(static_cast<QWidget*>(watched), close)) return true;
    if (!VelumoGuard(
            kClass, "FormCloseQuery", [&] { return DoCmd_Close(); }, false)) {
      close->ignore();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void TProjectForm::Attach(TFenzoMainForm& form, IProjectHost& host) {
  VelumoGuard(kClass, "Attach", [&] {
    if (form_) return;
    form_ = &form;
    host_ = &host;
    QDockWidget* dock = host.Dock("ProjectDockableWnd");
    if (!dock || !dock->widget() || tree_) return;
    dock->installEventFilter(this);
    auto* pages = new QTabWidget(dock->widget());
    pages_ = pages;
    pages->setObjectName("PrjPageControl");
    tree_ = new QTreeWidget(pages);
    tree_->setObjectName("PrjTreeView");
    tree_->setHeaderHidden(true);
    thumbs_ = new QListWidget(pages);
    thumbs_->setObjectName("PrjImgListView");
    thumbs_->setViewMode(QListView::IconMode);
    thumbs_->setIconSize(QSize(kThumbSize, kThumbSize));
    thumbs_->setResizeMode(QListView::Adjust);
    // Double click and Enter open the image when the command is enabled.
    const auto open = [this] {
      if (form_) form_->ExecCommand(301);
    };
    connect(tree_, &QTreeWidget::itemActivated, this, open);
    // The commands that act on the current image follow the selection.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] {
      if (form_) form_->InvalidateCommands(false);
    });
    connect(thumbs_, &QListWidget::itemActivated, this, [this, open](QListWidgetItem* item) {
      const TPrjItemKey key{item->data(Qt::UserRole).toUInt(),
                            item->data(Qt::UserRole + 1).toUInt()};
      if (QTreeWidgetItem* node = FindTreeNodeByData(tree_, key)) tree_->setCurrentItem(node);
      open();
    });
    pages->addTab(tree_, GetMsg(msg::m4570));
    pages->addTab(BuildThumbsPage(pages), GetMsg(msg::m4571));
    // Before the stretch the main window leaves at the end of the pane.
    auto* layout = static_cast<QBoxLayout*>(dock->widget()->layout());
    layout->insertWidget(layout->count() - 1, pages, 1);
    if (QLayoutItem* stretch = layout->itemAt(layout->count() - 1);
        stretch && stretch->spacerItem())
      delete layout->takeAt(layout->count() - 1);
    tree_->installEventFilter(this);
    thumbs_->installEventFilter(this);
    view_ = std::make_unique<TProjectTree>(tree_, thumbs_, TProjectTreeTexts::FromCatalogue());
    view_->SetProject(project_.get());
    SetProject(project_, fileName_);
  });
}

void TProjectForm::UpdateCaption() {
  QDockWidget* dock = host_ ? host_->Dock("ProjectDockableWnd") : nullptr;
  if (!dock) return;
  if (!project_) {
    dock->setWindowTitle(GetMsg(msg::m7090));
    return;
  }
  const QString name = fileName_.isEmpty() ? GetMsg(msg::m4451) : QFileInfo(fileName_).fileName();
  dock->setWindowTitle(GetMsg(msg::m4485) + QLatin1Char(' ') + name);
}

bool TProjectForm::Modified() const {
  return project_ && project_->CheckModified() == 0;
}

void TProjectForm::MarkUndoHistorySaved() {
  savedHeads_ = seenHeads_ = AppUndoStack ? AppUndoStack->Heads() : decltype(savedHeads_){};
  seenChanges_ = project_ ? project_->GetChangeCount() : 0;
  changedOutsideSteps_ = false;
}

void TProjectForm::FollowUndoHistory() {
  if (!project_ || !AppUndoStack) return;
  auto heads = AppUndoStack->Heads();
  if (heads == seenHeads_) {
    // A change that left no step: no undo takes it back.
    if (project_->GetChangeCount() != seenChanges_) changedOutsideSteps_ = true;
  } else if (!changedOutsideSteps_ && heads == savedHeads_) {
    project_->SetModified(0);
  }
  seenHeads_ = std::move(heads);
  seenChanges_ = project_->GetChangeCount();
}

void TProjectForm::SetProject(ProjectRef project, const QString& file) {
  project_ = std::move(project);
  fileName_ = file;
  atOldPlace_.clear();
  diskStamp_ = {};
  imageSizes_.Clear();
  newerFormat_ = false;
  MarkUndoHistorySaved();
  TFileDialogs::SetProjectFile(fileName_);
  if (!view_) return;
  view_->SetProject(project_.get());
  pages_->setVisible(ProjectOpen());
  // The pane shows while a project is open.
  if (host_)
    if (QDockWidget* dock = host_->Dock("ProjectDockableWnd")) dock->setVisible(ProjectOpen());
  UpdateCaption();
  if (project_) {
    view_->FillPrjTree();
    uint32_t count = 0;
    project_->GetSourceImageCount(&count);
    for (uint32_t i = 0; i < count; ++i) AddThumbnail(int(i));
  } else {
    tree_->clear();
    thumbs_->clear();
  }
  if (form_) form_->InvalidateCommands(false);
}

void TProjectForm::RememberRecent(const QString& path) {
  if (!AppGlobals || !AppGlobals->JobMRUList) return;
  AppGlobals->JobMRUList->Add(path.toStdU16String());
  while (AppGlobals->JobMRUList->Count() > kMaxRecentProjects) AppGlobals->JobMRUList->RemoveLast();
  if (host_ && ProgramMainForm == form_) host_->UpdateMRUFileListMenu();
}

bool TProjectForm::DoCmd_New() {
  return VelumoGuard(kClass, "DoCmd_New", [&]() -> bool {
    if (!DoCmd_Close()) return false;
    SetProject(ProjectRef::Adopt(new VelumoLib::IVelumoProjectImp(ImgIOExpert)), QString());
    // A new project is written at once under the name the user gives.
    if (AskAndSaveAs()) return true;
    SetProject({}, QString());
    return false;
  });
}

bool TProjectForm::DoCmd_Open(const QString& path, int recentIndex) {
  return VelumoGuard(kClass, "DoCmd_Open", [&]() -> bool {
    if (RefusedDuringWork()) return false;
    QString file = path;
    auto* recent = AppGlobals ? AppGlobals->JobMRUList.get() : nullptr;
    if (recentIndex >= 0) {
      if (!recent || size_t(recentIndex) >= recent->Count()) return false;
      file = QString::fromStdU16String(recent->Get(size_t(recentIndex)).u16string());
    } else if (file.isEmpty()) {
      // Work files, and pictures that may carry a project.
      const QString filter = host_ ? host_->OpenDialogFilter() : savePrjFilter;
      file = seams_.askOpenName ? seams_.askOpenName(filter) : QString();
      if (file.isEmpty()) return false;
    }
    // The project keeps its full name: what is written beside it goes
    // there whatever the current folder is later.
    file = AbsoluteFileName(file);
    // Linux names are case-sensitive: the open project is the same only
    // when the names match exactly.
    if (ProjectOpen() && !fileName_.isEmpty() &&
        std::filesystem::weakly_canonical(fileName_.toStdU16String()) ==
            std::filesystem::weakly_canonical(file.toStdU16String()))
      return true;
    if (!DoCmd_Close()) return false;
    // A JPEG carries a project of one image appended to its picture.
    const QString ext = QFileInfo(file).suffix().toUpper();
    const bool jpeg = ext == "JPG" || ext == "JPEG" || ext == "JIF";
    // Loaded into an object of its own, so a failure leaves nothing behind.
    auto project = ProjectRef::Adopt(new VelumoLib::IVelumoProjectImp(ImgIOExpert));
    uint32_t version = 0;
    const std::u16string name = file.toStdU16String();
    // Taken before reading: a save by another program meanwhile is then
    // asked about rather than overwritten.
    const TWorkFileStamp stamp = StampOf(name);
    unsigned loaded = 0;
    {
      const TSilentFileWork bar = TSilentFileWork::Open(BarOwner(), name);
      loaded = jpeg ? project->LoadFromImgFileWithVectors(name.c_str(), &version)
                    : project->LoadFromFile(name.c_str(), &version);
    }
    if (loaded != 0) {
      // A file the system will not hand over is not said to be damaged.
      const std::error_code unreadable = ReadRefusal(name);
      if (seams_.showError)
        seams_.showError(
            unreadable
                ? FormatMsg(msg::m7022, Text(ShortFileName(file))) + "\n\n" +
                      FormatMsg(msg::m7041, Text(QString::fromStdString(unreadable.message())))
            : jpeg
                ? FormatMsg(msg::m7025, Text(ShortFileName(file))) + "\n\n" + GetMsg(msg::m7026) +
                      '\n' + GetMsg(msg::m7027) + "\n\n" + GetMsg(msg::m7028) + '\n' +
                      FormatMsg(msg::m7029, Text(kEdition)) + '\n' + GetMsg(msg::m7030)
                : FormatMsg(msg::m7022, Text(ShortFileName(file))) + "\n\n" + GetMsg(msg::m7023) +
                      '\n' + GetMsg(msg::m7024));
      return false;
    }
    if (jpeg) TakeJpegAsComputedImage(project.get(), name);
    // Only a note: the project opens whatever its version.
    if (version != kProjectDataVersion && seams_.showInfo) {
      const bool newer = version > kProjectDataVersion;
      seams_.showInfo(newer ? GetMsg(msg::m7014) + '\n' + FormatMsg(msg::m7015, Text(kEdition)) +
                                  '\n' + GetMsg(msg::m7016) + '\n' + GetMsg(msg::m7017)
                            : GetMsg(msg::m7018) + '\n' + FormatMsg(msg::m7019, Text(kEdition)) +
                                  '\n' + GetMsg(msg::m7020) + '\n' + GetMsg(msg::m7021));
    }
    project->SetModified(0);
    // Damaged search parameters take their defaults: the project is then
    // changed.
    if (const QString reset = RepairSearchParms(project.get()); !reset.isEmpty() && seams_.showInfo)
      seams_.showInfo(reset);
    if (recent) recent->RemovePath(file.toStdU16String());
    if (host_) host_->UpdateMRUFileListMenu();
    if (!jpeg) {
      SetProject(std::move(project), file);
      NoteImagesAtOldPlace();
      diskStamp_ = stamp;
      newerFormat_ = version > kProjectDataVersion;
      RemoveInterruptedSaves(name);
      SettleLeftovers();
      OfferKeptScans();
      NoteResizedImages();
      return true;
    }
    // The picture is not a work file: the project gets one at once, and
    // without it the project closes again.
    SetProject(std::move(project), QString());
    if (AskAndSaveAs()) return true;
    SetProject({}, QString());
    return false;
  });
}

bool TProjectForm::DoCmd_Close() {
  return CloseProject(true);
}

bool TProjectForm::CloseDiscarding() {
  return CloseProject(false);
}

bool TProjectForm::CloseProject(bool ask) {
  return VelumoGuard(kClass, "DoCmd_Close", [&]() -> bool {
    if (!project_) return true;
    // What the image windows do on closing that changes the project (their
    // edited rasters written, thumbnails with them) is done first, the
    // windows staying open: a cancelled question keeps them and their views.
    SaveModifiedImages();
    FollowUndoHistory();
    bool discarded = false;
    if (Modified() && !ask) {
      discarded = true;
    } else if (Modified() && seams_.askYesNoCancel) {
      const QString caption = fileName_.isEmpty() ? GetMsg(msg::m4451) : ShortFileName(fileName_);
      switch (seams_.askYesNoCancel(caption + "\n\n" + GetMsg(msg::m4463) + '\n' +
                                    GetMsg(msg::m4464))) {
        case TPrjAnswer::kYes:
          if (!DoCmd_Save()) return false;
          break;
        case TPrjAnswer::kNo:
          discarded = true;
          break;
        case TPrjAnswer::kCancel:
          return false;
      }
    }
    // None may outlive the project. The undo stack is not reset here: each
    // window drops its own records as it closes, so no record of this
    // project reaches the next one. A close that discards without asking
    // (a stop signal) is not held by a window's question.
    if (!CloseAllImgForms(ask)) return false;
    if (discarded) RemoveUnsavedBitmaps();
    ForgetUnsavedBitmaps();
    ForgetUnsavedScans(!ask);
    if (!fileName_.isEmpty()) RememberRecent(fileName_);
    SetProject({}, QString());
    // The records the project freed go back to the system.
    Tabrex::CRecycler::Release();
    return true;
  });
}

bool TProjectForm::DoCmd_Save() {
  return VelumoGuard(kClass, "DoCmd_Save", [&]() -> bool {
    if (!project_) return false;
    return fileName_.isEmpty() || newerFormat_ ? AskAndSaveAs() : SaveUnder(fileName_);
  });
}

bool TProjectForm::DoCmd_SaveAs() {
  return VelumoGuard(kClass, "DoCmd_SaveAs", [&]() -> bool { return project_ && AskAndSaveAs(); });
}

bool TProjectForm::AskAndSaveAs() {
  // The dialog returns until the name is short enough or the user cancels.
  for (;;) {
    const QString file =
        seams_.askSaveName ? seams_.askSaveName(savePrjFilter, savePrjDefExt) : QString();
    if (file.isEmpty()) return false;
    if (!ProjectNameTooLong(file.toStdU16String())) return SaveUnder(file);
    if (!seams_.showError) return false;
    seams_.showError(GetMsg(msg::m4465) + "\n\n" + GetMsg(msg::m4466) + '\n' + GetMsg(msg::m4467) +
                     '\n' + GetMsg(msg::m4468) + "\n\n" + GetMsg(msg::m4469) + '\n' +
                     GetMsg(msg::m4470));
  }
}

void TProjectForm::ShowWriteFailure(const QString& file, std::error_code why) {
  if (!seams_.showError) return;
  const QString failed = FormatMsg(msg::m4475, Text(ShortFileName(file))) + "\n\n";
  // The system's refusal, named with the folder written or the file.
  if (why) {
    const std::filesystem::path path = file.toStdU16String();
    QString text = failed + WriteFailureText(Varix::LinkTarget(path), why);
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) text += '\n' + GetMsg(msg::m6187);
    seams_.showError(text);
    return;
  }
  // A text that does not fit the work file: the user can shorten it.
  if (const std::u16string unfit = VelumoLib::LastUnfitSaveText(); !unfit.empty()) {
    seams_.showError(failed + FormatMsg(msg::m24310, Text(unfit)) + '\n' + GetMsg(msg::m24311));
    return;
  }
  seams_.showError(failed + GetMsg(msg::m4476) + '\n' + GetMsg(msg::m4477) + '\n' +
                   GetMsg(msg::m4478) + '\n' + GetMsg(msg::m4479));
}

bool TProjectForm::AskYesNo(const QString& text) {
  if (seams_.askYesNo) return seams_.askYesNo(text) == TPrjAnswer::kYes;
  return seams_.askYesNoCancel && seams_.askYesNoCancel(text) == TPrjAnswer::kYes;
}

bool TProjectForm::WorkFileChangedOnDisk(const QString& file) const {
  if (fileName_.isEmpty() || !diskStamp_.exists) return false;
  std::error_code ec1, ec2;
  const auto ours = std::filesystem::weakly_canonical(fileName_.toStdU16String(), ec1);
  const auto target = std::filesystem::weakly_canonical(file.toStdU16String(), ec2);
  if (ec1 || ec2 || ours != target) return false;
  // Gone from the disk: nobody's work is replaced.
  const TWorkFileStamp now = StampOf(target);
  return now.exists && !(now == diskStamp_);
}

bool TProjectForm::MayReplaceWorkFile(const QString& file,
                                      const std::vector<TImageSizeChange>& resized) {
  const QString images =
      resized.empty() ? QString() : ImageSizeChangesText(resized) + '\n' + GetMsg(msg::m6383);
  if (WorkFileChangedOnDisk(file))
    return AskYesNo(FormatMsg(msg::m4590, Text(ShortFileName(file))) +
                    (images.isEmpty() ? QString() : "\n\n" + GetMsg(msg::m6387) + '\n' + images) +
                    "\n\n" + GetMsg(msg::m4591) + '\n' + GetMsg(msg::m4592));
  return images.isEmpty() || AskYesNo(images + "\n\n" + GetMsg(msg::m6386));
}

void TProjectForm::NoteResizedImages() {
  const std::vector<TImageSizeChange> resized = imageSizes_.Check(project_.get());
  const auto& note = seams_.showNote ? seams_.showNote : seams_.showInfo;
  if (resized.empty() || !note) return;
  note(ImageSizeChangesText(resized) + "\n\n" + GetMsg(msg::m6383) + '\n' + GetMsg(msg::m6384));
}

bool TProjectForm::SaveUnder(QString file) {
  file = AbsoluteFileName(file);
  const std::filesystem::path path = file.toStdU16String();
  // A file the user may not write is left alone, whatever the folder allows.
  if (const int refusal = WorkFileRefusal(path)) {
    const QString text =
        (refusal == EROFS
             ? FormatMsg(msg::m4475, Text(ShortFileName(file))) + '\n' +
                   WriteFailureText(Varix::LinkTarget(path), {refusal, std::generic_category()})
             : FormatMsg(msg::m4593, Text(ShortFileName(file)))) +
        "\n\n" + GetMsg(msg::m4594);
    return AskYesNo(text) && AskAndSaveAs();
  }
  // Images turned or cropped meanwhile, by another copy or another program;
  // the file of a change this save records is that change's own.
  if (!MayReplaceWorkFile(file, imageSizes_.Check(project_.get(), ImageBeingKept()))) return false;
  // A folder gone or closed to writing refuses the save before any question.
  if (const std::error_code refused = SaveFolderRefusal(path)) {
    ShowWriteFailure(file, refused);
    return false;
  }
  RemoveInterruptedSaves(path);
  std::error_code backupRefused;
  std::unique_ptr<Varix::TPendingBackup> backup;
  // What the program wrote that no save had recorded before this one: it
  // moves with the project.
  const std::vector<std::filesystem::path> unrecorded = writtenBitmaps_;
  // The backup's second name changes the file's change time.
  const TWorkFileStamp before = StampOf(path);
  if (PrepareBackup(path, &backup, &backupRefused) == TBackupResult::kFailed) {
    // No room for the copy is no room for the new file either.
    if (StopsTheSave(backupRefused)) {
      ShowWriteFailure(file, backupRefused);
      return false;
    }
    const QString bak = ShortFileName(file) + ".bak";
    const QString cause =
        WriteFailureText(Varix::MakeBackupName(Varix::LinkTarget(path)), backupRefused);
    const QString text = FormatMsg(msg::m4471, Text(ShortFileName(file))) + '\n' +
                         FormatMsg(msg::m4472, Text(bak)) + '\n' +
                         (cause.isEmpty() ? QString() : cause + '\n') + '\n' + GetMsg(msg::m4473) +
                         '\n' + GetMsg(msg::m4474);
    // The text names the buttons: OK saves anyway, Cancel does not save.
    if (TMsgBox::Show(text, TMsgIcon::kInformation, TMsgButtons::kOkCancel) != TMsgAnswer::kOk)
      return false;
  }
  if (WriteWorkFile(path) != 0) {
    backup.reset();
    if (before == diskStamp_) diskStamp_ = StampOf(path);
    const std::error_code refused = VelumoLib::LastSaveRefusal();
    // A name the file system does not take: another name may do.
    if (refused == std::errc::filename_too_long)
      return AskYesNo(FormatMsg(msg::m4475, Text(ShortFileName(file))) + '\n' +
                      WriteFailureText(path, refused) + "\n\n" + GetMsg(msg::m4594)) &&
             AskAndSaveAs();
    ShowWriteFailure(file, refused);
    return false;
  }
  // The older backup gives way only to a version that was replaced.
  if (backup) backup->Commit();
  TWorkFileStamp written = StampOf(path);
  // The edited rasters go to their files only after the work file is
  // written, so a save that fails or is refused changes no picture. Their
  // new thumbnails then need the work file written once more.
  const bool newThumbnails = SaveModifiedImages();
  project_->SetModified(0);
  MarkUndoHistorySaved();
  if (newThumbnails && WriteWorkFile(path) != 0) {
    // The file holds the old thumbnails: the project stays changed.
    project_->SetModified(1);
    ShowWriteFailure(file, VelumoLib::LastSaveRefusal());
  } else if (newThumbnails) {
    written = StampOf(path);
  }
  newerFormat_ = false;
  const QString old = std::exchange(fileName_, file);
  diskStamp_ = written;
  TFileDialogs::SetProjectFile(fileName_);
  if (view_) view_->UpdatePrjTVRoot();
  UpdateCaption();
  if (fileName_ != old) UpdateImageCaptions();
  // A project moved to another folder may take its pictures along. Its
  // folder is the one the file lands in, also when the name is a link.
  const std::filesystem::path landed = Varix::LinkTarget(path);
  if (!old.isEmpty() && !SameFolder(Varix::LinkTarget(old.toStdU16String()), landed) &&
      seams_.askYesNoCancel && seams_.askYesNoCancel(GetMsg(msg::m4551)) == TPrjAnswer::kYes) {
    std::vector<TImageCopyFailure> failures;
    CopyImagesToFolder(project_.get(), landed.parent_path(), &failures);
    if (!failures.empty() && seams_.showError) {
      // Each file that stays where it was, and why.
      QString text;
      for (const TImageCopyFailure& f : failures)
        text += (f.copy.tooLong.empty() ? CopyFailureText(f.file, landed.parent_path(), f.copy)
                                        : CopyFailureCause(f.file, f.copy)) +
                '\n';
      seams_.showError(text + GetMsg(msg::m6190));
    }
    if (WriteWorkFile(path) != 0) {
      // The file still names the old places: the project stays changed.
      project_->SetModified(1);
      ShowWriteFailure(file, VelumoLib::LastSaveRefusal());
    } else {
      project_->SetModified(0);
      MarkUndoHistorySaved();
      diskStamp_ = StampOf(path);
      RemoveLeftBehind(unrecorded);
    }
    if (view_) view_->UpdatePrjTVItemCaptions();
    UpdateImageCaptions();
  }
  return true;
}

QWidget* TProjectForm::BarOwner() const {
  return tree_ ? tree_->window() : nullptr;
}

unsigned TProjectForm::WriteWorkFile(const std::filesystem::path& file) {
  unsigned code = 0;
  {
    const TSilentFileWork bar = TSilentFileWork::Save(BarOwner(), project_.get());
    code = WriteProject(project_.get(), file);
  }
  if (code == 0) ForgetSavedBitmaps(file);
  return code;
}

std::pair<int, int> TProjectForm::ImageSizeLimit() {
  // Settings of zero or below keep the default limit.
  const int maxW = AppGlobals && AppGlobals->MaxImageSize.Width > 0 ? AppGlobals->MaxImageSize.Width
                                                                    : kDefaultMaxImageSide;
  const int maxH = AppGlobals && AppGlobals->MaxImageSize.Height > 0
                       ? AppGlobals->MaxImageSize.Height
                       : kDefaultMaxImageSide;
  return {maxW, maxH};
}

bool TProjectForm::DoCmd_AddSrcImages() {
  return VelumoGuard(kClass, "DoCmd_AddSrcImages", [&]() -> bool {
    if (!project_ || RefuseWhenFull()) return false;
    TAddImagesFilter filter;
    if (!BuildAddImagesFilter(GetMsg(msg::m4461).toStdU16String(), ScrambledContainerEnabled(),
                              &filter)) {
      if (seams_.showError) seams_.showError(GetMsg(msg::m4462));
      return false;
    }
    const QStringList files = seams_.askImageNames
                                  ? seams_.askImageNames(QString::fromStdU16String(filter.filter))
                                  : QStringList();
    if (files.isEmpty()) return false;
    // Asked once for all the files; a project never saved has no folder.
    bool copy = false;
    // The folder the work file lands in, also through a link.
    const std::filesystem::path prj = Varix::LinkTarget(fileName_.toStdU16String());
    if (!fileName_.isEmpty()) {
      const bool outside = std::any_of(files.begin(), files.end(), [&](const QString& f) {
        return !SameFolder(f.toStdU16String(), prj);
      });
      copy = outside && seams_.askYesNoCancel &&
             seams_.askYesNoCancel(GetMsg(msg::m4550)) == TPrjAnswer::kYes;
    }
    int added = 0;
    for (const QString& chosen : files) {
      // The files not yet added stay out.
      if (ProjectFull()) break;
      QString file = chosen;
      if (copy) {
        // Never replaces a different file of the same name in the folder.
        const TProjectCopy made = CopyIntoProjectFolder(chosen.toStdU16String(), prj.parent_path());
        if (!made.copied) {
          // Copying was asked for: the outside place is not taken instead.
          if (seams_.showError)
            seams_.showError(CopyFailureText(chosen.toStdU16String(), prj.parent_path(), made) +
                             '\n' + GetMsg(msg::m6296));
          continue;
        }
        file = QString::fromStdU16String(made.file.u16string());
        // The copies are the program's until a save records them.
        writtenBitmaps_.insert(writtenBitmaps_.end(), made.made.begin(), made.made.end());
        ReportSkippedWorldFiles(made.worldFilesNotCopied);
      }
      if (AddSourceImage(file)) ++added;
    }
    return added > 0;
  });
}

bool TProjectForm::ProjectFull() const {
  uint32_t count = 0;
  return project_ && project_->GetSourceImageCount(&count) == 0 && count >= kMaxSourceImages;
}

bool TProjectForm::RefuseWhenFull() {
  if (!ProjectFull()) return false;
  const auto& note = seams_.showNote ? seams_.showNote : seams_.showInfo;
  if (note) note(GetMsg(msg::m4454) + "\r\n" + FormatMsg(msg::m4455, int(kMaxSourceImages)));
  return true;
}

int TProjectForm::AddSourceImages(const QStringList& files) {
  if (!project_ || RefuseWhenFull()) return 0;
  int added = 0;
  for (const QString& file : files) added += AddSourceImage(file) ? 1 : 0;
  return added;
}

bool TProjectForm::AddSourceImage(const QString& file) {
  // A work file holds no more: a larger project could not be opened again.
  if (!project_ || ProjectFull()) return false;
  const std::u16string name = file.toStdU16String();
  RXL_IMGINFO info{};
  info.Size = sizeof info;
  // A cut name would name another file.
  if (name.size() >= std::size(info.FileName) || !VelumoLib::FitsWorkFileName(name)) {
    if (seams_.showError)
      seams_.showError(FormatMsg(msg::m4459, Text(ShortFileName(file))) + '\n' +
                       GetMsg(msg::m4499));
    return false;
  }
  // The program's own container is described by its decoded picture.
  const bool scrambled = DescribeScrambledImage(name, &info);
  if (!scrambled && Rasfil::GetImageFileInfo(name.c_str(), &info) != 0) {
    if (seams_.showError)
      seams_.showError(FormatMsg(msg::m4459, Text(ShortFileName(file))) + '\n' +
                       GetMsg(msg::m4458));
    return false;
  }
  const auto [maxW, maxH] = ImageSizeLimit();
  if (info.Width > uint32_t(maxW) || info.Height > uint32_t(maxH)) {
    if (seams_.showError)
      seams_.showError(FormatMsg(msg::m4459, Text(ShortFileName(file))) + "\r\n" +
                       FormatMsg(msg::m4460, maxW, maxH));
    return false;
  }
  uint32_t id = 0;
  if (project_->AddSourceImage(&info, &id) != 0) return false;
  VelumoLib::IVelumoSrcImage* raw = nullptr;
  if (project_->GetSourceImageByID(id, &raw) != 0) raw = nullptr;
  auto image = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
  // A container's picture is read upright whatever it holds.
  FrameUprightWhereStoredTurned(image.get(), name, scrambled);
  // A container gets neither EXIF values nor a thumbnail.
  if (!scrambled && image) {
    Exifra::IExifSet* exifRaw = nullptr;
    if (Exifra::GetExifSet(name.c_str(), &exifRaw) == 0 && exifRaw) {
      auto exif = Fondix::StdRef<Exifra::IExifSet>::Adopt(exifRaw);
      VelumoLib::VelumoImageInfo imageInfo{};
      imageInfo.Size = sizeof imageInfo;
      if (image->GetImageInfo(&imageInfo) == 0) {
        CopyExifIntoImageInfo(exif.get(), &imageInfo);
        CopyExifFocalIntoImageInfo(
            exif.get(),
            VelumoLib::PhotoFrameOf(info.Width, info.Height, info.ResolutionX, info.ResolutionY),
            &imageInfo);
        image->SetImageInfo(&imageInfo);
      }
    }
    AttachThumbnail(image.get(), name);
  }
  uint32_t index = 0;
  project_->GetSourceImageIndex(id, &index);
  if (view_) {
    view_->UpdatePrjTV_SrcImageAdded(index);
    view_->UpdatePrjTVRoot();
    AddThumbnail(int(index));
  }
  if (form_) form_->InvalidateCommands(false);
  return true;
}

void TProjectForm::AddThumbnail(int sourceIndex) {
  if (!thumbs_) return;
  VelumoLib::IVelumoSrcImage* raw = nullptr;
  if (project_->GetSourceImage(uint32_t(sourceIndex), &raw) != 0 || !raw) return;
  auto image = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
  uint32_t id = 0;
  project_->GetSourceImageID(uint32_t(sourceIndex), &id);
  SetThumbIcon({id, kNoImageId}, image.get());
  uint32_t count = 0;
  image->GetComputedImageCount(&count);
  for (uint32_t k = 0; k < count; ++k) {
    VelumoLib::IVelumoCmpImage* cmpRaw = nullptr;
    uint32_t cmpId = 0;
    if (image->GetComputedImage(k, &cmpRaw) != 0 || !cmpRaw) continue;
    auto cmp = Fondix::StdRef<VelumoLib::IVelumoCmpImage>::Adopt(cmpRaw);
    if (cmp->GetID(&cmpId) == 0) SetThumbIcon({id, cmpId}, cmp.get());
  }
}

void TProjectForm::SetThumbIcon(TPrjItemKey key, VelumoLib::IVelumoImage* image) {
  if (!thumbs_ || !image) return;
  Imarex::IRasterImage* thumbRaw = nullptr;
  if (image->GetThumbnail(&thumbRaw) != 0 || !thumbRaw) return;
  auto thumb = Fondix::StdRef<Imarex::IRasterImage>::Adopt(thumbRaw);
  const QPixmap pixmap = PixmapOf(thumb.get());
  if (pixmap.isNull()) return;
  // The item is found by both keys, as the tree keeps them.
  for (int i = 0; i < thumbs_->count(); ++i) {
    QListWidgetItem* item = thumbs_->item(i);
    if (item->data(Qt::UserRole).toUInt() == key.src &&
        item->data(Qt::UserRole + 1).toUInt() == key.cmp) {
      item->setIcon(QIcon(pixmap));
      return;
    }
  }
}

void TProjectForm::ShowThumbnail(VelumoLib::IVelumoImage* image) {
  if (!thumbs_ || !image) return;
  for (int i = 0; i < thumbs_->count(); ++i) {
    const QListWidgetItem* item = thumbs_->item(i);
    const TPrjItemKey key{item->data(Qt::UserRole).toUInt(), item->data(Qt::UserRole + 1).toUInt()};
    if (const auto held = ImageOf(key); held && held->SameInterface(image)) {
      SetThumbIcon(key, image);
      return;
    }
  }
}

void TProjectForm::ReportSkippedWorldFiles(const std::vector<std::filesystem::path>& files) {
  const auto& note = seams_.showNote ? seams_.showNote : seams_.showInfo;
  if (!note) return;
  for (const std::filesystem::path& f : files)
    note(FormatMsg(msg::m4456, Text(f.filename().u16string())) + '\n' + GetMsg(msg::m4457));
}

bool TProjectForm::ProcessOnClick(std::uint16_t id) {
  return VelumoGuard(
      kClass, "ProcessOnClick",
      [&]() -> bool {
        switch (id) {
          case 113:
            DoCmd_Save();
            return true;
          case 114:
            DoCmd_SaveAs();
            return true;
          case 115:
            DoCmd_Close();
            return true;
          case 301:
            DoCmd_OpenSelPrjItem();
            return true;
          case 151:
            DoCmd_ExportVectors(kNoImageId, kNoImageId);
            return true;
          case 302:
            DoCmd_AddSrcImages();
            return true;
          case 303:
          case 304:
          case 305:
          case 416:
            return ProcessImageCmd(id);
          case 903:
            // The source-image window runs the rectification.
            return true;
          case 306:
            DoCmd_TWAINAcquireImage();
            return true;
          case 307:
            DoCmd_TWAINSelectSource();
            return true;
          case 904:
            DoCmd_Mosaicize();
            return true;
          default:
            return false;
        }
      },
      true);
}

}  // namespace velumo
