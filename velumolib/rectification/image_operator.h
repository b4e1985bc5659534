#pragma once
// What the rectifiers and the distortion corrector share: a source and a
// destination raster held by reference, the image centre, the background
// colour and the options; and the fixed tables of self-sized records the
// rectifiers keep (known measures, control points).
#include <array>
#include <cstdint>

#include "platform/fondix/std_interface.h"
#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image.h"
#include "platform/kartex/types.h"
#include "velumolib/rectification/rectifier_types.h"
#include "velumolib/rectification/warp_pass.h"

namespace VelumoLib {

using Kartex::T_POINT2D;

class IVelumoImageOperator : public virtual Fondix::IStdInterface {
 public:
  // The held image (possibly none) with one more reference; 10 for null.
  virtual unsigned GetSourceImage(Imarex::IRasterImage** image) = 0;
  // References the new image, releases the old one; null lets go.
  virtual unsigned SetSourceImage(Imarex::IRasterImage* image) = 0;
  virtual unsigned GetDestinationImage(Imarex::IRasterImage** image) = 0;
  virtual unsigned SetDestinationImage(Imarex::IRasterImage* image) = 0;
  virtual unsigned GetImageCenter(T_POINT2D* centre) = 0;
  virtual unsigned SetImageCenter(const T_POINT2D* centre) = 0;
  // 0x00BBGGRR of pixels whose source position lies outside the source.
  virtual unsigned GetStdBkColor(uint32_t* color) = 0;
  virtual unsigned SetStdBkColor(uint32_t color) = 0;
  // Option 0: resampling method, 0 nearest, 1 bilinear, 2 cubic convolution
  // (other values sample as 0). An unknown id writes 0 and answers 10.
  virtual unsigned GetOption(uint32_t id, int32_t* value) = 0;
  virtual unsigned SetOption(uint32_t id, int32_t value) = 0;
};

template <class Interface>
class CImageOperatorImp : public virtual Interface, public virtual Fondix::IStdInterfaceImp {
 public:
  unsigned GetSourceImage(Imarex::IRasterImage** image) override { return Get(source_, image); }
  unsigned SetSourceImage(Imarex::IRasterImage* image) override {
    source_ = Fondix::StdRef<Imarex::IRasterImage>::Share(image);
    return kRectOk;
  }
  unsigned GetDestinationImage(Imarex::IRasterImage** image) override {
    return Get(destination_, image);
  }
  unsigned SetDestinationImage(Imarex::IRasterImage* image) override {
    destination_ = Fondix::StdRef<Imarex::IRasterImage>::Share(image);
    return kRectOk;
  }
  unsigned GetImageCenter(T_POINT2D* centre) override {
    if (!centre) return kRectBadArgument;
    *centre = centre_;
    return kRectOk;
  }
  unsigned SetImageCenter(const T_POINT2D* centre) override {
    if (!centre) return kRectBadArgument;
    centre_ = *centre;
    return kRectOk;
  }
  unsigned GetStdBkColor(uint32_t* color) override {
    if (!color) return kRectBadArgument;
    *color = background_;
    return kRectOk;
  }
  unsigned SetStdBkColor(uint32_t color) override {
    background_ = color;
    return kRectOk;
  }

 protected:
  CImageOperatorImp(T_POINT2D centre, int32_t method) : centre_(centre), method_(method) {}
  ~CImageOperatorImp() override = default;

  TWarpPassOptions PassOptions(VelumoComputeProgressCB callback, void* user, bool flipped,
                               double progressStep = 5.0) const {
    TWarpPassOptions options;
    options.method = method_;
    options.background = background_;
    options.flipped = flipped;
    options.progressStep = progressStep;
    options.callback = callback;
    options.user = user;
    return options;
  }

  Fondix::StdRef<Imarex::IRasterImage> source_;
  Fondix::StdRef<Imarex::IRasterImage> destination_;
  T_POINT2D centre_;
  uint32_t background_ = 0xFFFFFF;
  int32_t method_;

 private:
  static unsigned Get(const Fondix::StdRef<Imarex::IRasterImage>& held,
                      Imarex::IRasterImage** out) {
    if (!out) return kRectBadArgument;
    *out = Fondix::StdRef<Imarex::IRasterImage>(held).detach();
    return kRectOk;
  }
};

// The rectifiers' options (1: the largest ratio of automatic destination
// size to source size, above 0) and scaling factors.
template <class Interface>
class CImageRectifierImp : public CImageOperatorImp<Interface> {
 public:
  unsigned GetOption(uint32_t id, int32_t* value) override {
    if (!value) return kRectBadArgument;
    *value = id == 0 ? this->method_ : (id == 1 ? maxEnlargement_ : 0);
    return id <= 1 ? kRectOk : kRectBadArgument;
  }
  unsigned SetOption(uint32_t id, int32_t value) override {
    if (id == 0) {
      this->method_ = value;
      return kRectOk;
    }
    if (id != 1 || value <= 0) return kRectBadArgument;
    maxEnlargement_ = value;
    return kRectOk;
  }
  unsigned GetScalingFactors(double* x, double* y) override {
    if (!x && !y) return kRectBadArgument;
    if (x) *x = scaleX_;
    if (y) *y = scaleY_;
    return kRectOk;
  }
  unsigned SetScalingFactors(double x, double y) override {
    scaleX_ = x;
    scaleY_ = y;
    return kRectOk;
  }

 protected:
  CImageRectifierImp() : CImageOperatorImp<Interface>({-1.0, -1.0}, 0) {}
  ~CImageRectifierImp() override = default;

  int32_t maxEnlargement_ = 4;
  double scaleX_ = 1.0, scaleY_ = 1.0;
};

// A fixed table of self-sized records of `Size` bytes, filled in order.
template <class Record, uint32_t Capacity>
class CRecordSlots {
 public:
  static constexpr uint32_t kSize = sizeof(Record);

  CRecordSlots() { Clear(); }

  void Clear() {
    count_ = 0;
    for (auto& r : slots_) {
      r.Size = kSize;
      Fondix::DSStructInit(&r);
    }
  }
  // 10 for null or a record shorter than the slot; 2 and index 0xFFFFFFFF
  // when full.
  unsigned Add(const Record* record, uint32_t* index) {
    if (!record || record->Size < kSize) return kRectBadArgument;
    if (count_ >= Capacity) {
      if (index) *index = 0xFFFFFFFF;
      return kRectNoData;
    }
    Fondix::DSStructCopy(&slots_[count_], record);
    if (index) *index = count_;
    ++count_;
    return kRectOk;
  }
  // 10 for null or a record of another size; 2 (record re-initialised) for
  // an index past the count.
  unsigned Get(uint32_t index, Record* record) const {
    if (!record || record->Size != kSize) return kRectBadArgument;
    if (index >= count_) {
      Fondix::DSStructInit(record);
      return kRectNoData;
    }
    Fondix::DSStructCopy(record, &slots_[index]);
    return kRectOk;
  }
  unsigned GetCount(uint32_t* count, uint32_t* capacity) const {
    if (!count && !capacity) return kRectBadArgument;
    if (count) *count = count_;
    if (capacity) *capacity = Capacity;
    return kRectOk;
  }
  uint32_t Count() const { return count_; }
  const Record& operator[](uint32_t i) const { return slots_[i]; }

 private:
  uint32_t count_ = 0;
  std::array<Record, Capacity> slots_{};
};

}  // namespace VelumoLib
