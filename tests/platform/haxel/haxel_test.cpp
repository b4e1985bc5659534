// The ready-made handlers driving real tools of a tool manager through a
// context that turns typed points into clicks, as a window does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/avvix/msg_set.h"
#include "platform/ferrux/edit_tools.h"
#include "platform/ferrux/figure_tools.h"
#include "platform/ferrux/list_tools.h"
#include "platform/ferrux/view_tools.h"
#include "platform/haxel/haxel_factories.h"
#include "platform/haxel/tool_cmd_handler.h"
#include "platform/ordix/cmd_context.h"
#include "platform/ordix/cmd_processor.h"
#include "platform/tabrex/tagged_val_set_imp.h"
#include "platform/utensa/tool_manager.h"
#include "platform/utensa/tool_registry.h"
#include "tests/platform/ordix/recording_io.h"

namespace Haxel {
namespace {

using Fondix::StdRef;
using Ordix::testing::Narrow;
using Ordix::testing::RecordingIO;

// Host, the window context and Script all append here, so calls from different objects stand in
// the order they happened. SetUp and Script empty it.
std::vector<std::string> journal;
// The value of the last finished rotation.
double turned = 0;

// The host deactivates a tool that ended itself, as the windows do.
class Host : public Utensa::IToolManagerOwnerImp {
 public:
  int OnToolNotify(Utensa::IToolManager* manager, Utensa::ITool* tool,
                   const Utensa::ToolNotification* n) override {
    // A finished figure is written down but leaves the tool active, which is how LINEA can prompt
    // for its first point again. The closed flag is read only when the notification carries a
    // list.
    if (n->Code() == Utensa::kNotifyFinished)
      journal.push_back(
          "finished " + Narrow(tool->GetName()) +
          (n->List && n->Read<std::uint32_t>(Ferrux::CListTool::kClosedAt) ? " closed" : ""));
    if (n->Code() == Utensa::kNotifyFinished && tool->GetName() == u"_rotate")
      turned = n->Read<double>(Ferrux::CPivotTool::kValueAt);
    // Done, unlike finished, means the tool has ended altogether, so the manager is told to drop
    // it.
    if (n->Code() == Utensa::kNotifyDone) manager->DeactivateTool();
    return 0;
  }
};

// Plays the window's part: it hands the handlers the manager, the settings and the prompts by
// name, selects tools for them and turns typed points into clicks on the active tool. What it is
// asked to do goes into the journal, which the tests compare line by line.
class WindowCtx : public Ordix::ICmdContextImp {
 public:
  WindowCtx(Utensa::IToolManager* manager, Tabrex::ITaggedValSet* settings,
            std::filesystem::path prompts)
      : manager_(manager), settings_(settings), prompts_(std::move(prompts)) {}

