// The mosaic command through the real program: the wizard's pages, the
// candidates of each kind, the mosaicator it configures, the computation
// behind the wait dialog and the new source image.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image.h"
#include "platform/lintra/wide_text.h"
#include "platform/pixara/roto_trans.h"
#include "platform/rasfil/image_file_probe.h"
#include "support/write_refusal.h"
#include "tests/velumo/harness/session.h"
#include "velumo/foundation/file_dialogs.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/raster_presenter.h"
#include "velumo/project/mosaic_params.h"
#include "velumo/project/mosaic_setup_dlg.h"
#include "velumo/project/mosaic_wait_dlg.h"
#include "velumo/project/project_save.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"
#include "velumolib/rectification/mosaicator.h"

namespace velumo::harness {
namespace {

namespace fs = std::filesystem;
using RctRef = Fondix::StdRef<VelumoLib::IVelumoRectifiedImage>;

// The ground: 10 x 4 blocks of 100 pixels, each of its own colour; one
// pixel is a centimetre.
constexpr int kGroundW = 1000, kGroundH = 400, kBlock = 100;

QRgb BlockColour(int bx, int by) {
  return qRgb(20 + 23 * bx, 40 + 50 * by, (bx + by) % 2 ? 210 : 50);
}

struct TPart {
  std::uint32_t srcId = 0, cmpId = 0;
  RctRef image;
};

// A rectified image of the ground's columns [x0, x0 + width), without a
// georeference.
TPart AddRectified(TSession& s, std::uint32_t srcId, int x0, int width, const std::string& name) {
  QImage picture(width, kGroundH, QImage::Format_RGB888);
  for (int y = 0; y < kGroundH; ++y)
    for (int x = 0; x < width; ++x)
      picture.setPixel(x, y, BlockColour((x0 + x) / kBlock, y / kBlock));
  const fs::path file = s.WorkFolder() / name;
  EXPECT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG"));
  VelumoLib::IVelumoSrcImage* rawSrc = nullptr;
  EXPECT_EQ(s.Project().GetProject()->GetSourceImageByID(srcId, &rawSrc), 0u);
  const auto src = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(rawSrc);
  RXL_IMGINFO info{};
  info.Size = sizeof info;
  EXPECT_EQ(Rasfil::GetImageFileInfo(file.u16string().c_str(), &info), 0);
  TPart part;
  part.srcId = srcId;
  EXPECT_EQ(src->AddComputedImage(VelumoLib::kCompKindRect, &info, &part.cmpId), 0u);
  VelumoLib::IVelumoCmpImage* cmp = nullptr;
  EXPECT_EQ(src->GetComputedImageByID(part.cmpId, &cmp), 0u);
  const auto held = Fondix::StdRef<VelumoLib::IVelumoCmpImage>::Adopt(cmp);
  part.image = RctRef::Share(dynamic_cast<VelumoLib::IVelumoRectifiedImage*>(cmp));
  const Kartex::T_POINT2D trapezium[4] = {
      {0, 0}, {double(width - 1), 0}, {double(width - 1), kGroundH - 1.0}, {0, kGroundH - 1.0}};
  EXPECT_EQ(part.image->SetTrapezium(trapezium), 0u);
  return part;
}

// The same georeferenced by a similarity fitted to three points, with
// `points` control points.
TPart AddPart(TSession& s, std::uint32_t srcId, int x0, int width, int points,
              const std::string& name) {
  TPart part = AddRectified(s, srcId, x0, width, name);
  const auto roto = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(Pixara::CreateGfxRotoTrans());
  EXPECT_EQ(roto->BeginCalc(0, Pixara::kRtKindSimilarity), 0);
  const std::pair<Kartex::T_POINT2D, Kartex::T_POINT2D> pairs[] = {
      {{0, 0}, {x0 * 0.01, 0}}, {{100, 0}, {x0 * 0.01 + 1, 0}}, {{0, 100}, {x0 * 0.01, 1}}};
  for (const auto& [image, ground] : pairs) {
    Pixara::GfxRotoTransObservation o{};
    o.Size = sizeof o;
    o.First = image;
    o.Second = ground;
    EXPECT_EQ(roto->AddObservation(&o, 0), 0);
  }
  EXPECT_EQ(roto->Calc(0), 0);
  EXPECT_EQ(part.image->SetRotoTrans(roto.get()), 0u);
  for (int i = 0; i < points; ++i) {
    VelumoLib::VelumoRctfdGCPoint p{};
    p.Size = sizeof p;
    p.ImagePt = {50.0 + 100 * i, 50.0};
    std::uint32_t index = 0;
    EXPECT_EQ(part.image->AddGCPoint(&p, &index), 0u);
  }
  return part;
}

// A control point of the image with the code, at the drawing point (x, y).
void AddPoint(const TPart& part, const char16_t* code, double x, double y) {
  VelumoLib::VelumoRctfdGCPoint g{};
  g.Size = sizeof g;
  std::copy_n(code, std::char_traits<char16_t>::length(code), g.Code);
  g.ImagePt = {x, y};
  std::uint32_t index = 0;
  ASSERT_EQ(part.image->AddGCPoint(&g, &index), 0u);
}

std::uint32_t SourceCount(TSession& s) {
  std::uint32_t n = 0;
  s.Project().GetProject()->GetSourceImageCount(&n);
  return n;
}

// The mosaic command, its wait dialog left to run to the end.
void RunMosaicCommand(TSession& s) {
  s.Answer<TMosaicizingWaitDialog>([](TMosaicizingWaitDialog& w) { w.exec(); });
  EXPECT_TRUE(s.Command(904));
  s.Settle();
}

class MosaicCommandTest : public SessionTest {
 protected:
  void TearDown() override {
    TMosaicSetupDlg::ForgetRememberedParams();
    SessionTest::TearDown();
  }
};

// Walks the wizard to its last page with the kind and every candidate.
void WalkToFinish(TMosaicSetupDlg& d, bool georeferenced) {
  ASSERT_EQ(d.Page(), TMosaicSetupDlg::PG_INTRO);
  EXPECT_FALSE(d.PrevBtn()->isEnabled());
  d.NextBtn()->click();
  ASSERT_EQ(d.Page(), TMosaicSetupDlg::PG_MOSTYPE);
  (georeferenced ? d.GeoReferencedRB() : d.RegisteredRB())->click();
  d.NextBtn()->click();
  ASSERT_EQ(d.Page(), TMosaicSetupDlg::PG_SELIMGS);
  EXPECT_FALSE(d.NextBtn()->isEnabled()) << "two images are needed";
  d.AddAllImgsButton()->click();
  ASSERT_TRUE(d.NextBtn()->isEnabled());
  d.NextBtn()->click();
  d.NextBtn()->click();
  ASSERT_EQ(d.Page(), TMosaicSetupDlg::PG_PARAMS2);
}

TEST_F(MosaicCommandTest, CandidatesFollowTheKindAndTheProjectOrder) {
  RunSession([&](TSession& s) {
    const std::uint32_t srcId = s.NewProjectWithImage(s.WriteGridPicture());
    // Two usable points only: not for a mosaic by points.
    const TPart a = AddPart(s, srcId, 0, 600, 2, "a_R.png");
    const TPart b = AddPart(s, srcId, 400, 600, 3, "b_R.png");
    const TPart c = AddPart(s, srcId, 200, 600, 4, "c_R.png");
    // A third point flagged unused does not count.
    VelumoLib::VelumoRctfdGCPoint unused{};
    unused.Size = sizeof unused;
    unused.Flags = 0x4;
    std::uint32_t index = 0;
    EXPECT_EQ(a.image->AddGCPoint(&unused, &index), 0u);
    VelumoLib::IVelumoProject* project = s.Project().GetProject();
    std::vector<std::uint32_t> byPoints, byGeoRef;
    for (const MosaicCandidate& m : BuildCandidateList(project, kMosaicByPoints))
      byPoints.push_back(m.CmpImageID);
    for (const MosaicCandidate& m : BuildCandidateList(project, kMosaicByGeoRef))
      byGeoRef.push_back(m.CmpImageID);
    EXPECT_EQ(byPoints, (std::vector<std::uint32_t>{b.cmpId, c.cmpId}));
    EXPECT_EQ(byGeoRef, (std::vector<std::uint32_t>{a.cmpId, b.cmpId, c.cmpId}));
    // A georeference set by hand, not fitted to points, does not qualify.
    const auto roto = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(Pixara::CreateGfxRotoTrans());
    Pixara::GfxRotoTransStreamableCoeffs coeffs = Pixara::IdentityRotoTransCoeffs();
    EXPECT_EQ(roto->SetCoeffs(&coeffs), 0);
    EXPECT_EQ(c.image->SetRotoTrans(roto.get()), 0u);
    EXPECT_EQ(BuildCandidateList(project, kMosaicByGeoRef).size(), 2u);
  });
}

TEST_F(MosaicCommandTest, WizardKeepsTheSelectionForTheSameKindAndShowsItInProjectOrder) {
  RunSession([&](TSession& s) {
    const std::uint32_t srcId = s.NewProjectWithImage(s.WriteGridPicture());
    AddPart(s, srcId, 0, 600, 3, "a_R.png");
    AddPart(s, srcId, 400, 600, 3, "b_R.png");
    AddPart(s, srcId, 200, 600, 3, "c_R.png");
    s.Answer<TMosaicSetupDlg>([](TMosaicSetupDlg& d) {
      d.NextBtn()->click();
      d.NextBtn()->click();
      ASSERT_EQ(d.AllImgsListBox()->count(), 3);
      // C, then A, then B.
      for (int row : {2, 0, 0}) {
        d.AllImgsListBox()->setCurrentRow(row);
        d.AddImgButton()->click();
      }
      EXPECT_EQ(d.SelImgsListBox()->item(0)->text(), QStringLiteral("c_R.png"));
      d.NextBtn()->click();
      d.PrevBtn()->click();
      // Back on the page, the selected list is in the project's order.
      ASSERT_EQ(d.SelImgsListBox()->count(), 3);
      EXPECT_EQ(d.SelImgsListBox()->item(0)->text(), QStringLiteral("a_R.png"));
      EXPECT_EQ(d.SelImgsListBox()->item(2)->text(), QStringLiteral("c_R.png"));
      // The same kind keeps the selection; the other kind rebuilds it.
      d.PrevBtn()->click();
      d.NextBtn()->click();
      EXPECT_EQ(d.SelImgsListBox()->count(), 3);
      d.PrevBtn()->click();
      d.GeoReferencedRB()->click();
      d.NextBtn()->click();
      EXPECT_EQ(d.SelImgsListBox()->count(), 0);
      EXPECT_EQ(d.AllImgsListBox()->count(), 3);
      d.CancelButton()->click();
    });
    EXPECT_TRUE(s.Command(904));
  });
}

TEST_F(MosaicCommandTest, FinishConfiguresTheMosaicatorAsTheControlsSay) {
  RunSession([&](TSession& s) {
    const std::uint32_t srcId = s.NewProjectWithImage(s.WriteGridPicture());
    const TPart a = AddPart(s, srcId, 0, 600, 3, "a_R.png");
    const TPart b = AddPart(s, srcId, 400, 600, 3, "b_R.png");
    MosaicParams params;
    TMosaicSetupDlg d(nullptr, s.Project().GetProject(), &s.Project(), &params);
    d.show();
    // The first wizard of a run starts from the defaults.
    EXPECT_EQ(d.MaxColorsCB()->currentIndex(), 2);
    EXPECT_EQ(d.DigitalMethodCB()->currentIndex(), 2);
    EXPECT_EQ(d.ImgPosMethodCB()->currentIndex(), 3);
    EXPECT_EQ(d.OverlayBorderSzTB()->value(), 32);
    EXPECT_FALSE(d.TranspColorPanel()->isEnabled());
    WalkToFinish(d, false);
    d.ImgPosMethodCB()->setCurrentIndex(0);
    d.CutBorderSzTB()->setValue(300);
    d.OverlayBorderSzTB()->setValue(0);
    d.TranspColorCheckBox()->click();
    EXPECT_TRUE(d.TranspColorPanel()->isEnabled());
    d.NextBtn()->click();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    ASSERT_NE(params.Mosaicator, nullptr);
    const auto m = Fondix::StdRef<VelumoLib::IVelumoMosaicator>::Adopt(params.Mosaicator);
    std::int32_t v = 0;
    const std::pair<std::uint32_t, std::int32_t> options[] = {{0, 2},   {1, 24}, {2, 32},
                                                              {3, 300}, {4, 2},  {5, 0xFF00FF}};
    for (const auto& [option, want] : options) {
      EXPECT_EQ(m->GetOption(option, &v), 0u);
      EXPECT_EQ(v, want) << "option " << option;
    }
    std::uint32_t count = 0;
    EXPECT_EQ(m->GetNumSrcImages(&count), 0u);
    EXPECT_EQ(count, 2u);
    // The next wizard starts from this Finish.
    MosaicParams again;
    TMosaicSetupDlg next(nullptr, s.Project().GetProject(), &s.Project(), &again);
    next.show();
    EXPECT_EQ(next.ImgPosMethodCB()->currentIndex(), 0);
    EXPECT_EQ(next.CutBorderSzTB()->value(), 300);
    EXPECT_TRUE(next.TranspColorCheckBox()->isChecked());
    EXPECT_EQ(next.Page(), TMosaicSetupDlg::PG_INTRO);
    EXPECT_EQ(again.Mosaicator, nullptr);
    (void)a;
    (void)b;
  });
}

// Runs the georeferenced mosaic of every candidate through the command;
// answers the picture of the new source image, open in its window.
QImage GeoreferencedMosaic(TSession& s) {
  const std::uint32_t before = SourceCount(s);
  s.Answer<TMosaicSetupDlg>([](TMosaicSetupDlg& d) {
    WalkToFinish(d, true);
    d.NextBtn()->click();
  });
  s.Answer<TMosaicizingWaitDialog>([](TMosaicizingWaitDialog& w) {
    // The worker ends the dialog's loop; nothing to press.
    w.exec();
  });
  EXPECT_TRUE(s.Command(904));
  s.Settle();
  EXPECT_EQ(SourceCount(s), before + 1);
  if (SourceCount(s) != before + 1) return {};
  std::uint32_t newId = 0;
  EXPECT_EQ(s.Project().GetProject()->GetSourceImageID(before, &newId), 0u);
  VelumoLib::IVelumoSrcImage* raw = nullptr;
  EXPECT_EQ(s.Project().GetProject()->GetSourceImageByID(newId, &raw), 0u);
  if (!raw) return {};
  const auto added = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
  const fs::path file = ImageFileName(added.get());
  EXPECT_NE(file.filename().string().find("_M"), std::string::npos) << file;
  EXPECT_NE(dynamic_cast<TSourceImageForm*>(s.Project().GetSrcImageForm(newId)), nullptr);
  return QImage(QString::fromStdString(file.string()));
}

TEST_F(MosaicCommandTest, GeoreferencedMosaicOfTwoPartsJoinsTheGroundAgain) {
  QImage result;
  RunSession([&](TSession& s) {
    const std::uint32_t srcId = s.NewProjectWithImage(s.WriteGridPicture());
    AddPart(s, srcId, 0, 600, 0, "left_R.png");
    AddPart(s, srcId, 400, 600, 0, "right_R.png");
    result = GeoreferencedMosaic(s);
  });
  ASSERT_FALSE(result.isNull());
  result.save(QString::fromStdString(
      (fs::path(VELUMO_MOSAIC_PICTURE_DIR) / "georeferenced_mosaic.png").string()));
  EXPECT_NEAR(result.width(), kGroundW, 2);
  EXPECT_NEAR(result.height(), kGroundH, 2);
  // Every block, the overlap [400, 600) included, has the ground's colour.
  const double sx = double(result.width()) / kGroundW, sy = double(result.height()) / kGroundH;
  for (int by = 0; by < kGroundH / kBlock; ++by)
    for (int bx = 0; bx < kGroundW / kBlock; ++bx) {
      const QRgb got = result.pixel(int((bx * kBlock + 50) * sx), int((by * kBlock + 50) * sy));
      const QRgb want = BlockColour(bx, by);
      EXPECT_NEAR(qRed(got), qRed(want), 4) << bx << "," << by;
      EXPECT_NEAR(qGreen(got), qGreen(want), 4) << bx << "," << by;
      EXPECT_NEAR(qBlue(got), qBlue(want), 4) << bx << "," << by;
    }
}

// A mosaic tells how well its parts' shapes are known: each part's note,
// headed by its name, goes into the mosaic's image information. A part
// accepted with its ratio open is no longer lost in the join.
TEST_F(MosaicCommandTest, TheMosaicsInformationCarriesEachPartsSpread) {
  RunSession([&](TSession& s) {
    const std::uint32_t srcId = s.NewProjectWithImage(s.WriteGridPicture());
    const TPart left = AddPart(s, srcId, 0, 600, 0, "left_R.png");
    const TPart right = AddPart(s, srcId, 400, 600, 0, "right_R.png");
    const QString open = FormatMsg(msg::m5818, 28.0, 0.4);
    const QString fixed = FormatMsg(msg::m5828, 0.2, 0.01);
    for (const auto& [part, note] : {std::pair{&left, open}, std::pair{&right, fixed}}) {
      VelumoLib::VelumoImageInfo info{};
      info.Size = sizeof info;
      ASSERT_EQ(part->image->GetImageInfo(&info), 0u);
      Lintra::CopyToField(info.Description, std::size(info.Description), note.toStdU16String());
      ASSERT_EQ(part->image->SetImageInfo(&info), 0u);
    }
    ASSERT_FALSE(GeoreferencedMosaic(s).isNull());
    std::uint32_t mosaicId = 0;
    ASSERT_EQ(s.Project().GetProject()->GetSourceImageID(SourceCount(s) - 1, &mosaicId), 0u);
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    ASSERT_EQ(s.Project().GetProject()->GetSourceImageByID(mosaicId, &raw), 0u);
    const auto mosaic = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
    VelumoLib::VelumoImageInfo info{};
    info.Size = sizeof info;
    ASSERT_EQ(mosaic->GetImageInfo(&info), 0u);
    const QString told = QString::fromStdU16String(
        std::u16string(Lintra::FieldText(info.Description, std::size(info.Description))));
    EXPECT_TRUE(told.contains(QStringLiteral("left_R.png: ") + open)) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("right_R.png: ") + fixed)) << told.toStdString();
  });
}

