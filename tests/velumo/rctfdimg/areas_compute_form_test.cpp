// The areas window on the real program: the table of a polygon set against
// the library's cost estimating, its clipboard text, the spreadsheet read
// back from its zip container, the document, the refusals of the command
// and the Escape key; and a picture of the window for a person to look at.
#include <gtest/gtest.h>
#include <zip.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <fstream>
#include <regex>
#include <set>

#include "platform/lintra/wide_text.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/export_scene.h"
#include "velumo/foundation/file_dialogs.h"
#include "velumo/foundation/messages.h"
#include "velumo/rctfdimg/areas_compute_form.h"
#include "velumo/rctfdimg/areas_export.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/project/layers.h"

namespace velumo::harness {
namespace {

namespace fs = std::filesystem;
using VelumoLib::VVK_CIRCLE;
using VelumoLib::VVK_POLYGON;

constexpr double kPi = 3.141592653589793;

struct TCostLayer {
  const char16_t* name;
  const char16_t* description;
  const char16_t* unit;
  double price;
};

std::uint32_t AddCostLayer(VelumoLib::IVelumoVectors* set, const TCostLayer& l) {
  VelumoLib::IVelumoLayers* raw = nullptr;
  set->GetLayers(&raw);
  const auto layers = Fondix::StdRef<VelumoLib::IVelumoLayers>::Adopt(raw);
  VelumoLib::VelumoLayerSettings s = VelumoLib::IVelumoLayersImp::DefaultLayer();
  Lintra::CopyToField(s.Name, std::size(s.Name), l.name);
  Lintra::CopyToField(s.CostDescription, std::size(s.CostDescription), l.description);
  Lintra::CopyToField(s.CostUnit, std::size(s.CostUnit), l.unit);
  s.CostUnitPrice = l.price;
  s.Flags |= VelumoLib::VLF_COSTESTIMATING;
  std::uint32_t index = 0;
  EXPECT_EQ(layers->AddLayer(&s, &index), 0u);
  return index;
}

// A façade of 100 x 50 (world units 5 per pixel: 500 x 250 = 125,000) with
// plaster (two windows' worth of squares and a round window), brick with
// no price and a layer nobody drew on. The description of plaster holds a
// line break and a TAB typed by the user.
void FillFacade(VelumoLib::IVelumoVectors* set) {
  const std::uint32_t plaster =
      AddCostLayer(set, {u"Intonaco", u"Intonaco civile\r\nrasato\tfine", u"m2", 12.5});
  const std::uint32_t brick = AddCostLayer(set, {u"Mattoni", u"Mattoni a vista", u"m2", 0.0});
  AddCostLayer(set, {u"Pietra", u"Zoccolo in pietra", u"m2", 80.0});
  AddSceneVector(set, VVK_POLYGON, {{0, 0}, {100, 0}, {100, 50}, {0, 50}},
                 VelumoLib::VVS_MAINPOLYGON);
  AddSceneVector(set, VVK_POLYGON, {{10, 10}, {20, 10}, {20, 20}, {10, 20}}, 0, plaster);
  // Clockwise: counts the same.
  AddSceneVector(set, VVK_POLYGON, {{30, 10}, {30, 20}, {40, 20}, {40, 10}}, 0, plaster);
  AddSceneVector(set, VVK_CIRCLE, {{60, 30}, {62, 30}}, 0, plaster);
  AddSceneVector(set, VVK_POLYGON, {{0, 40}, {100, 40}, {100, 50}, {0, 50}}, 0, brick);
}

double Number(const QString& cell) {
  bool ok = false;
  const double v = cell.toDouble(&ok);
  EXPECT_TRUE(ok) << cell.toStdString();
  return v;
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One entry of a zip container; empty when it is not there.
std::string ZipEntry(const fs::path& file, const char* name) {
  std::string text;
  int error = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_RDONLY, &error);
  EXPECT_NE(zip, nullptr) << file;
  if (!zip) return text;
  zip_stat_t st;
  if (zip_file_t* f = zip_stat(zip, name, 0, &st) == 0 ? zip_fopen(zip, name, 0) : nullptr) {
    text.resize(st.size);
    text.resize(std::max<zip_int64_t>(0, zip_fread(f, text.data(), st.size)));
    zip_fclose(f);
  }
  zip_close(zip);
  return text;
}

// The cells of the first worksheet, read from the .xlsx container: the
// shared strings, then the cells that point into them, and the number
// cells with their values as written (their references in `numbers`).
std::map<std::string, std::string> XlsxCells(const fs::path& file,
                                             std::set<std::string>* numbers = nullptr) {
  std::map<std::string, std::string> cells;
  const std::string shared = ZipEntry(file, "xl/sharedStrings.xml");
  const std::string sheet = ZipEntry(file, "xl/worksheets/sheet1.xml");
  auto unescape = [](std::string s) {
    for (auto [from, to] :
         {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}})
      for (std::size_t at; (at = s.find(from)) != std::string::npos;)
        s.replace(at, std::strlen(from), to);
    return s;
  };
  std::vector<std::string> strings;
  const std::regex si("<si><t[^>]*>([\\s\\S]*?)</t></si>");
  for (auto it = std::sregex_iterator(shared.begin(), shared.end(), si);
       it != std::sregex_iterator(); ++it)
    strings.push_back(unescape((*it)[1]));
  const std::regex cell("<c r=\"([A-Z]+[0-9]+)\"[^>]*t=\"s\"[^>]*><v>([0-9]+)</v></c>");
  for (auto it = std::sregex_iterator(sheet.begin(), sheet.end(), cell);
       it != std::sregex_iterator(); ++it) {
    const std::size_t index = std::stoul((*it)[2]);
    if (index < strings.size()) cells[(*it)[1]] = strings[index];
  }
  // A cell without a type is a number.
  const std::regex number("<c r=\"([A-Z]+[0-9]+)\"(?: s=\"[0-9]+\")?><v>([^<]*)</v></c>");
  for (auto it = std::sregex_iterator(sheet.begin(), sheet.end(), number);
       it != std::sregex_iterator(); ++it) {
    cells[(*it)[1]] = (*it)[2];
    if (numbers) numbers->insert((*it)[1]);
  }
  return cells;
}

// The number format of every styled cell of the first worksheet: the
// cell's style, its format id, and the format's code (ids 1 and 2 are the
// built-in "0" and "0.00").
std::map<std::string, std::string> XlsxNumberFormats(const fs::path& file) {
  std::map<std::string, std::string> out;
  const std::string styles = ZipEntry(file, "xl/styles.xml");
  const std::string sheet = ZipEntry(file, "xl/worksheets/sheet1.xml");
  std::map<int, std::string> codes = {{0, "General"}, {1, "0"}, {2, "0.00"}};
  const std::regex fmt("<numFmt numFmtId=\"([0-9]+)\" formatCode=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(styles.begin(), styles.end(), fmt);
       it != std::sregex_iterator(); ++it)
    codes[std::stoi((*it)[1])] = (*it)[2];
  std::vector<int> xfs;
  const std::size_t from = styles.find("<cellXfs"), to = styles.find("</cellXfs>");
  const std::string cellXfs = styles.substr(from, to - from);
  const std::regex xf("<xf numFmtId=\"([0-9]+)\"");
  for (auto it = std::sregex_iterator(cellXfs.begin(), cellXfs.end(), xf);
       it != std::sregex_iterator(); ++it)
    xfs.push_back(std::stoi((*it)[1]));
  const std::regex cell("<c r=\"([A-Z]+[0-9]+)\" s=\"([0-9]+)\"");
  for (auto it = std::sregex_iterator(sheet.begin(), sheet.end(), cell);
       it != std::sregex_iterator(); ++it) {
    const std::size_t style = std::stoul((*it)[2]);
    if (style < xfs.size()) out[(*it)[1]] = codes[xfs[style]];
  }
  return out;
}

// A value as a spreadsheet shows it under a format of the kind "0.00".
QString Shown(double value, const std::string& format) {
  const std::size_t point = format.find('.');
  const int decimals = point == std::string::npos ? 0 : int(format.size() - point - 1);
  return QString::number(value, 'f', decimals);
}

// The files the desktop is asked to open, recorded as opened.
struct TRecordedOpener {
  TRecordedOpener() {
    previous = TDesktopOpener::Install([this](const QString& file) {
      opened << file;
      return true;
    });
  }
  ~TRecordedOpener() { TDesktopOpener::Install(previous); }
  QStringList opened;
  TDesktopOpener::THandler previous;
};

class AreasFormTest : public SessionTest {
 protected:
  TRectifiedImageForm* OpenWindow(TSession& s, const TExportScene& scene) {
    auto* form =
        dynamic_cast<TRectifiedImageForm*>(s.Project().OpenCmpImageForm(scene.srcId, scene.cmpId));
    EXPECT_NE(form, nullptr);
    s.Settle();
    return form;
  }
};

TEST_F(AreasFormTest, TableMatchesTheLibrarysCostEstimating) {
  RunSession([&](TSession& s) {
    const TExportScene scene = MakeEmptyExportScene(s);
    FillFacade(scene.vectors.get());
    TAreasTable table;
    table.Build(scene.vectors.get());

    VelumoLib::NewComputoResult result{};
    result.Size = VelumoLib::kNewComputoResultSize;
    ASSERT_EQ(scene.vectors->ExecCostEstimating(&result), 0u);
    ASSERT_EQ(result.LayerCount, 3u);
    ASSERT_EQ(table.RowCount(), 5);
    EXPECT_NEAR(Number(table.Cell(1, 3)), result.MainArea, 1e-4);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(Number(table.Cell(2 + i, 3)), result.Entries[i].Area, 1e-4);

    // The same figures worked out by hand, in world units (25 per pixel²).
    const double total = 125000, plaster = 25 * (100 + 100 + kPi * 4);
    EXPECT_NEAR(Number(table.Cell(1, 3)), total, 1e-4);
    EXPECT_NEAR(Number(table.Cell(2, 3)), plaster, 1e-4);
    EXPECT_NEAR(Number(table.Cell(2, 4)), plaster / total * 100, 0.005);
    EXPECT_EQ(table.Cell(2, 5), "12.50");
    EXPECT_NEAR(Number(table.Cell(2, 7)), 12.5 * plaster, 0.005);
    EXPECT_EQ(table.Cell(2, 0), "0");
    EXPECT_EQ(table.Cell(2, 1), "Intonaco");
    EXPECT_EQ(table.Cell(2, 6), "m2");
    // Brick: no price, so its price shows the no-price text and no amount.
    EXPECT_EQ(table.Cell(3, 3), "25000.0000");
    EXPECT_EQ(table.Cell(3, 5), GetMsg(msg::m6030));
    EXPECT_EQ(table.Cell(3, 7), "");
    // Nobody drew on stone: area and share 0.
    EXPECT_EQ(table.Cell(4, 3), "0.0000");
    EXPECT_EQ(table.Cell(4, 4), "0.00");
    EXPECT_EQ(table.Cell(4, 7), "0.00");
  });
}

TEST_F(AreasFormTest, MainPolygonOfNoAreaDividesNothing) {
  RunSession([&](TSession& s) {
    const TExportScene scene = MakeEmptyExportScene(s);
    VelumoLib::IVelumoVectors* set = scene.vectors.get();
    const std::uint32_t layer = AddCostLayer(set, {u"Intonaco", u"", u"m2", 1.0});
    AddSceneVector(set, VVK_POLYGON, {{0, 0}, {10, 0}, {20, 0}}, VelumoLib::VVS_MAINPOLYGON);
    AddSceneVector(set, VVK_POLYGON, {{0, 0}, {1, 0}, {1, 1}}, 0, layer);
    TAreasTable table;
    table.Build(set);
    ASSERT_EQ(table.RowCount(), 3);
    EXPECT_EQ(table.Cell(2, 4), GetMsg(msg::m6029));
  });
}

TEST_F(AreasFormTest, WindowCopiesExportsAndClosesOnEscape) {
  RunSession([&](TSession& s) {
    const TExportScene scene = MakeEmptyExportScene(s);
    FillFacade(scene.vectors.get());
    ASSERT_NE(OpenWindow(s, scene), nullptr);
    TRecordedOpener recorder;
    const QStringList& opened = recorder.opened;
    s.Answer<TDUNEROAreasComputeForm>([&](TDUNEROAreasComputeForm& form) {
      const TAreasTable& table = form.Table();
      QTableWidget* grid = form.LayersGrid();
      EXPECT_EQ(grid->rowCount(), 5);
      EXPECT_EQ(grid->columnCount(), 8);
      EXPECT_EQ(grid->item(2, 1)->text(), "Intonaco");
      EXPECT_EQ(grid->rowHeight(0), 18);
      EXPECT_EQ(grid->rowHeight(3), 34);
      EXPECT_EQ(form.windowTitle(), GetMsg(msg::m6034));
      // A picture for a person to look at.
      form.grab().save(QString::fromLatin1(VELUMO_RCTFDIMG_PICTURE_DIR) + "/areas_window.png");

      // Clipboard: one line per row, 8 cells, the user's line break and
      // TAB kept out of the structure; an empty amount after the last TAB.
      form.findChild<QToolButton*>("CopyToClipBtn")->click();
      const QString text = QApplication::clipboard()->text();
      EXPECT_EQ(text, table.ClipboardText());
      const QStringList lines = text.split("\r\n");
      ASSERT_EQ(lines.size(), 6);
      EXPECT_EQ(lines.back(), "");
      for (int r = 0; r < 5; ++r) EXPECT_EQ(lines[r].split('\t').size(), 8) << r;
      EXPECT_EQ(lines[2].split('\t')[2], "Intonaco civile--rasato fine");
      EXPECT_TRUE(lines[3].endsWith('\t'));

      // Spreadsheet: every cell read back; the CR of the line break is '-'.
      form.findChild<QToolButton*>("ToMSExcelBtn")->click();
      ASSERT_EQ(opened.size(), 1);
      EXPECT_TRUE(opened.back().endsWith(".xlsx"));
      std::set<std::string> numbers;
      const auto cells = XlsxCells(opened.back().toStdString(), &numbers);
      EXPECT_EQ(cells.size(), 5u * 8u - 1u);  // the empty amount is no cell
      EXPECT_EQ(cells.at("B1"), GetMsg(msg::m6010).toStdString());
      EXPECT_EQ(cells.at("B3"), "Intonaco");
      EXPECT_EQ(cells.at("C3"), "Intonaco civile-\nrasato\tfine");
      // What the grid shows as a number is a number cell, so that the
      // spreadsheet sums it, showing what the grid shows; a text stays a
      // text, whatever it looks like.
      const std::set<std::string> expected = {"D2", "E2", "A3", "D3", "E3", "F3", "H3", "A4",
                                              "D4", "E4", "A5", "D5", "E5", "F5", "H5"};
      EXPECT_EQ(numbers, expected);
      const auto formats = XlsxNumberFormats(opened.back().toStdString());
      for (const std::string& ref : numbers) {
        const int r = std::stoi(ref.substr(1)) - 1, c = ref[0] - 'A';
        EXPECT_EQ(Shown(std::stod(cells.at(ref)), formats.at(ref)), table.Cell(r, c)) << ref;
      }
      EXPECT_EQ(cells.at("A2"), table.Cell(1, 0).toStdString());
      EXPECT_EQ(cells.at("G3"), "m2");

      // Document: a table of 5 rows of 8 cells.
      form.findChild<QToolButton*>("ToMSWordBtn")->click();
      ASSERT_EQ(opened.size(), 2);
      EXPECT_TRUE(opened.back().endsWith(".rtf"));
      std::ifstream in(opened.back().toStdString());
      const std::string rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
      auto count = [&](const std::string& word) {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = rtf.find(word, at)) != std::string::npos; at += word.size())
          ++n;
        return n;
      };
      EXPECT_EQ(count("\\row\n"), 5u);
      EXPECT_EQ(count("\\cell\n"), 40u);
      EXPECT_NE(rtf.find("Intonaco civile--rasato fine"), std::string::npos);

      // Escape with Ctrl leaves the window open; Escape alone closes it.
      QKeyEvent ctrlEscape(QEvent::KeyPress, Qt::Key_Escape, Qt::ControlModifier);
      QApplication::sendEvent(&form, &ctrlEscape);
      EXPECT_TRUE(form.isVisible());
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(&form, &escape);
      EXPECT_FALSE(form.isVisible());
    });
    ASSERT_TRUE(s.Command(rctcmd::kComputeAreas));
  });
}

