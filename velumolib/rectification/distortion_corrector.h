#pragma once
// The lens-distortion corrector: fills an image of the source's size whose
// every pixel takes the source colour along the same ray from the
// distortion centre, at the radius the odd polynomial of its own radius
// gives (barrel and pincushion correction).
//
// Frame: x the column, y = H - 1 - row; the image centre is given in it.
#include <cstddef>
#include <cstdint>

#include "velumolib/rectification/image_operator.h"

namespace VelumoLib {

inline constexpr Fondix::Guid IID_IVelumoImageDistortionCorrector{
    "{6E0B9C52-A3D7-4E18-8F4B-C29D15E7A063}"};

#pragma pack(push, 1)
// Source radius = R1Coeff r + R3Coeff r^3 + R5Coeff r^5 + R7Coeff r^7 of the
// destination radius r, in source pixels.
struct TVelumoDistortionDescriptor {
  uint32_t Size;  // 40
  uint32_t Reserved;
  double R3Coeff;
  double R5Coeff;
  double R7Coeff;
  double R1Coeff;
};
#pragma pack(pop)

static_assert(sizeof(TVelumoDistortionDescriptor) == 40);
static_assert(offsetof(TVelumoDistortionDescriptor, R3Coeff) == 8);
static_assert(offsetof(TVelumoDistortionDescriptor, R1Coeff) == 32);

class IVelumoImageDistortionCorrector : public virtual IVelumoImageOperator {
 public:
  // 10 for null or a record shorter than 40 bytes.
  virtual unsigned GetDistortionDescriptor(TVelumoDistortionDescriptor* descriptor) = 0;
  virtual unsigned SetDistortionDescriptor(const TVelumoDistortionDescriptor* descriptor) = 0;
  // 0; 1 when the callback stopped it; 2 without both images; or the
  // failing image call's code.
  virtual unsigned Compute(VelumoComputeProgressCB callback, void* user) = 0;
};

// Starts with the neutral coefficients (0, 0, 0, 1), centre (0, 0) and
// cubic convolution; option 0 is the only option.
class IVelumoImageDistortionCorrectorImp
    : public CImageOperatorImp<IVelumoImageDistortionCorrector> {
 public:
  IVelumoImageDistortionCorrectorImp();

  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  Fondix::IStdInterface* CastToTopInterface() override {
    return static_cast<IVelumoImageDistortionCorrector*>(this);
  }

  unsigned GetOption(uint32_t id, int32_t* value) override;
  unsigned SetOption(uint32_t id, int32_t value) override;
  unsigned GetDistortionDescriptor(TVelumoDistortionDescriptor* descriptor) override;
  unsigned SetDistortionDescriptor(const TVelumoDistortionDescriptor* descriptor) override;
  unsigned Compute(VelumoComputeProgressCB callback, void* user) override;

 protected:
  ~IVelumoImageDistortionCorrectorImp() override = default;

 private:
  alignas(8) TVelumoDistortionDescriptor descriptor_{};
};

}  // namespace VelumoLib
