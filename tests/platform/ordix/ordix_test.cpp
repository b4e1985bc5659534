// The command manager without windows: registration and lookup, the input
// grammar, the life of handlers and contexts, and the error codes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/ordix/cmd_context.h"
#include "platform/ordix/cmd_handler.h"
#include "platform/ordix/cmd_processor.h"
#include "platform/ordix/input_grammar.h"
#include "tests/platform/ordix/recording_io.h"

namespace Ordix {
namespace {

using testing::Narrow;
using testing::RecordingIO;

// What the fake handlers and contexts saw, in order.
std::vector<std::string> journal;
// Raised by FakeHandler's constructor and lowered by its destructor; TearDown expects zero, so a
// handler that outlives its contexts fails the test that made it.
int liveHandlers = 0;

// A handler that takes what its definition's options part says and logs it.
// Definition field 3 (the default) chooses what it expects: "p" points,
// "v" values, "t" text; "n" ends as soon as it starts.
class FakeHandler : public ICmdHandlerImp {
 public:
  FakeHandler(const TCmdCtxRegEntry* entry, ICmdProcessor* processor)
      : ICmdHandlerImp(entry, processor) {
    ++liveHandlers;
  }
  ~FakeHandler() override { --liveHandlers; }

  // Mode "n" returns kHandlerDone from here, so such a command is over before it can take any
  // input. The passive flag changes nothing but the journal line.
  int Start(int passive) override {
    Log("start" + std::string(passive ? " passive" : ""));
    return Mode().find('n') != std::string::npos ? kHandlerDone : kHandlerGoesOn;
  }
  // Each letter sets its own bit, so "pv" takes points and numbers alike, while an empty field 3
  // expects nothing.
  std::uint32_t Expects() const override {
    const std::string mode = Mode();
    return (mode.find('p') != std::string::npos ? kExpectPoint : 0) |
           (mode.find('v') != std::string::npos ? kExpectValue : 0) |
           (mode.find('t') != std::string::npos ? kExpectText : 0);
  }
  // Fields count from 0: name, aliases, options, mode. For LINEA this gives
  // "CHIUDI,CANCELLA,ANNULLA", and OnOption later receives a position in that list.
  std::u16string GetOptions() const override { return GetDefPart(2); }
  // The third coordinate is logged for n == 3 alone, so the journal shows whether two or three
  // numbers were typed.
  int OnPoint(const Kartex::T_POINT3D& p, int n, int image) override {
    std::string what = "point " + Num(p.x);
    what += "," + Num(p.y);
    if (n == 3) what += "," + Num(p.z);
    what += image ? " image" : " world";
    Log(what);
    return kHandlerGoesOn;
  }
  int OnValue(double v) override {
    Log("value " + Num(v));
    return kHandlerGoesOn;
  }
  // One line of text ends the command, unlike points, values and options, after which the handler
  // goes on.
  int OnText(std::u16string_view text) override {
    Log("text " + Narrow(text));
    return kHandlerDone;
  }
  int OnOption(std::size_t i) override {
    Log("option " + std::to_string(i));
    return kHandlerGoesOn;
  }
  int OnEmptyInput() override {
    Log("enter");
    return kHandlerDone;
  }
  int OnCancel(int reason) override {
    Log("cancel " + std::to_string(reason));
    return kOk;
  }
  // The "prompt" line is how a test sees that the handler was asked to prompt again after a
  // refused input.
  int DoStep() override {
    Log("prompt");
    return kOk;
  }
  int WantsPassiveStart() override { return passiveWanted ? kOk : kNo; }

  // Public so that a test can switch it on for a kept handler; while it is false IdlePoll finds
  // nothing to start.
  bool passiveWanted = false;

