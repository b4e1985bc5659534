#pragma once
// The camera orientation of a source photograph, as the rectification needs
// it: searched from the plumb lines (method 0) or from pairs of control
// points (method 1), or taken from the entered framing parameters (methods
// 2 and 3).
//
// The search itself is split so that it can run on a worker: Prepare reads
// the model and refuses evidence that cannot work (user-interface thread),
// Search runs the library (any thread), Finish copies the result or tells
// the user why there is none (user-interface thread).
#include <QString>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "velumo/foundation/msg_ref.h"
#include "velumo/srcimg/placed_precision.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"
#include "velumolib/rectification/orientation_search.h"
#include "velumolib/rectification/photo_focal.h"
#include "velumolib/rectification/rectifier_types.h"

namespace Imarex {
class IRasterImage;
}

namespace velumo {

// The choices of the rectification set-up.
struct TRectificationSetup {
  std::uint32_t method = 0;         // 0 plumb lines, 1 control points, 2 entered, 3 promote
  std::uint32_t interpolation = 2;  // 0 nearest, 1 bilinear, 2 cubic convolution
  std::uint32_t focalOption = 0;    // 0 searched, 1 EXIF, 2 image information
  double omega = 0.0;               // entered orientation, radians
  double phi = 0.0;
  double kappa = 0.0;
  double focalDist = 0.036;  // entered focal distance, metres: a 35 mm equivalent
  // Whether the values above were confirmed in the framing-parameters
  // dialog: method 2 resamples by them and refuses to run on the defaults.
  bool framingEntered = false;
};

// What the orientation reads of a source-image window.
struct TOrientationSource {
  VelumoLib::IVelumoProject* project = nullptr;
  VelumoLib::IVelumoSrcImage* image = nullptr;
  Imarex::IRasterImage* raster = nullptr;  // the window's raster: its resolution
  // The precisions the window recorded; an end it did not record is taken
  // as clicked at the zoom that fits the photograph in the window
  // (`fitZoom`, screen pixels per photograph pixel; 0: a window on a
  // 1920 x 1080 screen).
  const TPlumbPrecisions* precisions = nullptr;
  double fitZoom = 0.0;
};

// The zoom at which a photograph of the given size fits a window's view on
// a 1920 x 1080 screen.
double UsualFitZoom(std::uint32_t width, std::uint32_t height);

// A spread as the user reads it, rounded up to `decimals` digits: one
// beyond a limit never reads as the limit itself.
double RoundedUp(double value, int decimals);

// The longest focal distance of any lens, in metres for a 36 mm frame: the
// search's range never widens beyond it and no answer beyond it is taken.
inline constexpr double kLongestLens = 4.0;

// Control points beyond this many usable ones take no part in the search:
// their pairs grow as the square of their number.
inline constexpr std::uint32_t kMaxSearchControlPoints = 64;

// The image's file name without its folder.
QString ImageFileTitle(VelumoLib::IVelumoSrcImage* image);
// The raster's photo resolutions (photo_resolution.h), as the rectifier
// takes them: a file without one is given a 36 mm wide frame.
void RasterResolution(Imarex::IRasterImage* raster, double* dpiX, double* dpiY);

// The raster's pixels and photo resolutions.
VelumoLib::TPhotoFrame RasterFrame(Imarex::IRasterImage* raster);

// Photo units of the raster's frame per unit of a 35 mm equivalent: its
// diagonal at its resolution over a 36 x 24 mm frame's (1 without a
// raster).
double FrameScale(Imarex::IRasterImage* raster);

// Fills everything of p but the lines: the project's search parameters,
// their focal range and precision taken for the raster's frame, and a
// fixed focal distance when the set-up's option finds one (EXIF or image
// information). A value that does not fit the file is not taken, and the
// user is told why.
void PrepareRctfCalcParms(const TOrientationSource& source, std::uint32_t focalOption,
                          VelumoLib::TVelumoMathRectifCalcParms& p);

class TOrientationSearch {
 public:
  TOrientationSearch() = default;
  TOrientationSearch(const TOrientationSearch&) = delete;
  TOrientationSearch& operator=(const TOrientationSearch&) = delete;

