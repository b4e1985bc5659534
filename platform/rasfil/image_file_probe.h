#pragma once
// What the project asks of an image file before opening it: its
// information record and a small picture for the project tree.
#include <cstdint>

#include "platform/imarex/raster_image.h"
#include "platform/rasfil/image_info.h"

namespace Rasfil {

// Fills the record (its size field set by the caller); the reader's codes
// when the file cannot be described. The sides and resolutions are the
// upright picture's, or with `upright` false those the file stores.
int GetImageFileInfo(const char16_t* fileName, RXL_IMGINFO* info, bool upright = true);

// A new 24-bit image of the file's upright picture fitted into maxWidth x maxHeight
// with its proportions kept, holding one reference; null and a non-zero
// code when the file cannot be read. Only 24 bits are made. JPEG files are
// decoded at reduced scale, so large photographs cost a fraction of a full
// decode.
int LoadThumbnail(const char16_t* fileName, uint32_t maxWidth, uint32_t maxHeight,
                  uint32_t bitsPerPixel, Imarex::IRasterImage** thumbnail);

// The same picture from an image in memory: for an image written without
// loss (a bitmap), the thumbnail LoadThumbnail makes of its file.
int MakeThumbnail(Imarex::IRasterImage* image, uint32_t maxWidth, uint32_t maxHeight,
                  uint32_t bitsPerPixel, Imarex::IRasterImage** thumbnail);

// The size of the fitted picture: proportions kept, at least one pixel a
// side, never larger than the source.
void FitThumbnailSize(uint32_t width, uint32_t height, uint32_t maxWidth, uint32_t maxHeight,
                      uint32_t* outWidth, uint32_t* outHeight);

}  // namespace Rasfil
