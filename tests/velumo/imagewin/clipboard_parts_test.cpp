// Pasted vector records: made a run at a time on all cores, they come out
// as the ones made one by one.
#include "velumo/imagewin/clipboard_parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity.h"
#include "dravio/model/entity_creator.h"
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

// CopiedBlock walks these in turn when its caller names no kinds: vector i gets entry i % 5, so
// vector 5 is a polyline and vector 7 a spline. The first test picks its spoiled records by those
// positions, so a change of order here changes what they are.
constexpr std::uint32_t kKinds[] = {VelumoLib::VVK_POLYLINE, VelumoLib::VVK_POLYGON,
                                    VelumoLib::VVK_SPLINE, VelumoLib::VVK_CIRCLE,
                                    VelumoLib::VVK_COMPLEXPLINE};

// Every kind with an entity but the image-information block.
constexpr std::uint32_t kAllKinds[] = {
    VelumoLib::VVK_POINT,        VelumoLib::VVK_LINE,   VelumoLib::VVK_POLYGON,
    VelumoLib::VVK_POLYLINE,     VelumoLib::VVK_CIRCLE, VelumoLib::VVK_ARC3P,
    VelumoLib::VVK_COMPLEXPLINE, VelumoLib::VVK_SPLINE, VelumoLib::VVK_TEXT,
    VelumoLib::VVK_HATCH,        VelumoLib::VVK_XLINE};

// The copied vectors' block, decoded: kinds in turn, on layers 0 to 2
// (the pasting set has two), each with points of its own.
std::vector<std::uint8_t> CopiedBlock(int count, std::span<const std::uint32_t> kinds = kKinds) {
  const VectorsRef source = VectorsRef::Adopt(new VelumoLib::IVelumoVectorsImp);
  TClipNativeWriter writer;
  for (int i = 0; i < count; ++i) {
    const VelumoVectorKind kind{kinds[i % kinds.size()], 0};
    IVelumoVector* raw = nullptr;
    EXPECT_EQ(source->NewVector(&kind, &raw, nullptr, nullptr), 0u);
    const VectorRef v = VectorRef::Adopt(raw);
    // Each vector gets 2 to 5 vertices with coordinates taken from i and k, so that points given
    // to the wrong vector show up. For i = 5 there are three, and k = 1 gives 5.5 and -2.
    for (int k = 0; k < 2 + i % 4; ++k) {
      const VelumoLib::VelumoVectorVertex vx{
          sizeof(VelumoLib::VelumoVectorVertex), {i + 0.5 * k, 3.0 * k - i}, {}, 0.0};
      v->AddVtx(&vx, nullptr);
    }
    // The factor spreads the colours while keeping them inside 24 bits: the largest block here,
    // 2100 vectors, ends at 2099 * 1013 = 2126287.
    v->SetColor(std::uint32_t(i * 1013));
    v->SetLayerIndex(std::uint32_t(i % 3));
    v->SetLineStyleName(i % 2 ? u"DASHED" : u"CONTINUOUS");
    if (kind.Kind == VelumoLib::VVK_TEXT) v->SetText(std::u16string(1 + i % 7, u'x').c_str());
    // A record carries the entity type and application id next to the vector, so the pair is
    // worked out from the kind before the vector is written.
    TEntityAppID pair;
    EXPECT_TRUE(EntityAppIDOfVectorKind(kind, &pair));
    EXPECT_TRUE(writer.Vector(pair.Type, pair.AppId, v.get()));
  }
  return writer.Finish();
}

// A window's set and drawing, with vectors whose codes are the ones new
// vectors try first, one differing only by case.
struct TTarget {
  // The members below are initialised before this body runs, so the set can already take a layer
  // and vectors here. Both roads start from an identical target, with three vectors and no
  // entities in it.
  TTarget() {
    const VelumoLib::VelumoLayerSettings layer = VelumoLib::IVelumoLayersImp::DefaultLayer();
    set->LayersImp()->AddLayer(&layer, nullptr);
    for (const char16_t* code : {u"V2", u"v4", u"W"}) {
      IVelumoVector* raw = nullptr;
      EXPECT_EQ(set->NewVectorEx(&kLine, &raw, VelumoLib::kNoVectorUniqueID, code, nullptr), 0u);
      // Adopting into a temporary gives the caller's reference back at once. The set keeps the
      // vector, as the last test shows by counting these three.
      VectorRef::Adopt(raw);
    }
  }
  static constexpr VelumoVectorKind kLine{VelumoLib::VVK_POLYLINE, 0};
  VectorsRef set = VectorsRef::Adopt(new VelumoLib::IVelumoVectorsImp);
  DrawingRef drawing = DrawingRef::Adopt(new Dravio::ICADDrawingImp);
};

