// Pasted vector records: made a run at a time on all cores, they come out
// as the ones made one by one.
#include "velumo/imagewin/clipboard_parts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity.h"
#include "platform/fondix/std_ref.h"
#include "velumo/foundation/clipboard_codec.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/vector_kinds.h"
#include "velumolib/project/vectors.h"

namespace velumo {
namespace {

using VelumoLib::IVelumoVector;
using VelumoLib::VelumoVectorKind;
using DrawingRef = Fondix::StdRef<Dravio::ICADDrawingImp>;
using VectorsRef = Fondix::StdRef<VelumoLib::IVelumoVectorsImp>;
using VectorRef = Fondix::StdRef<IVelumoVector>;
using EntityRef = Fondix::StdRef<Dravio::ICADEntity>;

constexpr std::uint32_t kKinds[] = {VelumoLib::VVK_POLYLINE, VelumoLib::VVK_POLYGON,
                                    VelumoLib::VVK_SPLINE, VelumoLib::VVK_CIRCLE,
                                    VelumoLib::VVK_COMPLEXPLINE};

// The copied vectors' block, decoded: kinds in turn, on layers 0 to 2
// (the pasting set has two), each with points of its own.
std::vector<std::uint8_t> CopiedBlock(int count) {
  const VectorsRef source = VectorsRef::Adopt(new VelumoLib::IVelumoVectorsImp);
  TClipNativeWriter writer;
  for (int i = 0; i < count; ++i) {
    const VelumoVectorKind kind{kKinds[i % std::size(kKinds)], 0};
    IVelumoVector* raw = nullptr;
    EXPECT_EQ(source->NewVector(&kind, &raw, nullptr, nullptr), 0u);
    const VectorRef v = VectorRef::Adopt(raw);
    for (int k = 0; k < 2 + i % 4; ++k) {
      const VelumoLib::VelumoVectorVertex vx{
          sizeof(VelumoLib::VelumoVectorVertex), {i + 0.5 * k, 3.0 * k - i}, {}, 0.0};
      v->AddVtx(&vx, nullptr);
    }
    v->SetColor(std::uint32_t(i * 1013));
    v->SetLayerIndex(std::uint32_t(i % 3));
    TEntityAppID pair;
    EXPECT_TRUE(EntityAppIDOfVectorKind(kind, &pair));
    EXPECT_TRUE(writer.Vector(pair.Type, pair.AppId, v.get()));
  }
  return writer.Finish();
}

// A window's set and drawing, with vectors whose codes are the ones new
// vectors try first, one differing only by case.
struct TTarget {
  TTarget() {
    const VelumoLib::VelumoLayerSettings layer = VelumoLib::IVelumoLayersImp::DefaultLayer();
    set->LayersImp()->AddLayer(&layer, nullptr);
    for (const char16_t* code : {u"V2", u"v4", u"W"}) {
      IVelumoVector* raw = nullptr;
      EXPECT_EQ(set->NewVectorEx(&kLine, &raw, VelumoLib::kNoVectorUniqueID, code, nullptr), 0u);
      VectorRef::Adopt(raw);
    }
  }
  static constexpr VelumoVectorKind kLine{VelumoLib::VVK_POLYLINE, 0};
  VectorsRef set = VectorsRef::Adopt(new VelumoLib::IVelumoVectorsImp);
  DrawingRef drawing = DrawingRef::Adopt(new Dravio::ICADDrawingImp);
};

// Everything a paste leaves, vector by vector and entity by entity.
std::string Seen(TTarget& t) {
  std::string out;
  std::uint32_t n = 0;
  t.set->GetCount(&n);
  for (std::uint32_t i = 0; i < n; ++i) {
    IVelumoVector* raw = nullptr;
    t.set->GetVectorByIndex(i, &raw);
    const VectorRef v = VectorRef::Adopt(raw);
    char16_t code[VelumoLib::kVectorCodeChars] = {};
    v->GetCode(code, nullptr);
    VelumoLib::VelumoVectorUniqueID unique = 0;
    VelumoLib::VelumoVectorRuntimeID runtime = 0;
    std::uintptr_t appRef = 0;
    std::uint32_t layer = 0, color = 0, count = 0;
    v->GetUniqueID(&unique);
    v->GetRuntimeID(&runtime);
    v->GetAppRef(&appRef);
    v->GetLayerIndex(&layer);
    v->GetColor(&color);
    v->GetVtxCount(&count);
    out += "V";
    for (const std::string& item :
         {std::string(code, code + std::char_traits<char16_t>::length(code)),
          std::to_string(unique), std::to_string(runtime), std::to_string(appRef != 0),
          std::to_string(layer), std::to_string(color)})
      (out += ' ') += item;
    for (std::uint32_t k = 0; k < count; ++k) {
      VelumoLib::VelumoVectorVertex vx{};
      vx.Size = sizeof vx;
      v->GetVtx(k, &vx);
      for (const double c : {vx.ImagePt.x, vx.ImagePt.y, vx.WorldPt.x, vx.WorldPt.y})
        (out += ' ') += std::to_string(c);
    }
    out += "\n";
  }
  for (unsigned i = 0; i < t.drawing->GetEntityCount(); ++i) {
    Dravio::ICADEntity* raw = nullptr;
    t.drawing->GetEntityAt(i, &raw);
    const EntityRef e = EntityRef::Adopt(raw);
    TEntityAppID pair;
    e->GetIntfID(&pair.Type);
    e->GetAppID(&pair.AppId);
    void* word = nullptr;
    e->GetAppData(0, &word);
    out += "E";
    for (const std::string& item :
         {std::to_string(pair.Type), std::to_string(pair.AppId),
          std::to_string(reinterpret_cast<std::uintptr_t>(word)),
          std::to_string(e->CheckSelected()), std::to_string(e->GetPtCount())})
      (out += ' ') += item;
    out += "\n";
  }
  return out;
}

std::string Pasted(const TPastedVector& p) {
  VelumoLib::VelumoVectorRuntimeID runtime = 0;
  if (p.vector) p.vector->GetRuntimeID(&runtime);
  return std::to_string(runtime) + "@" + std::to_string(p.index) + "/" +
         std::to_string(p.entityIndex) + (p.entity ? "+" : "-");
}

// Places a vector as a paste does: its world points from its image points.
void Place(IVelumoVector* v) {
  std::uint32_t n = 0;
  v->GetVtxCount(&n);
  for (std::uint32_t i = 0; i < n; ++i) {
    VelumoLib::VelumoVectorVertex vx{};
    vx.Size = sizeof vx;
    v->GetVtx(i, &vx);
    vx.WorldPt = {2.0 * vx.ImagePt.x, 2.0 * vx.ImagePt.y};
    v->SetVtx(i, &vx);
  }
}

TEST(ClipVectorBatch, RunsMadeOnAllCoresEqualVectorsPastedOneByOne) {
  const std::vector<std::uint8_t> block = CopiedBlock(61);
  std::vector<TClipRecord> records;
  ASSERT_EQ(DecodeClipNative(block, records), TClipDecodeError::kNone);
  // Records no vector loads from, among the others: one cut short, one of
  // a kind its bytes are not.
  std::vector<TClipRecord> all(records.begin(), records.end());
  TClipRecord cut = records[5];
  cut.vectorBytes = cut.vectorBytes.first(cut.vectorBytes.size() / 2);
  all.insert(all.begin() + 9, cut);
  TClipRecord otherKind = records[7];
  otherKind.vectorKind.Kind = VelumoLib::VVK_HATCH;
  all.insert(all.begin() + 30, otherKind);

  TTarget serial, batched;
  std::vector<std::string> one, run;
  for (const TClipRecord& rec : all) {
    TPastedVector pasted;
    const unsigned rc = PasteClipVector(serial.set.get(), serial.drawing.get(), rec, Place, pasted);
    one.push_back(std::to_string(rc) + " " + Pasted(pasted));
  }
  TClipVectorBatch batch(batched.set.get(), batched.drawing.get(), Place);
  constexpr std::size_t kRun = 16;
  for (std::size_t first = 0; first < all.size(); first += kRun) {
    std::vector<const TClipRecord*> part;
    for (std::size_t i = first; i < std::min(all.size(), first + kRun); ++i)
      part.push_back(&all[i]);
    batch.Prepare(part);
    for (std::size_t i = 0; i < part.size(); ++i) {
      TPastedVector pasted;
      const unsigned rc = batch.Add(pasted);
      run.push_back(std::to_string(rc) + " " + Pasted(pasted));
    }
  }
  EXPECT_EQ(run, one);
  EXPECT_NE(one[9].substr(0, 2), "0 ") << "the record cut short is refused";
  EXPECT_EQ(Seen(batched), Seen(serial));
  EXPECT_EQ(batched.set->GetNextUniqueID(), serial.set->GetNextUniqueID());
}

TEST(ClipVectorBatch, ARunLeftUnfinishedAddsNothingMore) {
  const std::vector<std::uint8_t> block = CopiedBlock(8);
  std::vector<TClipRecord> records;
  ASSERT_EQ(DecodeClipNative(block, records), TClipDecodeError::kNone);
  TTarget t;
  std::vector<const TClipRecord*> part;
  for (const TClipRecord& rec : records) part.push_back(&rec);
  {
    TClipVectorBatch batch(t.set.get(), t.drawing.get(), {});
    batch.Prepare(part);
    TPastedVector pasted;
    ASSERT_EQ(batch.Add(pasted), 0u);
    ASSERT_EQ(batch.Add(pasted), 0u);
  }
  std::uint32_t count = 0;
  t.set->GetCount(&count);
  EXPECT_EQ(count, 3u + 2u);
  EXPECT_EQ(t.drawing->GetEntityCount(), 2u);
}

}  // namespace
}  // namespace velumo
