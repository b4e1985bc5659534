// Font names from sfnt files, the file map's names and lookups, and the
// list of installed faces with their files.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/tt4dev/font_file_map.h"
#include "platform/tt4dev/font_list.h"
#include "platform/tt4dev/sfnt_name.h"
#include "platform/tt4dev/utf.h"

namespace TT4Dev {
namespace {

// A font file with `tables` table records, the "name" table at record
// `nameAt`, and the given naming records (platform, name id, text).
struct TNameRecord {
  std::uint16_t platform, nameId;
  // Copied into the file byte for byte. The length field counts these bytes.
  std::string text;
};

// Stores the high byte first, as sfnt files do. Both bytes must already lie inside the vector.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, unsigned v) {
  b[at] = std::uint8_t(v >> 8);
  b[at + 1] = std::uint8_t(v);
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v >> 16);
  Put16(b, at + 2, v & 0xFFFF);
}

// Lays out a 12-byte header, 16 bytes for each table record, then one name table: a 6-byte header,
// 12 bytes for each name and the texts. One table with the name "Name" puts the name table at 28
// and makes the file 28 + 6 + 12 + 4 = 50 bytes long.
std::vector<std::uint8_t> SfntFile(unsigned tables, unsigned nameAt,
                                   const std::vector<TNameRecord>& names) {
  const std::size_t table = 12 + std::size_t(tables) * 16;
  std::size_t textBytes = 0;
  for (const TNameRecord& n : names) textBytes += n.text.size();
  std::vector<std::uint8_t> b(table + 6 + names.size() * 12 + textBytes, 0);
  Put16(b, 4, tables);
  for (unsigned i = 0; i < tables; ++i) {
    // nameAt counts from 0. A value at or above `tables` gives a file without a name table, as the
    // 99 below does.
    const char* tag = i == nameAt ? "name" : "xxxx";
    std::copy_n(tag, 4, b.begin() + 12 + i * 16);
    // Every record points at the same table, so only the tag tells the right one. Checksum and
    // length stay zero, so a reader that trusted the length would find an empty table.
    Put32(b, 12 + i * 16 + 8, std::uint32_t(table));
  }
  Put16(b, table + 2, unsigned(names.size()));
  // Where the texts start, counted from the start of the name table and not of the file.
  Put16(b, table + 4, unsigned(6 + names.size() * 12));
  // Text offsets count from the start of the text storage, so the first one is 0.
  std::size_t offset = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::size_t rec = table + 6 + i * 12;
    // Encoding and language, the two fields between platform and name id, stay zero.
    Put16(b, rec, names[i].platform);
    Put16(b, rec + 6, names[i].nameId);
    Put16(b, rec + 8, unsigned(names[i].text.size()));
    Put16(b, rec + 10, unsigned(offset));
    offset += names[i].text.size();
  }
  // The texts must follow in the same order as the records, because the offsets above were added
  // up in that order.
  std::size_t at = table + 6 + names.size() * 12;
  for (const TNameRecord& n : names) {
    std::copy(n.text.begin(), n.text.end(), b.begin() + std::ptrdiff_t(at));
    at += n.text.size();
  }
  return b;
}

// Only records with platform 1 and name id 4 count. The return value says whether a name table
// could be read, not whether a name was found: a table holding only other records gives true and
// an empty name. The two 45-table files fix the search limit: index 39 is still looked at, index
// 40 is not.
TEST(SfntFullName, ReadsTheMacintoshFullNameAndTheLastOfSeveralWins) {
  struct TCase {
    const char* what;
    std::vector<std::uint8_t> file;
    bool readable;
    std::string name;
  } cases[] = {
      {"one record", SfntFile(3, 1, {{1, 4, "Liberation Sans"}}), true, "Liberation Sans"},
      {"other platforms and ids are skipped",
       SfntFile(2, 0, {{3, 4, "Windows Name"}, {1, 1, "Family"}, {1, 4, "Mac Name"}}), true,
       "Mac Name"},
      {"the last matching record wins", SfntFile(1, 0, {{1, 4, "First"}, {1, 4, "Second"}}), true,
       "Second"},
      {"no matching record: readable, no name", SfntFile(1, 0, {{3, 4, "W"}}), true, ""},
      {"name table as the 40th record", SfntFile(45, 39, {{1, 4, "Deep"}}), true, "Deep"},
      {"name table after the 40th record", SfntFile(45, 40, {{1, 4, "Deeper"}}), false, ""},
      {"no name table", SfntFile(4, 99, {}), false, ""},
      {"shorter than the offset table", std::vector<std::uint8_t>(11, 0), false, ""},
  };
  for (const TCase& c : cases) {
    // Starts with text in it, so the cases that expect an empty name also show that the reader
    // clears the old value, even when it fails.
    std::string name = "stale";
    EXPECT_EQ(ReadTrueTypeFullName(std::span<const std::uint8_t>(c.file), &name), c.readable)
        << c.what;
    EXPECT_EQ(name, c.name) << c.what;
  }
}