// The open dialog answers the world file the test names.
class MosaicWorldFileTest : public MosaicCommandTest {
 protected:
  void SetUp() override {
    MosaicCommandTest::SetUp();
    previous_ = TFileDialogs::InstallOpen([this](const TFileDialogRequest&) { return worldFile; });
  }
  void TearDown() override {
    TFileDialogs::InstallOpen(previous_);
    MosaicCommandTest::TearDown();
  }

  // Georeferences the ground's left four metres and its right four from
  // the two world files in their windows, checks that both are offered for
  // a georeferenced mosaic and answers the mosaic made of them.
  QImage MosaicOfWorldFiles(const std::string& leftFile, const std::string& rightFile) {
    QImage result;
    RunSession([&](TSession& s) {
      const std::uint32_t srcId = s.NewProjectWithImage(s.WriteGridPicture());
      const TPart left = AddRectified(s, srcId, 0, 400, "left_R.png");
      const TPart right = AddRectified(s, srcId, 600, 400, "right_R.png");
      const std::pair<const TPart*, std::string> files[] = {{&left, leftFile}, {&right, rightFile}};
      for (const auto& [part, text] : files) {
        ASSERT_NE(s.Project().OpenCmpImageForm(part->srcId, part->cmpId), nullptr);
        s.Settle();
        const fs::path tfw = s.WorkFolder() / ("part" + std::to_string(part->cmpId) + ".tfw");
        std::ofstream(tfw) << text;
        worldFile = QString::fromStdString(tfw.string());
        EXPECT_TRUE(s.Command(906));
        Pixara::IGfxRotoTrans* raw = nullptr;
        part->image->GetRotoTrans(&raw);
        const auto rt = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(raw);
        ASSERT_TRUE(rt) << "georeferenced from " << tfw;
      }
      QStringList offered;
      s.Answer<TMosaicSetupDlg>([&](TMosaicSetupDlg& d) {
        d.NextBtn()->click();
        d.GeoReferencedRB()->click();
        d.NextBtn()->click();
        for (int i = 0; i < d.AllImgsListBox()->count(); ++i)
          offered << d.AllImgsListBox()->item(i)->text();
        d.CancelButton()->click();
      });
      EXPECT_TRUE(s.Command(904));
      EXPECT_EQ(offered, (QStringList{"left_R.png", "right_R.png"}));
      result = GeoreferencedMosaic(s);
    });
    return result;
  }

