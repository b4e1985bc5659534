#pragma once
// The rectified-image drawing's renderer: the image-information block is
// drawn here (background, scale bar one space unit long, the information
// line), circles and arcs in space, control points and every other kind as
// the standard renderer draws them.
#include <string>

#include "dravio/render/std_drawing_renderer.h"

namespace Trattex {
class IHatchRegistry;
}
namespace VelumoLib {
struct VelumoImageInfo;
}

namespace velumo {

class IVelumoCADDrawingRendererImp : public Dravio::ICADStdDrawingRendererImp {
 public:
  // The registry gives the solid fill; it must outlive the renderer.
  explicit IVelumoCADDrawingRendererImp(Trattex::IHatchRegistry* hatches) : hatches_(hatches) {}

  // 10 for a null record, 2 without a draw target; a hidden entity and a
  // 0xF000 record that is not the block draw nothing and answer 0.
  int RenderOneEntity(Dravio::ICADEntity* entity, Dravio::CADEntityDataHdr* record) override;
  // Whether the entity is drawn with the GUI thread's fonts (the
  // image-information block measures its text): only there then.
  static bool DrawsOnGuiThread(const Dravio::CADEntityDataHdr& record);
  Trattex::IHatchRegistry* Hatches() const { return hatches_; }
  int RenderImgInfosEntity(Dravio::ICADEntity* entity, Dravio::CADEntityDataHdr* record,
                           Dravio::ICADDrawTarget* target);

  // The description on one line: a break after a space goes, any other
  // becomes a space (line feeds first, then carriage returns).
  static std::u16string OneLine(std::u16string text);
  // "dd/mm/yyyy", or "--/--/----" when any part is not given.
  static std::u16string DateText(const VelumoLib::VelumoImageInfo& info);

 protected:
  // Circles and arcs are the world's: on an image whose pixels are not
  // square in the world they are drawn as the ellipses the pixels make of
  // them, through the target's space points.
  int DrawCircle(Dravio::ICADDrawTarget* t, const Kartex::T_POINT2D& c,
                 const Kartex::T_POINT2D& rim, const Dravio::TRenderAttribs& a) override;
  int DrawArc3P(Dravio::ICADDrawTarget* t, const Dravio::Arc3PDrawParams& arc) override;

 private:
  Trattex::IHatchRegistry* hatches_;
};

}  // namespace velumo
