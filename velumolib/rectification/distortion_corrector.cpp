/*
 * Holds the settings of a radial correction, namely the interpolation method, the centre and the
 * polynomial coefficients, and applies them in one warp from source to destination image. The
 * setters only store values; Compute reads them when it runs, so they must be set before it.
 * Compute stops at the first step that returns a nonzero code and passes that code on.
 */
#include "velumolib/rectification/distortion_corrector.h"

#include "velumolib/rectification/warp_mappers.h"
#include "velumolib/rectification/warp_pass.h"

namespace VelumoLib {

IVelumoImageDistortionCorrectorImp::IVelumoImageDistortionCorrectorImp()
    : CImageOperatorImp<IVelumoImageDistortionCorrector>({0.0, 0.0}, 2) {
  descriptor_.Size = sizeof descriptor_;
  // The other coefficients stay 0 from the member initialiser, so radius 100 maps to 100; with 0
  // here too, every radius would map to 0.
  descriptor_.R1Coeff = 1.0;
}

int IVelumoImageDistortionCorrectorImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IVelumoImageDistortionCorrector) {
    // The caller receives its own reference and must release it.
    AddRef();
    *out = static_cast<IVelumoImageDistortionCorrector*>(this);
    return Fondix::kQIOk;
  }
  return IStdInterfaceImp::QueryInterface(iid, out);
}

unsigned IVelumoImageDistortionCorrectorImp::GetOption(uint32_t id, int32_t* value) {
  if (!value) return kRectBadArgument;
  *value = id == 0 ? method_ : 0;
  return id == 0 ? kRectOk : kRectBadArgument;
}

unsigned IVelumoImageDistortionCorrectorImp::SetOption(uint32_t id, int32_t value) {
  if (id != 0) return kRectBadArgument;
  method_ = value;
  return kRectOk;
}

unsigned IVelumoImageDistortionCorrectorImp::GetDistortionDescriptor(
    TVelumoDistortionDescriptor* descriptor) {
  // Size is an input even here: the caller fills it in before the call, and 39 is refused while 40
  // or more passes.
  if (!descriptor || descriptor->Size < sizeof descriptor_) return kRectBadArgument;
  Fondix::DSStructCopy(descriptor, &descriptor_);
  return kRectOk;
}

unsigned IVelumoImageDistortionCorrectorImp::SetDistortionDescriptor(
    const TVelumoDistortionDescriptor* descriptor) {
  if (!descriptor || descriptor->Size < sizeof descriptor_) return kRectBadArgument;
  Fondix::DSStructCopy(&descriptor_, descriptor);
  return kRectOk;
}

unsigned IVelumoImageDistortionCorrectorImp::Compute(VelumoComputeProgressCB callback, void* user) {
  if (!source_ || !destination_) return kRectNoData;
  TWarpSourceInfo info;
  if (unsigned r = ReadWarpSource(source_.get(), &info)) return r;
  uint32_t width = info.width, height = info.height;
  TWarpPassOptions options = PassOptions(callback, user, true);
  // Runs before Open because it fills options.keptDestination, which Open takes with the other
  // options.
  if (unsigned r = CreateWarpDestination(destination_.get(), info, &width, &height, false,
                                         &options.keptDestination))
    return r;
  destination_->SetResolutionX(info.dpiX);
  destination_->SetResolutionY(info.dpiY);
  CWarpPass pass;
  if (unsigned r = pass.Open(source_.get(), destination_.get(), options)) return r;
  // R1 goes first here though the record stores it last. With R1 = 1, R3 = 0.000001 and the rest
  // 0, destination radius 100 reads the source at 100 + 1 = 101.
  return pass.Run(CRadialMapper{centre_, descriptor_.R1Coeff, descriptor_.R3Coeff,
                                descriptor_.R5Coeff, descriptor_.R7Coeff});
}

}  // namespace VelumoLib