  QString worldFile;

 private:
  TFileDialogs::THandler previous_;
};

void ExpectColourAt(const QImage& image, int x, int y, QRgb want, const std::string& what) {
  ASSERT_TRUE(image.valid(x, y)) << what << " " << x << "," << y;
  const QRgb got = image.pixel(x, y);
  EXPECT_NEAR(qRed(got), qRed(want), 4) << what << " " << x << "," << y;
  EXPECT_NEAR(qGreen(got), qGreen(want), 4) << what << " " << x << "," << y;
  EXPECT_NEAR(qBlue(got), qBlue(want), 4) << what << " " << x << "," << y;
}

// Two images georeferenced from their world files in their windows are
// offered for a georeferenced mosaic, which puts each where its file says:
// the ground's left four metres with their lower left corner at (100, 200),
// its right four at (106, 200), nothing between them.
TEST_F(MosaicWorldFileTest, ImagesGeoreferencedFromWorldFilesMosaicWhereTheirFilesSay) {
  // A centimetre a pixel; C and F are the centre of the upper left pixel.
  const QImage result = MosaicOfWorldFiles("0.01\n0\n0\n-0.01\n100.005\n203.995\n",
                                           "0.01\n0\n0\n-0.01\n106.005\n203.995\n");
  ASSERT_FALSE(result.isNull());
  result.save(QString::fromStdString(
      (fs::path(VELUMO_MOSAIC_PICTURE_DIR) / "world_file_mosaic.png").string()));
  // Ten metres by four.
  EXPECT_NEAR(result.width(), kGroundW, 2);
  EXPECT_NEAR(result.height(), kGroundH, 2);
  const double sx = double(result.width()) / kGroundW, sy = double(result.height()) / kGroundH;
  auto expectAt = [&](int x, int y, QRgb want, const char* what) {
    ExpectColourAt(result, int(x * sx), int(y * sy), want, what);
  };
  for (int by = 0; by < kGroundH / kBlock; ++by) {
    for (int bx : {0, 1, 2, 3, 6, 7, 8, 9})
      expectAt(bx * kBlock + 50, by * kBlock + 50, BlockColour(bx, by), bx < 4 ? "left" : "right");
    expectAt(500, by * kBlock + 50, qRgb(255, 255, 255), "between");
  }
}