// Everything a paste leaves, vector by vector and entity by entity.
std::string Seen(TTarget& t) {
  // The whole state becomes one string, so two targets are compared with a single equality and a
  // mismatch prints the lines that differ. Values that may differ between two equal targets, such
  // as entity ids, go in only as the outcome of a comparison.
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
    // Only whether the reference is set is printed here. Its value is checked in the entity loop,
    // against the id of the entity that names this vector.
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
    // World points are printed beside image points, so a vector that missed its call to Place, or
    // got it twice with other results, is told apart.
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
    // Word 0 of the entity's data holds the runtime id of its vector. It is printed as a number,
    // so both roads must also hand out the same runtime ids in the same order.
    void* word = nullptr;
    e->GetAppData(0, &word);
    unsigned layer = 0;
    e->GetLayerIndex(&layer);
    Pixara::GfxColor color{};
    e->GetColor(&color);
    int width = 0;
    e->GetLineWidth(&width);
    out += "E";
    for (const std::string& item :
         {std::to_string(pair.Type), std::to_string(pair.AppId),
          std::to_string(reinterpret_cast<std::uintptr_t>(word)),
          std::to_string(e->CheckSelected()), std::to_string(e->GetPtCount()),
          std::to_string(layer), std::to_string(color.Value), std::to_string(width),
          std::to_string(e->CheckFlag(0x2)), std::to_string(e->CheckModified())})
      (out += ' ') += item;
    for (unsigned k = 0; k < e->GetPtCount(); ++k) {
      Kartex::T_POINT2D p{};
      e->GetPoint(k, &p);
      for (const double c : {p.x, p.y}) (out += ' ') += std::to_string(c);
    }
    // Linked both ways, and found by its vector's runtime id.
    IVelumoVector* rawVector = nullptr;
    t.set->GetVectorByRuntimeID(reinterpret_cast<std::uintptr_t>(word), &rawVector);
    const VectorRef v = VectorRef::Adopt(rawVector);
    // Stays 0 when no vector has that runtime id, so a broken link is printed as a failed
    // comparison instead of stopping the walk.
    std::uintptr_t appRef = 0;
    if (v) v->GetAppRef(&appRef);
    Dravio::CADEntityRuntimeID_Dummy* id = nullptr;
    e->GetID(&id);
    Dravio::ICADEntity* rawFound = nullptr;
    // Asks the drawing for an entity with this type, application id and word, and expects the very
    // same object back, not merely one that looks like it.
    t.drawing->GetEntityByTypeAndAppData(pair.Type, pair.AppId, 0, word, &rawFound);
    const EntityRef found = EntityRef::Adopt(rawFound);
    (out += " linked ") += std::to_string(appRef == reinterpret_cast<std::uintptr_t>(id));
    (out += " found ") += std::to_string(found.get() == e.get());
    out += "\n";
  }
  return out;
}

// Packs an answer as runtime id, vector index, entity index and a sign for whether there is an
// entity: vector 7 at index 3 with entity 2 gives 7@3/2+. A paste without a vector shows runtime
// id 0.
std::string Pasted(const TPastedVector& p) {
  VelumoLib::VelumoVectorRuntimeID runtime = 0;
  if (p.vector) p.vector->GetRuntimeID(&runtime);
  return std::to_string(runtime) + "@" + std::to_string(p.index) + "/" +
         std::to_string(p.entityIndex) + (p.entity ? "+" : "-");
}

