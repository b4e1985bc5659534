// The source-image undo handler on the real undo stack: every record kind
// undone back to the state before and redone to the state after, also after
// the drawing was rebuilt in between; steps, refresh counts, foreign records
// and the irreversibility question.
#include "velumo/srcimg/src_img_undo_handler.h"

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity.h"
#include "platform/fondix/std_ref.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/shell_fixture.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/imagewin/source_entities.h"
#include "velumo/imagewin/vector_entity.h"
#include "velumolib/project/project_fixture.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace velumo {
namespace {

using Dravio::ICADEntity;
using VelumoLib::IVelumoVector;
using VelumoLib::VelumoSrcCadente;
using VelumoLib::VelumoSrcDistortionMarker;
using VelumoLib::VelumoSrcGCPoint;
using VelumoLib::testing::Item;
using EntityRef = Fondix::StdRef<ICADEntity>;
using VectorRef = Fondix::StdRef<IVelumoVector>;

// Seventeen significant digits tell any two different doubles apart, so equal text means equal
// values: 0.1 prints as 0.10000000000000001. The longest such text is 24 characters, well within
// the 40 of the buffer.
std::string Num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::string Utf8(const std::u16string& s) {
  return QString::fromStdU16String(s).toStdString();
}

// The window as the handler sees it, over a real drawing.
class FakeWindow final : public ISrcImgUndoTarget {
 public:
  // Keeps bare pointers and takes no reference, so the image, vectors and drawing must outlive the
  // window. The fixture's own references see to that.
  FakeWindow(std::int32_t key, VelumoLib::IVelumoSrcImage* image,
             VelumoLib::IVelumoVectors* vectors, Dravio::ICADDrawing* drawing)
      : key_(key), image_(image), vectors_(vectors), drawing_(drawing) {}
  std::int32_t DocKey() const override { return key_; }
  VelumoLib::IVelumoSrcImage* SourceImage() const override { return image_; }
  VelumoLib::IVelumoVectors* Vectors() const override { return vectors_; }
  Dravio::ICADDrawing* Drawing() const override { return drawing_; }
  // The mode is used directly as an index into displays, which has three slots, so a mode above 2
  // would write past the array.
  void UpdateEntityDisplay(ICADEntity*, std::uint32_t mode) override { ++displays[mode]; }
  void RefreshAfterReplay() override { ++refreshes; }
  // Empties the drawing before loading it, otherwise the old entities would stand beside the new
  // ones. The counter goes up for calls by a test as well as by the handler, so a test has to
  // subtract its own.
  void ReloadFromModel() override {
    ++reloads;
    drawing_->Clear();
    LoadDrawingEntities(drawing_, image_);
  }

  // The counters start at zero with each new window, so after a Bind they count from that moment
  // on.
  int displays[3] = {};
  int refreshes = 0;
  int reloads = 0;

 private:
  std::int32_t key_;
  VelumoLib::IVelumoSrcImage* image_;
  VelumoLib::IVelumoVectors* vectors_;
  Dravio::ICADDrawing* drawing_;
};

// The members are public because the edit cases are built by a free function and work on the
// fixture from outside.
class SrcUndoTest : public testing::ShellTest {
 public:
  // The order matters: the undo root is created with the handler's maker before SrcImgUndo() is
  // asked for the handler, and Bind comes last because the window takes the image, vectors and
  // drawing made before it.
  void SetUp() override {
    ShellTest::SetUp();
    project = VelumoLib::testing::MakeProject();
    drawing = Fondix::StdRef<Dravio::ICADDrawingImp>::Adopt(new Dravio::ICADDrawingImp);
    CreateUndoRoot({MakeSrcImgUndoHandler, nullptr});
    handler = SrcImgUndo();
    ASSERT_NE(handler, nullptr);
    const RXL_IMGINFO info = VelumoLib::testing::ImgInfo(u"photo.jpg", 400, 300);
    uint32_t id = 0;
    ASSERT_EQ(project->AddSourceImage(&info, &id), 0u);
    image = VelumoLib::testing::Src(project.get(), id);
    VelumoLib::IVelumoVectors* v = nullptr;
    ASSERT_EQ(image->GetVectors(&v), 0u);
    vectors = Fondix::StdRef<VelumoLib::IVelumoVectors>::Adopt(v);
    LoadDrawingEntities(drawing.get(), image.get());  // the default layer
    // The image's identifier serves as the document key, so the window, the handler and the undo
    // stack all speak of the same number.
    key = static_cast<std::int32_t>(id);
    Bind(key);
  }
  // The target is taken off while the handler can still be called. Once the undo roots are
  // released, the bare handler pointer must not be used until SetUp has fetched it again.
  void TearDown() override {
    handler->SetTarget(nullptr);
    ReleaseUndoRoots();
  }