  // What is handed out carries a reference the caller must release. The answer is 0 on success, 1
  // when the prompts cannot be loaded and 10 for a name not known here; in the last two cases out
  // stays null.
  int QueryInterfaceByName(const char16_t* name, void** out) override {
    *out = nullptr;
    const std::u16string_view n(name);
    if (n == u"ToolManager") {
      manager_->AddRef();
      *out = manager_;
      return 0;
    }
    if (n == u"DocumentSettings") {
      settings_->AddRef();
      *out = settings_;
      return 0;
    }
    if (!n.empty() && n.front() == u'*') {
      Avvix::IMsgSet* set = Avvix::AllocMsgSet();
      // The section is what follows the colon: "*T:5502" gives "5502". Without a colon find
      // answers npos, which wraps to 0 when 1 is added, so the whole name is taken.
      const std::u16string section(n.substr(n.find(u':') + 1));
      if (set->LoadPart(prompts_, section) != 0) {
        // On failure the set's first reference is dropped here; on success it passes to the
        // caller.
        set->Release();
        return 1;
      }
      *out = set;
      return 0;
    }
    return 10;
  }
  // The flag goes on to the manager as it came. The tests see 0 for drawing and editing commands
  // and 1 for the temporary zoom, after which the earlier tool comes back. FindTool adds a
  // reference, so the tool is released once it has been activated.
  int SelectTool(const char16_t* name, int flag) override {
    journal.push_back("select " + Narrow(name) + " " + std::to_string(flag));
    Utensa::ITool* tool = nullptr;
    if (manager_->GetToolRegistry()->FindTool(name, &tool) != 0) return 1;
    const int rc = manager_->Activate(tool, std::uint32_t(flag));
    tool->Release();
    return rc;
  }
  int SimulateClick(const Kartex::T_POINT3D* p, int flag) override {
    journal.push_back("click " + Num(p->x) + "," + Num(p->y) +
                      ((flag & kClickImage) ? " image" : " world") +
                      ((flag & kClickOwnZ) ? " z " + Num(p->z) : ""));
    // The typed numbers serve as device, drawing and space coordinates alike, with no view in
    // between; the device ones lose their fraction. The image flag and the Z reach the journal but
    // not the request, so a test on them must look at the journal.
    Utensa::MouseToolRequest r;
    Utensa::ToolRequest112_Init(r);
    r.Point.DeviceX = int(p->x);
    r.Point.DeviceY = int(p->y);
    r.Point.DrawingX = r.Point.SpaceX = p->x;
    r.Point.DrawingY = r.Point.SpaceY = p->y;
    r.Buttons = Utensa::kButtonLeft;
    return manager_->ProcessInputEvent(&r);
  }
  // How many objects are selected, when the window says.
  std::optional<std::uint32_t> selected;
  // The name decides what out points to: a 32-bit count or a u16string. While selected is empty
  // the question goes to the base class, which stands for a window that cannot tell.
  int QueryDataValue(const char16_t* name, void* out) override {
    const std::u16string_view n(name);
    if (n == kSelectedCountValue && selected) {
      *static_cast<std::uint32_t*>(out) = *selected;
      return 0;
    }
    if (n == kLengthUnitValue) {
      *static_cast<std::u16string*>(out) = std::u16string(u"m");
      return 0;
    }
    return ICmdContextImp::QueryDataValue(name, out);
  }
  int CmdHandlerTerminated(const Ordix::TCmdCtxRegEntry* entry, int reason) override {
    journal.push_back("terminated " + Narrow(entry->name) + " " + std::to_string(reason));
    return 0;
  }
  static std::string Num(double v) {
    char buf[32];
    // %g drops trailing zeros, so 1.0 is written "1" and 7.5 stays "7.5", the form the expected
    // journals use.
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
  }

 private:
  // Both pointers are borrowed without a reference. The fixture declares window after manager and
  // settings, so its own reference to the window goes first.
  Utensa::IToolManager* manager_;
  Tabrex::ITaggedValSet* settings_;
  std::filesystem::path prompts_;
};

// The section numbers are the ones in the "*T:" part of the command definitions in SetUp. Entries
// 10 to 12 prompt for the successive steps, 20 prompts for a value and shows the current one, and
// 21 is the message for a refused value. %s is filled in at run time, with the length unit in 5608
// and the current value in 5617 and 5620.
const char kPrompts[] =
    "#avvix 1\n"
    "[5502]\n10=First point:\n11=End point:\n"
    "[5503]\n10=First point:\n11=Next point:\n"
    "[5300]\n10=Centre:\n"
    "[5607]\n10=Centre:\n11=Angle or reference:\n12=Target:\n"
    "[5608]\n10=Base:\n11=Factor or reference (x,y in %s):\n21=Factor above 0.\n"
    "[5617]\n20=Default Z <%s>:\n"
    "[5620]\n20=Plane <%s>:\n";

// Builds a small program around the handlers: typed lines enter the processor, the handler of the
// command asks the window context for a tool and for clicks, the manager passes these to the tool,
// and the tool's notifications come back through Host. Prompts and errors end up in the recording
// output target.
class HaxelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    journal.clear();
    // One file per process: ctest runs these tests side by side.
    prompts = std::filesystem::temp_directory_path() /
              ("haxel_test_prompts_" + std::to_string(::getpid()) + ".txt");
    std::ofstream(prompts) << kPrompts;
    host = StdRef<Host>::Adopt(new Host());
    manager = StdRef<Utensa::IToolManagerImp>::Adopt(new Utensa::IToolManagerImp());
    registry = StdRef<Utensa::IToolRegistryImp>::Adopt(new Utensa::IToolRegistryImp());
    // Without an owner the tools' notifications would not reach Host, and neither the finished
    // lines nor the deactivation would happen.
    manager->SetOwner(host.get());
    AddTool<Ferrux::ICADToolPointImp>(u"_select");
    AddTool<Ferrux::ICADToolLineImp>(u"_v_line");
    AddTool<Ferrux::ICADToolPolylineImp>(u"_v_pline");
    AddTool<Ferrux::ICADToolZoomImp>(u"_zoomin");
    AddTool<Ferrux::ICADToolRotateImp>(u"_rotate");
    AddTool<Ferrux::ICADToolScaleImp>(u"_scale");
    AddTool<Ferrux::ICADToolPointImp>(u"_setzdef");
    manager->SetToolRegistry(registry.get());
    settings = StdRef<Tabrex::ITaggedValSetImp>::Adopt(new Tabrex::ITaggedValSetImp());