 private:
  std::string Mode() const { return Narrow(GetDefPart(3)); }
  // "%g" drops trailing zeros, so 10.0 is logged as "10" and 2.5 as "2.5", which keeps the
  // expected journals short.
  static std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
  }
  void Log(const std::string& what) { journal.push_back(Narrow(GetEntry()->name) + " " + what); }
};

// The factory handed to RegisterCmd. It keeps no pointer to what it makes, so whoever calls it
// must see to the handler's release.
ICmdHandler* MakeFake(const TCmdCtxRegEntry* entry, ICmdProcessor* processor) {
  return new FakeHandler(entry, processor);
}

// The label tells contexts apart in the one shared journal: the handlers' own lines carry just the
// command name, so the "terminated" lines show which window a command ran in.
class LoggingCtx : public ICmdContextImp {
 public:
  explicit LoggingCtx(std::string label) : label_(std::move(label)) {}
  int CmdHandlerTerminated(const TCmdCtxRegEntry* entry, int reason) override {
    journal.push_back(label_ + " terminated " + Narrow(entry->name) + " " + std::to_string(reason));
    return kOk;
  }

 private:
  std::string label_;
};

class RootCtx : public IRootCmdContextImp {
 public:
  int CmdHandlerTerminated(const TCmdCtxRegEntry* entry, int reason) override {
    journal.push_back("root terminated " + Narrow(entry->name) + " " + std::to_string(reason));
    return kOk;
  }
};

// Wires a processor, a recording output and a root context together for each test. A test
// registers commands on a context, types lines through Type and then compares the journal and the
// recorded errors.
class OrdixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The journal is a global that outlives the fixture, so lines of an earlier test would
    // otherwise show up in this one.
    journal.clear();
    processor = Fondix::StdRef<ICmdProcessorImp>::Adopt(new ICmdProcessorImp());
    io = Fondix::StdRef<RecordingIO>::Adopt(new RecordingIO());
    root = Fondix::StdRef<RootCtx>::Adopt(new RootCtx());
    processor->SetIOTarget(io.get());
    processor->SetRootCtx(root.get());
    root->SetCmdProcessor(processor.get());
  }
  // Takes the wiring apart from the leaves up. The window leaves the root while the processor is
  // still attached, because removing a child cancels its running command. The handler count is
  // checked last, once the contexts that may hold kept handlers have been let go.
  void TearDown() override {
    if (window) {
      root->RemoveChildCtx(window.get());
      window.reset();
    }
    root->SetCmdProcessor(nullptr);
    processor.reset();
    root.reset();
    EXPECT_EQ(liveHandlers, 0);
  }
  // The fixture has one slot for a window, and TearDown removes that one. A test that needs
  // another context makes it and detaches it itself. The returned pointer is borrowed from the
  // slot.
  LoggingCtx* MakeWindow(const std::string& label = "window") {
    window = Fondix::StdRef<LoggingCtx>::Adopt(new LoggingCtx(label));
    window->SetSuperCtx(root.get());
    return window.get();
  }
  // The answer is 0 when a command is waiting for more input after the line and 1 when none is, be
  // it because the command ended or because nothing could be started.
  int Type(const char16_t* line) { return processor->HandleUserInput(line); }

  Fondix::StdRef<ICmdProcessorImp> processor;
  Fondix::StdRef<RecordingIO> io;
  Fondix::StdRef<RootCtx> root;
  Fondix::StdRef<LoggingCtx> window;
};

