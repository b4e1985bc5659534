// Printing an image of the project through the real program: the print
// dialog, printing to a PDF file fitted and to scale, the preview, and the
// refusals. The printed pages are rendered back and compared with the
// image.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/pixara/roto_trans.h"
#include "platform/rasfil/image_file_probe.h"
#include "tests/velumo/harness/ink_slope.h"
#include "tests/velumo/harness/session.h"
#include "velumo/foundation/app_globals.h"
#include "velumo/foundation/file_dialogs.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/print_command.h"
#include "velumo/project/print_dialog.h"
#include "velumo/project/print_preview_form.h"
#include "velumo/project/print_setup.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vector_kinds.h"
#include "velumolib/project/vectors.h"

namespace velumo::harness {
namespace {

namespace fs = std::filesystem;

// The rectified image: 10 x 7 blocks of 100 pixels, each of its own colour.
constexpr int kImageW = 1000, kImageH = 700, kBlock = 100;
// Its georeference: one pixel is a centimetre on the ground.
constexpr double kMetresPerPixel = 0.01;
// The test printer: A4 portrait at 100 dpi, 10 mm margins all round.
constexpr int kDpi = 100;
constexpr int kMarginPx = 39;  // 10 mm at 100 dpi, truncated
constexpr int kPaperW = 827, kPaperH = 1169;

QRgb BlockColour(int bx, int by) {
  return qRgb(20 + 23 * bx, 30 + 31 * by, (bx + by) % 2 ? 200 : 60);
}

// The grey of a plain photograph, on which black lines are told by their ink.
constexpr int kPlainGrey = 230;

QImage BlocksPicture(bool plain) {
  QImage image(kImageW, kImageH, QImage::Format_RGB888);
  for (int y = 0; y < kImageH; ++y)
    for (int x = 0; x < kImageW; ++x)
      image.setPixel(
          x, y,
          plain ? qRgb(kPlainGrey, kPlainGrey, kPlainGrey) : BlockColour(x / kBlock, y / kBlock));
  return image;
}

struct TScene {
  std::uint32_t srcId = 0, cmpId = 0;
  Fondix::StdRef<VelumoLib::IVelumoRectifiedImage> image;
};

// A rectified image of `picture`, georeferenced by `geo` when given.
TScene MakeSceneOf(TSession& s, const QImage& picture,
                   const Pixara::GfxRotoTransStreamableCoeffs* geo) {
  TScene scene;
  scene.srcId = s.NewProjectWithImage(s.WriteGridPicture());
  VelumoLib::IVelumoSrcImage* rawSrc = nullptr;
  EXPECT_EQ(s.Project().GetProject()->GetSourceImageByID(scene.srcId, &rawSrc), 0u);
  const auto src = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(rawSrc);
  const fs::path file = s.WorkFolder() / "blocks_R.png";
  EXPECT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG"));
  RXL_IMGINFO info{};
  info.Size = sizeof info;
  EXPECT_EQ(Rasfil::GetImageFileInfo(file.u16string().c_str(), &info), 0);
  EXPECT_EQ(src->AddComputedImage(VelumoLib::kCompKindRect, &info, &scene.cmpId), 0u);
  VelumoLib::IVelumoCmpImage* cmp = nullptr;
  EXPECT_EQ(src->GetComputedImageByID(scene.cmpId, &cmp), 0u);
  const auto held = Fondix::StdRef<VelumoLib::IVelumoCmpImage>::Adopt(cmp);
  scene.image = Fondix::StdRef<VelumoLib::IVelumoRectifiedImage>::Share(
      dynamic_cast<VelumoLib::IVelumoRectifiedImage*>(cmp));
  if (geo) {
    const auto roto = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(Pixara::CreateGfxRotoTrans());
    EXPECT_EQ(roto->SetCoeffs(geo), 0);
    EXPECT_EQ(scene.image->SetRotoTrans(roto.get()), 0u);
  }
  return scene;
}

// The blocks, or with `plain` one grey all over; georeferenced a
// centimetre a pixel, world y down the image.
TScene MakeScene(TSession& s, bool georeferenced, bool plain = false) {
  Pixara::GfxRotoTransStreamableCoeffs c = Pixara::IdentityRotoTransCoeffs();
  c.ScaleX = kMetresPerPixel;
  c.ScaleY = -kMetresPerPixel;
  return MakeSceneOf(s, BlocksPicture(plain), georeferenced ? &c : nullptr);
}

// A new vector of a kind through drawing points; their world points through
// `geo` when given.
Fondix::StdRef<VelumoLib::IVelumoVector> AddVectorThrough(
    VelumoLib::IVelumoRectifiedImage* image, std::uint32_t kind,
    std::initializer_list<Kartex::T_POINT2D> points, Pixara::IGfxRotoTrans* geo = nullptr) {
  VelumoLib::IVelumoVectors* rawSet = nullptr;
  EXPECT_EQ(image->GetVectors(&rawSet), 0u);
  const auto set = Fondix::StdRef<VelumoLib::IVelumoVectors>::Adopt(rawSet);
  const VelumoLib::VelumoVectorKind k{kind, 0};
  VelumoLib::IVelumoVector* raw = nullptr;
  VelumoLib::VelumoVectorUniqueID unique = 0;
  VelumoLib::VelumoVectorRuntimeID runtime = 0;
  if (!set || set->NewVector(&k, &raw, &unique, &runtime) != 0) {
    ADD_FAILURE() << "no new vector";
    return {};
  }
  auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
  for (const Kartex::T_POINT2D& p : points) {
    VelumoLib::VelumoVectorVertex vertex{};
    vertex.Size = sizeof vertex;
    vertex.ImagePt = vertex.WorldPt = p;
    if (geo) {
      EXPECT_EQ(geo->MapDrawingToSpace(&p, &vertex.WorldPt), 0);
    }
    EXPECT_EQ(v->AddVtx(&vertex, nullptr), 0u);
  }
  return v;
}

// A line vector across the image at drawing height y (y grows upward).
void AddLineVector(VelumoLib::IVelumoRectifiedImage* image, double x0, double x1, double y) {
  AddVectorThrough(image, VelumoLib::VVK_LINE, {{x0, y}, {x1, y}});
}

class PrintCommandTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    pdf = work.Path() / "printed.pdf";
  }
  void TearDown() override {
    InstallPrinterCheck(nullptr);
    PrintSettings() = {};
    SessionTest::TearDown();
  }

  // The program's printer writes this test's PDF file.
  void UsePdfPrinter() { UsePdfPrinterTo(QString::fromStdString(pdf.string())); }
  // The same to `file`; none is what a machine without printers starts with.
  void UsePdfPrinterTo(const QString& file) {
    QPrinter& printer = AppPrinter();
    printer.setOutputFileName(file);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(printerDpi);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    ASSERT_TRUE(AppGlobals);
    AppGlobals->Margins = {1000, 1000, 1000, 1000};
  }

  // Prints through the preview: Preview in the print dialog (at `scale`
  // when given), the preview at 900 x 1200 zoomed to the whole sheet and
  // `look` given it with its grab, then Print there.
  void PrintThroughPreview(TSession& s, std::function<void(TPrnPreviewForm&, const QImage&)> look,
                           const char* scale = nullptr) {
    UsePdfPrinter();
    s.Answer<TVelumoPrintDialog>([scale](TVelumoPrintDialog& d) {
      if (scale) {
        d.UseUserScale()->click();
        d.ScaleEdit()->setText(QString::fromLatin1(scale));
      }
      d.PreviewButton()->click();
    });
    s.Answer<TPrnPreviewForm>([look = std::move(look)](TPrnPreviewForm& p) {
      p.resize(900, 1200);
      p.ZoomAllBtnClick();
      look(p, p.PreviewPaintBox()->grab().toImage());
      p.Action("PrintBtn")->trigger();
    });
  }

  // Opens the rectified image's window and gives it the print command.
  TRectifiedImageForm* OpenAndPrint(TSession& s, const TScene& scene) {
    auto* form =
        dynamic_cast<TRectifiedImageForm*>(s.Project().OpenCmpImageForm(scene.srcId, scene.cmpId));
    EXPECT_NE(form, nullptr);
    s.Settle();
    EXPECT_TRUE(s.Command(kFilePrintCmd));
    return form;
  }

  int PdfPages() const { return PdfPages(pdf); }
  static int PdfPages(const fs::path& file) {
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QString text = QString::fromLatin1(f.readAll());
    int n = 0;
    for (auto it = QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]")).globalMatch(text);
         it.hasNext(); it.next())
      ++n;
    return n;
  }

  // Page `page` (1-based) of the PDF rendered back, by default at the test
  // printer's dpi.
  QImage RenderPage(int page, int dpi = kDpi) const {
    const QString prefix = QString::fromStdString((work.Path() / "page").string());
    QProcess p;
    p.start(
        QStringLiteral("pdftoppm"),
        {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
         QString::number(page), QStringLiteral("-l"), QString::number(page),
         QStringLiteral("-singlefile"), QString::fromStdString(pdf.string()), prefix});
    EXPECT_TRUE(p.waitForFinished(60000)) << "pdftoppm did not run";
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QImage(prefix + QStringLiteral(".png"));
  }

  fs::path pdf;
  int printerDpi = kDpi;
};

