#pragma once
// The standard renderer: resolves an entity's attributes through the entity
// and draws its kind's geometry with the draw target's primitives. The
// program derives from it to draw its own kinds and marks.
#include <vector>

#include "dravio/render/draw_target.h"
#include "dravio/render/drawing_renderer.h"
#include "platform/fondix/std_ref.h"

namespace Trattex {
class IHatchRegistry;
}

namespace Dravio {

class ICADEntityHatch;

struct TRenderEntityParms {
  ICADEntity* entity;
  CADEntityDataHdr* record;
  ICADDrawTarget* target;
};

// The attributes resolved for one entity, as handed to the primitives.
struct TRenderAttribs {
  CADLineStyle style;
  unsigned styleSize;
  unsigned flags;     // selected and the entity's draw hint
  unsigned selected;  // selected only
};

class ICADStdDrawingRendererImp : public virtual ICADDrawingRenderer,
                                  public virtual Fondix::IStdDataInterfaceImp {
 public:
  ICADStdDrawingRendererImp() = default;
  ~ICADStdDrawingRendererImp() override;

  IStdInterface* CastToTopInterface() override { return static_cast<ICADDrawingRenderer*>(this); }

  int GetDrawTarget(ICADDrawTarget** out) override;
  int SetDrawTarget(ICADDrawTarget* target) override;
  int GetCustomEntityRenderCB(CADCustomEntityRenderCB* cb, void** user) override;
  int SetCustomEntityRenderCB(CADCustomEntityRenderCB cb, void* user) override;
  int CvtSpace2Drawing(const T_POINT2D* in, T_POINT2D* out) override;
  int CvtDrawing2Space(const T_POINT2D* in, T_POINT2D* out) override;
  int CvtDrawing2Device(const T_POINT2D* in, T_POINT2D* out) override;
  int CvtDevice2Drawing(const T_POINT2D* in, T_POINT2D* out) override;
  int RenderOneEntity(ICADEntity* entity, CADEntityDataHdr* record) override;

  virtual int RenderPointEntity(const TRenderEntityParms& p);
  virtual int RenderLineEntity(const TRenderEntityParms& p);
  virtual int RenderPlineEntity(const TRenderEntityParms& p);
  virtual int RenderCpxPlineEntity(const TRenderEntityParms& p);
  virtual int RenderSplineEntity(const TRenderEntityParms& p);
  virtual int RenderRectEntity(const TRenderEntityParms& p);
  virtual int RenderSquareEntity(const TRenderEntityParms& p);
  virtual int RenderCircleEntity(const TRenderEntityParms& p);
  virtual int RenderArcEntity(const TRenderEntityParms& p);
  virtual int RenderEllipseEntity(const TRenderEntityParms& p);
  virtual int RenderTriangleEntity(const TRenderEntityParms& p);
  virtual int RenderTextEntity(const TRenderEntityParms& p);
  virtual int RenderHatchEntity(const TRenderEntityParms& p);
  virtual int RenderXLineEntity(const TRenderEntityParms& p);
  virtual int RenderImageEntity(const TRenderEntityParms& p);
  virtual int RenderCustomEntity(const TRenderEntityParms& p);

 protected:
  // A circle about c through rim, and a three-point arc, handed to the
  // target in the entity's points; a renderer may hand them otherwise.
  virtual int DrawCircle(ICADDrawTarget* t, const T_POINT2D& c, const T_POINT2D& rim,
                         const TRenderAttribs& a);
  virtual int DrawArc3P(ICADDrawTarget* t, const Arc3PDrawParams& arc);
  // The hatch pattern on screen, stroke by stroke; the hatch library that
  // generates the strokes plugs in here. Nothing is drawn by default.
  virtual int DrawHatchOnScreen(const TRenderEntityParms& p, ICADEntityHatch* hatch,
                                Trattex::IHatchRegistry* registry, uint32_t pattern);
  // The hatch's boundary handed to the target, which fills it with the
  // pattern; the target's answer to BeginHatch.
  static int HandHatchBoundary(ICADDrawTarget* t, ICADEntityHatch* hatch, uint32_t pattern);

 private:
  // The common frame around a kind's geometry: group, attributes, the
  // geometry, end of group. `lines` says whether the kind draws lines.
  template <class Geometry>
  int Frame(const TRenderEntityParms& p, bool lines, Geometry&& geometry);
  // Lines between consecutive points (closing the figure when asked).
  static void DrawPath(ICADDrawTarget* t, const T_POINT2D* pts, unsigned n, bool closed,
                       const TRenderAttribs& a);

  ICADDrawTarget* target_ = nullptr;  // one reference held
  std::vector<T_POINT2D> points_;     // reused between entities
  CADCustomEntityRenderCB customCB_ = nullptr;
  void* customUser_ = nullptr;
};

}  // namespace Dravio