// For kErrPointCoordinates the argument is the number of parts found, and for kErrBadNumber the
// position of the bad part counted from 1. The parts are counted before they are read: "x,y,z,w"
// reports 4 coordinates, not a bad first number. A lone "nan" is a word, but "nan,1" has a comma
// and is read as a point with a bad part 1.
TEST(InputGrammarTest, LinesReadAsPointsNumbersWordsOrErrors) {
  using K = TTypedInput::Kind;
  // The x column also holds the expected value of kNumber rows; error and argument matter in
  // kError rows alone.
  const struct {
    const char16_t* line;
    K kind;
    int coordinates;
    bool image;
    double x, y, z;
    std::uint32_t error;
    std::int32_t argument;
  } cases[] = {
      {u"", K::kEmpty, 0, false, 0, 0, 0, 0, 0},
      {u"   ", K::kEmpty, 0, false, 0, 0, 0, 0, 0},
      {u"10,20", K::kPoint, 2, false, 10, 20, 0, 0, 0},
      {u" -1.5 , 2e2 ", K::kPoint, 2, false, -1.5, 200, 0, 0, 0},
      {u"1,2,3", K::kPoint, 3, false, 1, 2, 3, 0, 0},
      {u"!100,200", K::kPoint, 2, true, 100, 200, 0, 0, 0},
      {u"!1,2,3", K::kPoint, 3, true, 1, 2, 3, 0, 0},
      {u"1e3", K::kNumber, 0, false, 1000, 0, 0, 0, 0},
      {u"+4", K::kNumber, 0, false, 4, 0, 0, 0, 0},
      {u"1,2,3,4", K::kError, 0, false, 0, 0, 0, kErrPointCoordinates, 4},
      {u"!5", K::kError, 0, false, 0, 0, 0, kErrPointCoordinates, 1},
      {u"1,x", K::kError, 0, false, 0, 0, 0, kErrBadNumber, 2},
      {u"1,,2", K::kError, 0, false, 0, 0, 0, kErrBadNumber, 2},
      {u"12abc", K::kError, 0, false, 0, 0, 0, kErrBadNumber, 1},
      {u"1,1e999", K::kError, 0, false, 0, 0, 0, kErrBadNumber, 2},
      {u"-nan", K::kError, 0, false, 0, 0, 0, kErrBadNumber, 1},
      {u"1,2,", K::kError, 0, false, 0, 0, 0, kErrBadNumber, 3},
      {u"++1", K::kError, 0, false, 0, 0, 0, kErrBadNumber, 1},
      {u"nan", K::kWords, 0, false, 0, 0, 0, 0, 0},
      {u"nan,1", K::kError, 0, false, 0, 0, 0, kErrBadNumber, 1},
      {u"x,y,z,w", K::kError, 0, false, 0, 0, 0, kErrPointCoordinates, 4},
      {u"LINEA 1,2", K::kWords, 0, false, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // Only the fields that belong to the row's kind are compared below, so a parser may leave the
    // others as it likes.
    const TTypedInput in = ParseTypedInput(c.line);
    SCOPED_TRACE(Narrow(c.line));
    EXPECT_EQ(in.kind, c.kind);
    if (c.kind == K::kPoint) {
      EXPECT_EQ(in.coordinates, c.coordinates);
      EXPECT_EQ(in.imageCoordinates, c.image);
      EXPECT_DOUBLE_EQ(in.point.x, c.x);
      EXPECT_DOUBLE_EQ(in.point.y, c.y);
      EXPECT_DOUBLE_EQ(in.point.z, c.z);
    }
    if (c.kind == K::kNumber) {
      EXPECT_DOUBLE_EQ(in.number, c.x);
    }
    if (c.kind == K::kError) {
      EXPECT_EQ(in.error, c.error);
      EXPECT_EQ(in.errorArgument, c.argument);
    }
  }
  EXPECT_EQ(Narrow(ParseTypedInput(u"  LINEA 1,2 ").firstWord), "LINEA");
}

TEST_F(OrdixTest, RegistrationSplitsTheDefinitionAndRefusesTakenNames) {
  std::uint16_t id = 0;
  // The semicolons cut this into five fields, 0 to 4, and the commas cut field 1 into "L" and
  // "LN"; the blank before "LN" is dropped.
  ASSERT_EQ(root->RegisterCmd(u"LINEA;L, LN;CHIUDI;p;*CMDTABLES.ITA:5502", MakeFake, u"_v_line",
                              5502, &id),
            kOk);
  EXPECT_EQ(id, 1);
  const TCmdCtxRegEntry* entry = root->Entries().front();
  EXPECT_EQ(Narrow(entry->name), "LINEA");
  ASSERT_EQ(entry->aliases.size(), 2u);
  EXPECT_EQ(Narrow(entry->aliases[1]), "LN");
  EXPECT_EQ(Narrow(entry->definition[4]), "*CMDTABLES.ITA:5502");
  EXPECT_EQ(entry->registrationId, 5502u);
  EXPECT_EQ(entry->context, root.get());
  // A name or alias already there, whatever its case, is refused.
  EXPECT_EQ(root->RegisterCmd(u"linea", MakeFake, nullptr, 1, nullptr), kWrongState);
  // ALTRO is free, but the alias "ln" meets LINEA's "LN", and one taken alias refuses the whole
  // registration.
  EXPECT_EQ(root->RegisterCmd(u"ALTRO;ln", MakeFake, nullptr, 1, nullptr), kWrongState);
  // A blank inside the name, an empty name and a null factory are bad arguments, told apart from a
  // name that is taken.
  EXPECT_EQ(root->RegisterCmd(u"DUE PAROLE", MakeFake, nullptr, 1, nullptr), kBadArgument);
  EXPECT_EQ(root->RegisterCmd(u";", MakeFake, nullptr, 1, nullptr), kBadArgument);
  EXPECT_EQ(root->RegisterCmd(u"X", nullptr, nullptr, 1, nullptr), kBadArgument);
  EXPECT_EQ(root->Entries().size(), 1u);
  ASSERT_EQ(root->RegisterCmd(u"PUNTO", MakeFake, nullptr, 5501, &id), kOk);
  // The five refused registrations used up no id: the next accepted command gets 2.
  EXPECT_EQ(id, 2);
  EXPECT_EQ(root->UnregisterAllCmds(), kOk);
  EXPECT_TRUE(root->Entries().empty());
}

// The child is searched together with its parent, and its ZOOMPIU hides the root's. "ZOOM"
// therefore matches 2 commands, the child's ZOOMPIU and the root's ZOOMMENO, not 3. Whole names
// and aliases match as well as unique beginnings, and an ambiguous or unknown word gives a null
// entry with the count telling which it was.
TEST_F(OrdixTest, LookupTable) {
  root->RegisterCmd(u"NUOVO", MakeFake, nullptr, 5000, nullptr);
  root->RegisterCmd(u"ZOOMPIU;ZP", MakeFake, nullptr, 5300, nullptr);
  root->RegisterCmd(u"ZOOMMENO", MakeFake, nullptr, 5301, nullptr);
  root->RegisterCmd(u"CITTÀ", MakeFake, nullptr, 7, nullptr);
  LoggingCtx* child = MakeWindow();
  child->RegisterCmd(u"ZOOMPIU", MakeFake, nullptr, 5300, nullptr);
  child->RegisterCmd(u"CADENTEV", MakeFake, nullptr, 5403, nullptr);
  const struct {
    const char16_t* typed;
    const char* context;  // "root", "child" or "" for none
    int matches;
  } cases[] = {
      {u"NUOVO", "root", 1},    {u"nuovo", "root", 1},  {u"NuOvO", "root", 1}, {u"zp", "root", 1},
      {u"ZOOMPIU", "child", 1}, {u"CAD", "child", 1},   {u"città", "root", 1}, {u"NU", "root", 1},
      {u"ZOOM", "", 2},         {u"ZOOMP", "child", 1}, {u"Z", "", 2},         {u"QUALCOSA", "", 0},
  };
  for (const auto& c : cases) {
    // Starts at a value that no row expects, so a count left unwritten would fail.
    int matches = -1;
    const TCmdCtxRegEntry* entry = processor->FindCmd(child, c.typed, &matches);
    SCOPED_TRACE(Narrow(c.typed));
    EXPECT_EQ(matches, c.matches);
    const std::string where = !entry ? "" : entry->context == child ? "child" : "root";
    EXPECT_EQ(where, c.context);
  }
  // Seen from the root the child's commands do not exist.
  EXPECT_EQ(processor->FindCmd(root.get(), u"CADENTEV", nullptr), nullptr);
}

// Each error string is "code argument". Code 5 carries the number of candidates: "ZOOM" fits two
// commands, and "C" fits the options CHIUDI and CANCELLA. An unknown word is "0 0" with nothing
// running, yet "8 0" inside LINEA, where words are looked up as options. QUOTA expects a value and
// has no options, so "nan" is a bad number there.
TEST_F(OrdixTest, TypedErrorsPrintTheirCodesAndChangeNothing) {
  root->RegisterCmd(u"ZOOMPIU", MakeFake, nullptr, 5300, nullptr);
  root->RegisterCmd(u"ZOOMMENO", MakeFake, nullptr, 5301, nullptr);
  root->RegisterCmd(u"LINEA;;CHIUDI,CANCELLA,ANNULLA;p", MakeFake, nullptr, 5502, nullptr);
  root->RegisterCmd(u"QUOTA;;;v", MakeFake, nullptr, 5618, nullptr);
  const struct {
    const char16_t* before;  // command started first, or null
    const char16_t* typed;
    const char* error;
    int answer;
  } cases[] = {
      {nullptr, u"PIPPO", "0 0", 1},    {nullptr, u"ZOOM", "5 2", 1},
      {nullptr, u"1,2", "3 0", 1},      {nullptr, u"1,2,3,4", "2 4", 1},
      {u"LINEA", u"1,2,3,4", "2 4", 0}, {u"LINEA", u"1,abc", "1 2", 0},
      {u"LINEA", u"5", "8 0", 0},       {u"LINEA", u"C", "5 2", 0},
      {u"LINEA", u"PIPPO", "8 0", 0},   {u"QUOTA", u"nan", "1 1", 0},
      {u"QUOTA", u"1,2", "3 0", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.typed));
    if (c.before) {
      ASSERT_EQ(Type(c.before), 0);
    }
    // Cleared after the first command has started, so that what remains comes from the typed line
    // alone.
    io->lines.clear();
    journal.clear();
    EXPECT_EQ(Type(c.typed), c.answer);
    ASSERT_EQ(io->Errors().size(), 1u);
    EXPECT_EQ(io->Errors().front(), c.error);
    // The running handler is asked to prompt again and sees no input.
    if (c.before) {
      // A single line proves both halves: the prompt came, and no input, cancel or termination
      // reached the journal.
      EXPECT_EQ(journal, std::vector<std::string>{Narrow(c.before) + " prompt"});
      // The refused input left the command running; it is cancelled so that the next row starts
      // with nothing running.
      processor->CancelCmd(root.get(), kReasonCancelled);
    } else {
      EXPECT_TRUE(journal.empty());
    }
    EXPECT_EQ(root->RunningHandler(), nullptr);
  }
}

