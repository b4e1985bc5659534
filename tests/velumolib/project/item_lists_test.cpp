// The ten operations shared by the six item lists of the images, run over
// every list through its image's interface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "project_fixture.h"

namespace VelumoLib::testing {
namespace {

// One list as a test sees it: its record, image interface, operations and
// what differs between the lists.
#define LIST_ACCESS(RecT, C, A, G, S, D, IBI, IDBI, IBC, NC, M, Name, ImageT, Max, AlwaysNew, \
                    FlagsKept)                                                                \
  struct Name {                                                                               \
    using Rec = RecT;                                                                         \
    using Image = ImageT;                                                                     \
    static constexpr uint32_t kMax = Max;                                                     \
    static constexpr bool kAlwaysNewID = AlwaysNew;                                           \
    static constexpr uint32_t kFlagsKept = FlagsKept;                                         \
    static constexpr auto Count = &ImageT::C;                                                 \
    static constexpr auto Add = &ImageT::A;                                                   \
    static constexpr auto Get = &ImageT::G;                                                   \
    static constexpr auto Set = &ImageT::S;                                                   \
    static constexpr auto Delete = &ImageT::D;                                                \
    static constexpr auto IndexByID = &ImageT::IBI;                                           \
    static constexpr auto IDByIndex = &ImageT::IDBI;                                          \
    static constexpr auto IndexByCode = &ImageT::IBC;                                         \
    static constexpr auto NewCode = &ImageT::NC;                                              \
    static constexpr auto Move = &ImageT::M;                                                  \
  };

// Each macro supplies the record type and the method names of one list; the arguments after
// LIST_ACCESS pass through to become Name, ImageT, Max, AlwaysNew and FlagsKept. Cadenti thus
// holds up to 2000 items, always numbers them itself and gives back only flag bits 0 to 2.
VELUMO_CADENTI_OPS(LIST_ACCESS, Cadenti, IVelumoSrcImage, 2000, true, 0x07)
VELUMO_SRC_GCP_OPS(LIST_ACCESS, SrcGCPoints, IVelumoSrcImage, 16000, false, 0x1F)
VELUMO_MARKER_OPS(LIST_ACCESS, Markers, IVelumoSrcImage, 16000, false, 0x01)
VELUMO_RCTFD_GCP_OPS(LIST_ACCESS, RctfdGCPoints, IVelumoRectifiedImage, 16000, false, 0x1F)
VELUMO_KMEASURE_OPS(LIST_ACCESS, KnownMeasures, IVelumoRectifiedImage, 2000, false, 0x01)
VELUMO_CMEASURE_OPS(LIST_ACCESS, ComputedMeasures, IVelumoRectifiedImage, 5000, false, 0x01)

template <class L>
class ItemListTest : public SrcAndRectTest {
 protected:
  using Rec = typename L::Rec;

  // Picks the fixture's image at compile time from the interface the list belongs to. With a plain
  // if both returns would have to compile, and the two pointers have different types. The fixture
  // keeps its reference; callers only borrow the pointer.
  typename L::Image* Image() {
    if constexpr (std::is_same_v<typename L::Image, IVelumoSrcImage>)
      return src_.get();
    else
      return rect_.get();
  }

  // Applies one of the list's member pointers to the right image, so a test body names only the
  // operation. Arguments are deduced by value, so a bare nullptr becomes a pointer only in the
  // member call itself.
  template <class Op, class... A>
  unsigned Call(Op op, A... args) {
    return (Image()->*op)(args...);
  }

  // Adds items with the codes given, the ID asked of the list.
  void AddCodes(std::initializer_list<const char16_t*> codes) {
    for (const char16_t* code : codes) {
      // A fresh record for each code: Add writes the new ID back, and a reused record would pass
      // that ID in as a given one.
      Rec r = Item<Rec>(code);
      // ASSERT_EQ leaves only this helper when it fails; the calling test carries on.
      ASSERT_EQ(Call(L::Add, &r, nullptr), 0u);
    }
  }

