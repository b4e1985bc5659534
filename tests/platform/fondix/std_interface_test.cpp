/*
 * Runs data objects through reference counting, interface lookup, object comparison, modified
 * marks and owner links, using a small subclass that counts its deaths, then checks the
 * sized-struct helpers and GUID parsing. A new object already holds one reference, so a test
 * either hands it to StdRef by Adopt, which takes that reference over, or releases it by hand.
 * Marks and death notices go from child to owner, so those tests link objects with SetOwner first.
 */
#include "platform/fondix/std_interface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/fondix/std_ref.h"

namespace {

using Fondix::IStdDataInterface;
using Fondix::IStdDataInterfaceImp;

// Counts destructions so tests can see when an object really goes.
class Node : public IStdDataInterfaceImp {
 public:
  // The counter is written in the destructor, so it must outlive the node. The tests declare it
  // before their StdRefs, which are destroyed in reverse order.
  explicit Node(int* deaths) : deaths_(deaths) {}
  ~Node() override { ++*deaths_; }
  std::vector<IStdDataInterface*> released;
  // The child is on its way out, so its address is kept for comparison and not to be followed.
  void ReleasingChild(IStdDataInterface* child) override { released.push_back(child); }

 private:
  int* deaths_;
};

TEST(StdInterface, NewObjectHoldsOneReferenceAndLastReleaseDeletes) {
  int deaths = 0;
  auto* n = new Node(&deaths);
  EXPECT_EQ(n->GetRefCount(), 1u);
  EXPECT_EQ(n->AddRef(), 2u);
  EXPECT_EQ(n->Release(), 1u);
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(n->Release(), 0u);
  EXPECT_EQ(deaths, 1);
}

TEST(StdInterface, StdClassFreeEndsObjectWhateverReferencesRemain) {
  int deaths = 0;
  auto* n = new Node(&deaths);
  n->AddRef();
  n->AddRef();
  // Three references are held here, yet one call destroys the object; a null pointer is accepted
  // too.
  Fondix::StdClassFree(n);
  EXPECT_EQ(deaths, 1);
  Fondix::StdClassFree(nullptr);
}

TEST(StdInterface, QueryInterfaceAddsReferenceOrAnswers21) {
  int deaths = 0;
  auto ref = Fondix::StdRef<Node>::Adopt(new Node(&deaths));
  void* out = nullptr;
  EXPECT_EQ(ref->QueryInterface(Fondix::IID_IStdDataInterface, &out), Fondix::kQIOk);
  EXPECT_EQ(out, static_cast<IStdDataInterface*>(ref.get()));
  EXPECT_EQ(ref->GetRefCount(), 2u);
  // Gives back the reference the lookup added, leaving the one ref holds.
  ref->Release();
  // out still holds the pointer from the first lookup, so the null below shows that a failed
  // lookup clears it.
  EXPECT_EQ(ref->QueryInterface(Fondix::Guid{"{11111111-2222-3333-4444-555555555555}"}, &out),
            Fondix::kQINoInterface);
  EXPECT_EQ(out, nullptr);
}

TEST(StdInterface, SameInterfaceComparesObjectsNotPointers) {
  int deaths = 0;
  auto a = Fondix::StdRef<Node>::Adopt(new Node(&deaths));
  auto b = Fondix::StdRef<Node>::Adopt(new Node(&deaths));
  Fondix::IStdInterface* asBase = static_cast<IStdDataInterface*>(a.get());
  EXPECT_TRUE(a->SameInterface(asBase));
  EXPECT_TRUE(a->SameInterface(a->CastToTopInterface()));
  EXPECT_FALSE(a->SameInterface(b.get()));
  EXPECT_FALSE(a->SameInterface(nullptr));
}

TEST(StdDataInterface, ModifiedMarkTravelsUpTheOwnerChain) {
  int deaths = 0;
  auto project = Fondix::StdRef<Node>::Adopt(new Node(&deaths));
  auto image = Fondix::StdRef<Node>::Adopt(new Node(&deaths));
  auto vector = Fondix::StdRef<Node>::Adopt(new Node(&deaths));
  image->SetOwner(project.get());
  vector->SetOwner(image.get());
  vector->SetModified(1);
  // CheckModified answers 0 for a marked object and 1 for an unmarked one.
  EXPECT_EQ(image->CheckModified(), 0);
  EXPECT_EQ(project->CheckModified(), 0);
  project->SetModified(0);
  // Clearing the child must not mark the project again.
  vector->SetModified(0);
  EXPECT_EQ(project->CheckModified(), 1);
  vector->SetOwner(nullptr);
  vector->SetModified(1);
  EXPECT_EQ(image->CheckModified(), 0) << "still set from before";
  image->SetModified(0);
  vector->SetModified(1);
  EXPECT_EQ(image->CheckModified(), 1) << "a detached child must not mark its old owner";
}

TEST(StdDataInterface, DyingChildTellsItsOwner) {
  int deaths = 0;
  auto owner = Fondix::StdRef<Node>::Adopt(new Node(&deaths));
  auto* child = new Node(&deaths);
  child->SetOwner(owner.get());
  // Taken before the release, as child dangles afterwards.
  IStdDataInterface* childId = child;
  child->Release();
  ASSERT_EQ(owner->released.size(), 1u);
  EXPECT_EQ(owner->released[0], childId);
}

struct Rec {
  uint32_t size;
  uint8_t bytes[12];
};

TEST(DSStruct, InitZeroesAfterSizeAndKeepsSize) {
  Rec r;
  std::memset(&r, 0xAB, sizeof r);
  // The size goes in first because the helper reads it to know how far to zero.
  r.size = sizeof r;
  Fondix::DSStructInit(&r);
  EXPECT_EQ(r.size, sizeof r);
  for (uint8_t b : r.bytes) EXPECT_EQ(b, 0);
}

TEST(DSStruct, CopyNeverPassesEitherSize) {
  struct Case {
    uint32_t dstSize, srcSize;
    int copied;  // bytes of content copied
  };
  // The smaller size counts, less the four bytes of the size field: 8 and 16 give 8 - 4 = 4 bytes
  // copied, 4 and 16 give none.
  for (Case c : {Case{16, 16, 12}, Case{8, 16, 4}, Case{16, 8, 4}, Case{4, 16, 0}, Case{16, 4, 0}}) {
    Rec dst, src;
    std::memset(&dst, 0x11, sizeof dst);
    std::memset(&src, 0x22, sizeof src);
    dst.size = c.dstSize;
    src.size = c.srcSize;
    Fondix::DSStructCopy(&dst, &src);
    EXPECT_EQ(dst.size, c.dstSize);
    for (int i = 0; i < 12; ++i)
      EXPECT_EQ(dst.bytes[i], i < c.copied ? 0x22 : 0x11)
          << "dst " << c.dstSize << " src " << c.srcSize << " byte " << i;
  }
}

TEST(Guid, ParsesAndCompares) {
  constexpr Fondix::Guid a{"{5C973B82-00A3-46D2-8772-8878017F789E}"};
  static_assert(a.d1 == 0x5C973B82 && a.d2 == 0x00A3 && a.d3 == 0x46D2);
  static_assert(a.d4[0] == 0x87 && a.d4[7] == 0x9E);
  // Braces are optional and the case of the digits does not matter.
  constexpr Fondix::Guid b{"5c973b82-00a3-46d2-8772-8878017f789e"};
  static_assert(a == b);
  static_assert(!(a == Fondix::IID_IStdInterface));
}

}  // namespace
