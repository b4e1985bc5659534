/*
 * Runs one command-line command by driving a window tool, with a constant descriptor saying what
 * kind of input the command takes. Start selects the tool, or leaves that until a settings value
 * has been stored, and remembers the tool's step. Points, values and options are then passed to
 * the tool or the document settings, and in most cases Follow afterwards compares the tool's
 * present step with step_ to decide whether the command goes on, is done or is cancelled. DoStep
 * words the next prompt from that same state, so step_ and valueGiven_ have to be current before
 * it is called.
 */
#include "platform/haxel/tool_cmd_handler.h"

#include <algorithm>
#include <numbers>
#include <vector>

#include "platform/avvix/format_checked.h"
#include "platform/ferrux/edit_tools.h"
#include "platform/ferrux/ferrux_tool.h"
#include "platform/ferrux/list_tools.h"
#include "platform/ordix/cmd_io_target.h"
#include "platform/tabrex/tagged_val_set.h"
#include "platform/utensa/tool_manager.h"

namespace Haxel {
namespace {

constexpr char16_t kDummyTool[] = u"*dummy*";

// The null test comes first because a string view must not be built from a null pointer. A command
// without a name is treated like one with the dummy name: no tool is selected at the start.
bool IsDummy(const char16_t* name) {
  return !name || std::u16string_view(name) == kDummyTool;
}

}  // namespace

// The header declares descriptor_ as a reference, so the descriptor passed here must outlive the
// handler.
CToolCmdHandler::CToolCmdHandler(const Ordix::TCmdCtxRegEntry* entry,
                                 Ordix::ICmdProcessor* processor,
                                 const TToolCmdDescriptor& descriptor)
    : ICmdHandlerImp(entry, processor), descriptor_(descriptor) {
  LoadCmdDef(nullptr);
}

const char16_t* CToolCmdHandler::ToolName() const {
  const Ordix::TCmdCtxRegEntry* entry = GetEntry();
  return entry ? static_cast<const char16_t*>(entry->user) : nullptr;
}

// The context hands the interface out through a void pointer; Adopt takes over that reference, so
// callers get an owning pointer, or an empty one when the context is missing or refuses.
Fondix::StdRef<Utensa::IToolManager> CToolCmdHandler::Manager() const {
  void* out = nullptr;
  Ordix::ICmdContext* context = Context();
  if (!context || context->QueryInterfaceByName(u"ToolManager", &out) != Ordix::kOk) return {};
  return Fondix::StdRef<Utensa::IToolManager>::Adopt(static_cast<Utensa::IToolManager*>(out));
}

int CToolCmdHandler::ToolPlace() const {
  const auto manager = Manager();
  const char16_t* name = ToolName();
  if (!manager || IsDummy(name)) return 2;
  if (manager->IsToolActiveByName(name) == Utensa::kOk) return 0;
  // The suspended tool arrives as a raw pointer with a reference to give back, so its name is
  // compared before Release.
  Utensa::ITool* suspended = nullptr;
  int place = 2;
  if (manager->GetSuspendedTool(&suspended) == Utensa::kOk && suspended) {
    if (suspended->GetName() == name) place = 1;
    suspended->Release();
  }
  return place;
}

Fondix::StdRef<Utensa::ITool> CToolCmdHandler::ActiveTool() const {
  const auto manager = Manager();
  Utensa::ITool* tool = nullptr;
  if (!manager || manager->GetActiveTool(&tool) != Utensa::kOk) return {};
  return Fondix::StdRef<Utensa::ITool>::Adopt(tool);
}

// Without an active tool the answer is 0, the same as for a tool that has no points yet; Follow
// therefore asks ToolPlace before it trusts the step.
std::uint32_t CToolCmdHandler::ToolStep() const {
  std::uint32_t step = 0;
  if (const auto tool = ActiveTool()) tool->GetStep(&step);
  return step;
}

// These two kinds work on a settings number and not on a tool's value, so the number comes before
// any tool is selected.
bool CToolCmdHandler::ValueFirst() const {
  return descriptor_.value == TValueKind::kSettingsTag ||
         descriptor_.value == TValueKind::kSettingsStep;
}

int CToolCmdHandler::Start(int passive) {
  valueGiven_ = false;
  const char16_t* name = ToolName();
  Ordix::ICmdContext* context = Context();
  if (!context) return Ordix::kHandlerCancelled;
  // Tested before SelectTool, so that a refused command leaves the window's current tool in place.
  // A passive start skips the test.
  if (!passive && !HasSelection()) {
    if (Ordix::ICmdIOTarget* io = IO()) io->PrintError(Ordix::kErrNothingSelected, 0);
    return Ordix::kHandlerCancelled;
  }
  const bool selectNow = !passive && !IsDummy(name) && !ValueFirst();
  if (selectNow && context->SelectTool(name, descriptor_.temporary) != Ordix::kOk) {
    if (Ordix::ICmdIOTarget* io = IO()) io->PrintError(Ordix::kErrNotAvailable, 0);
    return Ordix::kHandlerCancelled;
  }
  // Typed, the offset starts by its through point, which also gives the
  // side, or its distance; from the menu by the two points of its distance.
  if (auto* offset = OffsetTool(ActiveTool().get())) {
    const std::uint32_t mode = selectNow ? Ferrux::ICADToolOffsetImp::kModeThrough : 0;
    if (offset->GetMode() != mode) offset->SetMode(mode);
  }
  // Marks the tool as already seen, so WantsPassiveStart does not report the tool this command has
  // just selected as one started elsewhere.
  lastActive_ = !IsDummy(name);
  step_ = ToolStep();
  std::u16string description;
  if (GetDefMsg(kMsgDescription, description) == Ordix::kOk)
    if (Ordix::ICmdIOTarget* io = IO()) io->PrintLine(description.c_str());
  DoStep();
  return Ordix::kHandlerGoesOn;
}

Ferrux::ICADToolOffset* CToolCmdHandler::OffsetTool(Utensa::ITool* tool) const {
  return descriptor_.value == TValueKind::kOffset ? dynamic_cast<Ferrux::ICADToolOffset*>(tool)
                                                  : nullptr;
}

// A distance is welcome only in through mode, before the first point and before another distance
// was typed. Once step 1 is reached, the prompt goes back to points.
bool CToolCmdHandler::OffsetTakesValue() const {
  const auto tool = ActiveTool();
  const Ferrux::ICADToolOffset* offset = OffsetTool(tool.get());
  return offset && offset->GetMode() == Ferrux::ICADToolOffsetImp::kModeThrough &&
         !offset->HasTypedDistance() && ToolStep() == 0;
}

bool CToolCmdHandler::PromptsValue() const {
  if (ValueFirst()) return !valueGiven_;
  if (descriptor_.value == TValueKind::kPointZ) return true;
  return OffsetTakesValue();
}

// The cap of 9 keeps point messages within 10 to 19, below kMsgValue at 20: step 3 gives 13, step
// 14 gives 19.
std::uint32_t CToolCmdHandler::PointPrompt() const {
  const auto tool = ActiveTool();
  const Ferrux::ICADToolOffset* offset = OffsetTool(tool.get());
  // After a typed distance only the side is left.
  if (offset && offset->HasTypedDistance()) return kMsgPointBase + 2;
  return kMsgPointBase + std::min<std::uint32_t>(step_, 9);
}

int CToolCmdHandler::DoStep() {
  Ordix::ICmdIOTarget* io = IO();
  if (!io) return Ordix::kOk;
  std::u16string text;
  if (PromptsValue()) {
    if (GetDefMsg(kMsgValue, text) != Ordix::kOk) return io->ShowQuestionPrompt();
    return io->ShowPromptReal4(WithUnit(text, 1).c_str(), DefaultValue());
  }
  // Later points of a list share the prompt of the last step that has one.
  for (std::uint32_t id = PointPrompt();; --id) {
    // With step 3 and only messages 10 and 11 defined, the ids tried are 13, 12 and 11, and 11 is
    // shown. The test against the base follows the lookup, so 10 is tried too before the plain
    // question prompt is used.
    if (GetDefMsg(id, text) == Ordix::kOk) return io->ShowPrompt(WithUnit(text, 0).c_str());
    if (id == kMsgPointBase) return io->ShowQuestionPrompt();
  }
}

bool CToolCmdHandler::HasSelection() const {
  std::uint32_t selected = 0;
  Ordix::ICmdContext* context = Context();
  // A context that cannot say lets the tool decide.
  return !descriptor_.needsSelection || !context ||
         context->QueryDataValue(kSelectedCountValue, &selected) != Ordix::kOk || selected != 0;
}

// Fills the first text conversion only when the prompt has exactly kept + 1 conversions, all of
// them text; otherwise the prompt comes back unchanged. With kept 1, "Distance (%s) <%s>" and the
// unit mm become "Distance (mm) <%s>", because the second argument is itself "%s".
std::u16string CToolCmdHandler::WithUnit(const std::u16string& prompt, std::size_t kept) const {
  const Avvix::ParsedFormat parsed = Avvix::ParseFormat(prompt);
  if (parsed.badOffset || parsed.conversions.size() != kept + 1 ||
      std::any_of(parsed.conversions.begin(), parsed.conversions.end(),
                  [](const auto& c) { return c.kind != Avvix::ArgKind::Text; }))
    return prompt;
  std::u16string unit;
  if (Ordix::ICmdContext* context = Context()) context->QueryDataValue(kLengthUnitValue, &unit);
  // The conversions kept stay for the output target to fill.
  std::vector<Avvix::FormatArg> args(kept + 1, Avvix::FormatArg(std::u16string(u"%s")));
  args.front() = unit;
  return Avvix::FormatChecked(prompt, args);
}

std::uint32_t CToolCmdHandler::Expects() const {
  // Until the number is stored no point is accepted, since the command has not yet selected its
  // tool.
  if (ValueFirst() && !valueGiven_) return Ordix::kExpectValue;
  std::uint32_t expects = descriptor_.points > 0 || descriptor_.list ? Ordix::kExpectPoint : 0;
  // A pivot tool takes an angle or a factor in place of its next points.
  if (descriptor_.value == TValueKind::kToolValue && step_ >= 1) expects |= Ordix::kExpectValue;
  // The offset takes a distance in place of its points; a Z is typed.
  if (descriptor_.value == TValueKind::kOffset || descriptor_.value == TValueKind::kPointZ)
    expects |= Ordix::kExpectValue;
  return expects;
}

std::u16string CToolCmdHandler::GetOptions() const {
  return GetDefPart(2);
}

// Brings step_ up to date and tells the caller whether it moved. All ways of ending that depend on
// the tool's own progress are decided here.
int CToolCmdHandler::Follow(bool& stepChanged) {
  stepChanged = false;
  // Before its value a value command has no tool to follow.
  if (ValueFirst() && !valueGiven_) return Ordix::kHandlerGoesOn;
  const int place = ToolPlace();
  // The user chose another tool, or a temporary tool ended itself and gave
  // the window back to the one under it.
  if (place == 2) return Ordix::kHandlerCancelled;
  // While a temporary tool lies on top, ToolStep would read that tool's step, so step_ is left
  // alone until the command's own tool is active again.
  if (place == 1) return Ordix::kHandlerGoesOn;
  const std::uint32_t step = ToolStep();
  stepChanged = step != step_;
  // A step lower than the last one seen is taken as a finished figure: going from 2 back to 0 ends
  // the command, unless the descriptor lets it repeat.
  const bool figureDone = step < step_;
  step_ = step;
  if (figureDone && !descriptor_.repeats) return Ordix::kHandlerDone;
  return Ordix::kHandlerGoesOn;
}

// Prompts again even when the step has not moved, so the user gets a new prompt after refused
// input.
int CToolCmdHandler::AfterInput() {
  bool changed = false;
  const int answer = Follow(changed);
  if (answer == Ordix::kHandlerGoesOn) DoStep();
  return answer;
}

// Prompts only when the step has changed, for instance after a click in the window; otherwise each
// poll would print the same prompt again.
int CToolCmdHandler::Poll() {
  bool changed = false;
  const int answer = Follow(changed);
  if (answer == Ordix::kHandlerGoesOn && changed) DoStep();
  return answer;
}

int CToolCmdHandler::OnPoint(const Kartex::T_POINT3D& point, int coordinates,
                             int imageCoordinates) {
  Ordix::ICmdContext* context = Context();
  if (!context) return Ordix::kHandlerCancelled;
  Kartex::T_POINT3D p = point;
  // With only x and y typed, z is cleared and kClickOwnZ stays unset; a third coordinate keeps its
  // z and sets the flag.
  if (coordinates < 3) p.z = 0;
  int flag = imageCoordinates || descriptor_.imageCoordinates ? Ordix::ICmdContext::kClickImage : 0;
  if (coordinates >= 3) flag |= Ordix::ICmdContext::kClickOwnZ;
  context->SimulateClick(&p, flag);
  return AfterInput();
}

// Gives the number a prompt offers, which OnEmptyInput also uses as the answer and OnOption as the
// base for a step. A Z command tries the selection's shared value first and falls back to the
// settings tag; when nothing can be read the result is 0.
double CToolCmdHandler::DefaultValue() const {
  if (!ValueFirst() && descriptor_.value != TValueKind::kOffset &&
      descriptor_.value != TValueKind::kPointZ)
    return 0;
  void* out = nullptr;
  Ordix::ICmdContext* context = Context();
  if (!context) return 0;
  if (descriptor_.value == TValueKind::kPointZ) {
    TSelectionValue shared{descriptor_.tag};
    if (context->QueryDataValue(kSelectionValue, &shared) == Ordix::kOk) return shared.value;
  }
  if (context->QueryInterfaceByName(u"DocumentSettings", &out) != Ordix::kOk || !out) return 0;
  auto set = Fondix::StdRef<Tabrex::ITaggedValSet>::Adopt(static_cast<Tabrex::ITaggedValSet*>(out));
  Tabrex::TaggedValSetValue value{};
  value.Size = Tabrex::kTaggedValSetValueSize;
  return set->GetValue(descriptor_.tag, &value) == 0 ? value.Value.F64 : 0;
}

bool CToolCmdHandler::StoreSettingsValue(double number) {
  void* out = nullptr;
  Ordix::ICmdContext* context = Context();
  if (!context || context->QueryInterfaceByName(u"DocumentSettings", &out) != Ordix::kOk || !out)
    return false;
  auto set = Fondix::StdRef<Tabrex::ITaggedValSet>::Adopt(static_cast<Tabrex::ITaggedValSet*>(out));
  Tabrex::TaggedValSetValue value{};
  value.Size = Tabrex::kTaggedValSetValueSize;
  value.Tag = descriptor_.tag;
  value.Value.F64 = number;
  return set->SetValue(&value) == 0;
}

// Takes one of three ways: a settings number is stored, a Z becomes a click, and anything else
// goes to the active tool as a typed value.
int CToolCmdHandler::OnValue(double value) {
  Ordix::ICmdIOTarget* io = IO();
  if (ValueFirst() && !valueGiven_) {
    if (!StoreSettingsValue(value)) {
      if (io) io->PrintError(Ordix::kErrNotAvailable, 0);
      return Ordix::kHandlerCancelled;
    }
    // Set before DoStep, because PromptsValue and Expects switch from the number to points on this
    // flag.
    valueGiven_ = true;
    if (descriptor_.points == 0) return Ordix::kHandlerDone;
    // Then the objects are picked with the tool.
    if (Ordix::ICmdContext* context = Context())
      if (context->SelectTool(ToolName(), descriptor_.temporary) != Ordix::kOk) {
        if (io) io->PrintError(Ordix::kErrNotAvailable, 0);
        return Ordix::kHandlerCancelled;
      }
    step_ = ToolStep();
    DoStep();
    return Ordix::kHandlerGoesOn;
  }
  if (descriptor_.value == TValueKind::kPointZ) {
    // As a picked point with that Z; where it lies does not matter.
    Ordix::ICmdContext* context = Context();
    if (!context || ToolPlace() != 0) return Ordix::kHandlerCancelled;
    const Kartex::T_POINT3D p{0, 0, value};
    context->SimulateClick(&p, Ordix::ICmdContext::kClickImage);
    // If the click ended the tool, Follow would find it gone and report a cancelled command; here
    // that counts as done.
    return ToolPlace() == 0 ? AfterInput() : Ordix::kHandlerDone;
  }
  const auto tool = ActiveTool();
  auto* typed = dynamic_cast<Ferrux::ICADToolTypedValue*>(tool.get());
  // An angle is typed in degrees; the tool counts radians.
  if (descriptor_.unit == TValueUnit::kDegrees) value *= std::numbers::pi / 180.0;
  // A tool that takes no typed values counts as a refusal. Neither refusal ends the command by
  // itself: a message is printed and AfterInput decides what follows.
  const int taken = typed ? typed->SetValue(value) : Ordix::kNo;
  if (taken != Ordix::kOk && io) {
    std::u16string refused;
    if (taken == Utensa::kBadArgument && GetDefMsg(kMsgValueRefused, refused) == Ordix::kOk)
      io->PrintLine(refused.c_str());
    else
      io->PrintError(Ordix::kErrUnexpectedInput, 0);
  }
  return AfterInput();
}

bool CToolCmdHandler::SendKey(std::uint32_t key) {
  const auto manager = Manager();
  if (!manager) return false;
  Utensa::KeyToolRequest request = Utensa::MakeKeyToolRequest(key, false, false, false);
  return manager->ProcessInputEvent(&request) == Utensa::kOk;
}

int CToolCmdHandler::OnOption(std::size_t index) {
  // The index is checked against the two entries of options; a higher one falls through to the
  // unexpected input message.
  const TOptionKind kind = index < 2 ? descriptor_.options[index] : TOptionKind::kNone;
  switch (kind) {
    case TOptionKind::kCloseFigure: {
      // The figure drawn so far ends closed, whichever way its points came.
      const auto tool = ActiveTool();
      auto* closable = dynamic_cast<Ferrux::ICADToolClosable*>(tool.get());
      if ((!closable || closable->CloseFigure() != Utensa::kOk) && IO())
        IO()->PrintError(Ordix::kErrUnexpectedInput, 0);
      return AfterInput();
    }
    case TOptionKind::kDropLastPoint:
      SendKey(Ferrux::kKeyBackspace);
      return AfterInput();
    case TOptionKind::kStepUp:
    case TOptionKind::kStepDown: {
      // A stored 4 becomes 5 with kStepUp and 3 with kStepDown, and the command ends without
      // selecting a tool.
      const double now = DefaultValue();
      if (!StoreSettingsValue(now + (kind == TOptionKind::kStepUp ? 1 : -1))) {
        if (Ordix::ICmdIOTarget* io = IO()) io->PrintError(Ordix::kErrNotAvailable, 0);
        return Ordix::kHandlerCancelled;
      }
      return Ordix::kHandlerDone;
    }
    case TOptionKind::kNone:
      break;
  }
  if (Ordix::ICmdIOTarget* io = IO()) io->PrintError(Ordix::kErrUnexpectedInput, 0);
  DoStep();
  return Ordix::kHandlerGoesOn;
}

int CToolCmdHandler::OnEmptyInput() {
  // Enter finishes a list that has points; otherwise it ends the command.
  if (descriptor_.list && ToolPlace() == 0 && ToolStep() > 0) {
    SendKey(Ferrux::kKeyReturn);
    return AfterInput();
  }
  // Enter takes the distance or the Z the prompt offers.
  if (OffsetTakesValue() || (descriptor_.value == TValueKind::kPointZ && ToolPlace() == 0))
    return OnValue(DefaultValue());
  return Ordix::kHandlerDone;
}

int CToolCmdHandler::OnCancel(int) {
  return Ordix::kOk;
}

// Answers kOk only at the change from inactive to active: the first call that finds the tool
// active says yes, the next says no until the tool has been seen inactive again.
int CToolCmdHandler::WantsPassiveStart() {
  if (IsDummy(ToolName())) return Ordix::kNo;
  const auto manager = Manager();
  const bool active = manager && manager->IsToolActiveByName(ToolName()) == Utensa::kOk;
  const bool justStarted = active && !lastActive_;
  lastActive_ = active;
  return justStarted ? Ordix::kOk : Ordix::kNo;
}

}  // namespace Haxel