// Every block centre the page should show is checked against the block's
// colour; answers how many were seen.
int ExpectBlocksOnPage(const QImage& page, double pixelsPerImagePixel, double firstImageX,
                       double firstImageY, double lastImageX, double lastImageY) {
  int seen = 0;
  for (int by = 0; by < kImageH / kBlock; ++by) {
    for (int bx = 0; bx < kImageW / kBlock; ++bx) {
      const double cx = bx * kBlock + kBlock / 2.0, cy = by * kBlock + kBlock / 2.0;
      // Only centres well inside what the page shows.
      if (cx < firstImageX + 20 || cx > lastImageX - 20 || cy < firstImageY + 20 ||
          cy > lastImageY - 20)
        continue;
      const int px = int(kMarginPx + (cx - firstImageX) * pixelsPerImagePixel);
      const int py = int(kMarginPx + (cy - firstImageY) * pixelsPerImagePixel);
      const QRgb got = page.pixel(px, py), want = BlockColour(bx, by);
      EXPECT_NEAR(qRed(got), qRed(want), 6) << "block " << bx << "," << by;
      EXPECT_NEAR(qGreen(got), qGreen(want), 6) << "block " << bx << "," << by;
      EXPECT_NEAR(qBlue(got), qBlue(want), 6) << "block " << bx << "," << by;
      ++seen;
    }
  }
  return seen;
}

TEST_F(PrintCommandTest, ToScaleFillsTwoSheetsEachWithItsPartOfTheImage) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s, true);
    UsePdfPrinter();
    s.Answer<TVelumoPrintDialog>([](TVelumoPrintDialog& d) {
      EXPECT_TRUE(d.FitToPage()->isChecked()) << "first use fits to the page";
      EXPECT_FALSE(d.ScaleEdit()->isEnabled());
      EXPECT_EQ(d.ScaleEdit()->text(), QStringLiteral("200.00"));
      d.UseUserScale()->click();
      EXPECT_TRUE(d.ScaleEdit()->isEnabled());
      d.ScaleEdit()->setText(QStringLiteral("50"));
      d.PrintButton()->click();
    });
    OpenAndPrint(s, scene);
  });
  // 10 m at 1:50 is 20 cm, wider than the 19 cm between the margins.
  ASSERT_EQ(PdfPages(), 2);
  const double k = kMetresPerPixel / 50.0 / 0.0254 * kDpi;  // paper pixels per image pixel
  const double sheetImageW = (kPaperW - 2 * kMarginPx) / k;
  const QImage first = RenderPage(1), second = RenderPage(2);
  ASSERT_FALSE(first.isNull());
  ASSERT_FALSE(second.isNull());
  EXPECT_GE(ExpectBlocksOnPage(first, k, 0, 0, sheetImageW, kImageH), 60);
  // The second sheet holds the last 49 columns of pixels, all in blocks 9.
  for (int by = 0; by < 7; ++by) {
    const QRgb got = second.pixel(int(kMarginPx + (975 - sheetImageW) * k),
                                  int(kMarginPx + (by * 100 + 50) * k));
    EXPECT_NEAR(qRed(got), qRed(BlockColour(9, by)), 6) << by;
    EXPECT_NEAR(qGreen(got), qGreen(BlockColour(9, by)), 6) << by;
    EXPECT_NEAR(qBlue(got), qBlue(BlockColour(9, by)), 6) << by;
  }
  // Nothing of the image beyond its right edge on the second sheet.
  const int end = int(kMarginPx + (kImageW - sheetImageW) * k) + 3;
  EXPECT_EQ(second.pixel(end, kMarginPx + 100), qRgb(255, 255, 255));
  first.save(QString::fromStdString(
      (fs::path(VELUMO_PRINT_PICTURE_DIR) / "printed_sheet_1.png").string()));
  second.save(QString::fromStdString(
      (fs::path(VELUMO_PRINT_PICTURE_DIR) / "printed_sheet_2.png").string()));
}

TEST_F(PrintCommandTest, FitToPagePrintsOneCentredSheet) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s, false);
    UsePdfPrinter();
    s.Answer<TVelumoPrintDialog>([](TVelumoPrintDialog& d) { d.PrintButton()->click(); });
    OpenAndPrint(s, scene);
  });
  ASSERT_EQ(PdfPages(), 1);
  const QImage page = RenderPage(1);
  ASSERT_FALSE(page.isNull());
  const double k = double(kPaperW - 2 * kMarginPx) / kImageW;
  const double top = (kPaperH - kImageH * k) / 2.0;
  // The same check with the page's own top: the image is centred vertically.
  int seen = 0;
  for (int by = 0; by < 7; ++by)
    for (int bx = 0; bx < 10; ++bx) {
      const QRgb got =
          page.pixel(int(kMarginPx + (bx * 100 + 50) * k), int(top + (by * 100 + 50) * k));
      const QRgb want = BlockColour(bx, by);
      EXPECT_NEAR(qRed(got), qRed(want), 6) << bx << "," << by;
      EXPECT_NEAR(qBlue(got), qBlue(want), 6) << bx << "," << by;
      ++seen;
    }
  EXPECT_EQ(seen, 70);
  EXPECT_EQ(page.pixel(kPaperW / 2, int(top) - 5), qRgb(255, 255, 255));
}

TEST_F(PrintCommandTest, PreviewShowsTheSheetsInPrintingOrderAndCloseReturnsToTheDialog) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s, true);
    UsePdfPrinter();
    s.Answer<TVelumoPrintDialog>([](TVelumoPrintDialog& d) {
      d.UseUserScale()->click();
      d.ScaleEdit()->setText(QStringLiteral("20"));
      d.PreviewButton()->click();
    });
    s.Answer<TPrnPreviewForm>([](TPrnPreviewForm& p) {
      // 10 x 7 m at 1:20 is 50 x 35 cm: 3 columns of 19 cm, 2 rows of 27.7 cm.
      ASSERT_EQ(p.Layout().Sheets().size(), 6u);
      EXPECT_EQ(p.Layout().Columns(), 3);
      EXPECT_EQ(p.PgNumEdit()->text(), QStringLiteral("1"));
      p.Action("NextPgBtn")->trigger();
      // The second printed sheet is the bottom of the first column.
      EXPECT_EQ(p.Layout().Sheets()[std::size_t(p.CurrentSheet())].row, 1);
      EXPECT_EQ(p.Layout().Sheets()[std::size_t(p.CurrentSheet())].column, 0);
      p.Action("LastPgBtn")->trigger();
      EXPECT_EQ(p.PgNumEdit()->text(), QStringLiteral("6"));
      p.Action("NextPgBtn")->trigger();
      EXPECT_EQ(p.PgNumEdit()->text(), QStringLiteral("6"));
      p.Action("FirstPgBtn")->trigger();
      p.Action("PrevPgBtn")->trigger();
      EXPECT_EQ(p.PgNumEdit()->text(), QStringLiteral("1"));
      p.Action("BtnClose")->trigger();
    });
    // The dialog comes back as the user left it.
    s.Answer<TVelumoPrintDialog>([](TVelumoPrintDialog& d) {
      EXPECT_TRUE(d.UseUserScale()->isChecked());
      EXPECT_EQ(d.ScaleEdit()->text(), QStringLiteral("20.00"));
      d.CloseButton()->click();
    });
    OpenAndPrint(s, scene);
  });
  EXPECT_FALSE(fs::exists(pdf)) << "nothing was printed";
}

TEST_F(PrintCommandTest, PrintFromThePreviewPrintsWithoutTheDialogAgain) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s, true);
    UsePdfPrinter();
    s.Answer<TVelumoPrintDialog>([](TVelumoPrintDialog& d) { d.PreviewButton()->click(); });
    s.Answer<TPrnPreviewForm>([](TPrnPreviewForm& p) { p.Action("PrintBtn")->trigger(); });
    OpenAndPrint(s, scene);
  });
  EXPECT_EQ(PdfPages(), 1);
}

TEST_F(PrintCommandTest, PreviewDrawsWhatThePrinterPrints) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s, true);
    UsePdfPrinter();
    s.Answer<TVelumoPrintDialog>([](TVelumoPrintDialog& d) {
      d.UseUserScale()->click();
      d.ScaleEdit()->setText(QStringLiteral("50"));
      d.PreviewButton()->click();
    });
    s.Answer<TPrnPreviewForm>([](TPrnPreviewForm& p) {
      p.resize(900, 1200);
      p.ZoomAllBtnClick();
      p.Action("NextPgBtn")->trigger();
      const QImage shot = p.PreviewPaintBox()->grab().toImage();
      shot.save(QString::fromStdString(
          (fs::path(VELUMO_PRINT_PICTURE_DIR) / "preview_sheet_2.png").string()));
      // The paper's edge is drawn and the second sheet's raster shows a
      // block of the image's right part inside it.
      const double zoom = p.Zoom();
      const int ox = int((shot.width() - p.PageWidth() * zoom) / 2);
      const int oy = int((shot.height() - p.PageHeight() * zoom) / 2);
      const double k = zoom * 96.0 / kDpi * (kMetresPerPixel / 50.0 / 0.0254 * kDpi);
      const double sheetImageW =
          (kPaperW - 2 * kMarginPx) / (kMetresPerPixel / 50.0 / 0.0254 * kDpi);
      // Block (9, 3) on the second sheet, which shows the last 49 columns.
      const int px = int(ox + kMarginPx * zoom * 96.0 / kDpi + (975 - sheetImageW) * k);
      const int py = int(oy + kMarginPx * zoom * 96.0 / kDpi + 350 * k);
      const QRgb got = shot.pixel(px, py), want = BlockColour(9, 3);
      EXPECT_NEAR(qRed(got), qRed(want), 8);
      EXPECT_NEAR(qGreen(got), qGreen(want), 8);
      EXPECT_NEAR(qBlue(got), qBlue(want), 8);
      p.Action("BtnClose")->trigger();
    });
    s.Answer<TVelumoPrintDialog>([](TVelumoPrintDialog& d) { d.CloseButton()->click(); });
    OpenAndPrint(s, scene);
  });
}