  // Reads the codes back in index order, so that one comparison checks both the content and the
  // order of the list.
  std::vector<std::u16string> Codes() {
    std::vector<std::u16string> out;
    uint32_t n = 0;
    Call(L::Count, &n);
    for (uint32_t i = 0; i < n; ++i) {
      Rec r = Item<Rec>();
      EXPECT_EQ(Call(L::Get, i, &r), 0u);
      out.push_back(CodeOf(r));
    }
    return out;
  }

  // Starting from kNoID makes a count that was never written stand out, where a zero could pass
  // for an empty list.
  uint32_t CountOf() {
    uint32_t n = kNoID;
    EXPECT_EQ(Call(L::Count, &n), 0u);
    return n;
  }
};

using AllLists =
    ::testing::Types<Cadenti, SrcGCPoints, Markers, RctfdGCPoints, KnownMeasures, ComputedMeasures>;
// Gives the typed suites readable names in place of the type's number. The last return serves
// ComputedMeasures by falling through, so a type added to AllLists needs its own line or it takes
// that name.
class ListNames {
 public:
  template <class T>
  static std::string GetName(int) {
    if (std::is_same_v<T, Cadenti>) return "Cadenti";
    if (std::is_same_v<T, SrcGCPoints>) return "SrcGCPoints";
    if (std::is_same_v<T, Markers>) return "Markers";
    if (std::is_same_v<T, RctfdGCPoints>) return "RctfdGCPoints";
    if (std::is_same_v<T, KnownMeasures>) return "KnownMeasures";
    return "ComputedMeasures";
  }
};
TYPED_TEST_SUITE(ItemListTest, AllLists, ListNames);

TYPED_TEST(ItemListTest, AddNumbersItemsAndMarksTheProject) {
  using L = TypeParam;
  // The same code goes in three times: codes need not be unique, only IDs. Indexes run 0, 1, 2 and
  // IDs 1, 2, 3.
  for (uint32_t i = 0; i < 3; ++i) {
    auto r = Item<typename L::Rec>(u"A");
    uint32_t index = kNoID;
    ASSERT_EQ(this->Call(L::Add, &r, &index), 0u);
    EXPECT_EQ(index, i);
    EXPECT_EQ(r.ID, i + 1) << "the new ID is written back";
  }
  EXPECT_EQ(this->CountOf(), 3u);
  // CheckModified answers 0 for a changed project and 1 for an unchanged one.
  EXPECT_EQ(this->project_->CheckModified(), 0);
}

TYPED_TEST(ItemListTest, GivenIDIsKeptAndRaisesTheCounter) {
  using L = TypeParam;
  auto r = Item<typename L::Rec>(u"A", 7);
  ASSERT_EQ(this->Call(L::Add, &r, nullptr), 0u);
  auto next = Item<typename L::Rec>(u"B");
  ASSERT_EQ(this->Call(L::Add, &next, nullptr), 0u);
  // An ordinary if is enough, since both branches compile for every list.
  if (L::kAlwaysNewID) {
    // Plumb lines are always numbered by the list.
    EXPECT_EQ(r.ID, 1u);
    EXPECT_EQ(next.ID, 2u);
  } else {
    EXPECT_EQ(r.ID, 7u);
    EXPECT_EQ(next.ID, 8u);
    // The counter goes 7 given, 8 assigned, then 3 given and kept, then 9: only an ID above the
    // counter moves it.
    auto low = Item<typename L::Rec>(u"C", 3);
    ASSERT_EQ(this->Call(L::Add, &low, nullptr), 0u);
    auto after = Item<typename L::Rec>(u"D");
    ASSERT_EQ(this->Call(L::Add, &after, nullptr), 0u);
    EXPECT_EQ(after.ID, 9u) << "a lower given ID leaves the counter";
  }
}

TYPED_TEST(ItemListTest, SizeRules) {
  using L = TypeParam;
  using Rec = typename L::Rec;
  // A record four bytes larger, whose tail must not be read.
  struct Bigger {
    Rec rec;
    uint32_t tail;
  } big;
  big.rec = Item<Rec>(u"Big");
  // Set after the assignment above, which copies Item's own Size into the record. Add and Set take
  // any size from sizeof(Rec) up, Get only that size.
  big.rec.Size = sizeof(Rec) + 4;
  big.tail = 0xDEADBEEF;
  EXPECT_EQ(this->Call(L::Add, &big.rec, nullptr), 0u);
  EXPECT_EQ(this->Call(L::Set, 0u, &big.rec), 0u);
  EXPECT_EQ(this->Call(L::Get, 0u, &big.rec), 10u) << "get needs the exact size";

  Rec small = Item<Rec>(u"Small");
  // One byte short is already refused with 10.
  small.Size = sizeof(Rec) - 1;
  uint32_t index = 5;
  EXPECT_EQ(this->Call(L::Add, &small, &index), 10u);
  EXPECT_EQ(index, 5u) << "a refused record leaves the index alone";
  EXPECT_EQ(this->Call(L::Set, 0u, &small), 10u);
  EXPECT_EQ(this->Call(L::Add, static_cast<Rec*>(nullptr), &index), 10u);

  // Item 0 reports the plain record size, not the four bytes more that its caller declared, and
  // its code shows that the refused Set did not touch it.
  Rec back = Item<Rec>();
  ASSERT_EQ(this->Call(L::Get, 0u, &back), 0u);
  EXPECT_EQ(back.Size, sizeof(Rec));
  EXPECT_EQ(CodeOf(back), u"Big");
}

TYPED_TEST(ItemListTest, OnlyTheKeptFlagsComeBack) {
  using L = TypeParam;
  auto r = Item<typename L::Rec>(u"F");
  // All eight low bits go in, and what comes back must equal the list's mask: 0x07, 0x1F or 0x01.
  // The test does not tell whether Add or Get does the masking.
  r.Flags = 0xFF;
  ASSERT_EQ(this->Call(L::Add, &r, nullptr), 0u);
  auto back = Item<typename L::Rec>();
  ASSERT_EQ(this->Call(L::Get, 0u, &back), 0u);
  EXPECT_EQ(back.Flags, L::kFlagsKept);
}

TYPED_TEST(ItemListTest, ACodeWithoutTerminatorIsCutInItsField) {
  using L = TypeParam;
  auto r = Item<typename L::Rec>();
  // Fills the whole array and leaves no zero in it. The stored code must come back one character
  // shorter, as the last place is needed for the terminator.
  for (char16_t& c : r.Code) c = u'X';
  ASSERT_EQ(this->Call(L::Add, &r, nullptr), 0u);
  auto back = Item<typename L::Rec>();
  ASSERT_EQ(this->Call(L::Get, 0u, &back), 0u);
  EXPECT_EQ(CodeOf(back), std::u16string(kItemCodeChars - 1, u'X'));
}

TYPED_TEST(ItemListTest, AFullListRefusesWith2) {
  using L = TypeParam;
  auto r = Item<typename L::Rec>(u"Q");
  for (uint32_t i = 0; i < L::kMax; ++i) {
    // Add has written an ID into the record, so it is reset before each round; otherwise the
    // second round would ask for an ID already in use.
    r.ID = kNoID;
    ASSERT_EQ(this->Call(L::Add, &r, nullptr), 0u);
  }
  r.ID = kNoID;
  // Starts at a valid index to show that a full list writes kNoID here, unlike a record refused
  // for its size, which leaves the index as it was.
  uint32_t index = 0;
  EXPECT_EQ(this->Call(L::Add, &r, &index), 2u);
  EXPECT_EQ(index, kNoID);
  EXPECT_EQ(r.ID, kNoID);
  EXPECT_EQ(this->CountOf(), L::kMax);
}

TYPED_TEST(ItemListTest, LookUpsByIDIndexAndCode) {
  using L = TypeParam;
  // The list numbers these 1, 2 and 3, so each ID is one above its index: ID 2 is found at index
  // 1.
  this->AddCodes({u"P1", u"P2", u"P4"});
  uint32_t index = 0, id = 0;
  EXPECT_EQ(this->Call(L::IndexByID, 2u, &index), 0u);
  EXPECT_EQ(index, 1u);
  // The answers differ by lookup: an unknown ID gives 2, an index past the end 10 and an unknown
  // code 1. Each of them sets the output to kNoID.
  EXPECT_EQ(this->Call(L::IndexByID, 99u, &index), 2u);
  EXPECT_EQ(index, kNoID);
  EXPECT_EQ(this->Call(L::IndexByID, 1u, static_cast<uint32_t*>(nullptr)), 10u);

  EXPECT_EQ(this->Call(L::IDByIndex, 2u, &id), 0u);
  EXPECT_EQ(id, 3u);
  EXPECT_EQ(this->Call(L::IDByIndex, 3u, &id), 10u);
  EXPECT_EQ(id, kNoID);

  EXPECT_EQ(this->Call(L::IndexByCode, u"p2", &index), 0u) << "codes compare without case";
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(this->Call(L::IndexByCode, u"P3", &index), 1u);
  EXPECT_EQ(index, kNoID);
  // Unlike IndexByID, the lookup by code accepts a null output, so it can serve as a plain test of
  // whether a code is held.
  EXPECT_EQ(this->Call(L::IndexByCode, u"P4", static_cast<uint32_t*>(nullptr)), 0u);
  EXPECT_EQ(this->Call(L::IndexByCode, static_cast<const char16_t*>(nullptr), &index), 10u);

  auto out = Item<typename L::Rec>(u"sentinel");
  EXPECT_EQ(this->Call(L::Get, 3u, &out), 10u);
  EXPECT_EQ(CodeOf(out), u"") << "the caller's record is cleared first";
  EXPECT_EQ(this->Call(L::Delete, 3u), 10u);
}

TYPED_TEST(ItemListTest, NewCodeTakesTheHighestFreeNumber) {
  using L = TypeParam;
  char16_t code[kItemCodeChars] = {};
  // A null prefix is allowed and gives the bare number.
  ASSERT_EQ(this->Call(L::NewCode, static_cast<const char16_t*>(nullptr), code), 0u);
  EXPECT_EQ(std::u16string(code), u"1");

  this->AddCodes({u"P1", u"P2", u"P4"});
  // Three items are held and P4 is taken, so the gap at P3 is proposed rather than P5.
  ASSERT_EQ(this->Call(L::NewCode, u"P", code), 0u);
  EXPECT_EQ(std::u16string(code), u"P3");
  // Index 2 is P4; with p3 added in its place the list holds P1, P2 and p3.
  ASSERT_EQ(this->Call(L::Delete, 2u), 0u);
  this->AddCodes({u"p3"});
  ASSERT_EQ(this->Call(L::NewCode, u"P", code), 0u);
  EXPECT_EQ(std::u16string(code), u"P4") << "P3 is taken whatever its case";

  // The prefix alone fills the field, with no room for a number or terminator. The call answers 10
  // and empties the buffer, which still held P4.
  const std::u16string longPrefix(kItemCodeChars, u'L');
  EXPECT_EQ(this->Call(L::NewCode, longPrefix.c_str(), code), 10u);
  EXPECT_EQ(std::u16string(code), u"");
  EXPECT_EQ(this->CountOf(), 3u) << "proposing a code changes nothing";
}

TYPED_TEST(ItemListTest, MoveToIndex) {
  using L = TypeParam;
  using Order = std::vector<std::u16string>;
  struct Case {
    uint32_t from, to;
    unsigned result;
    Order order;  // starting from A B C D
  };
  const Order start = {u"A", u"B", u"C", u"D"};
  // The target is the final index, counted with the item taken out: 0 to 2 lifts A, leaving B C D,
  // and puts it back at 2 for B C A D. A target past the end means the last place, while a source
  // past the end answers 10.
  const Case cases[] = {
      {0, 2, 0, {u"B", u"C", u"A", u"D"}},
      {3, 1, 0, {u"A", u"D", u"B", u"C"}},
      {1, 99, 0, {u"A", u"C", u"D", u"B"}},
      {3, 99, 0, start},
      {4, 0, 10, start},
      {2, 2, 0, start},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    while (this->CountOf() > 0) this->Call(L::Delete, 0u);
    this->AddCodes({u"A", u"B", u"C", u"D"});
    // Deleting and adding have marked the project, so the mark is cleared here to let only the
    // move set it again.
    this->project_->SetModified(0);
    EXPECT_EQ(this->Call(L::Move, cases[i].from, cases[i].to), cases[i].result) << i;
    EXPECT_EQ(this->Codes(), cases[i].order) << i;
    // A move that leaves the order as it was, such as 3 to 99 or 2 to 2, must not mark the
    // project.
    const bool moved = cases[i].order != start;
    EXPECT_EQ(this->project_->CheckModified(), moved ? 0 : 1) << i;
  }
}

TYPED_TEST(ItemListTest, SetReplacesTheItemAndKeepsLaterIDsClear) {
  using L = TypeParam;
  this->AddCodes({u"A", u"B"});
  // Set keeps the given ID for every list, even the one whose Add ignores it, and raises the
  // counter from 2 to 40.
  auto r = Item<typename L::Rec>(u"Z", 40);
  ASSERT_EQ(this->Call(L::Set, 0u, &r), 0u);
  auto back = Item<typename L::Rec>();
  ASSERT_EQ(this->Call(L::Get, 0u, &back), 0u);
  EXPECT_EQ(back.ID, 40u);
  EXPECT_EQ(CodeOf(back), u"Z");
  auto next = Item<typename L::Rec>(u"C");
  ASSERT_EQ(this->Call(L::Add, &next, nullptr), 0u);
  EXPECT_EQ(next.ID, 41u) << "no two items share an ID";
}

TYPED_TEST(ItemListTest, AWrapperOfARemovedImageAnswers2) {
  using L = TypeParam;
  // Index 0, ID 1 and code A would all be found if the image were still there, so each 2 below
  // comes from its removal.
  this->AddCodes({u"A"});
  // The rectified lists run through this test too, so removing the source image must also cut off
  // the rectified image's wrapper.
  ASSERT_EQ(this->project_->RemoveSourceImage(0, 0), 0u);
  auto r = Item<typename L::Rec>(u"B");
  uint32_t n = 0, index = 0, id = 0;
  char16_t code[kItemCodeChars] = {};
  EXPECT_EQ(this->Call(L::Count, &n), 2u);
  EXPECT_EQ(this->Call(L::Add, &r, &index), 2u);
  EXPECT_EQ(this->Call(L::Get, 0u, &r), 2u);
  EXPECT_EQ(this->Call(L::Set, 0u, &r), 2u);
  EXPECT_EQ(this->Call(L::Delete, 0u), 2u);
  EXPECT_EQ(this->Call(L::IndexByID, 1u, &index), 2u);
  EXPECT_EQ(this->Call(L::IDByIndex, 0u, &id), 2u);
  EXPECT_EQ(this->Call(L::IndexByCode, u"A", &index), 2u);
  EXPECT_EQ(this->Call(L::NewCode, u"A", code), 2u);
  EXPECT_EQ(this->Call(L::Move, 0u, 1u), 2u);
}

}  // namespace
}  // namespace VelumoLib::testing