// One command is fed every kind of input it accepts. Surrounding blanks and case do not matter,
// and options may be shortened: "an" is ANNULLA at position 2, "ch" is CHIUDI at 0. Reason 0 in
// the termination lines marks a command that ended by itself.
TEST_F(OrdixTest, InputReachesTheRunningHandler) {
  root->RegisterCmd(u"LINEA;;CHIUDI,CANCELLA,ANNULLA;pv", MakeFake, nullptr, 5502, nullptr);
  root->RegisterCmd(u"TESTO;;;t", MakeFake, nullptr, 5512, nullptr);
  EXPECT_EQ(Type(u" linea "), 0);
  EXPECT_EQ(Type(u"10,20"), 0);
  EXPECT_EQ(Type(u"!1,2,3"), 0);
  EXPECT_EQ(Type(u"2.5"), 0);
  EXPECT_EQ(Type(u"an"), 0);
  EXPECT_EQ(Type(u"ch"), 0);
  EXPECT_EQ(Type(u"CHIUDI"), 0);
  EXPECT_EQ(Type(u""), 1);
  EXPECT_EQ(Type(u"TESTO"), 0);
  // Text is taken as it is, command names included.
  EXPECT_EQ(Type(u"LINEA 1"), 1);
  EXPECT_EQ(journal, (std::vector<std::string>{
                         "LINEA start", "LINEA point 10,20 world", "LINEA point 1,2,3 image",
                         "LINEA value 2.5", "LINEA option 2", "LINEA option 0", "LINEA option 0",
                         "LINEA enter", "root terminated LINEA 0", "TESTO start",
                         "TESTO text LINEA 1", "root terminated TESTO 0"}));
  EXPECT_TRUE(io->Errors().empty());
  // Enter with nothing running asks for the standing prompt.
  EXPECT_EQ(Type(u""), 1);
}