    processor = StdRef<Ordix::ICmdProcessorImp>::Adopt(new Ordix::ICmdProcessorImp());
    io = StdRef<RecordingIO>::Adopt(new RecordingIO());
    root = StdRef<Ordix::IRootCmdContextImp>::Adopt(new Ordix::IRootCmdContextImp());
    processor->SetIOTarget(io.get());
    processor->SetRootCtx(root.get());
    root->SetCmdProcessor(processor.get());
    window = StdRef<WindowCtx>::Adopt(new WindowCtx(manager.get(), settings.get(), prompts));
    window->SetSuperCtx(root.get());
    Register(u"LINEA;;;;*T:5502", &ICHLine::CreateHandler, u"_v_line", 5502);
    // The name comes first, the options third and the prompt section last. An option can be typed
    // by its first letter, as the tests do with C and I.
    Register(u"PLINEA;;CHIUDIFIG,INDIETRO;;*T:5503", &ICHPline::CreateHandler, u"_v_pline", 5503);
    Register(u"ZOOMPIU;;;;*T:5300", &ICHZoomIn2::CreateHandler, u"_zoomin", 5300);
    Register(u"RUOTA;;;;*T:5607", &ICHRotate::CreateHandler, u"_rotate", 5607);
    Register(u"SCALA;;;;*T:5608", &ICHScale::CreateHandler, u"_scale", 5608);
    Register(u"ZPREDEFINITA;;;;*T:5617", &ICHSetZDef::CreateHandler, u"_setzdef", 5617);
    // This command asks for a value and selects no tool, so its tool name matches none registered
    // above. It is also the one command whose handler is not created in advance.
    Register(u"PIANO;;+,-;;*T:5620", &ICHSetPN::CreateHandler, u"*dummy*", 5620, false);
    window->Activate();
    // The tests start with "_select" active, the tool they expect back after a temporary or ended
    // command. The journal is cleared after it so that nothing from the setup remains.
    SelectByHand(u"_select");
    journal.clear();
  }
  // Takes the links between the objects apart while all of them still exist; the members then
  // release their references in reverse order of declaration.
  void TearDown() override {
    root->RemoveChildCtx(window.get());
    window->UnregisterAllCmds();
    manager->SetToolRegistry(nullptr);
    manager->SetOwner(nullptr);
    std::filesystem::remove(prompts);
  }
  // The local reference ends with this function, so it is the registry that keeps the tool alive.
  // Tools are found by the name set here, which lets one class serve as both "_select" and
  // "_setzdef".
  template <class T>
  void AddTool(const char16_t* name) {
    auto tool = StdRef<T>::Adopt(new T());
    tool->SetName(name);
    registry->RegisterTool(tool.get(), -1);
  }
  void Register(const char16_t* def, Ordix::CmdHandlerFactory f, const char16_t* tool,
                std::uint32_t reg, bool keep = true) {
    // RegisterCmd fills in the id, which is then needed to create the handler. ASSERT_EQ requires
    // a void function, and a failure leaves this helper, not SetUp.
    std::uint16_t id = 0;
    ASSERT_EQ(window->RegisterCmd(def, f, tool, reg, &id), 0);
    if (keep) {
      ASSERT_EQ(window->CreateAndKeepAlive(processor.get(), id), 0);
    }
  }
  // Goes straight to the manager, past the window context, as when the user picks a tool with the
  // pointer; hence no "select" line appears. The name must be one that SetUp registered, because
  // the tool found is used without a check.
  void SelectByHand(const char16_t* name) {
    Utensa::ITool* tool = nullptr;
    registry->FindTool(name, &tool);
    manager->Activate(tool, 0);
    tool->Release();
  }
  std::string Active() const {
    Utensa::ITool* tool = nullptr;
    manager->GetActiveTool(&tool);
    if (!tool) return "none";
    // The name is copied before the reference from GetActiveTool is given back.
    const std::string name = Narrow(tool->GetName());
    tool->Release();
    return name;
  }
  // Types each line; the journal then holds the context's calls, the
  // tools' reports, and the prompts and errors of the output target.
  std::vector<std::string> Script(std::initializer_list<const char16_t*> lines) {
    journal.clear();
    for (const char16_t* line : lines) {
      // Output is collected per typed line and appended after it has been handled. Within one line
      // the context's calls and tool reports therefore come before the prompts and errors,
      // whatever their real order.
      io->lines.clear();
      const int answer = processor->HandleUserInput(line);
      // The program's idle pass follows every input.
      processor->IdlePoll();
      for (const auto& l : io->lines) journal.push_back(l);
      // A nonzero answer means no command is waiting for input any more, so this entry closes the
      // journal of a command that has ended.
      if (answer != 0) journal.push_back("standing prompt");
    }
    return journal;
  }
  // A tag without a value gives -999, a number no test expects, so a setting that was not stored
  // fails the comparison.
  double Tag(std::uint32_t tag) {
    Tabrex::TaggedValSetValue v{};
    v.Size = 24;
    return static_cast<Tabrex::ITaggedValSet*>(settings.get())->GetValue(tag, &v) == 0 ? v.Value.F64
                                                                                       : -999;
  }

