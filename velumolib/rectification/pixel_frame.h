#pragma once
// The frames of an image's points. Drawing points run right and up from
// the raster's bottom-left corner, one unit a pixel: the frame of the model
// and the windows. Raster positions count columns and rows from the
// top-left pixel, whose centre is (0, 0): the frame of the engine's grids,
// resamplers and trapezia. Rows-up positions count columns and rows from
// the bottom-left pixel, whose centre is (0, 0): the frame of the engine's
// flipped passes (the distortion corrector). A pixel's centre lies half a
// unit in from its edges.
#include "platform/kartex/types.h"

namespace VelumoLib {

inline Kartex::T_POINT2D RasterToDrawing(const Kartex::T_POINT2D& p, double rows) {
  return {p.x + 0.5, rows - p.y - 0.5};
}

inline Kartex::T_POINT2D DrawingToRaster(const Kartex::T_POINT2D& p, double rows) {
  return {p.x - 0.5, rows - p.y - 0.5};
}

inline Kartex::T_POINT2D DrawingToRowsUp(const Kartex::T_POINT2D& p) {
  return {p.x - 0.5, p.y - 0.5};
}

}  // namespace VelumoLib
