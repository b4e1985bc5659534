// The thumbnails view at its four sizes and the image-information dialog
// with the EXIF tree, in scripted sessions on the real program, with
// pictures of both for a person to look at.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <exiv2/exiv2.hpp>
#include <functional>

#include "platform/fondix/std_ref.h"
#include "platform/rasfil/image_file_probe.h"
#include "tests/velumo/harness/session.h"
#include "velumo/foundation/messages.h"
#include "velumo/project/exif_view.h"
#include "velumo/project/img_info_dialog.h"
#include "velumo/project/thumb_delegate.h"
#include "velumo/shell/main_form.h"
#include "velumolib/project/images.h"
#include "velumolib/rectification/photo_focal.h"

namespace velumo::harness {
namespace {

namespace fs = std::filesystem;
using RasterRef = Fondix::StdRef<Imarex::IRasterImage>;

// The picture is for a person to look at; the test itself only checks that the grab is not null
// and that the file could be written, so the folder VELUMO_PROJECT_PICTURE_DIR must exist
// beforehand. The format follows from the suffix of `name`.
void SavePicture(QWidget* widget, const char* name) {
  const QImage shot = widget->grab().toImage();
  EXPECT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(QDir(VELUMO_PROJECT_PICTURE_DIR).filePath(name)));
}

// A copy of the sample photograph carrying a camera's EXIF data.
fs::path TaggedPhoto(const fs::path& folder) {
  const fs::path file = folder / "tagged.jpg";
  // copy_file throws when the target exists, so a folder can hold one tagged photograph only.
  fs::copy_file(TSession::SamplePhoto(), file);
  auto image = Exiv2::ImageFactory::open(file.string());
  image->readMetadata();
  Exiv2::ExifData data;
  data["Exif.Image.Make"] = "Velumo Optics";
  data["Exif.Image.Model"] = "Survey 24";
  data["Exif.Image.DateTime"] = "2026:05:17 10:42:07";
  data["Exif.Image.Orientation"] = uint16_t(1);
  // A rational of 56/10, f/5.6, which the dialog's tree must show as 5.6000.
  data["Exif.Photo.FNumber"] = Exiv2::URational(56, 10);
  data["Exif.Photo.ExposureProgram"] = uint16_t(2);
  data["Exif.Photo.FocalLength"] = Exiv2::URational(35, 1);
  data["Exif.Photo.FocalLengthIn35mmFilm"] = uint16_t(35);
  data["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
  // This replaces the whole EXIF set in memory; the file changes only with writeMetadata, so the
  // order of the two calls matters.
  image->setExifData(data);
  image->writeMetadata();
  return file;
}

// The iterator goes through the tree depth first, each parent before its children and collapsed
// branches included, so two equal lists mean the same entries in the same order.
QStringList Texts(QTreeWidget* tree) {
  QStringList out;
  for (QTreeWidgetItemIterator it(tree); *it; ++it) out << (*it)->text(0);
  return out;
}

class ProjectOperationsTest : public SessionTest {};

TEST(ThumbGeometryTest, BoxesPictureAreasAndTextPlaces) {
  // An item of 80 pixels at the origin.
  const TThumbGeometry src = ThumbGeometry({0, 0, 300, 80}, false);
  EXPECT_EQ(src.box, (TEdgeRect{2, 2, 83, 79}));
  // The right and bottom edges here are the last pixels: 5 to 80 is 76 wide, 5 to 76 is 72 high. A
  // picture of 160 x 110 becomes 76 x 52 (76 * 110 / 160 = 52.25), and half of the 20 spare rows
  // puts its top at 15. The fitted rectangle's edges, 81 and 67, lie one past its last pixels.
  EXPECT_EQ(src.picture, (TEdgeRect{5, 5, 80, 76}));
  EXPECT_EQ(src.text.l, 108);
  EXPECT_EQ(src.text, (TEdgeRect{108, 4, 298, 76}));
  // A computed image's box is indented by 18 pixels at the same size, while its text starts at the
  // same 108, so the texts of both kinds line up.
  const TThumbGeometry cmp = ThumbGeometry({0, 0, 300, 80}, true);
  EXPECT_EQ(cmp.box, (TEdgeRect{20, 2, 101, 79}));
  EXPECT_EQ(cmp.text.l, src.text.l);
  // A landscape picture fills the width (76 pixels) and is centred in height.
  EXPECT_EQ(FitThumbnail(src.picture, 160, 110), (TEdgeRect{5, 15, 81, 67}));
  // A picture without a width has no proportions to keep and gets an empty rectangle.
  EXPECT_EQ(FitThumbnail(src.picture, 0, 10), TEdgeRect{});
  for (int zoom = 1; zoom <= 4; ++zoom) EXPECT_EQ(ThumbItemHeight(zoom), 40 * zoom);
}

TEST_F(ProjectOperationsTest, ThumbnailsAtTheFourSizesKeepTheCurrentItem) {
  RunSession([&](TSession& s) {
    const auto srcId = s.NewProjectWithImage(TSession::SamplePhoto());
    s.Project().AddSourceImage(QString::fromStdString(s.WriteGridPicture().string()));
    // A rectified image of the photograph, as a rectification leaves it.
    std::u16string path = TSession::SamplePhoto().u16string();
    RasterRef raster;
    ASSERT_EQ(s.Project().LoadImageFromFile(path, &raster), 0u);
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    // The assertion comes before Adopt, so a reference is taken over only when the call succeeded.
    // Inside the lambda a failed ASSERT leaves the lambda, not the whole test.
    ASSERT_EQ(s.Project().GetProject()->GetSourceImageByID(srcId, &raw), 0u);
    auto src = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
    uint32_t cmpId = 0;
    ASSERT_EQ(s.Project().AddRectifiedImgToPrj(src.get(), raster.get(), &cmpId), 0u);
    s.Settle();

    QListWidget* list = s.Project().Thumbs();
    // Two source images and one computed image. The checks below find the photograph at row 0, by
    // its count, and its rectified image at row 2, by its key, which leaves row 1 to the grid
    // picture.
    ASSERT_EQ(list->count(), 3);
    auto* tabs = s.Main().findChild<QTabWidget*>("PrjPageControl");
    ASSERT_TRUE(tabs);
    tabs->setCurrentIndex(1);
    if (QDockWidget* dock = s.Main().Dock("ProjectDockableWnd")) dock->resize(380, 700);
    s.Settle();
    // The stale count: the source's entry tells its computed image.
    EXPECT_TRUE(list->item(0)->text().endsWith("[1]")) << list->item(0)->text().toStdString();
    // A new window shows x2.
    EXPECT_EQ(list->visualItemRect(list->item(0)).height(), 80);
    // Row 1 is neither the first row nor "none", so a zoom that reset the selection to 0 or -1
    // would be noticed.
    list->setCurrentRow(1);
    s.Settle();
    // The window starts at x2, so in this order every click changes the size: heights of 160, 40,
    // 120 and 80 pixels.
    for (int zoom : {4, 1, 3, 2}) {
      auto* button = s.Main().findChild<QToolButton*>(QStringLiteral("x%1SpeedButton").arg(zoom));
      ASSERT_TRUE(button) << zoom;
      QTest::mouseClick(button, Qt::LeftButton);
      s.Settle();
      EXPECT_TRUE(button->isChecked());
      for (int i = 0; i < list->count(); ++i)
        EXPECT_EQ(list->visualItemRect(list->item(i)).height(), 40 * zoom) << zoom;
      EXPECT_EQ(list->currentRow(), 1) << zoom;
      // The temporary byte array lives until the end of the full expression, so the pointer from
      // constData stays valid throughout the call.
      SavePicture(list->parentWidget(),
                  QStringLiteral("thumbnails_x%1.png").arg(zoom).toLatin1().constData());
    }
    // A click in the list selects the tree's node; the root clears the list.
    list->setCurrentRow(2);
    s.Settle();
    EXPECT_EQ(ItemKey(s.Project().Tree()->currentItem()), (TPrjItemKey{srcId, cmpId}));
    // The root node stands for no image, so the list must go to -1, Qt's value for no current row.
    s.Project().Tree()->setCurrentItem(s.Project().Tree()->topLevelItem(0));
    s.Settle();
    EXPECT_EQ(list->currentRow(), -1);
  });
}

TEST_F(ProjectOperationsTest, TheInformationDialogShowsTheCameraData) {
  RunSession([&](TSession& s) {
    const fs::path photo = TaggedPhoto(s.WorkFolder());
    const auto srcId = s.NewProjectWithImage(photo);
    s.Project().Tree()->setCurrentItem(FindTreeNodeByData(s.Project().Tree(), {srcId, kNoImageId}));
    s.Settle();
    bool seen = false;
    // The answer is registered before command 416 opens the dialog and runs while the command is
    // being carried out. `seen` is checked afterwards, because without the dialog none of the
    // expectations in here would run.
    s.Answer<TImgInfoDialog>([&](TImgInfoDialog& d) {
      seen = true;
      d.resize(620, 460);
      // A source image: no processing and no framing pages.
      EXPECT_EQ(d.Pages()->count(), 5);
      // The pages are hidden, not removed: the count stays 5 and the page indexes used below keep
      // their meaning.
      EXPECT_FALSE(d.Pages()->isTabVisible(3));
      EXPECT_FALSE(d.Pages()->isTabVisible(4));
      EXPECT_EQ(d.findChild<QLabel*>("Fmt_ImgWH")->text(), FormatMsg(msg::m3047, 868, 600));
      // 24 bits a pixel give 2^24 = 16777216 colours.
      EXPECT_EQ(d.findChild<QLabel*>("Fmt_ImgBPP")->text(),
                FormatMsg(msg::m3049, Text(QStringLiteral("16777216")), 24));
      EXPECT_EQ(d.findChild<QLabel*>("Fmt_ImgIsLoaded")->text(), GetMsg(msg::m508));
      // The record took the camera's date and focal length, read as its 35
      // mm equivalent.
      EXPECT_EQ(d.findChild<QLineEdit*>("Gen_DateYearEdit")->text(), "2026");
      EXPECT_EQ(d.findChild<QLineEdit*>("Gen_FDistEdit")->text(), "35.00");

      // Kept for later: switching the option on must add entries, and switching it off must bring
      // back exactly this list.
      const QStringList byDefault = Texts(d.ExifTree());
      EXPECT_EQ(byDefault.front(), GetMsg(msg::m3205));
      EXPECT_TRUE(byDefault.contains(GetMsg(msg::m3351) + ": Velumo Optics"));
      EXPECT_TRUE(byDefault.contains(GetMsg(msg::m3352) + ": Survey 24"));
      EXPECT_TRUE(byDefault.contains(GetMsg(msg::m3349) + ": 2026:05:17 10:42:07"));
      EXPECT_TRUE(byDefault.contains(GetMsg(msg::m3387) + ": 5.6000"));
      EXPECT_TRUE(byDefault.contains(GetMsg(msg::m3388) + ": 2 " + GetMsg(msg::m3391)));
      // Orientation and exposure time only with the option.
      EXPECT_FALSE(byDefault.join('|').contains(GetMsg(msg::m3314)));
      d.ShowAllExif()->click();
      const QStringList all = Texts(d.ExifTree());
      EXPECT_TRUE(all.contains(GetMsg(msg::m3314) + ": 1 " + GetMsg(msg::m3315)));
      EXPECT_GT(all.size(), byDefault.size());
      d.ShowAllExif()->click();
      EXPECT_EQ(Texts(d.ExifTree()), byDefault);

      d.Pages()->setCurrentIndex(2);
      s.Settle();
      SavePicture(&d, "image_information_exif.png");
      d.Pages()->setCurrentIndex(0);
      s.Settle();
      SavePicture(&d, "image_information_general.png");

      // A wrong hour is refused and keeps the dialog open.
      d.findChild<QLineEdit*>("Gen_TimeHourEdit")->setText("25");
      // Typed before the refused OK, so the subject found in the record at the end also shows that
      // the refusal did not lose the other fields.
      d.findChild<QLineEdit*>("Gen_ImgSubjEdit")->setText("North façade");
      // The box appears during the click on OK, so its answer has to be set up first.
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m3032));
      d.findChild<QPushButton*>("OkBtn")->click();
      EXPECT_TRUE(d.isVisible());
      d.findChild<QLineEdit*>("Gen_TimeHourEdit")->setText("09");
      d.findChild<QPushButton*>("OkBtn")->click();
      EXPECT_EQ(d.result(), QDialog::Accepted);
    });
    EXPECT_TRUE(s.Command(416));
    EXPECT_TRUE(seen);
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    ASSERT_EQ(s.Project().GetProject()->GetSourceImageByID(srcId, &raw), 0u);
    auto src = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
    VelumoLib::VelumoImageInfo info{};
    info.Size = sizeof info;
    ASSERT_EQ(src->GetImageInfo(&info), 0u);
    EXPECT_EQ(QString::fromUtf16(info.Subject), "North façade");
    // "09" is read as decimal 9, its leading zero notwithstanding.
    EXPECT_EQ(info.Hour, 9);
    // In photo units of the file's 868 x 600 frame at its resolution.
    const fs::path file = s.WorkFolder() / "tagged.jpg";
    // The resolution is read from the file, since the expected focal distance depends on the frame
    // it gives. The 35 mm equivalent is passed in metres, 0.035.
    RXL_IMGINFO format{};
    format.Size = sizeof format;
    ASSERT_EQ(Rasfil::GetImageFileInfo(file.u16string().c_str(), &format), 0);
    const auto frame = VelumoLib::PhotoFrameOf(868, 600, format.ResolutionX, format.ResolutionY);
    EXPECT_NEAR(info.FocalDistance, VelumoLib::FocalFromEquivalent(0.035, frame), 1e-9);
  });
}

