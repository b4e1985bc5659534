/*
 * Checks a tree of records built from CSV lines, where a line names its parent's code, its own
 * code, a description, a short text and a value. The fixture gives a test a fresh database and a
 * catcher for the messages the loader reports. Tests load lines first, turn codes into IDs with
 * IdOf, then query by ID, code, parent or search text. IDs belong to the loaded content, so they
 * have to be fetched again after a reload. Parent 0 stands for the top level and is not itself a
 * record.
 */
#include "velumolib/project/areas_db.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/lintra/wide_text.h"
#include "velumolib/report.h"

namespace VelumoLib {
namespace {

using namespace AreasDBResult;

std::u16string Path16(const std::filesystem::path& p) {
  return p.u16string();
}

// Size has to be filled in before a lookup, since the database checks it and answers kBadArg when
// it doesn't fit. The other fields start at zero.
DUNERODBRecord EmptyRecord() {
  DUNERODBRecord r{};
  r.Size = sizeof(r);
  return r;
}

// Reads at most 16 units, the width of the field. The description below has 256 and the short text
// 8.
std::u16string Code(const DUNERODBRecord& r) {
  return std::u16string(Lintra::FieldText(r.Code, 16));
}
std::u16string Description(const DUNERODBRecord& r) {
  return std::u16string(Lintra::FieldText(r.Description, 256));
}

// Collects report texts for the test's lifetime.
class ReportCatcher {
 public:
  // The handler gets this object as its user pointer, so the catcher must stay at one address
  // while installed. The destructor removes the handler, or a later report would write into a dead
  // object.
  ReportCatcher() {
    SetReportProc([](std::u16string_view, std::u16string_view text,
                     void* user) { static_cast<ReportCatcher*>(user)->texts.emplace_back(text); },
                  this);
  }
  ~ReportCatcher() { SetReportProc(nullptr, nullptr); }
  std::vector<std::u16string> texts;
};

class AreasDBTest : public ::testing::Test {
 protected:
  unsigned LoadLines(const std::vector<std::u16string>& lines) {
    // The views point into the caller's strings, which stay alive until the load returns.
    std::vector<std::u16string_view> views(lines.begin(), lines.end());
    return db->LoadFromCSVLines(views);
  }
  uint32_t IdOf(const char16_t* code) {
    DUNERODBRecord r = EmptyRecord();
    // The failure text copies two units of the code, so a code needs at least one character; for a
    // one-letter code the second unit is the terminator.
    EXPECT_EQ(db->GetRecByCode(code, &r), kOk) << std::string(code, code + 2);
    return r.ID;
  }
  uint32_t Count(uint32_t parent) {
    // Starts at 99 so that a call answering kOk without writing the count is noticed, even where 0
    // is expected.
    uint32_t n = 99;
    EXPECT_EQ(db->GetRecCount(parent, &n), kOk);
    return n;
  }