TEST_F(OrdixTest, KeptHandlersAreReusedOthersFreedAndTerminationsCarryReasons) {
  LoggingCtx* child = MakeWindow();
  std::uint16_t kept = 0;
  child->RegisterCmd(u"CADENTEV;;;p", MakeFake, u"_cadentev", 5403, &kept);
  child->RegisterCmd(u"PUNTO;;;p", MakeFake, u"_point", 5501, nullptr);
  ASSERT_EQ(child->CreateAndKeepAlive(processor.get(), kept), kOk);
  // An id that was not registered makes no handler, hence the count of 1 below.
  EXPECT_EQ(child->CreateAndKeepAlive(processor.get(), 99), kNo);
  EXPECT_EQ(liveHandlers, 1);
  // A raw pointer for comparing identity later; the entry holds the handler.
  ICmdHandler* keptHandler = child->Entries().front()->keptAlive.get();
  ASSERT_NE(keptHandler, nullptr);
  // Typed lines go to the active context, so without this the child's commands would not be found.
  child->Activate();

  Type(u"CADENTEV");
  EXPECT_EQ(child->RunningHandler(), keptHandler);
  // A new command cancels the running one.
  Type(u"PUNTO");
  // The kept handler survives its cancellation, and PUNTO's new one comes on top of it.
  EXPECT_EQ(liveHandlers, 2);
  ICmdHandler* made = child->RunningHandler();
  EXPECT_NE(made, keptHandler);
  Type(u"");
  // Enter ended PUNTO, and with that its handler was freed; the kept one is left.
  EXPECT_EQ(liveHandlers, 1);
  Type(u"CADENTEV");
  EXPECT_EQ(child->RunningHandler(), keptHandler);
  processor->CancelCmd(child, kReasonCancelled);
  // The old command is cancelled and its context told before the new one starts, and the same
  // reason reaches both the handler and the context.
  EXPECT_EQ(journal, (std::vector<std::string>{
                         "CADENTEV start", "CADENTEV cancel 1", "window terminated CADENTEV 1",
                         "PUNTO start", "PUNTO enter", "window terminated PUNTO 0",
                         "CADENTEV start", "CADENTEV cancel 1", "window terminated CADENTEV 1"}));
  // Unregistering lets the kept handler go.
  child->UnregisterAllCmds();
  EXPECT_EQ(liveHandlers, 0);
}