// The right part's file puts it a metre higher: the mosaic, north up,
// shows it a metre higher than the left part, each part upright, and
// white where neither reaches.
TEST_F(MosaicWorldFileTest, AnImageHigherInTheWorldLiesHigherInTheMosaic) {
  const QImage result = MosaicOfWorldFiles("0.01\n0\n0\n-0.01\n100.005\n203.995\n",
                                           "0.01\n0\n0\n-0.01\n106.005\n204.995\n");
  ASSERT_FALSE(result.isNull());
  result.save(QString::fromStdString(
      (fs::path(VELUMO_MOSAIC_PICTURE_DIR) / "world_file_mosaic_stepped.png").string()));
  // The centres of the outer pixels span 9.99 m by 4.99 m.
  constexpr double minX = 100.005, maxY = 204.995;
  EXPECT_NEAR(result.width(), 1000, 3);
  EXPECT_NEAR(result.height(), 500, 3);
  const double dx = 9.99 / result.width(), dy = 4.99 / result.height();
  // The mosaic pixel of the world point (x, y).
  auto expectAt = [&](double x, double y, QRgb want, const std::string& what) {
    ExpectColourAt(result, int(std::lround((x - minX) / dx)), int(std::lround((maxY - y) / dy)),
                   want, what);
  };
  for (int by = 0; by < kGroundH / kBlock; ++by) {
    // Block row by of the picture is the by-th metre down from its top.
    for (int bx : {0, 1, 2, 3})
      expectAt(100.5 + bx, 203.5 - by, BlockColour(bx, by), "left " + std::to_string(by));
    for (int bx : {6, 7, 8, 9})
      expectAt(100.5 + bx, 204.5 - by, BlockColour(bx, by), "right " + std::to_string(by));
  }
  for (int bx : {0, 1, 2, 3})
    expectAt(100.5 + bx, 204.5, qRgb(255, 255, 255), "above the left part");
  for (int bx : {6, 7, 8, 9})
    expectAt(100.5 + bx, 200.5, qRgb(255, 255, 255), "below the right part");
}