  // The handler owns the window from SetTarget on; the window member is a bare pointer, good until
  // the next SetTarget. Binding again therefore gives a new window with fresh counters over the
  // same image and drawing.
  FakeWindow& Bind(std::int32_t k) {
    auto w = std::make_unique<FakeWindow>(k, image.get(), vectors.get(), drawing.get());
    window = w.get();
    handler->SetTarget(std::move(w));
    return *window;
  }

  // The expectation reports an entity the drawing does not hold. The function still returns 0
  // then, so after such a failure the index means nothing.
  std::uint32_t EntityIndexOf(ICADEntity* e) {
    unsigned index = 0;
    EXPECT_EQ(drawing->GetEntityIndex(e, &index), 0);
    return index;
  }

  // ---- edits as the tools and commands make them ----

  VelumoSrcCadente AddCadente(const char16_t* code, double x, double angle) {
    // The model takes the line first, because the record needs the index it hands back; then the
    // entity is made, and the record is stored last, when both indices are known.
    auto c = Item<VelumoSrcCadente>(code);
    c.P1 = {x, 10};
    c.P2 = {x + 1, 200};
    c.Angle = angle;
    c.Length = 3;
    c.Weight = 1;
    uint32_t index = 0;
    EXPECT_EQ(image->AddCadente(&c, &index), 0u);
    ICADEntity* e = nullptr;
    EXPECT_EQ(NewCadenteEntity(drawing.get(), c, &e), 0u);
    // Takes over the reference that NewCadenteEntity handed out, so it is given back at the end of
    // the scope, after the index has been looked up.
    const EntityRef entity = EntityRef::Adopt(e);
    handler->StoreCadenteAdded(index, &c, EntityIndexOf(e));
    return c;
  }
  VelumoSrcGCPoint AddGCPoint(const char16_t* code, double u, bool placed) {
    // A point that is not placed lies in the model alone: it gets the flag and no entity. With u =
    // 30 the position is (30, 50) and X is 60.
    auto p = Item<VelumoSrcGCPoint>(code);
    p.Position = {u, 50};
    p.X = u * 2;
    p.Z = 7;
    p.Weight = 1;
    p.Flags = placed ? 0 : kGCPointNotPlaced;
    uint32_t index = 0;
    EXPECT_EQ(image->AddGCPoint(&p, &index), 0u);
    // Stays in the record when no entity is made, which tells a missing entity apart from the
    // valid index 0.
    std::uint32_t entityIndex = kNoEntityIndex;
    ICADEntity* e = nullptr;
    if (placed && NewGCPointEntity(drawing.get(), p, &e) == 0) {
      entityIndex = EntityIndexOf(e);
      e->Release();
    }
    handler->StoreGCPAdded(index, &p, entityIndex);
    return p;
  }
  VelumoSrcDistortionMarker AddMarker(const char16_t* code, double x) {
    // For x = 50 the points are (50, 10), (150, 10) and (100, 40). The third is the one whose y
    // ModelText prints.
    auto m = Item<VelumoSrcDistortionMarker>(code);
    m.Kind = kMarkerArc3P;
    m.Points[0] = {x, 10};
    m.Points[1] = {x + 100, 10};
    m.Points[2] = {x + 50, 40};
    uint32_t index = 0;
    EXPECT_EQ(image->AddDistortionMarker(&m, &index), 0u);
    ICADEntity* e = nullptr;
    EXPECT_EQ(NewMarkerEntity(drawing.get(), m, &e), 0u);
    const EntityRef entity = EntityRef::Adopt(e);
    handler->StoreMarkerAdded(index, &m, EntityIndexOf(e));
    return m;
  }
  VelumoLib::VelumoVectorUniqueID AddVector(std::uint32_t kind, int vertices,
                                            const char16_t* text) {
    // The vector is created inside the set and filled in afterwards, so the record is stored last,
    // when colour, text, flag, height and vertices are complete. Stored earlier, it would be
    // handed a half-made vector.
    VelumoLib::VelumoVectorKind k{kind, 0};
    IVelumoVector* raw = nullptr;
    VelumoLib::VelumoVectorRuntimeID runtime = 0;
    EXPECT_EQ(vectors->NewVectorEx(&k, &raw, VelumoLib::kNoVectorUniqueID, u"V", &runtime), 0u);
    const VectorRef v = VectorRef::Adopt(raw);
    for (int i = 0; i < vertices; ++i) {
      VelumoLib::VelumoVectorVertex vtx{};
      vtx.Size = sizeof vtx;
      // The square makes the line bend: three vertices lie at (0, 0), (10, 5) and (20, 20), so a
      // swapped or lost vertex shows in the text.
      vtx.ImagePt = {10.0 * i, 5.0 * i * i};
      v->AddVtx(&vtx, nullptr);
    }
    v->SetColor(0x123456);
    if (text) v->SetText(text);
    v->SetFlag(2, 1);
    v->SetZ(4.5);
    uint32_t index = 0;
    // NewVectorEx hands back a run-time id and no index, so the position for the record has to be
    // looked up.
    EXPECT_EQ(vectors->IndexByRuntimeID(runtime, &index), 0u);
    ICADEntity* e = nullptr;
    EXPECT_EQ(CreateCADEntityFromVector(drawing.get(), v.get(), &e), 0u);
    const EntityRef entity = EntityRef::Adopt(e);
    handler->StoreVectorAdded(index, v.get(), EntityIndexOf(e));
    VelumoLib::VelumoVectorUniqueID id = 0;
    v->GetUniqueID(&id);
    return id;
  }

