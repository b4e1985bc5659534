/*
 * Declares the object behind IGfxRotoTrans, which maps points between a drawing and space. One
 * coefficient record, coeffs_, describes the map; callers either collect observations and have
 * them fitted, or hand in a finished record. The fitting state (kind, constraints, observations)
 * and the error figures stand beside the record, and the matrices used for mapping are derived
 * from it.
 */
#pragma once
#include <cstdint>
#include <vector>

#include "platform/fondix/std_interface.h"
#include "platform/pixara/roto_trans.h"
#include "platform/pixara/roto_trans_fit.h"

namespace Pixara {

class IGfxRotoTransImp : public virtual IGfxRotoTrans, public virtual Fondix::IStdDataInterfaceImp {
 public:
  IGfxRotoTransImp();

  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  // Converts by way of IGfxRotoTrans, a virtual base, so the returned address need not equal this.
  Fondix::IStdInterface* CastToTopInterface() override { return static_cast<IGfxRotoTrans*>(this); }

  int BeginCalc(uint32_t reserved, uint32_t kind) override;
  int AddObservation(const GfxRotoTransObservation* obs, uint32_t reserved) override;
  int GetObservationCount(uint32_t* count) override;
  int Calc(uint32_t reserved) override;
  int GetCoeffs(GfxRotoTransStreamableCoeffs* out) override;
  int SetCoeffs(const GfxRotoTransStreamableCoeffs* in) override;
  int LoadCoeffs(const GfxRotoTransStreamableCoeffs* in, uint32_t reserved) override {
    // A non-zero reserved is refused before the record is looked at.
    return reserved ? kRtBadArgument : SetCoeffs(in);
  }
  int MapDrawingToSpace(const T_POINT2D* in, T_POINT2D* out) override;
  int MapSpaceToDrawing(const T_POINT2D* in, T_POINT2D* out) override;
  int MapDrawingToSpacePts(const T_POINT2D* in, T_POINT2D* out, uint32_t count) override;
  int MapSpaceToDrawingPts(const T_POINT2D* in, T_POINT2D* out, uint32_t count) override;
  int ClearRotation() override;
  int ClearScale() override;
  int ApplyDelta(const T_POINT2D* d, const T_POINT2D* w) override;
  int ApplyRotation(const T_POINT2D* c, const T_POINT2D* cw, double angle) override;
  int GetPointCount(uint32_t* count) override;
  int GetRMSErrors(T_POINT2D* direct, T_POINT2D* inverse) override;
  int GetAxisAngle(double* angle, uint32_t axis) override;
  int GetRotationAngle(double* angle, uint32_t mode) override;

 protected:
  ~IGfxRotoTransImp() override = default;

 private:
  static constexpr uint32_t kNoCalc = 0xFFFFFFFF;

  // The valid mark is part of the record itself, so replacing coeffs_ replaces it too.
  bool IsValid() const { return (coeffs_.Flags & kRtFlagValid) != 0; }
  RotoTransModel Model() const;
  void SetModel(const RotoTransModel& m);
  // Whether the observations are segments whose both ends are drawing points.
  bool SegmentKind() const { return calcKind_ == kRtKindScaleFromLengths; }
  // Holds one parameter and fits again when there are observations to fit.
  int Constrain(bool rotation);
  void ComputeResiduals();
  // The map's matrices, remade only when the coefficients changed since:
  // pixel loops map point by point.
  struct Linear {
    // The range is inclusive: 67 - 8 + 1 = 60 bytes. If the record's layout changes, this range
    // must follow, or a changed coefficient would leave old matrices in use.
    uint8_t key[60];  // bytes 8..67 of the record: origins, rotation, flags, scales
    double forward[4];
    double inverse[4];
  };
  // Not const, since a call may refill linear_; the reference points at that member, so a later
  // call can change what it shows.
  const Linear& Matrices();

  GfxRotoTransStreamableCoeffs coeffs_;
  uint32_t calcKind_ = kNoCalc;
  FitConstraints constraints_;
  std::vector<GfxRotoTransObservation> observations_;
  uint32_t pointCount_ = 0;
  T_POINT2D rmsDirect_{0, 0};
  T_POINT2D rmsInverse_{0, 0};
  Linear linear_{};
  bool linearSet_ = false;
};

}  // namespace Pixara
