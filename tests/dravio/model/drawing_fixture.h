/*
 * Gives each test its own new drawing and collects the change reports it sends. SetUp creates the
 * drawing and registers OnChange with the fixture itself as user pointer, so a derived fixture
 * that overrides SetUp has to call this one before it uses the helpers. New and At return adopted
 * references that release themselves, and the static helpers read or write an entity through its
 * interface.
 */
#pragma once
// A drawing with a few layers and helpers to make and read entities.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity_base.h"
#include "dravio/model/entity_creator.h"
#include "platform/fondix/std_ref.h"

namespace Dravio::testing {

using EntityRef = Fondix::StdRef<ICADEntity>;
using DrawingRef = Fondix::StdRef<ICADDrawingImp>;

inline CADLayerSettings NamedLayer(const char16_t* name,
                                   uint32_t status = CAD_LAYER_STATUS_DEFAULT) {
  CADLayerSettings layer = *CADGetStdLayerSettings();
  std::u16string_view text(name);
  std::memcpy(layer.Name, text.data(), text.size() * sizeof(char16_t));
  layer.Status = status;
  return layer;
}

class DrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drawing = DrawingRef::Adopt(new ICADDrawingImp);
    drawing->SetEntityChangeNotifyProc(&DrawingTest::OnChange, this);
  }

  // Adds layers named L0, L1, ...
  void AddLayers(unsigned n) {
    auto layers = Fondix::StdRef<ICADLayers>::Adopt(drawing->GetLayers());
    for (unsigned i = 0; i < n; ++i) {
      std::u16string name(u"L");
      // Adds a single character to u'0', so the names are digits only for n up to 10; i = 2 gives
      // L2.
      name += static_cast<char16_t>(u'0' + i);
      CADLayerSettings layer = NamedLayer(name.c_str());
      ASSERT_EQ(layers->AddLayer(&layer, nullptr), 0);
    }
  }

  EntityRef New(unsigned type, unsigned appId = 0, unsigned flags = 0) {
    ICADEntity* e = nullptr;
    EXPECT_EQ(drawing->NewEntity(type, appId, &e, flags), 0) << "type " << type;
    return EntityRef::Adopt(e);
  }

  EntityRef At(unsigned index) {
    ICADEntity* e = nullptr;
    EXPECT_EQ(drawing->GetEntityAt(index, &e), 0);
    return EntityRef::Adopt(e);
  }

  // Writing through the returned pointer changes the entity's own record without going through its
  // setters.
  static CADEntityDataHdr* Rec(ICADEntity* e) {
    CADEntityDataHdr* r = nullptr;
    e->GetEntityData(&r);
    return r;
  }

  static std::vector<T_POINT2D> Points(ICADEntity* e) {
    std::vector<T_POINT2D> pts(e->GetPtCount());
    for (unsigned i = 0; i < pts.size(); ++i) e->GetPoint(i, &pts[i]);
    return pts;
  }

  static void SetPoints(ICADEntity* e, const std::vector<T_POINT2D>& pts) {
    // A failed ASSERT_EQ leaves only this helper, and the calling test goes on.
    for (unsigned i = 0; i < pts.size(); ++i) ASSERT_EQ(e->SetPoint(i, &pts[i]), 0);
  }

  static void OnChange(ICADEntity* e, void* user) {
    static_cast<DrawingTest*>(user)->changes.push_back(e);
  }

  DrawingRef drawing;
  // Holds bare pointers without references, so compare them but do not follow them once an entity
  // may be gone.
  std::vector<ICADEntity*> changes;
};

MATCHER_P2(NearPoint, x, y, "") {
  return std::abs(arg.x - x) < 1e-9 && std::abs(arg.y - y) < 1e-9;
}

}  // namespace Dravio::testing
