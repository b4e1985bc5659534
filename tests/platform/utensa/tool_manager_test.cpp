/*
 * Drives the tool manager with a recording host and logging tools and compares the exact order of
 * calls. The fixture connects owner, registry and four tools. Each test then activates tools,
 * feeds requests and reads the shared log. Covered are the switch between active, suspended and
 * temporary tools, the erasing and redrawing of shapes, friends around a tool, and calls that come
 * back into the manager while it is busy. In the log, draw stage 4 draws and stage 3 erases. Most
 * tests clear the log after their set-up, so the expected lists hold only the calls under test.
 */
#include "platform/utensa/tool_manager.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "platform/utensa/recording_host.h"

namespace {

using namespace utensa_test;
using Fondix::StdRef;
using Utensa::ITool;

class ToolManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry = Make<Utensa::IToolRegistryImp>(0);
    manager = Make<Utensa::IToolManagerImp>(0);
    owner = Make<RecordingOwner>(log);
    a = Make<LoggingTool>(log, u"a");
    b = Make<LoggingTool>(log, u"b");
    pan = Make<LoggingTool>(log, u"pan");
    zoom = Make<LoggingTool>(log, u"zoom");
    for (auto* tool : {a.get(), b.get(), pan.get(), zoom.get()})
      ASSERT_EQ(registry->RegisterTool(tool, -1), 0);
    manager->SetOwner(owner.get());
    manager->SetToolRegistry(registry.get());
  }
  void TearDown() override {
    // The registry goes first: this ends the tools that still run, and the host is told about it
    // while it is still attached.
    manager->SetToolRegistry(nullptr);
    manager->SetOwner(nullptr);
  }
  int Feed(std::uint32_t kind, double x) {
    // The request lives only as long as this call. One that has to wait reaches its tool after
    // Feed has returned, so the manager cannot work from this pointer then.
    auto request = Mouse(kind, x);
    return manager->ProcessInputEvent(&request);
  }
  std::string Active() {
    ITool* tool = nullptr;
    manager->GetActiveTool(&tool);
    // GetActiveTool hands out a reference the caller owns. Adopting it gives it back on return;
    // without that the counts checked further down would be too high.
    StdRef<ITool> hold = StdRef<ITool>::Adopt(tool);
    return tool ? Narrow(tool->GetName()) : "-";
  }
  std::string Suspended() {
    ITool* tool = nullptr;
    manager->GetSuspendedTool(&tool);
    StdRef<ITool> hold = StdRef<ITool>::Adopt(tool);
    return tool ? Narrow(tool->GetName()) : "-";
  }
  ITool* ByName(const std::string& name) {
    for (auto* tool : {a.get(), b.get(), pan.get(), zoom.get()})
      if (Narrow(tool->GetName()) == name) return tool;
    // A name that is not in the fixture gives null, which Activate refuses with 10.
    return nullptr;
  }

  // Declared first so that it is destroyed last, because the host and the tools below keep a
  // reference to it.
  Log log;
  StdRef<Utensa::IToolRegistryImp> registry;
  StdRef<Utensa::IToolManagerImp> manager;
  StdRef<RecordingOwner> owner;
  StdRef<LoggingTool> a, b, pan, zoom;
};

// One step: activate a tool by name ("-" deactivates), then the expected
// active and suspended tools and the calls the tools got.
struct SwitchStep {
  const char* tool;
  // Passed on as the second argument of Activate. It has no effect on a "-" step.
  std::uint32_t temporary;
  const char* active;
  const char* suspended;
  std::vector<std::string> calls;
};