  std::filesystem::path prompts;
  StdRef<Host> host;
  StdRef<Utensa::IToolManagerImp> manager;
  StdRef<Utensa::IToolRegistryImp> registry;
  StdRef<Tabrex::ITaggedValSetImp> settings;
  StdRef<Ordix::ICmdProcessorImp> processor;
  StdRef<RecordingIO> io;
  StdRef<Ordix::IRootCmdContextImp> root;
  StdRef<WindowCtx> window;
};

TEST_F(HaxelTest, PlacingCommandPromptsPerStepRepeatsAndEndsOnEnter) {
  // The tool stays active after the line is finished, so the command prompts for a new first
  // point; Enter at that prompt ends it with reason 0.
  EXPECT_EQ(
      Script({u"LINEA", u"1,2", u"3,4", u""}),
      (std::vector<std::string>{"select _v_line 0", "prompt: First point:", "click 1,2 world",
                                "prompt: End point:", "click 3,4 world", "finished _v_line",
                                "prompt: First point:", "terminated LINEA 0", "standing prompt"}));
  // An idle tool after the end: the context's own road puts "_select" back.
  EXPECT_EQ(Active(), "_v_line");
}

// A point typed with its Z says so to the context, with the Z.
TEST_F(HaxelTest, APointTypedWithItsZCarriesIt) {
  // A leading "!" makes it an image point. The second point has a Z of 0 and must still report it:
  // having typed a Z is what counts, not its value.
  EXPECT_EQ(
      Script({u"LINEA", u"1,2,7.5", u"!3,4,0", u""}),
      (std::vector<std::string>{"select _v_line 0", "prompt: First point:", "click 1,2 world z 7.5",
                                "prompt: End point:", "click 3,4 image z 0", "finished _v_line",
                                "prompt: First point:", "terminated LINEA 0", "standing prompt"}));
}