// Two images whose only common points, T07, T12 and T16, lie on one
// vertical line of the ground (a hand's width off it): Finish with the
// default placement, two scales and a rotation, is refused inside the
// wizard by a message that names both images and the points and says what
// they fix; its OK returns to the placement page, where one scale and a
// rotation, which the points fix, make the mosaic.
TEST_F(MosaicCommandTest, CommonPointsOnOneLineAreRefusedByName) {
  RunSession([&](TSession& s) {
    const std::uint32_t srcId = s.NewProjectWithImage(s.WriteGridPicture());
    const TPart left = AddRectified(s, srcId, 0, 600, "left_R.png");
    const TPart right = AddRectified(s, srcId, 400, 600, "right_R.png");
    const struct {
      const char16_t* code;
      double x, y;
    } points[] = {{u"T07", 500.4, 60}, {u"T12", 499.7, 200}, {u"T16", 500.2, 340}};
    for (const auto& p : points)
      for (const TPart* part : {&left, &right})
        AddPoint(*part, p.code, p.x - (part == &right ? 400 : 0), p.y);
    const std::uint32_t before = SourceCount(s);
    s.ExpectBox(TMsgAnswer::kOk, QStringLiteral("T12"));
    s.Answer<TMosaicSetupDlg>([&](TMosaicSetupDlg& d) {
      EXPECT_EQ(d.ImgPosMethodCB()->currentIndex(), 3) << "two scales and a rotation";
      WalkToFinish(d, false);
      d.NextBtn()->click();
      ASSERT_EQ(s.Boxes().size(), 1);
      EXPECT_EQ(s.Boxes().back(),
                FormatMsg(msg::m4425, QStringLiteral("left_R.png"), QStringLiteral("right_R.png"),
                          QStringLiteral("T07, T12, T16")));
      // Still in the wizard, on the placement page.
      EXPECT_NE(d.result(), QDialog::Accepted);
      EXPECT_EQ(d.Page(), TMosaicSetupDlg::PG_PARAMS);
      EXPECT_EQ(d.NextBtn()->text(), GetMsg(msg::m503));
      EXPECT_EQ(SourceCount(s), before);
      d.ImgPosMethodCB()->setCurrentIndex(2);
      d.NextBtn()->click();
      ASSERT_EQ(d.Page(), TMosaicSetupDlg::PG_PARAMS2);
      d.NextBtn()->click();
      EXPECT_EQ(d.result(), QDialog::Accepted);
    });
    RunMosaicCommand(s);
    EXPECT_EQ(s.Boxes().size(), 1);
    ASSERT_EQ(SourceCount(s), before + 1);
    std::uint32_t newId = 0;
    ASSERT_EQ(s.Project().GetProject()->GetSourceImageID(before, &newId), 0u);
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    ASSERT_EQ(s.Project().GetProject()->GetSourceImageByID(newId, &raw), 0u);
    const auto added = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
    const QImage result(QString::fromStdString(ImageFileName(added.get()).string()));
    // The ground again, ten metres long, not the second image squeezed.
    EXPECT_NEAR(result.width(), kGroundW, 3);
    EXPECT_NEAR(result.height(), kGroundH, 3);
  });
}

