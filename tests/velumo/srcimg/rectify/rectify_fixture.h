#pragma once
// The program's messages and settings, message boxes recorded, modal
// dialogs answered by the test, and a project whose one source image is a
// synthetic façade photograph with its evidence.
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "../../foundation/shell_fixture.h"
#include "platform/imarex/raster_image_imp.h"
#include "velumo/foundation/app_globals.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/srcimg/rectify_setup_dialog.h"
#include "velumo/srcimg/source_rectify.h"
#include "velumolib/project/project_fixture.h"
#include "velumolib/rectification/pixel_frame.h"
#include "velumolib/rectification/rectifier_test_support.h"
#include "velumolib/rectification/synthetic_scene.h"

namespace velumo::testing {

class RectifyTest : public ShellTest {
 protected:
  using Answer = std::function<int(QDialog&)>;

  void SetUp() override {
    ShellTest::SetUp();
    InitVelumoGlobals();
    TMsgBox::Install([this](const QString& text, TMsgIcon, TMsgButtons) {
      // The question of axes the clicks leave open is answered OK and kept
      // apart.
      (text.startsWith(AxesQuestionLead()) ? axesQuestions : boxes) << text;
      return TMsgAnswer::kOk;
    });
    TDialogRunner::Install([this](QDialog& dialog) {
      dialogs << dialog.objectName();
      if (answers.empty()) return dialog.exec();
      Answer answer = std::move(answers.front());
      answers.pop_front();
      return answer(dialog);
    });
  }
  void TearDown() override {
    TDialogRunner::Install(nullptr);
    TMsgBox::Install(nullptr);
    SaveVelumoGlobals();
    ShellTest::TearDown();
  }

  // Presses the named button of the dialog and answers its result.
  static Answer Press(const char* button) {
    return [button](QDialog& d) {
      d.findChild<QPushButton*>(QLatin1String(button))->click();
      return d.result();
    };
  }
  // Runs the dialog's real loop after `first` acted on it.
  static Answer Loop(std::function<void(QDialog&)> first = {}) {
    return [first = std::move(first)](QDialog& d) {
      if (first) first(d);
      return d.exec();
    };
  }

  // The first message of every box shown, in order.
  QStringList FirstLines() const {
    QStringList out;
    for (const QString& b : boxes) out << b.section(QLatin1Char('\n'), 0, 0);
    return out;
  }

  // The words of the axes question before its figure.
  static QString AxesQuestionLead() {
    const QString one = FormatMsg(msg::m5825, 1.0), two = FormatMsg(msg::m5825, 2.0);
    int n = 0;
    while (n < one.size() && n < two.size() && one[n] == two[n]) ++n;
    return one.left(n);
  }

  QStringList boxes;
  QStringList axesQuestions;  // the axes questions answered OK
  QStringList dialogs;
  std::deque<Answer> answers;
};

// Writes a raster as a PNG picture of the build folder, for a person to
// look at.
inline void SavePicture(Imarex::IRasterImage* raster, const QString& file) {
  std::uint32_t w = 0, h = 0;
  raster->GetSize(&w, &h);
  QImage img(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB32);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t c = VelumoTest::PixelColor(raster, x, y);
      img.setPixel(static_cast<int>(x), static_cast<int>(y),
                   qRgb(c & 0xFF, (c >> 8) & 0xFF, c >> 16));
    }
  EXPECT_TRUE(img.save(QDir(VELUMO_RECTIFY_PICTURE_DIR).filePath(file)));
}

// The project window's part of a rectification: the result added to the
// source as a rectified image of the raster's size.
inline unsigned AddRectifiedToSource(VelumoLib::IVelumoSrcImage* src, Imarex::IRasterImage* raster,
                                     std::uint32_t* id) {
  std::uint32_t w = 0, h = 0;
  raster->GetSize(&w, &h);
  const RXL_IMGINFO info = VelumoLib::testing::ImgInfo(u"/photos/facade_R0001.bmp", w, h);
  return src->AddComputedImage(VelumoLib::kCompKindRect, &info, id);
}