// Places a vector as a paste does: its world points from its image points.
void Place(IVelumoVector* v) {
  // Doubles each image point into the world point, so (5.5, -2) lands on (11, -4). The vertex is
  // read whole, changed and written back, which keeps its other fields, and nothing but the vector
  // passed in is touched.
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

// Pastes the records one by one into `serial` and by runs into `batched`,
// and gives what each paste answered, one road after the other. With
// `alongside`, each run after the first is made while the one before is
// added.
std::pair<std::vector<std::string>, std::vector<std::string>> PasteBothWays(
    const std::vector<TClipRecord>& all, TTarget& serial, TTarget& batched, std::size_t runSize,
    const std::function<void(bool preparing)>& aroundPrepare = {}, bool alongside = false) {
  std::vector<std::string> one, run;
  for (const TClipRecord& rec : all) {
    TPastedVector pasted;
    const unsigned rc = PasteClipVector(serial.set.get(), serial.drawing.get(), rec, Place, pasted);
    // The return code comes first, followed by a space, so a test can recognise success by the two
    // characters "0 " without matching a code that merely begins with 0.
    one.push_back(std::to_string(rc) + " " + Pasted(pasted));
  }
  TClipVectorBatch batch(batched.set.get(), batched.drawing.get(), Place);
  // Gives pointers into `all`, which must therefore stay unchanged until the batch is finished.
  // The last run is cut to what remains: 63 records in runs of 16 give 16, 16, 16 and 15.
  auto partFrom = [&](std::size_t first) {
    std::vector<const TClipRecord*> part;
    for (std::size_t i = first; i < std::min(all.size(), first + runSize); ++i)
      part.push_back(&all[i]);
    return part;
  };
  // The hook is told true before and false after, so a test can change behaviour just for the
  // preparing. Runs made through PrepareAlongside do not pass through here and do not call it.
  auto prepare = [&](const std::vector<const TClipRecord*>& part) {
    if (aroundPrepare) aroundPrepare(true);
    batch.Prepare(part);
    if (aroundPrepare) aroundPrepare(false);
  };
  // Add is given no record: it takes the prepared ones in their order, so the caller has to ask
  // exactly as many times as the run has records.
  auto addAll = [&](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      TPastedVector pasted;
      const unsigned rc = batch.Add(pasted);
      run.push_back(std::to_string(rc) + " " + Pasted(pasted));
    }
  };
  std::vector<const TClipRecord*> part = partFrom(0);
  prepare(part);
  for (std::size_t first = 0; first < all.size(); first += runSize) {
    // Read before `part` is replaced below, because the records still to be added belong to the
    // earlier run, whose size may differ from the next one's.
    const std::size_t count = part.size();
    if (first + runSize >= all.size()) {
      addAll(count);
      break;
    }
    // The earlier list of pointers is gone from here on although its run is not yet added. The
    // records themselves live on in `all`.
    part = partFrom(first + runSize);
    if (alongside) {
      batch.PrepareAlongside(part, [&] { addAll(count); });
    } else {
      // Without `alongside` the order is strict: the run is added to the end before the next is
      // prepared, so preparing sees a set and drawing that nobody is changing.
      addAll(count);
      prepare(part);
    }
  }
  return {one, run};
}

TEST(ClipVectorBatch, RunsMadeOnAllCoresEqualVectorsPastedOneByOne) {
  // The records refer to their vector bytes through a view, as the cut with first() below shows,
  // so the block is kept for the whole test.
  const std::vector<std::uint8_t> block = CopiedBlock(61);
  std::vector<TClipRecord> records;
  ASSERT_EQ(DecodeClipNative(block, records), TClipDecodeError::kNone);
  // Records no vector loads from, among the others: one cut short, one of
  // a kind its bytes are not.
  std::vector<TClipRecord> all(records.begin(), records.end());
  TClipRecord cut = records[5];
  cut.vectorBytes = cut.vectorBytes.first(cut.vectorBytes.size() / 2);
  // Position 9 is checked by number further down. The second insertion goes in at 30, behind it,
  // and so does not move it. Together they bring the records to 63.
  all.insert(all.begin() + 9, cut);
  TClipRecord otherKind = records[7];
  // Record 7 is a spline by its bytes, so calling it a hatch makes kind and contents disagree.
  otherKind.vectorKind.Kind = VelumoLib::VVK_HATCH;
  all.insert(all.begin() + 30, otherKind);

  for (const bool alongside : {false, true}) {
    SCOPED_TRACE(alongside ? "each run made while the one before is added" : "run by run");
    // Fresh targets for each pass, since ids and indexes continue from what a set already holds.
    TTarget serial, batched;
    const auto [one, run] = PasteBothWays(all, serial, batched, 16, {}, alongside);
    EXPECT_EQ(run, one);
    EXPECT_NE(one[9].substr(0, 2), "0 ") << "the record cut short is refused";
    EXPECT_EQ(Seen(batched), Seen(serial));
    // A refused record may not use up ids on one road and not on the other, or the next vector
    // drawn after the paste would differ.
    EXPECT_EQ(batched.set->GetNextUniqueID(), serial.set->GetNextUniqueID());
  }
}

