/*
 * Writes EXIF data into copies of a sample photograph with exiv2, then reads them back through
 * GetExifSet. The result is a tree of sets: the main one leads to the Exif and GPS sets, and the
 * Exif one to the interoperability set. Entries are looked up by tag number, and their kind tells
 * how to read the value. Files without readable EXIF must answer 1 and give a null set.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include "platform/exifra/exif_set.h"
#include "platform/fondix/std_ref.h"

using namespace Exifra;
using Fondix::StdRef;

namespace {

class ExifSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("exif_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    sample_ = std::filesystem::path(VELUMO_TEST_DATA_DIR) / ".." / ".." / "samples" /
              "facade-perspective.jpg";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A copy of the sample photograph carrying the given EXIF data.
  std::filesystem::path Tagged(const Exiv2::ExifData& data) {
    const auto path = dir_ / "tagged.jpg";
    // Throws if the target exists, so a test can call Tagged only once.
    std::filesystem::copy_file(sample_, path);
    auto image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    image->setExifData(data);
    image->writeMetadata();
    return path;
  }

  StdRef<IExifSet> Read(const std::filesystem::path& path) {
    IExifSet* set = nullptr;
    // On a failure the returned reference may be empty, so callers assert it before use.
    EXPECT_EQ(GetExifSet(path.u16string().c_str(), &set), 0);
    return StdRef<IExifSet>::Adopt(set);
  }

  static StdRef<IExifSet> SubOfKind(IExifSet* set, uint32_t kind) {
    uint32_t n = 0;
    set->GetSubSetCount(&n);
    for (uint32_t i = 0; i < n; ++i) {
      IExifSet* sub = nullptr;
      set->GetSubSet(i, &sub);
      // Held before its kind is checked, so that a set that does not match has an owner too.
      auto held = StdRef<IExifSet>::Adopt(sub);
      uint32_t k = 99;
      sub->GetKind(&k);
      if (k == kind) return held;
    }
    return {};
  }

  static ExifEntry Entry(IExifSet* set, uint32_t tag) {
    ExifEntry e{};
    // The caller must state the record's size before the call; a size that is too small is
    // refused, as the test of short records shows.
    e.Size = sizeof e;
    EXPECT_EQ(set->FindEntry(tag, &e), 0) << tag;
    return e;
  }

  std::filesystem::path dir_;
  std::filesystem::path sample_;
};

TEST_F(ExifSetTest, DirectoriesNestAndValuesKeepTheirKinds) {
  Exiv2::ExifData data;
  data["Exif.Image.Artist"] = "Anna Rossi";
  data["Exif.Image.Orientation"] = uint16_t(1);
  data["Exif.Photo.FocalLength"] = Exiv2::URational(35, 2);
  data["Exif.Photo.DateTimeOriginal"] = "2024:05:06 07:08:09";
  data["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(-1, 3);
  data["Exif.Iop.InteroperabilityIndex"] = "R98";
  data["Exif.GPSInfo.GPSLatitudeRef"] = "N";
  const auto path = Tagged(data);

  auto main = Read(path);
  ASSERT_TRUE(main);
  uint32_t kind = 99;
  main->GetKind(&kind);
  EXPECT_EQ(kind, kExifSetMain);

  ExifEntry artist = Entry(main.get(), 315);
  EXPECT_EQ(artist.Kind, kExifText);
  // For text, Value is the address of a UTF-16 string; for the single numbers below, the number
  // lies in the field itself.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(artist.Value)), u"Anna Rossi");
  ExifEntry orientation = Entry(main.get(), 274);
  EXPECT_EQ(orientation.Kind, kExifUnsigned);
  EXPECT_EQ(orientation.Count, 1u);
  uint32_t value = 0;
  std::memcpy(&value, &orientation.Value, 4);
  EXPECT_EQ(value, 1u);

  auto exif = SubOfKind(main.get(), kExifSetExif);
  ASSERT_TRUE(exif);
  ExifEntry focal = Entry(exif.get(), 37386);
  ASSERT_EQ(focal.Kind, kExifReal);
  ASSERT_EQ(focal.Count, 1u);
  double mm = 0;
  // Rationals arrive already divided, as an 8-byte double: 35/2 gives 17.5.
  std::memcpy(&mm, &focal.Value, 8);
  EXPECT_DOUBLE_EQ(mm, 17.5);
  double bias = 0;
  ExifEntry biasEntry = Entry(exif.get(), 37380);
  std::memcpy(&bias, &biasEntry.Value, 8);
  EXPECT_DOUBLE_EQ(bias, -1.0 / 3.0);
  EXPECT_GE(Entry(exif.get(), 36867).Count, 20u);  // date text with its terminator

  // Looked for under the Exif set, not the main one: SubOfKind searches a single level.
  EXPECT_TRUE(SubOfKind(exif.get(), kExifSetInterop));
  EXPECT_TRUE(SubOfKind(main.get(), kExifSetGps));
}

TEST_F(ExifSetTest, IndexesPastTheEndAndShortRecords) {
  Exiv2::ExifData data;
  data["Exif.Image.Artist"] = "A";
  auto main = Read(Tagged(data));
  ASSERT_TRUE(main);
  uint32_t n = 0;
  main->GetEntryCount(&n);
  ExifEntry e{};
  e.Size = sizeof e;
  // n is one past the last index, so it must answer 1.
  EXPECT_EQ(main->GetEntry(n, &e), 1);
  e.Size = 20;
  EXPECT_EQ(main->GetEntry(0, &e), 10);
  // A non-null start value shows that the call itself writes null when the index is out of range.
  IExifSet* sub = reinterpret_cast<IExifSet*>(1);
  uint32_t subs = 0;
  main->GetSubSetCount(&subs);
  EXPECT_EQ(main->GetSubSet(subs, &sub), 1);
  EXPECT_EQ(sub, nullptr);
}

TEST_F(ExifSetTest, FilesWithoutUsableExifGiveNoSet) {
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // read.
  std::ofstream(dir_ / "words.jpg") << "not a picture";
  std::string bytes;
  {
    std::ifstream in(sample_, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The first 40 bytes only: a picture that starts properly and then breaks off.
  std::ofstream(dir_ / "cut.jpg", std::ios::binary) << bytes.substr(0, 40);
  std::filesystem::copy_file(sample_, dir_ / "plain.jpg");
  for (const char* name : {"words.jpg", "cut.jpg", "missing.jpg", "plain.jpg"}) {
    IExifSet* set = reinterpret_cast<IExifSet*>(1);
    const auto path = (dir_ / name).u16string();
    // The sample photograph itself carries no EXIF data.
    EXPECT_EQ(GetExifSet(path.c_str(), &set), 1) << name;
    EXPECT_EQ(set, nullptr) << name;
  }
  // Null arguments answer 10, apart from the 1 for a file without EXIF.
  EXPECT_EQ(GetExifSet(nullptr, nullptr), 10);
}

}  // namespace

#pragma GCC diagnostic pop
