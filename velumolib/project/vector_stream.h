#pragma once
// The stream form of a vector (clipboard and undo records). A record is read
// whole into a VectorStreamRecord before anything is applied, so a damaged or
// short record leaves the vector as it was.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/pixara/text_font_settings.h"
#include "velumolib/project/vector_kinds.h"

namespace Flumex {
class IFlxBasicIStream;
class IFlxBasicOStream;
}  // namespace Flumex

namespace VelumoLib {

class IVelumoVectorImp;

struct VectorStreamRecord {
  VelumoVectorKind Kind{};
  VelumoVectorUniqueID UniqueID = kNoVectorUniqueID;
  std::u16string Code;
  uint32_t Flags = 0;
  uint32_t Color = 0;
  uint32_t LayerIndex = 0;
  bool OwnZ = false;
  double Z = 0.0;
  double Elevation = 0.0;
  std::u16string LineStyleName;
  int32_t LineWidth = 0;
  double LineStyleScaleFactor = 1.0;
  std::vector<VelumoVectorVertex> Vertices;
  std::u16string Text;
  Pixara::GfxDrawTargetText2PFontSettings Font{};
};

struct SplineStreamPart {
  bool Closed = false;
  uint32_t Degree = 4;
};

struct ComplexPlineStreamPart {
  bool Closed = false;
  std::vector<VelumoComplexPlineVertex> Vertices;
};

struct HatchStreamPart {
  bool Associative = false;
  bool Solid = true;
  std::u16string Name;
  double Angle = 0.0;
  double ScaleFactor = 1.0;
  uint32_t FillMode = 0;
  uint32_t PathCount = 0;
  std::vector<VelumoHatchPathVertex> PathVertices;
};

namespace VectorStream {

// Each answers 0, 10 for a null stream, or 2 when the stream is short,
// damaged or refuses a write.
unsigned ReadCommon(Flumex::IFlxBasicIStream* in, VectorStreamRecord* rec);
unsigned ReadSpline(Flumex::IFlxBasicIStream* in, SplineStreamPart* part);
unsigned ReadComplexPline(Flumex::IFlxBasicIStream* in, uint32_t count,
                          ComplexPlineStreamPart* part);
unsigned ReadHatch(Flumex::IFlxBasicIStream* in, HatchStreamPart* part);

unsigned WriteCommon(IVelumoVector* v, Flumex::IFlxBasicOStream* out);
unsigned WriteSpline(IVelumoVectorSpline* v, Flumex::IFlxBasicOStream* out);
unsigned WriteComplexPline(IVelumoVectorComplexPline* v, Flumex::IFlxBasicOStream* out);
unsigned WriteHatch(IVelumoVectorHatch* v, Flumex::IFlxBasicOStream* out);

// Applies a complete record through the vector's setters.
void ApplyCommon(IVelumoVectorImp* v, const VectorStreamRecord& rec, int takeIdentity);
void ApplySpline(IVelumoVectorSpline* v, const SplineStreamPart& part);
void ApplyComplexPline(IVelumoVectorComplexPline* v, const ComplexPlineStreamPart& part);
void ApplyHatch(IVelumoVectorHatch* v, const HatchStreamPart& part);

}  // namespace VectorStream

}  // namespace VelumoLib
