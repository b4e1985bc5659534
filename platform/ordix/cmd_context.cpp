/*
 * Keeps the commands registered in one place of the context tree and the links between contexts.
 * RegisterCmd turns a definition text into an entry, whose folded words the processor searches
 * when a name is typed and whose factory makes the handler. The links up and down are plain
 * pointers, so a context detaches itself and its children when it dies. Root climbs those links;
 * through the root a context reaches the processor, which cancels running handlers, and the record
 * of which context is active.
 */
#include "platform/ordix/cmd_context.h"

#include <algorithm>

#include "platform/lintra/wide_text.h"
#include "platform/ordix/input_grammar.h"

namespace Ordix {
namespace {

bool IsOneWord(std::u16string_view word) {
  return !word.empty() && std::none_of(word.begin(), word.end(), [](char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
  });
}

}  // namespace

ICmdContextImp::~ICmdContextImp() {
  // Handlers may still point at the entries: they go first.
  running_.reset();
  for (auto& entry : entries_) entry->keptAlive.reset();
  Detach();
  // A child's Detach erases it from children_, so the loop has to walk a copy.
  const std::vector<ICmdContext*> children = children_;
  for (ICmdContext* child : children) child->Detach();
}

int ICmdContextImp::RegisterCmd(const char16_t* definition, CmdHandlerFactory factory,
                                const void* user, std::uint32_t registrationId,
                                std::uint16_t* outId) {
  if (!definition || !factory) return kBadArgument;
  auto entry = std::make_unique<TCmdCtxRegEntry>();
  std::u16string_view rest(definition);
  // "zoom;z,zo;in,out" gives the name "zoom", the aliases "z,zo", the options "in,out" and two
  // empty parts. The fifth part takes all that is left, so a semicolon in it stays: "a;b;c;d;e;f"
  // ends with "e;f".
  for (std::size_t part = 0; part < 5; ++part) {
    const std::size_t semi = part < 4 ? rest.find(u';') : std::u16string_view::npos;
    entry->definition[part] = std::u16string(TrimBlanks(rest.substr(0, semi)));
    if (semi == std::u16string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  entry->name = entry->definition[0];
  if (!IsOneWord(entry->name)) return kBadArgument;
  entry->aliases = SplitList(entry->definition[1]);
  entry->folded.push_back(Lintra::FoldCase(entry->name));
  for (const auto& alias : entry->aliases) {
    if (!IsOneWord(alias)) return kBadArgument;
    entry->folded.push_back(Lintra::FoldCase(alias));
  }
  // Words must be unique within this context only; another context may use the same word, and the
  // nearer one is then found first. The entry is still local here, so a refusal leaves the list
  // and nextId_ untouched.
  for (const auto& other : entries_)
    for (const auto& word : entry->folded)
      if (std::find(other->folded.begin(), other->folded.end(), word) != other->folded.end())
        return kWrongState;
  entry->factory = factory;
  entry->user = user;
  entry->registrationId = registrationId;
  entry->id = nextId_++;
  entry->context = this;
  if (outId) *outId = entry->id;
  entries_.push_back(std::move(entry));
  return kOk;
}

int ICmdContextImp::UnregisterAllCmds() {
  // The handler running here may belong to a command of a context above, and then it goes on. One
  // of our own is cancelled while its entry is still listed, because CancelCmd reports the end
  // only for an entry its context still holds.
  if (ICmdHandler* running = running_.get()) {
    const TCmdCtxRegEntry* entry = running->GetEntry();
    if (entry && HoldsEntry(entry)) {
      if (ICmdProcessor* processor = TreeProcessor())
        processor->CancelCmd(this, kReasonCancelled);
      else
        running_.reset();
    }
  }
  // Kept handlers are let go before the entries they point to.
  std::vector<std::unique_ptr<TCmdCtxRegEntry>> gone;
  // Once the list is swapped out, whatever the releases call back finds no commands here, while
  // the entries themselves live until the method returns.
  gone.swap(entries_);
  for (auto& entry : gone) entry->keptAlive.reset();
  nextId_ = 1;
  return kOk;
}

int ICmdContextImp::CreateAndKeepAlive(ICmdProcessor* processor, std::uint16_t id) {
  for (auto& entry : entries_) {
    if (entry->id != id) continue;
    // A second call for the same id keeps the first handler and makes no other.
    if (entry->keptAlive) return kOk;
    ICmdHandler* handler = entry->factory(entry.get(), processor);
    if (!handler) return kCreationFailed;
    entry->keptAlive = Fondix::StdRef<ICmdHandler>::Adopt(handler);
    return kOk;
  }
  return kNo;
}

// A stop by the callback also answers kOk, so a caller that searches must note its find through
// user. The callback must not register or unregister commands here, as the loop walks entries_
// itself.
int ICmdContextImp::EnumCmds(EnumCmdsProc callback, void* user) {
  if (!callback) return kBadArgument;
  for (const auto& entry : entries_)
    if (callback(entry.get(), user) != 0) break;
  return kOk;
}

int ICmdContextImp::SetSuperCtx(ICmdContext* super) {
  if (super == this) return kBadArgument;
  // A linked context cannot be moved straight to another parent: Detach has to come first.
  if (super_ && super) return kWrongState;
  super_ = super;
  attached_ = true;
  if (auto* imp = dynamic_cast<ICmdContextImp*>(super)) imp->children_.push_back(this);
  return kOk;
}

int ICmdContextImp::RemoveChildCtx(ICmdContext* child) {
  auto at = std::find(children_.begin(), children_.end(), child);
  if (!child || at == children_.end()) return kNo;
  if (child->RunningHandler()) {
    if (ICmdProcessor* processor = TreeProcessor())
      processor->CancelCmd(child, kReasonCancelled);
    else
      child->SetRunningHandler(nullptr);
  }
  // The child may have been removed meanwhile by what the cancel did.
  at = std::find(children_.begin(), children_.end(), child);
  if (at != children_.end()) children_.erase(at);
  if (IRootCmdContext* root = Root())
    if (root->GetActiveCtx() == child) root->SetActiveCtx(nullptr);
  child->Detach();
  return kOk;
}

void ICmdContextImp::Detach() {
  attached_ = false;
  if (!super_) return;
  if (auto* imp = dynamic_cast<ICmdContextImp*>(super_)) {
    auto& list = imp->children_;
    list.erase(std::remove(list.begin(), list.end(), static_cast<ICmdContext*>(this)), list.end());
  }
  // Root has to be asked before super_ is cleared; afterwards the climb would stop at this context
  // and the root would keep pointing at it as active.
  if (IRootCmdContext* root = Root())
    if (root->GetActiveCtx() == this) root->SetActiveCtx(nullptr);
  super_ = nullptr;
}

int ICmdContextImp::Activate() {
  IRootCmdContext* root = Root();
  if (!root) return kWrongState;
  // The root is stored as null, which GetActiveCtx reads as the root itself.
  root->SetActiveCtx(root == dynamic_cast<IRootCmdContext*>(this) ? nullptr : this);
  return kOk;
}

int ICmdContextImp::QueryInterfaceByName(const char16_t* name, void** out) {
  if (out) *out = nullptr;
  if (!name || !out) return kBadArgument;
  return super_ ? super_->QueryInterfaceByName(name, out) : kBadArgument;
}

int ICmdContextImp::QueryDataValue(const char16_t* name, void* out) {
  if (!name || !out) return kBadArgument;
  // A data name that no context knows ends as kNo at the top, unlike an interface name, which ends
  // as kBadArgument.
  return super_ ? super_->QueryDataValue(name, out) : kNo;
}

int ICmdContextImp::SelectTool(const char16_t*, int) {
  return kNotImplemented;
}

int ICmdContextImp::SimulateClick(const Kartex::T_POINT3D*, int) {
  return kNotImplemented;
}

int ICmdContextImp::DispatchAppCmd(std::uint32_t, void*, int) {
  return kNo;
}

int ICmdContextImp::CmdHandlerTerminated(const TCmdCtxRegEntry*, int) {
  return kOk;
}

std::vector<const TCmdCtxRegEntry*> ICmdContextImp::Entries() const {
  std::vector<const TCmdCtxRegEntry*> list;
  for (const auto& entry : entries_) list.push_back(entry.get());
  return list;
}

bool ICmdContextImp::HoldsEntry(const TCmdCtxRegEntry* entry) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [entry](const auto& e) { return e.get() == entry; });
}

void ICmdContextImp::SetRunningHandler(ICmdHandler* handler) {
  // Replacing the handler drops the reference held here, so a caller that still needs the old one
  // must hold its own, as CancelCmd and Settle do.
  running_ = Fondix::StdRef<ICmdHandler>::Share(handler);
}

IRootCmdContext* ICmdContextImp::Root() const {
  const ICmdContext* at = this;
  while (at->GetSuperCtx()) at = at->GetSuperCtx();
  return dynamic_cast<IRootCmdContext*>(const_cast<ICmdContext*>(at));
}

ICmdProcessor* ICmdContextImp::TreeProcessor() const {
  IRootCmdContext* root = Root();
  return root ? root->GetCmdProcessor() : nullptr;
}

int IRootCmdContextImp::SetCmdProcessor(ICmdProcessor* processor) {
  processor_ = processor;
  return kOk;
}

ICmdContext* IRootCmdContextImp::GetActiveCtx() const {
  return active_ ? active_ : const_cast<IRootCmdContextImp*>(this);
}

int IRootCmdContextImp::RemoveChildCtx(ICmdContext* child) {
  return ICmdContextImp::RemoveChildCtx(child);
}

}  // namespace Ordix