// A price of more decimals than the grid shows: the spreadsheet holds the
// price and the amount in full and shows them as the grid does.
TEST_F(AreasFormTest, SpreadsheetHoldsFullValuesAndShowsTheGridsDecimals) {
  RunSession([&](TSession& s) {
    const TExportScene scene = MakeEmptyExportScene(s);
    VelumoLib::IVelumoVectors* set = scene.vectors.get();
    const std::uint32_t layer = AddCostLayer(set, {u"Tinteggiatura", u"", u"m2", 7.257});
    AddSceneVector(set, VVK_POLYGON, {{0, 0}, {100, 0}, {100, 50}, {0, 50}},
                   VelumoLib::VVS_MAINPOLYGON);
    // 3 x 1.2 pixels of 25 world units each: 90.
    AddSceneVector(set, VVK_POLYGON, {{0, 0}, {3, 0}, {3, 1.2}, {0, 1.2}}, 0, layer);
    ASSERT_NE(OpenWindow(s, scene), nullptr);
    TRecordedOpener recorder;
    const QStringList& opened = recorder.opened;
    s.Answer<TDUNEROAreasComputeForm>([&](TDUNEROAreasComputeForm& form) {
      EXPECT_EQ(form.Table().Cell(2, 5), "7.26");
      form.findChild<QToolButton*>("ToMSExcelBtn")->click();
      ASSERT_EQ(opened.size(), 1);
      const auto cells = XlsxCells(opened.back().toStdString());
      const auto formats = XlsxNumberFormats(opened.back().toStdString());
      const double area = 90, total = 125000;
      struct Row {
        const char* ref;
        double value;
        const char* format;
      } const rows[] = {
          {"D3", area, "0.0000"},
          {"E3", area / total * 100, "0.00"},
          {"F3", 7.257, "0.00"},
          {"H3", 7.257 * area, "0.00"},
      };
      for (const Row& r : rows) {
        EXPECT_NEAR(std::stod(cells.at(r.ref)), r.value, 1e-9 * r.value) << r.ref;
        EXPECT_EQ(formats.at(r.ref), r.format) << r.ref;
      }
      form.close();
    });
    ASSERT_TRUE(s.Command(rctcmd::kComputeAreas));
  });
}

