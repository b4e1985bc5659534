/*
 * Checks the life of the global undo root, stack and two image handler slots, from CreateUndoRoot
 * to ReleaseUndoRoots, with and without functions that make the handlers.
 */
#include "velumo/shell/undo_root.h"

#include "platform/fondix/std_ref.h"
#include "shell_fixture.h"

namespace velumo {
namespace {

class CountingHandler : public Rewinda::IUndoable, public Fondix::IStdDataInterfaceImp {
 public:
  int Undo(std::int32_t, std::int32_t, std::uint32_t*) override { return 0; }
  int Redo(std::int32_t, std::int32_t, std::uint32_t*) override { return 0; }
};

TEST(UndoRoot, StartsEmptyHandlersFindTheStackAndReleaseClearsTheGlobals) {
  CreateUndoRoot({[] { return static_cast<Rewinda::IUndoable*>(new CountingHandler()); },
                  [] { return static_cast<Rewinda::IUndoable*>(new CountingHandler()); }});
  ASSERT_NE(AppUndoRoot, nullptr);
  ASSERT_NE(AppUndoStack, nullptr);
  EXPECT_EQ(AppUndoStack->CanUndo(1), 0);
  EXPECT_EQ(AppUndoStack->IsPrimaryUndoOpen(), 0);
  auto stack = Fondix::StdRef<Rewinda::IUndoStack>::Adopt(SrcImgUndoHandler->GetUndoStack());
  EXPECT_EQ(stack.get(), AppUndoStack);
  // Compared as the interface pointer, since a base subobject may have another address than the
  // whole object.
  EXPECT_EQ(RctfdImgUndoHandler->GetOwner(), static_cast<Fondix::IStdDataInterface*>(AppUndoRoot));
  // The adopted reference is given back before the roots are released, so the test holds none on
  // the stack by then.
  stack.reset();
  ReleaseUndoRoots();
  EXPECT_EQ(AppUndoRoot, nullptr);
  EXPECT_EQ(AppUndoStack, nullptr);
  EXPECT_EQ(SrcImgUndoHandler, nullptr);
  EXPECT_EQ(RctfdImgUndoHandler, nullptr);
}

TEST(UndoRoot, WithoutMakersTheSlotsStayEmpty) {
  CreateUndoRoot();
  EXPECT_EQ(SrcImgUndoHandler, nullptr);
  EXPECT_NE(AppUndoStack, nullptr);
  // The globals outlive a test, so this one clears them too.
  ReleaseUndoRoots();
}

}  // namespace
}  // namespace velumo