// An image that shares only two points with the others: Finish names it
// and its points and returns to the images, where leaving it out makes the
// mosaic of the others. An image with only two points of its own is not
// offered, and the selection page says so by name with its points.
TEST_F(MosaicCommandTest, AnImageSharingTwoPointsIsNamedWithItsPoints) {
  RunSession([&](TSession& s) {
    const std::uint32_t srcId = s.NewProjectWithImage(s.WriteGridPicture());
    const TPart left = AddRectified(s, srcId, 0, 600, "left_R.png");
    const TPart right = AddRectified(s, srcId, 400, 600, "right_R.png");
    const TPart mid = AddRectified(s, srcId, 200, 600, "mid_R.png");
    const TPart few = AddRectified(s, srcId, 0, 600, "few_R.png");
    const struct {
      const char16_t* code;
      double x, y;
      std::vector<const TPart*> on;
    } points[] = {
        {u"X1", 450, 100, {&left, &right}}, {u"X2", 550, 300, {&left, &right}},
        {u"X3", 580, 120, {&left, &right}}, {u"M1", 450, 350, {&mid, &right}},
        {u"M2", 700, 60, {&mid, &right}},   {u"Q", 300, 200, {&mid}},
        {u"P1", 100, 100, {&few}},          {u"P2", 200, 300, {&few}},
    };
    const std::pair<const TPart*, int> offsets[] = {
        {&left, 0}, {&right, 400}, {&mid, 200}, {&few, 0}};
    for (const auto& p : points)
      for (const TPart* part : p.on)
        for (const auto& [which, x0] : offsets)
          if (which == part) AddPoint(*part, p.code, p.x - x0, p.y);
    const std::uint32_t before = SourceCount(s);
    s.ExpectBox(TMsgAnswer::kOk, QStringLiteral("mid_R.png"));
    s.Answer<TMosaicSetupDlg>([&](TMosaicSetupDlg& d) {
      d.NextBtn()->click();
      d.RegisteredRB()->click();
      d.NextBtn()->click();
      ASSERT_EQ(d.Page(), TMosaicSetupDlg::PG_SELIMGS);
      // Not offered, and said why by name.
      EXPECT_EQ(d.AllImgsListBox()->count(), 3);
      EXPECT_FALSE(d.FewPointsLabel()->isHidden());
      EXPECT_EQ(d.FewPointsLabel()->text(),
                FormatMsg(msg::m4260, QStringLiteral("few_R.png"), QStringLiteral("P1, P2")));
      d.AddAllImgsButton()->click();
      d.NextBtn()->click();
      d.NextBtn()->click();
      ASSERT_EQ(d.Page(), TMosaicSetupDlg::PG_PARAMS2);
      d.NextBtn()->click();
      ASSERT_EQ(s.Boxes().size(), 1);
      EXPECT_EQ(s.Boxes().back(),
                FormatMsg(msg::m4426, QStringLiteral("mid_R.png"), QStringLiteral("M1, M2"),
                          QStringLiteral("right_R.png")));
      EXPECT_NE(d.result(), QDialog::Accepted);
      ASSERT_EQ(d.Page(), TMosaicSetupDlg::PG_SELIMGS);
      const auto items =
          d.SelImgsListBox()->findItems(QStringLiteral("mid_R.png"), Qt::MatchExactly);
      ASSERT_EQ(items.size(), 1);
      d.SelImgsListBox()->setCurrentItem(items.front());
      d.RemoveImgButton()->click();
      d.NextBtn()->click();
      d.NextBtn()->click();
      d.NextBtn()->click();
      EXPECT_EQ(d.result(), QDialog::Accepted);
    });
    RunMosaicCommand(s);
    EXPECT_EQ(s.Boxes().size(), 1);
    EXPECT_EQ(SourceCount(s), before + 1);
  });
}