TEST_F(HaxelTest, ListCommandTakesPointsUntilEnterAndItsOptions) {
  EXPECT_EQ(
      Script({u"PLINEA", u"0,0", u"10,0", u"20,5", u"30,0", u"I", u"C", u"0,0", u"5,5", u"", u""}),
      (std::vector<std::string>{
          "select _v_pline 0", "prompt: First point:", "click 0,0 world",
          "prompt: Next point:", "click 10,0 world", "prompt: Next point:", "click 20,5 world",
          "prompt: Next point:", "click 30,0 world", "prompt: Next point:",
          // the last point dropped, then the figure closed
          "prompt: Next point:", "finished _v_pline closed", "prompt: First point:",
          // the next figure is open again; Enter ends it
          "click 0,0 world", "prompt: Next point:", "click 5,5 world",
          "prompt: Next point:", "finished _v_pline", "prompt: First point:",
          // Enter without points ends the command
          "terminated PLINEA 0", "standing prompt"}));
}

// Closing needs three points: with fewer the option is refused and the
// figure goes on; points clicked in the window count as typed ones.
TEST_F(HaxelTest, CloseOptionNeedsThreePointsWhereverTheyCameFrom) {
  // With two points C answers an error and prompts again, and both points stay in the figure.
  EXPECT_EQ(Script({u"PLINEA", u"0,0", u"10,0", u"C"}),
            (std::vector<std::string>{"select _v_pline 0", "prompt: First point:",
                                      "click 0,0 world", "prompt: Next point:", "click 10,0 world",
                                      "prompt: Next point:", "error: 3 0", "prompt: Next point:"}));
  // A third point by the pointer's press, then the option.
  Utensa::MouseToolRequest r;
  Utensa::ToolRequest112_Init(r);
  r.Kind = Utensa::kRequestPress;
  r.Point.DeviceX = r.Point.DeviceY = 10;
  r.Point.DrawingX = r.Point.SpaceX = 10;
  r.Point.DrawingY = r.Point.SpaceY = 10;
  r.Buttons = Utensa::kButtonLeft;
  // Marks the press as coming from the pointer. It goes to the manager directly, so no "click"
  // line is written, yet C then finds three points and closes.
  r.RealEvent = 1;
  ASSERT_EQ(manager->ProcessInputEvent(&r), 0);
  EXPECT_EQ(Script({u"C"}),
            (std::vector<std::string>{"finished _v_pline closed", "prompt: First point:"}));
}

TEST_F(HaxelTest, TemporaryViewToolEndsWithItsClickAndGivesTheToolBack) {
  // Selected with flag 1, the zoom tool ends after one click and the manager returns to the tool
  // that was active before.
  EXPECT_EQ(
      Script({u"ZOOMPIU", u"!50,60"}),
      (std::vector<std::string>{"select _zoomin 1", "prompt: Centre:", "click 50,60 image",
                                "finished _zoomin", "terminated ZOOMPIU 1", "standing prompt"}));
  EXPECT_EQ(Active(), "_select");
}

TEST_F(HaxelTest, PivotCommandTakesAValueInPlaceOfItsLastPoints) {
  // The centre must be a point, so the first 90 is refused and the prompt repeated. Once the
  // centre is set, a number finishes the rotation in place of the remaining points; the journal
  // does not show its size.
  EXPECT_EQ(Script({u"RUOTA", u"90", u"5,5", u"1.5707963267948966"}),
            (std::vector<std::string>{"select _rotate 0", "prompt: Centre:", "error: 8 0",
                                      "prompt: Centre:", "click 5,5 world",
                                      "prompt: Angle or reference:", "finished _rotate",
                                      "terminated RUOTA 0", "standing prompt"}));
}