TEST_F(PrintCommandTest, RefusalsTellWhyAndPrintNothing) {
  struct Case {
    const char* name;
    bool georeferenced;
    const char* scale;
    TMsgAnswer answer;
    bool georeferenceMessage;
  } cases[] = {
      {"to scale without a georeference", false, "50", TMsgAnswer::kOk, true},
      {"more than 400 sheets, declined", true, "0.5", TMsgAnswer::kNo, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunSession([&](TSession& s) {
      const TScene scene = MakeScene(s, c.georeferenced);
      UsePdfPrinter();
      s.Answer<TVelumoPrintDialog>([&](TVelumoPrintDialog& d) {
        d.UseUserScale()->click();
        d.ScaleEdit()->setText(QString::fromLatin1(c.scale));
        d.PrintButton()->click();
      });
      s.ExpectBox(c.answer, c.georeferenceMessage ? GetMsg(msg::m10150) : QString());
      OpenAndPrint(s, scene);
    });
    EXPECT_FALSE(fs::exists(pdf));
    PrintSettings() = {};
  }
}

TEST_F(PrintCommandTest, MarginsWithoutRoomAreRefused) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s, false);
    UsePdfPrinter();
    AppGlobals->Margins = {11000, 1000, 11000, 1000};
    s.Answer<TVelumoPrintDialog>([](TVelumoPrintDialog& d) { d.PrintButton()->click(); });
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m10018));
    OpenAndPrint(s, scene);
  });
  EXPECT_FALSE(fs::exists(pdf));
}

TEST_F(PrintCommandTest, WithoutAPrinterOnlyTheMessageIsShown) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s, false);
    InstallPrinterCheck([] { return false; });
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m4580));
    OpenAndPrint(s, scene);
  });
}

// Answers the program's save dialogs in turn while it lives and records
// what each was asked with.
class CSaveAnswers {
 public:
  explicit CSaveAnswers(QStringList answers) : answers_(std::move(answers)) {
    previous_ = TFileDialogs::InstallSave([this](const TFileDialogRequest& r) {
      asked.push_back(r);
      if (answers_.isEmpty()) {
        ADD_FAILURE() << "save dialog not expected";
        return QString();
      }
      return answers_.takeFirst();
    });
  }
  ~CSaveAnswers() { TFileDialogs::InstallSave(previous_); }
  CSaveAnswers(const CSaveAnswers&) = delete;
  CSaveAnswers& operator=(const CSaveAnswers&) = delete;

  std::vector<TFileDialogRequest> asked;

 private:
  QStringList answers_;
  TFileDialogs::THandler previous_;
};

// A machine without printers prints to PDF with no file: every print asks
// where the file goes, proposing the image's name; a cancelled question
// prints nothing and tells nothing.
TEST_F(PrintCommandTest, PdfOutputWithoutAFileAsksForTheFileAtEveryPrint) {
  const fs::path second = work.Path() / "second.pdf";
  CSaveAnswers answers(
      {QString::fromStdString(pdf.string()), QString(), QString::fromStdString(second.string())});
  QString title;
  RunSession([&](TSession& s) {
    title = GetMsg(msg::m10023);
    const TScene scene = MakeScene(s, false);
    UsePdfPrinterTo(QString());
    for (int print = 0; print < 3; ++print) {
      s.Answer<TVelumoPrintDialog>([](TVelumoPrintDialog& d) {
        EXPECT_EQ(d.PrinterName()->text(), QStringLiteral(" PDF"));
        d.PrintButton()->click();
      });
      OpenAndPrint(s, scene);
    }
    EXPECT_TRUE(AppPrinter().outputFileName().isEmpty()) << "the next print asks again";
  });
  ASSERT_EQ(answers.asked.size(), 3u);
  for (const TFileDialogRequest& r : answers.asked) {
    EXPECT_EQ(r.fileName, QStringLiteral("blocks_R.pdf"));
    EXPECT_EQ(r.defaultExt, QStringLiteral("pdf"));
    EXPECT_EQ(r.title, title);
  }
  EXPECT_EQ(PdfPages(), 1);
  EXPECT_EQ(PdfPages(second), 1);
}

// The question of a print to PDF starts in the project's folder, then where
// the last PDF went.
TEST_F(PrintCommandTest, PdfQuestionStartsWhereTheLastPdfWent) {
  const fs::path prints = work.Path() / "prints";
  fs::create_directories(prints);
  CSaveAnswers answers({QString::fromStdString((prints / "first.pdf").string()),
                        QString::fromStdString(pdf.string())});
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s, false);
    UsePdfPrinterTo(QString());
    for (int print = 0; print < 2; ++print) {
      s.Answer<TVelumoPrintDialog>([](TVelumoPrintDialog& d) { d.PrintButton()->click(); });
      OpenAndPrint(s, scene);
    }
  });
  ASSERT_EQ(answers.asked.size(), 2u);
  const auto folder = [](const QString& f) { return QDir::cleanPath(f).toStdString(); };
  EXPECT_EQ(folder(answers.asked[0].folder), folder(QString::fromStdString(work.Path().string())));
  EXPECT_EQ(folder(answers.asked[1].folder), folder(QString::fromStdString(prints.string())));
  EXPECT_EQ(PdfPages(prints / "first.pdf"), 1);
  EXPECT_EQ(PdfPages(), 1);
}

// The first print goes to a file that cannot be written: the user is told.
// The set-up then names a good file, the dialog shows it, and the print
// goes there.
TEST_F(PrintCommandTest, AFailedPrintLeavesThePrinterUsable) {
  CSaveAnswers answers({QString::fromStdString((work.Path() / "missing" / "out.pdf").string())});
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s, false);
    UsePdfPrinterTo(QString());
    s.Answer<TVelumoPrintDialog>([](TVelumoPrintDialog& d) { d.PrintButton()->click(); });
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m10022));
    OpenAndPrint(s, scene);
    EXPECT_EQ(answers.asked.size(), 1u);
    s.Answer<TVelumoPrintDialog>([&](TVelumoPrintDialog& d) {
      s.Answer<QPrintDialog>([&](QPrintDialog& p) {
        p.printer()->setOutputFileName(QString::fromStdString(pdf.string()));
        p.done(QDialog::Accepted);
      });
      d.PrinterSetupButton()->click();
      EXPECT_EQ(d.PrinterName()->text(), QLatin1Char(' ') + QString::fromStdString(pdf.string()));
      d.PrintButton()->click();
    });
    OpenAndPrint(s, scene);
  });
  EXPECT_EQ(PdfPages(), 1);
}

// Qt leaves a printer whose start failed marked active, and it then refuses
// every change. The set-up still names the file, and the print keeps the
// paper and the resolution chosen before.
TEST_F(PrintCommandTest, APrinterLeftActiveByAFailedStartWorksAgain) {
  const CSaveAnswers noQuestion({});
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s, false);
    UsePdfPrinterTo(QString());
    {
      QPainter refused;
      ASSERT_FALSE(refused.begin(&AppPrinter())) << "a start without a file";
    }
    ASSERT_EQ(AppPrinter().printerState(), QPrinter::Active);
    s.Answer<TVelumoPrintDialog>([&](TVelumoPrintDialog& d) {
      s.Answer<QPrintDialog>([&](QPrintDialog& p) {
        p.printer()->setOutputFileName(QString::fromStdString(pdf.string()));
        p.done(QDialog::Accepted);
      });
      d.PrinterSetupButton()->click();
      d.PrintButton()->click();
    });
    OpenAndPrint(s, scene);
  });
  ASSERT_EQ(PdfPages(), 1);
  const QImage page = RenderPage(1);
  // A4 at the test's resolution, as the renderer rounds it.
  EXPECT_EQ(page.width(), kPaperW);
  EXPECT_NEAR(page.height(), kPaperH, 1);
}

TEST_F(PrintCommandTest, ScaleFieldTakesANumberAtItsStartAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool accepted;
    double stored;
  } cases[] = {
      {"120abc", true, 120.0}, {"  75.5", true, 75.5}, {"0", false, 0},
      {"-10", false, 0},       {"", false, 0},         {"abc", false, 0},
      {"nan", false, 0},       {"inf", false, 0},      {"0.001", false, 0},
  };
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s, true);
    UsePdfPrinter();
    s.Answer<TVelumoPrintDialog>([&](TVelumoPrintDialog& d) {
      d.UseUserScale()->click();
      for (const Case& c : cases) {
        PrintSettings().scale = 200.0;
        d.ScaleEdit()->setText(QString::fromLatin1(c.text));
        if (!c.accepted) s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m10016));
        EXPECT_EQ(d.CheckScale(), c.accepted) << c.text;
        EXPECT_DOUBLE_EQ(PrintSettings().scale, c.accepted ? c.stored : 200.0) << c.text;
      }
      d.CloseButton()->click();
    });
    OpenAndPrint(s, scene);
  });
}

TEST_F(PrintCommandTest, ASourceImageIsAlwaysFittedAndTypedScaleIsLostOnAClick) {
  RunSession([&](TSession& s) {
    const std::uint32_t srcId = s.NewProjectWithImage(s.WriteGridPicture());
    UsePdfPrinter();
    PrintSettings().fitToPage = false;
    s.Answer<TVelumoPrintDialog>([](TVelumoPrintDialog& d) {
      EXPECT_TRUE(d.FitToPage()->isChecked());
      EXPECT_FALSE(d.UseUserScale()->isEnabled());
      EXPECT_FALSE(d.ScaleEdit()->isEnabled());
      EXPECT_TRUE(d.RasterOnly()->isEnabled());
      // A typed scale not yet checked goes with the next refresh.
      d.ScaleEdit()->setText(QStringLiteral("75"));
      d.RasterOnly()->click();
      EXPECT_EQ(d.ScaleEdit()->text(), QStringLiteral("200.00"));
      EXPECT_TRUE(PrintSettings().rasterOnly);
      d.PrintButton()->click();
    });
    TSourceImageForm* form = s.OpenSourceFromTree(srcId);
    ASSERT_NE(form, nullptr);
    s.Settle();
    // The source window does not offer the command but handles it.
    EXPECT_FALSE(s.Main().EnabledSet().Contains(kFilePrintCmd));
    EXPECT_TRUE(form->ProcessOnClick(kFilePrintCmd));
  });
  EXPECT_EQ(PdfPages(), 1);
}

