// Lens corrections of a photograph, then the project closed without saving:
// the corrected bitmaps the program wrote for images the saved project does
// not hold are removed; the one the saved project holds, the photograph and
// a bitmap the user had beside them stay. The bitmaps and the work file are
// the user's files: readable as the umask lets new files be.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <fstream>
#include <set>
#include <string>

#include "tests/velumo/srcimg/imagetools/image_tools_fixture.h"
#include "velumo/shell/main_form.h"
#include "velumo/srcimg/source_undistort.h"
#include "velumo/srcimg/undistort_wait_dialog.h"
#include "velumolib/project/project.h"
#include "velumolib/rectification/pixel_frame.h"

namespace velumo::harness::imagetools {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1200, kHeight = 800;
constexpr double kBarrel = -3.0e-7;  // distorted = centre + d (1 + k |d|^2)
constexpr std::uint16_t kFileClose = 115;
const QPointF kCentre{kWidth / 2.0, kHeight / 2.0};

QPointF Distort(QPointF p) {
  const QPointF d = p - kCentre;
  return kCentre + d * (1 + kBarrel * (d.x() * d.x() + d.y() * d.y()));
}

// A grid of straight lines as a lens with barrel distortion shows it.
QImage DistortedGrid() {
  QImage image(kWidth, kHeight, QImage::Format_RGB888);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 2));
  const auto curve = [&](QPointF a, QPointF b) {
    QPainterPath path(Distort(a));
    for (int i = 1; i <= 64; ++i) path.lineTo(Distort(a + (b - a) * (i / 64.0)));
    painter.drawPath(path);
  };
  for (int y = 50; y < kHeight; y += 100) curve({50, double(y)}, {kWidth - 50.0, double(y)});
  for (int x = 50; x < kWidth; x += 100) curve({double(x), 50}, {double(x), kHeight - 50.0});
  return image;
}

std::set<fs::path> Bitmaps(const fs::path& folder) {
  std::set<fs::path> out;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".bmp") out.insert(entry.path());
  return out;
}

class UnsavedBitmapsTest : public SessionTest {
 protected:
  // The distorted grid as the project's photograph, with markers on the
  // top, bottom and left lines of the grid; its id.
  std::uint32_t CorrectablePhoto(TSession& s, const fs::path& photo) {
    EXPECT_TRUE(DistortedGrid().save(QString::fromStdString(photo.string())));
    const std::uint32_t photoId = s.NewProjectWithImage(photo);
    TSourceImageForm* form = s.OpenSourceFromTree(photoId);
    EXPECT_NE(form, nullptr);
    if (!form) return photoId;
    const auto model = [](QPointF p) {
      return VelumoLib::RasterToDrawing({p.x(), p.y()}, kHeight);
    };
    const T_POINT2D axis = model(kCentre);
    form->SourceImage()->SetOpticalAxis(&axis);
    const QPointF edges[][2] = {
        {{150, 50}, {1050, 50}}, {{150, 750}, {1050, 750}}, {{50, 150}, {50, 650}}};
    for (const auto& e : edges)
      AddMarker(form->SourceImage(), model(Distort(e[0])), model(Distort(e[1])),
                model(Distort((e[0] + e[1]) / 2)));
    return photoId;
  }
  // One lens correction of the photograph's window, through the main
  // window; the bitmap it wrote.
  fs::path Correct(TSession& s, std::uint32_t photoId) {
    TSourceImageForm* form = s.OpenSourceFromTree(photoId);
    EXPECT_NE(form, nullptr);
    const std::set<fs::path> before = Bitmaps(s.WorkFolder());
    s.Answer<TUndistortWaitDialog>([](TUndistortWaitDialog& d) { d.exec(); });
    EXPECT_TRUE(s.Command(kCmdUndistort));
    s.Settle();
    std::set<fs::path> added;
    for (const fs::path& p : Bitmaps(s.WorkFolder()))
      if (!before.count(p)) added.insert(p);
    EXPECT_EQ(added.size(), 1u) << s.Boxes().join('|').toStdString();
    return added.empty() ? fs::path() : *added.begin();
  }
};

TEST_F(UnsavedBitmapsTest, ClosingWithoutSavingRemovesOnlyTheBitmapsItWroteForUnsavedImages) {
  RunSession([this](TSession& s) {
    const fs::path photo = s.WorkFolder() / "grid.png";
    const std::uint32_t photoId = CorrectablePhoto(s, photo);
    // A bitmap of the user's, named as the program names its own.
    const fs::path users = s.WorkFolder() / "facciata_Uuser01.bmp";
    std::ofstream(users) << "the user's";

    const fs::path saved = Correct(s, photoId);
    ASSERT_FALSE(saved.empty());
    ASSERT_TRUE(s.Project().DoCmd_Save());
    const fs::path second = Correct(s, photoId);
    const fs::path third = Correct(s, photoId);
    ASSERT_FALSE(second.empty());
    ASSERT_FALSE(third.empty());
    EXPECT_TRUE(s.Project().Modified());

    // File > Close, answered No to saving.
    yesNoCancel = TPrjAnswer::kNo;
    ASSERT_TRUE(s.Command(kFileClose));
    s.Settle();
    EXPECT_FALSE(s.Project().ProjectOpen());
    EXPECT_FALSE(fs::exists(second));
    EXPECT_FALSE(fs::exists(third));
    EXPECT_TRUE(fs::exists(saved)) << "the saved project holds it";
    EXPECT_TRUE(fs::exists(users));
    EXPECT_TRUE(fs::exists(photo));
    EXPECT_TRUE(fs::exists(s.WorkFolder() / "facciata.vwk"));
  });
}

// The corrected bitmap and the work file take the mode the umask gives new
// files, as the photograph the user made has: one sharing the
// folder opens them as the photograph.
TEST_F(UnsavedBitmapsTest, CorrectedBitmapsAndTheWorkFileHaveTheModeTheUmaskGives) {
  const struct { mode_t umask, expected; } cases[] = {{022, 0644}, {027, 0640}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.umask);
    // New files every time: a file replaced keeps its mode.
    for (const auto& e : fs::directory_iterator(work.Path())) fs::remove_all(e.path());
    const mode_t old = ::umask(c.umask);
    RunSession([this, &c](TSession& s) {
      const fs::path photo = s.WorkFolder() / "grid.png";
      const std::uint32_t photoId = CorrectablePhoto(s, photo);
      const fs::path corrected = Correct(s, photoId);
      ASSERT_FALSE(corrected.empty());
      ASSERT_TRUE(s.Project().DoCmd_Save());
      const auto modeOf = [](const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
      };
      EXPECT_EQ(modeOf(photo), c.expected) << "as the user's own files";
      EXPECT_EQ(modeOf(corrected), c.expected) << std::oct << modeOf(corrected);
      EXPECT_EQ(modeOf(s.WorkFolder() / "facciata.vwk"), c.expected);
    });
    ::umask(old);
  }
}

}  // namespace
}  // namespace velumo::harness::imagetools
