#pragma once
// The common base of the image windows: the raster shown, the zoomer and
// scroll positions, the paint surface, the view history, the display list
// the derived window records into, and the magnifier. Two-phase: construct,
// then Loaded() (a derived override makes its drawing and tool host first),
// then the first show fits the image.
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/fondix/std_ref.h"
#include "platform/kartex/types.h"
#include "velumo/imagewin/image_view_painter.h"
#include "velumo/imagewin/view_navigator.h"
#include "velumo/shell/fenzo_mdi_child_form.h"

class QPoint;

namespace Imarex {
class IRasterImage;
}
namespace Pixara {
class IGfxZoomer;
}

namespace velumo {

class IVelumoDisplayList;
class TImageMagnifier;
class TScrollPaintBox;

inline constexpr std::uint16_t kImageRestorePrevViewCmd = 407;
inline constexpr std::uint16_t kShowHideMagnifierCmd = 408;
inline constexpr std::uint16_t kImageHideRasterCmd = 410;
inline constexpr std::uint16_t kImageHideDrawingCmd = 411;

class TBaseImageForm : public TFenzoMDIChildForm {
  Q_OBJECT
 public:
  // Takes over one reference of the image (may be null).
  TBaseImageForm(QWidget* parent, Imarex::IRasterImage* image);
  ~TBaseImageForm() override;

  // Second phase: zoomer and paint surface. Overrides make their drawing
  // and tool host, then call this.
  virtual void Loaded();

  virtual void CreateMagnifier();
  virtual void DestroyMagnifier();
  virtual void ToggleMagnifier();
  // Client pixel to drawing point (the image's pixel frame, y up).
  virtual void ClientToWorld(const QPoint& client, Kartex::T_POINT2D* drawing) const;
  virtual void ResetFriendTools() {}
  virtual void ReloadDrawing(bool /*fromProject*/) {}
  virtual void AfterZoomOrScaleUpdate() {}
  virtual bool SetZoomScale(bool pushHistory, double scale, const Kartex::T_POINT2D* centre);
  virtual void PushViewHistory(int horizontal, int vertical, double scale);
  virtual void PaintView(QPainter& painter, const QRect& dirty);
  virtual bool ZoomInStep(const Kartex::T_POINT2D* centre);
  virtual bool ZoomOutStep(const Kartex::T_POINT2D* centre);
  virtual bool ZoomToFit();
  virtual bool ZoomToRect(const Kartex::T_RECT2D& rect);
  virtual bool RestorePrevView();

  // Drawing point to client pixel; the inverse of ClientToWorld.
  Kartex::T_POINT2D WorldToClient(const Kartex::T_POINT2D& drawing) const;

  void UpdateSets(TFenzoCmdSet& enabled, TFenzoCmdSet& checked) override;
  bool ProcessOnClick(std::uint16_t id) override;

  Imarex::IRasterImage* Image() const { return image_; }
  // Replaces the raster after an edit; takes over one reference.
  void SetImage(Imarex::IRasterImage* image);
  Pixara::IGfxZoomer* Zoomer() const { return zoomer_.get(); }
  TScrollPaintBox* PaintBox() const { return paintBox_; }
  TImageMagnifier* Magnifier() const { return magnifier_.data(); }
  const TViewNavigator* Navigator() const { return navigator_ ? &*navigator_ : nullptr; }
  bool HideRaster() const { return hideRaster_; }
  bool HideDrawing() const { return hideDrawing_; }

 protected:
  // The display list belongs to the derived window; the base frees one
  // still set when it goes.
  void SetDisplayList(IVelumoDisplayList* list);
  IVelumoDisplayList* DisplayList() const { return displayList_; }
  // First show: world extent, device limit, fit, empty history.
  virtual void DoShow();
  void showEvent(QShowEvent* event) override;
  void TearDown() override;

 private:
  void ReleaseImage();
  void ReleaseDisplayList();
  void MakePainter();

  Imarex::IRasterImage* image_ = nullptr;
  std::uint64_t imageVersion_ = 1;
  Fondix::StdRef<Pixara::IGfxZoomer> zoomer_;
  TScrollPaintBox* paintBox_ = nullptr;  // a child widget
  std::optional<TViewNavigator> navigator_;
  std::optional<TImageViewPainter> painter_;
  IVelumoDisplayList* displayList_ = nullptr;
  QPointer<TImageMagnifier> magnifier_;
  bool hideRaster_ = false;
  bool hideDrawing_ = false;
  bool shown_ = false;
};

}  // namespace velumo