TEST_F(PrintCommandTest, ConfirmedPageSetupWritesTheMarginsAtOnce) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s, false);
    UsePdfPrinter();
    AppGlobals->Margins = {500, 500, 500, 500};
    s.Answer<TVelumoPrintDialog>([&](TVelumoPrintDialog& d) {
      // The page set-up starts from the settings' margins; what it leaves
      // on the printer when confirmed goes back into them.
      s.Answer<QPageSetupDialog>([](QPageSetupDialog& p) {
        const QMarginsF m = p.printer()->pageLayout().margins(QPageLayout::Millimeter);
        EXPECT_NEAR(m.left(), 5.0, 0.01);
        p.printer()->setPageMargins(QMarginsF(10, 12.5, 10, 10), QPageLayout::Millimeter);
        p.done(QDialog::Accepted);
      });
      d.PageSetupButton()->click();
      d.CloseButton()->click();
    });
    OpenAndPrint(s, scene);
    EXPECT_EQ(AppGlobals->Margins.MarginL, 1000);
    EXPECT_EQ(AppGlobals->Margins.MarginT, 1250);
    EXPECT_EQ(AppGlobals->Margins.MarginB, 1000);
  });
}

TEST_F(PrintCommandTest, VectorsPrintOverTheRasterUnlessLeftOut) {
  // Columns of the page's row under the line that differ from the blocks.
  auto markedColumns = [&](bool rasterOnly) {
    RunSession([&](TSession& s) {
      const TScene scene = MakeScene(s, false);
      AddLineVector(scene.image.get(), 100, 900, 350);
      UsePdfPrinter();
      PrintSettings().rasterOnly = rasterOnly;
      s.Answer<TVelumoPrintDialog>([](TVelumoPrintDialog& d) { d.PrintButton()->click(); });
      OpenAndPrint(s, scene);
    });
    PrintSettings() = {};
    const QImage page = RenderPage(1);
    EXPECT_FALSE(page.isNull());
    page.save(QString::fromStdString(
        (fs::path(VELUMO_PRINT_PICTURE_DIR) /
         (rasterOnly ? "printed_raster_only.png" : "printed_with_vectors.png"))
            .string()));
    const double k = double(kPaperW - 2 * kMarginPx) / kImageW;
    const double top = (kPaperH - kImageH * k) / 2.0;
    const int row = int(top + (kImageH - 350) * k);
    int marked = 0;
    // Away from the blocks' edges, where the resampled colours mix.
    for (int x : {130, 150, 170, 330, 350, 370, 530, 550, 570, 730, 750, 770}) {
      const int px = int(kMarginPx + x * k);
      bool differs = false;
      for (int dy = -2; dy <= 2; ++dy) {
        const QRgb got = page.pixel(px, row + dy);
        const QRgb want = BlockColour(x / kBlock, (kImageH - 350 + dy) / kBlock);
        differs |= std::abs(qRed(got) - qRed(want)) + std::abs(qGreen(got) - qGreen(want)) +
                       std::abs(qBlue(got) - qBlue(want)) >
                   30;
      }
      marked += differs;
    }
    return marked;
  };
  // A hairline: poppler may render parts of it too faint to tell.
  EXPECT_GE(markedColumns(false), 8) << "the line is on the page";
  EXPECT_EQ(markedColumns(true), 0) << "raster only leaves it out";
}

bool IsRed(QRgb c) {
  return qRed(c) > 150 && qGreen(c) < 100 && qBlue(c) < 100;
}

// A text whose two points coincide prints along x, as the window shows it
// and as the same text given a direction to the right prints.
TEST_F(PrintCommandTest, ATextWithoutDirectionPrintsAlongX) {
  const Kartex::T_POINT2D spot{200, 500}, along{200, 250};
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s, false);
    for (const auto& points : {std::initializer_list<Kartex::T_POINT2D>{spot, spot},
                               std::initializer_list<Kartex::T_POINT2D>{along, {500, 250}}}) {
      const auto v = AddVectorThrough(scene.image.get(), VelumoLib::VVK_TEXT, points);
      ASSERT_TRUE(v);
      Pixara::GfxDrawTargetText2PFontSettings font{};
      font.Size = sizeof font;
      font.Size1 = 60;
      font.SetUnit(1);  // drawing units
      ASSERT_EQ(v->SetText(u"Testo"), 0u);
      ASSERT_EQ(v->SetFontSettings(&font), 0u);
      ASSERT_EQ(v->SetColor(0x0000FF), 0u);
    }
    UsePdfPrinter();
    s.Answer<TVelumoPrintDialog>([](TVelumoPrintDialog& d) { d.PrintButton()->click(); });
    OpenAndPrint(s, scene);
  });
  const QImage page = RenderPage(1);
  ASSERT_FALSE(page.isNull());
  const double k = double(kPaperW - 2 * kMarginPx) / kImageW;
  const double top = (kPaperH - kImageH * k) / 2.0;
  // The box of the red pixels around a text's first point on the page.
  auto inkBox = [&](const Kartex::T_POINT2D& at) {
    const int ax = int(kMarginPx + at.x * k), ay = int(top + (kImageH - at.y) * k);
    QRect box;
    for (int y = ay - 100; y <= ay + 100; ++y)
      for (int x = ax - 100; x <= ax + 200; ++x)
        if (page.valid(x, y) && IsRed(page.pixel(x, y)))
          box = box.united(QRect(x - ax, y - ay, 1, 1));
    return box;
  };
  const QRect still = inkBox(spot), moved = inkBox(along);
  ASSERT_FALSE(moved.isEmpty());
  EXPECT_GT(moved.width(), moved.height()) << "a horizontal run";
  EXPECT_NEAR(still.width(), moved.width(), 2);
  EXPECT_NEAR(still.height(), moved.height(), 2);
  EXPECT_NEAR(still.left(), moved.left(), 2);
}

// A red vector of a kind through drawing points, with a line style and width.
void AddStyledVector(VelumoLib::IVelumoRectifiedImage* image, std::uint32_t kind,
                     std::initializer_list<Kartex::T_POINT2D> points, const char16_t* style,
                     int width) {
  const auto v = AddVectorThrough(image, kind, points);
  ASSERT_TRUE(v);
  ASSERT_EQ(v->SetLineStyleName(style), 0u);
  ASSERT_EQ(v->SetLineWidth(width), 0u);
  ASSERT_EQ(v->SetColor(0x0000FF), 0u);
}

// What a picture shows of a red figure: the widest red cross-section of
// the columns within `span` of x, looking `reach` up and down from y, and
// the red runs along the rows there.
struct TRedStroke {
  int width = 0, runs = 0;
};
TRedStroke RedStroke(const QImage& img, int x, int y, int span, int reach) {
  TRedStroke s;
  for (int cx = x - span; cx <= x + span; ++cx) {
    int n = 0;
    for (int cy = y - reach; cy <= y + reach; ++cy) n += IsRed(img.pixel(cx, cy));
    s.width = std::max(s.width, n);
  }
  for (int cy = y - reach; cy <= y + reach; ++cy) {
    int runs = 0;
    bool was = false;
    for (int cx = x - span; cx <= x + span; ++cx) {
      const bool on = IsRed(img.pixel(cx, cy));
      runs += on && !was;
      was = on;
    }
    s.runs = std::max(s.runs, runs);
  }
  return s;
}

// The sheet of the styled scene: a dashed line 5 pixels wide across the
// image at height 350 and a solid circle 5 pixels wide about (500, 150).
TScene MakeStyledScene(TSession& s) {
  TScene scene = MakeScene(s, false);
  AddStyledVector(scene.image.get(), VelumoLib::VVK_LINE, {{100, 350}, {900, 350}}, u"DASHED", 5);
  AddStyledVector(scene.image.get(), VelumoLib::VVK_CIRCLE, {{500, 150}, {580, 150}}, u"CONTINUOUS",
                  5);
  return scene;
}

// Where a drawing point of the image fitted to the sheet lies on the
// printed page.
QPoint PagePoint(Kartex::T_POINT2D q) {
  const double k = double(kPaperW - 2 * kMarginPx) / kImageW;
  const double top = (kPaperH - kImageH * k) / 2.0;
  return QPoint(int(kMarginPx + q.x * k), int(top + (kImageH - q.y) * k));
}

TEST_F(PrintCommandTest, DashedWideLinesAndCirclesPrintAsTheyShow) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeStyledScene(s);
    UsePdfPrinter();
    s.Answer<TVelumoPrintDialog>([](TVelumoPrintDialog& d) { d.PrintButton()->click(); });
    OpenAndPrint(s, scene);
  });
  const QImage page = RenderPage(1);
  ASSERT_FALSE(page.isNull());
  page.save(QString::fromStdString(
      (fs::path(VELUMO_PRINT_PICTURE_DIR) / "printed_dashed_wide.png").string()));
  // The line: 5 pt, 6.9 printer pixels wide, in dashes of 4 widths with
  // gaps of 2.
  const QPoint mid = PagePoint({500, 350});
  const TRedStroke line = RedStroke(page, mid.x(), mid.y(), 250, 8);
  EXPECT_GE(line.width, 6);
  EXPECT_LE(line.width, 8);
  EXPECT_GE(line.runs, 11) << "dashed";
  // The circle, at its top and bottom, and nothing at its centre.
  for (const double y : {230.0, 70.0}) {
    const QPoint at = PagePoint({500, y});
    const TRedStroke side = RedStroke(page, at.x(), at.y(), 3, 8);
    EXPECT_GE(side.width, 6) << "circle at " << y;
    EXPECT_LE(side.width, 8) << "circle at " << y;
  }
  const QPoint centre = PagePoint({500, 150});
  EXPECT_EQ(RedStroke(page, centre.x(), centre.y(), 20, 20).width, 0);
}

