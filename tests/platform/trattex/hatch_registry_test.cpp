/*
 * Runs the hatch pattern reader and writer and the pattern registry against small pattern texts.
 * The fixture writes each text to a temporary file and reads it back through the interface, so
 * parsing, line counting and error answers are tested on real files. Records that were read or
 * built by hand are then handed to the registry, which gives out ids and is asked for them by
 * name, id and category. Every test gets a fresh reader and registry, so ids and counts start over
 * each time.
 */
#include "platform/trattex/hatch_registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/fondix/std_ref.h"
#include "support/temp_folder.h"

namespace Trattex {
namespace {

namespace fs = std::filesystem;
using Fondix::StdRef;

class HatchRegistryTest : public ::testing::Test {
 protected:
  fs::path Write(const std::string& text) { return temp_.Write("p.pat", text); }
  // Each call overwrites the same p.pat, so a test must finish with one text before it reads the
  // next.
  int Read(const std::string& text, PatternArray& out, std::size_t capacity = kMaxPatternsPerFile) {
    return io_->ReadPatterns(Write(text), 0, capacity, out);
  }
  velumo::testing::TempFolder temp_{"trattex"};
  // Refers into temp_, so temp_ has to stay declared above it.
  const fs::path& dir_ = temp_.Path();
  StdRef<IHatchPatternIO> io_ = StdRef<IHatchPatternIO>::Adopt(AllocHatchPatternIO());
  StdRef<IHatchRegistry> reg_ = StdRef<IHatchRegistry>::Adopt(AllocHatchRegistry());
};

TEST_F(HatchRegistryTest, ReadsNamesDescriptionsLinesAndDashes) {
  PatternArray p;
  // The first five numbers of a line fill its fixed fields and the rest become dashes: the BRICK
  // line starting with 90 has seven numbers, so two dashes. The text also mixes a comment, spaces
  // after commas, a CRLF end and a blank line.
  ASSERT_EQ(Read("; c\n*SOLID, Pieno\n*BRICK, Mattoni\n0, 0, 0, 0, 6.35\n"
                 "90,0,0, 6.35,6.35, 6.35,-6.35\r\n\n*DOTS\n0,0,0,0.5,1,0,-1\n",
                 p),
            0);
  ASSERT_EQ(p.size(), 3u);
  // SOLID has a name line and no pattern lines, which is enough to make it solid.
  EXPECT_TRUE(p[0]->IsSolid());
  EXPECT_EQ(p[1]->Name, u"BRICK");
  EXPECT_EQ(p[1]->Description, u"Mattoni");
  ASSERT_EQ(p[1]->Lines.size(), 2u);
  EXPECT_EQ(p[1]->Lines[1].angle, 90);
  EXPECT_EQ(p[1]->Lines[1].dashes, (std::vector<double>{6.35, -6.35}));
  EXPECT_EQ(p[2]->Description, u"");
}

TEST_F(HatchRegistryTest, MalformedFilesAreRefusedWithTheirLine) {
  const std::pair<const char*, std::size_t> cases[] = {
      {"0,0,0,0,1\n", 1},                                        // a line before any name
      {"*A\n0,0,0,0\n", 2},                                      // too few numbers
      {"*A\n0,0,0,0,1,x\n", 2},                                  // not a number
      {"*A\n0,0,0,0,nan\n", 2},                                  // not finite
      {"*A\n0,0,0,1,0\n", 2},                                    // lines that never repeat
      {"*\n", 1},                                                // no name
      {"*A\n0,0,0,0,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1\n", 2},  // too many dashes
  };
  for (auto [text, line] : cases) {
    PatternArray p;
    // Answer 2 means the text is malformed, while a file that cannot be opened gives 1. Lines are
    // counted from 1.
    EXPECT_EQ(Read(text, p), 2) << text;
    EXPECT_TRUE(p.empty());
    EXPECT_EQ(io_->ErrorLine(), line) << text;
  }
  PatternArray p;
  EXPECT_EQ(io_->ReadPatterns(dir_ / "missing.pat", 0, 200, p), 1);
}

TEST_F(HatchRegistryTest, ALoneCarriageReturnEndsALineLikeLineFeed) {
  PatternArray p;
  // The first two ends are a bare CR, and the CRLF after *B stands before that pattern's only
  // line.
  ASSERT_EQ(Read("*A, Muro\r0,0,0,0,1\r*B\r\n0,0,0,0,2\n", p), 0);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0]->Description, u"Muro");
  ASSERT_EQ(p[0]->Lines.size(), 1u);
  ASSERT_EQ(p[1]->Lines.size(), 1u);
  EXPECT_EQ(p[1]->Lines[0].deltaY, 2);
  // What was read can be written back, and reads the same.
  const fs::path copy = dir_ / "copy.pat";
  ASSERT_EQ(io_->WritePatterns(copy, p, p.size()), 0);
  PatternArray again;
  ASSERT_EQ(io_->ReadPatterns(copy, 0, kMaxPatternsPerFile, again), 0);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0]->Description, u"Muro");
  // Text after a carriage return inside a name line is a line of its own.
  EXPECT_EQ(Read("*A, x\ry\n", p), 2);
  EXPECT_EQ(io_->ErrorLine(), 2u);
}