TEST_F(OrdixTest, EachContextKeepsItsRunningHandlerAcrossActivation) {
  root->RegisterCmd(u"VERSIONE;;;n", MakeFake, nullptr, 1000, nullptr);
  LoggingCtx* first = MakeWindow("first");
  // The fixture's slot already holds the first window, so this one lives in a local reference and
  // is removed from the root by the test.
  auto second = Fondix::StdRef<LoggingCtx>::Adopt(new LoggingCtx("second"));
  second->SetSuperCtx(root.get());
  first->RegisterCmd(u"LINEA;;;p", MakeFake, nullptr, 5502, nullptr);
  second->RegisterCmd(u"LINEA;;;p", MakeFake, nullptr, 5502, nullptr);

  first->Activate();
  Type(u"LINEA");
  second->Activate();
  EXPECT_EQ(root->GetActiveCtx(), second.get());
  // Starting LINEA here leaves the first window's LINEA alone: the journal has two starts with no
  // cancel between them.
  Type(u"LINEA");
  Type(u"1,1");
  // A new command, even one of the root that ends at once, cancels the
  // window's; the other window keeps its own.
  first->Activate();
  Type(u"VERSIONE");
  EXPECT_EQ(first->RunningHandler(), nullptr);
  EXPECT_NE(second->RunningHandler(), nullptr);
  second->Activate();
  Type(u"2,2");
  // Handler lines do not name their window. That both points went to the second one follows from
  // the activation before each of them.
  EXPECT_EQ(journal, (std::vector<std::string>{
                         "LINEA start", "LINEA start", "LINEA point 1,1 world", "LINEA cancel 1",
                         "first terminated LINEA 1", "VERSIONE start", "root terminated VERSIONE 0",
                         "LINEA point 2,2 world"}));
  // A removed child's command is cancelled and the root becomes active.
  journal.clear();
  second->Activate();
  root->RemoveChildCtx(second.get());
  EXPECT_EQ(root->GetActiveCtx(), root.get());
  EXPECT_FALSE(second->Attached());
  EXPECT_EQ(journal, (std::vector<std::string>{"LINEA cancel 1", "second terminated LINEA 1"}));
  EXPECT_EQ(root->Children().size(), 1u);
}