  template <class Rec>
  void DeleteObject(const Rec& rec, const TEntityAppID& pair,
                    unsigned (VelumoLib::IVelumoSrcImage::*indexById)(uint32_t, uint32_t*),
                    unsigned (VelumoLib::IVelumoSrcImage::*del)(uint32_t),
                    int (ISrcImg_UndoRedo_Handler::*store)(uint32_t, const Rec*, uint32_t)) {
    // One routine serves three kinds of object, with the differing calls passed as member
    // pointers. The record is stored before anything is removed, because the model index, the
    // entity index and the entity itself can be looked up only while the object is still there.
    uint32_t index = 0;
    ASSERT_EQ((image.get()->*indexById)(rec.ID, &index), 0u);
    // No entity is a normal result here: a control point that was not placed has none. Its record
    // then carries kNoEntityIndex and the drawing is left alone.
    const EntityRef e = EntityRef::Adopt(FindObjectEntity(drawing.get(), pair, rec.ID));
    (handler->*store)(index, &rec, e ? EntityIndexOf(e.get()) : kNoEntityIndex);
    if (e) drawing->DeleteThisEntity(e.get());
    (image.get()->*del)(index);
  }
  void DeleteCadente(const VelumoSrcCadente& c) {
    DeleteObject(c, kCadenteEntity, &VelumoLib::IVelumoSrcImage::IndexOfCadenteById,
                 &VelumoLib::IVelumoSrcImage::DeleteCadente,
                 &ISrcImg_UndoRedo_Handler::StoreCadenteDeleted);
  }
  void DeleteGCPoint(const VelumoSrcGCPoint& p) {
    DeleteObject(p, kSrcGCPointEntity, &VelumoLib::IVelumoSrcImage::IndexOfGCPointById,
                 &VelumoLib::IVelumoSrcImage::DeleteGCPoint,
                 &ISrcImg_UndoRedo_Handler::StoreGCPDeleted);
  }
  void DeleteMarker(const VelumoSrcDistortionMarker& m) {
    DeleteObject(m, kMarkerEntity, &VelumoLib::IVelumoSrcImage::IndexOfDistortionMarkerById,
                 &VelumoLib::IVelumoSrcImage::DeleteDistortionMarker,
                 &ISrcImg_UndoRedo_Handler::StoreMarkerDeleted);
  }