TEST_F(HatchRegistryTest, AFileGivesAtMostCapacityPatterns) {
  std::string text;
  for (int i = 0; i < 205; ++i) text += "*P" + std::to_string(i) + "\n0,0,0,0,1\n";
  PatternArray p;
  // Patterns over the limit are dropped without an error: 205 are offered, P0 to P199 are kept,
  // and the answer is still 0.
  ASSERT_EQ(Read(text, p), 0);
  EXPECT_EQ(p.size(), kMaxPatternsPerFile);
  EXPECT_EQ(p.back()->Name, u"P199");
}

TEST_F(HatchRegistryTest, LookUpsByNameIdAndCategory) {
  PatternArray p;
  ASSERT_EQ(Read("*SOLID\n*Brick\n0,0,0,0,1\n*Stone\n0,0,0,0,2\n", p), 0);
  std::vector<std::uint32_t> ids;
  for (auto& rec : p) {
    rec->CategoryNumber = 3;
    std::u16string name = u"Murature";
    // copy adds no terminator, so the end of the name comes from what CategoryName already holds.
    name.copy(rec->CategoryName, name.size());
    std::uint32_t id = 0;
    // The record is handed over here, so the entries of p must not be used after the loop.
    EXPECT_EQ(reg_->RegisterPattern(io_.get(), std::move(rec), &id), 0);
    ids.push_back(id);
  }
  std::uint32_t id = 0;
  ASSERT_EQ(reg_->FindPatternByName(u"BRICK", &id), 0);
  EXPECT_EQ(id, ids[1]);
  EXPECT_EQ(reg_->GetPatternInfo(id)->Name, u"Brick");
  EXPECT_EQ(ids[0], reg_->GetDefaultPatternID()) << "SOLID of the file is the built-in one";
  // The built-in solid pattern joins category 3 when the file's SOLID is registered, and ids come
  // back in the order of registration.
  EXPECT_EQ(reg_->EnumCategoryPatterns(3), ids);
  ASSERT_EQ(reg_->EnumCategories().size(), 1u);
  EXPECT_EQ(reg_->EnumCategories()[0].name, u"Murature");
  EXPECT_EQ(reg_->GetPatternInfo(9999), nullptr);
  EXPECT_EQ(reg_->FindPatternByName(u"Nessuno", &id), 1);
  auto dup = std::make_unique<HatchPatternRecord>();
  dup->Name = u"STONE";
  EXPECT_EQ(reg_->RegisterPattern(io_.get(), std::move(dup), &id), 2);
  // The built-in solid, Brick and Stone. Neither the file's SOLID nor the refused STONE added a
  // pattern.
  EXPECT_EQ(reg_->PatternCount(), 3u);
}

// Names as registered and in any other case find what a case-blind walk
// over every pattern finds.
TEST_F(HatchRegistryTest, NamesInAnyCaseFindTheirPattern) {
  const std::u16string names[] = {u"Brick", u"brick2", u"ANSI31", u"Ansi32", u"Dots"};
  for (const auto& n : names) {
    auto rec = std::make_unique<HatchPatternRecord>();
    rec->Name = n;
    rec->Lines = {{0, 0, 0, 0, 1, {}}};
    ASSERT_EQ(reg_->RegisterPattern(io_.get(), std::move(rec), nullptr), 0);
  }
  // Folds A to Z only, which is enough for the names used here.
  auto lower = [](std::u16string s) {
    for (char16_t& c : s)
      if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return s;
  };
  // "Bric" and the empty name must find nothing, so a match on the start of a name is not enough.
  // "solid" is found although this test never registers it.
  for (const std::u16string query :
       {u"Brick", u"BRICK", u"bRiCk", u"brick2", u"BRICK2", u"ANSI31", u"ansi31", u"Ansi32",
        u"ANSI32", u"Dots", u"dots", u"solid", u"SOLID", u"Nessuno", u"Bric", u""}) {
    std::uint32_t expected = 0;
    // Relies on ids running from 1 to the count without gaps. Because no pattern has id 0, an
    // expected value of 0 can stand for not found.
    for (std::uint32_t id = 1; id <= reg_->PatternCount(); ++id)
      if (lower(reg_->GetPatternInfo(id)->Name) == lower(query)) expected = id;
    std::uint32_t id = 0;
    const int rc = reg_->FindPatternByName(query, &id);
    EXPECT_EQ(rc, expected ? 0 : 1) << std::string(query.begin(), query.end());
    if (expected) {
      EXPECT_EQ(id, expected) << std::string(query.begin(), query.end());
    }
  }
  // Taken in another case, a name is still refused.
  auto dup = std::make_unique<HatchPatternRecord>();
  dup->Name = u"dots";
  EXPECT_EQ(reg_->RegisterPattern(io_.get(), std::move(dup), nullptr), 2);
}

TEST_F(HatchRegistryTest, FactoryByInterfaceId) {
  void* out = nullptr;
  ASSERT_EQ(trattexAllocIntf(IID_IHatchRegistry, &out), 0);
  // The temporary takes over the reference that the factory returned and gives it up at the end of
  // the statement.
  StdRef<IHatchRegistry>::Adopt(static_cast<IHatchRegistry*>(out));
  ASSERT_EQ(trattexAllocIntf(IID_IHatchPatternIO, &out), 0);
  StdRef<IHatchPatternIO>::Adopt(static_cast<IHatchPatternIO*>(out));
  EXPECT_NE(trattexAllocIntf(Fondix::IID_IStdInterface, &out), 0);
  // out still held the pointer from the call before, so null here shows that a refused id clears
  // it.
  EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace Trattex
