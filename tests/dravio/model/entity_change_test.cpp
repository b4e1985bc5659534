// What a drawing reports when one of its entities changes, and in which
// order: the entity is marked modified before the change procedure runs,
// and the box change comes after it, with the entity's box already stale.
#include <functional>
#include <string>
#include <vector>

#include "dravio/model/entity_polyline.h"
#include "drawing_fixture.h"

namespace Dravio::testing {
namespace {

// Logs every report the drawing gets, as "kind:entity modified?box valid?".
class CLoggingDrawing : public ICADDrawingImp {
 public:
  int EntityBBoxChanged(ICADEntity* entity) override {
    log.push_back("box:" + State(entity));
    return ICADDrawingImp::EntityBBoxChanged(entity);
  }
  static std::string State(ICADEntity* entity) {
    CADEntityDataHdr* r = nullptr;
    if (!entity || entity->GetEntityData(&r) != 0 || !r) return "detached";
    return std::string(entity->CheckModified() == 0 ? "m" : "-") + (r->BBox.IsValid() ? "v" : "s");
  }
  std::vector<std::string> log;
  std::vector<ICADEntity*> reported;
};

class EntityChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drawing = Fondix::StdRef<CLoggingDrawing>::Adopt(new CLoggingDrawing);
    drawing->SetEntityChangeNotifyProc(&OnChange, drawing.get());
  }
  static void OnChange(ICADEntity* e, void* user) {
    auto* d = static_cast<CLoggingDrawing*>(user);
    d->log.push_back("change:" + CLoggingDrawing::State(e));
    d->reported.push_back(e);
  }
  // A closed three-vertex polyline, its box computed and the log empty.
  EntityRef Polyline() {
    ICADEntity* raw = nullptr;
    EXPECT_EQ(drawing->NewEntity(CAD_ENTITY_POLYLINE, 0, &raw, 0), 0);
    EntityRef e = EntityRef::Adopt(raw);
    auto* p = dynamic_cast<ICADEntityPolyline*>(e->CastToRealEntity());
    for (T_POINT2D pt : {T_POINT2D{0, 0}, T_POINT2D{4, 0}, T_POINT2D{4, 3}})
      p->AddPoint(&pt, nullptr);
    Settle(e.get());
    return e;
  }
  // Clears the entity's modified mark and the log, and makes its box valid.
  void Settle(ICADEntity* e) {
    T_POINT3D lo{}, hi{};
    e->GetBBox3D(&lo, &hi);
    e->SetModified(0);
    drawing->log.clear();
    drawing->reported.clear();
  }

  Fondix::StdRef<CLoggingDrawing> drawing;
};

struct SetterCase {
  const char* name;
  std::function<int(ICADEntity*)> change;
  std::vector<std::string> reports;
};