  ICADEntity* VectorEntityOf(IVelumoVector* v) {
    // Finds the entity through the type and application pair of the vector's kind, with the
    // run-time id as the data word. The result carries a reference that the caller must adopt, as
    // both callers do.
    VelumoLib::VelumoVectorKind kind{};
    v->GetKind(&kind);
    VelumoLib::VelumoVectorRuntimeID runtime = 0;
    v->GetRuntimeID(&runtime);
    TEntityAppID pair;
    EXPECT_TRUE(EntityAppIDOfVectorKind(kind, &pair));
    ICADEntity* e = nullptr;
    drawing->GetEntityByTypeAndAppData(pair.Type, pair.AppId, 0, reinterpret_cast<void*>(runtime),
                                       &e);
    return e;
  }
  void DeleteVector(VelumoLib::VelumoVectorUniqueID id) {
    uint32_t index = 0;
    ASSERT_EQ(vectors->IndexByUniqueID(id, &index), 0u);
    IVelumoVector* raw = nullptr;
    ASSERT_EQ(vectors->GetVectorByIndex(index, &raw), 0u);
    const VectorRef v = VectorRef::Adopt(raw);
    const EntityRef e = EntityRef::Adopt(VectorEntityOf(v.get()));
    ASSERT_TRUE(e);
    // Stored while vector and entity are still in place, for the same reason as in DeleteObject.
    // Here an entity is required, since AddVector makes one for each vector.
    handler->StoreVectorDeleted(index, v.get(), EntityIndexOf(e.get()));
    drawing->DeleteThisEntity(e.get());
    vectors->DeleteVectorByIndex(index);
  }
  // Changes a vector as an edit does: a clone with its identity keeps the
  // old state.
  void ModifyVector(VelumoLib::VelumoVectorUniqueID id, int addVertices) {
    uint32_t index = 0;
    ASSERT_EQ(vectors->IndexByUniqueID(id, &index), 0u);
    IVelumoVector* raw = nullptr;
    ASSERT_EQ(vectors->GetVectorByIndex(index, &raw), 0u);
    const VectorRef v = VectorRef::Adopt(raw);
    IVelumoVector* oldRaw = nullptr;
    ASSERT_EQ(v->Clone(&oldRaw, 1, nullptr), 0u);
    const VectorRef old = VectorRef::Adopt(oldRaw);
    VelumoLib::VelumoVectorVertex vtx{};
    vtx.Size = sizeof vtx;
    // The first vertex is read, moved by 33 and written back, and the same moved vertex is then
    // appended. For the text vector with two vertices, addVertices = 2 gives four, the last two
    // both at (33, 0).
    v->GetVtx(0, &vtx);
    vtx.ImagePt.x += 33;
    v->SetVtx(0, &vtx);
    for (int i = 0; i < addVertices; ++i) v->AddVtx(&vtx, nullptr);
    v->SetColor(0xABCDEF);
    v->SetText(u"changed");
    v->SetFlag(2, 0);
    const EntityRef e = EntityRef::Adopt(VectorEntityOf(v.get()));
    ASSERT_TRUE(e);
    // The entity is changed in place and not replaced, so its index in the drawing is still the
    // right one for the record below.
    ASSERT_EQ(UpdateCADEntityFromVector(drawing.get(), v.get(), e.get()), 0u);
    handler->StoreVectorModified(index, old.get(), v.get(), EntityIndexOf(e.get()));
    // The clone joined the set; it only kept the old state for the record.
    VelumoLib::VelumoVectorRuntimeID cloneId = 0;
    // The clone shares its unique id with the vector it was made from, so the run-time id is what
    // singles it out. Left in the set, it would appear as an extra vector in ModelText.
    old->GetRuntimeID(&cloneId);
    ASSERT_EQ(vectors->DeleteVectorByRuntimeID(cloneId), 0u);
  }

  template <class Rec>
  void ModifyObject(Rec before, const std::function<void(Rec&)>& change, const TEntityAppID& pair,
                    unsigned (VelumoLib::IVelumoSrcImage::*indexById)(uint32_t, uint32_t*),
                    unsigned (VelumoLib::IVelumoSrcImage::*set)(uint32_t, const Rec*),
                    unsigned (*update)(ICADEntity*, const Rec&),
                    int (ISrcImg_UndoRedo_Handler::*store)(uint32_t, const Rec*, const Rec*,
                                                           uint32_t)) {
    // The record needs both states, so the old one is kept untouched and the change is made on a
    // copy. Unlike a deletion, the record can be stored last, because object and entity keep their
    // places.
    Rec after = before;
    change(after);
    uint32_t index = 0;
    ASSERT_EQ((image.get()->*indexById)(before.ID, &index), 0u);
    (image.get()->*set)(index, &after);
    const EntityRef e = EntityRef::Adopt(FindObjectEntity(drawing.get(), pair, before.ID));
    if (e) update(e.get(), after);
    (handler->*store)(index, &before, &after, e ? EntityIndexOf(e.get()) : kNoEntityIndex);
  }

  // ---- canonical text of the model and the drawing ----

