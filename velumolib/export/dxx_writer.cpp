/*
 * Writes a vector set as a DXF drawing, section by section. A first pass over layers and vectors
 * gathers names, text styles and the extent, because the tables state their record counts up front
 * and later steps look these results up. The entity pass then sends each vector to the routine for
 * its kind, which reads points in image or world coordinates and writes through dxflib or straight
 * to the stream. Elevation, thickness and the R12 line type are state on the stream, set before
 * each entity. The objects come last, since they need the handle the image entity was given.
 */
#include "velumolib/export/dxx_writer.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image.h"
#include "platform/k9r5/dxf_objects.h"
#include "platform/k9r5/dxx_geometry.h"
#include "platform/pixara/gfx_color.h"
#include "platform/pixara/pt_vector.h"
#include "platform/pixara/roto_trans.h"
#include "platform/pixara/spline_calc.h"
#include "velumolib/project/layer_settings.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/vectors.h"

namespace K9R5 {

using namespace VelumoLib;
using Kartex::T_POINT2D;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDefaultTextHeight = 10.0;  // drawing units, for texts without a height
constexpr unsigned kSplineSteps = 16;        // points per knot span of a flattened spline
constexpr double kArcStep = kPi / 180;       // radians between points of a flattened arc
// Handles dxflib gives the layer table, layer "0" and the plot style
// placeholder object.
constexpr int kLayerTableHandle = 0x2;
constexpr int kLayer0Handle = 0x10;
constexpr int kPlotStylePlaceholder = 0xF;
constexpr int kInsUnitsMetres = 6;

// A name may fill its array without a terminator, so the capacity bounds the search. The view
// points into the caller's array and must not outlive it.
std::u16string_view Field(const char16_t* text, std::size_t capacity) {
  std::size_t n = 0;
  while (n < capacity && text[n]) ++n;
  return {text, n};
}

bool IsTextKind(std::uint32_t kind) {
  return kind == VVK_TEXT || kind == VVK_IMGINFOS;
}

// NaN equals NaN here, so a figure whose Z values are all NaN still counts as flat.
bool SameZ(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

}  // namespace

// A point with a NaN or infinite coordinate is dropped whole, so it cannot spoil the box that R12
// construction lines are clipped to.
void TDxxWriter::TBox::Add(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  x0 = std::min(x0, x);
  y0 = std::min(y0, y);
  x1 = std::max(x1, x);
  y1 = std::max(y1, y);
}

TDxxWriter::TDxxWriter(const DxxOutParms& request, IVelumoVectorsImp& set, TDxfSink& sink)
    : request_(request),
      set_(set),
      dw_(sink),
      r12_(request.Format == kFormatDxfR12),
      geo_(request.GeoRef != nullptr) {
  // dxflib takes the version of what it writes from the last stream it
  // opened: one on /dev/null, never written, gives it ours.
  delete dxf_.out("/dev/null", r12_ ? DL_Codes::AC1009 : DL_Codes::AC1015);
}

// Counts one unit of work. Both passes call it once per index, even for a null record or a vector
// that is not written, which makes the total twice the count. Progress is asked at each 256th
// unit: 100 vectors make 200 units, so it is not asked at all, while 200 vectors make 400 and it
// is asked once. The exception leaves Write at once, and PerformDxxOut turns it into the stopped
// status.
void TDxxWriter::Step() {
  constexpr std::uint64_t kUnitsBetweenTells = 256;
  if (++done_ % kUnitsBetweenTells == 0 && request_.Progress &&
      !request_.Progress(done_, 2 * std::uint64_t{count_}))
    throw TDxxStopped{};
}

void TDxxWriter::Write() {
  Prepare();
  dxf_.writeHeader(dw_);
  // World coordinates are metres; pixels have no unit, as the default says.
  if (!r12_ && geo_) {
    dw_.dxfString(9, "$INSUNITS");
    dw_.dxfInt(70, kInsUnitsMetres);
  }
  dw_.sectionEnd();
  Tables();
  Blocks();
  Entities();
  Objects();
  dw_.dxfEOF();
}

// Gives a vertex in the coordinates of the file. Its Z is its own only under VVF_OWNZ, otherwise
// the vector's common one. The index is not checked, so callers test the vertex count first.
TDxxWriter::TPt TDxxWriter::Pt(const VLS_VELUMOVECTOR& v, std::size_t i) const {
  const VLS_VELUMOVECTORVERTEX& p = v.Vertices[i];
  const T_POINT2D& q = geo_ ? p.WorldPt : p.ImagePt;
  return {q.x, q.y, (v.Flags & VVF_OWNZ) ? p.Z : v.Z};
}

// An empty list counts as flat, because the first point is read only inside the comparison.
bool TDxxWriter::Flat(const std::vector<TPt>& pts) {
  return std::all_of(pts.begin(), pts.end(), [&](const TPt& p) { return SameZ(p.z, pts[0].z); });
}

// Without VVF_OWNZ, Pt gives every vertex the vector's Z, so there is nothing to compare.
bool TDxxWriter::Flat(const VLS_VELUMOVECTOR& v) {
  if (!(v.Flags & VVF_OWNZ) || v.Vertices.empty()) return true;
  const double z = v.Vertices[0].Z;
  return std::all_of(v.Vertices.begin(), v.Vertices.end(),
                     [&](const VLS_VELUMOVECTORVERTEX& p) { return SameZ(p.Z, z); });
}

// Takes drawing coordinates, not world ones. Without a georeference, or when the mapping fails,
// the point comes back unchanged.
T_POINT2D TDxxWriter::Map(const T_POINT2D& drawing) const {
  T_POINT2D out = drawing;
  if (geo_ && request_.GeoRef->MapDrawingToSpace(&drawing, &out) != 0) out = drawing;
  return out;
}

void TDxxWriter::Prepare() {
  set_.GetCount(&count_);
  if (request_.Raster) {
    request_.Raster->GetSize(&rasterW_, &rasterH_);
    if (request_.Raster->GetResolutionY(&resolutionY_) != 0) resolutionY_ = 0;
  }

  IVelumoLayers* rawLayers = nullptr;
  if (set_.GetLayers(&rawLayers) == 0 && rawLayers) {
    const auto layers = Fondix::StdRef<IVelumoLayers>::Adopt(rawLayers);
    std::uint32_t n = 0;
    layers->GetCount(&n);
    TDxfNames names;
    // "0" is the layer every drawing has: the table's own layer of that
    // name takes it, otherwise it is added without vectors.
    for (std::uint32_t i = 0; i < n; ++i) {
      VelumoLayerSettings s{};
      s.Size = kLayerSettingsSize;
      // A layer whose settings cannot be read must not match "0" by whatever the failed call left
      // in the name.
      if (layers->GetLayer(i, &s) != 0) s = VelumoLayerSettings{};
      if (Field(s.Name, 256) == u"0") hasLayer0_ = true;
    }
    // Reserved before the loop below hands out names, since Tables adds its own "0" record in this
    // case.
    if (!hasLayer0_) names.Take(u"0");
    for (std::uint32_t i = 0; i < n; ++i) {
      VelumoLayerSettings s{};
      s.Size = kLayerSettingsSize;
      layers->GetLayer(i, &s);
      TLayer layer;
      // Both spellings are kept: the file uses the name made for DXF, while a refused hatch
      // reports the layer's own.
      layer.ownName = Field(s.Name, 256);
      layer.name = names.Take(layer.ownName);
      layer.color = Pixara::NearestACADColorIndex(s.Color & 0xFFFFFF);
      layer.lineType = DxfLineTypeName(Field(s.LineStyleName, 128), true);
      layer.frozen = (s.Flags & VLF_VISIBLE) == 0;
      layer.plot = (s.Flags & VLF_PRINTABLE) != 0;
      // One entry is added for every index, even when its settings could not be read, so a
      // vector's LayerIndex can be used directly as a position in this list.
      layers_.push_back(std::move(layer));
    }
  }

  TDxfNames styleNames;
  // Tables writes a style of this name itself, so it is taken before any font face asks for one.
  styleNames.Take(u"Standard");
  for (std::uint32_t i = 0; i < count_; ++i) {
    Step();
    const VLS_VELUMOVECTOR* v = set_.RecordByIndex(i);
    if (!v) continue;
    // Layer flags are not looked at here: vectors on layers that are switched off widen the extent
    // too.
    for (std::size_t k = 0; k < v->Vertices.size(); ++k) {
      const TPt p = Pt(*v, k);
      extent_.Add(p.x, p.y);
    }
    if (IsTextKind(v->Kind.Kind) && v->Font) {
      const std::u16string_view face = Field(v->Font->Face, 256);
      if (face.empty()) continue;
      // One style per face, however many texts use it. Text later finds the style by the same
      // comparison of faces.
      const bool known = std::any_of(styles_.begin(), styles_.end(),
                                     [&](const TStyle& s) { return s.face == face; });
      if (known) continue;
      // dxflib files the font under the style's application data, where
      // CAD programs look for a TrueType family.
      styles_.push_back({std::u16string(face), styleNames.Take(face), DxfText(face)});
    }
  }
  // All four corners are needed, because under a rotated georeference any of them may be the
  // outermost.
  if (rasterW_ && rasterH_) {
    for (const T_POINT2D corner :
         {T_POINT2D{0, 0}, T_POINT2D{double(rasterW_), 0}, T_POINT2D{0, double(rasterH_)},
          T_POINT2D{double(rasterW_), double(rasterH_)}}) {
      const T_POINT2D p = Map(corner);
      extent_.Add(p.x, p.y);
    }
  }
}

void TDxxWriter::Tables() {
  dw_.sectionTables();
  dxf_.writeVPort(dw_);

  // R12 has no BYBLOCK and BYLAYER entries: dxflib leaves them out.
  dw_.tableLinetypes((r12_ ? 0 : 2) + static_cast<int>(std::size(kDxfLineTypes)));
  dxf_.writeLinetype(dw_, DL_LinetypeData("BYBLOCK", "", 0, 0, 0.0));
  dxf_.writeLinetype(dw_, DL_LinetypeData("BYLAYER", "", 0, 0, 0.0));
  for (const TDxfLineType& t : kDxfLineTypes) {
    // Room for six dashes, so no entry of kDxfLineTypes may have more.
    double pattern[6];
    double length = 0;
    for (int i = 0; i < t.dashCount; ++i) {
      pattern[i] = t.pattern[i];
      // Gaps are negative in DXF, so the pattern's length is the sum of absolute values: a dash of
      // 0.5 and a gap of -0.25 give 0.75.
      length += std::fabs(t.pattern[i]);
    }
    dxf_.writeLinetype(dw_, DL_LinetypeData(t.name, t.description, 0, t.dashCount, length,
                                            t.dashCount ? pattern : nullptr));
  }
  dw_.tableEnd();

  dw_.tableLayers(static_cast<int>(layers_.size()) + (hasLayer0_ ? 0 : 1));
  // The added layer "0" is white, continuous, not frozen and plotted. LayerName falls back to it,
  // so it has to exist even when the set has no such layer.
  if (!hasLayer0_) LayerRecord({"0", DL_Codes::white, "CONTINUOUS", false, true});
  for (const TLayer& l : layers_) LayerRecord(l);
  dw_.tableEnd();

  dw_.tableStyle(1 + static_cast<int>(styles_.size()));
  dxf_.writeStyle(dw_, DL_StyleData("Standard", 0, 0.0, 1.0, 0.0, 0, 2.5, "txt", ""));
  for (const TStyle& s : styles_)
    dxf_.writeStyle(dw_, DL_StyleData(s.name, 0, 0.0, 1.0, 0.0, 0, 2.5, s.family, ""));
  dw_.tableEnd();

  dxf_.writeView(dw_);
  dxf_.writeUcs(dw_);
  dw_.tableAppid(1);
  dxf_.writeAppid(dw_, "ACAD");
  dw_.tableEnd();
  dxf_.writeDimStyle(dw_, 1, 1, 1, 1, 1);
  if (!r12_) {
    dxf_.writeBlockRecord(dw_);
    dw_.tableEnd();
  }
  dw_.sectionEnd();
}

// dxflib's layer writer has no plot flag and no owner: the record is
// written here.
void TDxxWriter::LayerRecord(const TLayer& layer) {
  dw_.dxfString(0, "LAYER");
  if (!r12_) {
    // Layer "0" keeps its fixed handle whether it was added or comes from the set; the other
    // layers take the next free one.
    if (layer.name == "0")
      dw_.dxfHex(5, kLayer0Handle);
    else
      dw_.handle();
    dw_.dxfHex(330, kLayerTableHandle);
    dw_.dxfString(100, "AcDbSymbolTableRecord");
    dw_.dxfString(100, "AcDbLayerTableRecord");
  }
  dw_.dxfString(2, layer.name);
  // A layer that is not visible is written as frozen, which is bit 1 of group 70.
  dw_.dxfInt(70, layer.frozen ? 1 : 0);
  dw_.dxfInt(62, layer.color);
  dw_.dxfString(6, layer.lineType);
  if (!r12_) {
    dw_.dxfInt(290, layer.plot ? 1 : 0);
    dw_.dxfInt(370, -3);                     // default line weight
    dw_.dxfHex(390, kPlotStylePlaceholder);  // the "Normal" plot style
  }
}

void TDxxWriter::Blocks() {
  dw_.sectionBlocks();
  // DXF 2000 gets its model and paper space blocks, all without contents; in R12 the section stays
  // empty.
  if (!r12_) {
    for (const char* name : {"*Model_Space", "*Paper_Space", "*Paper_Space0"}) {
      dxf_.writeBlock(dw_, DL_BlockData(name, 0, 0.0, 0.0, 0.0));
      dxf_.writeEndBlock(dw_, name);
    }
  }
  dw_.sectionEnd();
}

void TDxxWriter::Entities() {
  dw_.sectionEntities();
  // The image comes before the vectors in the file. When a condition fails, imageHandle_ is not
  // set here and Objects writes no image definition.
  if (!r12_ && (request_.OptionBits & kDxxOptRasterImage) && rasterW_ && rasterH_ &&
      !request_.ImageFile.empty())
    Image();
  for (std::uint32_t i = 0; i < count_; ++i) {
    Step();
    const VLS_VELUMOVECTOR* v = set_.RecordByIndex(i);
    if (!v) continue;
    // A layer index beyond the flag array has no flag to switch it off, so its vectors are
    // written.
    if (v->LayerIndex < request_.LayerFlags.size() && !request_.LayerFlags[v->LayerIndex]) continue;
    Vector(*v);
  }
  // The line type and heights set for the last vector would otherwise stay on the stream.
  dw_.SetEntityLineType({});
  dw_.SetEntityHeights(0.0, 0.0);
  dw_.sectionEnd();
}

void TDxxWriter::Objects() {
  if (r12_) return;
  // The objects are collected first and written out at the end, because the entry for the image
  // dictionary is added to the root only after writeObjects has run.
  TDxfObjects objects(dw_);
  dxf_.writeObjects(objects);
  if (imageHandle_) {
    // The image definition belongs to the drawing's image dictionary.
    const int dictionary = objects.NewHandle();
    // The chain runs from the root to this dictionary, and from its single entry to the
    // definition, whose handle is the one Image kept.
    objects.AddRootEntry("ACAD_IMAGE_DICT", dictionary);
    objects.dxfString(0, "DICTIONARY");
    objects.dxfHex(5, dictionary);
    objects.dxfString(100, "AcDbDictionary");
    objects.dxfInt(281, 1);
    objects.dxfString(3, TDxfNames().Take(request_.ImageFile.stem().u16string()));
    objects.dxfHex(350, imageHandle_);
    const T_POINT2D o = Map({0, 0});
    // The same placement as in Image, so that the definition and the entity agree.
    const T_POINT2D u = Map({1, 0}), v = Map({0, 1});
    dxf_.writeImageDef(
        objects, imageHandle_,
        DL_ImageData(request_.ImageFile.string(), o.x, o.y, 0.0, u.x - o.x, u.y - o.y, 0.0,
                     v.x - o.x, v.y - o.y, 0.0, int(rasterW_), int(rasterH_), 50, 50, 0));
  }
  dxf_.writeObjectsEnd(objects);
  objects.WriteTo(dw_);
}

void TDxxWriter::Image() {
  // The raster's pixel (0, 0) sits at the drawing's origin, one pixel per
  // drawing unit, mapped like the vectors.
  const T_POINT2D o = Map({0, 0});
  // The differences to the origin are the steps of one pixel along a row and down a column. With
  // half a metre per pixel and no rotation, the row step is (0.5, 0).
  const T_POINT2D u = Map({1, 0}), v = Map({0, 1});
  // The image sits on layer "0" with colour and line weight by layer.
  DL_Attributes attr("0", 256, -1, "BYLAYER", 1.0);
  // Kept for Objects, which writes the definition this entity refers to.
  imageHandle_ = static_cast<int>(
      dxf_.writeImage(dw_,
                      DL_ImageData("", o.x, o.y, 0.0, u.x - o.x, u.y - o.y, 0.0, v.x - o.x,
                                   v.y - o.y, 0.0, int(rasterW_), int(rasterH_), 50, 50, 0),
                      attr));
}

// An index without a layer falls back to "0", which the layer table holds in every case.
std::string TDxxWriter::LayerName(std::uint32_t index) const {
  return index < layers_.size() ? layers_[index].name : std::string("0");
}

std::u16string TDxxWriter::OwnLayerName(std::uint32_t index) const {
  return index < layers_.size() ? layers_[index].ownName : std::u16string(u"0");
}

DL_Attributes TDxxWriter::Attributes(const VLS_VELUMOVECTOR& v) {
  // A text is drawn without a line style, whatever was current when it was
  // made.
  const std::string lineType = IsTextKind(v.Kind.Kind)
                                   ? std::string("CONTINUOUS")
                                   : DxfLineTypeName(v.LineStyleName.Get(), false);
  // A line style scale that is zero, negative, NaN or infinite is written as 1.
  return DL_Attributes(
      LayerName(v.LayerIndex), colors_.Index(v.Color), DxfLineWeight(v.LineWidth), lineType,
      v.LineStyleScaleFactor > 0 && std::isfinite(v.LineStyleScaleFactor) ? v.LineStyleScaleFactor
                                                                          : 1.0);
}

// Sets the stream's state for the vector, then writes it by kind. A vector with too few vertices
// for its kind, or of a kind not listed, leaves no entity behind.
void TDxxWriter::Vector(const VLS_VELUMOVECTOR& v) {
  const std::size_t n = v.Vertices.size();
  if (n == 0) return;
  const DL_Attributes attr = Attributes(v);
  // An empty name stands for BYLAYER, which the R12 line type table does not hold.
  if (r12_)
    dw_.SetEntityLineType(attr.getLinetype() == "BYLAYER" ? std::string() : attr.getLinetype());
  // The vector's Z is a flat figure's elevation, its own elevation the
  // figure's height: the thickness in DXF.
  dw_.SetEntityHeights(Pt(v, 0).z, v.Elevation);
  switch (v.Kind.Kind) {
    case VVK_POINT: {
      const TPt p = Pt(v, 0);
      dxf_.writePoint(dw_, DL_PointData(p.x, p.y, p.z), attr);
      break;
    }
    case VVK_LINE: {
      if (n < 2) return;
      const TPt a = Pt(v, 0), b = Pt(v, 1);
      dxf_.writeLine(dw_, DL_LineData(a.x, a.y, a.z, b.x, b.y, b.z), attr);
      break;
    }
    case VVK_POLYGON:
    case VVK_OLDSQUARE:
    case VVK_OLDRECTANGLE:
    case VVK_POLYLINE: {
      if (n < 2) return;
      scratch_.clear();
      for (std::size_t i = 0; i < n; ++i) scratch_.push_back(Pt(v, i));
      // The first three kinds are closed by the flag alone; the first vertex is not repeated at
      // the end.
      Polyline(scratch_, nullptr, v.Kind.Kind != VVK_POLYLINE, attr);
      break;
    }
    case VVK_CIRCLE: {
      if (n < 2) return;
      Circle(Pt(v, 0), Pt(v, 1), attr);
      break;
    }
    case VVK_ARC3P:
      Arc(v, attr);
      break;
    case VVK_COMPLEXPLINE:
      ComplexPolyline(v, attr);
      break;
    case VVK_SPLINE:
      Spline(v, attr);
      break;
    case VVK_XLINE:
      XLine(v, attr);
      break;
    case VVK_TEXT:
    case VVK_IMGINFOS:
      Text(v, attr);
      break;
    case VVK_HATCH:
      Hatch(v, attr);
      break;
    default:
      break;
  }
}

// Writes a 2D polyline when all points share one Z and a 3D one otherwise. The 3D form drops the
// bulges, so arcs must already be points in the list by then. The list must not be empty, and
// bulges, when given, need one value per point. Callers mostly pass scratch_ itself, so nothing on
// this path may change it.
void TDxxWriter::Polyline(const std::vector<TPt>& pts, const std::vector<double>* bulges,
                          bool closed, const DL_Attributes& attr) {
  if (!Flat(pts)) {
    Polyline3D(pts, closed, attr);
    return;
  }
  // One Z: the polyline's elevation.
  dw_.SetEntityHeights(pts[0].z, dw_.Thickness());
  dxf_.writePolyline(dw_, DL_PolylineData(int(pts.size()), 0, 0, closed ? 1 : 0), attr);
  for (std::size_t i = 0; i < pts.size(); ++i)
    dxf_.writeVertex(dw_, DL_VertexData(pts[i].x, pts[i].y, pts[i].z, bulges ? (*bulges)[i] : 0.0));
  dxf_.writePolylineEnd(dw_);
}

// dxflib writes no 3D polyline: the records are written here.
void TDxxWriter::Polyline3D(const std::vector<TPt>& pts, bool closed, const DL_Attributes& attr) {
  // Every vertex has its Z: the header's point stays at 0.
  dw_.SetEntityHeights(0.0, dw_.Thickness());
  dw_.entity("POLYLINE");
  if (!r12_) dw_.dxfString(100, "AcDbEntity");
  dw_.entityAttributes(attr);
  if (!r12_) dw_.dxfString(100, "AcDb3dPolyline");
  // Announces that VERTEX records follow; SEQEND below closes them.
  dw_.dxfInt(66, 1);
  dw_.coord(DL_VERTEX_COORD_CODE, 0.0, 0.0, 0.0);
  // Bit 8 marks a 3D polyline and bit 1 a closed one, so a closed figure gets 9.
  dw_.dxfInt(70, 8 | (closed ? 1 : 0));
  for (const TPt& p : pts) {
    dw_.entity("VERTEX");
    if (!r12_) dw_.dxfString(100, "AcDbEntity");
    dw_.dxfString(8, attr.getLayer());
    if (!r12_) {
      dw_.dxfString(100, "AcDbVertex");
      dw_.dxfString(100, "AcDb3dPolylineVertex");
    }
    dw_.coord(DL_VERTEX_COORD_CODE, p.x, p.y, p.z);
    // Marks a vertex of a 3D polyline, matching bit 8 in the header.
    dw_.dxfInt(70, 32);
  }
  dw_.entity("SEQEND");
  if (!r12_) dw_.dxfString(100, "AcDbEntity");
  dw_.dxfString(8, attr.getLayer());
}

// Appends to scratch_ only the points strictly between the ends. The callers add the ends
// themselves, so neither appears twice.
void TDxxWriter::ArcInside(const TPt& a, const TPt& m, const TPt& b) {
  const std::vector<Kartex::T_POINT3D> pts =
      ArcPointsThrough({a.x, a.y, a.z}, {m.x, m.y, m.z}, {b.x, b.y, b.z}, kArcStep);
  // Written as i + 1 < size rather than size - 1, which would wrap round for an empty result.
  for (std::size_t i = 1; i + 1 < pts.size(); ++i)
    scratch_.push_back({pts[i].x, pts[i].y, pts[i].z});
}

// The radius is measured in plan: a difference in Z between centre and rim does not lengthen it,
// and the circle lies at the centre's Z.
void TDxxWriter::Circle(const TPt& centre, const TPt& rim, const DL_Attributes& attr) {
  dxf_.writeCircle(
      dw_,
      DL_CircleData(centre.x, centre.y, centre.z, std::hypot(rim.x - centre.x, rim.y - centre.y)),
      attr);
}

// Chooses between three forms: points along the arc when the Z differ, a plain path when no circle
// passes through the points, and otherwise a true ARC with its angles turned from radians into
// degrees.
void TDxxWriter::Arc(const VLS_VELUMOVECTOR& v, const DL_Attributes& attr) {
  if (v.Vertices.size() < 3) return;
  const TPt a = Pt(v, 0), m = Pt(v, 1), b = Pt(v, 2);
  if (!Flat(v)) {
    // An ARC has one elevation: points along it keep the three.
    scratch_.assign({a});
    ArcInside(a, m, b);
    scratch_.push_back(b);
    Polyline(scratch_, nullptr, false, attr);
    return;
  }
  const TArc3P arc = ArcThrough({a.x, a.y}, {m.x, m.y}, {b.x, b.y});
  if (!arc.valid) {
    // Three points on a line: the path through them.
    scratch_.assign({a, m, b});
    Polyline(scratch_, nullptr, false, attr);
    return;
  }
  dxf_.writeArc(
      dw_,
      DL_ArcData(arc.cx, arc.cy, a.z, arc.radius, arc.start * 180.0 / kPi, arc.end * 180.0 / kPi),
      attr);
}

void TDxxWriter::ComplexPolyline(const VLS_VELUMOVECTOR& v, const DL_Attributes& attr) {
  const std::size_t n = v.Vertices.size();
  const auto* data = std::get_if<VectorComplexPlineData>(&v.KindData);
  const bool closed = data && (data->Bits & 1);
  // A vertex of type 1 is the middle of an arc from the vertex before it
  // to the one after it: it becomes the bulge of the vertex before, or,
  // when the Z differ, points along the arc (a 3D polyline has no bulges).
  const bool flat = Flat(v);
  scratch_.clear();
  bulges_.clear();
  auto isMiddle = [&](std::size_t i) { return (v.Vertices[i].KindWord & 0xFF) == 1; };
  for (std::size_t i = 0; i < n; ++i) {
    if (isMiddle(i)) continue;
    scratch_.push_back(Pt(v, i));
    double bulge = 0.0;
    const std::size_t m = i + 1, e = i + 2;
    // In a closed figure the last vertex may be a middle, its arc ending at vertex 0. Take corner,
    // middle, corner, middle: at i = 2, m is 3 and e is 4, the vertex count, so b is vertex 0 and
    // the result is two points with two bulges. In an open figure such a trailing middle has no
    // end and is left out.
    const bool wraps = closed && m < n && isMiddle(m) && e == n;
    if (m < n && isMiddle(m) && (e < n || wraps)) {
      const TPt a = Pt(v, i), mid = Pt(v, m), b = Pt(v, wraps ? 0 : e);
      if (flat)
        bulge = BulgeThrough({a.x, a.y}, {mid.x, mid.y}, {b.x, b.y});
      else
        ArcInside(a, mid, b);
    }
    // One bulge for each point kept. With differing Z, scratch_ also holds arc points, and the two
    // lists would no longer match.
    if (flat) bulges_.push_back(bulge);
  }
  if (scratch_.size() < 2) return;
  Polyline(scratch_, flat ? &bulges_ : nullptr, closed, attr);
}

void TDxxWriter::Spline(const VLS_VELUMOVECTOR& v, const DL_Attributes& attr) {
  const std::size_t n = v.Vertices.size();
  if (n < 2) return;
  const auto* data = std::get_if<VectorSplineData>(&v.KindData);
  const bool closed = data && (data->Bits & 1);
  // Bits 1 to 5 hold the degree; without data it is 4. It cannot exceed the vertex count less one,
  // so three vertices without data give degree 2.
  unsigned degree = data ? (data->Bits >> 1) & 0x1F : 4;
  degree = std::clamp<unsigned>(degree, 1, static_cast<unsigned>(n - 1));
  if (r12_) {
    auto src = Fondix::StdRef<Pixara::CGfxPtVector3>::Adopt(new Pixara::CGfxPtVector3());
    auto dst = Fondix::StdRef<Pixara::CGfxPtVector3>::Adopt(new Pixara::CGfxPtVector3());
    for (std::size_t i = 0; i < n; ++i) {
      const TPt p = Pt(v, i);
      src->Points().push_back({p.x, p.y, p.z});
    }
    src->SetFlag(Pixara::kPtFlagClosed, closed ? 1 : 0);
    auto calc = Fondix::StdRef<Pixara::IGfxSplineCalc>::Adopt(Pixara::CreateSplineCalc());
    // A missing calculator counts as a failure, and the first failing step skips all later ones.
    // The control points themselves are then written as the path.
    int rc = calc ? 0 : 30;
    if (rc == 0) rc = calc->SetSource(src.get());
    if (rc == 0) rc = calc->SetDestination(dst.get());
    if (rc == 0) rc = calc->SetDegree(degree);
    if (rc == 0) rc = calc->SetCount(kSplineSteps);
    if (rc == 0) rc = calc->Calc();
    scratch_.clear();
    if (rc == 0)
      for (const Kartex::T_POINT3D& p : dst->Points()) scratch_.push_back({p.x, p.y, p.z});
    else
      for (std::size_t i = 0; i < n; ++i) scratch_.push_back(Pt(v, i));
    if (scratch_.size() >= 2) Polyline(scratch_, nullptr, false, attr);
    return;
  }
  // Closed: the periodic uniform spline, its first control points repeated
  // at the end; open: the clamped uniform one.
  const std::size_t controls = closed ? n + degree : n;
  const std::size_t knots = controls + degree + 1;
  dxf_.writeSpline(
      dw_, DL_SplineData(int(degree), int(knots), int(controls), 0, closed ? 8 | 2 | 1 : 8), attr);
  // The closed form counts evenly, 0 to 11 in that example. The open form repeats its end values
  // degree + 1 times, 0 0 0 0 1 2 2 2 2, so that the curve starts and ends at its outer control
  // points.
  for (std::size_t k = 0; k < knots; ++k) {
    double value;
    if (closed)
      value = double(k);
    else
      value = k <= degree ? 0.0 : k >= controls ? double(controls - degree) : double(k - degree);
    dxf_.writeKnot(dw_, DL_KnotData(value));
  }
  for (std::size_t i = 0; i < controls; ++i) {
    // The remainder brings back the first points of a closed spline: with five vertices, indices
    // 5, 6 and 7 read 0, 1 and 2.
    const TPt p = Pt(v, i % n);
    dxf_.writeControlPoint(dw_, DL_ControlPointData(p.x, p.y, p.z, 1.0));
  }
}

void TDxxWriter::XLine(const VLS_VELUMOVECTOR& v, const DL_Attributes& attr) {
  if (v.Vertices.size() < 2) return;
  const TPt a = Pt(v, 0), b = Pt(v, 1);
  double dx = b.x - a.x, dy = b.y - a.y;
  const double len = std::hypot(dx, dy);
  // Two equal points give no direction; written this way round, the test also stops a NaN length.
  if (!(len > 0)) return;
  dx /= len;
  dy /= len;
  if (!r12_) {
    dxf_.writeXLine(dw_, DL_XLineData(a.x, a.y, a.z, dx, dy, 0.0), attr);
    return;
  }
  // R12 has no infinite line: the part of it across the extent.
  if (extent_.Empty()) return;
  // The line is a + t * d, and each axis narrows the range of t that lies inside the extent. With
  // a box of 0 to 100 by 0 to 50, a at (10, 10) and direction (1, 0), x leaves t from -10 to 90
  // and y changes nothing, so the piece runs from (0, 10) to (100, 10).
  double t0 = -1e300, t1 = 1e300;
  auto clip = [&](double p, double d, double lo, double hi) {
    // Parallel to this axis, the line is inside for every t or for none, and dividing by d would
    // be meaningless.
    if (std::fabs(d) < 1e-15) return p >= lo && p <= hi;
    double ta = (lo - p) / d, tb = (hi - p) / d;
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    return t0 <= t1;
  };
  if (!clip(a.x, dx, extent_.x0, extent_.x1) || !clip(a.y, dy, extent_.y0, extent_.y1)) return;
  dxf_.writeLine(
      dw_, DL_LineData(a.x + t0 * dx, a.y + t0 * dy, a.z, a.x + t1 * dx, a.y + t1 * dy, a.z), attr);
}

void TDxxWriter::Text(const VLS_VELUMOVECTOR& v, const DL_Attributes& attr) {
  if (!v.Text || v.Text->empty()) return;
  const TPt a = Pt(v, 0);
  // Without a direction the text runs along the image's x axis, as the
  // window shows it.
  const T_POINT2D& at = v.Vertices[0].ImagePt;
  // Map expects drawing coordinates, hence the image point and not Pt, which may already be in
  // world units.
  const T_POINT2D o = Map(at), u = Map({at.x + 1, at.y});
  double angle = std::atan2(u.y - o.y, u.x - o.x);
  if (v.Vertices.size() >= 2) {
    const TPt b = Pt(v, 1);
    // A second vertex on top of the first gives no direction, and the image's x axis stays.
    if (b.x != a.x || b.y != a.y) angle = std::atan2(b.y - a.y, b.x - a.x);
  }
  double height = kDefaultTextHeight;
  std::string style = "Standard";
  int align = 0;
  if (v.Font) {
    const FontSettings& f = *v.Font;
    // The height the image window gives the text at zoom 1, in pixels.
    double pixels = 0;
    if (f.HeightPixels(1.0, resolutionY_, &pixels) && pixels > 0 && std::isfinite(pixels))
      height = pixels;
    // Values above 2 are treated as 2, aligned to the end.
    align = std::min(2u, f.Align());
    const std::u16string_view face = Field(f.Face, 256);
    for (const TStyle& s : styles_)
      if (s.face == face) style = s.name;
  }
  // Heights are in pixels of the drawing; in world units they follow the
  // pixel size.
  if (geo_ && std::isfinite(request_.PixelSizeY) && request_.PixelSizeY > 0)
    height *= request_.PixelSizeY;
  const TPt end = v.Vertices.size() >= 2 ? Pt(v, 1) : a;
  // With a single vertex the end equals the start, so all three alignments use the same anchor.
  const TPt anchor = align == 2   ? end
                     : align == 1 ? TPt{(a.x + end.x) / 2, (a.y + end.y) / 2, a.z}
                                  : a;
  // One TEXT per line, each line spacing lower.
  const std::u16string& text = *v.Text;
  std::size_t from = 0;
  // Runs until from has passed the end. A blank line writes no TEXT but still counts, so the lines
  // below keep their distance.
  for (int line = 0; from <= text.size(); ++line) {
    std::size_t to = text.find_first_of(u"\r\n", from);
    if (to == std::u16string::npos) to = text.size();
    const std::u16string_view part(text.data() + from, to - from);
    if (!part.empty()) {
      const double down = line * height * 1.5;
      const double px = anchor.x + std::sin(angle) * down, py = anchor.y - std::cos(angle) * down;
      dxf_.writeText(dw_,
                     DL_TextData(px, py, a.z, px, py, a.z, height, 1.0, 0, align, 0, DxfText(part),
                                 style, angle),
                     attr);
    }
    // A carriage return with its line feed is one break, not two.
    if (to < text.size() && text[to] == u'\r' && to + 1 < text.size() && text[to + 1] == u'\n')
      ++to;
    from = to + 1;
  }
}

}  // namespace K9R5