TEST_F(PrintCommandTest, PreviewShowsDashedWideLinesAndCircles) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeStyledScene(s);
    UsePdfPrinter();
    s.Answer<TVelumoPrintDialog>([](TVelumoPrintDialog& d) { d.PreviewButton()->click(); });
    s.Answer<TPrnPreviewForm>([](TPrnPreviewForm& p) {
      p.resize(900, 1200);
      p.ZoomAllBtnClick();
      const QImage shot = p.PreviewPaintBox()->grab().toImage();
      shot.save(QString::fromStdString(
          (fs::path(VELUMO_PRINT_PICTURE_DIR) / "preview_dashed_wide.png").string()));
      const double zoom = p.Zoom(), scale = zoom * 96.0 / kDpi;
      const int ox = int((shot.width() - p.PageWidth() * zoom) / 2);
      const int oy = int((shot.height() - p.PageHeight() * zoom) / 2);
      const double k = double(kPaperW - 2 * kMarginPx) / kImageW;
      const double top = (kPaperH - kImageH * k) / 2.0;
      auto onScreen = [&](double x, double y) {
        return QPoint(int(ox + (kMarginPx + x * k) * scale),
                      int(oy + (top + (kImageH - y) * k) * scale));
      };
      // 5 pt on paper.
      const int wide = int(5.0 / 72 * kDpi * scale);
      const QPoint mid = onScreen(500, 350);
      const TRedStroke line = RedStroke(shot, mid.x(), mid.y(), int(250 * scale), 8);
      EXPECT_GE(line.width, wide - 1);
      EXPECT_LE(line.width, wide + 2);
      EXPECT_GE(line.runs, 12) << "dashed";
      const QPoint top230 = onScreen(500, 230);
      EXPECT_GE(RedStroke(shot, top230.x(), top230.y(), 3, 8).width, wide - 1) << "the circle";
      p.Action("BtnClose")->trigger();
    });
    s.Answer<TVelumoPrintDialog>([](TVelumoPrintDialog& d) { d.CloseButton()->click(); });
    OpenAndPrint(s, scene);
  });
}

// Where a drawing point of the fitted sheet shows on a shot of the preview.
std::function<QPoint(Kartex::T_POINT2D)> PreviewPoints(TPrnPreviewForm& p, const QImage& shot) {
  const double k = double(kPaperW - 2 * kMarginPx) / kImageW;
  const double top = (kPaperH - kImageH * k) / 2.0;
  const double zoom = p.Zoom(), scale = zoom * 96.0 / kDpi;
  const int ox = int((shot.width() - p.PageWidth() * zoom) / 2);
  const int oy = int((shot.height() - p.PageHeight() * zoom) / 2);
  return [=](Kartex::T_POINT2D q) {
    return QPoint(int(ox + (kMarginPx + q.x * k) * scale),
                  int(oy + (top + (kImageH - q.y) * k) * scale));
  };
}

// A hatch of `pattern` over the rectangle of drawing corners `from` and `to`,
// its path's world points through `geo` when given.
struct THatchSpec {
  Kartex::T_POINT2D from, to;
  const char16_t* pattern;
  double degrees, scale;
  std::uint32_t colour;
  int width;
};
void AddHatch(VelumoLib::IVelumoRectifiedImage* image, Pixara::IGfxRotoTrans* geo,
              const THatchSpec& figure) {
  const auto v = AddVectorThrough(image, VelumoLib::VVK_HATCH, {});
  auto* hatch = dynamic_cast<VelumoLib::IVelumoVectorHatch*>(v.get());
  ASSERT_NE(hatch, nullptr);
  const Kartex::T_POINT2D a = figure.from, b = figure.to;
  for (const Kartex::T_POINT2D p :
       {a, Kartex::T_POINT2D{b.x, a.y}, b, Kartex::T_POINT2D{a.x, b.y}}) {
    VelumoLib::VelumoHatchPathVertex vertex{};
    vertex.Size = sizeof vertex;
    vertex.ImagePt = vertex.WorldPt = p;
    if (geo) {
      ASSERT_EQ(geo->MapDrawingToSpace(&p, &vertex.WorldPt), 0);
    }
    vertex.ElementKind = VelumoLib::kHatchPathPolygonal;
    ASSERT_EQ(hatch->AddPathVertex(&vertex, nullptr), 0u);
  }
  ASSERT_EQ(hatch->SetHatchName(figure.pattern), 0u);
  ASSERT_EQ(hatch->SetHatchAngle(figure.degrees * std::numbers::pi / 180), 0u);
  ASSERT_EQ(hatch->SetHatchScaleFactor(figure.scale), 0u);
  ASSERT_EQ(v->SetColor(figure.colour), 0u);
  ASSERT_EQ(v->SetLineWidth(figure.width), 0u);
}

// A red LINES0 hatch (one line family) at 30 degrees and scale 10 over the
// square from (100, 200) to (400, 500), two pixels wide.
void AddThirtyDegreeHatch(VelumoLib::IVelumoRectifiedImage* image, Pixara::IGfxRotoTrans* geo) {
  AddHatch(image, geo, {{100, 200}, {400, 500}, u"LINES0", 30, 10, 0x0000FF, 2});
}

// Printed and previewed, the hatch rises to the right without a
// georeference; under the scene's georeference, whose world y runs down the
// image, 30 degrees in the world fall to the right on the sheet.
TEST_F(PrintCommandTest, HatchesPrintAndPreviewCounterClockwiseInTheWorld) {
  auto expectSlope = [](const TInkSlope& slope, bool rises) {
    const int along = rises ? slope.rising : slope.falling;
    const int across = rises ? slope.falling : slope.rising;
    EXPECT_GT(along, 300);
    EXPECT_GT(along, 5 * across);
  };
  for (const bool georeferenced : {false, true}) {
    SCOPED_TRACE(georeferenced ? "mirroring georeference" : "no georeference");
    const bool rises = !georeferenced;
    RunSession([&](TSession& s) {
      const TScene scene = MakeScene(s, georeferenced);
      Pixara::IGfxRotoTrans* geo = nullptr;
      if (georeferenced) {
        ASSERT_EQ(scene.image->GetRotoTrans(&geo), 0u);
      }
      const auto held = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(geo);
      AddThirtyDegreeHatch(scene.image.get(), geo);
      PrintThroughPreview(s, [&](TPrnPreviewForm& p, const QImage& shot) {
        const auto onScreen = PreviewPoints(p, shot);
        SCOPED_TRACE("preview");
        expectSlope(
            InkSlope(shot, QRect(onScreen({115, 485}), onScreen({385, 215})).normalized(), IsRed),
            rises);
      });
      OpenAndPrint(s, scene);
    });
    const QImage page = RenderPage(1);
    ASSERT_FALSE(page.isNull());
    page.save(QString::fromStdString(
        (fs::path(VELUMO_PRINT_PICTURE_DIR) /
         (georeferenced ? "printed_hatch_mirrored.png" : "printed_hatch.png"))
            .string()));
    SCOPED_TRACE("print");
    expectSlope(
        InkSlope(page, QRect(PagePoint({115, 485}), PagePoint({385, 215})).normalized(), IsRed),
        rises);
  }
}

// An arc from (300, 350) through (500, 550) to (700, 350): the upper half
// of the circle about (500, 350). Where to look on a picture: the point at
// 135 degrees is on it, the lowest point of the circle is not.
struct TArcProbes {
  Kartex::T_POINT2D on{500 - 200 * std::sqrt(0.5), 350 + 200 * std::sqrt(0.5)};
  Kartex::T_POINT2D off{500, 150};
};

TEST_F(PrintCommandTest, AnArcPrintsAndPreviewsThroughItsMiddlePoint) {
  const TArcProbes probe;
  auto look = [&](const QImage& picture, const std::function<QPoint(Kartex::T_POINT2D)>& at) {
    const QPoint on = at(probe.on), off = at(probe.off);
    EXPECT_GE(RedStroke(picture, on.x(), on.y(), 4, 4).width, 2) << "on the arc";
    EXPECT_EQ(RedStroke(picture, off.x(), off.y(), 8, 8).width, 0) << "off the arc";
  };
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s, false);
    AddStyledVector(scene.image.get(), VelumoLib::VVK_ARC3P, {{300, 350}, {500, 550}, {700, 350}},
                    u"CONTINUOUS", 5);
    PrintThroughPreview(s, [&](TPrnPreviewForm& p, const QImage& shot) {
      shot.save(QString::fromStdString(
          (fs::path(VELUMO_PRINT_PICTURE_DIR) / "preview_arc.png").string()));
      look(shot, PreviewPoints(p, shot));
    });
    OpenAndPrint(s, scene);
  });
  const QImage page = RenderPage(1);
  ASSERT_FALSE(page.isNull());
  page.save(
      QString::fromStdString((fs::path(VELUMO_PRINT_PICTURE_DIR) / "printed_arc.png").string()));
  look(page, PagePoint);
}

// The lines scene on the plain georeferenced photograph, a centimetre a
// pixel, in image pixels with rows from the top: a black polygon of the
// thinnest width hatched with DASH, and above it three black lines of the
// widths below, a hundred rows apart.
constexpr QRect kLinesPolygon(20, 300, 340, 240);
constexpr int kWidthLineLeft = 20, kWidthLineRight = 300;
struct TWidthLine {
  int row;
  int width;      // as the vector holds it
  double points;  // on paper
};
constexpr TWidthLine kWidthLines[] = {{40, -7, 7.0}, {140, -1, 1.0}, {240, 0, 0.1 / 25.4 * 72}};
// The resolution of the program's own printer.
constexpr int kHighDpi = 1200;
// Rendered back as a viewer shows the page.
constexpr int kViewDpi = 150;