  std::string ModelText() {
    // Lists the objects in model order, so one restored at the wrong index gives a different text.
    // A new edit case must change something written here, or the check that the model changed will
    // fail. Run-time ids are left out, since a re-created vector gets a new one.
    std::ostringstream s;
    uint32_t n = 0;
    image->GetCadentiCount(&n);
    for (uint32_t i = 0; i < n; ++i) {
      VelumoSrcCadente c{};
      c.Size = sizeof c;
      image->GetCadente(i, &c);
      s << "cadente " << c.ID << ' ' << Utf8(VelumoLib::testing::CodeOf(c)) << ' ' << Num(c.P1.x)
        << ' ' << Num(c.P2.y) << ' ' << Num(c.Angle) << ' ' << Num(c.Length) << ' ' << int(c.Flags)
        << '\n';
    }
    image->GetGCPointCount(&n);
    for (uint32_t i = 0; i < n; ++i) {
      VelumoSrcGCPoint p{};
      p.Size = sizeof p;
      image->GetGCPoint(i, &p);
      s << "gcp " << p.ID << ' ' << Utf8(VelumoLib::testing::CodeOf(p)) << ' ' << Num(p.Position.x)
        << ' ' << Num(p.X) << ' ' << Num(p.Z) << ' ' << int(p.Flags) << '\n';
    }
    image->GetDistortionMarkerCount(&n);
    for (uint32_t i = 0; i < n; ++i) {
      VelumoSrcDistortionMarker m{};
      m.Size = sizeof m;
      image->GetDistortionMarker(i, &m);
      s << "marker " << m.ID << ' ' << Num(m.Points[2].y) << '\n';
    }
    VelumoLib::T_POINT2D axis{};
    image->GetOpticalAxis(&axis);
    s << "axis " << Num(axis.x) << ' ' << Num(axis.y) << '\n';
    vectors->GetCount(&n);
    for (uint32_t i = 0; i < n; ++i) {
      IVelumoVector* raw = nullptr;
      vectors->GetVectorByIndex(i, &raw);
      const VectorRef v = VectorRef::Adopt(raw);
      VelumoLib::VelumoVectorUniqueID id = 0;
      uint32_t color = 0, flags = 0, count = 0, length = 0;
      v->GetUniqueID(&id);
      v->GetColor(&color);
      v->GetFlags(&flags);
      v->GetVtxCount(&count);
      // The buffer is zeroed and the call is told of 255 of its 256 characters, so a terminating
      // zero remains even for a text that fills the space.
      char16_t text[256] = {};
      length = 255;
      v->GetText(text, &length);
      s << "vector " << id << ' ' << color << ' ' << flags << ' ' << Utf8(text) << ' ' << count;
      for (uint32_t k = 0; k < count; ++k) {
        VelumoLib::VelumoVectorVertex vtx{};
        vtx.Size = sizeof vtx;
        v->GetVtx(k, &vtx);
        s << ' ' << Num(vtx.ImagePt.x) << ',' << Num(vtx.ImagePt.y);
      }
      s << '\n';
    }
    return s.str();
  }

  std::vector<std::string> DrawingLines() {
    // Writes one line per entity in drawing order, with type, application, colour and points. The
    // order is part of the result, and the two functions below decide whether it counts.
    std::vector<std::string> lines;
    for (unsigned i = 0; i < drawing->GetEntityCount(); ++i) {
      ICADEntity* raw = nullptr;
      drawing->GetEntityAt(i, &raw);
      const EntityRef e = EntityRef::Adopt(raw);
      unsigned short type = 0;
      unsigned app = 0;
      void* word = nullptr;
      Pixara::GfxColor color{};
      e->GetIntfID(&type);
      e->GetAppID(&app);
      e->GetColor(&color);
      std::ostringstream s;
      s << type << ' ' << app << ' ' << color.Value;
      // Vectors are linked by run-time id, which a re-created vector gets
      // anew; objects by their identifier.
      const bool object =
          (app == 5000 && (type == Dravio::CAD_ENTITY_POINT || type == Dravio::CAD_ENTITY_LINE)) ||
          (app == 5001 && type == Dravio::CAD_ENTITY_ARC);
      // The identifier ties a line to its object, so two entities of equal shape that were
      // exchanged are still noticed.
      if (object) {
        e->GetAppData(0, &word);
        s << " id " << reinterpret_cast<std::uintptr_t>(word);
      }
      for (unsigned k = 0; k < e->GetPtCount(); ++k) {
        Kartex::T_POINT2D p{};
        e->GetPoint(k, &p);
        s << ' ' << Num(p.x) << ',' << Num(p.y);
      }
      lines.push_back(s.str());
    }
    return lines;
  }
  // Keeps the order, so a comparison also proves that an entity came back at its old index.
  std::string DrawingText() {
    std::string out;
    for (const auto& l : DrawingLines()) out += l + '\n';
    return out;
  }
  // For comparisons across a rebuild, where the order may differ. Sorting drops nothing, so an
  // entity drawn twice still gives two lines and is noticed.
  std::string SortedDrawingText() {
    auto lines = DrawingLines();
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& l : lines) out += l + '\n';
    return out;
  }

  // Members are destroyed in reverse order of declaration, so the drawing and vectors let go of
  // their references before the image and the project.
  VelumoLib::testing::ProjectRef project;
  VelumoLib::testing::SrcRef image;
  Fondix::StdRef<VelumoLib::IVelumoVectors> vectors;
  Fondix::StdRef<Dravio::ICADDrawingImp> drawing;
  ISrcImg_UndoRedo_Handler* handler = nullptr;
  FakeWindow* window = nullptr;
  std::int32_t key = 0;
};

// Each case starts from a fresh fixture. The act must leave exactly one undo step, so an edit
// storing several records has to bracket them with BeginUndo and EndUndo.
struct EditCase {
  const char* name;
  std::function<void(SrcUndoTest&)> before;  // not undone
  std::function<void(SrcUndoTest&)> act;     // one undo step
};