// Where no desktop program opens the made file, the user is asked and may
// keep it where they choose; No leaves it to the temporary folder, and a
// place that cannot be written is reported.
TEST_F(AreasFormTest, AFileNothingOpensIsOfferedForSavingWhereTheUserChooses) {
  RunSession([&](TSession& s) {
    const TExportScene scene = MakeEmptyExportScene(s);
    FillFacade(scene.vectors.get());
    ASSERT_NE(OpenWindow(s, scene), nullptr);
    const auto previousOpener = TDesktopOpener::Install([](const QString&) { return false; });
    std::vector<TFileDialogRequest> asked;
    QString target;
    const auto previousSave = TFileDialogs::InstallSave([&](const TFileDialogRequest& r) {
      asked.push_back(r);
      return target;
    });
    const fs::path tables = work.Path() / "tabelle";
    fs::create_directories(tables);
    s.Answer<TDUNEROAreasComputeForm>([&](TDUNEROAreasComputeForm& form) {
      target = QString::fromStdString((tables / "aree.xlsx").string());
      s.ExpectBox(TMsgAnswer::kYes, GetMsg(msg::m6041));
      form.findChild<QToolButton*>("ToMSExcelBtn")->click();
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].kind, TFileKind::kAreas);
      EXPECT_EQ(asked[0].defaultExt, "xlsx");
      EXPECT_EQ(asked[0].filter, GetMsg(msg::m6043));
      EXPECT_EQ(asked[0].folder, QString::fromStdString(work.Path().string()));
      ASSERT_TRUE(fs::exists(form.LastExport()));
      EXPECT_TRUE(s.Boxes().back().contains(QString::fromStdString(form.LastExport().string())));
      EXPECT_EQ(ReadBytes(tables / "aree.xlsx"), ReadBytes(form.LastExport()));
      EXPECT_EQ(XlsxCells((tables / "aree.xlsx").string()).at("B3"), "Intonaco");

      // No: nothing is asked, the made file stays where it was made.
      s.ExpectBox(TMsgAnswer::kNo, GetMsg(msg::m6041));
      form.findChild<QToolButton*>("ToMSWordBtn")->click();
      EXPECT_EQ(asked.size(), 1u);
      EXPECT_TRUE(fs::exists(form.LastExport()));

      // A place that cannot be written: said, and the made file is kept.
      target = QString::fromStdString(tables.string());
      s.ExpectBox(TMsgAnswer::kYes, GetMsg(msg::m6041));
      s.ExpectBox(TMsgAnswer::kOk, FormatMsg(msg::m6035, Text(target)));
      form.findChild<QToolButton*>("ToMSWordBtn")->click();
      ASSERT_EQ(asked.size(), 2u);
      EXPECT_EQ(asked[1].filter, GetMsg(msg::m6044));
      // The second dialog starts where the first file went.
      EXPECT_EQ(asked[1].folder, QString::fromStdString(tables.string()));
      EXPECT_TRUE(fs::exists(form.LastExport()));
      form.close();
    });
    ASSERT_TRUE(s.Command(rctcmd::kComputeAreas));
    TFileDialogs::InstallSave(previousSave);
    TDesktopOpener::Install(previousOpener);
  });
}

