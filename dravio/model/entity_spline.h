#pragma once
// The spline: a curve through the graphics model's spline calculator from
// an ordered list of control points, a degree and the closed flag. The
// model keeps and edits the control points; the curve is computed on
// demand.
#include <vector>

#include "dravio/model/entity_base.h"
#include "dravio/model/entity_polyline.h"
#include "dravio/render/entity_shape.h"
#include "platform/pixara/pt_source.h"

namespace Dravio {

inline constexpr unsigned CAD_SPLINE_DEFAULT_DEGREE = 4;
inline constexpr uint8_t CAD_SPLINE_DEGREE_MASK = 0x1F;

struct CADEntityData_Spline : CADEntityDataHdr {
  uint32_t MaxPtCount;             // CAD_NO_PT_LIMIT: no limit
  std::vector<T_POINT2D>* Points;  // control points, owned by the record
  uint8_t Degree;                  // low 5 bits; the upper bits are kept as they are
};

class ICADEntitySpline : public virtual ICADEntity {
 public:
  virtual unsigned GetMaxPtCount() = 0;
  virtual int SetMaxPtCount(unsigned n) = 0;
  // Appends; index gets the new point's index, all bits set on failure.
  virtual int AddPoint(const T_POINT2D* pt, unsigned* index) = 0;
  // Two or fewer points left open the spline.
  virtual int DeletePoints(unsigned first, unsigned count) = 0;
  virtual int GetDegree(unsigned* out) = 0;
  // 10 for 0 or 32 and above.
  virtual int SetDegree(unsigned degree) = 0;
  // 1 closed, 0 open.
  virtual int CheckClosed() = 0;
  virtual int SetClosed(int closed) = 0;
};

class ICADEntitySplineImp : public ICADEntityImp,
                            public virtual ICADEntitySpline,
                            public ICADEntityCurveSampler {
 public:
  ICADEntitySplineImp(ICADDrawing* drawing, CADEntityData_Spline* record)
      : ICADEntityImp(drawing, record) {}

  IStdInterface* CastToTopInterface() override { return static_cast<ICADEntitySpline*>(this); }
  ICADEntity* CastToRealEntity() override { return static_cast<ICADEntitySpline*>(this); }

  unsigned GetMaxPtCount() override;
  int SetMaxPtCount(unsigned n) override;
  int AddPoint(const T_POINT2D* pt, unsigned* index) override;
  int DeletePoints(unsigned first, unsigned count) override;
  int GetDegree(unsigned* out) override;
  int SetDegree(unsigned degree) override;
  int CheckClosed() override;
  int SetClosed(int closed) override;

  int GetNumHandles(unsigned* out) override;
  int GetHandleInfo(unsigned index, CADEntityHandleInfo* info) override;
  int HandleMoved(const CADEntityHandleInfo* info) override;
  unsigned GetPtCount() override;
  int GetPoint(unsigned index, T_POINT2D* out) override;
  int SetPoint(unsigned index, const T_POINT2D* pt) override;
  int CalcBBox() override;
  int AddBoundaryToHatch(ICADEntityHatch* hatch) override;
  int ApplyDelta(const T_POINT2D* d) override;
  int ApplyScaling(const T_POINT2D* base, const T_POINT2D* factors) override;
  int ApplyRotation(const T_POINT2D* centre, double angle) override;
  int ApplyMirror(const T_POINT2D* axis) override;
  int ApplyStretch(const T_POINT2D* c1, const T_POINT2D* c2, const T_POINT2D* d) override;
  // The polyline's offset applied to the control points.
  int ApplyOffset(const T_POINT2D* a, const T_POINT2D* b, int bySide) override;

  // The curve through the spline calculator with the spline's degree.
  int SampleCurve(unsigned count, std::vector<T_POINT2D>* out) override;

 private:
  CADEntityData_Spline* Data() const { return static_cast<CADEntityData_Spline*>(Record()); }
  std::vector<T_POINT2D>* Pts() const { return Data() ? Data()->Points : nullptr; }
  template <class F>
  int ForEachPoint(F f);
};

void InitSplinePayload(CADEntityDataHdr* hdr);
int CloneSplinePayload(const CADEntityDataHdr* src, CADEntityDataHdr* dst);
void FreeSplinePayload(CADEntityDataHdr* hdr);

// The calculator's view of a spline's control points (z 0, closed as the
// spline); it must not outlive the spline. 0, 10 for null, 30.
int AllocSplinePtSrc(ICADEntitySpline* spline, Pixara::IGfxPtSource3** out);
// An empty point set for the curve. 0, 10 for null, 30.
int AllocSplinePtDst(Pixara::IGfxPtDestination3** out);
// Runs the spline calculator: 10 for null, 30 without a calculator, or
// the calculator's answer.
int CalcSplinePts(Pixara::IGfxPtSource3* src, Pixara::IGfxPtDestination3* dst, unsigned degree,
                  unsigned count);

}  // namespace Dravio