// PAN has an empty mode and expects no input, like a tool that just runs. An unknown name given to
// RunCmd answers kNo and also prints the "0 0" error that a typed one would.
TEST_F(OrdixTest, RunCmdStartsByNameAndIdlePollStartsAToolsCommandPassively) {
  std::uint16_t id = 0;
  LoggingCtx* child = MakeWindow();
  child->RegisterCmd(u"PAN;;;", MakeFake, u"_pan", 5306, &id);
  child->CreateAndKeepAlive(processor.get(), id);
  child->Activate();
  EXPECT_EQ(processor->RunCmd(u"pan"), 0);
  EXPECT_EQ(processor->RunCmd(u"NIENTE"), kNo);
  EXPECT_EQ(io->Errors(), std::vector<std::string>{"0 0"});
  processor->CancelCmd(child, kReasonCancelled);
  journal.clear();
  // The entry holds the interface, and the cast reaches the fake's own switch; it succeeds because
  // MakeFake made the object.
  auto* kept = dynamic_cast<FakeHandler*>(child->Entries().front()->keptAlive.get());
  ASSERT_NE(kept, nullptr);
  // With passiveWanted still false the poll must start nothing.
  processor->IdlePoll();
  EXPECT_TRUE(journal.empty());
  kept->passiveWanted = true;
  processor->IdlePoll();
  EXPECT_EQ(journal, std::vector<std::string>{"PAN start passive"});
  EXPECT_EQ(child->RunningHandler(), kept);
}

// The search begins at the active context and goes to its parents, never down to children. While
// the root is active the taker is not asked and 305 is refused; once the taker is active it takes
// 305, and 306 is refused by both.
TEST_F(OrdixTest, DispatchAppCmdAsksTheContextsUpward) {
  struct Taker : ICmdContextImp {
    int DispatchAppCmd(std::uint32_t code, void*, int) override { return code == 305 ? kOk : kNo; }
  };
  auto taker = Fondix::StdRef<Taker>::Adopt(new Taker());
  taker->SetSuperCtx(root.get());
  EXPECT_EQ(processor->DispatchAppCmd(305, nullptr), kNo);
  taker->Activate();
  EXPECT_EQ(processor->DispatchAppCmd(305, nullptr), kOk);
  EXPECT_EQ(processor->DispatchAppCmd(306, nullptr), kNo);
  // TearDown knows the fixture's window alone, so the taker is detached here, before its local
  // reference goes.
  root->RemoveChildCtx(taker.get());
}

}  // namespace
}  // namespace Ordix
