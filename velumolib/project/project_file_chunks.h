#pragma once
// The chunk writers and readers shared by the work-file drivers.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "velumolib/project/project_file.h"
#include "velumolib/project/project_file_bytes.h"
#include "velumolib/project/project_file_window.h"

namespace VelumoLib {

class IVelumoProjectImp;
class IVelumoVectorsImp;
class IVelumoLayersImp;
class IVelumoRectifiedImage;
struct VLS_CMPIMAGE;

namespace PrjChunks {

inline constexpr uint32_t kV10 = 0x10000;
inline constexpr uint32_t kV11 = 0x10001;
inline constexpr uint32_t kV20 = 0x20000;
inline constexpr uint32_t kNone = 0xFFFFFFFF;

struct SaveContext {
  IVelumoProjectImp* Project;
  const VelumoPrjSaveParms* Parms;
  std::u16string_view WorkFile;  // empty when writing into a stream
  bool OneImage() const { return Parms->Flags & kPrjSaveOneImage; }
  bool ToStream() const { return Parms->Flags & kPrjSaveToStream; }
};

// An image's name relative to the folder of the work file it was saved in.
struct ImagePlace {
  uint32_t SrcID;
  uint32_t CmpID;  // kNone: the source image
  std::u16string Name;
};

struct LoadContext {
  IVelumoProjectImp* Project;
  uint32_t Mode;  // 1: areas-variant file
  std::vector<ImagePlace> Places;
};

// Image chunks.
unsigned WriteSrcImageList(PrjBytes::Writer& w, const SaveContext& c);
unsigned WriteCmpImageList(PrjBytes::Writer& w, const SaveContext& c);
unsigned WriteCmpOpticalAxis(PrjBytes::Writer& w, const VLS_CMPIMAGE& cmp);
unsigned WriteSrcThumbnails(PrjBytes::Writer& w, const SaveContext& c);
unsigned WriteCmpThumbnails(PrjBytes::Writer& w, const SaveContext& c);
unsigned ReadSrcImageList(PrjBytes::Reader& r, const PrjBytes::ChunkHeader& h, LoadContext& c);
// The source images whose items lie on their upright picture; written
// after the list, unknown to earlier versions (whose images read as stored).
void WriteUprightList(PrjBytes::Writer& w, const SaveContext& c);
unsigned ReadUprightList(PrjBytes::Reader& r, const PrjBytes::ChunkHeader& h, LoadContext& c);
unsigned ReadCmpImageList(PrjBytes::Reader& r, const PrjBytes::ChunkHeader& h, LoadContext& c);
unsigned ReadCmpOpticalAxis(PrjBytes::Reader& r, const PrjBytes::ChunkHeader& h, LoadContext& c);
unsigned ReadThumbnailList(PrjBytes::Reader& r, const PrjBytes::ChunkHeader& h, LoadContext& c);

// "RelN": where the images that lie in the work file's folder (or below
// it) are, relative to that folder. Written only into a work file, and only
// when there is such an image; the absolute names stay in the image lists.
unsigned WriteImagePlaces(PrjBytes::Writer& w, const SaveContext& c);
unsigned ReadImagePlaces(PrjBytes::Reader& r, const PrjBytes::ChunkHeader& h, LoadContext& c);
// Points the images read with a place at it, taken from the folder the work
// file now lies in; an image missing there that is still at its recorded
// place keeps that place.
void SettleImagePlaces(LoadContext& c, std::u16string_view workFile);

// "KChM": the project's kept change marks. Written only into a work file,
// and only when there are some.
unsigned WriteKeptChangeMarks(PrjBytes::Writer& w, const SaveContext& c);
unsigned ReadKeptChangeMarks(PrjBytes::Reader& r, const PrjBytes::ChunkHeader& h, LoadContext& c);

// Plumb lines, control points, markers, measures, roto-translations and
// tracing data.
unsigned WriteSrcItemLists(PrjBytes::Writer& w, const SaveContext& c);
unsigned WriteCmpItemLists(PrjBytes::Writer& w, const SaveContext& c);
unsigned WriteTracingData(PrjBytes::Writer& w, const SaveContext& c);
unsigned ReadItemChunk(PrjBytes::Reader& r, const PrjBytes::ChunkHeader& h, LoadContext& c);
// The rectified image by its IDs, with one reference.
unsigned RectifiedOf(IVelumoProjectImp* project, uint32_t srcID, uint32_t cmpID,
                     Fondix::StdRef<IVelumoRectifiedImage>* out);
bool CmpSelected(const VLS_CMPIMAGE& rec, const SaveContext& c);

// "VeLT", "VeVL" (and "NCLT" for computed images) of every image with a
// vector set, in list order.
unsigned WriteImageVectors(PrjBytes::Writer& w, const SaveContext& c, bool computed);
// Hatches for the polygons on layers 2 to 7 of computed images (areas-variant files).
void ConvertAreasVariant(IVelumoProjectImp* project);

// Vector and layer chunks of one image (computed ID kNone: the source image).
unsigned WriteLayerTable(PrjBytes::Writer& w, uint32_t srcID, uint32_t cmpID,
                         const IVelumoLayersImp& layers);
unsigned WriteCostLayerTable(PrjBytes::Writer& w, uint32_t srcID, uint32_t cmpID,
                             const IVelumoLayersImp& layers);
unsigned WriteVectorList(PrjBytes::Writer& w, uint32_t srcID, uint32_t cmpID,
                         IVelumoVectorsImp& vectors);
unsigned ReadLayerTable(PrjBytes::Reader& r, const PrjBytes::ChunkHeader& h, LoadContext& c);
unsigned ReadCostLayerTable(PrjBytes::Reader& r, const PrjBytes::ChunkHeader& h, LoadContext& c);
unsigned ReadVectorList(PrjBytes::ChunkWindow& r, const PrjBytes::ChunkHeader& h, LoadContext& c);

// The vector set of an image named by a chunk head; 0 and the set, or the
// lookup's code.
unsigned FindImageVectors(IVelumoProjectImp* project, uint32_t srcID, uint32_t cmpID,
                          IVelumoVectorsImp** vectors);

}  // namespace PrjChunks
}  // namespace VelumoLib
