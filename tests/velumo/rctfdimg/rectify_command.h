#pragma once
// The rectify command of a photograph's window through the real program:
// the set-up dialog confirmed as it stands, the wait dialog running its own
// loop.
#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <cstdint>
#include <numbers>

#include "tests/velumo/harness/session.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/srcimg/rectify_setup_dialog.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumolib/project/images.h"

namespace velumo::harness {

struct TEdge {
  Kartex::T_POINT2D a, b;  // (column, row) of the photograph
  bool vertical;
};

// The first walk of a new user on the sample photograph: the building's
// left corner and a ground-floor pillar, then the two lower floor bands, in
// drawing points of the photograph (pixels, y up).
inline constexpr TEdge kFirstWalkLines[] = {
    {{154.2, 463.2}, {152.2, 243.6}, true},
    {{511.6, 185.4}, {512.6, 73.1}, true},
    {{279.8, 166.0}, {509.6, 188.5}, false},
    {{254.3, 185.4}, {484.0, 216.0}, false},
};

// A plumb line from a to b, drawing points of the photograph (y up).
inline void AddPlumbLine(VelumoLib::IVelumoSrcImage* image, Kartex::T_POINT2D a,
                         Kartex::T_POINT2D b, bool vertical, double length, std::uint8_t flags) {
  VelumoLib::VelumoSrcCadente c{};
  c.Size = sizeof c;
  c.P1 = a;
  c.P2 = b;
  c.Angle = vertical ? 0 : std::numbers::pi / 2;
  c.Length = length;
  c.Flags = flags;
  c.Weight = 1.0;
  image->NewCadenteCode(u"PL", c.Code);
  std::uint32_t index = 0;
  ASSERT_EQ(image->AddCadente(&c, &index), 0u);
}

// A blank grey photograph of w x h pixels at 72 dpi, saved as `name` in the
// work folder and added to a new project: its id, and its window opened
// into `form` (null when it did not open).
inline std::uint32_t OpenBlankPhotograph(TSession& s, int w, int h, const char* name,
                                         TSourceImageForm** form) {
  QImage photo(w, h, QImage::Format_Grayscale8);
  photo.fill(200);
  photo.setDotsPerMeterX(2835);  // 72 dpi
  photo.setDotsPerMeterY(2835);
  const auto file = s.WorkFolder() / name;
  EXPECT_TRUE(photo.save(QString::fromStdString(file.string())));
  photo = QImage();
  const std::uint32_t srcId = s.NewProjectWithImage(file);
  *form = s.OpenSourceFromTree(srcId);
  return srcId;
}

// The view of the photograph's window at `zoom` about `centre`, and the
// plumb line tool `tool` (Ctrl+Alt+V vertical, Ctrl+Alt+H horizontal)
// started from the window system's keys.
inline void StartPlumbLine(TSession& s, TSourceImageForm& form, Qt::Key tool, double zoom,
                           Kartex::T_POINT2D centre) {
  s.SetView(form, zoom, centre);
  form.PaintBox()->setFocus();
  QTest::keyClick(s.Main().windowHandle(), tool, Qt::ControlModifier | Qt::AltModifier);
  s.Settle();
}

// Plumb lines on the small sample photograph (edges of 100 to 600 pixels)
// leave the ratio of height to width open to a pixel's clicks: the rectify
// command asks before it takes the usual camera's, saying what to add
// (`advice`), and OK goes on.
inline void ExpectOpenRatioQuestion(TSession& s, const QString& advice = GetMsg(msg::m5797)) {
  s.ExpectBox(TMsgAnswer::kOk, advice);
}

// The words of the question of axes the clicks leave open, before its
// figure.
inline QString AxesQuestionLead() {
  const QString one = FormatMsg(msg::m5825, 1.0), two = FormatMsg(msg::m5825, 2.0);
  int n = 0;
  while (n < one.size() && n < two.size() && one[n] == two[n]) ++n;
  return one.left(n);
}

struct TRectifyRun {
  QStringList shown;  // object names of the dialogs, in order
  // The window of the one rectified image the command made, or null.
  TRectifiedImageForm* form = nullptr;
};

inline TRectifyRun RunRectifyCommand(TSession& s, std::uint32_t srcId,
                                     VelumoLib::IVelumoSrcImage* image) {
  TRectifyRun run;
  const auto previous = TDialogRunner::Install([&run](QDialog& d) {
    run.shown << d.objectName();
    if (dynamic_cast<TRectificationSetupDlg*>(&d)) {
      if (auto* ok = d.findChild<QPushButton*>("OkBtn")) ok->click();
      return d.result();
    }
    return d.exec();
  });
  s.Command(srccmd::kRectify);
  TDialogRunner::Install(previous);
  s.Settle();
  std::uint32_t count = 0, cmpId = 0;
  if (image->GetComputedImageCount(&count) != 0 || count != 1 ||
      image->GetComputedImageID(0, &cmpId) != 0)
    return run;
  run.form = dynamic_cast<TRectifiedImageForm*>(s.Project().GetCmpImageForm(srcId, cmpId));
  return run;
}

}  // namespace velumo::harness
