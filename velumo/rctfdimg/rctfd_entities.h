#pragma once
// The entities of a rectified-image window's drawing: its layers, placed
// control points, known and computed measures, then its vectors (through
// the vector-to-entity conversion). Every entity carries its object's
// identifier in application word 0; the (type, application id) pair tells
// which list of the model it belongs to.
#include <cstdint>

#include "velumo/imagewin/vector_entity.h"
#include "velumolib/project/image_records.h"

namespace Dravio {
class ICADDrawing;
class ICADEntity;
}  // namespace Dravio
namespace VelumoLib {
class IVelumoRectifiedImage;
}

namespace velumo {

class TLongWorkProgress;

// The pairs of the rectified image's own objects. (1, 5000) is a control
// point while (1, 5001) is a point vector; (2, 5003) is a line vector.
inline constexpr TEntityAppID kRctfdGCPointEntity{1, 5000};
inline constexpr TEntityAppID kKnownMeasureEntity{2, 5001};
inline constexpr TEntityAppID kComputedMeasureEntity{2, 5002};

// Colours as the entities keep them (RGB form, red in the low byte).
inline constexpr std::uint32_t kRctfdRed = 0x0000FF;
inline constexpr std::uint32_t kRctfdBlue = 0xFF0000;

// A control point with object coordinates but no position on the image.
inline constexpr std::uint32_t kRctfdGCPointNotPlaced = 0x4;

// A new entity appended for one model object. out may be null. 0; 10 for
// a null drawing; 1 for a control point not placed on the image; else
// NewEntity's answer.
unsigned NewRctfdGCPointEntity(Dravio::ICADDrawing* drawing,
                               const VelumoLib::VelumoRctfdGCPoint& point,
                               Dravio::ICADEntity** out);
unsigned NewMeasureEntity(Dravio::ICADDrawing* drawing, const VelumoLib::VelumoRctfdMeasure& m,
                          bool computed, Dravio::ICADEntity** out);

// Fills an empty drawing from the model: the layers (only with a vector
// set), the placed control points, the known measures, the computed
// measures, the vectors, each in model order. A list that cannot be
// counted, or a record that cannot be read or made, is left out.
// Last, the image-information block is given the image's information.
// A unit of `progress` a vector; false, the drawing filled in part, when
// the user cancels it.
bool LoadRectifiedDrawingEntities(Dravio::ICADDrawing* drawing,
                                  VelumoLib::IVelumoRectifiedImage* image,
                                  TLongWorkProgress* progress = nullptr);

// The program's entity creator, renderer and selector, which know the
// image-information block.
void InstallRectifiedDrawingExtensions(Dravio::ICADDrawing* drawing);
// Copies the image's information record into the drawing's block, when
// the drawing has one; false when there is none or the record cannot be read.
bool FillImgInfosEntity(Dravio::ICADDrawing* drawing, VelumoLib::IVelumoRectifiedImage* image);
// Pixels of the image-information strip: 6 mm at the image's resolution,
// at most 5 % of its height.
double ImgInfosStripHeight(std::uint32_t imageHeight, std::uint32_t dpi);

}  // namespace velumo
