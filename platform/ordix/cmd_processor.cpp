/*
 * Turns typed lines into command starts or into input for the handler running in the active
 * context. HandleUserInput parses the line and passes it to InputForHandler when a handler runs;
 * otherwise FindCmd looks up the first word and StartCmd runs the command. Handler answers to
 * start, input and poll go through Settle, which decides whether the handler keeps the prompt,
 * while CancelCmd ends a handler from outside. A handler's code may cancel commands or remove
 * contexts, so references are held across such calls and the state is checked again after them.
 */
#include "platform/ordix/cmd_processor.h"

#include <algorithm>
#include <vector>

#include "platform/lintra/wide_text.h"
#include "platform/ordix/cmd_io_target.h"
#include "platform/ordix/input_grammar.h"

namespace Ordix {
namespace {

bool StartsWith(const std::u16string& text, const std::u16string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

ICmdProcessorImp::~ICmdProcessorImp() {
  // The root keeps an uncounted pointer to its processor, which must not outlive this object.
  if (root_) root_->SetCmdProcessor(nullptr);
}

int ICmdProcessorImp::SetGetMsgProc(GetMsgProc proc, void* user) {
  msgProc_ = proc;
  msgUser_ = user;
  return kOk;
}

int ICmdProcessorImp::SetIOTarget(ICmdIOTarget* target) {
  io_ = Fondix::StdRef<ICmdIOTarget>::Share(target);
  return kOk;
}

int ICmdProcessorImp::SetRootCtx(IRootCmdContext* root) {
  // Only this direction is linked here; the root learns of its processor through SetCmdProcessor,
  // and until then its contexts cannot cancel through it.
  root_ = Fondix::StdRef<IRootCmdContext>::Share(root);
  return kOk;
}

int ICmdProcessorImp::GetMsg(std::uint32_t id, std::u16string& text) const {
  text.clear();
  if (!msgProc_) return kNo;
  std::u16string buffer(2048, u'\0');
  if (msgProc_(id, buffer.data(), std::uint32_t(buffer.size()), msgUser_) == 0) return kNo;
  // The text ends at the first zero. If the callback fills all 2048 units, the string's own
  // terminator still bounds the count.
  buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
  text = std::move(buffer);
  return kOk;
}

void ICmdProcessorImp::Error(std::uint32_t code, std::int32_t argument) const {
  if (io_) io_->PrintError(code, argument);
}

ICmdContext* ICmdProcessorImp::ActiveCtx() const {
  return root_ ? root_->GetActiveCtx() : nullptr;
}

const TCmdCtxRegEntry* ICmdProcessorImp::FindCmd(ICmdContext* from, std::u16string_view name,
                                                 int* matches) const {
  if (matches) *matches = 0;
  const std::u16string folded = Lintra::FoldCase(name);
  // An empty word would count as the beginning of every command.
  if (folded.empty()) return nullptr;
  // Whole words are tried along the entire chain before beginnings, so an exact match in the root
  // wins over a longer word in a window. With "line" in the root and "linear" in the window,
  // "line" starts the first, while "lin" matches both and, if their registration ids differ, gives
  // null with *matches 2.
  for (ICmdContext* at = from; at; at = at->GetSuperCtx())
    for (const TCmdCtxRegEntry* entry : at->Entries())
      if (std::find(entry->folded.begin(), entry->folded.end(), folded) != entry->folded.end()) {
        if (matches) *matches = 1;
        return entry;
      }
  // A command of a nearer context hides the one above it with the same
  // registration id.
  std::vector<const TCmdCtxRegEntry*> found;
  // Climbing from the nearest context puts nearer commands into found first, which the hiding test
  // relies on. Only a nearer command that fits the typed beginning itself can hide one above, and
  // two in the same context never hide each other. An entry counts once even if both its name and
  // an alias fit.
  for (ICmdContext* at = from; at; at = at->GetSuperCtx())
    for (const TCmdCtxRegEntry* entry : at->Entries()) {
      const bool begins = std::any_of(entry->folded.begin(), entry->folded.end(),
                                      [&](const auto& word) { return StartsWith(word, folded); });
      const bool hidden = std::any_of(found.begin(), found.end(), [&](const auto* f) {
        return f->registrationId == entry->registrationId && f->context != entry->context;
      });
      if (begins && !hidden) found.push_back(entry);
    }
  if (matches) *matches = int(found.size());
  return found.size() == 1 ? found.front() : nullptr;
}

int ICmdProcessorImp::RunCmd(const char16_t* name) {
  ICmdContext* context = ActiveCtx();
  if (!name || !context) return kBadArgument;
  int matches = 0;
  // The whole trimmed name is looked up, so "zoom in" finds nothing here, whereas HandleUserInput
  // would take just the first word.
  const TCmdCtxRegEntry* entry = FindCmd(context, TrimBlanks(name), &matches);
  if (!entry) {
    Error(matches > 1 ? kErrAmbiguous : kErrUnknownCommand, matches);
    return kNo;
  }
  return StartCmd(context, entry, 0);
}

int ICmdProcessorImp::StartCmd(ICmdContext* context, const TCmdCtxRegEntry* entry, int passive) {
  // The cancel or the handler's start may remove the context from the tree, yet it is still used
  // afterwards.
  Fondix::StdRef<ICmdContext> hold = Fondix::StdRef<ICmdContext>::Share(context);
  if (context->RunningHandler()) CancelCmd(context, kReasonCancelled);
  // What the cancel ran may have unregistered the command.
  if (!entry->context->HoldsEntry(entry)) {
    Error(kErrNotAvailable);
    return kNo;
  }
  // A kept handler is reused and carries its state from one run to the next; a fresh one is held
  // only by this reference and the context's.
  Fondix::StdRef<ICmdHandler> handler =
      entry->keptAlive ? entry->keptAlive
                       : Fondix::StdRef<ICmdHandler>::Adopt(entry->factory(entry, this));
  if (!handler) {
    Error(kErrNotAvailable);
    return kNo;
  }
  // Set before Start, so that a cancel arriving during Start finds the handler and Settle can tell
  // whether it is still the running one.
  context->SetRunningHandler(handler.get());
  const int answer = handler->Start(passive);
  return Settle(context, handler.get(), answer);
}

int ICmdProcessorImp::Settle(ICmdContext* context, ICmdHandler* handler, int answer) {
  // False when the call just made got the handler cancelled or replaced, or took the context out
  // of the tree; even kHandlerGoesOn then no longer keeps the prompt.
  const bool running = context->RunningHandler() == handler && context->Attached();
  if (answer == kHandlerGoesOn && running) return 0;
  Fondix::StdRef<ICmdHandler> hold = Fondix::StdRef<ICmdHandler>::Share(handler);
  if (context->RunningHandler() == handler) context->SetRunningHandler(nullptr);
  // A handler that was cancelled meanwhile has been told already.
  if (!running) return 1;
  // From here the handler ended by its own answer: kHandlerDone is reported as reason 0, any other
  // as reason 1. The report goes to the context that registered the command, which may lie above
  // the one it ran in.
  const TCmdCtxRegEntry* entry = handler->GetEntry();
  if (entry && entry->context && entry->context->HoldsEntry(entry))
    entry->context->CmdHandlerTerminated(entry,
                                         answer == kHandlerDone ? kReasonDone : kReasonCancelled);
  return 1;
}

int ICmdProcessorImp::CancelCmd(ICmdContext* context, int reason) {
  if (!context || !context->RunningHandler()) return kNo;
  Fondix::StdRef<ICmdHandler> handler =
      Fondix::StdRef<ICmdHandler>::Share(context->RunningHandler());
  // Cleared before OnCancel, so a nested cancel answers kNo and a Settle still waiting further up
  // the stack sees that the handler is no longer running and sends no second report. The local
  // reference keeps the handler alive meanwhile.
  context->SetRunningHandler(nullptr);
  handler->OnCancel(reason);
  const TCmdCtxRegEntry* entry = handler->GetEntry();
  if (entry && entry->context && entry->context->HoldsEntry(entry))
    entry->context->CmdHandlerTerminated(entry, reason);
  return kOk;
}

int ICmdProcessorImp::HandleUserInput(const char16_t* line) {
  ICmdContext* context = ActiveCtx();
  if (!context) return 1;
  Fondix::StdRef<ICmdContext> hold = Fondix::StdRef<ICmdContext>::Share(context);
  const TTypedInput in = ParseTypedInput(line ? std::u16string_view(line) : std::u16string_view());
  Fondix::StdRef<ICmdHandler> handler =
      Fondix::StdRef<ICmdHandler>::Share(context->RunningHandler());
  if (in.kind == TTypedInput::Kind::kEmpty)
    return handler ? Settle(context, handler.get(), handler->OnEmptyInput()) : 1;
  if (handler) return InputForHandler(context, handler.get(), in);
  if (in.kind != TTypedInput::Kind::kWords) {
    Error(in.kind == TTypedInput::Kind::kError ? in.error : kErrUnexpectedInput, in.errorArgument);
    return 1;
  }
  int matches = 0;
  const TCmdCtxRegEntry* entry = FindCmd(context, in.firstWord, &matches);
  if (!entry) {
    Error(matches > 1 ? kErrAmbiguous : kErrUnknownCommand, matches);
    return 1;
  }
  return StartCmd(context, entry, 0);
}

// The order decides what a line means: first an option keyword, then free text if expected, then a
// point or number, and last the name of another command.
int ICmdProcessorImp::InputForHandler(ICmdContext* context, ICmdHandler* handler,
                                      const TTypedInput& in) {
  const std::uint32_t expects = handler->Expects();
  // A refusal answers 0 because the handler still owns the prompt, which DoStep shows again after
  // the error.
  auto refused = [&](std::uint32_t code, std::int32_t argument) {
    Error(code, argument);
    handler->DoStep();
    return 0;
  };
  const bool oneToken = in.text.find_first_of(u" \t") == std::u16string::npos;
  if (oneToken) {
    // An option keyword, by its unique beginning.
    const std::u16string typed = Lintra::FoldCase(in.text);
    const std::vector<std::u16string> options = SplitList(handler->GetOptions());
    std::vector<std::size_t> hits;
    for (std::size_t i = 0; i < options.size(); ++i) {
      const std::u16string option = Lintra::FoldCase(options[i]);
      // An exact keyword discards the beginnings collected so far. With the options "Layers,Lay",
      // typing "lay" first notes index 0, then settles on index 1; "la" fits both and is refused
      // as ambiguous with the argument 2.
      if (option == typed) {
        hits.assign(1, i);
        break;
      }
      if (StartsWith(option, typed)) hits.push_back(i);
    }
    if (hits.size() == 1) return Settle(context, handler, handler->OnOption(hits.front()));
    if (hits.size() > 1) return refused(kErrAmbiguous, std::int32_t(hits.size()));
  }
  // A handler that expects text also receives numbers, points and lines that failed to parse, so
  // no other command can be started by typing while it waits.
  if (expects & kExpectText) return Settle(context, handler, handler->OnText(in.text));
  switch (in.kind) {
    case TTypedInput::Kind::kError:
      return refused(in.error, in.errorArgument);
    case TTypedInput::Kind::kPoint:
      if (!(expects & kExpectPoint)) return refused(kErrUnexpectedInput, 0);
      return Settle(context, handler,
                    handler->OnPoint(in.point, in.coordinates, in.imageCoordinates ? 1 : 0));
    case TTypedInput::Kind::kNumber:
      if (expects & kExpectValue) return Settle(context, handler, handler->OnValue(in.number));
      // The argument 0 tells the target that a number would not do in place of the point.
      return refused(expects & kExpectPoint ? kErrPointExpected : kErrUnexpectedInput, 0);
    default:
      break;
  }
  int matches = 0;
  const TCmdCtxRegEntry* entry = FindCmd(context, in.firstWord, &matches);
  // Naming another command ends the running one: StartCmd cancels it before starting the new
  // handler.
  if (entry) return StartCmd(context, entry, 0);
  if (matches > 1) return refused(kErrAmbiguous, matches);
  // A word where a point was asked for is a point that did not read, and
  // where only a value was, a number that did not.
  if (expects & kExpectPoint) return refused(kErrPointExpected, expects & kExpectValue ? 1 : 0);
  if (expects & kExpectValue) return refused(kErrBadNumber, 1);
  return refused(kErrUnknownCommand, 0);
}

int ICmdProcessorImp::DispatchAppCmd(std::uint32_t code, void* data) {
  // The nearest context is asked first, and the first to answer kOk stops the climb.
  for (ICmdContext* at = ActiveCtx(); at; at = at->GetSuperCtx())
    if (at->DispatchAppCmd(code, data, 0) == kOk) return kOk;
  return kNo;
}

int ICmdProcessorImp::IdlePoll() {
  if (!root_) return kNo;
  // Polling may add or remove children, so the loop walks its own counted list of the root and its
  // direct children; those detached meanwhile are skipped.
  std::vector<Fondix::StdRef<ICmdContext>> contexts;
  contexts.push_back(Fondix::StdRef<ICmdContext>::Share(root_.get()));
  for (ICmdContext* child : root_->Children())
    contexts.push_back(Fondix::StdRef<ICmdContext>::Share(child));
  for (auto& context : contexts) {
    ICmdHandler* handler = context->RunningHandler();
    if (!handler || !context->Attached()) continue;
    Fondix::StdRef<ICmdHandler> hold = Fondix::StdRef<ICmdHandler>::Share(handler);
    // Non-zero means the command is over. Only the active context brings the command prompt back,
    // so a command ending in another window leaves the prompt alone.
    if (Settle(context.get(), handler, handler->Poll()) != 0 && context.get() == ActiveCtx() && io_)
      io_->ShowCommandPrompt();
  }
  ICmdContext* active = ActiveCtx();
  if (!active || active->RunningHandler()) return kOk;
  Fondix::StdRef<ICmdContext> hold = Fondix::StdRef<ICmdContext>::Share(active);
  // The list holds plain pointers, and StartCmd may lead to entries being unregistered, so the
  // loop must stop after the first start. Only one tool is followed per call.
  for (const TCmdCtxRegEntry* entry : active->Entries()) {
    if (!entry->keptAlive || entry->keptAlive->WantsPassiveStart() != kOk) continue;
    if (StartCmd(active, entry, 1) != 0 && io_) io_->ShowCommandPrompt();
    break;
  }
  return kOk;
}

}  // namespace Ordix