TEST_F(ProjectOperationsTest, ExifValuesAndTagTexts) {
  RunSession([&](TSession&) {
    using Exifra::ExifEntry;
    std::vector<uint32_t> forty(40);
    for (uint32_t i = 0; i < 40; ++i) forty[i] = i;
    // For a list, Value holds the address of the data, so the vector must outlive the entry; a
    // single number, as in the orientation entry below, stands in Value itself. The forty values
    // break into three lines, the third starting at 32, which fits 16 values a line.
    ExifEntry list{24, 0x0111, Exifra::kExifUnsigned, 40, uint64_t(uintptr_t(forty.data()))};
    const QStringList lines = FormatExifValue(list).split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("0,1,2,"));
    EXPECT_TRUE(lines[2].startsWith("32,") && lines[2].endsWith(",39"));

    const uint8_t components[4] = {1, 2, 3, 0};
    // Bytes show as two hexadecimal digits each. The text names the components 1, 2 and 3, and the
    // closing 0 adds nothing to it.
    ExifEntry comp{24, 37121, Exifra::kExifBytes, 4, uint64_t(uintptr_t(components))};
    EXPECT_EQ(FormatExifValue(comp), "01,02,03,00");
    QString name, value;
    ExifTagToText(1, comp, true, &name, &value);
    EXPECT_EQ(value, '(' + GetMsg(msg::m3364) + GetMsg(msg::m3365) + GetMsg(msg::m3366) + ')');
    // Without the show-all argument an entry that is not shown by default comes back with an empty
    // name.
    ExifTagToText(1, comp, false, &name, &value);
    EXPECT_TRUE(name.isEmpty());

    const uint32_t sub[2] = {2, 1};
    ExifEntry subsampling{24, 530, Exifra::kExifUnsigned, 2, uint64_t(uintptr_t(sub))};
    ExifTagToText(0, subsampling, true, &name, &value);
    EXPECT_EQ(FormatExifValue(subsampling) + ' ' + value, "2,1 (2:1)");

    // The texts run on from m3315 for value 1, so 5 gives m3319.
    ExifEntry orientation{24, 274, Exifra::kExifUnsigned, 1, 5};
    ExifTagToText(0, orientation, true, &name, &value);
    EXPECT_EQ(value, GetMsg(msg::m3319));

    const char16_t south[] = u"S";
    const char16_t lowerSouth[] = u"s";
    // The first argument of ExifTagToText selects the group the tag belongs to: tag 1 is a
    // hemisphere letter in group 2 here and an interoperability text in group 3 below. The count
    // of a text includes its closing zero, 2 for "S" and 4 for "r98".
    ExifEntry ref{24, 1, Exifra::kExifText, 2, uint64_t(uintptr_t(south))};
    ExifTagToText(2, ref, true, &name, &value);
    EXPECT_EQ(value, GetMsg(msg::m3477));
    // Upper and lower case have different texts, so the letter must not be folded before it is
    // looked up.
    ref.Value = uint64_t(uintptr_t(lowerSouth));
    ExifTagToText(2, ref, true, &name, &value);
    EXPECT_EQ(value, GetMsg(msg::m3478));

    const char16_t r98[] = u"r98";
    ExifEntry interop{24, 1, Exifra::kExifText, 4, uint64_t(uintptr_t(r98))};
    ExifTagToText(3, interop, true, &name, &value);
    EXPECT_EQ(value, GetMsg(msg::m3542));

    ExifEntry unknown{24, 0xA401, Exifra::kExifUnsigned, 1, 0};
    ExifTagToText(1, unknown, false, &name, &value);
    EXPECT_TRUE(name.isEmpty());
    ExifTagToText(1, unknown, true, &name, &value);
    // A tag without a text of its own is named by its number in decimal: 0xA401 is 41985.
    EXPECT_EQ(name, FormatMsg(msg::m3473, 41985));

    // A huge list is cut.
    std::vector<uint8_t> maker(5000, 0xAB);
    ExifEntry note{24, 37500, Exifra::kExifBytes, 5000, uint64_t(uintptr_t(maker.data()))};
    EXPECT_TRUE(FormatExifValue(note).endsWith(",..."));
    // N values have N - 1 commas between them, and the one before the dots makes N, so the values
    // shown are exactly the limit.
    EXPECT_EQ(FormatExifValue(note).count(','), int(kExifMaxShownValues));
  });
}

}  // namespace
}  // namespace velumo::harness