TEST(ClipVectorBatch, EntitiesOfEveryKindMadeOnAllCoresEqualOnesMadeOneByOne) {
  // At 1024 to a run this makes runs of 1024, 1024 and 52, so two full runs are followed by a
  // short one.
  const std::vector<std::uint8_t> block = CopiedBlock(2100, kAllKinds);
  std::vector<TClipRecord> records;
  ASSERT_EQ(DecodeClipNative(block, records), TClipDecodeError::kNone);
  for (const bool alongside : {false, true}) {
    SCOPED_TRACE(alongside ? "each run made while the one before is added" : "run by run");
    TTarget serial, batched;
    // Entities go on the drawing's current layer until linked to their
    // vectors' layers.
    for (TTarget* t : {&serial, &batched}) {
      const VelumoLib::VelumoLayerSettings vectorLayer =
          VelumoLib::IVelumoLayersImp::DefaultLayer();
      t->set->LayersImp()->AddLayer(&vectorLayer, nullptr);
      t->set->LayersImp()->AddLayer(&vectorLayer, nullptr);
      const auto layers = Fondix::StdRef<Dravio::ICADLayers>::Adopt(t->drawing->GetLayers());
      Dravio::CADLayerSettings layer = *Dravio::CADGetStdLayerSettings();
      layer.Size = sizeof layer;
      ASSERT_EQ(layers->AddLayer(&layer, nullptr), 0);
      ASSERT_EQ(layers->AddLayer(&layer, nullptr), 0);
      // The current layer is one that differs from layer 0, so an entity left where it was created
      // is visible in the layer number Seen prints.
      ASSERT_EQ(layers->SetCurrentLayerIndex(1), 0);
    }
    const auto [one, run] = PasteBothWays(records, serial, batched, 1024, {}, alongside);
    EXPECT_EQ(run, one);
    for (const std::string& r : one) EXPECT_EQ(r.substr(0, 2), "0 ") << r;
    const std::string seen = Seen(batched);
    EXPECT_EQ(seen, Seen(serial));
    // Equal strings would also result if both roads failed to link in the same way, so the links
    // are checked on their own as well.
    EXPECT_EQ(seen.find("linked 0"), std::string::npos);
    EXPECT_EQ(seen.find("found 0"), std::string::npos);
  }
}

// A creator that, while a run is prepared, refuses every other entity,
// whichever thread asks.
class TRefusingCreator : public Dravio::ICADStdEntityCreatorImp {
 public:
  using ICADStdEntityCreatorImp::ICADStdEntityCreatorImp;
  int NewEntity(unsigned type, unsigned appId, Dravio::CADEntityDataHdr** out) override {
    // The counter moves only while refusing, and even counts are turned away: calls 0, 2 and 4
    // fail, 1 and 3 pass. One atomic step reads and advances it, so threads asking together get
    // different numbers.
    if (refusing.load() && calls.fetch_add(1) % 2 == 0) {
      ++refused;
      return 30;
    }
    return ICADStdEntityCreatorImp::NewEntity(type, appId, out);
  }
  std::atomic<bool> refusing{false};
  std::atomic<int> calls{0}, refused{0};
};

TEST(ClipVectorBatch, EntitiesThatCannotBeMadeApartAreMadeWhenAdded) {
  // Runs of several tiles, on all cores.
  const std::vector<std::uint8_t> block = CopiedBlock(1100, kAllKinds);
  std::vector<TClipRecord> records;
  ASSERT_EQ(DecodeClipNative(block, records), TClipDecodeError::kNone);
  TTarget serial, batched;
  // Only the batched drawing gets this creator. The serial one keeps its own and serves as the
  // undisturbed reference.
  const auto creator =
      Fondix::StdRef<TRefusingCreator>::Adopt(new TRefusingCreator(batched.drawing.get()));
  batched.drawing->SetEntityCreator(creator.get());
  const auto [one, run] = PasteBothWays(records, serial, batched, 1024,
                                        [&](bool preparing) { creator->refusing = preparing; });
  // One request for each of the 1100 records would give about 550 refusals. The bound shows that
  // making entities late was really exercised.
  EXPECT_GT(creator->refused.load(), 500);
  EXPECT_EQ(run, one);
  EXPECT_EQ(Seen(batched), Seen(serial));
}

TEST(ClipVectorBatch, ARunLeftUnfinishedAddsNothingMore) {
  const std::vector<std::uint8_t> block = CopiedBlock(8);
  std::vector<TClipRecord> records;
  ASSERT_EQ(DecodeClipNative(block, records), TClipDecodeError::kNone);
  TTarget t;
  std::vector<const TClipRecord*> part;
  for (const TClipRecord& rec : records) part.push_back(&rec);
  {
    // The inner scope destroys the batch while six of its eight prepared records are still
    // waiting, and the counts are read after that.
    TClipVectorBatch batch(t.set.get(), t.drawing.get(), {});
    batch.Prepare(part);
    TPastedVector pasted;
    ASSERT_EQ(batch.Add(pasted), 0u);
    ASSERT_EQ(batch.Add(pasted), 0u);
  }
  std::uint32_t count = 0;
  t.set->GetCount(&count);
  // Three vectors come from TTarget and two from the calls to Add. The drawing began empty, so it
  // holds just the two entities.
  EXPECT_EQ(count, 3u + 2u);
  EXPECT_EQ(t.drawing->GetEntityCount(), 2u);
}

}  // namespace
}  // namespace velumo