  // Methods 0 and 1: gathers the lines and the parameters. When the
  // evidence cannot give an orientation the user is told why and the
  // answer is false.
  bool Prepare(const TOrientationSource& source, const TRectificationSetup& setup);
  // The library search, its answer turned to the twin that shows the
  // photograph the way it was taken; its code (0 found). A camera beyond
  // the focal range widens the range, never beyond kLongestLens; one still
  // beyond it after a few widenings, or beyond any lens, is no answer.
  // Evidence that does not fix the camera gives the usual one within the
  // range, which then does not widen. Control points met far worse than a
  // plane projection meets them are noted for Finish. The probe, asked from
  // the search's threads, stops it.
  unsigned Search(VelumoLib::VelumoSearchStopProbe stop = nullptr, void* user = nullptr);
  // Copies the orientation into cc, or tells the user the search failed;
  // an orientation that misses its control points is copied with a warning.
  // One whose ratio of height to width nothing fixes is copied only when
  // the user goes on (ConfirmProportion).
  void Finish(VelumoLib::TVelumoMathCameraCalibration& cc);

  // Whether the lines (with the focal distance, when one is given and
  // taken) leave the ratio of height to width of the result open: clicks a
  // pixel off move it by more than kOpenProportionSpread, and the answer is
  // the usual camera's.
  bool ProportionOpen() const { return proportionOpen_; }
  // Whether the known lengths, rectified by the answer, run along two
  // directions, so that they fix the ratio whatever the lines leave open.
  bool LengthsFixProportion() const;
  // Whether the answer's focal distance is a measure: one given and taken,
  // or one that fixes the ratio of height to width the lines call for.
  bool FocalMeasured() const { return GivenFocalTaken() || (!proportionOpen_ && !drawnToUsual_); }
  // Before a result whose ratio of height to width, or the angle between
  // whose axes, the evidence leaves beyond what a survey takes (by the
  // spread under the clicks, whatever fixed the focal distance) is
  // accepted: tells the user by how much, what a focal distance given
  // fixes, a line that disagrees with the others, what to add or redo, and
  // a focal distance the EXIF data hold where it was not used; asks whether
  // to go on with the shape the answer gives. True to go on (nothing open,
  // the shape fixed by the lengths or the control points, or OK).
  bool ConfirmProportion() const;
  // How well the answer's ratio of height to width and the angle between
  // its axes are known, in words for the result's image information.
  QString ShapeNote() const;

  const std::vector<VelumoLib::TVelumoMathCadente>& Lines() const { return lines_; }
  const VelumoLib::TVelumoMathRectifCalcParms& Parms() const { return parms_; }

 private:
  bool PreparePlumbLines(const TOrientationSource& source);
  // The question of ConfirmProportion where only the axes are open.
  bool ConfirmAxes() const;
  // Whether a focal distance given was taken.
  bool GivenFocalTaken() const { return givenFocal_ > 0.0 && !givenSetAside_; }
  // The advice on the lengths to add: none given, along one direction, or
  // along diagonals only.
  QString LengthAdvice() const;
  // What to say of lines that disagree beyond their clicks: `alone` naming
  // the one line that does, else `none`; empty where they agree.
  QString DisagreementText(MsgRef<> none, MsgRef<Text> alone) const;
  bool PrepareControlPoints(const TOrientationSource& source);
  Kartex::T_POINT2D Photo(Kartex::T_POINT2D modelPoint) const;
  VelumoLib::TVelumoMathCadente Line(Kartex::T_POINT2D a, Kartex::T_POINT2D b, double refAngle,
                                     double weight) const;
  // A given focal distance (EXIF, image information) under which the
  // lines are met far worse than under a computed one gives way to the
  // computed one, and Finish tells the user.
  void CheckGivenFocal(VelumoLib::VelumoSearchStopProbe stop, void* user);
  // The library search of parms_, a click a pixel off; notes its verdict.
  unsigned OrientationSearch(VelumoLib::VelumoSearchStopProbe stop, void* user);
  void TellGivenFocalOff() const;

