// The project window's print command: the print dialog in a loop with the
// preview, and the job built from the project image and its window.
#include <QApplication>
#include <QPrinter>
#include <optional>

#include "dravio/model/drawing.h"
#include "platform/imarex/raster_image.h"
#include "platform/pixara/roto_trans.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/project/image_refs.h"
#include "velumo/project/print_dialog.h"
#include "velumo/project/print_expert.h"
#include "velumo/project/print_preview_form.h"
#include "velumo/project/print_setup.h"
#include "velumo/project/project_form.h"
#include "velumo/project/project_save.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/srcimg/source_image_form.h"

namespace velumo {

namespace {

// Prints or previews one image of the project, either a source image or an image computed from it.
// DoCmd_Print checks the project, the printer and the image once, then shows the print dialog
// until the user prints or leaves it. PrintImage and PrintPreviewImage each have BuildPrintJob
// make a job of their own, so the settings and the image file are read again after each round of
// the dialog. The job is filled with pointers taken from references in its holder, so the holder
// has to outlive the expert or preview form working on the job.
constexpr char kClass[] = "TProjectForm";

using SrcRef = Fondix::StdRef<VelumoLib::IVelumoSrcImage>;
using CmpRef = Fondix::StdRef<VelumoLib::IVelumoCmpImage>;
using RasterRef = Fondix::StdRef<Imarex::IRasterImage>;
using RotoRef = Fondix::StdRef<Pixara::IGfxRotoTrans>;

// The georeference of a rectified image; null for a mosaic or an image
// never georeferenced.
RotoRef GeoreferenceOf(VelumoLib::IVelumoCmpImage* cmp) {
  void* out = nullptr;
  if (!cmp || cmp->QueryInterface(VelumoLib::IID_IVelumoRectifiedImage, &out) != Fondix::kQIOk ||
      !out)
    return {};
  // Adopt takes over the reference QueryInterface handed out, so each return below releases it.
  const auto rectified = Fondix::StdRef<VelumoLib::IVelumoRectifiedImage>::Adopt(
      static_cast<VelumoLib::IVelumoRectifiedImage*>(out));
  Pixara::IGfxRotoTrans* roto = nullptr;
  if (rectified->GetRotoTrans(&roto) != 0 || !roto) return {};
  RotoRef ref = RotoRef::Adopt(roto);
  Pixara::GfxRotoTransStreamableCoeffs coeffs{};
  coeffs.Size = sizeof coeffs;
  // A record never computed or set maps nothing.
  if (ref->GetCoeffs(&coeffs) != 0 || !(coeffs.Flags & Pixara::kRtFlagValid)) return {};
  return ref;
}

}  // namespace

// Everything one print or preview holds, released when it ends.
struct TProjectForm::TPrintJobHolder {
  // Members are destroyed from the last to the first: the job goes before the references its
  // pointers came from, and the computed image before its source image.
  SrcRef src;
  CmpRef cmp;
  RasterRef raster;
  RotoRef roto;
  TImagePrintJob job;
};

// Gives null when the image is not found, its file cannot be loaded, or a computed image is to be
// printed to scale without a georeference. Callers then stop without a message of their own.
std::unique_ptr<TProjectForm::TPrintJobHolder> TProjectForm::BuildPrintJob(uint32_t srcId,
                                                                           uint32_t cmpId) {
  auto h = std::make_unique<TPrintJobHolder>();
  h->src = SourceById(project_.get(), srcId);
  if (!h->src) return nullptr;
  const bool source = cmpId == kNoImageId;
  VelumoLib::IVelumoImage* image = h->src.get();
  if (!source) {
    h->cmp = ComputedById(h->src.get(), cmpId);
    if (!h->cmp) return nullptr;
    image = h->cmp.get();
    h->roto = GeoreferenceOf(h->cmp.get());
  }
  const TPrintSettings& settings = PrintSettings();
  // Printing to scale needs the georeference, so this is settled before the file is loaded. With
  // fitToPage off, a mosaic is refused here, while a source image passes and is fitted to the page
  // by the flags below.
  if (!source && !settings.fitToPage && !h->roto) {
    TMsgBox::Show(
        GetMsg(msg::m10150) + GetMsg(msg::m10151) + GetMsg(msg::m10152) + GetMsg(msg::m10153),
        TMsgIcon::kCritical);
    return nullptr;
  }
  // The load may change the path it is given, so the recorded one is kept to compare with
  // afterwards.
  const std::u16string recorded = ImageFileName(image).u16string();
  std::u16string file = recorded;
  if (LoadImageFromFile(file, &h->raster, ReadUpright(image)) != 0 || !h->raster) return nullptr;
  // Only a real move marks the project changed.
  if (file != recorded) image->SetFileName(file.c_str());

  TImagePrintJob& job = h->job;
  job.Image = image;
  job.Raster = h->raster.get();
  job.RotoTrans = h->roto.get();
  // The drawing belongs to the image's window, which is therefore opened for printing. Without a
  // window of the expected type no drawing is set.
  if (!settings.rasterOnly) {
    if (source) {
      if (auto* w = dynamic_cast<TSourceImageForm*>(OpenSrcImageForm(srcId))) {
        w->DoCmd_UnselectAll();
        job.Drawing = w->Drawing();
      }
    } else if (auto* w = dynamic_cast<TRectifiedImageForm*>(OpenCmpImageForm(srcId, cmpId))) {
      w->DoCmd_UnselectAll();
      // The select tool replaces whatever tool was active in the window before its drawing is
      // handed over.
      w->ActivateTool(u"_select", 0);
      job.Drawing = w->Drawing();
    }
  }
  job.Printer = &AppPrinter();
  job.Title = QApplication::applicationName();
  job.Flags = source || settings.fitToPage ? kPrintFitToPage : 0;
  job.Scale = settings.scale;
  return h;
}

void TProjectForm::DoCmd_Print(uint32_t srcId, uint32_t cmpId) {
  VelumoGuard(kClass, "DoCmd_Print", [&] {
    if (!project_) return;
    if (!PrinterAvailable()) {
      TMsgBox::Show(GetMsg(msg::m4580));
      return;
    }
    const SrcRef src = SourceById(project_.get(), srcId);
    if (!src) return;
    const bool source = cmpId == kNoImageId;
    VelumoLib::IVelumoImage* image = src.get();
    // Holds the computed image for the whole command, since image is only a plain pointer to it.
    const CmpRef cmp = source ? CmpRef() : ComputedById(src.get(), cmpId);
    if (!source) {
      if (!cmp) return;
      image = cmp.get();
    }
    const QString path = QString::fromStdU16String(ImageFileName(image).u16string());
    // A preview that is closed without acceptance, or could not be shown, leads back to a new
    // dialog. Choosing print ends the command even if no job could be built.
    for (;;) {
      TVelumoPrintDialog dialog(form_, source, path);
      const int rc = TDialogRunner::Exec(dialog);
      if (rc == TVelumoPrintDialog::kPrint) {
        PrintImage(srcId, cmpId);
        return;
      }
      if (rc != TVelumoPrintDialog::kPreview) return;
      if (PrintPreviewImage(srcId, cmpId)) {
        PrintImage(srcId, cmpId);
        return;
      }
    }
  });
}

// Builds the job anew even after an accepted preview, whose own job is gone by then.
void TProjectForm::PrintImage(uint32_t srcId, uint32_t cmpId) {
  const std::unique_ptr<TPrintJobHolder> h = BuildPrintJob(srcId, cmpId);
  if (!h) return;
  TVelumoImagePrintExpert expert(h->job);
  expert.PrintProjectImage();
  // A failed start must not lock the printer for the rest of the run.
  RecoverAppPrinter();
}

// True only when the user accepts the preview, which DoCmd_Print takes as the order to print.
bool TProjectForm::PrintPreviewImage(uint32_t srcId, uint32_t cmpId) {
  const std::unique_ptr<TPrintJobHolder> h = BuildPrintJob(srcId, cmpId);
  if (!h) return false;
  TPrnPreviewForm preview(form_, h->job);
  // A layout that cannot be printed is not previewed either.
  if (!AcceptSheetLayout(preview.Layout())) return false;
  return TDialogRunner::Exec(preview) == QDialog::Accepted;
}

}  // namespace velumo
