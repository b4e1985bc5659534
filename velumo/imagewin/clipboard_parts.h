#pragma once
// What both image windows do with the clipboard's object block: write the
// vector an entity shows, and make a pasted vector with its entity.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "dravio/model/drawing.h"
#include "platform/fondix/std_ref.h"
#include "velumo/imagewin/vector_entity.h"
#include "velumolib/project/vectors.h"

namespace Dravio {
class ICADDrawing;
class ICADEntity;
}  // namespace Dravio
namespace VelumoLib {
class IVelumoVector;
class IVelumoVectors;
class IVelumoVectorsImp;
}  // namespace VelumoLib

namespace velumo {

class TClipNativeWriter;
struct TClipRecord;

// The entity's pair and its application word 0.
TEntityAppID ClipEntityPair(Dravio::ICADEntity* entity);
std::uintptr_t ClipEntityWord0(Dravio::ICADEntity* entity);

// The project record of an object by its identifier; false when the image
// holds no such object.
template <class Image, class Rec>
bool ReadClipObject(Image* image, std::uint32_t id,
                    unsigned (Image::*indexById)(std::uint32_t, std::uint32_t*),
                    unsigned (Image::*get)(std::uint32_t, Rec*), Rec& rec) {
  rec = Rec{};
  rec.Size = sizeof rec;
  std::uint32_t index = 0;
  return image && (image->*indexById)(id, &index) == 0 && (image->*get)(index, &rec) == 0;
}

// The vector record of the entity's vector; false (nothing written) when
// the set holds no vector of the entity's runtime id.
bool WriteClipVector(TClipNativeWriter& out, VelumoLib::IVelumoVectors* vectors,
                     Dravio::ICADEntity* entity);

struct TPastedVector {
  Fondix::StdRef<VelumoLib::IVelumoVector> vector;
  Fondix::StdRef<Dravio::ICADEntity> entity;
  std::uint32_t index = 0;        // in the vector set
  std::uint32_t entityIndex = 0;  // in the drawing
};

// Places a pasted vector's points; empty for none.
using TClipVectorPlace = std::function<void(VelumoLib::IVelumoVector*)>;

// A new vector at the end of the set loaded from the record, placed by
// `place` (may be empty), on layer 0 when the set has no layer of its
// number, with its entity selected. 0; otherwise nothing is left behind.
unsigned PasteClipVector(VelumoLib::IVelumoVectors* vectors, Dravio::ICADDrawing* drawing,
                         const TClipRecord& record, const TClipVectorPlace& place,
                         TPastedVector& out);

// Vector records pasted a run at a time: the run's vectors are loaded and
// placed, and their entities made, on all cores, then added and their
// entities inserted one by one in their order, giving the
// same vectors, unique IDs, codes and entities as PasteClipVector would
// one after another. `place` must then be safe to call on several
// threads at once.
class TClipVectorBatch {
 public:
  TClipVectorBatch(VelumoLib::IVelumoVectors* vectors, Dravio::ICADDrawing* drawing,
                   TClipVectorPlace place);
  ~TClipVectorBatch();
  TClipVectorBatch(const TClipVectorBatch&) = delete;
  TClipVectorBatch& operator=(const TClipVectorBatch&) = delete;

  // The next run; the records must outlive it. What is left of the last
  // run is dropped, its vectors never added.
  void Prepare(std::span<const TClipRecord* const> records);
  // The same, made on the workers while the calling thread does `work`,
  // which may add what is left of the current run; the next run then
  // takes its place. `work` must not change the set's layers.
  void PrepareAlongside(std::span<const TClipRecord* const> records,
                        const std::function<void()>& work);
  // The run's next record, as PasteClipVector does it.
  unsigned Add(TPastedVector& out);

 private:
  struct TRun {
    std::vector<const TClipRecord*> records;
    std::vector<VelumoLib::TPreparedVector> prepared;
    std::vector<Dravio::CADPreparedEntity> entities;  // empty: made at Add
  };
  // Fills `run` from the records, its first vector to be the set's
  // `count` + 1st, while the calling thread does `work` (may be null).
  void Fill(TRun& run, std::span<const TClipRecord* const> records, std::uint32_t count,
            const std::function<void()>* work);

  VelumoLib::IVelumoVectors* vectors_;
  VelumoLib::IVelumoVectorsImp* set_;  // null: every record one by one
  Dravio::ICADDrawing* drawing_;
  TClipVectorPlace place_;
  TRun current_, spare_;
  std::size_t next_ = 0;  // of current_
};

}  // namespace velumo
