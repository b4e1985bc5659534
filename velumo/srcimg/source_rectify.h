#pragma once
// The rectification run of a source-image window: the set-up dialog, the
// orientation, the resampling behind the wait dialog, and the result added
// to the project as a rectified image with its orientation, trapezium,
// image information and transferred control points.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image.h"
#include "velumo/srcimg/source_orientation.h"
#include "velumolib/rectification/image_rectifier.h"

namespace velumo {

// What the run needs of the source-image window.
struct TRectifyTarget {
  VelumoLib::IVelumoProject* project = nullptr;
  VelumoLib::IVelumoSrcImage* image = nullptr;
  Imarex::IRasterImage* raster = nullptr;  // the window's raster, only read
  // Owns the set-up, disabled during the run; null: the program's main window.
  QWidget* mainWindow = nullptr;
  // How precisely the window placed the plumb lines' ends, and the zoom
  // that fits the photograph in it (TOrientationSource).
  const TPlumbPrecisions* precisions = nullptr;
  double fitZoom = 0.0;
};

// Where the result goes: the project window adds it (the raster stays the
// caller's), the rectified-image window shows it.
struct TRectifyHooks {
  // 0 with the new computed image's id.
  std::function<unsigned(VelumoLib::IVelumoSrcImage* image, Imarex::IRasterImage* raster,
                         std::uint32_t* cmpId)>
      addToProject;
  // Why the last addition failed, in words; empty when no reason is known.
  std::function<QString()> whyNotAdded;
  // Takes the raster over.
  std::function<void(VelumoLib::IVelumoSrcImage* image, std::uint32_t cmpId,
                     Fondix::StdRef<Imarex::IRasterImage> raster)>
      openWindow;
  // The command states changed.
  std::function<void()> invalidateCommands;
  // The raster the rectifier fills; a fresh one when not set.
  std::function<Fondix::StdRef<Imarex::IRasterImage>()> newDestination;
};

// The program's hooks, used when a run is given none.
void SetRectifyHooks(TRectifyHooks hooks);
const TRectifyHooks& RectifyHooks();

enum class TRectifyOutcome {
  kAdded,  // in the project, window asked for
  kSetupCancelled,
  kNoOrientation,  // the user has been told why
  kCancelled,      // Cancel or closing the wait dialog
  kFailed,         // the engine or the project refused; the user has been told
};

struct TRectifyResult {
  TRectifyOutcome outcome = TRectifyOutcome::kFailed;
  unsigned code = 0;
  std::uint32_t cmpId = 0xFFFFFFFF;
};

// The rectify command (903) of a source-image window.
TRectifyResult DoCmd_Rectify(const TRectifyTarget& target);
TRectifyResult DoCmd_Rectify(const TRectifyTarget& target, const TRectifyHooks& hooks);

// Known measures of the source image for the method: plumb lines with a
// length (method 0), pairs of usable control points (method 1), none
// otherwise; at most as many as the rectifier keeps. Their ends as raster
// positions of a photograph `height` pixels high.
std::vector<VelumoLib::VelumoImgRectifiedKMs> KnownMeasures(VelumoLib::IVelumoSrcImage* image,
                                                            std::uint32_t method, double height);

// Copies the transferable control points of the source image into the
// rectified one, mapped by the grid from raster positions of a photograph
// `sourceHeight` high to drawing points of a result `destHeight` high
// (null grid: positions kept). Answers how many were added.
std::uint32_t TransferControlPoints(VelumoLib::IVelumoSrcImage* source,
                                    VelumoLib::IVelumoRectifiedImage* rectified,
                                    VelumoLib::IVelumoRectificationGrid* grid,
                                    double sourceHeight = 0, double destHeight = 0);

// Gives the rectified image its orientation, trapezium and image
// information (the source's, with the focal distance found when it is a
// measure, and the note on how well its shape is known after the source's
// description).
void StoreOrientation(VelumoLib::IVelumoSrcImage* source,
                      VelumoLib::IVelumoRectifiedImage* rectified,
                      const VelumoLib::TVelumoMathCameraCalibration& cc,
                      const Kartex::T_POINT2D (&trapezium)[4], bool focalMeasured = true,
                      const QString& shapeNote = QString());

// A deep copy of a raster with its resolution and palette; 0 and the copy,
// or the failing call's code.
int CloneRaster(Imarex::IRasterImage* source, Fondix::StdRef<Imarex::IRasterImage>* copy);

}  // namespace velumo
