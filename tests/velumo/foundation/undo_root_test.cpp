/*
 * Checks the life of the application's undo root and the question asked before an operation that
 * cannot be undone. CreateUndoRoot fills the global root and stack and, where it is given makers,
 * the two image handler slots; ReleaseUndoRoots clears them. The globals are shared by the whole
 * test program, so each test that creates the root also releases it.
 */
#include "velumo/foundation/undo_root.h"

#include <QString>
#include <filesystem>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "shell_fixture.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"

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
  // Adopt takes over the reference that GetUndoStack hands out. It is dropped by reset before
  // ReleaseUndoRoots, so the test holds nothing of the stack when the roots go.
  auto stack = Fondix::StdRef<Rewinda::IUndoStack>::Adopt(SrcImgUndoHandler->GetUndoStack());
  EXPECT_EQ(stack.get(), AppUndoStack);
  EXPECT_EQ(RctfdImgUndoHandler->GetOwner(), static_cast<Fondix::IStdDataInterface*>(AppUndoRoot));
  stack.reset();
  ReleaseUndoRoots();
  EXPECT_EQ(AppUndoRoot, nullptr);
  EXPECT_EQ(AppUndoStack, nullptr);
  EXPECT_EQ(SrcImgUndoHandler, nullptr);
  EXPECT_EQ(RctfdImgUndoHandler, nullptr);
}

// Without makers there is still a stack, only no handlers.
TEST(UndoRoot, WithoutMakersTheSlotsStayEmpty) {
  CreateUndoRoot();
  EXPECT_EQ(SrcImgUndoHandler, nullptr);
  EXPECT_NE(AppUndoStack, nullptr);
  ReleaseUndoRoots();
}

struct TQuestionLanguage {
  const char* file;
  const char* sample;  // words only that language's text holds
};

// The question before an irreversible image operation is a message of the
// user's language, asked only while the document has history.
TEST(UndoRoot, IrreversibleOperationsAskInTheUserLanguage) {
  // The empty first maker leaves the source image slot unfilled; the steps below use only the
  // rectified image's handler.
  CreateUndoRoot({{}, [] { return static_cast<Rewinda::IUndoable*>(new CountingHandler()); }});
  constexpr std::int32_t kDoc = 7;
  Avvix::IMsgSet* saved = MainMsgSet;
  std::vector<QString> asked;
  TMsgAnswer answer = TMsgAnswer::kCancel;
  auto previous = TMsgBox::Install([&](const QString& text, TMsgIcon icon, TMsgButtons buttons) {
    asked.push_back(text);
    EXPECT_EQ(icon, TMsgIcon::kQuestion);
    EXPECT_EQ(buttons, TMsgButtons::kOkCancel);
    return answer;
  });
  for (const TQuestionLanguage& language :
       {TQuestionLanguage{"Velumo.ITA", "Annulla/Ripristina"}, {"Velumo.ENG", "Undo and Redo"}}) {
    SCOPED_TRACE(language.file);
    // Each language gets a message set of its own, released at the end of its round; the set found
    // at the start is put back after the loop.
    MainMsgSet = AllocMsgSet();
    ASSERT_EQ(MainMsgSet->Load(std::filesystem::path(VELUMO_STAGED_SUPPORT_DIR) / language.file),
              0);
    asked.clear();
    EXPECT_TRUE(ConfirmIrreversibleFor(AppUndoStack, kDoc)) << "no history: no question";
    EXPECT_TRUE(asked.empty());
    // A primary undo opened and closed with nothing stored in between is enough for CanUndo to
    // report history for this document, and so for the question to be asked.
    ASSERT_EQ(AppUndoStack->BeginStoringPrimaryUndo({kDoc, RctfdImgUndoHandler, 1}, 0), 0);
    AppUndoStack->EndStoringPrimaryUndo();
    ASSERT_NE(AppUndoStack->CanUndo(kDoc), 0);
    answer = TMsgAnswer::kCancel;
    EXPECT_FALSE(ConfirmIrreversibleFor(AppUndoStack, kDoc));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].contains(QString::fromUtf8(language.sample))) << asked[0].toStdString();
    EXPECT_EQ(asked[0].count('\n'), 2) << "three lines";
    EXPECT_NE(AppUndoStack->CanUndo(kDoc), 0) << "Cancel keeps the history";
    answer = TMsgAnswer::kOk;
    // OK lets the operation go on and empties both the undo and the redo history of the document,
    // where Cancel left the history in place.
    EXPECT_TRUE(ConfirmIrreversibleFor(AppUndoStack, kDoc));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(AppUndoStack->CanUndo(kDoc), 0);
    EXPECT_EQ(AppUndoStack->CanRedo(kDoc), 0);
    MainMsgSet->Release();
  }
  MainMsgSet = saved;
  // The handler captures locals of this test by reference, so the previous one must be back before
  // they go out of scope.
  TMsgBox::Install(std::move(previous));
  ReleaseUndoRoots();
}

}  // namespace
}  // namespace velumo