TEST_F(EntityChangeTest, EverySetterReportsInOrder) {
  const std::vector<std::string> changeOnly{"change:mv"};
  const std::vector<std::string> changeThenBox{"change:mv", "box:ms"};
  const auto poly = [](ICADEntity* e) {
    return dynamic_cast<ICADEntityPolyline*>(e->CastToRealEntity());
  };
  GfxColor red{};
  Pixara::GfxColor::SetIndex(&red, 1);
  CADLineStyle dashed{};
  CADLineStyleSetName(dashed, u"DASHED");
  const std::vector<SetterCase> cases = {
      {"SetColor", [&](ICADEntity* e) { return e->SetColor(&red); }, changeOnly},
      {"SetLineWidth", [](ICADEntity* e) { return e->SetLineWidth(7); }, changeOnly},
      {"SetLineStyle", [&](ICADEntity* e) { return e->SetLineStyle(&dashed); }, changeOnly},
      {"SetLayerIndex", [](ICADEntity* e) { return e->SetLayerIndex(3); }, changeOnly},
      {"SetAppData notified", [](ICADEntity* e) { return e->SetAppData(1, e, 1); }, changeOnly},
      {"SetAppData quiet", [](ICADEntity* e) { return e->SetAppData(1, e, 0); }, {}},
      {"SetCode", [](ICADEntity* e) { return e->SetCode(u"K1"); }, changeOnly},
      {"SetClosed", [&](ICADEntity* e) { return poly(e)->SetClosed(0); }, changeOnly},
      {"SetZ", [](ICADEntity* e) { return e->SetZ(2.5); }, {"change:mv", "box:ms"}},
      {"SetZElevation", [](ICADEntity* e) { return e->SetZElevation(1.5); }, changeThenBox},
      // A new vertex grows the valid box before it is reported.
      {"AddPoint",
       [&](ICADEntity* e) {
         T_POINT2D pt{9, 9};
         return poly(e)->AddPoint(&pt, nullptr);
       },
       {"change:mv", "box:mv"}},
      {"SetPoint",
       [](ICADEntity* e) {
         T_POINT2D pt{1, 1};
         return e->SetPoint(0, &pt);
       },
       changeThenBox},
      {"DeletePoints",
       [&](ICADEntity* e) { return poly(e)->DeletePoints(0, 1); },
       {"change:mv", "change:mv", "box:ms"}},
      {"ApplyDelta",
       [](ICADEntity* e) {
         T_POINT2D d{1, 0};
         return e->ApplyDelta(&d);
       },
       changeThenBox},
  };
  for (const SetterCase& c : cases) {
    SCOPED_TRACE(c.name);
    EntityRef e = Polyline();
    ASSERT_EQ(c.change(e.get()), 0);
    EXPECT_EQ(drawing->log, c.reports);
    for (ICADEntity* reported : drawing->reported) EXPECT_EQ(reported, e.get());
    EXPECT_EQ(drawing->CheckModified(), 0);
  }
}

// A change procedure that changes another entity: each change is reported
// with its own entity, the inner one inside the outer.
TEST_F(EntityChangeTest, AChangeInsideTheProcedureIsReportedForItsOwnEntity) {
  EntityRef outer = Polyline();
  EntityRef inner = Polyline();
  struct Relay {
    CLoggingDrawing* drawing;
    ICADEntity* inner;
    std::vector<ICADEntity*> seen;
  } relay{drawing.get(), inner.get(), {}};
  drawing->SetEntityChangeNotifyProc(
      [](ICADEntity* e, void* user) {
        auto* r = static_cast<Relay*>(user);
        r->seen.push_back(e);
        if (e != r->inner) r->inner->SetLineWidth(static_cast<int>(r->seen.size()) + 10);
      },
      &relay);
  outer->SetLineWidth(3);
  EXPECT_EQ(relay.seen, (std::vector<ICADEntity*>{outer.get(), inner.get()}));
  outer->SetZ(4);
  EXPECT_EQ(relay.seen,
            (std::vector<ICADEntity*>{outer.get(), inner.get(), outer.get(), inner.get()}));
}

// An entity the drawing deleted while it was held reports nothing.
TEST_F(EntityChangeTest, ADeletedEntityReportsNothing) {
  EntityRef e = Polyline();
  ASSERT_EQ(drawing->DeleteThisEntity(e.get()), 0);
  drawing->log.clear();
  EXPECT_EQ(e->SetLineWidth(9), 2);
  EXPECT_EQ(e->SetZ(1), 2);
  EXPECT_TRUE(drawing->log.empty());
}

// A report that does not come through the entity's own SetModified (the
// child calling its owner directly) still names the entity.
TEST_F(EntityChangeTest, AnyChildEntityOfTheDrawingIsReported) {
  EntityRef e = Polyline();
  drawing->ChildHasBeenModified(e.get());
  EXPECT_EQ(drawing->reported, std::vector<ICADEntity*>{e.get()});
}

}  // namespace
}  // namespace Dravio::testing