// Each case spoils one field of a 50-byte file that is otherwise good. For the string offset, the
// storage starts at 28 + 18 = 46, and 46 + 0xFFF0 lies far beyond the end.
TEST(SfntFullName, DamagedOffsetsAndLengthsAreRefusedNotReadPast) {
  std::vector<std::uint8_t> good = SfntFile(1, 0, {{1, 4, "Name"}});
  const std::size_t table = 12 + 16;
  struct TCase {
    const char* what;
    std::size_t at;
    unsigned value;
    // True for the 32-bit table offset, false for the 16-bit fields of the name table.
    bool wide;
  } cases[] = {
      {"table offset past the end", 12 + 8, 0xFFFFFF, true},
      {"record count past the end", table + 2, 0xFFFF, false},
      {"string storage past the end", table + 4, 0xFFFF, false},
      {"string length past the end", table + 6 + 8, 0xFFFF, false},
      {"string offset past the end", table + 6 + 10, 0xFFF0, false},
  };
  for (const TCase& c : cases) {
    // A fresh copy each time, so damage from one case cannot hide the next.
    std::vector<std::uint8_t> bad = good;
    if (c.wide)
      Put32(bad, c.at, c.value);
    else
      Put16(bad, c.at, c.value);
    std::string name;
    EXPECT_FALSE(ReadTrueTypeFullName(std::span<const std::uint8_t>(bad), &name)) << c.what;
  }
  // A record longer than a name can be is cut.
  std::vector<std::uint8_t> longName = SfntFile(1, 0, {{1, 4, std::string(400, 'x')}});
  std::string name;
  ASSERT_TRUE(ReadTrueTypeFullName(std::span<const std::uint8_t>(longName), &name));
  // An overlong name is no error: the 400 letters are shortened to the limit and the answer stays
  // true.
  EXPECT_EQ(name.size(), kMaxSfntName);
  EXPECT_FALSE(ReadTrueTypeFullName(std::filesystem::path("/nonexistent/font.ttf"), &name));
}

// The bracketed ending goes together with the space before it, so a name that is nothing but a
// bracket becomes empty. Brackets in the wrong order are left alone. An absolute path is kept as
// it is, and a relative one is put under the folder.
TEST(FontFileMap, DisplayNamesLoseTheirSuffixAndPathsJoinTheFolder) {
  EXPECT_EQ(CutDisplayName("Arial (TrueType)"), "Arial");
  EXPECT_EQ(CutDisplayName("Courier New Bold (TrueType)"), "Courier New Bold");
  EXPECT_EQ(CutDisplayName("Plain Name"), "Plain Name");
  EXPECT_EQ(CutDisplayName("Odd ) Name ("), "Odd ) Name (");
  EXPECT_EQ(CutDisplayName("(All)"), "");
  EXPECT_EQ(MakeFontPath("/fonts", "/usr/share/a.ttf"), "/usr/share/a.ttf");
  EXPECT_EQ(MakeFontPath("/fonts", "a.ttf"), "/fonts/a.ttf");
}

TEST(FontFileMap, FindsTheFirstRecordByFullOrDisplayNameIgnoringCase) {
  TTTFontFileMap map;
  int progress = 0;
  // The callback runs once for each record, whether or not the entry has a full name.
  TTTFontFileMap counted([&progress](const TTFontFileRecord&, void*) { ++progress; });
  // The third entry repeats the first one's full name in capitals, to show that the earlier record
  // wins. The fourth has no full name and can be found only by its display name.
  const std::vector<TFontFileEntry> files = {
      {"Sans (TrueType)", "Sans Regular", "/f/sans.ttf"},
      {"Serif Bold", "Serif Bold", "/f/serif-b.ttf"},
      {"Sans Again", "SANS REGULAR", "/f/sans2.ttf"},
      {"Unreadable", "", "/f/missing.ttf"},
  };
  map.Build(files);
  counted.Build(files);
  EXPECT_EQ(progress, 4);
  ASSERT_EQ(map.GetCount(), 4u);
  // Starts outside the map, so the 0 expected next must have been written by the search.
  std::size_t index = 99;
  ASSERT_TRUE(map.FindByName("sans regular", &index));
  EXPECT_EQ(index, 0u);
  // Matches the display name "Sans (TrueType)" after its suffix was cut, not the full name.
  ASSERT_TRUE(map.FindByName("SANS", &index));
  EXPECT_EQ(index, 0u);
  ASSERT_TRUE(map.FindByName("unreadable", &index));
  EXPECT_EQ(index, 3u);
  EXPECT_FALSE(map.FindByName("Mono", &index));
  EXPECT_FALSE(map.FindByName(nullptr, &index));
  TTFontFileRecord r{};
  ASSERT_TRUE(map.GetItem(3, &r));
  EXPECT_STREQ(r.FamilyName, "");
  EXPECT_EQ(std::u16string(r.Path), u"/f/missing.ttf");
  // The index equal to the count is already outside. A null record is refused even for a valid
  // index.
  EXPECT_FALSE(map.GetItem(4, &r));
  EXPECT_FALSE(map.GetItem(0, nullptr));
}

