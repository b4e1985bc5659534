#pragma once
// The raster image held in one block of memory.
#include <cstdint>
#include <vector>

#include "platform/fondix/std_interface.h"
#include "platform/imarex/raster_convert.h"
#include "platform/imarex/raster_image.h"
#include "platform/imarex/raster_resample.h"

namespace Imarex {

class IRfRasterImageImp : public virtual IRasterImage, public virtual Fondix::IStdInterfaceImp {
 public:
  // The expert is the image input/output provider that made or will save
  // the image; it is not referenced and may be null.
  explicit IRfRasterImageImp(IImgIOExpert* expert = nullptr) : expert_(expert) {}

  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  Fondix::IStdInterface* CastToTopInterface() override { return static_cast<IRasterImage*>(this); }

  IImgIOExpert* GetExpert() const { return expert_; }

  int GetSize(uint32_t* width, uint32_t* height) override;
  int GetResolutionX(uint32_t* dpi) override;
  int GetResolutionY(uint32_t* dpi) override;
  int SetResolutionX(uint32_t dpi) override;
  int SetResolutionY(uint32_t dpi) override;
  int SaveToStream(int format, Flumex::IFlxOStream* stream, uint64_t* written) override;
  int GetBitsPerPixel(uint32_t* bits) override;
  using IRasterImage::Create;
  int Create(uint32_t width, uint32_t height, uint32_t format,
             std::span<const uint32_t> palette = {}) override;
  int Create(uint32_t width, uint32_t height, uint32_t format,
             std::span<const PaletteEntry> palette) override;
  int GetPaletteEntry(uint32_t index, uint32_t* color) override;
  int FillColor(uint32_t color) override;
  int BeginAccess() override;
  int EndAccess() override;
  int SetPixelColor(uint32_t x, uint32_t y, uint32_t color) override;
  int GetPixelSample(uint32_t x, uint32_t y, uint8_t sample[3]) override;
  int SetPixelSample(uint32_t x, uint32_t y, const uint8_t sample[3]) override;
  int GetResampledPixel(int method, double x, double y, uint32_t reserved,
                        uint8_t sample[3]) override;
  int ConvertBitsPerPixel(uint32_t bits, uint32_t mode) override;
  int GetInfo(TRasterImageInfo* info) override;
  int GetRows(TRasterRows* rows) override;
  std::span<uint8_t> Row(uint32_t y) override;
  RasterView View() override;
  int AdoptPixels(DecodedRaster&& raster) override;

 protected:
  ~IRfRasterImageImp() override = default;

 private:
  bool HasPixels() const { return width_ != 0; }
  TRasterRows Rows();
  void Install(CPixelBlock&& pixels, uint32_t width, uint32_t height, uint32_t bits,
               uint64_t stride, std::vector<PaletteEntry>&& palette);

  IImgIOExpert* expert_;
  CPixelBlock pixels_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t bits_ = 0;
  uint64_t stride_ = 0;
  // Indexed images: exactly 1 << bits entries. 24 and 32 bits: the
  // reference palette, or none.
  std::vector<PaletteEntry> palette_;
  uint32_t dpiX_ = 0;
  uint32_t dpiY_ = 0;
  int accessCount_ = 0;
  // Reads the current pixels; rebuilt whenever they change place or palette.
  CRasterSampler sampler_{TRasterRows{}};
};

}  // namespace Imarex
