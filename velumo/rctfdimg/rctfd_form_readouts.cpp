// The rectified window's status read-outs: the scale labels after a zoom,
// the coordinate labels on every pointer move.
#include <QLabel>

#include "platform/imarex/raster_image.h"
#include "platform/tabrex/tagged_val_set.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/rctfdimg/rectified_image_form.h"

namespace velumo {
namespace {

// The type of `fallback` chooses the field that is read: 0.0 makes T a double and reads F64, while
// 1 makes it an int and reads I32. The fallback is returned without settings or when the tag
// cannot be read.
template <class T>
T Setting(Tabrex::ITaggedValSet* settings, std::uint32_t tag, T fallback) {
  Tabrex::TaggedValueRecord v{};
  v.Size = Tabrex::kTaggedValSetValueSize;
  if (!settings || settings->GetValue(tag, &v) != 0) return fallback;
  if constexpr (std::is_same_v<T, double>)
    return v.Value.F64;
  else
    return v.Value.I32;
}

}  // namespace

// Without an image both resolutions go to ComputeMapScale as 0.
void TRectifiedImageForm::ShowScaleReadouts() {
  std::uint32_t resX = 0, resY = 0;
  if (Image()) {
    Image()->GetResolutionX(&resX);
    Image()->GetResolutionY(&resY);
  }
  statusLabels_.ShowScale(
      ComputeMapScale(RotoTrans(), logicalDpiX(), logicalDpiY(), double(resX), double(resY)));
}

// A null `space` means that the pointer has not moved: the last remembered position is shown
// again. Before any position has been given, `in.Space` is null.
void TRectifiedImageForm::ShowCoordReadouts(const Kartex::T_POINT2D* space) {
  if (space) lastPointer_ = *space;
  TCoordInputs in;
  in.Space = lastPointer_ ? &*lastPointer_ : nullptr;
  in.Georeferenced = RotoTrans() != nullptr;
  in.ZDefault = Setting(DocumentSettings(), kRctfdZDefaultTag, 0.0);
  in.EDefault = Setting(DocumentSettings(), kRctfdElevationTag, 0.0);
  in.SignDefault = Setting(DocumentSettings(), kRctfdSignTag, 1);
  // Declared outside the block below because `in` keeps its address until CoordReadout has run.
  Kartex::T_POINT2D snapped{0, 0};
  if (SnapState().Count != 0) {
    const TSnapMark& first = SnapState().Results[0];
    snapped = first.Point;
    // The snap point is in drawing coordinates. It is mapped to space under a georeference and
    // shown as it is without one.
    if (RotoTrans()) RotoTrans()->MapDrawingToSpace(&first.Point, &snapped);
    in.SnappedSpace = &snapped;
    in.SnappedZ = first.Z;
    // The snap result carries no elevation: the one given to new objects.
    in.SnappedE = in.EDefault;
  }
  statusLabels_.ShowCoords(CoordReadout(in), xCoordLabel_, yCoordLabel_);
}

}  // namespace velumo

namespace velumo {

void TRectifiedImageForm::RefreshCoordReadouts() {
  VelumoGuard("TRectifiedImageForm", "LiveMouseCoordsTracking",
              [this] { ShowCoordReadouts(nullptr); });
}

// The read-outs take the snap from SnapState(), not from `state`.
void TRectifiedImageForm::DrawCoordsLabel(const TSnapState* state) {
  TBaseImageForm::DrawCoordsLabel(state);
  RefreshCoordReadouts();
}

}  // namespace velumo