void AddLinesScene(VelumoLib::IVelumoRectifiedImage* image) {
  Pixara::IGfxRotoTrans* raw = nullptr;
  ASSERT_EQ(image->GetRotoTrans(&raw), 0u);
  const auto geo = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(raw);
  auto drawing = [](double col, double row) { return Kartex::T_POINT2D{col, kImageH - row}; };
  const QRect& r = kLinesPolygon;
  const double left = r.left(), top = r.top(), right = left + r.width(), bottom = top + r.height();
  const auto polygon = AddVectorThrough(
      image, VelumoLib::VVK_POLYGON,
      {drawing(left, top), drawing(right, top), drawing(right, bottom), drawing(left, bottom)},
      geo.get());
  ASSERT_TRUE(polygon);
  ASSERT_EQ(polygon->SetColor(0), 0u);
  ASSERT_EQ(polygon->SetLineWidth(0), 0u);
  AddHatch(image, geo.get(), {drawing(left, bottom), drawing(right, top), u"DASH", 0, 4, 0, 0});
  for (const TWidthLine& w : kWidthLines) {
    const auto line = AddVectorThrough(
        image, VelumoLib::VVK_LINE,
        {drawing(kWidthLineLeft, w.row), drawing(kWidthLineRight, w.row)}, geo.get());
    ASSERT_TRUE(line);
    ASSERT_EQ(line->SetColor(0), 0u);
    ASSERT_EQ(line->SetLineWidth(w.width), 0u);
  }
}

// How much darker than the plain grey a pixel is, 1 for black.
double Ink(QRgb c) {
  return std::clamp(double(kPlainGrey - qGray(c)) / kPlainGrey, 0.0, 1.0);
}

// A picture of the first sheet of the lines scene at 1:scale: where an
// image pixel shows on it and how many of its pixels make a point.
struct TSheetPicture {
  QImage picture;
  QPointF origin;  // the paper's corner
  double pixelsPerMm;
  double scale;
  // Below this the picture shows a line one pixel wide.
  double leastLine;
  // How far a width may stray: a preview's lines are whole pixels wide.
  double slack;

  QPointF At(double col, double row) const {
    // The image starts at the margins' corner, 10 mm in; a pixel is 1 cm.
    return origin + QPointF(10 + col * 10 / scale, 10 + row * 10 / scale) * pixelsPerMm;
  }
  double PixelsPerPoint() const { return pixelsPerMm * 25.4 / 72; }
  bool Inked(int x, int y) const { return picture.valid(x, y) && Ink(picture.pixel(x, y)) > 0.35; }
};

// Whether the polygon's left and top edges show: inked within 2 pixels of
// where they lie along nine in ten of the pixels between their ends.
void ExpectPolygonEdges(const TSheetPicture& p) {
  const QRect& r = kLinesPolygon;
  const QPointF a = p.At(r.left(), r.top()), b = p.At(r.left() + r.width(), r.top() + r.height());
  int along = 0, inked = 0;
  for (int y = int(a.y()) + 3; y < int(b.y()) - 3; ++y, ++along)
    for (int dx = -2; dx <= 2; ++dx)
      if (p.Inked(int(a.x()) + dx, y)) {
        ++inked;
        break;
      }
  EXPECT_GT(along, 10);
  EXPECT_GE(inked, along * 9 / 10) << "left edge, " << along << " pixels";
  along = inked = 0;
  for (int x = int(a.x()) + 3; x < std::min(int(b.x()), p.picture.width()) - 3; ++x, ++along)
    for (int dy = -2; dy <= 2; ++dy)
      if (p.Inked(x, int(a.y()) + dy)) {
        ++inked;
        break;
      }
  EXPECT_GT(along, 10);
  EXPECT_GE(inked, along * 9 / 10) << "top edge, " << along << " pixels";
}

// Whether the hatch shows inside the polygon, away from its edges: the
// DASH pattern at scale 4 puts a row of dashes every 63.5 image pixels, so
// three or four runs of inked rows, and dashes along them.
void ExpectDashHatch(const TSheetPicture& p) {
  const QRect& r = kLinesPolygon;
  const QPointF a = p.At(r.left(), r.top()), b = p.At(r.left() + r.width(), r.top() + r.height());
  const int x0 = int(a.x()) + 4, x1 = std::min(int(b.x()), p.picture.width()) - 4;
  const int y0 = int(a.y()) + 4, y1 = std::min(int(b.y()), p.picture.height()) - 4;
  int hatchRows = 0, dashes = 0;
  bool wasRow = false;
  for (int y = y0; y < y1; ++y) {
    int inked = 0, runs = 0;
    bool was = false;
    for (int x = x0; x < x1; ++x) {
      const bool on = p.Inked(x, y);
      inked += on;
      runs += on && !was;
      was = on;
    }
    const bool row = inked >= 3;
    hatchRows += row && !wasRow;
    wasRow = row;
    dashes = std::max(dashes, runs);
  }
  EXPECT_GE(hatchRows, 3) << "rows of hatch";
  EXPECT_GE(dashes, 2) << "dashes along a row";
}

// The ink across a width line, in pixels of full black: the median over
// columns along its middle of the ink summed across it.
double LineInkWidth(const TSheetPicture& p, const TWidthLine& w) {
  const QPointF a = p.At(kWidthLineLeft, w.row), b = p.At(kWidthLineRight, w.row);
  // Half the distance to the next line.
  const int reach = int(0.45 * (p.At(0, 100).y() - p.At(0, 0).y()));
  std::vector<double> sums;
  for (int x = int(a.x() + 0.25 * (b.x() - a.x())); x < int(a.x() + 0.75 * (b.x() - a.x())); ++x) {
    double sum = 0;
    for (int y = int(a.y()) - reach; y <= int(a.y()) + reach; ++y)
      if (p.picture.valid(x, y)) sum += Ink(p.picture.pixel(x, y));
    sums.push_back(sum);
  }
  if (sums.empty()) return 0;
  std::nth_element(sums.begin(), sums.begin() + std::ptrdiff_t(sums.size() / 2), sums.end());
  return sums[sums.size() / 2];
}

void ExpectLineWidths(const TSheetPicture& p) {
  for (const TWidthLine& w : kWidthLines) {
    const double want = std::max(w.points * p.PixelsPerPoint(), p.leastLine);
    const double got = LineInkWidth(p, w);
    EXPECT_NEAR(got, want, std::max(p.slack, 0.1 * want))
        << w.points << " pt, " << p.PixelsPerPoint() << " pixels a point";
    EXPECT_GT(got, 0.3) << w.points << " pt shows";
  }
}

// A georeferenced window, a polygon hatched with DASH and lines of 7 pt,
// 1 pt and the thinnest width, printed through the preview at 1:250 and at
// 1:20 by the program's 1200 dpi printer: the preview and the PDF viewed at
// 150 dpi show the polygon's edges, its hatch and every line at its width
// on paper.
TEST_F(PrintCommandTest, LinesAndHatchesShowAtTheirWidthOnPaperAndInThePreview) {
  printerDpi = kHighDpi;
  for (const char* scale : {"250", "20"}) {
    SCOPED_TRACE(std::string("1:") + scale);
    const std::string name = std::string("lines_1_") + scale + ".png";
    RunSession([&](TSession& s) {
      const TScene scene = MakeScene(s, true, true);
      AddLinesScene(scene.image.get());
      PrintThroughPreview(
          s,
          [&](TPrnPreviewForm& p, const QImage& shot) {
            SCOPED_TRACE("preview");
            shot.save(QString::fromStdString(
                (fs::path(VELUMO_PRINT_PICTURE_DIR) / ("preview_" + name)).string()));
            const double zoom = p.Zoom();
            const TSheetPicture view{shot,
                                     QPointF(int((shot.width() - p.PageWidth() * zoom) / 2),
                                             int((shot.height() - p.PageHeight() * zoom) / 2)),
                                     96.0 / 25.4 * zoom,
                                     std::atof(scale),
                                     1.0,
                                     1.0};
            ExpectPolygonEdges(view);
            ExpectDashHatch(view);
            ExpectLineWidths(view);
          },
          scale);
      OpenAndPrint(s, scene);
    });
    const QImage page = RenderPage(1, kViewDpi);
    ASSERT_FALSE(page.isNull());
    page.save(QString::fromStdString(
        (fs::path(VELUMO_PRINT_PICTURE_DIR) / ("printed_" + name)).string()));
    SCOPED_TRACE("printed");
    const TSheetPicture printed{page, QPointF(0, 0), kViewDpi / 25.4, std::atof(scale), 0.0, 0.6};
    ExpectPolygonEdges(printed);
    ExpectDashHatch(printed);
    ExpectLineWidths(printed);
    PrintSettings() = {};
    fs::remove(pdf);
  }
}

// The crosses picture: the plain grey with blue crosses every 100 pixels
// from (50, 50), each 28 pixels across and 4 thick, centred on the corner
// between four pixels.
constexpr int kCrossStep = 100, kCrossFirst = 50, kCrossArm = 14, kCrossHalfThick = 2;

QImage CrossesPicture() {
  QImage image = BlocksPicture(true);
  for (int cy = kCrossFirst; cy < kImageH; cy += kCrossStep)
    for (int cx = kCrossFirst; cx < kImageW; cx += kCrossStep)
      for (int d = -kCrossArm; d < kCrossArm; ++d)
        for (int t = -kCrossHalfThick; t < kCrossHalfThick; ++t) {
          image.setPixel(cx + d, cy + t, qRgb(0, 0, 255));
          image.setPixel(cx + t, cy + d, qRgb(0, 0, 255));
        }
  return image;
}

// A georeference turned by `degrees`, its pixels `metresX` wide and
// `metresY` high on the ground; world y runs down the image for a negative
// height, up it (mirrored) for a positive one.
struct TGeoCase {
  const char* name;
  double degrees, metresX, metresY;

  Pixara::GfxRotoTransStreamableCoeffs Coeffs() const {
    Pixara::GfxRotoTransStreamableCoeffs c = Pixara::IdentityRotoTransCoeffs();
    c.Rotation = degrees * std::numbers::pi / 180;
    c.ScaleX = metresX;
    c.ScaleY = metresY;
    c.SpaceOrigin = {250.0, 80.0};
    return c;
  }
  // Millimetres on paper of an image pixel's width and height at 1:n.
  double PaperX(double n) const { return std::abs(metresX) * 1000 / n; }
  double PaperY(double n) const { return std::abs(metresY) * 1000 / n; }
};

