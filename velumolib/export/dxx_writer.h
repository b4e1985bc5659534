#pragma once
// Writes one drawing: tables, blocks, entities and objects of a vector set
// through dxflib into a sink.
#include <dxflib/dl_dxf.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/k9r5/dxf_sink.h"
#include "platform/k9r5/dxx_names.h"
#include "platform/kartex/types.h"
#include "velumolib/export/dxx_out.h"
#include "velumolib/export/dxx_styles.h"

namespace VelumoLib {
class IVelumoVectorsImp;
struct VLS_VELUMOVECTOR;
struct VectorHatchData;
}  // namespace VelumoLib
namespace Trattex {
struct HatchPatternRecord;
}  // namespace Trattex

namespace K9R5 {

// Thrown by the writer when a hatch's pattern would be more strokes than an
// R12 file should hold.
struct TDxxTooLarge {
  DxxRefusedHatch hatch;
};
// Thrown by the writer when the request's progress asks it to stop.
struct TDxxStopped {};

class TDxxWriter {
 public:
  TDxxWriter(const DxxOutParms& request, VelumoLib::IVelumoVectorsImp& set, TDxfSink& sink);
  void Write();

 private:
  struct TPt {
    double x, y, z;
  };
  struct TBox {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    void Add(double x, double y);
    bool Empty() const { return x0 > x1; }
  };

  void Prepare();
  void Tables();
  void Blocks();
  void Entities();
  void Objects();

  TPt Pt(const VelumoLib::VLS_VELUMOVECTOR& v, std::size_t i) const;
  // Whether the points, or the vector's vertices, share one Z.
  static bool Flat(const std::vector<TPt>& pts);
  static bool Flat(const VelumoLib::VLS_VELUMOVECTOR& v);
  Kartex::T_POINT2D Map(const Kartex::T_POINT2D& drawing) const;
  DL_Attributes Attributes(const VelumoLib::VLS_VELUMOVECTOR& v);
  std::string LayerName(std::uint32_t index) const;
  std::u16string OwnLayerName(std::uint32_t index) const;

  void Vector(const VelumoLib::VLS_VELUMOVECTOR& v);
  void Polyline(const std::vector<TPt>& pts, const std::vector<double>* bulges, bool closed,
                const DL_Attributes& attr);
  // Vertices of differing Z: a 3D polyline, without bulges.
  void Polyline3D(const std::vector<TPt>& pts, bool closed, const DL_Attributes& attr);
  // Appends the points along the arc from a through m to b that lie
  // between a and b, m among them.
  void ArcInside(const TPt& a, const TPt& m, const TPt& b);
  void Circle(const TPt& centre, const TPt& rim, const DL_Attributes& attr);
  void Arc(const VelumoLib::VLS_VELUMOVECTOR& v, const DL_Attributes& attr);
  void ComplexPolyline(const VelumoLib::VLS_VELUMOVECTOR& v, const DL_Attributes& attr);
  void Spline(const VelumoLib::VLS_VELUMOVECTOR& v, const DL_Attributes& attr);
  void XLine(const VelumoLib::VLS_VELUMOVECTOR& v, const DL_Attributes& attr);
  void Text(const VelumoLib::VLS_VELUMOVECTOR& v, const DL_Attributes& attr);
  void Hatch(const VelumoLib::VLS_VELUMOVECTOR& v, const DL_Attributes& attr);
  void HatchPattern(const VelumoLib::VLS_VELUMOVECTOR& v, const DL_Attributes& attr);
  // R12: the hatch's area as SOLID trapezoids, holes left out.
  void SolidFill(const VelumoLib::VLS_VELUMOVECTOR& v, const DL_Attributes& attr);
  // The hatch's pattern data, after its boundaries: every line of the
  // pattern (none when it is unknown) placed by the hatch's scale and angle
  // (radians).
  void HatchPatternData(const DL_HatchData& hatch, double angle,
                        const Trattex::HatchPatternRecord* pattern);
  // The scale of the hatch's pattern in output units.
  double HatchScale(const VelumoLib::VectorHatchData& data) const;
  // The registry's record of the hatch's pattern and its id; null when
  // there is no registry or it does not know the pattern.
  const Trattex::HatchPatternRecord* FindHatchPattern(const VelumoLib::VectorHatchData& data,
                                                      std::uint32_t* id) const;
  void Image();
  // One more unit done; the request's progress is told every so many.
  void Step();

  const DxxOutParms& request_;
  VelumoLib::IVelumoVectorsImp& set_;
  TDxfSink& dw_;
  DL_Dxf dxf_;
  bool r12_;
  bool geo_;
  std::uint32_t count_ = 0;
  std::uint64_t done_ = 0;
  std::uint32_t rasterW_ = 0, rasterH_ = 0;
  std::uint32_t resolutionY_ = 0;  // dots per inch of the raster, 0 unknown
  std::vector<std::string> layerNames_;
  struct TLayer {
    std::string name;
    int color;
    std::string lineType;
    bool frozen;
    bool plot;
    std::u16string ownName = u"0";  // as the user named it
  };
  void LayerRecord(const TLayer& layer);
  std::vector<TLayer> layers_;
  bool hasLayer0_ = false;
  struct TStyle {
    std::u16string face;
    std::string name;
    std::string family;
  };
  std::vector<TStyle> styles_;
  TBox extent_;
  TColorIndexCache colors_;
  int imageHandle_ = 0;
  std::vector<TPt> scratch_;
  std::vector<double> bulges_;
};

}  // namespace K9R5