// A mosaic whose bitmap the system will not let the program write: the
// message says the cause in words and where, then the code; nothing is
// added and the project and its folder stay as they were.
TEST_F(MosaicCommandTest, AMosaicThatCannotBeWrittenSaysWhyAndWhere) {
  using velumo::testing::TRefusal;
  RunSession([&](TSession& s) {
    const std::uint32_t srcId = s.NewProjectWithImage(s.WriteGridPicture());
    AddPart(s, srcId, 0, 600, 0, "left_R.png");
    AddPart(s, srcId, 400, 600, 0, "right_R.png");
    const std::string before = s.ProjectSnapshot();
    const auto files = velumo::testing::FolderEntries(s.WorkFolder());
    for (const TRefusal refusal : {TRefusal::kReadOnlyFolder, TRefusal::kFileTooLarge}) {
      SCOPED_TRACE(velumo::testing::NameOf(refusal));
      TMosaicSetupDlg::ForgetRememberedParams();
      s.Answer<TMosaicSetupDlg>([](TMosaicSetupDlg& d) {
        WalkToFinish(d, true);
        d.NextBtn()->click();
      });
      s.Answer<TMosaicizingWaitDialog>([](TMosaicizingWaitDialog& w) { w.exec(); });
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m4404));
      {
        const velumo::testing::TWriteRefused refused(refusal, s.WorkFolder());
        EXPECT_TRUE(s.Command(904));
      }
      s.Settle();
      ASSERT_FALSE(s.Boxes().isEmpty());
      velumo::testing::ExpectNotAddedText(s.Boxes().back(), GetMsg(msg::m4404), refusal,
                                          s.WorkFolder(), "facciata_M");
      EXPECT_EQ(s.ProjectSnapshot(), before);
      EXPECT_EQ(velumo::testing::FolderEntries(s.WorkFolder()), files);
    }
  });
}

