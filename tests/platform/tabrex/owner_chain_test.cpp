// Lists take part in the owner chain like any data object.
#include <gtest/gtest.h>

#include <vector>

#include "platform/fondix/std_interface.h"
#include "platform/tabrex/tabrex.h"

namespace {

class Owner : public Fondix::IStdDataInterfaceImp {
 public:
  std::vector<Fondix::IStdDataInterface*> released;
  void ReleasingChild(Fondix::IStdDataInterface* child) override { released.push_back(child); }
};

// A list of child lists, each freed by the clear procedure, as a tree of
// items is kept: freeing the top frees the whole tree.
void FreeChildList(void* data, Tabrex::TPtrListNodeType_Dummy*, void*) {
  auto* child = static_cast<Tabrex::IPtrList*>(data);
  child->SetOwner(nullptr);
  Fondix::StdClassFree(child);
}

TEST(ListOwnerChain, ModifiedMarkTravelsUpAndReleaseTellsTheOwner) {
  Owner* owner = new Owner;
  Tabrex::IPtrList* top = Tabrex::NewPtrList();
  top->SetOwner(owner);
  top->SetClearProc(FreeChildList, nullptr);
  Tabrex::IPtrList* child = Tabrex::NewPtrList();
  child->SetOwner(top);
  top->Append(child);

  EXPECT_EQ(owner->CheckModified(), 1);
  child->SetModified(1);
  EXPECT_EQ(top->CheckModified(), 0);
  EXPECT_EQ(owner->CheckModified(), 0);

  Fondix::IStdDataInterface* topData = top;  // the conversion reads the live object
  top->Release();
  ASSERT_EQ(owner->released.size(), 1u);
  EXPECT_EQ(owner->released[0], topData);
  owner->Release();
}

}  // namespace