std::vector<EditCase> EditCases() {
  using T = SrcUndoTest;
  // The cases below pick by position and rely on this order: control point 0 is placed and 1 is
  // not, vector 0 is the polyline and 1 the text. C3 comes last, apart from C1 and C2, so that a
  // drawing rebuilt family by family has another order than this one.
  auto someObjects = [](T& t) {
    t.AddCadente(u"C1", 10, 0);
    t.AddCadente(u"C2", 20, 1.5707963267948966);
    t.AddGCPoint(u"P1", 30, true);
    t.AddGCPoint(u"P2", 40, false);
    t.AddMarker(u"M1", 50);
    t.AddVector(VelumoLib::VVK_POLYLINE, 3, nullptr);
    t.AddVector(VelumoLib::VVK_TEXT, 2, u"Facciata nord");
    t.AddCadente(u"C3", 60, 0.4);
  };
  auto firstCadente = [](T& t) {
    VelumoSrcCadente c{};
    c.Size = sizeof c;
    t.image->GetCadente(0, &c);
    return c;
  };
  auto gcp = [](T& t, uint32_t i) {
    VelumoSrcGCPoint p{};
    p.Size = sizeof p;
    t.image->GetGCPoint(i, &p);
    return p;
  };
  // Turns a position into the unique id, by which DeleteVector and ModifyVector look the vector up
  // again.
  auto vectorId = [](T& t, uint32_t i) {
    IVelumoVector* raw = nullptr;
    t.vectors->GetVectorByIndex(i, &raw);
    const VectorRef v = VectorRef::Adopt(raw);
    VelumoLib::VelumoVectorUniqueID id = 0;
    v->GetUniqueID(&id);
    return id;
  };
  // The lambdas capture the helpers by value because the table outlives this function; captured by
  // reference, they would dangle once it returns.
  return {
      {"add plumb line", someObjects, [](T& t) { t.AddCadente(u"C9", 70, -0.2); }},
      {"add placed control point", someObjects, [](T& t) { t.AddGCPoint(u"P9", 80, true); }},
      {"add control point without entity", someObjects,
       [](T& t) { t.AddGCPoint(u"P8", 90, false); }},
      {"add marker", someObjects, [](T& t) { t.AddMarker(u"M9", 100); }},
      {"add vector", someObjects, [](T& t) { t.AddVector(VelumoLib::VVK_POLYLINE, 4, nullptr); }},
      {"delete first plumb line", someObjects, [=](T& t) { t.DeleteCadente(firstCadente(t)); }},
      {"delete placed control point", someObjects, [=](T& t) { t.DeleteGCPoint(gcp(t, 0)); }},
      {"delete control point without entity", someObjects,
       [=](T& t) { t.DeleteGCPoint(gcp(t, 1)); }},
      {"delete marker", someObjects,
       [](T& t) {
         VelumoSrcDistortionMarker m{};
         m.Size = sizeof m;
         t.image->GetDistortionMarker(0, &m);
         t.DeleteMarker(m);
       }},
      {"delete a text vector keeps its text", someObjects,
       [=](T& t) { t.DeleteVector(vectorId(t, 1)); }},
      {"delete first vector", someObjects, [=](T& t) { t.DeleteVector(vectorId(t, 0)); }},
      {"plumb line becomes horizontal", someObjects,
       [=](T& t) {
         // The first line is C1, added with angle 0; it gets the quarter turn that C2 has from the
         // start.
         t.ModifyObject<VelumoSrcCadente>(
             firstCadente(t), [](VelumoSrcCadente& c) { c.Angle = 1.5707963267948966; },
             kCadenteEntity, &VelumoLib::IVelumoSrcImage::IndexOfCadenteById,
             &VelumoLib::IVelumoSrcImage::SetCadente, &UpdateCadenteEntity,
             &ISrcImg_UndoRedo_Handler::StoreCadenteModified);
       }},
      {"control point moved", someObjects,
       [=](T& t) {
         // P1 moves from x = 30 to 42.5 while its identifier stays the same, which is how
         // ModifyObject finds it in the model and the drawing.
         t.ModifyObject<VelumoSrcGCPoint>(
             gcp(t, 0), [](VelumoSrcGCPoint& p) { p.Position.x += 12.5; }, kSrcGCPointEntity,
             &VelumoLib::IVelumoSrcImage::IndexOfGCPointById,
             &VelumoLib::IVelumoSrcImage::SetGCPoint, &UpdateGCPointEntity,
             &ISrcImg_UndoRedo_Handler::StoreGCPModified);
       }},
      {"marker moved", someObjects,
       [](T& t) {
         VelumoSrcDistortionMarker m{};
         m.Size = sizeof m;
         t.image->GetDistortionMarker(0, &m);
         // Raises the arc's third point from y = 40 to 49, the one marker coordinate that
         // ModelText prints.
         t.ModifyObject<VelumoSrcDistortionMarker>(
             m, [](VelumoSrcDistortionMarker& x) { x.Points[2].y += 9; }, kMarkerEntity,
             &VelumoLib::IVelumoSrcImage::IndexOfDistortionMarkerById,
             &VelumoLib::IVelumoSrcImage::SetDistortionMarker, &UpdateMarkerEntity,
             &ISrcImg_UndoRedo_Handler::StoreMarkerModified);
       }},
      {"vector changed in place", someObjects, [=](T& t) { t.ModifyVector(vectorId(t, 0), 0); }},
      {"vector gains vertices", someObjects, [=](T& t) { t.ModifyVector(vectorId(t, 1), 2); }},
      {"optical axis", someObjects,
       [](T& t) {
         // The old axis has to be read before the new one is set. The record holds just the two
         // points, with no index, since the axis is neither a list item nor an entity here.
         VelumoLib::T_POINT2D before{}, after{150.5, 99.25};
         t.image->GetOpticalAxis(&before);
         t.image->SetOpticalAxis(&after);
         t.handler->StoreOpticalAxisModified(&before, &after);
       }},
      {"several records in one step", someObjects,
       [=](T& t) {
         // Four records in one bracket make one step. Each holds the indices valid at its own
         // moment, after the edits before it, so undoing has to go from the last record back to
         // the first.
         t.handler->BeginUndo();
         t.DeleteCadente(firstCadente(t));
         t.DeleteGCPoint(gcp(t, 0));
         t.AddMarker(u"M7", 5);
         t.DeleteVector(vectorId(t, 0));
         t.handler->EndUndo();
       }},
  };
}