TEST_F(MosaicCommandTest, CancelInTheWaitDialogAddsNothing) {
  RunSession([&](TSession& s) {
    const std::uint32_t srcId = s.NewProjectWithImage(s.WriteGridPicture());
    AddPart(s, srcId, 0, 600, 0, "left_R.png");
    AddPart(s, srcId, 400, 600, 0, "right_R.png");
    const std::uint32_t before = SourceCount(s);
    const auto files = std::distance(fs::directory_iterator(s.WorkFolder()), {});
    s.Answer<TMosaicSetupDlg>([](TMosaicSetupDlg& d) {
      WalkToFinish(d, true);
      d.NextBtn()->click();
    });
    s.Answer<TMosaicizingWaitDialog>([](TMosaicizingWaitDialog& w) {
      // Asked before the worker starts: its first progress call stops it.
      w.CancelButton()->click();
      EXPECT_TRUE(w.Cancelled());
      w.exec();
    });
    EXPECT_TRUE(s.Command(904));
    s.Settle();
    EXPECT_EQ(SourceCount(s), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(s.WorkFolder()), {}), files);
  });
}

TEST_F(MosaicCommandTest, CancellingTheWizardChangesNothing) {
  RunSession([&](TSession& s) {
    const std::uint32_t srcId = s.NewProjectWithImage(s.WriteGridPicture());
    AddPart(s, srcId, 0, 600, 3, "a_R.png");
    AddPart(s, srcId, 400, 600, 3, "b_R.png");
    const std::string before = s.ProjectSnapshot();
    s.Answer<TMosaicSetupDlg>([](TMosaicSetupDlg& d) {
      WalkToFinish(d, false);
      d.CancelButton()->click();
    });
    EXPECT_TRUE(s.Command(904));
    EXPECT_EQ(s.ProjectSnapshot(), before);
  });
}

// The transparency row of the last page speaks the language chosen in the
// Help menu, as the rest of the wizard does.
TEST_F(MosaicCommandTest, TransparencyCaptionsSpeakTheChosenLanguage) {
  RunSession([&](TSession& s) {
    const std::uint32_t srcId = s.NewProjectWithImage(s.WriteGridPicture());
    AddPart(s, srcId, 0, 600, 3, "a_R.png");
    AddPart(s, srcId, 400, 600, 3, "b_R.png");
    struct TLanguage {
      std::uint16_t command;
      QStringList shown;
    };
    TLanguage languages[] = {{1422, {}}, {1421, {}}};
    for (TLanguage& language : languages) {
      SCOPED_TRACE(language.command);
      ASSERT_TRUE(s.Command(language.command));
      const QStringList expected{GetMsg(msg::m23600), GetMsg(msg::m23601), GetMsg(msg::m23602)};
      s.Answer<TMosaicSetupDlg>([&](TMosaicSetupDlg& d) {
        WalkToFinish(d, false);
        for (const char* name : {"TranspColorLabel1", "TranspColorLabell2"}) {
          auto* label = d.findChild<QLabel*>(name);
          ASSERT_NE(label, nullptr) << name;
          language.shown << label->text();
        }
        language.shown.insert(1, d.TranspColorCheckBox()->text());
        d.CancelButton()->click();
      });
      EXPECT_TRUE(s.Command(904));
      EXPECT_EQ(language.shown, expected);
    }
    // The two languages say it in their own words.
    for (int i = 0; i < 3; ++i) EXPECT_NE(languages[0].shown.value(i), languages[1].shown.value(i));
  });
}

TEST_F(MosaicCommandTest, AnImageWithoutPixelsStopsFinishWithItsName) {
  RunSession([&](TSession& s) {
    const std::uint32_t srcId = s.NewProjectWithImage(s.WriteGridPicture());
    AddPart(s, srcId, 0, 600, 0, "left_R.png");
    AddPart(s, srcId, 400, 600, 0, "right_R.png");
    MosaicParams params;
    // No project window to open the images' windows: no pixels to be had.
    TMosaicSetupDlg d(nullptr, s.Project().GetProject(), nullptr, &params);
    d.show();
    WalkToFinish(d, true);
    s.ExpectBox(TMsgAnswer::kOk, QStringLiteral("left_R.png"));
    d.NextBtn()->click();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Page(), TMosaicSetupDlg::PG_PARAMS2);
    EXPECT_EQ(params.Mosaicator, nullptr);
  });
}

}  // namespace
}  // namespace velumo::harness
