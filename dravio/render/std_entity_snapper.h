#pragma once
// The drawing's default entity snapper: one entity, one mode at a time.
#include <vector>

#include "dravio/render/entity_snapper.h"

namespace Dravio {

class ICADEntity;

class ICADStdEntitySnapperImp : public virtual ICADEntitySnapper,
                                public virtual Fondix::IStdDataInterfaceImp {
 public:
  IStdInterface* CastToTopInterface() override { return static_cast<ICADEntitySnapper*>(this); }

  int CheckSnapEnabled(uint32_t code, const CADSnapEnableParms* enable, uint32_t* index) override;
  int GetKElent(const CADSnapKnownElems* known, uint32_t kind, const CADSnapKnownElement** out,
                uint32_t* index) override;
  int SnapEntity(CADSnapParms* parms) override;

  // Per-call state of a single-entity routine.
  struct Ctx {
    ICADEntity* e;
    CADEntityDataHdr* hdr;
    uint32_t mode;
    double tol;
    T_POINT2D cursor;
    T_POINT2D ref;  // the reference point of the perpendicular mode
    CADSnapResult* r;
    double limit;
    // The segment of the last result and what was taken of it:
    // 0 end a, 1 end b, 2 middle, 3 foot.
    unsigned segA, segB, taken;
  };

  virtual int SmpInternalSnapEntity(CADSnapParms* parms);
  virtual int SmpSnap_PointEntity(Ctx& c);
  virtual int SmpSnap_LineEntity(Ctx& c);
  virtual int SmpSnap_PolylineEntity(Ctx& c);
  virtual int SmpSnap_RectEntity(Ctx& c);
  virtual int SmpSnap_CircleEntity(Ctx& c);
  virtual int SmpSnap_ArcEntity(Ctx& c);
  virtual int SmpSnap_TextEntity(Ctx& c);
  virtual int SmpSnap_XLineEntity(Ctx& c);
  // Handles of any kind.
  virtual int SmpSnap_Handles(Ctx& c);

  // The segment procedure; true when the segment replaced the result.
  static bool SnapSegment(Ctx& c, const T_POINT2D& a, const T_POINT2D& b, unsigned ia, unsigned ib);

 private:
  std::vector<T_POINT2D> pts_;
};

}  // namespace Dravio