  // Control points met by the answer (photo pixels, root mean square) and
  // by a plane projection fitted to them.
  struct TPointFit {
    double camera = 0.0, projection = 0.0;
  };
  TPointFit FitControlPoints() const;

  struct TControlPoint {
    Kartex::T_POINT2D photo;   // photo coordinates, as the lines'
    Kartex::T_POINT2D object;  // X, Y
  };

  std::uint32_t method_ = 0;
  QString title_;
  std::vector<TControlPoint> points_;
  TPointFit pointFit_;
  bool pointsMissed_ = false;    // the answer misses the control points
  bool drawnToUsual_ = false;    // the evidence did not fix the camera: the usual one taken
  bool proportionOpen_ = false;  // nor the ratio of height to width
  // The answer's spread of that ratio (relative) and of the angle between
  // its axes (radians), as the search's verdict gives them.
  double proportionSpread_ = 0.0, axesSpread_ = 0.0;
  bool axesOpen_ = false;  // the angle between the axes beyond kOpenAxesSpread
  // The lines disagree beyond their clicks; the index of the one that
  // alone does (-1: none alone), and each line's code.
  bool linesDisagree_ = false;
  int disagreeingLine_ = -1;
  std::vector<QString> lineCodes_;
  // Each line's ends' precisions, photo units, two a line; and the click
  // taken where none is known.
  std::vector<double> endPrecision_;
  double click_ = 0.0;
  // The 35 mm equivalent, mm, of a focal distance the EXIF data give where
  // the set-up does not use it; 0: none.
  double exifUnusedMm_ = 0.0;
  // Known lengths in photo coordinates: plumb lines with a length, pairs
  // of control points.
  struct TLength {
    Kartex::T_POINT2D a, b;
  };
  std::vector<TLength> lengths_;
  Kartex::T_POINT2D axis_{0.0, 0.0};
  double dpiX_ = 10.0, dpiY_ = 10.0;
  std::vector<VelumoLib::TVelumoMathCadente> lines_;
  std::vector<VelumoLib::TVelumoMathCadente*> pointers_;
  alignas(8) VelumoLib::TVelumoMathRectifCalcParms parms_{};
  unsigned result_ = VelumoLib::kRectNoData;
  bool focalAtLimit_ = false;  // the lines call for a focal distance beyond every range tried
  bool noLens_ = false;        // the answer's focal distance is no lens's
  double frameScale_ = 1.0;
  // A focal distance the set-up gave (photo units; 0: searched), the
  // search's parameters with it and with the project's range instead, and
  // the mean squared errors of the lines under the given and the computed
  // one when the given one was set aside.
  double givenFocal_ = 0.0;
  alignas(8) VelumoLib::TVelumoMathRectifCalcParms givenParms_{};
  alignas(8) VelumoLib::TVelumoMathRectifCalcParms freeParms_{};
  double givenError_ = 0.0, computedError_ = 0.0;
  bool givenSetAside_ = false;
  VelumoLib::TPhotoFrame frame_;
};

// The whole orientation step on the calling thread: cc's matrix-valid flag
// set is the only sign of success; failures have been told to the user.
void ComputeRctfParms(const TOrientationSource& source, const TRectificationSetup& setup,
                      VelumoLib::TVelumoMathCameraCalibration& cc);
// Methods 2 and 3: the entered values with their matrix, the focal
// distance taken on the frame.
void EnteredCalibration(const TRectificationSetup& setup, const VelumoLib::TPhotoFrame& frame,
                        VelumoLib::TVelumoMathCameraCalibration& cc);

}  // namespace velumo