// Qt's least row height follows the header's font and style, which differ
// from machine to machine; a style with wide header margins stands for a
// machine whose fonts are taller. The rows keep the heights they are given.
class TallHeaderStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    if (metric == PM_HeaderMargin) return 16;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

TEST_F(AreasFormTest, RowsKeepTheirHeightsWhateverTheHeaderMetrics) {
  RunSession([&](TSession& s) {
    const QString previousStyle = QApplication::style()->name();
    QApplication::setStyle(new TallHeaderStyle);
    const TExportScene scene = MakeEmptyExportScene(s);
    FillFacade(scene.vectors.get());
    ASSERT_NE(OpenWindow(s, scene), nullptr);
    s.Answer<TDUNEROAreasComputeForm>([&](TDUNEROAreasComputeForm& form) {
      QTableWidget* grid = form.LayersGrid();
      ASSERT_EQ(grid->rowCount(), 5);
      EXPECT_EQ(grid->rowHeight(0), 18);
      EXPECT_EQ(grid->rowHeight(1), 34);
      EXPECT_EQ(grid->rowHeight(3), 34);
      form.close();
    });
    EXPECT_TRUE(s.Command(rctcmd::kComputeAreas));
    QApplication::setStyle(previousStyle);
  });
}

// The refusal names the layers dialog's check box as the dialog shows it,
// in Italian and in English.
TEST_F(AreasFormTest, RefusalWithoutLayersForAreasNamesTheLayersDialogsCheckBox) {
  for (const std::uint16_t language : {1421, 1422}) {
    SCOPED_TRACE(language);
    RunSession([&](TSession& s) {
      ASSERT_TRUE(s.Command(language));
      const TExportScene scene = MakeExportScene(s);
      ASSERT_NE(OpenWindow(s, scene), nullptr);
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m8137));
      ASSERT_TRUE(s.Command(rctcmd::kComputeAreas));
      ASSERT_EQ(s.Boxes().size(), 1);
      EXPECT_EQ(s.Boxes().front().count(GetMsg(msg::m8137)), 2) << s.Boxes().front().toStdString();
    });
  }
}

TEST_F(AreasFormTest, CommandRefusesWithoutCostLayersOrMainPolygon) {
  RunSession([&](TSession& s) {
    const TExportScene scene = MakeExportScene(s);
    ASSERT_NE(OpenWindow(s, scene), nullptr);
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m4021));
    ASSERT_TRUE(s.Command(rctcmd::kComputeAreas));
    AddCostLayer(scene.vectors.get(), {u"Intonaco", u"", u"m2", 1.0});
    s.ExpectBox(TMsgAnswer::kCancel, GetMsg(msg::m5353));
    ASSERT_TRUE(s.Command(rctcmd::kComputeAreas));
  });
}

}  // namespace
}  // namespace velumo::harness
