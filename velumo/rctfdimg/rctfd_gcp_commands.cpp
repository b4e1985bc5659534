// The rectified window's georeferencing and control-point commands: their
// dispatch and states, the export of control points and the residual
// table.
#include <QSaveFile>
#include <algorithm>
#include <string>

#include "platform/pixara/roto_trans.h"
#include "velumo/foundation/fenzo_cmd_set.h"
#include "velumo/foundation/file_dialogs.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/rctfdimg/georef_err_table_dlg.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/project/vectors.h"

namespace velumo {

namespace {

// Passed to VelumoGuard with the command's name in the handlers below.
constexpr char kClass[] = "TRectifiedImageForm";

namespace id {
constexpr std::uint16_t kImportPoints = 131, kExportPoints = 154;
constexpr std::uint16_t kDeleteUnused = 531, kUseUnused = 532;
// rctfd_gcp_manage.cpp repeats the three swap numbers and the georeferencing number as constants
// of its own, so a change here must be made there too.
constexpr std::uint16_t kSwapXY = 533, kSwapYZ = 534, kSwapXZ = 535;
constexpr std::uint16_t kShowErrTable = 536;
constexpr std::uint16_t kRecalcAll = 901;
constexpr std::uint16_t kGeoRef = 905, kGeoRefFromTFW = 906;
}  // namespace id

}  // namespace

// The result tells whether the command is one of these, not whether it succeeded: the handlers
// return nothing and show their own messages.
bool TRectifiedImageForm::ProcessGeoRefCmd(std::uint16_t command) {
  switch (command) {
    case id::kImportPoints:
      DoCmd_ImportCSV();
      return true;
    case id::kDeleteUnused:
      DoCmd_DeleteUnusedGCPs();
      return true;
    case id::kUseUnused:
      DoCmd_UseUnusedGCPs();
      return true;
    // The three swaps share one handler, which needs the command number to know which pair of
    // coordinates to exchange.
    case id::kSwapXY:
    case id::kSwapYZ:
    case id::kSwapXZ:
      DoCmd_SwapGCPAxes(command);
      return true;
    case id::kExportPoints:
      DoCmd_ExportPoints();
      return true;
    case id::kShowErrTable:
      DoCmd_ShowGeoRefErrTable();
      return true;
    case id::kRecalcAll:
      DoCmd_RecalcAll();
      return true;
    case id::kGeoRef:
      DoCmd_GeoRef();
      return true;
    case id::kGeoRefFromTFW:
      DoCmd_GeoRefFromTFW();
      return true;
    default:
      return false;
  }
}

// This adds commands to the set and takes none out. The ten in the list are enabled even without
// an image; the handlers shown here check for one themselves.
void TRectifiedImageForm::UpdateGeoRefSets(TFenzoCmdSet& enabled) {
  for (std::uint16_t always :
       {id::kImportPoints, id::kExportPoints, id::kDeleteUnused, id::kUseUnused, id::kSwapXY,
        id::kSwapYZ, id::kSwapXZ, id::kShowErrTable, id::kGeoRef, id::kGeoRefFromTFW})
    enabled.Include(always);
  // A count that cannot be read is taken as 0, whatever the failed call left in the variable.
  std::uint32_t vectors = 0, measures = 0;
  if (vectors_ && vectors_->GetCount(&vectors) != 0) vectors = 0;
  if (image_ && image_->GetComputedMeasureCount(&measures) != 0) measures = 0;
  // Recalculation rewrites computed measures and vector vertices, so it is offered when at least
  // one of either exists.
  if (vectors > 0 || measures > 0) enabled.Include(id::kRecalcAll);
}

void TRectifiedImageForm::DoCmd_ExportPoints() {
  VelumoGuard(kClass, "DoCmd_ExportPoints", [this] {
    if (!image_) return;
    const QString file = TFileDialogs::Save({GetMsg(msg::m5437),
                                             GetMsg(msg::m5438),
                                             1,
                                             GetMsg(msg::m5436),
                                             {},
                                             TFileKind::kControlPoints});
    if (file.isEmpty()) return;
    // The whole text is built in memory before the file is opened. An image without points gives
    // an empty file.
    QByteArray bytes;
    std::uint32_t count = 0;
    if (image_->GetGCPointCount(&count) != 0) count = 0;
    // Every point, unplaced and unused ones too.
    for (std::uint32_t i = 0; i < count; ++i) {
      VelumoLib::VelumoRctfdGCPoint p{};
      p.Size = sizeof p;
      if (image_->GetGCPoint(i, &p) != 0) continue;
      // A code may fill its array with no terminating null. The search therefore stops at the
      // first null or at the end of the array, whichever comes first.
      const std::u16string code(p.Code, std::find(std::begin(p.Code), std::end(p.Code), u'\0'));
      // Each point becomes one line of UTF-8 text ending in CR LF, whatever the platform.
      bytes += FormatMsg(msg::m5439, p.X, p.Y, p.Z, Text(code)).toUtf8();
      bytes += "\r\n";
    }
    // The file is replaced only once every byte is written.
    QSaveFile out(file);
    // The tests run in order and stop at the first failure, so a short write never reaches
    // commit(). Without a commit QSaveFile drops its temporary file and an existing file keeps its
    // old content.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
      TMsgBox::Show(GetMsg(msg::m5440) + "\n" + GetMsg(msg::m5441), TMsgIcon::kCritical);
  });
}

// The table needs a georeference of a suitable kind, so both checks come before the dialog is
// built.
void TRectifiedImageForm::DoCmd_ShowGeoRefErrTable() {
  VelumoGuard(kClass, "DoCmd_ShowGeoRefErrTable", [this] {
    Pixara::IGfxRotoTrans* rotoTrans = RotoTrans();
    if (!rotoTrans) {
      // OK starts the georeferencing command. The table is not opened afterwards in either case:
      // the user has to ask for it again.
      if (TMsgBox::Show(GetMsg(msg::m5450) + "\n" + GetMsg(msg::m5451), TMsgIcon::kInformation,
                        TMsgButtons::kOkCancel) == TMsgAnswer::kOk)
        ExecCommand(id::kGeoRef);
      return;
    }
    Pixara::GfxRotoTransStreamableCoeffs coeffs{};
    coeffs.Size = sizeof coeffs;
    // Coefficients of the kind "scale from lengths" are turned away with a message. The kind is
    // looked at only when the coefficients could be read.
    if (rotoTrans->GetCoeffs(&coeffs) == 0 && coeffs.Kind == Pixara::kRtKindScaleFromLengths) {
      TMsgBox::Show(GetMsg(msg::m5452) + "\n" + GetMsg(msg::m5453), TMsgIcon::kCritical,
                    TMsgButtons::kOkCancel);
      return;
    }
    TGeoRefErrTableDialog dialog(this, image_.get(), rotoTrans);
    TDialogRunner::Exec(dialog);
  });
}

}  // namespace velumo
