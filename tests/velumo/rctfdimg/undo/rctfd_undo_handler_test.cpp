// The rectified-image undo handler on the real undo stack: a table of every
// record kind, each undone back to the records before and redone to the
// records after, byte for byte, also with the drawing rebuilt from the
// project between the edit and its undo; the mixed-selection step, empty
// steps, the redo side cleared by a new step, foreign records and records
// that cannot be stored.
#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity.h"
#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_geometry.h"
#include "platform/imarex/raster_image_imp.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/shell_fixture.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/imagewin/source_entities.h"
#include "velumo/imagewin/vector_entity.h"
#include "velumo/rctfdimg/rctfd_entities.h"
#include "velumo/rctfdimg/undo/rctfd_undo_step.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/project_fixture.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"
#include "velumolib/rectification/parallel_tiles.h"

namespace velumo {
namespace {

using Dravio::ICADEntity;
using VelumoLib::IVelumoVector;
using VelumoLib::VelumoRctfdComputedMeasure;
using VelumoLib::VelumoRctfdGCPoint;
using VelumoLib::VelumoRctfdKnownMeasure;
using VelumoLib::testing::Item;
using EntityRef = Fondix::StdRef<ICADEntity>;
using VectorRef = Fondix::StdRef<IVelumoVector>;

// Writes two lowercase digits per byte, high half first, so a byte of 0x1f becomes "1f". Records
// compared through this text differ as soon as one byte differs, whatever field it belongs to, and
// a failed comparison prints both sides readably.
std::string Hex(const void* data, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

// Seventeen significant digits are enough to tell two different finite doubles apart, so equal
// text means equal coordinates. The longest result is about 24 characters, which fits the buffer.
std::string Num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// A drawing whose entities made apart fail once armed: the n-th one made
// from then on throws, on whatever thread makes it.
class TFaultyDrawing final : public Dravio::ICADDrawingImp {
 public:
  int PrepareEntity(unsigned type, unsigned appId, Dravio::CADPreparedEntity* out) override {
    // fetch_sub returns the value before the subtraction. Armed with 30, the calls see 30, 29 and
    // so on down, and the 30th sees 1 and throws. Since the counter is atomic, one call alone gets
    // the 1, however many workers run. Started at 0 the counter goes to -1 and below and does not
    // meet 1.
    if (failAt.fetch_sub(1) == 1) throw std::runtime_error("entity refused");
    return ICADDrawingImp::PrepareEntity(type, appId, out);
  }
  std::atomic<long> failAt{0};  // 0: never
};

// The window as the handler sees it, over a real drawing.
class RctfdFakeWindow final : public IRctfdImgUndoTarget {
 public:
  RctfdFakeWindow(std::int32_t key, VelumoLib::IVelumoRectifiedImage* image,
                  VelumoLib::IVelumoVectors* vectors, VelumoLib::IVelumoLayers* layers,
                  Dravio::ICADDrawing* drawing)
      : key_(key), image_(image), vectors_(vectors), layers_(layers), drawing_(drawing) {}
  std::int32_t DocKey() const override { return key_; }
  VelumoLib::IVelumoRectifiedImage* RectifiedImage() const override { return image_; }
  VelumoLib::IVelumoVectors* Vectors() const override { return vectors_; }
  VelumoLib::IVelumoLayers* Layers() const override { return layers_; }
  Dravio::ICADDrawing* Drawing() const override { return drawing_; }
  // The mode indexes displays directly, so it must be 0 to 2. Only mode 0 counts down failShowing:
  // with 25 the 25th such call throws, and the counter then rests at 0, so the calls that follow,
  // those of a rollback included, go through.
  void UpdateEntityDisplay(ICADEntity*, std::uint32_t mode) override {
    ++displays[mode];
    if (mode == 0 && failShowing > 0 && --failShowing == 0) throw std::bad_alloc();
  }
  void RefreshAfterReplay() override { ++refreshes; }
  // Throws away the entities and makes new ones from the project. Entity pointers and drawing
  // indexes taken before this call no longer hold; what survives is the link through the record's
  // ID or the vector's run-time id.
  void ReloadFromModel() override {
    ++reloads;
    drawing_->Clear();
    LoadRectifiedDrawingEntities(drawing_, image_);
  }
  Imarex::IRasterImage* Raster() const override { return raster.get(); }
  // Takes over the reference it is handed and lets go of the image held before. The new image is
  // in place before PixelsShown can throw, so a failure here leaves the swap done, and the handler
  // has to put the old pixels back itself.
  void ReplaceRaster(Imarex::IRasterImage* image) override {
    raster = Fondix::StdRef<Imarex::IRasterImage>::Adopt(image);
    PixelsShown();
  }
  void RasterPixelsChanged() override { PixelsShown(); }

  Fondix::StdRef<Imarex::IRasterImage> raster;
  // The n-th showing of new pixels from now on throws, after they are in
  // the raster; 0: none.
  int failPixels = 0;
  int displays[3] = {};
  int refreshes = 0;
  int reloads = 0;
  // The n-th entity shown from now on throws; 0: none.
  int failShowing = 0;

 private:
  // With failPixels at 1 the next showing throws and the counter falls to 0. A handler that shows
  // the restored pixels after the failure is therefore not hit a second time.
  void PixelsShown() {
    if (failPixels > 0 && --failPixels == 0) throw std::bad_alloc();
  }

  std::int32_t key_;
  // Borrowed, like the pointers below it. The fixture holds the references, and its TearDown takes
  // the window away from the handler before those references are dropped.
  VelumoLib::IVelumoRectifiedImage* image_;
  VelumoLib::IVelumoVectors* vectors_;
  VelumoLib::IVelumoLayers* layers_;
  Dravio::ICADDrawing* drawing_;
};

// A project with one source image and one rectified image of it, a drawing loaded from that image,
// and the handler bound to a window over both. Edits made here change the project, then the
// drawing, then store the record, as the handler itself takes no part in the first edit. The
// members are public because the lambdas of the edit table get the fixture as an argument.
class RctfdUndoTest : public testing::ShellTest {
 public:
  void SetUp() override {
    ShellTest::SetUp();
    project = VelumoLib::testing::MakeProject();
    drawing = Fondix::StdRef<TFaultyDrawing>::Adopt(new TFaultyDrawing);
    // The root builds the handler through this factory, so it has to exist before RctfdImgUndo can
    // return one and before Bind can give the handler its window.
    CreateUndoRoot({nullptr, MakeRctfdImgUndoHandler});
    handler = RctfdImgUndo();
    ASSERT_NE(handler, nullptr);
    const RXL_IMGINFO info = VelumoLib::testing::ImgInfo(u"photo.jpg", 400, 300);
    std::uint32_t src = 0, cmp = 0;
    ASSERT_EQ(project->AddSourceImage(&info, &src), 0u);
    srcImage = VelumoLib::testing::Src(project.get(), src);
    ASSERT_EQ(srcImage->AddComputedImage(VelumoLib::kCompKindRect, &info, &cmp), 0u);
    image = VelumoLib::testing::Rect(srcImage.get(), cmp);
    ASSERT_TRUE(image);
    VelumoLib::IVelumoVectors* v = nullptr;
    // The list comes back through the out-parameter with a reference of its own, which Adopt takes
    // over. The layers are then asked of the vectors, not of the image, so the order of the two
    // blocks matters.
    ASSERT_EQ(image->GetVectors(&v), 0u);
    vectors = Fondix::StdRef<VelumoLib::IVelumoVectors>::Adopt(v);
    VelumoLib::IVelumoLayers* l = nullptr;
    ASSERT_EQ(vectors->GetLayers(&l), 0u);
    layers = Fondix::StdRef<VelumoLib::IVelumoLayers>::Adopt(l);
    LoadRectifiedDrawingEntities(drawing.get(), image.get());
    // The undo history is kept per document key, and the key is derived from the identifier of the
    // computed image. The steps, their counts and the window all have to use this same value.
    key = RctfdDocKey(cmp);
    Bind(key);
  }
  void TearDown() override {
    // The handler is a bare pointer got from the root, so the target is cleared while the roots
    // still exist. A new test then starts with a root and a history of its own.
    handler->SetTarget(nullptr);
    ReleaseUndoRoots();
  }

  // Puts a fresh window, with its counters at zero and no raster, in place of the one before. The
  // key may differ from that of the fixture, which is how a test makes the handler look at another
  // document.
  RctfdFakeWindow& Bind(std::int32_t k) {
    auto w = std::make_unique<RctfdFakeWindow>(k, image.get(), vectors.get(), layers.get(),
                                               drawing.get());
    // Taken before the move, which leaves w empty. The pointer is good as long as the handler
    // keeps this target, so the next Bind makes older copies of it unusable.
    window = w.get();
    handler->SetTarget(std::move(w));
    return *window;
  }

  // The index is the entity's present place in the drawing and shifts when an entity before it is
  // deleted or moved. Callers therefore ask for it right where they store or use it. If the entity
  // is not found the test fails but runs on with 0.
  std::uint32_t EntityIndexOf(ICADEntity* e) {
    unsigned index = 0;
    EXPECT_EQ(drawing->GetEntityIndex(e, &index), 0);
    return index;
  }

  // ---- edits as the commits make them ----

  VelumoRctfdGCPoint AddGCPoint(const char16_t* code, double u, bool placed) {
    // The argument u sets the image position and the world X together: 20 gives an image point of
    // (20, 50) and X 40. Points made with different values can so be told apart in both.
    auto p = Item<VelumoRctfdGCPoint>(code);
    p.ImagePt = {u, 50};
    p.X = u * 2;
    p.Y = 3;
    p.Z = 7;
    p.Flags = placed ? 0 : kRctfdGCPointNotPlaced;
    std::uint32_t index = 0;
    EXPECT_EQ(image->AddGCPoint(&p, &index), 0u);
    // Stays at this value for a pending point, which has a record in the project but no entity.
    // The record stored below then tells the handler that there is nothing to remove from the
    // drawing or bring back to it.
    std::uint32_t at = kRctfdNoEntity;
    ICADEntity* e = nullptr;
    if (placed && NewRctfdGCPointEntity(drawing.get(), p, &e) == 0) {
      at = EntityIndexOf(e);
      // Gives back the reference that came with the out-parameter. The entity itself stays, as the
      // drawing holds it too.
      e->Release();
    }
    // Stored last, because both the index in the project and the place in the drawing are known
    // only after the additions. Without a BeginUndo around it, the single record forms a step of
    // its own.
    EXPECT_EQ(handler->StoreGCPAdded(index, &p, at), 0);
    return p;
  }
  // One body for both kinds of measure; the record type picks the list in the project, the entity
  // and the store call at compile time. An x of 5 gives end points (5, 10) and (45, 30).
  template <class Rec>
  Rec AddMeasure(const char16_t* code, double x) {
    constexpr bool computed = std::is_same_v<Rec, VelumoRctfdComputedMeasure>;
    auto m = Item<Rec>(code);
    m.P1 = {x, 10};
    m.P2 = {x + 40, 30};
    m.Length = 2.5;
    std::uint32_t index = 0;
    if constexpr (computed)
      EXPECT_EQ(image->AddComputedMeasure(&m, &index), 0u);
    else
      EXPECT_EQ(image->AddKnownMeasure(&m, &index), 0u);
    ICADEntity* e = nullptr;
    EXPECT_EQ(NewMeasureEntity(drawing.get(), m, computed, &e), 0u);
    const EntityRef entity = EntityRef::Adopt(e);
    if constexpr (computed)
      EXPECT_EQ(handler->StoreCMeasureAdded(index, &m, EntityIndexOf(e)), 0);
    else
      EXPECT_EQ(handler->StoreKMeasureAdded(index, &m, EntityIndexOf(e)), 0);
    return m;
  }
  // A new vector with its entity; its unique id.
  VelumoLib::VelumoVectorUniqueID AddVector(std::uint32_t kind, int vertices,
                                            const char16_t* text = nullptr) {
    VelumoLib::VelumoVectorKind k{kind, 0};
    IVelumoVector* raw = nullptr;
    VelumoLib::VelumoVectorUniqueID id = 0;
    VelumoLib::VelumoVectorRuntimeID runtime = 0;
    // Two identifiers come back. The unique id stays with the vector through undo and redo and is
    // what the tests hold on to; the run-time id links the entity to the vector and is given anew
    // when a replay makes the vector again.
    EXPECT_EQ(vectors->NewVector(&k, &raw, &id, &runtime), 0u);
    const VectorRef v = VectorRef::Adopt(raw);
    for (int i = 0; i < vertices; ++i) {
      VelumoLib::VelumoVectorVertex vtx{};
      vtx.Size = sizeof vtx;
      // The vertices lie on a curve: (3, 1), (13, 6), (23, 21), (33, 46) and so on. No two are
      // alike and no three lie on one line, so a vertex lost, doubled or put in the wrong order
      // shows. The world points are the image points divided by 100.
      vtx.ImagePt = {10.0 * i + 3, 5.0 * i * i + 1};
      vtx.WorldPt = {vtx.ImagePt.x * 0.01, vtx.ImagePt.y * 0.01};
      v->AddVtx(&vtx, nullptr);
    }
    // The three bytes of the colour differ from each other, so a replay that mixed them up would
    // show in the text of the drawing as well as in the saved bytes.
    v->SetColor(0x123456);
    v->SetElevation(2.25);
    if (text) v->SetText(text);
    std::uint32_t index = 0;
    EXPECT_EQ(vectors->IndexByRuntimeID(runtime, &index), 0u);
    ICADEntity* e = nullptr;
    // Made only now, when vertices, colour, elevation and text are set, since the entity is built
    // from the vector as it stands. The record below is stored after it for the same reason: a
    // redo must bring back the finished vector.
    EXPECT_EQ(CreateCADEntityFromVector(drawing.get(), v.get(), &e), 0u);
    const EntityRef entity = EntityRef::Adopt(e);
    EXPECT_EQ(handler->StoreVectorAdded(index, v.get(), EntityIndexOf(e)), 0);
    return id;
  }
  // Looks up by unique id, so it finds the vector also after an undo has made it anew. The caller
  // gets a reference that keeps the object alive when the project deletes it.
  VectorRef Vector(VelumoLib::VelumoVectorUniqueID id) {
    IVelumoVector* raw = nullptr;
    EXPECT_EQ(vectors->GetVectorByUniqueID(id, &raw), 0u);
    return VectorRef::Adopt(raw);
  }
  // The vector's present kind gives the entity type and application id to look for, and the
  // run-time id picks the one entity among those. Callers fetch the entity before they change the
  // vector's kind, since the search goes by the kind the vector has now.
  EntityRef EntityOfVector(IVelumoVector* v) {
    VelumoLib::VelumoVectorKind kind{};
    v->GetKind(&kind);
    VelumoLib::VelumoVectorRuntimeID runtime = 0;
    v->GetRuntimeID(&runtime);
    TEntityAppID pair;
    EXPECT_TRUE(EntityAppIDOfVectorKind(kind, &pair));
    ICADEntity* e = nullptr;
    // Slot 0 of the entity's application data holds the run-time id as a pointer-sized word, so
    // the id is cast to a pointer for the comparison. Nothing is read through it.
    drawing->GetEntityByTypeAndAppData(pair.Type, pair.AppId, 0,
                                       reinterpret_cast<void*>(std::uintptr_t(runtime)), &e);
    return EntityRef::Adopt(e);
  }
  // Points and measures are linked by the ID inside their record, unlike vectors. That ID is part
  // of the replayed bytes, so the search works after an undo and after a rebuilt drawing too.
  template <class Rec>
  EntityRef EntityOf(const Rec& rec, const TEntityAppID& pair) {
    return EntityRef::Adopt(FindObjectEntity(drawing.get(), pair, rec.ID));
  }

  // ---- the project's records, byte for byte, and the drawing ----

  std::string ModelBytes() {
    // Goes through the lists in a fixed sequence and in index order, so a record that comes back
    // at the wrong place changes the text just as a wrong byte does. Each read starts from a
    // cleared record, so fields a getter leaves alone compare equal.
    std::ostringstream s;
    std::uint32_t n = 0;
    image->GetGCPointCount(&n);
    for (std::uint32_t i = 0; i < n; ++i) {
      VelumoRctfdGCPoint r{};
      r.Size = sizeof r;
      image->GetGCPoint(i, &r);
      s << "gcp " << Hex(&r, sizeof r) << '\n';
    }
    image->GetKnownMeasureCount(&n);
    for (std::uint32_t i = 0; i < n; ++i) {
      VelumoRctfdKnownMeasure r{};
      r.Size = sizeof r;
      image->GetKnownMeasure(i, &r);
      s << "known " << Hex(&r, sizeof r) << '\n';
    }
    image->GetComputedMeasureCount(&n);
    for (std::uint32_t i = 0; i < n; ++i) {
      VelumoRctfdComputedMeasure r{};
      r.Size = sizeof r;
      image->GetComputedMeasure(i, &r);
      s << "computed " << Hex(&r, sizeof r) << '\n';
    }
    layers->GetCount(&n);
    for (std::uint32_t i = 0; i < n; ++i) {
      VelumoLib::VelumoLayerSettings r{};
      r.Size = sizeof r;
      layers->GetLayer(i, &r);
      s << "layer " << Hex(&r, sizeof r) << '\n';
    }
    vectors->GetCount(&n);
    for (std::uint32_t i = 0; i < n; ++i) {
      IVelumoVector* raw = nullptr;
      vectors->GetVectorByIndex(i, &raw);
      const VectorRef v = VectorRef::Adopt(raw);
      // A vector is an object and not a flat record, so the bytes compared are those of its saved
      // state, the same block that a vector's undo record carries.
      const TRctfdVectorState state = TRctfdVectorState::Of(v.get());
      s << "vector " << Hex(state.bytes.data(), state.bytes.size()) << '\n';
    }
    return s.str();
  }

  // Entities in drawing order; objects with their identifier (vectors are
  // linked by run-time id, which a re-created vector gets anew).
  std::string DrawingText() {
    // The order of the lines is the drawing order, so an entity brought back at another index
    // counts as a difference even if all its own values are right.
    std::ostringstream s;
    for (unsigned i = 0; i < drawing->GetEntityCount(); ++i) {
      ICADEntity* raw = nullptr;
      drawing->GetEntityAt(i, &raw);
      const EntityRef e = EntityRef::Adopt(raw);
      unsigned short type = 0;
      unsigned app = 0, layer = 0;
      void* word = nullptr;
      Pixara::GfxColor color{};
      e->GetIntfID(&type);
      e->GetAppID(&app);
      e->GetColor(&color);
      e->GetLayerIndex(&layer);
      s << type << ' ' << app << ' ' << color.Value << " layer " << layer;
      const TEntityAppID pair{type, app};
      if (pair == kRctfdGCPointEntity || pair == kKnownMeasureEntity ||
          pair == kComputedMeasureEntity) {
        // For these three kinds slot 0 holds the ID of the record in the project. Printing it
        // catches an entity that looks right but is tied to another record.
        e->GetAppData(0, &word);
        s << " id " << reinterpret_cast<std::uintptr_t>(word);
      }
      for (unsigned k = 0; k < e->GetPtCount(); ++k) {
        Kartex::T_POINT2D p{};
        e->GetPoint(k, &p);
        s << ' ' << Num(p.x) << ',' << Num(p.y);
      }
      s << '\n';
    }
    return s.str();
  }
  // The separator lets tests cut off the project's part: the lines above it are a word and hex
  // digits, so the first "--" followed by a line end is this one.
  std::string State() { return ModelBytes() + "--\n" + DrawingText(); }

  // Takes only 0 as success. Tests that need the exact failure code call the stack directly, and
  // those that look at refreshes or reloads call UndoNotify afterwards.
  bool Undo() { return AppUndoStack->Undo(key) == 0; }
  bool Redo() { return AppUndoStack->Redo(key) == 0; }

  // Members are destroyed in reverse order, so the project goes last, after the drawing, the lists
  // and the images taken from it.
  VelumoLib::testing::ProjectRef project;
  VelumoLib::testing::SrcRef srcImage;
  VelumoLib::testing::RectRef image;
  Fondix::StdRef<VelumoLib::IVelumoVectors> vectors;
  Fondix::StdRef<VelumoLib::IVelumoLayers> layers;
  Fondix::StdRef<TFaultyDrawing> drawing;
  IRctfdImg_UndoRedo_Handler* handler = nullptr;
  // Owned by the handler, which got it through SetTarget.
  RctfdFakeWindow* window = nullptr;
  std::int32_t key = 0;
};

// ---- the round-trip table ------------------------------------------------------

struct TEdit {
  // Becomes the name of the test once everything but letters and digits is turned into
  // underscores, so two rows must still differ after that.
  const char* name;
  // Objects present before the edit.
  std::function<void(RctfdUndoTest&)> setUp;
  // One undo step.
  std::function<void(RctfdUndoTest&)> edit;
};

// A new row must change something that State shows and must leave exactly one step on the stack,
// as the table test asserts both. Every object added in a row's setUp makes a step of its own,
// which the test counts beforehand. A failed ASSERT inside a lambda leaves only that lambda; the
// test body goes on.
const TEdit kEdits[] = {
    {"gcp added", [](RctfdUndoTest&) {}, [](RctfdUndoTest& t) { t.AddGCPoint(u"P1", 20, true); }},
    {"pending gcp added", [](RctfdUndoTest&) {},
     [](RctfdUndoTest& t) { t.AddGCPoint(u"P9", 20, false); }},
    {"gcp deleted",
     [](RctfdUndoTest& t) {
       // Two points, of which the edit deletes the first. The undo has to put it back at index 0,
       // ahead of P2, in the project and in the drawing; appending it would fail.
       t.AddGCPoint(u"P1", 20, true);
       t.AddGCPoint(u"P2", 60, true);
     },
     [](RctfdUndoTest& t) {
       auto p = Item<VelumoRctfdGCPoint>();
       t.image->GetGCPoint(0, &p);
       TRctfdUndoStep step(t.handler);
       const EntityRef e = t.EntityOf(p, kRctfdGCPointEntity);
       // Called before either deletion. It is given only the entity, so the record in the project
       // has to be found through it while both are still there.
       ASSERT_TRUE(step.Deleting(e.get()));
       t.drawing->DeleteThisEntity(e.get());
       t.image->DeleteGCPoint(0);
     }},
    {"gcp moved", [](RctfdUndoTest& t) { t.AddGCPoint(u"P1", 20, true); },
     [](RctfdUndoTest& t) {
       auto p = Item<VelumoRctfdGCPoint>();
       t.image->GetGCPoint(0, &p);
       const EntityRef e = t.EntityOf(p, kRctfdGCPointEntity);
       TRctfdUndoStep step(t.handler);
       // Keep takes the state before the change. The state after it is not handed over by anyone,
       // so it is read when the step ends: every change must be done before step goes out of
       // scope.
       ASSERT_TRUE(step.Keep(e.get()));
       p.ImagePt = {77, 88};
       t.image->SetGCPoint(0, &p);
       e->SetPoint(0, &p.ImagePt);
     }},
    {"pending gcp placed", [](RctfdUndoTest& t) { t.AddGCPoint(u"P5", 0, false); },
     [](RctfdUndoTest& t) {
       // The control-point tool taking over a pending point.
       auto old = Item<VelumoRctfdGCPoint>();
       t.image->GetGCPoint(0, &old);
       auto placed = old;
       placed.Flags = (placed.Flags & ~kRctfdGCPointNotPlaced) | 8;
       placed.ImagePt = {120, 130};
       t.image->SetGCPoint(0, &placed);
       ICADEntity* e = nullptr;
       ASSERT_EQ(NewRctfdGCPointEntity(t.drawing.get(), placed, &e), 0u);
       const EntityRef entity = EntityRef::Adopt(e);
       // Two records in one step, both for index 0. The undo has to replay the last one first,
       // taking off the placed point and then bringing back the pending one; in the other order
       // index 0 would stand for the wrong point.
       t.handler->BeginUndo();
       t.handler->StoreGCPDeleted(0, &old, kRctfdNoEntity);
       t.handler->StoreGCPAdded(0, &placed, t.EntityIndexOf(e));
       t.handler->EndUndo();
     }},
    {"known measure added", [](RctfdUndoTest&) {},
     [](RctfdUndoTest& t) { t.AddMeasure<VelumoRctfdKnownMeasure>(u"K1", 5); }},
    {"known measure changed",
     [](RctfdUndoTest& t) { t.AddMeasure<VelumoRctfdKnownMeasure>(u"K1", 5); },
     [](RctfdUndoTest& t) {
       auto m = Item<VelumoRctfdKnownMeasure>();
       t.image->GetKnownMeasure(0, &m);
       const EntityRef e = t.EntityOf(m, kKnownMeasureEntity);
       TRctfdUndoStep step(t.handler);
       step.Keep(e.get());
       m.P2 = {300, 200};
       // The length has no trace in the drawing's text, so only the comparison of the project's
       // bytes can notice if it is not given back.
       m.Length = 9.75;
       t.image->SetKnownMeasure(0, &m);
       e->SetPoint(1, &m.P2);
     }},
    {"computed measure added", [](RctfdUndoTest&) {},
     [](RctfdUndoTest& t) { t.AddMeasure<VelumoRctfdComputedMeasure>(u"C1", 5); }},
    {"computed measure deleted",
     [](RctfdUndoTest& t) {
       t.AddMeasure<VelumoRctfdComputedMeasure>(u"C1", 5);
       t.AddMeasure<VelumoRctfdComputedMeasure>(u"C2", 50);
     },
     [](RctfdUndoTest& t) {
       auto m = Item<VelumoRctfdComputedMeasure>();
       t.image->GetComputedMeasure(0, &m);
       const EntityRef e = t.EntityOf(m, kComputedMeasureEntity);
       TRctfdUndoStep step(t.handler);
       step.Deleting(e.get());
       t.drawing->DeleteThisEntity(e.get());
       t.image->DeleteComputedMeasure(0);
     }},
    {"text vector added", [](RctfdUndoTest&) {},
     [](RctfdUndoTest& t) { t.AddVector(VelumoLib::VVK_TEXT, 2, u"Facciata nord"); }},
    {"polyline vector added", [](RctfdUndoTest&) {},
     [](RctfdUndoTest& t) { t.AddVector(VelumoLib::VVK_POLYLINE, 5); }},
    {"vector deleted in the middle",
     [](RctfdUndoTest& t) {
       // Three vectors of different kinds, with the middle one deleted. Undo must put it back
       // between the line and the circle, which neither inserting at the front nor appending would
       // do.
       t.AddVector(VelumoLib::VVK_LINE, 2);
       t.AddVector(VelumoLib::VVK_TEXT, 2, u"porta");
       t.AddVector(VelumoLib::VVK_CIRCLE, 2);
     },
     [](RctfdUndoTest& t) {
       VelumoLib::VelumoVectorUniqueID id = 0;
       t.vectors->UniqueIDByIndex(1, &id);
       // The two references keep the vector and its entity alive through the deletions below,
       // until the lambda ends.
       const VectorRef v = t.Vector(id);
       const EntityRef e = t.EntityOfVector(v.get());
       TRctfdUndoStep step(t.handler);
       ASSERT_TRUE(step.Deleting(e.get()));
       t.drawing->DeleteThisEntity(e.get());
       t.vectors->DeleteVectorByUniqueID(id);
     }},
    {"vector reshaped and recoloured",
     [](RctfdUndoTest& t) { t.AddVector(VelumoLib::VVK_POLYLINE, 4); },
     [](RctfdUndoTest& t) {
       VelumoLib::VelumoVectorUniqueID id = 0;
       t.vectors->UniqueIDByIndex(0, &id);
       const VectorRef v = t.Vector(id);
       const EntityRef e = t.EntityOfVector(v.get());
       TRctfdUndoStep step(t.handler);
       step.Keep(e.get());
       const Kartex::T_POINT2D to{250, 260};
       v->ApplyVertexChange(2, &to);
       v->SetColor(0xABCDEF);
       v->SetFlag(4, 1);
       // Brings the entity in line with the vector without replacing it, so the one given to Keep
       // is still in the drawing when the step ends.
       ASSERT_EQ(UpdateCADEntityFromVector(t.drawing.get(), v.get(), e.get()), 0u);
     }},
    {"vector given a Z and an elevation",
     [](RctfdUndoTest& t) { t.AddVector(VelumoLib::VVK_LINE, 2); },
     [](RctfdUndoTest& t) {
       VelumoLib::VelumoVectorUniqueID id = 0;
       t.vectors->UniqueIDByIndex(0, &id);
       const VectorRef v = t.Vector(id);
       const EntityRef e = t.EntityOfVector(v.get());
       TRctfdUndoStep step(t.handler);
       step.Keep(e.get());
       // The vertices keep no Z of their own: the saved record leaves it out.
       ASSERT_NE(v->CheckFlag(VelumoLib::VVF_OWNZ), 0u);
       v->SetZ(7.5);
       v->SetElevation(3);
       UpdateCADEntityFromVector(t.drawing.get(), v.get(), e.get());
     }},
    {"polyline closed into a polygon",
     [](RctfdUndoTest& t) { t.AddVector(VelumoLib::VVK_POLYLINE, 4); },
     [](RctfdUndoTest& t) {
       VelumoLib::VelumoVectorUniqueID id = 0;
       t.vectors->UniqueIDByIndex(0, &id);
       const VectorRef v = t.Vector(id);
       EntityRef e = t.EntityOfVector(v.get());
       TRctfdUndoStep step(t.handler);
       step.Keep(e.get());
       // Read before the deletion, as the old entity has no index afterwards. The polygon's new
       // entity is moved to this place, which keeps the drawing order. The entity given to Keep is
       // thus gone when the step ends, and the undo still has to bring back a polyline here.
       unsigned place = t.EntityIndexOf(e.get());
       const VelumoLib::VelumoVectorKind polygon{VelumoLib::VVK_POLYGON, 0};
       v->SetKind(&polygon);
       t.drawing->DeleteThisEntity(e.get());
       ICADEntity* made = nullptr;
       ASSERT_EQ(CreateCADEntityFromVector(t.drawing.get(), v.get(), &made), 0u);
       const EntityRef fresh = EntityRef::Adopt(made);
       t.drawing->MoveEntityToIndex(t.EntityIndexOf(made), place);
     }},
    {"layer added", [](RctfdUndoTest& t) { t.AddVector(VelumoLib::VVK_LINE, 2); },
     [](RctfdUndoTest& t) {
       auto l = VelumoLib::VelumoLayerSettings{};
       l.Size = sizeof l;
       // Nine characters are the eight letters and the closing zero.
       std::char_traits<char16_t>::copy(l.Name, u"Intonaco", 9);
       std::uint32_t at = 0;
       ASSERT_EQ(t.layers->AddLayer(&l, &at), 0u);
       // Layers have no entity, so the record is stored directly, without a TRctfdUndoStep, and
       // makes one step by itself.
       t.handler->StoreLayerAdded(at, &l);
     }},
    {"layer renamed", [](RctfdUndoTest&) {},
     [](RctfdUndoTest& t) {
       auto before = VelumoLib::VelumoLayerSettings{};
       before.Size = sizeof before;
       ASSERT_EQ(t.layers->GetLayer(0, &before), 0u);
       auto after = before;
       std::char_traits<char16_t>::copy(after.Name, u"Mattoni", 8);
       after.Color = 0x00FF00;
       ASSERT_EQ(t.layers->SetLayer(0, &after), 0u);
       // Unlike the step object, this call is handed both states, so the old settings have to be
       // read before SetLayer overwrites them.
       t.handler->StoreLayerModified(0, &before, &after);
     }},
    {"mixed selection moved in one step",
     [](RctfdUndoTest& t) {
       t.AddGCPoint(u"P1", 20, true);
       t.AddMeasure<VelumoRctfdKnownMeasure>(u"K1", 5);
       t.AddVector(VelumoLib::VVK_LINE, 2);
     },
     [](RctfdUndoTest& t) {
       TRctfdUndoStep step(t.handler);
       // Walking by index works because the changes in the loop are made in place: no entity is
       // added, removed or moved.
       for (unsigned i = 0; i < t.drawing->GetEntityCount(); ++i) {
         ICADEntity* raw = nullptr;
         t.drawing->GetEntityAt(i, &raw);
         const EntityRef e = EntityRef::Adopt(raw);
         ASSERT_TRUE(step.Keep(e.get()));
         const TRctfdObjectRef ref = RctfdObjectOf(e.get());
         if (ref.kind == TRctfdObjectKind::kGCPoint) {
           auto p = Item<VelumoRctfdGCPoint>();
           // The setUp made one object of each kind, so index 0 is the right record for the point
           // and for the measure.
           t.image->GetGCPoint(0, &p);
           p.ImagePt.x += 10;
           t.image->SetGCPoint(0, &p);
           e->SetPoint(0, &p.ImagePt);
         } else if (ref.kind == TRctfdObjectKind::kKnownMeasure) {
           auto m = Item<VelumoRctfdKnownMeasure>();
           t.image->GetKnownMeasure(0, &m);
           m.P1.x += 10;
           m.P2.x += 10;
           t.image->SetKnownMeasure(0, &m);
           e->SetPoint(0, &m.P1);
           e->SetPoint(1, &m.P2);
         } else {
           IVelumoVector* rv = nullptr;
           // What is left is a vector, and for a vector the reference carries the run-time id, not
           // the unique one.
           ASSERT_EQ(t.vectors->GetVectorByRuntimeID(ref.id, &rv), 0u);
           const VectorRef v = VectorRef::Adopt(rv);
           VelumoLib::VelumoVectorGFx fx{};
           fx.Size = sizeof fx;
           fx.Operation = 0;
           fx.Flags = 3;
           // Ten pixels in the image and 0.1 in the world agree with the factor of 100 between the
           // two in AddVector.
           fx.Move.ImageDelta = {10, 0};
           fx.Move.WorldDelta = {0.1, 0};
           ASSERT_EQ(v->ApplyGeometricFx(&fx), 0u);
           UpdateCADEntityFromVector(t.drawing.get(), v.get(), e.get());
         }
       }
       // Finish ends the step early and returns the number of records stored, here one per object.
       // The destructor that runs afterwards must not add a second step, which the test's step
       // count checks.
       EXPECT_EQ(step.Finish(), 3u);
     }},
};

class RctfdUndoTableTest : public RctfdUndoTest, public ::testing::WithParamInterface<TEdit> {};

TEST_P(RctfdUndoTableTest, UndoGivesBackTheRecordsBeforeAndRedoTheRecordsAfter) {
  const TEdit& edit = GetParam();
  edit.setUp(*this);
  const std::string before = State();
  const unsigned steps = AppUndoStack->StepCount(key, false);
  edit.edit(*this);
  const std::string after = State();
  // An edit that changes nothing visible would make the round trip below pass without proving
  // anything.
  ASSERT_NE(before, after);
  ASSERT_EQ(AppUndoStack->StepCount(key, false), steps + 1) << "one step per edit";
  // The second round works on objects that the first one made anew, with new entities and new
  // run-time ids. It fails if a record leans on something that only the original objects had.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(Undo());
    handler->UndoNotify(0, 1);
    EXPECT_EQ(State(), before) << "undo, round " << round;
    ASSERT_TRUE(Redo());
    handler->UndoNotify(1, 1);
    EXPECT_EQ(State(), after) << "redo, round " << round;
  }
}

TEST_P(RctfdUndoTableTest, ADrawingRebuiltBetweenTheEditAndItsUndoChangesNothing) {
  const TEdit& edit = GetParam();
  edit.setUp(*this);
  const std::string before = State();
  edit.edit(*this);
  const std::string after = State();
  // The window reloads its drawing from the project: every entity is new.
  window->ReloadFromModel();
  ASSERT_TRUE(Undo());
  handler->UndoNotify(0, 1);
  // Only the project's part is compared at this point. The whole state is compared after the
  // drawing has been built from the project once more.
  EXPECT_EQ(ModelBytes(), before.substr(0, before.find("--\n")));
  window->ReloadFromModel();
  EXPECT_EQ(State(), before);
  ASSERT_TRUE(Redo());
  handler->UndoNotify(1, 1);
  EXPECT_EQ(ModelBytes(), after.substr(0, after.find("--\n")));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, RctfdUndoTableTest, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<TEdit>& info) {
                           std::string name;
                           // Test names may hold letters, digits and underscores, so "gcp added"
                           // becomes gcp_added. The cast matters because isalnum is undefined for
                           // negative values, which a plain char can have.
                           for (const char* c = info.param.name; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

// ---- steps ----------------------------------------------------------------------

TEST_F(RctfdUndoTest, AStepThatChangedNothingLeavesNoTrace) {
  AddGCPoint(u"P1", 20, true);
  const unsigned steps = AppUndoStack->StepCount(key, false);
  {
    TRctfdUndoStep step(handler);
    ICADEntity* raw = nullptr;
    drawing->GetEntityAt(0, &raw);
    const EntityRef e = EntityRef::Adopt(raw);
    // Keep succeeds, so a state was taken. No Finish follows: the destructor at the end of the
    // block ends the step, finds the object as it was and stores nothing.
    EXPECT_TRUE(step.Keep(e.get()));
    // Kept but never changed.
  }
  EXPECT_EQ(AppUndoStack->StepCount(key, false), steps);
  // The next Undo takes back the point, the step before.
  ASSERT_TRUE(Undo());
  // Starts at a number that cannot be right, so a count call that wrote nothing would fail the
  // check below instead of passing it.
  std::uint32_t n = 9;
  image->GetGCPointCount(&n);
  EXPECT_EQ(n, 0u);
}

TEST_F(RctfdUndoTest, ANewStepClearsTheRedoSide) {
  AddGCPoint(u"P1", 20, true);
  ASSERT_TRUE(Undo());
  ASSERT_NE(AppUndoStack->CanRedo(key), 0);
  // A step stored after an undo starts a new line of history. The undone point must not be redone
  // on top of it, as its indexes belong to the project before this edit.
  AddMeasure<VelumoRctfdKnownMeasure>(u"K1", 5);
  EXPECT_EQ(AppUndoStack->CanRedo(key), 0);
}

TEST_F(RctfdUndoTest, AnObjectKeptAndThenDeletedComesBackAsItWasBeforeTheStep) {
  AddVector(VelumoLib::VVK_LINE, 2);
  const std::string before = State();
  VelumoLib::VelumoVectorUniqueID id = 0;
  vectors->UniqueIDByIndex(0, &id);
  {
    const VectorRef v = Vector(id);
    const EntityRef e = EntityOfVector(v.get());
    TRctfdUndoStep step(handler);
    step.Keep(e.get());
    v->SetColor(0x0000FF);
    step.Deleting(e.get());
    drawing->DeleteThisEntity(e.get());
    vectors->DeleteVectorByUniqueID(id);
    // Two records for one object: the change of colour and the deletion. The undo first brings
    // back the vector with colour 0x0000FF and then gives it 0x123456 again, the colour from
    // AddVector.
    EXPECT_EQ(step.Finish(), 2u);
  }
  ASSERT_TRUE(Undo());
  EXPECT_EQ(State(), before);
}

TEST_F(RctfdUndoTest, OneRefreshPerStepAndAReloadWhenARecordDoesNotFit) {
  AddGCPoint(u"P1", 20, true);
  AddVector(VelumoLib::VVK_LINE, 2);
  ASSERT_TRUE(Undo());
  handler->UndoNotify(0, 1);
  EXPECT_EQ(window->refreshes, 1);
  EXPECT_EQ(window->reloads, 0);
  // The point is gone from the project behind the handler's back: the
  // record no longer fits, and the drawing is rebuilt from the project.
  image->DeleteGCPoint(0);
  ASSERT_TRUE(Undo());
  handler->UndoNotify(0, 1);
  EXPECT_EQ(window->reloads, 1);
  std::uint32_t n = 9;
  image->GetGCPointCount(&n);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(drawing->GetEntityCount(), 0u);
}

TEST_F(RctfdUndoTest, ARecordOfAnotherDocumentIsNeverApplied) {
  AddGCPoint(u"P1", 20, true);
  const std::string after = State();
  Bind(key + 1);
  // The record's key is that of the first document while the window now has another, so the
  // handler answers 2 and touches nothing. It is called directly, without the stack.
  EXPECT_EQ(handler->Undo(key, kRctfdUndoGCPAdded, nullptr), 2);
  EXPECT_EQ(State(), after);
  // Here the key does fit the window; it is the kind that the handler does not know, and the
  // answer is the same 2.
  EXPECT_EQ(handler->Undo(key + 1, 17, nullptr), 2);
}

TEST_F(RctfdUndoTest, AVectorThatCannotBeStoredLeavesNoRecord) {
  const unsigned steps = AppUndoStack->StepCount(key, false);
  EXPECT_EQ(handler->StoreVectorAdded(0, nullptr, 0), IRctfdImg_UndoRedo_Handler::kNotStored);
  EXPECT_EQ(handler->StoreVectorModified(0, TRctfdVectorState{}, nullptr, 0),
            IRctfdImg_UndoRedo_Handler::kNotStored);
  // A refused store must not leave an empty step behind either, or the next Undo would seem to do
  // nothing.
  EXPECT_EQ(AppUndoStack->StepCount(key, false), steps);
  EXPECT_EQ(AppUndoStack->CanUndo(key), 0);
}

// ---- a replay that fails -----------------------------------------------------------

struct TFailingRun {
  const char* name;
  // In each row either failShowing or failPreparing is set and the other is 0, so one run tests
  // one place of failure.
  std::size_t batch;   // records prepared together (0: the default)
  int failShowing;     // the n-th entity shown throws, or
  long failPreparing;  // the n-th entity made on the workers throws
};

// Test messages then show the row's name in place of the raw bytes of the struct.
void PrintTo(const TFailingRun& c, std::ostream* os) {
  *os << c.name;
}

class RctfdFailingRunTest : public RctfdUndoTest,
                            public ::testing::WithParamInterface<TFailingRun> {};

// The undo of a step deleting 40 vectors and moving a control point
// between them runs out of memory while it shows the vectors it brings
// back, or an entity made on a worker fails: the project, the drawing and
// both sides of the history are as they were, the user is told, and the
// undo then goes whole, as does its redo.
TEST_P(RctfdFailingRunTest, TheProjectTheDrawingAndTheHistoryStayAsTheyWere) {
  const TFailingRun c = GetParam();
  VelumoLib::SetPassThreadLimit(4);
  // The call returns the size used before. It is a static setting, as are the thread limit and the
  // message box, and all three are set back at the end so that later tests do not inherit them.
  const std::size_t batch = IRctfdImg_UndoRedo_Handler::SetReplayBatch(c.batch);
  std::vector<QString> told;
  const TMsgBox::THandler previous =
      TMsgBox::Install([&](const QString& text, TMsgIcon, TMsgButtons) {
        told.push_back(text);
        return TMsgAnswer::kOk;
      });
  AddGCPoint(u"P1", 20, true);
  // Three to six vertices in turn, so neighbouring records differ in length, and a replay that
  // mixed up two of them would show.
  for (int i = 0; i < 40; ++i) AddVector(VelumoLib::VVK_POLYLINE, 3 + i % 4);
  const std::string before = State();
  {
    TRctfdUndoStep step(handler);
    for (int i = 0; i < 40; ++i) {
      // The moved point sits between two groups of twenty deletions, so the step has records of
      // two kinds and the vectors do not form one unbroken run.
      if (i == 20) {
        auto p = Item<VelumoRctfdGCPoint>();
        image->GetGCPoint(0, &p);
        const EntityRef e = EntityOf(p, kRctfdGCPointEntity);
        ASSERT_TRUE(step.Keep(e.get()));
        p.ImagePt = {77, 88};
        image->SetGCPoint(0, &p);
        e->SetPoint(0, &p.ImagePt);
      }
      VelumoLib::VelumoVectorUniqueID id = 0;
      // Each pass deletes the vector at index 0, so the next one moves up into its place and forty
      // passes empty the list.
      vectors->UniqueIDByIndex(0, &id);
      const VectorRef v = Vector(id);
      const EntityRef e = EntityOfVector(v.get());
      ASSERT_TRUE(step.Deleting(e.get()));
      drawing->DeleteThisEntity(e.get());
      vectors->DeleteVectorByUniqueID(id);
    }
  }
  const std::string after = State();
  const unsigned undoSteps = AppUndoStack->StepCount(key, false);
  // Read before the replay. The later check that the count has grown proves that records did go
  // through the grouped replay; without it the test could pass on the one-by-one path alone.
  const std::uint64_t inRuns = IRctfdImg_UndoRedo_Handler::RecordsReplayedInRuns();

  // Armed only here, after the objects are made and deleted, so that the count starts with the
  // replay and the preparation above cannot use it up.
  window->failShowing = c.failShowing;
  drawing->failAt = c.failPreparing;
  EXPECT_EQ(AppUndoStack->Undo(key), Rewinda::kUndoStepFailed);
  EXPECT_EQ(ModelBytes(), after.substr(0, after.find("--\n")));
  EXPECT_EQ(State(), after);
  // The failed step has to stay on the undo side whole, with nothing passed to the redo side, or
  // the second try could not bring everything back.
  EXPECT_EQ(AppUndoStack->StepCount(key, false), undoSteps);
  EXPECT_EQ(AppUndoStack->StepCount(key, true), 0u);
  EXPECT_EQ(told.size(), 1u);

  window->failShowing = 0;
  drawing->failAt = 0;
  ASSERT_TRUE(Undo());
  EXPECT_GT(IRctfdImg_UndoRedo_Handler::RecordsReplayedInRuns(), inRuns);
  EXPECT_EQ(State(), before);
  ASSERT_TRUE(Redo());
  EXPECT_EQ(State(), after);
  // Still one message: the replays that worked say nothing.
  EXPECT_EQ(told.size(), 1u);
  // The installed handler refers to the local list told, so it must be taken out before this
  // function returns.
  TMsgBox::Install(previous);
  IRctfdImg_UndoRedo_Handler::SetReplayBatch(batch);
  VelumoLib::SetPassThreadLimit(0);
}

// The numbers are chosen against the forty vectors: 1, 25 and 40 fail at the start, past the
// middle and at the last one. Batches of 8 are smaller than either group of twenty, so the 25th
// showing comes after whole batches have been replayed, and these have to be taken back too.
INSTANTIATE_TEST_SUITE_P(Places, RctfdFailingRunTest,
                         ::testing::Values(TFailingRun{"FirstShown", 0, 1, 0},
                                           TFailingRun{"HalfShown", 0, 25, 0},
                                           TFailingRun{"LastShown", 0, 40, 0},
                                           TFailingRun{"InSmallBatchesHalfShown", 8, 25, 0},
                                           TFailingRun{"OnAWorker", 0, 0, 30},
                                           TFailingRun{"OnAWorkerInSmallBatches", 8, 0, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- raster records -------------------------------------------------------------

std::string PixelText(Imarex::IRasterImage* image) {
  // Size, depth and the bytes of all rows over their full stride, so a change of format counts as
  // a difference even if the picture looks the same. A missing or unreadable image gives "none".
  Imarex::TRasterRows r;
  if (!image || image->GetRows(&r) != 0) return "none";
  return std::to_string(r.width) + "x" + std::to_string(r.height) + "/" +
         std::to_string(r.bitsPerPixel) + " " + Hex(r.data, r.stride * r.height);
}

// Fills four pixels across and three down: from (2, 3) that is x 2 to 5 and y 3 to 5.
void Paint(Imarex::IRasterImage* image, std::uint32_t x0, std::uint32_t y0, std::uint32_t colour) {
  for (std::uint32_t y = y0; y < y0 + 3; ++y)
    for (std::uint32_t x = x0; x < x0 + 4; ++x) image->SetPixelColor(x, y, colour);
}

TEST_F(RctfdUndoTest, RasterStepsUndoneAndRedoneGiveBackEveryIntermediateImage) {
  window->raster = Fondix::StdRef<Imarex::IRasterImage>::Adopt(new Imarex::IRfRasterImageImp());
  ASSERT_EQ(window->raster->Create(16, 12, 24, nullptr), 0);
  const std::string s0 = PixelText(window->raster.get());
  // A stroke over a rectangle, then a change of the whole image.
  const Imarex::TPixelRect touched{2, 3, 7, 6};
  // Must come before the painting, because the record takes the pixels as they are at the call.
  ASSERT_EQ(handler->StoreRasterBlock(window->raster.get(), &touched, 0), 0);
  Paint(window->raster.get(), 2, 3, 0x0000FF);
  const std::string s1 = PixelText(window->raster.get());
  // No rectangle means the whole image. That is needed here, as the change from 24 to 8 bits per
  // pixel alters the format of every row and not just some pixels.
  ASSERT_EQ(handler->StoreRasterBlock(window->raster.get(), nullptr, 0), 0);
  window->raster->ConvertBitsPerPixel(8, 0);
  const std::string s2 = PixelText(window->raster.get());
  ASSERT_NE(s1, s2);
  EXPECT_TRUE(handler->HasUndo());
  EXPECT_FALSE(handler->HasRedo());

  // Kept for its address only. The replacement is handed over while the window still holds this
  // image, so the two cannot share an address.
  Imarex::IRasterImage* before = window->raster.get();
  ASSERT_TRUE(Undo());
  EXPECT_NE(window->raster.get(), before) << "a whole-image replay gives a new image";
  EXPECT_EQ(PixelText(window->raster.get()), s1);
  ASSERT_TRUE(Undo());
  EXPECT_EQ(PixelText(window->raster.get()), s0);
  EXPECT_EQ(AppUndoStack->CanUndo(key), 0);
  EXPECT_TRUE(handler->HasRedo());
  ASSERT_TRUE(Redo());
  EXPECT_EQ(PixelText(window->raster.get()), s1);
  ASSERT_TRUE(Redo());
  EXPECT_EQ(PixelText(window->raster.get()), s2);
  ASSERT_TRUE(Undo());
  EXPECT_EQ(PixelText(window->raster.get()), s1);
}

TEST_F(RctfdUndoTest, ARasterRecordThatNoLongerFitsChangesNothing) {
  window->raster = Fondix::StdRef<Imarex::IRasterImage>::Adopt(new Imarex::IRfRasterImageImp());
  ASSERT_EQ(window->raster->Create(16, 12, 24, nullptr), 0);
  const Imarex::TPixelRect touched{0, 0, 3, 3};
  ASSERT_EQ(handler->StoreRasterBlock(window->raster.get(), &touched, 0), 0);
  // The image changed its size behind the record's back.
  ASSERT_EQ(window->raster->Create(20, 10, 24, nullptr), 0);
  const std::string shown = PixelText(window->raster.get());
  // The result is left unchecked: what counts is that the pixels of the image now 20 by 10 are
  // untouched by a record taken at 16 by 12.
  AppUndoStack->Undo(key);
  EXPECT_EQ(PixelText(window->raster.get()), shown);
  // A rectangle outside the image stores nothing.
  const Imarex::TPixelRect outside{40, 40, 50, 50};
  EXPECT_EQ(handler->StoreRasterBlock(window->raster.get(), &outside, 0),
            IRctfdImg_UndoRedo_Handler::kNotStored);
}

// A raster step whose pixels fail to show once in the raster: the pixels,
// the step and both sides are as they were, and the next try goes whole.
TEST_F(RctfdUndoTest, ARasterStepThatFailsLeavesThePixelsAndItsHistoryAsTheyWere) {
  const Imarex::TPixelRect touched{2, 3, 7, 6};
  std::vector<QString> told;
  const TMsgBox::THandler previous =
      TMsgBox::Install([&](const QString& text, TMsgIcon, TMsgButtons) {
        told.push_back(text);
        return TMsgAnswer::kOk;
      });
  for (const bool whole : {false, true})
    for (const bool redo : {false, true}) {
      SCOPED_TRACE(std::string(whole ? "whole" : "rectangle") + (redo ? ", redo" : ", undo"));
      // Each of the four cases starts with an empty history, so the step counts read below belong
      // to that case alone.
      AppUndoStack->ResetForDocument(key);
      window->raster = Fondix::StdRef<Imarex::IRasterImage>::Adopt(new Imarex::IRfRasterImageImp());
      ASSERT_EQ(window->raster->Create(16, 12, 24, nullptr), 0);
      const std::string s0 = PixelText(window->raster.get());
      ASSERT_EQ(handler->StoreRasterBlock(window->raster.get(), whole ? nullptr : &touched, 0), 0);
      Paint(window->raster.get(), 2, 3, 0x0000FF);
      const std::string s1 = PixelText(window->raster.get());
      // For a redo case the step is first undone, which puts it on the redo side and shows the
      // unpainted image. The failure must then leave s0 in the raster, while in an undo case it
      // must leave s1.
      if (redo) {
        ASSERT_TRUE(Undo());
      }
      const std::string shown = redo ? s0 : s1;
      const unsigned undoSteps = AppUndoStack->StepCount(key, false),
                     redoSteps = AppUndoStack->StepCount(key, true);
      // The very next showing throws, at a moment when the new pixels are already in the raster,
      // so the handler has to put back the old ones.
      window->failPixels = 1;
      EXPECT_EQ(redo ? AppUndoStack->Redo(key) : AppUndoStack->Undo(key), Rewinda::kUndoStepFailed);
      EXPECT_EQ(PixelText(window->raster.get()), shown);
      EXPECT_EQ(AppUndoStack->StepCount(key, false), undoSteps);
      EXPECT_EQ(AppUndoStack->StepCount(key, true), redoSteps);
      window->failPixels = 0;
      ASSERT_TRUE(redo ? Redo() : Undo());
      EXPECT_EQ(PixelText(window->raster.get()), redo ? s1 : s0);
      // Goes back the other way, which shows that the record still works in both directions after
      // its failed replay.
      ASSERT_TRUE(redo ? Undo() : Redo());
      EXPECT_EQ(PixelText(window->raster.get()), shown);
    }
  TMsgBox::Install(previous);
  // Each failure told once.
  EXPECT_EQ(told.size(), 4u);
}

// Reads the head of every vector record before replaying it.
class RctfdPeekingHandler final : public IRctfdImg_UndoRedo_Handler {
 public:
  // Reads the record's head in the order it is stored: index, place of the entity, kind, subtype,
  // unique id, length. It treats every record as a vector's, so it suits only tests that store
  // nothing else.
  int Undo(std::int32_t key, std::int32_t kind, std::uint32_t* flag) override {
    auto stack = Fondix::StdRef<Rewinda::IUndoStack>::Adopt(GetUndoStack());
    Rewinda::TUndoIStream* in = stack->GetUndoIStream();
    std::uint64_t start = 0;
    // Remembered so that the stream can be set back before the base class reads the same record
    // from its beginning. Without that the base would start in the middle of it.
    in->GetPosition(&start);
    std::uint32_t index = 0, entity = 0, vectorKind = 0, subtype = 0, length = 0;
    VelumoLib::VelumoVectorUniqueID uid = 0;
    in->ReadUInt32(index);
    in->ReadUInt32(entity);
    in->ReadUInt32(vectorKind);
    in->ReadUInt32(subtype);
    in->ReadBytes(&uid, sizeof uid);
    in->ReadUInt32(length);
    // Remaining is asked after the length has been read, so 4 is added to count from the start of
    // the length field, the same point that the length itself counts from.
    seen.push_back({kind, vectorKind, uid, length, std::uint32_t(in->Remaining() + 4)});
    in->SetPosition(start);
    return IRctfdImg_UndoRedo_Handler::Undo(key, kind, flag);
  }
  struct TSeen {
    std::int32_t kind;
    std::uint32_t vectorKind;
    VelumoLib::VelumoVectorUniqueID uid;
    std::uint32_t length, rest;
  };
  std::vector<TSeen> seen;
};

TEST_F(RctfdUndoTest, AVectorRecordHoldsItsKindIdentityABlockCountingItsOwnLengthAndItsZ) {
  // Replaces the root that SetUp made by one whose factory builds the peeking handler. The old
  // target is cleared first, and Bind gives the new handler a window, since the former one went
  // with the old handler.
  handler->SetTarget(nullptr);
  ReleaseUndoRoots();
  CreateUndoRoot({nullptr, [] { return new RctfdPeekingHandler; }});
  handler = RctfdImgUndo();
  Bind(key);
  const auto id = AddVector(VelumoLib::VVK_TEXT, 2, u"abc");
  // Taken before the undo, which removes the vector from the project.
  const TRctfdVectorState state = TRctfdVectorState::Of(Vector(id).get());
  ASSERT_TRUE(state.Valid());
  ASSERT_TRUE(Undo());
  // The cast holds because this test's own factory made the handler.
  const auto& seen = static_cast<RctfdPeekingHandler*>(handler)->seen;
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, kRctfdUndoVectorAdded);
  EXPECT_EQ(seen[0].vectorKind, VelumoLib::VVK_TEXT);
  EXPECT_EQ(seen[0].uid, id);
  // The length counts its own 4 bytes; the vector's Z (8 bytes) and the
  // count of the boundaries a hatch names (4 bytes, none for a text) end
  // the record.
  EXPECT_EQ(seen[0].length, state.bytes.size() + 4);
  // If the state had 100 bytes, the length would be 104 and the rest of the record 116.
  EXPECT_EQ(seen[0].rest, seen[0].length + 8 + 4);
  std::uint32_t at = 0;
  // The vector counts as gone either when the lookup fails or when it succeeds with kNoIndex.
  EXPECT_NE(vectors->IndexByUniqueID(id, &at) == 0 && at != VelumoLib::kNoIndex, true);
}

}  // namespace
}  // namespace velumo
