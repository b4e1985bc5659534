#pragma once
// A draw target for window tests: lines and points of the drawing go into
// the window's display list in content pixels (device + 2068), one group
// per entity, as the windows' own draw targets record them.
#include "dravio/model/drawing_imp.h"
#include "dravio/render/draw_target.h"
#include "platform/fondix/std_ref.h"
#include "tests/velumo/imagewin/image_window_fixture.h"
#include "velumo/imagewin/base_image_form.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/imagewin/velumo_display_list.h"

namespace imagewin_test {

class TFormDrawTarget : public Dravio::ICADDrawTargetImp {
 public:
  using T_POINT2D = Kartex::T_POINT2D;
  TFormDrawTarget(velumo::TBaseImageForm* form, velumo::IVelumoDisplayList* list)
      : form_(form), list_(list) {}

  int CvtDrawing2Device(const T_POINT2D* in, T_POINT2D* out) override {
    if (!in || !out) return 10;
    const T_POINT2D c = form_->WorldToClient(*in);
    *out = {c.x + form_->PaintBox()->HorzPos(), c.y + form_->PaintBox()->VertPos()};
    return 0;
  }
  int BeginVistraGroup(void* entity, unsigned selected) override {
    Vistra::TVistraOpInfo info;
    info.AppRef = reinterpret_cast<std::uintptr_t>(entity);
    return int(list_->Recorder().BeginGroup(&info, selected ? 1 : 0));
  }
  int EndVistraGroup(void*) override { return int(list_->Recorder().EndGroup()); }
  int GetColor(Pixara::GfxColor*) override { return 0; }
  int SetColor(const Pixara::GfxColor*) override { return 0; }
  int GetLineWidth(int*) override { return 0; }
  int SetLineWidth(int) override { return 0; }
  int Line(const T_POINT2D* a, const T_POINT2D* b, unsigned) override {
    T_POINT2D da, db;
    CvtDrawing2Device(a, &da);
    CvtDrawing2Device(b, &db);
    Vistra::IDisplayListImp& rec = list_->Recorder();
    rec.PenUp();
    rec.MoveTo(int(da.x), int(da.y));
    rec.PenDown();
    rec.MoveTo(int(db.x), int(db.y));
    rec.PenUp();
    return 0;
  }
  int Point(const T_POINT2D* p, unsigned flags) override { return Line(p, p, flags); }
  int DrawHandle(const T_POINT2D*) override { return 0; }

 private:
  velumo::TBaseImageForm* form_;
  velumo::IVelumoDisplayList* list_;
};

// A grid window whose drawing holds one line from kA to kB, with a draw
// target into its display list (not yet handed to the window).
class TOneLineForm : public TGridTestForm {
 public:
  static constexpr Kartex::T_POINT2D kA{300, 1000}, kB{700, 1000};

  void Loaded() override {
    Dravio::ICADEntity* raw = nullptr;
    drawing->NewEntity(Dravio::CAD_ENTITY_LINE, 0, &raw, 0);
    line = Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw);
    line->SetPoint(0, &kA);
    line->SetPoint(1, &kB);
    TGridTestForm::Loaded();
    target = Fondix::StdRef<TFormDrawTarget>::Adopt(new TFormDrawTarget(this, DisplayList()));
  }
  void Attach() {
    SetDrawing(drawing.get());
    SetDrawTarget(target.get());
  }
  void TearDown() override {
    SetDrawTarget(nullptr);
    SetDrawing(nullptr);
    TGridTestForm::TearDown();
  }

  Fondix::StdRef<Dravio::ICADDrawingImp> drawing =
      Fondix::StdRef<Dravio::ICADDrawingImp>::Adopt(new Dravio::ICADDrawingImp);
  Fondix::StdRef<Dravio::ICADEntity> line;
  Fondix::StdRef<TFormDrawTarget> target;
};

}  // namespace imagewin_test