TEST_F(HaxelTest, TypedAngleIsDegreesTheToolTakesInRadians) {
  const struct {
    const char16_t* typed;
    double radians;
  } rows[] = {
      {u"90", std::numbers::pi / 2}, {u"-45", -std::numbers::pi / 4}, {u"30", 0.5235987755982988}};
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(row.typed));
    // Reset for each row, so that a rotation that never finished cannot pass with the angle of the
    // row before.
    turned = 0;
    Script({u"RUOTA", u"5,5", row.typed});
    EXPECT_NEAR(turned, row.radians, 1e-12);
  }
}

TEST_F(HaxelTest, PromptsGetTheUnitAndARefusedValueSaysWhatItMustBe) {
  // 0 and -1 both bring up message 21 and the same prompt again, and 2 finishes. The "m" in the
  // prompt is the unit the window context answers.
  EXPECT_EQ(
      Script({u"SCALA", u"5,5", u"0", u"-1", u"2"}),
      (std::vector<std::string>{"select _scale 0", "prompt: Base:", "click 5,5 world",
                                "prompt: Factor or reference (x,y in m):", "line: Factor above 0.",
                                "prompt: Factor or reference (x,y in m):", "line: Factor above 0.",
                                "prompt: Factor or reference (x,y in m):", "finished _scale",
                                "terminated SCALA 0", "standing prompt"}));
}

TEST_F(HaxelTest, CommandOnTheSelectionEndsSayingSoWhenNothingIsSelected) {
  // An answer of 0 ends the command before it selects its tool, so there is no "select" line and
  // "_select" stays active.
  window->selected = 0;
  EXPECT_EQ(Script({u"RUOTA"}),
            (std::vector<std::string>{"terminated RUOTA 1", "error: 9 0", "standing prompt"}));
  EXPECT_EQ(Active(), "_select");
  // With a selection, or a window that cannot say, the command runs.
  for (const std::optional<std::uint32_t> selected :
       {std::optional<std::uint32_t>(1), std::optional<std::uint32_t>()}) {
    window->selected = selected;
    EXPECT_EQ(Script({u"RUOTA"}),
              (std::vector<std::string>{"select _rotate 0", "prompt: Centre:"}));
    // Enter ends the command at its first prompt, so the next round starts with none running.
    Script({u""});
  }
  // A command that does not work on the selection does not ask.
  window->selected = 0;
  EXPECT_EQ(Script({u"LINEA"}),
            (std::vector<std::string>{"select _v_line 0", "prompt: First point:"}));
}

TEST_F(HaxelTest, ValueCommandsStoreTheirSettingsAndStepWithOptions) {
  // "abc" is not a number, so it is refused and the prompt repeated with the value unchanged; 12.5
  // is stored under tag 1 and ends the command.
  EXPECT_EQ(Script({u"ZPREDEFINITA", u"abc", u"12.5"}),
            (std::vector<std::string>{"prompt: Default Z <0.0000>:", "error: 1 1",
                                      "prompt: Default Z <0.0000>:", "terminated ZPREDEFINITA 0",
                                      "standing prompt"}));
  EXPECT_DOUBLE_EQ(Tag(1), 12.5);
  // Each of the three runs writes a prompt, a termination and the standing prompt, 3 x 3 = 9
  // lines. The plane goes from 0 to 1, 2 and back to 1, which the next prompt shows as its current
  // value.
  EXPECT_EQ(Script({u"PIANO", u"+", u"PIANO", u"+", u"PIANO", u"-"}).size(), 9u);
  EXPECT_DOUBLE_EQ(Tag(5), 1);
  EXPECT_EQ(Script({u"PIANO", u"7"}),
            (std::vector<std::string>{"prompt: Plane <1.0000>:", "terminated PIANO 0",
                                      "standing prompt"}));
  EXPECT_DOUBLE_EQ(Tag(5), 7);
}

