/*
 * The tests cover what happens to a picture on its way into a project: its EXIF data is copied
 * into the image record, and its file is copied into the project folder together with its world
 * files. The EXIF tests build directories in memory and start from a record whose fields are
 * marked unset, so they can tell a value that was filled in from one left alone. The file tests
 * work on real files in a temporary folder, with "camera" as the source and "project" as the
 * destination. They check the path returned as well as the files on disk, because that path may be
 * a renamed copy, a file already present, or the original when copying fails.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/fondix/std_ref.h"
#include "velumo/project/source_image_import.h"

using namespace velumo;
namespace fs = std::filesystem;

namespace {

// An EXIF directory of fixed entries and nested directories.
class CFakeExifSet final : public Exifra::IExifSet, public Fondix::IStdInterfaceImp {
 public:
  explicit CFakeExifSet(uint32_t kind) : kind_(kind) {}
  // The assignment binds tighter than the comma, so the value is stored first and the method then
  // returns 0 for success. The other getters written this way work alike.
  int GetKind(uint32_t* kind) override { return *kind = kind_, 0; }
  int GetSubSetCount(uint32_t* n) override { return *n = static_cast<uint32_t>(subs_.size()), 0; }
  int GetSubSet(uint32_t i, Exifra::IExifSet** s) override {
    if (i >= subs_.size()) return 1;
    // The caller receives a reference of its own to release; without this AddRef that release
    // would take away the one held by subs_.
    subs_[i]->AddRef();
    *s = subs_[i].get();
    return 0;
  }
  int GetEntryCount(uint32_t* n) override { return *n = static_cast<uint32_t>(entries_.size()), 0; }
  int GetEntry(uint32_t i, Exifra::ExifEntry* e) override {
    if (i >= entries_.size()) return 1;
    *e = entries_[i];
    return 0;
  }
  int FindEntry(uint32_t tag, Exifra::ExifEntry* e) override {
    // The first entry with the tag is returned, so a later duplicate can be reached through
    // GetEntry but not through this search.
    for (const Exifra::ExifEntry& entry : entries_)
      if (entry.Tag == tag) return *e = entry, 0;
    return 1;
  }

  // The entry keeps the address of the text, not a copy, so the text must outlive the set. The
  // count includes the terminating zero: "Rilievo" gives 8.
  void Text(uint32_t tag, const char16_t* text) {
    const auto n = static_cast<uint32_t>(std::u16string_view(text).size() + 1);
    entries_.push_back({24, tag, Exifra::kExifText, n, reinterpret_cast<uintptr_t>(text)});
  }
  // The bits of the double are copied unchanged into the entry's value field; a plain assignment
  // to an integer field would convert 12.5 to 12.
  void Real(uint32_t tag, double v) {
    Exifra::ExifEntry e{24, tag, Exifra::kExifReal, 1, 0};
    std::memcpy(&e.Value, &v, 8);
    entries_.push_back(e);
  }
  // The new directory belongs to this one, and the returned pointer is valid only as long as this
  // one lives. Adding further directories may move the references in the vector but not the
  // objects they point to.
  CFakeExifSet* Sub(uint32_t kind) {
    subs_.push_back(Fondix::StdRef<CFakeExifSet>::Adopt(new CFakeExifSet(kind)));
    return subs_.back().get();
  }

 private:
  uint32_t kind_;
  std::vector<Exifra::ExifEntry> entries_;
  std::vector<Fondix::StdRef<CFakeExifSet>> subs_;
};

// Zero could pass for a real value, so unset date parts are 0xFFFF and unset distances are -1. The
// hour, minute and second start at zero.
VelumoLib::VelumoImageInfo EmptyInfo() {
  VelumoLib::VelumoImageInfo info{};
  info.Size = sizeof info;
  info.Year = info.Month = info.Day = 0xFFFF;
  info.FocalDistance = info.ObjectDistance = -1;
  return info;
}

// Reads up to the first zero, so a comparison also depends on the field being terminated.
std::u16string Field(const char16_t* f) {
  return std::u16string(f);
}

TEST(ExifIntoImageInfo, TableOfTagsFirstValueWins) {
  auto main = Fondix::StdRef<CFakeExifSet>::Adopt(new CFakeExifSet(Exifra::kExifSetMain));
  main->Text(270, u"Facciata nord");
  main->Text(315, u"Anna Rossi");
  main->Text(306, u"2020:01:02 03:04:05");
  CFakeExifSet* exif = main->Sub(Exifra::kExifSetExif);
  exif->Text(36867, u"2019:12:31 23:59:58");  // a date is already there: ignored
  exif->Text(37510, u"Rilievo");
  exif->Real(37386, 35.0);
  exif->Real(37386, 50.0);  // the first focal length wins
  exif->Real(37382, 12.5);
  CFakeExifSet* gps = main->Sub(Exifra::kExifSetGps);
  gps->Text(315, u"ignored outside the two directories");

  VelumoLib::VelumoImageInfo info = EmptyInfo();
  CopyExifIntoImageInfo(main.get(), &info);
  EXPECT_EQ(Field(info.Subject), u"Facciata nord");
  EXPECT_EQ(Field(info.Author), u"Anna Rossi");
  EXPECT_EQ(Field(info.Description), u"Rilievo");
  EXPECT_EQ(info.Year, 2020);
  EXPECT_EQ(info.Second, 5);
  // A focal length without its sensor gives no focal distance.
  EXPECT_DOUBLE_EQ(info.FocalDistance, -1);
  EXPECT_DOUBLE_EQ(info.ObjectDistance, 12.5);
}

// The focal distance of the EXIF data goes into the record in the photo
// units of the file's frame, as the rectification takes it, and reads as
// the camera's 35 mm equivalent: an APS-C camera at 72 dpi, a phone without
// resolution. A focal length alone, or data that do not fit the file, leave
// it unset; a value already there stays.
TEST(ExifIntoImageInfo, TheFocalDistanceIsTheFramesAsTheRectificationTakesIt) {
  // A zero in planeXPerInch or equivalent means that the tag is left out. A read of -1 means that
  // the value in before must come through unchanged.
  struct TCase {
    const char* name;
    uint32_t width, height, dpi;
    double lens, planeXPerInch, equivalent;
    double before;  // the record's value before
    double read;    // as a 35 mm equivalent, mm; 0: unset
  };
  // The first pitch is 6000 pixels across a 23.5 mm sensor, about 6485 per inch. An 18.28 mm lens
  // on it corresponds to 18.28 * 36 / 23.5, about 28.0 mm, in agreement with the equivalent given.
  // The damaged pitch of 1 per inch would make the sensor 6000 inches wide.
  const TCase cases[] = {
      {"APS-C at 72 dpi", 6000, 4000, 72, 18.28, 6000 / 23.5 * 25.4, 28, -1, 28.0},
      {"a phone without resolution", 4000, 3000, 0, 4.3, 0, 25, -1, 25.0},
      {"a focal length alone", 6000, 4000, 72, 18.28, 0, 0, -1, 0},
      {"a damaged pixel pitch", 6000, 4000, 72, 18.0, 1, 27, -1, 0},
      {"a value already there", 6000, 4000, 72, 18.28, 6000 / 23.5 * 25.4, 28, 0.5, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto main = Fondix::StdRef<CFakeExifSet>::Adopt(new CFakeExifSet(Exifra::kExifSetMain));
    CFakeExifSet* exif = main->Sub(Exifra::kExifSetExif);
    exif->Real(37386, c.lens);
    // An absent value adds no entry at all, which is a different input from an entry holding zero.
    if (c.planeXPerInch > 0) exif->Real(41486, c.planeXPerInch);
    if (c.equivalent > 0) exif->Real(41989, c.equivalent);
    VelumoLib::VelumoImageInfo info = EmptyInfo();
    info.FocalDistance = c.before;
    const VelumoLib::TPhotoFrame frame = VelumoLib::PhotoFrameOf(c.width, c.height, c.dpi, c.dpi);
    CopyExifFocalIntoImageInfo(main.get(), frame, &info);
    // The record is packed: its value is read by copy.
    const double focal = info.FocalDistance;
    // The factor 1000 turns metres into the millimetres of the table. An unset result must be
    // exactly -1, and the case with an earlier value must still hold 0.5.
    if (c.read > 0)
      EXPECT_NEAR(VelumoLib::EquivalentFocal(focal, frame) * 1000, c.read, 0.01);
    else if (c.read == 0)
      EXPECT_EQ(focal, -1);
    else
      EXPECT_EQ(focal, c.before);
  }
}

TEST(ExifIntoImageInfo, LongTextsAreCutInsideTheirField) {
  std::u16string longAuthor(300, u'x');
  auto main = Fondix::StdRef<CFakeExifSet>::Adopt(new CFakeExifSet(Exifra::kExifSetMain));
  main->Text(315, longAuthor.c_str());
  VelumoLib::VelumoImageInfo info = EmptyInfo();
  info.Code[0] = u'C';
  CopyExifIntoImageInfo(main.get(), &info);
  // Of the 300 characters 79 are kept, followed by the terminating zero that Field stops at.
  EXPECT_EQ(Field(info.Author).size(), 79u);
  // No date entry was given, so the year keeps its unset mark.
  EXPECT_EQ(info.Year, 0xFFFF);
}

TEST(ExifDateTime, Table) {
  struct Case {
    const char16_t* text;
    bool ok;
  };
  // Hour 24 is accepted but minute 60 is not, and 1900 is refused although it is well formed. The
  // text of blanks and colons is the form EXIF uses for an unknown date, and must not be read as
  // zeros.
  for (const Case& c : {Case{u"2024:05:06 07:08:09", true}, Case{u"2024:05:06 24:00:00", true},
                        Case{u"1900:05:06 07:08:09", false}, Case{u"2024:13:06 07:08:09", false},
                        Case{u"2024:05:00 07:08:09", false}, Case{u"2024:05:06 07:60:09", false},
                        Case{u"2024:05:06 07:08", false}, Case{u"    :  :     :  :  ", false},
                        Case{u"99999:05:06 07:08:09", false}}) {
    int d[6];
    // The message shows the first five characters, which every text in the table has; they are
    // plain ASCII, so narrowing them loses nothing.
    EXPECT_EQ(ParseExifDateTime(c.text, d), c.ok) << std::string(c.text, c.text + 5);
  }
}

TEST(AddImagesFilter, AllImagesThenEveryReadableFormat) {
  TAddImagesFilter f;
  ASSERT_TRUE(BuildAddImagesFilter(u"Tutte le immagini", false, &f));
  EXPECT_EQ(f.defaultExtension, u"jpg");
  // The group for all images comes first, with its label and then its patterns joined by
  // semicolons.
  EXPECT_EQ(f.filter.rfind(u"Tutte le immagini|*.jpg;*.jpeg;", 0), 0u);
  EXPECT_NE(f.filter.find(u"|PNG|*.png"), std::u16string::npos);
  // Entries alternate description and patterns: an odd number of bars.
  EXPECT_EQ(std::count(f.filter.begin(), f.filter.end(), u'|') % 2, 1);
  // With the flag set, the container format leads both the combined patterns and the list of
  // single formats; "A|*.a|B|*.b" shows the layout, with three bars for two entries.
  ASSERT_TRUE(BuildAddImagesFilter(u"All", true, &f));
  EXPECT_EQ(f.filter.rfind(u"All|*.tqi;*.jpg", 0), 0u);
  EXPECT_NE(f.filter.find(u"|TQI|*.tqi|JPEG|"), std::u16string::npos);
}

class ProjectCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep apart the folders of tests that run at the same
    // time.
    root_ = fs::temp_directory_path() /
            ("prjcopy_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_ / "camera");
    fs::create_directories(root_ / "project");
  }
  void TearDown() override { fs::remove_all(root_); }
  // The stream closes at the end of the statement, so the file is complete before the code under
  // test opens it.
  void Write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // A missing file reads as an empty string, so comparing with the expected text also shows that
  // the file exists.
  std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path root_;
};

TEST_F(ProjectCopyTest, CopiesThePictureAndItsWorldFile) {
  Write(root_ / "camera/a.jpg", "picture");
  Write(root_ / "camera/a.jgw", "1\n0\n0\n-1\n0\n0\n");
  // The world file is not passed in: it is found beside the picture by its shared stem, with the
  // extension jgw for a jpg.
  const auto r = CopyIntoProjectFolder(root_ / "camera/a.jpg", root_ / "project");
  EXPECT_TRUE(r.copied);
  EXPECT_EQ(r.file, root_ / "project/a.jpg");
  EXPECT_EQ(Read(root_ / "project/a.jpg"), "picture");
  EXPECT_EQ(Read(root_ / "project/a.jgw"), "1\n0\n0\n-1\n0\n0\n");
  // No temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "project"), {}), 2);
}

// The new picture takes the next free name, and its world file takes the same new stem. Under its
// old name it would overwrite, or be mistaken for, the world file of the picture already there.
TEST_F(ProjectCopyTest, ADifferentFileOfTheSameNameIsNeverOverwritten) {
  Write(root_ / "project/a.jpg", "another project image");
  Write(root_ / "project/a.jgw", "its world file");
  Write(root_ / "camera/a.jpg", "new picture");
  Write(root_ / "camera/a.jgw", "2\n0\n0\n-2\n5\n6\n");
  const auto r = CopyIntoProjectFolder(root_ / "camera/a.jpg", root_ / "project");
  EXPECT_TRUE(r.copied);
  EXPECT_EQ(r.file, root_ / "project/a (2).jpg");
  EXPECT_EQ(Read(root_ / "project/a.jpg"), "another project image");
  EXPECT_EQ(Read(root_ / "project/a.jgw"), "its world file");
  EXPECT_EQ(Read(root_ / "project/a (2).jpg"), "new picture");
  EXPECT_EQ(Read(root_ / "project/a (2).jgw"), "2\n0\n0\n-2\n5\n6\n");
}

// A damaged world file would place the copy wrongly: it stays behind and
// is named in the result; the picture and a good world file are copied.
TEST_F(ProjectCopyTest, AWorldFileThatCannotBeReadIsNotCopiedAndIsNamed) {
  Write(root_ / "camera/a.jpg", "picture");
  // One picture may have several world files, and each is judged by itself: this one is valid with
  // its six numbers on one line, so it is copied although the other is refused.
  Write(root_ / "camera/a.tfw", "0.5 0 0 -0.5 100 200");
  Write(root_ / "camera/a.jgw", "garbled");
  const auto r = CopyIntoProjectFolder(root_ / "camera/a.jpg", root_ / "project");
  // A world file left behind does not make the copy of the picture a failure; it is reported only
  // in the list.
  EXPECT_TRUE(r.copied);
  EXPECT_TRUE(fs::exists(root_ / "project/a.tfw"));
  EXPECT_FALSE(fs::exists(root_ / "project/a.jgw"));
  ASSERT_EQ(r.worldFilesNotCopied.size(), 1u);
  EXPECT_EQ(r.worldFilesNotCopied.front(), root_ / "camera/a.jgw");
}

TEST_F(ProjectCopyTest, WorldFilesAreSixFiniteNumbersOfAPlaneMapping) {
  struct Case {
    const char* text;
    bool ok;
  };
  // The first, second, third and fourth numbers form a 2 x 2 matrix whose determinant must not be
  // zero. The first case gives 0.01 * -0.01 - 0 * 0 = -0.0001 and passes; "1 2 2 4 0 0" gives 1 *
  // 4 - 2 * 2 = 0 and is refused.
  const Case cases[] = {
      {"0.01\n0\n0\n-0.01\n1000.5\n2000.5\n", true},
      {"0.01\r\n0\r\n0\r\n-0.01\r\n1000.5\r\n2000.5", true},  // Windows line ends
      {"1 0 0 -1 0", false},                                  // five
      {"1 0 0 -1 0 0 7", false},                              // seven
      {"1 0 0 -1 0 nan", false},
      {"1 0 0 -1 0 1e999", false},  // out of range
      {"1 0 0 -1 0 2x", false},     // trailing text
      {"1 2 2 4 0 0", false},       // singular: both axes on one line
      {"0 0 0 0 5 6", false},
      {"", false},
  };
  for (const Case& c : cases) {
    Write(root_ / "w.tfw", c.text);
    std::array<double, 6> n{};
    EXPECT_EQ(ReadWorldFile(root_ / "w.tfw", &n), c.ok) << c.text;
  }
  // Six values that are told apart, save for the zeros, show that the numbers come back in the
  // order of the file.
  Write(root_ / "w.tfw", "0.25 0 0 -0.5 10 20");
  std::array<double, 6> n{};
  ASSERT_TRUE(ReadWorldFile(root_ / "w.tfw", &n));
  EXPECT_EQ(n, (std::array<double, 6>{0.25, 0, 0, -0.5, 10, 20}));
  // Too large to be one, whatever it holds.
  Write(root_ / "w.tfw", "1 0 0 -1 0 0" + std::string(5000, ' '));
  // The file starts with six valid numbers and goes on with blanks alone, so its 5012 bytes are
  // the only ground for refusal.
  EXPECT_FALSE(ReadWorldFile(root_ / "w.tfw", nullptr));
  EXPECT_FALSE(ReadWorldFile(root_ / "missing.tfw", nullptr));
}

TEST_F(ProjectCopyTest, TheSameFileOrSameBytesAreUsedAsTheyAre) {
  Write(root_ / "project/a.jpg", "picture");
  // The source is already in the project folder, so its own path comes back and no second copy is
  // made.
  auto r = CopyIntoProjectFolder(root_ / "project/a.jpg", root_ / "project");
  EXPECT_EQ(r.file, root_ / "project/a.jpg");
  // Here the path differs but name and bytes agree, so the file already present serves. With other
  // bytes the result would have been "a (2).jpg".
  Write(root_ / "camera/a.jpg", "picture");
  r = CopyIntoProjectFolder(root_ / "camera/a.jpg", root_ / "project");
  EXPECT_EQ(r.file, root_ / "project/a.jpg");
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "project"), {}), 1);
}

TEST_F(ProjectCopyTest, ACopyThatCannotBeMadeKeepsTheChosenFile) {
  // On failure the result names the chosen file, so the caller still has a path to work with and
  // learns from copied that it lies outside the project.
  const auto r = CopyIntoProjectFolder(root_ / "camera/missing.jpg", root_ / "project");
  EXPECT_FALSE(r.copied);
  EXPECT_EQ(r.file, root_ / "camera/missing.jpg");
  Write(root_ / "camera/b.jpg", "b");
  // A missing destination folder counts as a failure and leads to the same fallback, even though
  // the source can be read.
  const auto r2 = CopyIntoProjectFolder(root_ / "camera/b.jpg", root_ / "no-such-folder");
  EXPECT_FALSE(r2.copied);
  EXPECT_EQ(r2.file, root_ / "camera/b.jpg");
}

}  // namespace
