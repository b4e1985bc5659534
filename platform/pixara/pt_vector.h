#pragma once
// A point set held in memory: source and destination of the calculators
// for callers that just want the points (previews, tests).
#include <vector>

#include "platform/pixara/pt_source.h"

namespace Pixara {

class CGfxPtVector3 : public IGfxPtDestination3, public Fondix::IStdInterfaceImp {
 public:
  // Flag word bit 0: closed.
  int CheckFlag(unsigned code) override;
  int SetFlag(unsigned code, unsigned value) override;
  int GetFlags(unsigned* out) override;
  int SetFlags(unsigned value) override;
  int GetPtCount(unsigned* out) override;
  // 2 for an index out of range; 10 for a null pointer.
  int GetPoint(unsigned index, Kartex::T_POINT3D* out) override;
  int GetPointPtr(unsigned index, const Kartex::T_POINT3D** out) override;
  // Empties the set (the closed flag stays).
  int BeginPoints() override;
  // Grows with zero points or cuts.
  int SetPtCount(unsigned count) override;
  int SetPoint(unsigned index, const Kartex::T_POINT3D* point) override;
  int AddPoint(const Kartex::T_POINT3D* point) override;
  int DeletePoint(unsigned index) override;
  int ReservePoints(unsigned count) override;

  std::vector<Kartex::T_POINT3D>& Points() { return pts_; }
  bool IsClosed() const { return closed_; }

 private:
  std::vector<Kartex::T_POINT3D> pts_;
  bool closed_ = false;
};

}  // namespace Pixara