constexpr TGeoCase kGeoCases[] = {
    {"turned 1 degree", 1, 0.01, -0.01},
    {"pixels 10 x 12 mm", 0, 0.010, -0.012},
    {"mirrored, turned 1 degree, pixels 10 x 12 mm", 1, 0.010, 0.012},
};

// The georeference of a scene's image.
Fondix::StdRef<Pixara::IGfxRotoTrans> GeoOf(const TScene& scene) {
  Pixara::IGfxRotoTrans* raw = nullptr;
  EXPECT_EQ(scene.image->GetRotoTrans(&raw), 0u);
  return Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(raw);
}

constexpr std::uint32_t kRedRef = 0x0000FF, kGreenRef = 0x00FF00;
// A line of 1 pt, in millimetres.
constexpr double kPointMm = 25.4 / 72;
// The rectangle typed in the world, centred on image pixel (300, 400):
// its sides pass between the crosses.
constexpr double kRectMetresW = 4.0, kRectMetresH = 2.0;

// The crosses scene: on every cross a red line of 1 pt typed from its
// centre 40 pixels to the right and down the image, and a green rectangle
// of 1 pt, 4 x 2 m along the world's axes.
TScene MakeCrossesScene(TSession& s, const TGeoCase& c) {
  const Pixara::GfxRotoTransStreamableCoeffs coeffs = c.Coeffs();
  TScene scene = MakeSceneOf(s, CrossesPicture(), &coeffs);
  const auto geo = GeoOf(scene);
  auto drawing = [](double col, double row) { return Kartex::T_POINT2D{col, kImageH - row}; };
  for (int cy = kCrossFirst; cy < kImageH; cy += kCrossStep)
    for (int cx = kCrossFirst; cx < kImageW; cx += kCrossStep) {
      const auto line = AddVectorThrough(scene.image.get(), VelumoLib::VVK_LINE,
                                         {drawing(cx, cy), drawing(cx + 40, cy + 40)}, geo.get());
      EXPECT_TRUE(line);
      if (!line) return scene;
      EXPECT_EQ(line->SetColor(kRedRef), 0u);
      EXPECT_EQ(line->SetLineWidth(-1), 0u);
    }
  Kartex::T_POINT2D centre{};
  const Kartex::T_POINT2D at = drawing(300, 400);
  EXPECT_EQ(geo->MapDrawingToSpace(&at, &centre), 0);
  Kartex::T_POINT2D corners[4];
  const double hw = kRectMetresW / 2, hh = kRectMetresH / 2;
  const Kartex::T_POINT2D world[4] = {{centre.x - hw, centre.y - hh},
                                      {centre.x + hw, centre.y - hh},
                                      {centre.x + hw, centre.y + hh},
                                      {centre.x - hw, centre.y + hh}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(geo->MapSpaceToDrawing(&world[i], &corners[i]), 0);
  const auto rect = AddVectorThrough(scene.image.get(), VelumoLib::VVK_POLYGON,
                                     {corners[0], corners[1], corners[2], corners[3]}, geo.get());
  EXPECT_TRUE(rect);
  if (rect) {
    EXPECT_EQ(rect->SetColor(kGreenRef), 0u);
    EXPECT_EQ(rect->SetLineWidth(-1), 0u);
  }
  return scene;
}

// Strong colours of the pictures: the crosses, the lines, the rectangle.
bool IsBlue(QRgb c) {
  return qBlue(c) > 150 && qRed(c) < 110 && qGreen(c) < 110;
}
bool IsStrongRed(QRgb c) {
  return qRed(c) > 150 && qGreen(c) < 110 && qBlue(c) < 110;
}
bool IsGreen(QRgb c) {
  return qGreen(c) > 150 && qRed(c) < 110 && qBlue(c) < 110;
}
// Any red ink, thin lines that cover part of a pixel included.
bool IsReddish(QRgb c) {
  return qRed(c) - std::max(qGreen(c), qBlue(c)) > 40;
}

// A picture of a sheet and the millimetres of paper one of its pixels
// covers; positions are pixel coordinates, pixel (x, y) the unit square
// from (x, y).
struct TPaperPicture {
  QImage picture;
  double mmPerPixel;
};

// The boxes of the 8-connected blue patches.
std::vector<QRect> BluePatches(const QImage& img) {
  const int w = img.width(), h = img.height();
  std::vector<std::uint8_t> seen(std::size_t(w) * std::size_t(h), 0);
  std::vector<QRect> boxes;
  std::vector<QPoint> stack;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      if (seen[std::size_t(y) * w + x] || !IsBlue(row[x])) continue;
      QRect box(x, y, 1, 1);
      stack.assign(1, QPoint(x, y));
      seen[std::size_t(y) * w + x] = 1;
      while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        box = box.united(QRect(p, QSize(1, 1)));
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = p.x() + dx, ny = p.y() + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[std::size_t(ny) * w + nx]) continue;
            if (!IsBlue(img.pixel(nx, ny))) continue;
            seen[std::size_t(ny) * w + nx] = 1;
            stack.emplace_back(nx, ny);
          }
      }
      boxes.push_back(box);
    }
  }
  return boxes;
}

// The centres of the crosses a picture shows: patches about as wide and
// high as a cross at 1:n (a sheet's edge may cut a little off). The
// middle of the upper arm gives x, of the left arm y: the line leaves the
// cross to the right and down.
std::vector<QPointF> CrossCentres(const TPaperPicture& p, const TGeoCase& c, double n) {
  const double wantW = 2 * kCrossArm * c.PaperX(n) / p.mmPerPixel;
  const double wantH = 2 * kCrossArm * c.PaperY(n) / p.mmPerPixel;
  std::vector<QPointF> centres;
  for (const QRect& b : BluePatches(p.picture)) {
    if (std::abs(b.width() - wantW) > 0.1 * wantW + 2 ||
        std::abs(b.height() - wantH) > 0.1 * wantH + 2)
      continue;
    double sumX = 0, sumY = 0;
    int upper = 0, left = 0;
    for (int y = b.top(); y <= b.bottom(); ++y)
      for (int x = b.left(); x <= b.right(); ++x) {
        if (!IsBlue(p.picture.pixel(x, y))) continue;
        if (y < b.top() + 0.35 * b.height()) sumX += x + 0.5, ++upper;
        if (x < b.left() + 0.35 * b.width()) sumY += y + 0.5, ++left;
      }
    if (upper > 0 && left > 0) centres.emplace_back(sumX / upper, sumY / left);
  }
  return centres;
}

// Where the red line that starts near `centre` ends, in pixels: its ink
// within `reach` pixels, the end pushed back by half the pen's width (its
// cap) and half a pixel (ink pixels are counted by their centres). None
// when there is too little ink.
std::optional<QPointF> LineEndNear(const TPaperPicture& p, QPointF centre, double reach,
                                   double penPixels) {
  std::vector<QPointF> ink;
  for (int y = int(centre.y() - reach); y <= int(centre.y() + reach); ++y)
    for (int x = int(centre.x() - reach); x <= int(centre.x() + reach); ++x) {
      const QPointF at(x + 0.5, y + 0.5);
      if (p.picture.valid(x, y) && IsStrongRed(p.picture.pixel(x, y)) &&
          std::hypot(at.x() - centre.x(), at.y() - centre.y()) <= reach)
        ink.push_back(at - centre);
    }
  if (ink.size() < 5) return std::nullopt;
  QPointF mean;
  for (const QPointF& q : ink) mean += q;
  mean /= double(ink.size());
  const double len = std::hypot(mean.x(), mean.y());
  if (!(len > 0)) return std::nullopt;
  const QPointF along = mean / len, across(-along.y(), along.x());
  double least = std::numeric_limits<double>::max(), side = 0;
  for (const QPointF& q : ink) {
    least = std::min(least, QPointF::dotProduct(q, along));
    side += QPointF::dotProduct(q, across);
  }
  side /= double(ink.size());
  const double end = least - 0.5 + penPixels / 2;
  return centre + along * end + across * side;
}

// Every whole cross of the picture has a line end within 0.2 mm (or
// `slack` mm where the picture is coarser), and the crosses along each
// row and column lie at 1:n of the ground apart; answers how many crosses
// were checked.
int ExpectLinesOnCrosses(const TPaperPicture& p, const TGeoCase& c, double n, double slack) {
  const std::vector<QPointF> centres = CrossCentres(p, c, n);
  const double tolerance = std::max(0.2, slack);
  for (const QPointF& centre : centres) {
    const auto end = LineEndNear(p, centre, 4.0 / p.mmPerPixel, kPointMm / p.mmPerPixel);
    if (!end) {
      ADD_FAILURE() << "no line end near the cross at " << centre.x() * p.mmPerPixel << ", "
                    << centre.y() * p.mmPerPixel << " mm";
      continue;
    }
    const double off = std::hypot(end->x() - centre.x(), end->y() - centre.y()) * p.mmPerPixel;
    EXPECT_LE(off, tolerance) << "line end off its cross at " << centre.x() * p.mmPerPixel << ", "
                              << centre.y() * p.mmPerPixel << " mm";
  }
  // Along rows, then along columns: the two outermost crosses of each.
  for (const bool rows : {true, false}) {
    const double step = kCrossStep * (rows ? c.PaperX(n) : c.PaperY(n));
    auto lineOf = [&](QPointF q) { return (rows ? q.y() : q.x()) * p.mmPerPixel; };
    auto posOf = [&](QPointF q) { return (rows ? q.x() : q.y()) * p.mmPerPixel; };
    for (const QPointF& a : centres) {
      double first = posOf(a), last = posOf(a);
      for (const QPointF& b : centres)
        if (std::abs(lineOf(b) - lineOf(a)) < 2.0) {
          first = std::min(first, posOf(b));
          last = std::max(last, posOf(b));
        }
      const double span = last - first, steps = std::round(span / step);
      if (steps < 1) continue;
      EXPECT_NEAR(span, steps * step, tolerance) << (rows ? "row" : "column") << " of crosses";
    }
  }
  return int(centres.size());
}