  // Declared before db and so destroyed after it: the handler is still installed while the
  // database goes away.
  ReportCatcher reports;
  Fondix::StdRef<IDUNERODBImp> db = Fondix::StdRef<IDUNERODBImp>::Adopt(new IDUNERODBImp);
};

TEST_F(AreasDBTest, FixtureLoadsIntoTreeInFileOrder) {
  const auto file = std::filesystem::path(VELUMO_TEST_DATA_DIR) / "areas" / "areas.csv";
  ASSERT_EQ(db->LoadFromCSVFile(Path16(file).c_str()), kOk);
  // A [A1 [A11], A2, B [B1]]
  EXPECT_EQ(Count(0), 1u);
  const uint32_t a = IdOf(u"A");
  // Direct children alone are counted; A11 sits below A1 and is left out.
  EXPECT_EQ(Count(a), 3u);
  const char16_t* children[] = {u"A1", u"A2", u"B"};
  for (uint32_t i = 0; i < 3; ++i) {
    DUNERODBRecord r = EmptyRecord();
    ASSERT_EQ(db->GetRecByParentIDAndIndex(a, i, &r), kOk);
    EXPECT_EQ(Code(r), children[i]);
  }
  DUNERODBRecord r = EmptyRecord();
  // Codes are found without regard to case: "a1" finds A1.
  ASSERT_EQ(db->GetRecByCode(u"a1", &r), kOk);
  EXPECT_EQ(double(r.Value), 12.25);
  EXPECT_EQ(r.ChildCount, 1u);
  EXPECT_EQ(Description(r), u"Brickwall");  // the tab is dropped
  ASSERT_EQ(db->GetRecByCode(u"A2", &r), kOk);
  EXPECT_EQ(Description(r), u"Plaster, lime");  // spaces collapsed before splitting
  EXPECT_EQ(double(r.Value), 7.5);              // reading stops at " kg"
  ASSERT_EQ(db->GetRecByCode(u"B", &r), kOk);
  EXPECT_EQ(double(r.Value), 0.0);  // no number
  ASSERT_EQ(db->GetRecByCode(u"b1", &r), kOk);
  EXPECT_EQ(double(r.Value), -300.0);

  uint32_t parent = 99;
  EXPECT_EQ(db->GetParentRecIDByID(a, &parent), kOk);
  EXPECT_EQ(parent, 0u);
  EXPECT_EQ(db->GetParentRecIDByID(IdOf(u"A11"), &parent), kOk);
  EXPECT_EQ(parent, IdOf(u"A1"));
  EXPECT_TRUE(reports.texts.empty());
}

TEST_F(AreasDBTest, PathRunsFromTopToItem) {
  // The first line's parent, ROOT, is no loaded code and is still accepted. Later lines must name
  // a code already loaded, again ignoring case, as "a" does for A.
  ASSERT_EQ(LoadLines({u"ROOT,A,Walls,m2,1.5", u"a,A1,Brick wall,m2,12.25", u"A1,A11,Inner,m2,2"}),
            kOk);
  Tabrex::IPtrList* raw = nullptr;
  ASSERT_EQ(db->GetPathOfRecsToRecByCode(u"a11", &raw), kOk);
  auto path = Fondix::StdRef<Tabrex::IPtrList>::Adopt(raw);
  ASSERT_EQ(path->Count(), 3u);
  const char16_t* expected[] = {u"A", u"A1", u"A11"};
  for (unsigned i = 0; i < 3; ++i) {
    auto* r = static_cast<DUNERODBRecord*>(path->ElementAt(i));
    EXPECT_EQ(r->Size, 580u);
    EXPECT_EQ(Code(*r), expected[i]);
  }
  // Copies outlive the database's content.
  db->Clear();
  EXPECT_EQ(Code(*static_cast<DUNERODBRecord*>(path->ElementAt(2))), u"A11");
  // raw still holds the earlier list's address here, so the null check shows that a failed call
  // resets its output.
  EXPECT_EQ(db->GetPathOfRecsToRecByID(1, &raw), kFailed);
  EXPECT_EQ(raw, nullptr);
}

TEST_F(AreasDBTest, WrongRowsFailWithMessageAndEmptyDatabase) {
  // The first line is good in all cases and the second one fails, through an unknown parent, an
  // empty one, or four or six fields instead of five.
  struct Case {
    const char16_t* second;
    const char16_t* messagePart;
  } cases[] = {
      {u"X,A1,Brick,m2,1", u"parent code \"X\""},
      {u",A1,Brick,m2,1", u"parent code \"\""},
      {u"A,A1,Brick,m2", u"this line has 4"},
      {u"A,A1,Brick,m2,1,extra", u"this line has 6"},
  };
  for (const Case& c : cases) {
    reports.texts.clear();
    EXPECT_EQ(LoadLines({u"ROOT,A,Walls,m2,1.5", c.second}), kFailed);
    // A failure discards the whole load: A from the good first line is gone too.
    EXPECT_EQ(Count(0), 0u);
    ASSERT_EQ(reports.texts.size(), 1u);
    EXPECT_NE(reports.texts[0].find(u"[IDUNERODBImp::LoadFromCSVFile()]"), std::u16string::npos);
    EXPECT_NE(reports.texts[0].find(u"Line 2: "), std::u16string::npos);
    EXPECT_NE(reports.texts[0].find(c.messagePart), std::u16string::npos);
  }
}

TEST_F(AreasDBTest, MissingFileAnswersFailure) {
  EXPECT_EQ(db->LoadFromCSVFile(u"/nonexistent/areas.csv"), kFailed);
  EXPECT_EQ(reports.texts.size(), 1u);
}

TEST_F(AreasDBTest, FieldsAreCutAtTheirWidths) {
  const std::u16string code(20, u'C'), desc(300, u'd'), text = u"abcdefghij";
  ASSERT_EQ(LoadLines({u"R," + code + u"," + desc + u"," + text + u",1"}), kOk);
  DUNERODBRecord r = EmptyRecord();
  // The stored code is the cut one, so the lookup uses the first 15 characters. One unit of each
  // field is kept for the terminator: 16 holds 15, 256 holds 255 and 8 holds 7.
  ASSERT_EQ(db->GetRecByID(IdOf(code.substr(0, 15).c_str()), &r), kOk);
  EXPECT_EQ(Code(r), code.substr(0, 15));
  EXPECT_EQ(Description(r), desc.substr(0, 255));
  EXPECT_EQ(std::u16string(Lintra::FieldText(r.ShortText, 8)), u"abcdefg");
}

TEST_F(AreasDBTest, ArgumentChecks) {
  ASSERT_EQ(LoadLines({u"R,A,Walls,m2,1", u"A,A1,Leaf,m2,1"}), kOk);
  const uint32_t a1 = IdOf(u"A1");
  // A caller's record larger than ours: 584 bytes of buffer.
  struct {
    DUNERODBRecord rec;
    char tail[4];
  } larger{};
  DUNERODBRecord& big = larger.rec;
  big.Size = 584;
  // Lookup by code refuses the 584-byte size, while lookup by ID accepts it, fills the record and
  // leaves the caller's Size as it was.
  EXPECT_EQ(db->GetRecByCode(u"A", &big), kBadArg);
  EXPECT_EQ(db->GetRecByID(a1, &big), kOk);
  EXPECT_EQ(big.Size, 584u);
  DUNERODBRecord small = EmptyRecord();
  small.Size = 100;
  EXPECT_EQ(db->GetRecByID(a1, &small), kBadArg);
  EXPECT_EQ(db->GetRecByID(0, &big), kBadArg);
  uint32_t n = 0;
  EXPECT_EQ(db->GetRecCount(0xFFFFFFFF, &n), kBadArg);
  EXPECT_EQ(db->GetRecCount(a1, &n), kOk);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(db->GetRecByParentIDAndIndex(a1, 0, &big), kBadArg);  // leaf: no list
  EXPECT_EQ(db->GetRecByParentIDAndIndex(0, 1, &big), kBadArg);
  EXPECT_EQ(db->SaveToCSVFile(u"/tmp/x.csv"), kNotImplemented);
  // IDs of items gone with a reload are refused, not reused.
  ASSERT_EQ(LoadLines({u"R,Z,Other,m2,1"}), kOk);
  EXPECT_EQ(db->GetRecByID(a1, &big), kFailed);
  EXPECT_NE(IdOf(u"Z"), a1);
}

TEST_F(AreasDBTest, EnumRecsVisitsChildrenAndStops) {
  // Returning 1 continues and 0 stops. B makes the list one long and C two, so D is never visited,
  // and the stopped run still answers kOk.
  auto collect = [](const DUNERODBRecord* r, void* user) {
    auto* codes = static_cast<std::vector<std::u16string>*>(user);
    codes->push_back(Code(*r));
    return codes->size() < 2 ? 1 : 0;
  };
  std::vector<std::u16string> codes;
  EXPECT_EQ(db->EnumRecs(0, collect, &codes), kBadArg);  // empty database
  ASSERT_EQ(LoadLines({u"R,A,x,m2,1", u"A,B,x,m2,1", u"A,C,x,m2,1", u"A,D,x,m2,1"}), kOk);
  EXPECT_EQ(db->EnumRecs(IdOf(u"A"), collect, &codes), kOk);
  EXPECT_EQ(codes, (std::vector<std::u16string>{u"B", u"C"}));
  codes.clear();
  // A leaf is a valid parent with nothing to visit, so this answers kOk, unlike the empty database
  // above.
  EXPECT_EQ(db->EnumRecs(IdOf(u"D"), collect, &codes), kOk);
  EXPECT_TRUE(codes.empty());
  EXPECT_EQ(db->EnumRecs(0xFFFFFFFF, collect, &codes), kBadArg);
}

TEST_F(AreasDBTest, SearchAnswersEachMatchInVisitOrder) {
  // Visit order: A, A1, A11, A2, B, B1.
  ASSERT_EQ(LoadLines({u"R,A,Walls,m2,1", u"A,A1,Brick Wall,m2,1", u"A,A2,Plaster,m2,1",
                       u"A,B,Floors,m2,1", u"B,B1,wallpaper,m2,1", u"A1,A11,Stone,m2,1"}),
            kOk);
  uint32_t id = 0;
  ASSERT_EQ(db->FindFirstMatch(u"wall", &id), kOk);
  EXPECT_EQ(id, IdOf(u"A"));
  std::vector<uint32_t> found;
  while (db->FindNextMatch(u"wall", id, &id) == kOk) found.push_back(id);
  // The match ignores case and may lie inside a word, as in "wallpaper". The loop feeds the last
  // hit back in as the starting point, and the final miss sets id to 0.
  EXPECT_EQ(found, (std::vector<uint32_t>{IdOf(u"A1"), IdOf(u"B1")}));
  EXPECT_EQ(id, 0u);
  // The code is searched too.
  ASSERT_EQ(db->FindFirstMatch(u"a11", &id), kOk);
  EXPECT_EQ(id, IdOf(u"A11"));
  EXPECT_EQ(db->FindFirstMatch(u"nothing", &id), kNotFound);
  EXPECT_EQ(db->FindFirstMatch(nullptr, &id), kBadArg);
}

TEST_F(AreasDBTest, DeepChainLoadsSearchesAndFreesWithoutRecursion) {
  // Every line the child of the one before: the tree is as deep as the file.
  constexpr int kDepth = 100000;
  std::vector<std::u16string> lines;
  lines.reserve(kDepth);
  lines.push_back(u"-,C0,top,m2,0");
  for (int i = 1; i < kDepth; ++i) {
    std::string line = "C";
    line += std::to_string(i - 1);
    line += ",C";
    line += std::to_string(i);
    line += ",d,m2,1";
    lines.emplace_back(line.begin(), line.end());
  }
  // LAST is C0's second child, after C1, so the search must go down the whole chain and climb back
  // to the top before it finds "needle".
  lines.push_back(u"C0,LAST,needle,m2,1");
  ASSERT_EQ(LoadLines(lines), kOk);
  uint32_t id = 0;
  ASSERT_EQ(db->FindFirstMatch(u"needle", &id), kOk);
  EXPECT_EQ(id, IdOf(u"LAST"));
  Tabrex::IPtrList* raw = nullptr;
  ASSERT_EQ(db->GetPathOfRecsToRecByCode(u"C99999", &raw), kOk);
  auto path = Fondix::StdRef<Tabrex::IPtrList>::Adopt(raw);
  EXPECT_EQ(path->Count(), uint32_t(kDepth));
  EXPECT_EQ(db->Clear(), kOk);
  EXPECT_EQ(Count(0), 0u);
}

}  // namespace
}  // namespace VelumoLib