// Where the windows' dark glass meets their red panes: counted from the
// red side, two pixels away so that resampled edges do not count.
struct TPaneSides {
  int darkRight = 0, darkLeft = 0, darkBelow = 0, darkAbove = 0;
};

inline TPaneSides PaneSides(Imarex::IRasterImage* raster) {
  std::uint32_t w = 0, h = 0;
  raster->GetSize(&w, &h);
  enum : std::uint8_t { kOther, kRed, kDark };
  std::vector<std::uint8_t> kind(std::size_t{w} * h, kOther);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t c = VelumoTest::PixelColor(raster, x, y);
      const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = c >> 16;
      if (r > 150 && g < 90 && b < 90) kind[std::size_t{y} * w + x] = kRed;
      if (r < 70 && g < 80 && b < 100 && r + g + b > 30) kind[std::size_t{y} * w + x] = kDark;
    }
  auto at = [&](std::uint32_t x, std::uint32_t y) { return kind[std::size_t{y} * w + x]; };
  TPaneSides sides;
  for (std::uint32_t y = 2; y + 2 < h; ++y)
    for (std::uint32_t x = 2; x + 2 < w; ++x) {
      if (at(x, y) != kRed) continue;
      sides.darkRight += at(x + 2, y) == kDark;
      sides.darkLeft += at(x - 2, y) == kDark;
      sides.darkBelow += at(x, y + 2) == kDark;
      sides.darkAbove += at(x, y - 2) == kDark;
    }
  return sides;
}

// A plumb line drawn between two points of the photograph (fractions of
// its width and height from the top left), straightened on the façade
// through its middle: its ends as raster positions.
inline std::array<Kartex::T_POINT2D, 2> StraightOnFacade(const VelumoTest::CSyntheticScene& scene,
                                                         Kartex::T_POINT2D a, Kartex::T_POINT2D b,
                                                         bool vertical) {
  const Kartex::T_POINT2D size{scene.Params().width - 1.0, scene.Params().height - 1.0};
  Kartex::T_POINT2D fa = scene.IdealPixelToFacade({a.x * size.x, a.y * size.y});
  Kartex::T_POINT2D fb = scene.IdealPixelToFacade({b.x * size.x, b.y * size.y});
  if (vertical)
    fa.x = fb.x = (fa.x + fb.x) / 2;
  else
    fa.y = fb.y = (fa.y + fb.y) / 2;
  return {scene.FacadeToPixel(fa), scene.FacadeToPixel(fb)};
}

// A façade photographed with a tilted camera, in a project of its own.
struct TSceneProject {
  // Without `render` the photograph is a blank raster of its size and
  // resolution: enough for the orientation, which reads the evidence only.
  explicit TSceneProject(const VelumoTest::TSceneParams& params, bool render = true)
      : scene(params) {
    if (render) {
      raster = scene.RenderPhoto();
    } else {
      raster = Fondix::StdRef<Imarex::IRasterImage>::Adopt(new Imarex::IRfRasterImageImp());
      EXPECT_EQ(raster->Create(params.width, params.height, 8), 0);
      raster->SetResolutionX(params.camera.dpi);
      raster->SetResolutionY(params.camera.dpi);
    }
    const RXL_IMGINFO info =
        VelumoLib::testing::ImgInfo(u"/photos/facade.png", params.width, params.height);
    std::uint32_t id = 0;
    EXPECT_EQ(project->AddSourceImage(&info, &id), 0u);
    image = VelumoLib::testing::Src(project.get(), id);
    // Read upright, as the program frames a photograph it adds.
    image->SetUpright(1);
    const Kartex::T_POINT2D axis = Model(scene.OpticalAxis());
    image->SetOpticalAxis(&axis);
  }

