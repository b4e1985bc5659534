#pragma once
// What the project's two image windows, the source and the rectified one,
// have alike over the base: a drawing over the raster edited through the
// window's tool host, the friend tools' view of the window, the popup menu
// of the paint surface and the status bar's zoom and coordinate labels.
#include <cstdint>
#include <memory>

#include "platform/fondix/std_ref.h"
#include "velumo/imagewin/base_image_form.h"
#include "velumo/imagewin/snap_tool_window.h"
#include "velumo/imagewin/source_draw_target.h"
#include "velumo/imagewin/source_form_view.h"

class QAction;
class QLabel;
class QMenu;

namespace VelumoLib {
class IVelumoProject;
class IVelumoSrcImage;
class IVelumoVectors;
}  // namespace VelumoLib

namespace velumo {

class IImageFormTools;

class TDrawingImageForm : public TBaseImageForm {
  Q_OBJECT
 public:
  using TBaseImageForm::TBaseImageForm;
  ~TDrawingImageForm() override;

  void ResetFriendTools() override;
  Utensa::IToolManagerOwner* ImageToolHost() const override;
  // The selection's properties shown after the selection changed.
  virtual void HandleSelectionChange() = 0;

  VelumoLib::IVelumoProject* Project() const { return project_.get(); }
  // The project's source image: the window's own, or the one the
  // rectified image was computed from.
  VelumoLib::IVelumoSrcImage* SourceImage() const { return srcImage_.get(); }
  VelumoLib::IVelumoVectors* Vectors() const { return vectors_.get(); }
  Dravio::ICADDrawing* Drawing() const override { return drawing_.get(); }
  Dravio::ICADDrawTarget* DrawTarget() const override { return drawTarget_; }
  IVelumoDisplayList* ImageDisplayList() const { return DisplayList(); }
  // The draw target's and the painters' view of the window, with the
  // exclusive-or overlay of the rubber bands.
  TSrcImgFormView* View() const { return view_.get(); }
  QMenu* PopupMenu() const { return popup_; }
  QLabel* ZoomLabel() const { return zoomLabel_; }
  QLabel* XCoordLabel() const { return xCoordLabel_; }
  QLabel* YCoordLabel() const { return yCoordLabel_; }
  // Activates a tool by name through the host; null ends the current one.
  // 0 on success, 1 without a host or such a tool.
  std::uint32_t ActivateTool(const char16_t* name, int temporary);
  // Whether the named tool is the active or the suspended one.
  bool ToolState(const char16_t* name) const;
  bool IsActiveTool(const char16_t* name) const;
  // Device pixels of the content at a drawing point, as the display list
  // records them.
  Kartex::T_POINT2D ContentPoint(const Kartex::T_POINT2D& drawing) const;

 protected:
  // The derived window's tool host; none before it is made.
  virtual IImageFormTools* FormTools() const { return nullptr; }
  // The popup menu on the paint surface: "back to the previous tool" and
  // the separator after it, the zoom submenu, pan, select, the separator
  // before properties, properties. The derived window connects "back" and
  // the menu's states.
  void BuildViewPopupMenu();

  // The derived window makes them; the widgets belong to the window.
  Fondix::StdRef<VelumoLib::IVelumoProject> project_;
  Fondix::StdRef<VelumoLib::IVelumoSrcImage> srcImage_;
  Fondix::StdRef<VelumoLib::IVelumoVectors> vectors_;
  Fondix::StdRef<Dravio::ICADDrawing> drawing_;
  Fondix::StdRef<ISrcImgDrawTargetImp> drawTargetImp_;
  Dravio::ICADDrawTarget* drawTarget_ = nullptr;
  std::unique_ptr<TSrcImgFormView> view_;
  std::unique_ptr<TImageFormSnapWindow> snapWindow_;
  QMenu* popup_ = nullptr;
  QAction* goBackCmd_ = nullptr;
  QAction* afterGoBack_ = nullptr;
  QMenu* zoomMenu_ = nullptr;
  QAction* zoom11Cmd_ = nullptr;
  QAction* zoomInCmd_ = nullptr;
  QAction* zoomOutCmd_ = nullptr;
  QAction* zoomWindowCmd_ = nullptr;
  QAction* panCmd_ = nullptr;
  QAction* selectCmd_ = nullptr;
  QAction* beforeProperties_ = nullptr;
  QAction* propertiesCmd_ = nullptr;
  QLabel* zoomLabel_ = nullptr;
  QLabel* xLabel_ = nullptr;
  QLabel* xCoordLabel_ = nullptr;
  QLabel* yLabel_ = nullptr;
  QLabel* yCoordLabel_ = nullptr;
};

}  // namespace velumo