// The rectangle's sides on the picture, from its outer corners: the green
// pixels farthest along the diagonals, less the pen's width, plus the
// pixel that their centres lie inside the ink.
struct TRectSides {
  double width = 0, height = 0;
};
TRectSides RectangleSides(const TPaperPicture& p) {
  QPointF tl, tr, br, bl;
  double minSum = 1e18, maxSum = -1e18, minDiff = 1e18, maxDiff = -1e18;
  bool any = false;
  for (int y = 0; y < p.picture.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(p.picture.constScanLine(y));
    for (int x = 0; x < p.picture.width(); ++x) {
      if (!IsGreen(row[x])) continue;
      any = true;
      const QPointF q(x + 0.5, y + 0.5);
      if (x + y < minSum) minSum = x + y, tl = q;
      if (x + y > maxSum) maxSum = x + y, br = q;
      if (x - y > maxDiff) maxDiff = x - y, tr = q;
      if (x - y < minDiff) minDiff = x - y, bl = q;
    }
  }
  if (!any) return {};
  auto dist = [&](QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y()) * p.mmPerPixel;
  };
  const double less = kPointMm - p.mmPerPixel;
  return {(dist(tl, tr) + dist(bl, br)) / 2 - less, (dist(tl, bl) + dist(tr, br)) / 2 - less};
}

// The printer for the geometry tests, fine enough that its own pixels
// shift nothing by a hundredth of a millimetre, and the resolution the
// pages are rendered back at.
constexpr int kFineDpi = 600;
constexpr int kCheckDpi = 300;

// A grid of crosses in the photograph, a line typed on each, printed at
// 1:50 and 1:20 over several sheets, with a turned, a non-square and a
// mirrored georeference: on every sheet each line ends on its cross and
// the crosses are at 1:n apart along both sides of the image; at 1:50 a
// rectangle of 4 x 2 m is 80 x 40 mm. The preview of the first sheet
// agrees.
TEST_F(PrintCommandTest, VectorsLieOnThePhotographAtTheScaleOnEverySheet) {
  printerDpi = kFineDpi;
  for (const TGeoCase& c : kGeoCases) {
    for (const char* scale : {"50", "20"}) {
      SCOPED_TRACE(std::string(c.name) + ", 1:" + scale);
      const double n = std::atof(scale);
      RunSession([&](TSession& s) {
        const TScene scene = MakeCrossesScene(s, c);
        PrintThroughPreview(
            s,
            [&](TPrnPreviewForm& p, const QImage&) {
              SCOPED_TRACE("preview");
              p.resize(2500, 3400);
              p.ZoomAllBtnClick();
              const QImage shot =
                  p.PreviewPaintBox()->grab().toImage().convertToFormat(QImage::Format_RGB32);
              if (&c == &kGeoCases[2] && n == 50)
                shot.save(QString::fromStdString(
                    (fs::path(VELUMO_PRINT_PICTURE_DIR) / "preview_crosses.png").string()));
              const TPaperPicture view{shot, 25.4 / (96.0 * p.Zoom())};
              EXPECT_GE(ExpectLinesOnCrosses(view, c, n, 1.5 * view.mmPerPixel), 4);
              if (n == 50) {
                const TRectSides sides = RectangleSides(view);
                EXPECT_NEAR(sides.width, 80.0, std::max(0.2, 1.5 * view.mmPerPixel));
                EXPECT_NEAR(sides.height, 40.0, std::max(0.2, 1.5 * view.mmPerPixel));
              }
            },
            scale);
        OpenAndPrint(s, scene);
      });
      const int pages = PdfPages();
      EXPECT_EQ(pages, n == 50 ? 2 : 6);
      int crosses = 0;
      for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE("sheet " + std::to_string(page));
        const QImage rendered = RenderPage(page, kCheckDpi).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(rendered.isNull());
        if (&c == &kGeoCases[2] && n == 50 && page == 1)
          rendered.save(QString::fromStdString(
              (fs::path(VELUMO_PRINT_PICTURE_DIR) / "printed_crosses.png").string()));
        const TPaperPicture printed{rendered, 25.4 / kCheckDpi};
        crosses += ExpectLinesOnCrosses(printed, c, n, 0.0);
        if (n == 50 && page == 1) {
          const TRectSides sides = RectangleSides(printed);
          EXPECT_NEAR(sides.width, 80.0, 0.2);
          EXPECT_NEAR(sides.height, 40.0, 0.2);
        }
      }
      // All but the crosses a sheet's edge cuts.
      EXPECT_GE(crosses, 40);
      PrintSettings() = {};
      fs::remove(pdf);
    }
  }
}

// A red SOLID hatch over a rectangle and a DASH hatch beside it, on the
// plain photograph, printed and previewed at 1:50 with square and with
// 10 x 12 mm pixels: the solid one is inked whole, the other shows its
// dashes and the photograph between them.
TEST_F(PrintCommandTest, ASolidHatchIsFilledOnPaperAndInThePreview) {
  printerDpi = kFineDpi;
  constexpr QRect kSolid(100, 100, 300, 200), kDashed(500, 100, 300, 200);
  const TGeoCase cases[] = {{"square pixels", 0, 0.01, -0.01},
                            {"pixels 10 x 12 mm", 0, 0.010, -0.012}};
  for (const TGeoCase& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr double n = 50;
    // The red share of a picture's pixels inside an image rectangle, its
    // edges left out by `inset` pixels; `at` places image pixels on it.
    auto redShare = [](const QImage& picture, const std::function<QPointF(double, double)>& at,
                       const QRect& r, int inset, bool (*red)(QRgb)) {
      const QPointF a = at(r.left(), r.top()), b = at(r.left() + r.width(), r.top() + r.height());
      int inked = 0, all = 0;
      for (int y = int(a.y()) + inset; y < int(b.y()) - inset; ++y)
        for (int x = int(a.x()) + inset; x < int(b.x()) - inset; ++x, ++all)
          inked += red(picture.pixel(x, y));
      return all > 0 ? double(inked) / all : -1.0;
    };
    RunSession([&](TSession& s) {
      const Pixara::GfxRotoTransStreamableCoeffs coeffs = c.Coeffs();
      const TScene scene = MakeSceneOf(s, BlocksPicture(true), &coeffs);
      const auto geo = GeoOf(scene);
      auto drawing = [](double col, double row) { return Kartex::T_POINT2D{col, kImageH - row}; };
      const QRect& r = kSolid;
      const auto outline =
          AddVectorThrough(scene.image.get(), VelumoLib::VVK_POLYGON,
                           {drawing(r.left(), r.top()), drawing(r.left() + r.width(), r.top()),
                            drawing(r.left() + r.width(), r.top() + r.height()),
                            drawing(r.left(), r.top() + r.height())},
                           geo.get());
      ASSERT_TRUE(outline);
      ASSERT_EQ(outline->SetColor(0), 0u);
      ASSERT_EQ(outline->SetLineWidth(0), 0u);
      AddHatch(scene.image.get(), geo.get(),
               {drawing(r.left(), r.top() + r.height()), drawing(r.left() + r.width(), r.top()),
                u"SOLID", 0, 1, kRedRef, 0});
      const QRect& d = kDashed;
      AddHatch(scene.image.get(), geo.get(),
               {drawing(d.left(), d.top() + d.height()), drawing(d.left() + d.width(), d.top()),
                u"DASH", 0, 4, kRedRef, 0});
      PrintThroughPreview(
          s,
          [&](TPrnPreviewForm& p, const QImage& shot) {
            SCOPED_TRACE("preview");
            if (c.metresY != -0.01)
              shot.save(QString::fromStdString(
                  (fs::path(VELUMO_PRINT_PICTURE_DIR) / "preview_solid_hatch.png").string()));
            const double zoom = p.Zoom(), perMm = 96.0 / 25.4 * zoom;
            const QPointF origin(int((shot.width() - p.PageWidth() * zoom) / 2),
                                 int((shot.height() - p.PageHeight() * zoom) / 2));
            auto at = [&](double col, double row) {
              return origin + QPointF(10 + col * c.PaperX(n), 10 + row * c.PaperY(n)) * perMm;
            };
            EXPECT_GE(redShare(shot, at, kSolid, 2, IsStrongRed), 0.995) << "solid";
            const double dashed = redShare(shot, at, kDashed, 2, IsReddish);
            EXPECT_GT(dashed, 0.005) << "dashes";
            EXPECT_LT(dashed, 0.6) << "dashes";
          },
          "50");
      OpenAndPrint(s, scene);
    });
    const QImage page = RenderPage(1, kCheckDpi).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());
    page.save(QString::fromStdString(
        (fs::path(VELUMO_PRINT_PICTURE_DIR) /
         (c.metresY == -0.01 ? "printed_solid_hatch.png" : "printed_solid_hatch_10x12.png"))
            .string()));
    const double perMm = kCheckDpi / 25.4;
    auto at = [&](double col, double row) {
      return QPointF(10 + col * c.PaperX(n), 10 + row * c.PaperY(n)) * perMm;
    };
    EXPECT_GE(redShare(page, at, kSolid, 6, IsStrongRed), 0.995) << "solid";
    const double dashed = redShare(page, at, kDashed, 6, IsReddish);
    EXPECT_GT(dashed, 0.005) << "dashes";
    EXPECT_LT(dashed, 0.6) << "dashes";
    PrintSettings() = {};
    fs::remove(pdf);
  }
}

}  // namespace
}  // namespace velumo::harness