TEST_F(ToolManagerTest, SuspendAndResumeTable) {
  // Each inner list is one story that starts with no tool active, and its steps build on each
  // other. When a normal activation ends both tools, the suspended one goes first: a, then zoom.
  const std::vector<std::vector<SwitchStep>> cases = {
      // Temporary over a tool, then back.
      {{"a", 0, "a", "-", {"activate a"}},
       {"pan", 1, "pan", "a", {"suspend a", "activate pan"}},
       {"-", 0, "a", "-", {"deactivate pan", "resume a"}},
       {"-", 0, "-", "-", {"deactivate a"}}},
      // Temporary over temporary replaces it; the tool underneath stays.
      {{"b", 0, "b", "-", {"activate b"}},
       {"pan", 1, "pan", "b", {"suspend b", "activate pan"}},
       {"zoom", 1, "zoom", "b", {"deactivate pan", "activate zoom"}},
       {"-", 0, "b", "-", {"deactivate zoom", "resume b"}}},
      // A normal activation under a temporary ends both.
      {{"a", 0, "a", "-", {"activate a"}},
       {"zoom", 1, "zoom", "a", {"suspend a", "activate zoom"}},
       {"b", 0, "b", "-", {"deactivate a", "deactivate zoom", "activate b"}}},
      // A temporary tool with nothing to suspend simply starts.
      {{"pan", 1, "pan", "-", {"activate pan"}}, {"-", 0, "-", "-", {"deactivate pan"}}},
      // Asking temporarily for the suspended tool brings it back.
      {{"a", 0, "a", "-", {"activate a"}},
       {"pan", 1, "pan", "a", {"suspend a", "activate pan"}},
       {"a", 1, "a", "-", {"deactivate pan", "resume a"}}},
      // The active tool asked for again restarts.
      {{"a", 0, "a", "-", {"activate a"}}, {"a", 0, "a", "-", {"deactivate a", "activate a"}}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    for (std::size_t s = 0; s < cases[c].size(); ++s) {
      const auto& step = cases[c][s];
      log.clear();
      const std::string name = step.tool;
      const int answer =
          name == "-" ? manager->DeactivateTool() : manager->Activate(ByName(name), step.temporary);
      EXPECT_EQ(answer, 0) << c << "/" << s;
      EXPECT_EQ(Active(), step.active) << c << "/" << s;
      EXPECT_EQ(Suspended(), step.suspended) << c << "/" << s;
      Log calls;
      // Calls to the host's reset are left out here, to keep the table to what the tools see.
      // Other tests compare them in full.
      for (const auto& line : log)
        if (line.rfind("reset", 0) != 0) calls.push_back(line);
      EXPECT_EQ(calls, step.calls) << c << "/" << s;
    }
    // Ends whatever tools a case left running, such as b after the third one, so that the next
    // case starts empty.
    manager->SetToolRegistry(nullptr);
    manager->SetToolRegistry(registry.get());
  }
  // With no tool active there is nothing to end, and the answer is 1.
  EXPECT_EQ(manager->DeactivateTool(), 1);
}

TEST_F(ToolManagerTest, NameAndQueryTable) {
  manager->Activate(a.get(), 0);
  Feed(Utensa::kRequestPress, 1.0);  // a holds one point: busy
  manager->Activate(pan.get(), 1);

  struct Row {
    const char* what;
    int answer;
    int expected;
  };
  // All answers are taken while this array is built, so they describe one moment: pan active
  // without a point, and a suspended with one. In the yes-or-no queries 0 is yes, 1 is no, and 10
  // reports a null argument. HasNoActiveTool also gives 0 here although pan is active, so its name
  // must not be read as the opposite of HasActiveTool.
  const Row rows[] = {
      {"HasActiveTool", manager->HasActiveTool(), 0},
      {"HasNoActiveTool", manager->HasNoActiveTool(), 0},
      {"HasSuspendedTool", manager->HasSuspendedTool(), 0},
      {"HasTemporaryTool", manager->HasTemporaryTool(), 0},
      {"IsToolActive pan", manager->IsToolActive(pan.get()), 0},
      {"IsActiveTool a", manager->IsActiveTool(a.get()), 1},
      {"IsToolActiveByName pan", manager->IsToolActiveByName(u"pan"), 0},
      {"IsActiveToolByName a", manager->IsActiveToolByName(u"a"), 1},
      {"IsToolSuspended a", manager->IsToolSuspended(a.get()), 0},
      {"IsSuspendedTool pan", manager->IsSuspendedTool(pan.get()), 1},
      {"IsToolIdle a (busy)", manager->IsToolIdle(a.get()), 1},
      {"IsToolIdle pan", manager->IsToolIdle(pan.get()), 0},
      {"QueryToolState a (suspended)", manager->QueryToolState(a.get()), 0},
      {"QueryToolState pan (idle)", manager->QueryToolState(pan.get()), 1},
      {"QueryToolState b (inactive)", manager->QueryToolState(b.get()), 1},
      {"IsToolActive null", manager->IsToolActive(nullptr), 10},
      {"IsToolActiveByName null", manager->IsToolActiveByName(nullptr), 10},
  };
  for (const auto& row : rows) EXPECT_EQ(row.answer, row.expected) << row.what;

  Feed(Utensa::kRequestPress, 2.0);  // pan busy now
  // The same query gave 1 before the press. One taken point changes it to 0.
  EXPECT_EQ(manager->QueryToolState(pan.get()), 0);
  // The first call ends pan and brings a back, the second ends a.
  manager->DeactivateTool();
  manager->DeactivateTool();
  EXPECT_EQ(manager->HasActiveTool(), 1);
  EXPECT_EQ(manager->HasSuspendedTool(), 1);
  // Starts as a real pointer, so null afterwards shows that the manager wrote it. Having no active
  // tool is not an error for this call, which still answers 0.
  ITool* none = a.get();
  EXPECT_EQ(manager->GetActiveTool(&none), 0);
  EXPECT_EQ(none, nullptr);
}

TEST_F(ToolManagerTest, SuspendedToolKeepsItsPoints) {
  manager->Activate(a.get(), 0);
  Feed(Utensa::kRequestPress, 1.0);
  manager->Activate(pan.get(), 1);
  manager->DeactivateTool();
  std::uint32_t step = 9;
  a->GetStep(&step);
  // The step is the number of points taken, and it is unchanged by the suspend and resume.
  EXPECT_EQ(step, 1u);
  Utensa::ToolPoint last{};
  EXPECT_EQ(a->GetInputPoint(0, &last), 0);
  EXPECT_EQ(last.DrawingX, 1.0);
  // One point was taken, so index 1 is already past the oldest.
  EXPECT_EQ(a->GetInputPoint(1, &last), 1);
  // Points count back from the newest.
  manager->Activate(b.get(), 0);
  // Needs three points, so two presses leave it unfinished with both points still held. It was
  // never registered, yet it can be activated.
  auto three = Make<LoggingTool>(log, u"three", 3);
  manager->Activate(three.get(), 0);
  Feed(Utensa::kRequestPress, 1.0);
  Feed(Utensa::kRequestPress, 2.0);
  Feed(Utensa::kRequestMove, 5.0);
  ASSERT_EQ(three->GetInputPoint(0, &last), 0);
  EXPECT_EQ(last.DrawingX, 2.0);
  ASSERT_EQ(three->GetInputPoint(1, &last), 0);
  EXPECT_EQ(last.DrawingX, 1.0);
  // The move to 5 changes the current point but is not among the taken ones. There is only one
  // current point, so index 1 fails.
  ASSERT_EQ(three->GetCurrentPoint(0, &last), 0);
  EXPECT_EQ(last.DrawingX, 5.0);
  EXPECT_EQ(three->GetCurrentPoint(1, &last), 1);
}

TEST_F(ToolManagerTest, FriendsRunBeforeAndAfterAndMoveThePoint) {
  auto snap = Make<LoggingFriend>(log, "snap", 10.0);
  auto grips = Make<LoggingFriend>(log, "grips");
  ASSERT_EQ(manager->AttachFriendTool(a.get(), snap.get(), 0), 0);
  ASSERT_EQ(manager->AttachFriendTool(a.get(), grips.get(), 0), 0);
  // The same friend cannot be attached twice to one tool.
  EXPECT_EQ(manager->AttachFriendTool(a.get(), grips.get(), 0), 2);
  manager->Activate(a.get(), 0);
  log.clear();
  Feed(Utensa::kRequestMove, 1.0);
  // Friends run in the order they were attached, both before and after the tool. snap logs 1 and
  // then adds 10, so grips and the tool both see 11.
  const Log expected = {"snap before 1.000000", "grips before 11.000000", "tool a 1 11.000000",
                        "snap after", "grips after"};
  EXPECT_EQ(log, expected);

  // The reported point is the moved one.
  Utensa::ToolPoint current{};
  a->GetCurrentPoint(0, &current);
  EXPECT_EQ(current.DrawingX, 11.0);

  // Friends belong to their tool: b runs alone.
  manager->Activate(b.get(), 0);
  // Leaving a resets the snap of its friends. How often that happens is left open.
  EXPECT_GE(snap->resets, 1);
  log.clear();
  Feed(Utensa::kRequestMove, 1.0);
  EXPECT_EQ(log, Log{"tool b 1 1.000000"});

  EXPECT_EQ(manager->DetachFriendTool(a.get(), snap.get()), 0);
  // Detaching a friend that is no longer attached answers 1.
  EXPECT_EQ(manager->DetachFriendTool(a.get(), snap.get()), 1);
}

// Fixed shapes stay while the changing one is replaced, and go and come
// back with it.
TEST_F(ToolManagerTest, FixedShapesStayBesideTheChangingOne) {
  manager->Activate(a.get(), 0);
  auto shape = [](double x) {
    Utensa::ToolDrawRequest line(Utensa::kDrawLine);
    Utensa::ToolPoint p{};
    p.DrawingX = x;
    line.SetPointAt(12, p);
    return line;
  };
  Utensa::ToolDrawRequest fixed1 = shape(1), fixed2 = shape(2), live1 = shape(7), live2 = shape(8);
  log.clear();
  EXPECT_EQ(a->DrawFixed(fixed1), 0);
  EXPECT_EQ(a->Draw(live1), 0);
  EXPECT_EQ(a->DrawFixed(fixed2), 0);
  EXPECT_EQ(a->Draw(live2), 0);
  // Only the changing shape is erased when it is replaced: 7 goes just before 8 comes, while 1 and
  // 2 stay untouched.
  EXPECT_EQ(log, (Log{"draw 4 a 1.000000", "draw 4 a 7.000000", "draw 4 a 2.000000",
                      "draw 3 a 7.000000", "draw 4 a 8.000000"}));
  Utensa::ToolDrawRequest shown;
  ASSERT_EQ(manager->GetShownFeedback(&shown), 0);
  // Asks for the changing shape only. Fixed shapes are not returned here.
  EXPECT_EQ(shown.PointAt(12).DrawingX, 8.0);

  log.clear();
  manager->Activate(pan.get(), 1);
  manager->DeactivateTool();
  // The shapes are erased before the tool is suspended and drawn again after it resumes, while it
  // is active. Both times the fixed ones come first, in the order they were added, and the
  // changing one last. The host's reset comes when pan ends, not when a is suspended.
  EXPECT_EQ(log, (Log{"draw 3 a 1.000000", "draw 3 a 2.000000", "draw 3 a 8.000000", "suspend a",
                      "activate pan", "reset 0", "deactivate pan", "resume a", "draw 4 a 1.000000",
                      "draw 4 a 2.000000", "draw 4 a 8.000000"}));
  log.clear();
  EXPECT_EQ(manager->RedrawFeedback(), 0);
  EXPECT_EQ(log, (Log{"draw 4 a 1.000000", "draw 4 a 2.000000", "draw 4 a 8.000000"}));
  log.clear();
  EXPECT_EQ(a->EraseFeedback(), 0);
  EXPECT_EQ(log, (Log{"draw 3 a 1.000000", "draw 3 a 2.000000", "draw 3 a 8.000000"}));
  // After the erase the fixed shapes are forgotten as well, so there is nothing to redraw.
  EXPECT_EQ(manager->RedrawFeedback(), 1);
  // Fixed shapes alone are redrawn too.
  EXPECT_EQ(a->DrawFixed(fixed1), 0);
  log.clear();
  EXPECT_EQ(manager->RedrawFeedback(), 0);
  EXPECT_EQ(log, Log{"draw 4 a 1.000000"});
  EXPECT_EQ(manager->GetShownFeedback(&shown), 1) << "no changing shape";

  // Only the active tool draws.
  EXPECT_EQ(b->DrawFixed(fixed1), 2);
}

TEST_F(ToolManagerTest, FeedbackComesInEraseDrawPairs) {
  manager->Activate(a.get(), 0);
  // Gives the line its first end. Without it the moves below would draw nothing.
  Feed(Utensa::kRequestPress, 1.0);
  log.clear();
  Feed(Utensa::kRequestMove, 2.0);
  Feed(Utensa::kRequestMove, 3.0);
  const Log moves = {"tool a 1 2.000000", "draw 4 a 2.000000", "tool a 1 3.000000",
                     "draw 3 a 2.000000", "draw 4 a 3.000000"};
  EXPECT_EQ(log, moves);
  // The erase re-sends the earlier request unchanged apart from its stage.
  ASSERT_EQ(owner->draws.size(), 3u);
  // The draws were 2, then 2 erased, then 3, so index 1 is the erase.
  EXPECT_EQ(owner->draws[1].Stage(), Utensa::kStageErase);
  EXPECT_EQ(owner->draws[1].Kind(), Utensa::kDrawLine);
  EXPECT_EQ(owner->draws[1].Read<std::uint32_t>(204), Utensa::kDrawFlagPaint);

  // Suspend erases, resume draws the same shape again.
  log.clear();
  manager->Activate(pan.get(), 1);
  manager->DeactivateTool();
  const Log suspendResume = {"draw 3 a 3.000000", "suspend a", "activate pan",     "reset 0",
                             "deactivate pan",    "resume a",  "draw 4 a 3.000000"};
  EXPECT_EQ(log, suspendResume);

  // The host cleared its overlay: redraw, or read the shape itself.
  log.clear();
  EXPECT_EQ(manager->RedrawFeedback(), 0);
  EXPECT_EQ(log, Log{"draw 4 a 3.000000"});
  Utensa::ToolDrawRequest shown;
  ASSERT_EQ(manager->GetShownFeedback(&shown), 0);
  // The shape is handed out as a draw request, so the host can use it as it is.
  EXPECT_EQ(shown.Stage(), Utensa::kStageDraw);
  EXPECT_EQ(shown.PointAt(12).DrawingX, 3.0);

  // Reset erases and asks the host to clear its read-out; nothing is left to redraw.
  log.clear();
  // Also clears the points of a, which is why a new press is needed below before a move draws
  // again.
  EXPECT_EQ(manager->ResetActiveTool(), 0);
  EXPECT_EQ(log, (Log{"draw 3 a 3.000000", "reset 0"}));
  EXPECT_EQ(manager->RedrawFeedback(), 1);
  EXPECT_EQ(manager->GetShownFeedback(&shown), 1);

  // Ending a tool erases its shape.
  Feed(Utensa::kRequestPress, 1.0);
  Feed(Utensa::kRequestMove, 5.0);
  log.clear();
  manager->Activate(b.get(), 0);
  // The shape is erased first, then the host is reset, and only then does a end and b start.
  EXPECT_EQ(log, (Log{"draw 3 a 5.000000", "reset 0", "deactivate a", "activate b"}));
}

TEST_F(ToolManagerTest, FinishedToolErasesAndReportsItsPoints) {
  // The request is valid during the call only.
  std::uint32_t causeKind = 99;
  owner->onNotify = [&](ITool*, const Utensa::ToolNotification& n) {
    // Read inside the handler, because the stored notification must not be followed to its request
    // later.
    if (n.MouseRequest()) causeKind = n.MouseRequest()->Kind;
    return 0;
  };
  manager->Activate(a.get(), 0);
  Feed(Utensa::kRequestPress, 1.0);
  Feed(Utensa::kRequestMove, 4.0);
  log.clear();
  // The second press reaches the two points that a needs.
  Feed(Utensa::kRequestPress, 4.0);
  // The erase repeats the shape drawn by the move, and the press itself draws nothing. The erase
  // comes before the notification, so the host never handles a finish with the old shape still on
  // screen.
  EXPECT_EQ(log, (Log{"tool a 0 4.000000", "draw 3 a 4.000000", "notify 3 a"}));
  const auto& done = owner->notifications.back();
  EXPECT_EQ(done.PointAt(12).DrawingX, 1.0);
  EXPECT_EQ(done.PointAt(108).DrawingX, 4.0);
  // Ends right after the second point: 108 + 96.
  EXPECT_EQ(done.Size(), 204u);
  EXPECT_EQ(causeKind, Utensa::kRequestPress);
}

TEST_F(ToolManagerTest, ToolEndingItselfIsNotTouchedAgain) {
  auto snap = Make<LoggingFriend>(log, "snap");
  manager->AttachFriendTool(a.get(), snap.get(), 0);
  // The host's code-6 handler: deactivate, then back to b.
  owner->onNotify = [this](ITool*, const Utensa::ToolNotification& n) {
    if (n.Code() != Utensa::kNotifyDone) return 0;
    manager->DeactivateTool();
    // Starts b only if nothing is active after the first call. Otherwise 10 goes back through
    // Notify and fails the check in the tool's hook.
    return manager->HasActiveTool() == 1 ? manager->Activate(b.get(), 0) : 10;
  };
  a->onInput = [this](Utensa::ToolRequestHeader* r) {
    if (r->Kind == Utensa::kRequestRelease) {
      Utensa::ToolNotification done(Utensa::kNotifyDone, r);
      // The host's handler runs inside this call, so b is already active when it returns, while a
      // is still in the middle of its own input.
      EXPECT_EQ(a->Notify(done), 0);
      // Too late: a is no longer active.
      Utensa::ToolDrawRequest late(Utensa::kDrawLine);
      EXPECT_EQ(a->Draw(late), Utensa::kWrongState);
      EXPECT_EQ(a->Notify(Utensa::kNotifyStep, r), Utensa::kWrongState);
    }
  };
  manager->Activate(a.get(), 0);
  log.clear();
  Feed(Utensa::kRequestRelease, 1.0);
  // There is no "snap after": the tool this friend belongs to has ended, so its second call is
  // dropped.
  const Log expected = {"snap before 1.000000", "tool a 2 1.000000", "notify 6 a", "reset 0",
                        "deactivate a",         "activate b"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(Active(), "b");
}

// Like the test before, but no tool follows. The manager has to notice that the active tool is
// gone, not just that it changed.
TEST_F(ToolManagerTest, ToolEndedWithoutSuccessorGetsNoFriendsAfter) {
  auto snap = Make<LoggingFriend>(log, "snap");
  manager->AttachFriendTool(a.get(), snap.get(), 0);
  owner->onNotify = [this](ITool*, const Utensa::ToolNotification& n) {
    return n.Code() == Utensa::kNotifyDone ? manager->DeactivateTool() : 0;
  };
  a->onInput = [this](Utensa::ToolRequestHeader* r) { a->Notify(Utensa::kNotifyDone, r); };
  manager->Activate(a.get(), 0);
  log.clear();
  Feed(Utensa::kRequestMove, 1.0);
  EXPECT_EQ(log, (Log{"snap before 1.000000", "tool a 1 1.000000", "notify 6 a", "reset 0",
                      "deactivate a"}));
  EXPECT_EQ(manager->HasActiveTool(), 1);
}

TEST_F(ToolManagerTest, RequestsFedFromACallbackAreQueuedInOrder) {
  // A long press re-fed by the host as two requests while the first runs.
  owner->onNotify = [this](ITool*, const Utensa::ToolNotification& n) {
    // Feeds only on the first notification, so the handler cannot start a second round.
    if (n.Code() == Utensa::kNotifyStep && owner->notifications.size() == 1) {
      // Answers 0 at once, although the move has not reached the tool yet.
      EXPECT_EQ(Feed(Utensa::kRequestMove, 7.0), 0);
      auto key = Utensa::MakeKeyToolRequest(0x01000000, false, false, false);
      EXPECT_EQ(manager->ProcessInputEvent(&key), 0);
      log.push_back("callback returns");
    }
    return 0;
  };
  manager->Activate(a.get(), 0);
  log.clear();
  Feed(Utensa::kRequestPress, 1.0);
  // The callback returns before either request is handled. The move then draws a line, because by
  // that time the press has added its point.
  const Log expected = {"tool a 0 1.000000", "notify 2 a",        "callback returns",
                        "tool a 1 7.000000", "draw 4 a 7.000000", "tool a key"};
  EXPECT_EQ(log, expected);
}

TEST_F(ToolManagerTest, LongPressSwitchesAndReFeedsThePressToTheNewTool) {
  auto snap = Make<LoggingFriend>(log, "snap");
  manager->AttachFriendTool(a.get(), snap.get(), 0);
  // The host's progress handler: a press held on a selected entity turns
  // into a drag that starts with the same press.
  owner->onNotify = [this](ITool* tool, const Utensa::ToolNotification& n) {
    // Tool b reports a step for the same press too. The check on a keeps that report from
    // switching and feeding again.
    if (tool == a.get() && n.Code() == Utensa::kNotifyStep) {
      manager->Activate(b.get(), 0);
      // A copy, because the original belongs to the call that is still running.
      auto press = *n.MouseRequest();
      EXPECT_EQ(manager->ProcessInputEvent(&press), 0);
    }
    return 0;
  };
  manager->Activate(a.get(), 0);
  log.clear();
  Feed(Utensa::kRequestPress, 4.0);
  // The press given to b waits until a has finished with its own. b has no friends, and those of a
  // are not called again, so snap appears only once.
  const Log expected = {
      "snap before 4.000000", "tool a 0 4.000000", "notify 2 a",        "reset 0",
      "deactivate a",         "activate b",        "tool b 0 4.000000", "notify 2 b"};
  EXPECT_EQ(log, expected);
  std::uint32_t step = 0;
  b->GetStep(&step);
  EXPECT_EQ(step, 1u);
}

TEST_F(ToolManagerTest, InputFedDuringASwitchWaitsForTheNewTool) {
  bool fed = false;
  owner->onReset = [&] {
    // Lets only the first reset feed a request.
    if (!std::exchange(fed, true)) {
      EXPECT_EQ(Feed(Utensa::kRequestMove, 9.0), 0);
    }
  };
  manager->Activate(a.get(), 0);
  log.clear();
  manager->Activate(b.get(), 0);
  // The move is fed during the reset, while a has not been deactivated yet, but is held back until
  // b is active.
  EXPECT_EQ(log, (Log{"reset 0", "deactivate a", "activate b", "tool b 1 9.000000"}));
  // The hook refers to the local `fed`, which no longer exists when the fixture is torn down.
  owner->onReset = nullptr;  // the manager resets again when torn down
}

TEST_F(ToolManagerTest, ActivateFromInsideAToolSwitchesAtOnce) {
  // Unlike input, a switch is not queued: pan is active when this call returns, even though a is
  // still handling the move.
  a->onInput = [this](Utensa::ToolRequestHeader*) { manager->Activate(pan.get(), 1); };
  manager->Activate(a.get(), 0);
  log.clear();
  Feed(Utensa::kRequestMove, 1.0);
  EXPECT_EQ(log, (Log{"tool a 1 1.000000", "suspend a", "activate pan"}));
  EXPECT_EQ(Active(), "pan");
  EXPECT_EQ(Suspended(), "a");
  // The next request reaches the temporary tool.
  log.clear();
  Feed(Utensa::kRequestMove, 2.0);
  EXPECT_EQ(log, Log{"tool pan 1 2.000000"});
}

TEST_F(ToolManagerTest, FriendSwitchingToolsConsumesTheRequest) {
  auto grips = Make<LoggingFriend>(log, "grips");
  grips->onBefore = [this] { manager->Activate(b.get(), 0); };
  manager->AttachFriendTool(a.get(), grips.get(), 0);
  manager->Activate(a.get(), 0);
  log.clear();
  // The press counts as handled although no tool got it. Passing it on to b would act on a click
  // that was meant for the friend's tool.
  EXPECT_EQ(Feed(Utensa::kRequestPress, 1.0), 0);
  EXPECT_EQ(log, (Log{"grips before 1.000000", "reset 0", "deactivate a", "activate b"}));
}

TEST_F(ToolManagerTest, EndlessReFeedStops) {
  int fed = 0;
  a->onInput = [&](Utensa::ToolRequestHeader*) {
    ++fed;
    // Each handled move feeds the next one. Such requests wait in a queue instead of nesting, so
    // the stack would not end the loop and the manager has to stop it.
    Feed(Utensa::kRequestMove, 1.0);
  };
  manager->Activate(a.get(), 0);
  EXPECT_EQ(Feed(Utensa::kRequestMove, 1.0), 0);
  EXPECT_GT(fed, 1);
  // A loose upper limit: the test asks for an end, not for an exact number.
  EXPECT_LE(fed, 1100);
}

TEST_F(ToolManagerTest, WaitingRequestsAreBounded) {
  std::vector<int> answers;
  bool fed = false;
  a->onInput = [&](Utensa::ToolRequestHeader*) {
    // Only the first request fills the queue. The ones that waited are just logged.
    if (std::exchange(fed, true)) return;
    for (int i = 0; i < 40; ++i) answers.push_back(Feed(Utensa::kRequestMove, i));
    // A notice longer than a mouse request cannot wait.
    std::array<std::uint8_t, 120> notice{};
    Utensa::ToolRequestHdr_Init(*reinterpret_cast<Utensa::ToolRequestHeader*>(notice.data()), 120,
                                5);
    answers.push_back(
        manager->ProcessInputEvent(reinterpret_cast<Utensa::ToolRequestHeader*>(notice.data())));
  };
  manager->Activate(a.get(), 0);
  log.clear();
  Feed(Utensa::kRequestMove, -1.0);
  ASSERT_EQ(answers.size(), 41u);
  // The first 32 wait and are answered 0. The other 8 are refused with 2 and never reach the tool.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(answers[i], i < 32 ? 0 : 2) << i;
  EXPECT_EQ(answers[40], 2);
  EXPECT_EQ(log.size(), 33u);  // the first request and the 32 that waited
  // X is the loop counter and starts at 0, so the 32nd request accepted carries 31.
  EXPECT_EQ(log.back(), "tool a 1 31.000000");
}

TEST_F(ToolManagerTest, BadRequestsAndCalls) {
  manager->Activate(a.get(), 0);
  EXPECT_EQ(manager->ProcessInputEvent(static_cast<Utensa::ToolRequestHeader*>(nullptr)), 10);
  auto shortMouse = Mouse(Utensa::kRequestMove, 0);
  // A mouse request must be large enough for its whole record, since the manager and tools read
  // the point behind the header.
  shortMouse.Size = 100;
  EXPECT_EQ(manager->ProcessInputEvent(&shortMouse), 10);
  auto shortKey = Utensa::MakeKeyToolRequest(65, false, false, false);
  shortKey.Size = 20;
  EXPECT_EQ(manager->ProcessInputEvent(&shortKey), 10);
  // Other kinds need only their header and reach the tool.
  Utensa::ToolRequestHeader notice{7, 5};
  // A size of 7 does not even cover the 8-byte header. With 8 the same request is taken.
  EXPECT_EQ(manager->ProcessInputEvent(&notice), 10);
  notice.Size = 8;
  log.clear();
  EXPECT_EQ(manager->ProcessInputEvent(&notice), 0);
  // The notice brings no point, and no mouse request has been accepted so far, so the current
  // point is still zero.
  EXPECT_EQ(log, Log{"tool a 5 0.000000"});
  EXPECT_EQ(manager->Activate(nullptr, 0), 10);
  // The null argument is found before the tool's state matters: b is not active, yet the answer is
  // 10.
  EXPECT_EQ(manager->Notify(b.get(), nullptr), 10);
  Utensa::ToolNotification step(Utensa::kNotifyStep);
  EXPECT_EQ(manager->Notify(b.get(), &step), Utensa::kWrongState);
  Utensa::ToolDrawRequest tiny(Utensa::kDrawLine);
  tiny.SetSize(8);
  EXPECT_EQ(manager->Draw(a.get(), &tiny), 10);

  double tx = 0, ty = 0;
  EXPECT_EQ(a->QueryTolerance(&tx, &ty), 0);
  EXPECT_EQ(tx, owner->tolerance);
  // Only the active tool may ask for the view, as with drawing and notifying.
  EXPECT_EQ(b->QueryTolerance(&tx, &ty), Utensa::kWrongState);

  manager->DeactivateTool();
  EXPECT_EQ(Feed(Utensa::kRequestMove, 1.0), 1);  // nobody to take it
}

TEST_F(ToolManagerTest, ReleasingTheRegistryEndsTheTools) {
  manager->Activate(a.get(), 0);
  manager->Activate(pan.get(), 1);
  log.clear();
  manager->SetToolRegistry(nullptr);
  EXPECT_EQ(manager->HasActiveTool(), 1);
  EXPECT_EQ(manager->HasSuspendedTool(), 1);
  // The suspended tool ends first and the active one after it. Tool a is not resumed on the way,
  // which would start it again only to end it.
  EXPECT_EQ(log, (Log{"deactivate a", "reset 0", "deactivate pan"}));
  // Only the test's reference and the registry's remain.
  EXPECT_EQ(a->GetRefCount(), 2u);

  // Without a registry set, tear-down still ends the tools and drops the friends.
  auto snap = Make<LoggingFriend>(log, "snap");
  manager->AttachFriendTool(b.get(), snap.get(), 0);
  manager->Activate(b.get(), 0);
  log.clear();
  manager->SetToolRegistry(nullptr);
  EXPECT_EQ(log, (Log{"reset 0", "deactivate b"}));
  // The manager has dropped its reference to the friend, so only the one held by this test is
  // left.
  EXPECT_EQ(snap->GetRefCount(), 1u);
  // Held by the fixture and by the registry object, which still exists although the manager no
  // longer uses it.
  EXPECT_EQ(b->GetRefCount(), 2u);
}

}  // namespace

namespace {

TEST(ToolManagerOwnerImpTest, PlainAnswers) {
  utensa_test::Log log;
  auto owner = utensa_test::Make<utensa_test::RecordingOwner>(log);
  std::uint32_t flag = 0;
  EXPECT_EQ(owner->QueryOwnerFlag(&flag), 0);
  EXPECT_EQ(flag, 1u);
  // Any address that is not null will do. It is never followed and only shows that the call
  // overwrites it with null.
  Utensa::IToolManager* manager = reinterpret_cast<Utensa::IToolManager*>(&flag);
  EXPECT_EQ(owner->GetToolManager(&manager), 0);
  EXPECT_EQ(manager, nullptr);
  EXPECT_EQ(owner->GetToolManager(nullptr), 10);
  EXPECT_EQ(owner->CreateTools(), 21);
  void* asOwner = nullptr;
  ASSERT_EQ(owner->QueryInterface(Utensa::IID_IToolManagerOwner, &asOwner), 0);
  EXPECT_EQ(asOwner, static_cast<Utensa::IToolManagerOwner*>(owner.get()));
  // Gives back the reference that QueryInterface added. The one held by `owner` is released by its
  // own destructor.
  owner->Release();
}

}  // namespace
