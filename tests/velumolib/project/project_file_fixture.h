/*
 * Gives the work-file tests a project with known content and the means to follow it through a
 * save. FullProject builds that content from fixed values, with FillVectors adding the same layer
 * and vectors to the source and the rectified image. SaveToFileBytes turns a project into bytes by
 * way of a ScratchDir, Chunks cuts those bytes up, and LoadBytes reads them into a fresh project.
 * The builders depend on each other's numbers: vectors lie on the layer FillVectors adds first,
 * the hatch names other vectors by ID, and the later images name the source image by its ID.
 */
#pragma once
// Builders for the work-file tests: a project holding every image kind, item
// list and vector kind, and helpers to save and load through memory.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/flumex/streams.h"
#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image_imp.h"
#include "platform/lintra/wide_text.h"
#include "platform/pixara/roto_trans.h"
#include "platform/rasfil/img_io_expert.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/project.h"
#include "velumolib/project/project_file.h"
#include "velumolib/project/project_file_bytes.h"
#include "velumolib/project/vector_record.h"

namespace VelumoLib::testing {

using Bytes = std::vector<uint8_t>;
using PrjRef = Fondix::StdRef<IVelumoProjectImp>;

inline PrjRef NewProject() {
  // The project takes its own reference on the expert.
  auto expert = Fondix::StdRef<Imarex::IImgIOExpert>::Adopt(Rasfil::CreateImgIOExpert());
  return PrjRef::Adopt(new IVelumoProjectImp(expert.get()));
}

// A scratch folder, removed with its content.
class ScratchDir {
 public:
  ScratchDir() {
    // The seed and the test's name make up the folder's name. current_test_info is null outside a
    // running test, so a ScratchDir must be created inside one.
    path_ = std::filesystem::temp_directory_path() /
            ("velumo-prj-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run may have left if it ended before its destructor ran.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  std::u16string File(const char* name) const { return (path_ / name).u16string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A file that cannot be opened gives an empty vector, not an error.
inline Bytes ReadAll(const std::u16string& name) {
  std::ifstream in(std::filesystem::path(name), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
inline void WriteAll(const std::u16string& name, const Bytes& bytes) {
  std::ofstream out(std::filesystem::path(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The work file of a project, made through the caller's-stream path into
// memory with the header of an ordinary save (all chunks but none dropped).
inline Bytes SaveToFileBytes(IVelumoProjectImp* project, const ScratchDir& dir) {
  const std::u16string name = dir.File("save.vpr");
  // EXPECT lets a failed save go on to the read, so the caller may then get an empty result.
  EXPECT_EQ(SaveProjectToFile(project, name.c_str(), 7, 0), 0u);
  return ReadAll(name);
}

// Loads bytes through a memory stream into a new project; the answer in rc.
inline PrjRef LoadBytes(const Bytes& bytes, unsigned* rc, uint32_t mode = 0) {
  PrjRef project = NewProject();
  auto mem = Fondix::StdRef<Flumex::IFlxMemIStream>::Adopt(Flumex::CreateMemIStream());
  mem->AttachMemory(bytes.data(), bytes.size());
  auto loader = Fondix::StdRef<IVelumoProjectLoaderImp>::Adopt(new IVelumoProjectLoaderImp);
  loader->SetProject(project.get());
  // The data comes from the stream set below; mode only chooses the extension of the name, x.dwk
  // for 1 and x.vpr for anything else.
  loader->SetFileName(mode == 1 ? u"x.dwk" : u"x.vpr");
  VelumoPrjLoadParms parms;
  parms.Flags = kPrjLoadFromStream;
  // Lent without a reference of its own here; mem stays alive until the function returns, past the
  // Load.
  parms.Stream = mem.get();
  *rc = loader->Load(&parms, nullptr);
  // Returned whatever the answer was, so callers must look at rc before relying on the content.
  return project;
}

// offset points at the chunk's 12-byte head, and size counts only the data after that head.
struct ChunkAt {
  size_t offset;
  uint32_t size, version, tag;
};

// The chunks after the header, walked by their sizes.
inline std::vector<ChunkAt> Chunks(const Bytes& b) {
  std::vector<ChunkAt> out;
  // The header takes 44 bytes. A first chunk with 20 bytes of data puts the next one at 44 + 12 +
  // 20 = 76, and the walk stops when fewer than 12 bytes are left for a head.
  for (size_t at = 44; at + 12 <= b.size();) {
    const uint32_t size = PrjBytes::GetU32(&b[at]);
    out.push_back({at, size, PrjBytes::GetU32(&b[at + 4]), PrjBytes::GetU32(&b[at + 8])});
    at += 12 + size;
  }
  return out;
}

// Reads the tag from its lowest byte up, the order it has in a little-endian file: 0x44434241
// gives ABCD.
inline std::string TagText(uint32_t tag) {
  return std::string{char(tag), char(tag >> 8), char(tag >> 16), char(tag >> 24)};
}

inline Fondix::StdRef<Imarex::IRasterImage> SolidImage(uint32_t bits, uint32_t color) {
  auto image = Fondix::StdRef<Imarex::IRasterImage>::Adopt(new Imarex::IRfRasterImageImp());
  EXPECT_EQ(image->Create(16, 8, bits), 0);
  EXPECT_EQ(image->FillColor(color), 0);
  return image;
}

template <class Rec>
Rec FileItem(uint32_t id, const char16_t* code, double base) {
  Rec r;
  // Zeroes the padding and the last bytes too, so that records built from the same arguments are
  // equal byte for byte.
  std::memset(static_cast<void*>(&r), 0, sizeof r);
  r.Size = sizeof r;
  r.ID = id;
  Lintra::CopyToField(r.Code, kItemCodeChars, code);
  // Fill every byte after the code with distinct doubles where the record has room.
  auto* p = reinterpret_cast<uint8_t*>(&r) + 8 + 2 * kItemCodeChars;
  // Size and ID take the first 8 bytes and the code two bytes for each character. The last 4 bytes
  // are held back and stay zero: with 44 bytes after the code, 5 doubles are written, from base to
  // base + 1.
  const size_t doubles = (sizeof r - (8 + 2 * kItemCodeChars) - 4) / 8;
  for (size_t i = 0; i < doubles; ++i) {
    const double d = base + double(i) * 0.25;
    // Copied as bytes because the fields lying here differ between records. Integer fields may
    // receive parts of a double, so callers set the ones that matter afterwards, as FullProject
    // does with Kind.
    std::memcpy(p + 8 * i, &d, 8);
  }
  return r;
}

inline std::unique_ptr<VLS_VELUMOVECTOR> VectorRec(uint32_t kind, uint32_t uid,
                                                   std::initializer_list<T_POINT2D> pts) {
  auto v = std::make_unique<VLS_VELUMOVECTOR>(VelumoVectorKind{kind, 0});
  v->UniqueID = uid;
  // The letter follows the ID, so 10 gives VK; the remainder keeps it within A to Z.
  v->Code = u"V" + std::u16string(1, char16_t(u'A' + uid % 26));
  // Layer 1 must exist in the set that adopts the record; FillVectors adds it first.
  v->LayerIndex = 1;
  v->Color = 0x123456 + uid;
  v->LineWidth = int32_t(uid);
  v->LineStyleName = u"DASHED";
  v->LineStyleScaleFactor = 2.5;
  v->Flags = 5;
  v->Z = 1.5;
  v->Elevation = -3.25;
  double z = 0.5;
  for (const T_POINT2D& p : pts) {
    VLS_VELUMOVECTORVERTEX vx{};
    vx.ImagePt = p;
    vx.WorldPt = {p.x * 0.01, p.y * 0.01};
    // The sum is made before it is stored, so the vertices get 1.5, 2.5, 3.5 and so on, and a
    // swapped pair would show.
    vx.Z = z += 1;
    v->Vertices.push_back(vx);
  }
  return v;
}

// Every vector kind, with text, font and kind data.
inline void FillVectors(IVelumoVectorsImp* set) {
  // Starts from the default layer so that the fields not set below hold valid values.
  VelumoLayerSettings extra = IVelumoLayersImp::DefaultLayer();
  Lintra::CopyToField(extra.Name, 256, u"Walls");
  Lintra::CopyToField(extra.CostDescription, 512, u"Plaster, per square metre");
  Lintra::CopyToField(extra.CostText, 16, u"A.12");
  Lintra::CopyToField(extra.CostUnit, 8, u"m2");
  extra.CostUnitPrice = 12.5;
  extra.Color = 0xFF00;
  uint32_t index;
  // The function returns void because ASSERT_EQ needs that; a failure here leaves the set partly
  // filled.
  ASSERT_EQ(set->LayersImp()->AddLayer(&extra, &index), 0u);
  set->LayersImp()->SetCurrentLayer(1);
  uint32_t uid = 10;
  for (uint32_t kind : {VVK_POLYGON, VVK_CIRCLE, VVK_ARC3P, VVK_POLYLINE, VVK_IMGINFOS, VVK_POINT,
                        VVK_LINE, VVK_XLINE}) {
    ASSERT_EQ(set->AdoptVectorRecord(VectorRec(kind, uid++, {{1, 2}, {30, 4}, {5, 60}}), nullptr),
              0u);
  }
  auto text = VectorRec(VVK_TEXT, uid++, {{7, 8}});
  text->Text = u"Façade";
  text->Font = std::make_unique<FontSettings>();
  std::memset(static_cast<void*>(text->Font.get()), 0, sizeof(FontSettings));
  text->Font->Size = sizeof(FontSettings);
  Lintra::CopyToField(text->Font->Face, 256, u"Serif");
  text->Font->Size1 = 240;
  text->Font->Size2 = 3;
  // Gives 0x07FF, the low eleven bits.
  text->Font->Bits = 0x0FFF & ~0x0800;
  ASSERT_EQ(set->AdoptVectorRecord(std::move(text), nullptr), 0u);
  auto spline = VectorRec(VVK_SPLINE, uid++, {{0, 0}, {5, 5}, {10, 0}, {15, 5}});
  // The shift binds first, so this is 7. std::get relies on the record's constructor having picked
  // the data type that belongs to the kind.
  std::get<VectorSplineData>(spline->KindData).Bits = 3 << 1 | 1;
  ASSERT_EQ(set->AdoptVectorRecord(std::move(spline), nullptr), 0u);
  auto complex = VectorRec(VVK_COMPLEXPLINE, uid++, {{0, 0}, {5, 5}, {10, 0}});
  // Only the middle vertex differs, so a word read back for the wrong vertex is noticed.
  complex->Vertices[1].KindWord = 2;
  std::get<VectorComplexPlineData>(complex->KindData).Bits = 1;
  ASSERT_EQ(set->AdoptVectorRecord(std::move(complex), nullptr), 0u);
  auto hatch = VectorRec(VVK_HATCH, uid++, {{0, 0}, {9, 0}, {9, 9}});
  hatch->Vertices[2].KindWord = 1;
  hatch->Vertices[2].HatchAttrA = 7;
  hatch->Vertices[2].HatchAttrB = 3;
  auto& h = std::get<VectorHatchData>(hatch->KindData);
  h.PatternName = u"LINES";
  h.Angle = 0.5;
  h.ScaleFactor = 3.0;
  h.FillMode = 1;
  h.Flags = 1;
  h.PathVectors = {10, 13, 16};
  ASSERT_EQ(set->AdoptVectorRecord(std::move(hatch), nullptr), 0u);
  // The highest ID in use is 21. The gap up to 100 shows whether the counter itself was kept or
  // only worked out again from the vectors.
  set->SetNextUniqueID(100);
}

// One source image with every item list and a thumbnail, a rectified image
// with every list, a roto-translation, tracing data and a thumbnail, and a
// mosaic; vectors and layers on all three.
inline PrjRef FullProject() {
  PrjRef project = NewProject();
  VelumoRctfISearchParms parms;
  parms.Size = sizeof parms;
  // Reads the present settings first, so that all but the two changed below keep their values.
  EXPECT_EQ(project->GetRctfISearchParms(&parms), 0u);
  parms.Iterations = 77;
  parms.FocalMin = 0.125;
  project->SetRctfISearchParms(&parms);

  std::unique_ptr<VLS_SRCIMAGE> src;
  EXPECT_EQ(project->AllocVLS_SRCIMAGE(&src), 0u);
  // Not the first free number, so an ID replaced by an index or a fresh count would show. The
  // rectified image and the mosaic refer to it.
  src->ID = 3;
  Lintra::CopyToField(src->FileName, kFileNameChars, u"/photos/façade.jpg");
  Lintra::CopyToField(src->Info.Code, 80, u"F-01");
  Lintra::CopyToField(src->Info.Description, 1024, u"North façade, morning");
  src->Info.Year = 2024;
  src->Info.FocalDistance = 0.035;
  src->OpticalAxis = {2000.5, 1500.25};
  src->Thumbnail = SolidImage(8, 0x404040);
  src->Cadenti.AppendLoaded(FileItem<VelumoSrcCadente>(1, u"C1", 10));
  // Set on the stored item because FileItem fills the bytes after the code without regard to
  // fields. 5 lies within the bits this list keeps, as does 0x1B for the points below.
  src->Cadenti.Items().back().Flags = 5;
  src->Cadenti.AppendLoaded(FileItem<VelumoSrcCadente>(4, u"C4", 20));
  src->GCPoints.AppendLoaded(FileItem<VelumoSrcGCPoint>(2, u"P2", 30));
  src->GCPoints.Items().back().Flags = 0x1B;
  VelumoSrcDistortionMarker marker = FileItem<VelumoSrcDistortionMarker>(5, u"M5", 0);
  marker.Kind = 0;
  marker.Points[1] = {3.5, 4.5};
  marker.Flags = 1;
  src->Markers.AppendLoaded(marker);
  FillVectors(src->Vectors.get());
  // Hands the record to the project and leaves src empty, so everything must be filled in before
  // this call.
  EXPECT_EQ(project->AppendSrcImageRec(std::move(src)), 0u);

  std::unique_ptr<VLS_CMPIMAGE> rect;
  EXPECT_EQ(project->AllocVLS_CMPIMAGE(kCompKindRect, &rect), 0u);
  rect->ID = 6;
  rect->SrcImageID = 3;
  Lintra::CopyToField(rect->FileName, kFileNameChars, u"/out/rect.tif");
  rect->Omega = 0.1;
  rect->Fi = -0.2;
  rect->Kappa = 0.3;
  rect->FocalDist = 35.0;
  rect->OpticalAxis = {11.0, 12.0};
  // The corners become (0, 0), (1, 10), (2, 20) and (3, 30), all different, so their order can be
  // checked too.
  for (int k = 0; k < 4; ++k) rect->Trapezium[k] = {double(k), double(10 * k)};
  rect->Thumbnail = SolidImage(24, 0x336699);
  rect->Rctfd->GCPoints.AppendLoaded(FileItem<VelumoRctfdGCPoint>(8, u"R8", 40));
  rect->Rctfd->KnownMeasures.AppendLoaded(FileItem<VelumoRctfdKnownMeasure>(9, u"K9", 50));
  rect->Rctfd->ComputedMeasures.AppendLoaded(FileItem<VelumoRctfdComputedMeasure>(2, u"Q2", 60));
  rect->Rctfd->BkColors = {0xFFFFFF, 0x102030};
  rect->Rctfd->AcqSettings.CurrentPreset = 1;
  Lintra::CopyToField(rect->Rctfd->AcqSettings.Presets[0].Name, 64, u"Bricks");
  auto rt = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(Pixara::CreateGfxRotoTrans());
  Pixara::GfxRotoTransStreamableCoeffs coeffs{};
  coeffs.Size = sizeof coeffs;
  coeffs.DrawingOrigin = {1, 2};
  coeffs.SpaceOrigin = {1000, 2000};
  coeffs.Rotation = 0.25;
  coeffs.Flags = Pixara::kRtFlagValid;
  coeffs.ScaleX = coeffs.ScaleY = 0.01;
  EXPECT_EQ(rt->SetCoeffs(&coeffs), 0);
  // The record takes a reference of its own, so the object outlives the local rt.
  rect->RotoTrans = rt;
  FillVectors(rect->Vectors.get());
  EXPECT_EQ(project->AppendCmpImageRec(std::move(rect)), 0u);

  std::unique_ptr<VLS_CMPIMAGE> mosaic;
  EXPECT_EQ(project->AllocVLS_CMPIMAGE(kCompKindMosa, &mosaic), 0u);
  // Follows the rectified image's 6, in the same list but with the same source image, and carries
  // little beyond a thumbnail, the sparse case beside the full one.
  mosaic->ID = 7;
  mosaic->SrcImageID = 3;
  mosaic->Thumbnail = SolidImage(24, 0xFFFFFF);
  EXPECT_EQ(project->AppendCmpImageRec(std::move(mosaic)), 0u);
  return project;
}

}  // namespace VelumoLib::testing