  // A raster position (column, row) of the photograph as the model keeps
  // it: a drawing point, y up from the bottom edge.
  Kartex::T_POINT2D Model(Kartex::T_POINT2D pixel) const {
    return VelumoLib::RasterToDrawing(pixel, scene.Params().height);
  }

  void AddPlumbLine(Kartex::T_POINT2D a, Kartex::T_POINT2D b, double angle, double length = 0.0,
                    std::uint8_t flags = 2) {
    auto c = VelumoLib::testing::Item<VelumoLib::VelumoSrcCadente>();
    c.P1 = a;
    c.P2 = b;
    c.Angle = angle;
    c.Length = length;
    c.Weight = 1.0;
    c.Flags = flags;
    std::uint32_t index = 0;
    EXPECT_EQ(image->AddCadente(&c, &index), 0u);
  }
  // The scene's window edges and outline, each with its length.
  void AddScenePlumbLines() {
    for (const auto& l : scene.PlumbLines()) {
      const double dx = l.facadeEnd.x - l.facadeStart.x, dy = l.facadeEnd.y - l.facadeStart.y;
      AddPlumbLine(Model(l.start), Model(l.end), l.refAngle, std::hypot(dx, dy), 0);
    }
  }
  void AddControlPoint(Kartex::T_POINT2D pixel, double x, double y, std::uint8_t flags = 0) {
    auto p = VelumoLib::testing::Item<VelumoLib::VelumoSrcGCPoint>();
    p.Position = pixel;
    p.X = x;
    p.Y = y;
    p.Weight = 1.0;
    p.Flags = flags;
    std::uint32_t index = 0;
    EXPECT_EQ(image->AddGCPoint(&p, &index), 0u);
  }
  std::uint32_t ComputedCount() const {
    std::uint32_t n = 0;
    image->GetComputedImageCount(&n);
    return n;
  }

  VelumoTest::CSyntheticScene scene;
  VelumoLib::testing::ProjectRef project = VelumoLib::testing::MakeProject();
  VelumoLib::testing::SrcRef image;
  Fondix::StdRef<Imarex::IRasterImage> raster;
};

// The rectify command whose result is added to the project and opened:
// the opened raster is kept.
class RectifyIntoWindowTest : public RectifyTest {
 protected:
  void SetUp() override {
    RectifyTest::SetUp();
    RectificationSetupDlgLP = TRectificationSetup{};
    hooks.addToProject = &AddRectifiedToSource;
    hooks.openWindow = [this](VelumoLib::IVelumoSrcImage*, std::uint32_t,
                              Fondix::StdRef<Imarex::IRasterImage> raster) {
      opened = std::move(raster);
    };
  }

  // Rectifies the project's photograph with the setup dialog's defaults,
  // keeps the picture for a person to look at, and checks that every red
  // pane stands at its window's top left: the glass to its right and below
  // it, the façade upright and unmirrored.
  void RectifyUpright(TSceneProject& s, const QString& picture, TRectifyResult* result) {
    answers.push_back(Press("OkBtn"));
    answers.push_back(Loop());
    opened = {};
    *result = DoCmd_Rectify({s.project.get(), s.image.get(), s.raster.get(), &main}, hooks);
    ASSERT_EQ(result->outcome, TRectifyOutcome::kAdded) << boxes.join('|').toStdString();
    ASSERT_TRUE(opened);
    SavePicture(opened.get(), picture);
    const TPaneSides sides = PaneSides(opened.get());
    ASSERT_GT(sides.darkRight + sides.darkLeft, 20);
    ASSERT_GT(sides.darkBelow + sides.darkAbove, 20);
    EXPECT_GT(sides.darkRight, 4 * sides.darkLeft) << "the façade is mirrored left to right";
    EXPECT_GT(sides.darkBelow, 4 * sides.darkAbove) << "the façade is upside down";
  }

  TRectifyHooks hooks;
  QWidget main;
  Fondix::StdRef<Imarex::IRasterImage> opened;
};

using VelumoTest::TiltedScene;

}  // namespace velumo::testing