TEST_F(SrcUndoTest, EveryRecordKindUndoesAndRedoes) {
  for (const auto& c : EditCases()) {
    SCOPED_TRACE(c.name);
    // The test framework has already run SetUp, so the loop starts by tearing that fixture down.
    // Each case then has its own project, undo stack and counters.
    TearDown();
    SetUp();
    c.before(*this);
    // Forgets the history of the preparation, so that the single step counted below is the one
    // made by the act.
    AppUndoStack->ResetForDocument(key);
    const std::string model0 = ModelText(), drawing0 = DrawingText();
    c.act(*this);
    const std::string model1 = ModelText(), drawing1 = DrawingText();
    // Guards the comparisons below: if the edit changed nothing, undoing it would seem to work
    // whatever the handler did.
    ASSERT_NE(model1, model0);
    ASSERT_EQ(AppUndoStack->StepCount(key, false), 1u);

    ASSERT_EQ(AppUndoStack->Undo(key), 0);
    EXPECT_EQ(ModelText(), model0);
    // Compared in drawing order, so a deleted entity must return to its old index and not merely
    // to the drawing.
    EXPECT_EQ(DrawingText(), drawing0);
    // One refresh for the whole step, also for the case with four records. No reload means that
    // the handler changed the entities themselves and did not rebuild the drawing.
    EXPECT_EQ(window->refreshes, 1);
    EXPECT_EQ(window->reloads, 0);

    ASSERT_EQ(AppUndoStack->Redo(key), 0);
    EXPECT_EQ(ModelText(), model1);
    EXPECT_EQ(DrawingText(), drawing1);
    // The counter runs on from the undo, so 2 means one refresh for each direction.
    EXPECT_EQ(window->refreshes, 2);
    EXPECT_EQ(window->reloads, 0);
  }
}

TEST_F(SrcUndoTest, RecordsStillFindTheirEntitiesAfterTheDrawingWasRebuilt) {
  for (const auto& c : EditCases()) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.before(*this);
    AppUndoStack->ResetForDocument(key);
    const std::string model0 = ModelText();
    c.act(*this);
    const std::string model1 = ModelText();
    // The rebuild puts every family in its own order: indices are stale now.
    window->ReloadFromModel();
    // Taken after the rebuild and sorted, because the redo further down must give the same
    // entities but need not give the same order.
    const std::string drawing1 = SortedDrawingText();

    ASSERT_EQ(AppUndoStack->Undo(key), 0);
    EXPECT_EQ(ModelText(), model0);
    const std::string undone = SortedDrawingText();
    // Rebuilding from the undone model gives the drawing as it ought to be, which the undone one
    // must equal. It also makes the indices stale once more for the redo.
    window->ReloadFromModel();
    EXPECT_EQ(undone, SortedDrawingText()) << "the drawing shows the model";

    ASSERT_EQ(AppUndoStack->Redo(key), 0);
    EXPECT_EQ(ModelText(), model1);
    EXPECT_EQ(SortedDrawingText(), drawing1);
    EXPECT_EQ(window->reloads, 2) << "only the test's own rebuilds";
  }
}