TEST_F(HaxelTest, ToolsStartedOtherwiseGetTheirCommandAndAnotherToolEndsIt) {
  SelectByHand(u"_v_line");
  journal.clear();
  // No command was typed. After the idle pass the command belonging to the active tool is running
  // and has prompted for its first point.
  processor->IdlePoll();
  EXPECT_EQ(io->Last(), "prompt: First point:");
  EXPECT_NE(window->RunningHandler(), nullptr);
  // The user picks another tool: the command ends without touching it.
  SelectByHand(u"_select");
  processor->IdlePoll();
  EXPECT_EQ(window->RunningHandler(), nullptr);
  // There is no "select" line: a command ended by another tool must not put a tool of its own in
  // that tool's place.
  EXPECT_EQ(journal, std::vector<std::string>{"terminated LINEA 1"});
  EXPECT_EQ(Active(), "_select");
}

TEST_F(HaxelTest, EveryToolFactoryNeedsItsToolName) {
  Ordix::TCmdCtxRegEntry entry;
  entry.context = window.get();
  // The entry has a context but no tool name yet, and the factory answers null instead of a
  // handler.
  EXPECT_EQ(ICHLine::CreateHandler(&entry, processor.get()), nullptr);
  const Ordix::CmdHandlerFactory factories[] = {
      ICHZoomIn::CreateHandler,        ICHZoomIn2::CreateHandler,     ICHZoomOut::CreateHandler,
      ICHZoomOut2::CreateHandler,      ICHZoomWnd::CreateHandler,     ICHZoomWnd2::CreateHandler,
      ICHPan::CreateHandler,           ICHImageCrop::CreateHandler,   ICHImageCrop2::CreateHandler,
      ICHOptAxis::CreateHandler,       ICHKPoint::CreateHandler,      ICHCadente::CreateHandler,
      ICHDistMarkerArc::CreateHandler, ICHXLine::CreateHandler,       ICHXLine2::CreateHandler,
      ICHPoint::CreateHandler,         ICHLine::CreateHandler,        ICHRect::CreateHandler,
      ICHSquare::CreateHandler,        ICHCircle2P::CreateHandler,    ICHCircle3P::CreateHandler,
      ICHArc3P::CreateHandler,         ICHKMeasure::CreateHandler,    ICHCMeasure::CreateHandler,
      ICHPline::CreateHandler,         ICHPgon::CreateHandler,        ICHSpline::CreateHandler,
      ICHFreeHand::CreateHandler,      ICHCpxPline::CreateHandler,    ICHText::CreateHandler,
      ICHCopyObj::CreateHandler,       ICHCopyObj2::CreateHandler,    ICHMove::CreateHandler,
      ICHMove2::CreateHandler,         ICHMirror::CreateHandler,      ICHRotate::CreateHandler,
      ICHScale::CreateHandler,         ICHStretch::CreateHandler,     ICHAlign::CreateHandler,
      ICHOffset::CreateHandler,        ICHSetZ::CreateHandler,        ICHSetZDef::CreateHandler,
      ICHSetElev::CreateHandler,       ICHSetElevDef::CreateHandler,  ICHSetPN::CreateHandler,
      ICHSetPNDef::CreateHandler,      ICHRasterPaint::CreateHandler, ICHGripMove::CreateHandler,
      ICHGripMove2::CreateHandler};
  // Ties the list to its length, so adding or dropping a factory means changing this number as
  // well.
  EXPECT_EQ(std::size(factories), 49u);
  // One name serves for all the factories: they need a name to be there, not one that fits the
  // command.
  entry.user = u"_v_line";
  for (auto factory : factories) {
    // A factory returns a handler with a reference for the caller; Adopt takes it over and drops
    // it at the end of the round.
    auto handler = StdRef<Ordix::ICmdHandler>::Adopt(factory(&entry, processor.get()));
    EXPECT_NE(handler.get(), nullptr);
  }
}

}  // namespace
}  // namespace Haxel