TEST(FontList, SortsOutlineFacesAndFindsFilesByTheFourNames) {
  TTTFontFileMap map;
  // Each entry can be reached by one of the name forms only. "Beta Serif Oblique" is not in the
  // map, for example, but family and style joined give "Beta Serif Italic", which is.
  map.Build({{"Alpha Sans", "Alpha Sans", "/f/alpha.ttf"},
             {"Beta Serif Italic", "", "/f/beta-i.ttf"},
             {"GammaMono", "", "/f/gamma.ttf"},
             {"Delta", "Delta Display", "/f/delta.ttf"}});
  TTTFontList list;
  list.Build({{u"Zeta", u"Regular", u"Zeta Regular", 400, false, true},
              {u"Alpha Sans", u"Regular", u"Alpha Sans", 400, false, true},
              {u"Beta Serif", u"Italic", u"Beta Serif Oblique", 400, true, true},
              {u"Gamma Mono", u"Regular", u"Gamma Mono Regular", 400, false, true},
              {u"Delta", u"Bold", u"Delta Bold", 700, false, true},
              {u"Bitmap", u"Regular", u"Bitmap Regular", 400, false, false}},
             map);
  // Six faces go in. Bitmap is left out because its last flag, the one for outlines, is false.
  ASSERT_EQ(list.GetCount(), 5u);
  std::vector<std::u16string> names;
  std::vector<std::u16string> files;
  for (std::size_t i = 0; i < list.GetCount(); ++i) {
    TTFontRecord r{};
    list.GetItem(i, &r);
    names.emplace_back(r.FullName);
    files.emplace_back(r.FileName);
    // Tests the one bit, since other type bits may be set beside it.
    EXPECT_EQ(r.FontType & TRUETYPE_FONTTYPE, TRUETYPE_FONTTYPE);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha Sans", u"Beta Serif Oblique", u"Delta Bold",
                                                u"Gamma Mono Regular", u"Zeta Regular"}));
  // By full name, by family and style, by the family without spaces, by
  // family; Zeta has no file.
  EXPECT_EQ(files, (std::vector<std::u16string>{u"/f/alpha.ttf", u"/f/beta-i.ttf", u"/f/delta.ttf",
                                                u"/f/gamma.ttf", u""}));
}

// Runs on whatever fonts the machine has, so it checks order and the presence of files but no
// particular name. It needs at least one outline font.
TEST(FontList, TheInstalledFontsAreListedSortedWithTheirFiles) {
  TTTFontList list;
  list.Build();
  ASSERT_GT(list.GetCount(), 0u) << "no outline fonts installed";
  std::size_t withFile = 0;
  TTFontRecord prev{};
  for (std::size_t i = 0; i < list.GetCount(); ++i) {
    TTFontRecord r{};
    list.GetItem(i, &r);
    if (i > 0) {
      // Equal neighbours are allowed, because two faces may share a full name.
      EXPECT_LE(std::u16string(prev.FullName), std::u16string(r.FullName));
    }
    if (r.Path[0]) ++withFile;
    prev = r;
  }
  // One face with a path is enough, since a face without a known file is still listed.
  EXPECT_GT(withFile, 0u);
  EXPECT_FALSE(GetFontsFolder().empty());
}

TEST(FontNames, Utf8AndUtf16RoundTripAndBadBytesBecomeReplacements) {
  // Covers UTF-8 lengths of one to four bytes. The last character is a surrogate pair in UTF-16
  // and must come back as the same two units.
  const std::u16string s = u"Cours\u00e9 \u4e2d \U0001F600";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(s)), s);
  EXPECT_EQ(Utf8ToUtf16("a\xff"), u"a\uFFFD");
  // The first byte of a two-byte sequence with nothing after it gives one replacement character.
  EXPECT_EQ(Utf8ToUtf16("\xc3"), u"\uFFFD");
}

}  // namespace
}  // namespace TT4Dev