TEST_F(SrcUndoTest, AStepIsOneUndoWithOneRefreshAndALoneRecordIsAStepOfItsOwn) {
  // Three records inside the bracket and one outside it give two steps. The marker was stored
  // last, so the first undo removes it alone.
  handler->BeginUndo();
  AddCadente(u"A", 1, 0);
  AddCadente(u"B", 2, 0);
  AddGCPoint(u"P", 3, true);
  handler->EndUndo();
  AddMarker(u"M", 4);
  EXPECT_EQ(AppUndoStack->StepCount(key, false), 2u);

  ASSERT_EQ(AppUndoStack->Undo(key), 0);
  // The starting values differ from the expected 0 and 2, so a getter that writes nothing cannot
  // pass unnoticed.
  uint32_t markers = 1, cadenti = 0;
  image->GetDistortionMarkerCount(&markers);
  image->GetCadentiCount(&cadenti);
  EXPECT_EQ(markers, 0u);
  EXPECT_EQ(cadenti, 2u);
  ASSERT_EQ(AppUndoStack->Undo(key), 0);
  image->GetCadentiCount(&cadenti);
  EXPECT_EQ(cadenti, 0u);
  EXPECT_EQ(drawing->GetEntityCount(), 0u);
  EXPECT_EQ(window->refreshes, 2);
  // Counts the calls with mode 2 over both undos: the marker in the first, then the control point
  // and the two lines in the second.
  EXPECT_EQ(window->displays[2], 4) << "each entity's drawing removed once";
}

TEST_F(SrcUndoTest, AnEmptyStepIsFlushed) {
  // The bracket is closed without any record. After FlushUndo the stack must offer nothing to
  // undo, or the user would meet a step that does nothing.
  handler->BeginUndo();
  handler->EndUndo();
  handler->FlushUndo();
  EXPECT_FALSE(AppUndoStack->CanUndo(key));
}

TEST_F(SrcUndoTest, RecordsOfAnotherDocumentAreNotAppliedToTheBoundWindow) {
  AddCadente(u"A", 1, 0);
  const std::string model = ModelText();
  const std::string shown = DrawingText();
  // The new window has another key but the same image and drawing, so a record applied by mistake
  // would show in the texts compared below.
  Bind(key + 1);
  std::uint32_t flag = 0;
  // Calls the handler directly, past the stack, with the key of the first document. The answer 2
  // stands for a record that was not applied.
  EXPECT_EQ(handler->Undo(key, kSrcUndoCadenteAdded, &flag), 2);
  EXPECT_EQ(ModelText(), model);
  EXPECT_EQ(DrawingText(), shown);
  EXPECT_EQ(handler->GetDocKey(), key + 1);
  // With no target bound there is no document, and the key reads -1.
  handler->SetTarget(nullptr);
  EXPECT_EQ(handler->GetDocKey(), -1);
}

TEST_F(SrcUndoTest, UnknownKindsAnswerTwo) {
  std::uint32_t flag = 0;
  // 14 and -1 are not known kinds; they get the same answer as a record of another document.
  EXPECT_EQ(handler->Undo(key, 14, &flag), 2);
  EXPECT_EQ(handler->Redo(key, -1, &flag), 2);
}

TEST_F(SrcUndoTest, IrreversibleOperationsAskOnlyWhenThereIsHistory) {
  std::vector<QString> asked;
  TMsgAnswer answer = TMsgAnswer::kCancel;
  // The callback holds references to asked and answer, so setting answer later changes what the
  // next question returns. Install gives back the callback that was there before.
  auto previous = TMsgBox::Install([&](const QString& text, TMsgIcon icon, TMsgButtons buttons) {
    asked.push_back(text);
    EXPECT_EQ(icon, TMsgIcon::kQuestion);
    EXPECT_EQ(buttons, TMsgButtons::kOkCancel);
    return answer;
  });
  // With an empty history nothing can be lost, so the answer is yes without a question.
  EXPECT_TRUE(handler->ConfirmIrreversible());
  EXPECT_TRUE(asked.empty());

  AddCadente(u"A", 1, 0);
  // Cancel means no, and the history must survive it, as the check on CanUndo shows.
  EXPECT_FALSE(handler->ConfirmIrreversible());
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(AppUndoStack->CanUndo(key));

  answer = TMsgAnswer::kOk;
  // OK lets the operation go ahead and clears the history in both directions, since the stored
  // steps would no longer fit the document.
  EXPECT_TRUE(handler->ConfirmIrreversible());
  EXPECT_FALSE(AppUndoStack->CanUndo(key));
  EXPECT_FALSE(AppUndoStack->CanRedo(key));
  // Puts the earlier callback back before asked and answer go out of scope; the one installed here
  // refers to both.
  TMsgBox::Install(std::move(previous));
}

}  // namespace
}  // namespace velumo
