/*
 * Keeps one active and at most one suspended tool, hands input to the active tool and its friends,
 * and remembers what a tool has drawn so that it can be erased and drawn again. ProcessInputEvent
 * leads to Dispatch, Activate to Switch and DeactivateTool to EndActive; each of the three raises
 * dispatchDepth while callbacks run, then Drain works off the input that came meanwhile. Tools,
 * friends and the owner may call back into the manager from inside these steps, so the code takes
 * references and copies before a callback and looks at the shared State again where it goes on.
 */
#include "platform/utensa/tool_manager.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/fondix/std_ref.h"

namespace Utensa {
namespace {

using Fondix::StdRef;

// Requests fed from callbacks wait here; a callback that re-feeds every
// request it sees must not make the dispatch endless.
constexpr std::size_t kMaxQueued = 32;
// kMaxQueued bounds how many requests wait at once, but a callback that feeds one new request per
// dispatch keeps the queue at a single entry. This bounds the total that one Drain runs.
constexpr std::size_t kMaxQueuedDispatches = 1024;

// Other kinds (the window's notices) need only the header.
std::uint32_t RequiredSize(std::uint32_t kind) {
  if (kind <= kRequestClick) return sizeof(MouseToolRequest);
  if (kind == kRequestKey) return sizeof(KeyToolRequest);
  return sizeof(ToolRequestHeader);
}

}  // namespace

struct IToolManagerImp::State {
  // What one tool has drawn: the shapes of DrawFixed in `fixed`, the latest one of Draw in
  // `request`. A suspended tool keeps its record with `shown` false, which is how its shapes come
  // back on resume.
  struct Feedback {
    // Only compared, never called through, and not counted.
    ITool* tool;
    ToolDrawRequest request;
    bool shown;
    bool live;  // `request` holds the changing shape
    std::vector<ToolDrawRequest> fixed;
  };
  struct Friends {
    StdRef<ITool> tool;
    std::vector<StdRef<IFriendTool>> friends;
  };
  using QueuedRequest = std::array<std::uint8_t, sizeof(MouseToolRequest)>;

  IToolManagerOwner* owner = nullptr;
  StdRef<IToolRegistry> registry;
  StdRef<ITool> active;
  StdRef<ITool> suspended;
  // Bumped at every start, so a dispatch sees whether its tool was switched.
  std::uint64_t activation = 0;
  std::vector<Feedback> feedback;
  std::vector<Friends> friends;
  // Counts the dispatches and switches now running; above zero, new input is queued instead of
  // dispatched.
  int dispatchDepth = 0;
  std::deque<QueuedRequest> queue;

  // Input that arrives while a dispatch or a switch runs waits in the queue.
  struct Busy {
    explicit Busy(State& state) : s(state) { ++s.dispatchDepth; }
    ~Busy() { --s.dispatchDepth; }
    State& s;
  };
  int Dispatch(ToolRequestHeader* request);
  // Runs the waiting requests once nothing runs any more.
  void Drain();

  // The pointer holds only until a record is added or dropped, which a callback can do.
  Feedback* FindFeedback(ITool* tool) {
    for (auto& f : feedback)
      if (f.tool == tool) return &f;
    return nullptr;
  }
  Feedback& KeptFeedback(ITool* tool) {
    if (Feedback* kept = FindFeedback(tool)) return *kept;
    // A new record counts as shown but has no live shape, so DrawFixed alone is enough to have its
    // shapes erased later.
    feedback.push_back({tool, ToolDrawRequest(), true, false, {}});
    return feedback.back();
  }
  void DropFeedback(ITool* tool) {
    std::erase_if(feedback, [tool](const Feedback& f) { return f.tool == tool; });
  }
  // Returns a copy with its own references, so a friend may be attached or detached while the
  // caller loops over the list.
  std::vector<StdRef<IFriendTool>> FriendsOf(ITool* tool) const {
    for (const auto& f : friends)
      if (f.tool.get() == tool) return f.friends;
    return {};
  }
};

int IToolManagerOwnerImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IToolManagerOwner) {
    AddRef();
    *out = static_cast<IToolManagerOwner*>(this);
    return Fondix::kQIOk;
  }
  return IStdInterfaceImp::QueryInterface(iid, out);
}

int IToolManagerOwnerImp::GetToolManager(IToolManager** out) {
  if (!out) return kBadArgument;
  *out = nullptr;
  return kOk;
}

int IToolManagerOwnerImp::QueryOwnerFlag(std::uint32_t* out) {
  if (out) *out = 1;
  return kOk;
}

int IToolManagerImp::State::Dispatch(ToolRequestHeader* r) {
  const auto tool = active;
  if (!tool) return kNo;
  // Both tests are needed: a tool ended and started again has the same pointer but a new count,
  // while a tool ended with nothing to resume leaves the count alone and only empties `active`.
  const std::uint64_t started = activation;
  // Ended, replaced or restarted meanwhile.
  const auto switched = [&] { return activation != started || active.get() != tool.get(); };
  const auto friends = FriendsOf(tool.get());
  for (const auto& f : friends) {
    f->HandleEvent(tool.get(), r);
    // A switch from a friend consumed the request.
    if (switched()) return kOk;
  }
  const int answer = tool->HandleEvent(r);
  if (switched()) return answer;
  // The null request tells the friends that the tool has finished with this one.
  for (const auto& f : friends) f->HandleEvent(tool.get(), nullptr);
  return answer;
}

void IToolManagerImp::State::Drain() {
  // A nested call leaves the queue to the outermost one.
  if (dispatchDepth > 0) return;
  for (std::size_t n = 0; !queue.empty(); ++n) {
    if (n == kMaxQueuedDispatches) {
      queue.clear();
      break;
    }
    QueuedRequest next = queue.front();
    // Taken out before the dispatch, because callbacks may add to the queue or clear it. The
    // request goes to whichever tool is active by now, and is lost when there is none.
    queue.pop_front();
    Busy busy(*this);
    Dispatch(reinterpret_cast<ToolRequestHeader*>(next.data()));
  }
}

IToolManagerImp::IToolManagerImp(int) : state_(std::make_unique<State>()) {}

IToolManagerImp::~IToolManagerImp() {
  // The owner may be gone already: end the tools without calling back.
  state_->owner = nullptr;
  // The reference is moved out first, so a tool that reports from OnDeactivate is refused as no
  // longer active.
  if (auto tool = std::move(state_->suspended)) tool->OnDeactivate();
  if (auto tool = std::move(state_->active)) tool->OnDeactivate();
}

int IToolManagerImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IToolManager) {
    AddRef();
    *out = static_cast<IToolManager*>(this);
    return Fondix::kQIOk;
  }
  return IStdInterfaceImp::QueryInterface(iid, out);
}

int IToolManagerImp::SetOwner(IToolManagerOwner* owner) {
  state_->owner = owner;
  return kOk;
}

IToolManagerOwner* IToolManagerImp::GetOwner() const {
  return state_->owner;
}

int IToolManagerImp::SetToolRegistry(IToolRegistry* registry) {
  // Null always ends everything: tear-down frees the tools next.
  if (registry && registry == state_->registry.get()) return kOk;
  // The suspended tool goes first; otherwise DeactivateTool would resume it. Its shapes were
  // erased when it was suspended, so the record is dropped without sending anything.
  if (auto tool = std::move(state_->suspended)) {
    state_->DropFeedback(tool.get());
    tool->OnDeactivate();
  }
  if (state_->active) DeactivateTool();
  state_->friends.clear();
  state_->feedback.clear();
  state_->queue.clear();
  state_->registry = StdRef<IToolRegistry>::Share(registry);
  return kOk;
}

IToolRegistry* IToolManagerImp::GetToolRegistry() const {
  return state_->registry.get();
}

int IToolManagerImp::AttachFriendTool(ITool* tool, IFriendTool* friendTool, std::uint32_t) {
  if (!tool || !friendTool) return kBadArgument;
  auto& all = state_->friends;
  auto entry =
      std::find_if(all.begin(), all.end(), [tool](const auto& f) { return f.tool.get() == tool; });
  if (entry == all.end()) {
    all.push_back({StdRef<ITool>::Share(tool), {}});
    // Adding to the vector may move its storage, so the iterator is taken anew.
    entry = all.end() - 1;
  }
  // A friend attached twice would handle each request twice.
  for (const auto& f : entry->friends)
    if (f.get() == friendTool) return kWrongState;
  entry->friends.push_back(StdRef<IFriendTool>::Share(friendTool));
  return kOk;
}

int IToolManagerImp::DetachFriendTool(ITool* tool, IFriendTool* friendTool) {
  if (!tool || !friendTool) return kBadArgument;
  for (auto& entry : state_->friends) {
    if (entry.tool.get() != tool) continue;
    const auto before = entry.friends.size();
    std::erase_if(entry.friends, [friendTool](const auto& f) { return f.get() == friendTool; });
    // An entry whose last friend is gone stays, with its reference to the tool, until
    // SetToolRegistry clears the list.
    return entry.friends.size() < before ? kOk : kNo;
  }
  return kNo;
}

namespace {

int SendDraw(IToolManagerOwner* owner, IToolManager* manager, ITool* tool, ToolDrawRequest& request,
             std::uint32_t stage) {
  request.SetCode(stage);
  return owner ? owner->OnDrawRequest(manager, tool, &request) : kNo;
}

// Every shape kept for a tool, in the order drawn, sent again with a stage;
// the live shape's answer, 1 when nothing was sent. The copy survives a
// callback that drops the kept record.
int SendKept(IToolManagerOwner* owner, IToolManager* manager, ITool* tool,
             const std::vector<ToolDrawRequest>& fixed, const ToolDrawRequest* live,
             std::uint32_t stage) {
  // Copied per shape because SendDraw writes the stage into the record. Only the live shape's
  // answer is reported.
  for (ToolDrawRequest request : fixed) SendDraw(owner, manager, tool, request, stage);
  if (!live) return fixed.empty() ? kNo : kOk;
  ToolDrawRequest request = *live;
  return SendDraw(owner, manager, tool, request, stage);
}

void SendReset(IToolManagerOwner* owner, IToolManager* manager, std::uint32_t code) {
  if (!owner) return;
  ToolResetRecord record{};
  record.Size = sizeof record;
  record.Code = code;
  owner->OnToolReset(manager, &record);
}

void ResetFriends(const std::vector<StdRef<IFriendTool>>& friends) {
  for (const auto& f : friends) f->ResetSnap();
}

}  // namespace

int IToolManagerImp::Activate(ITool* tool, std::uint32_t temporary) {
  if (!tool) return kBadArgument;
  int answer;
  {
    // The inner block lowers the depth again before Drain, which would otherwise return at once
    // and leave the input waiting.
    State::Busy busy(*state_);
    answer = Switch(tool, temporary);
  }
  state_->Drain();
  return answer;
}

int IToolManagerImp::DeactivateTool() {
  int answer;
  {
    State::Busy busy(*state_);
    answer = EndActive();
  }
  state_->Drain();
  return answer;
}

// Say A is active. Temporary B suspends A; temporary C then ends B and leaves A suspended; asking
// for A as temporary ends C and resumes A without a new OnActivate. A plain start of D at any
// point ends both the suspended and the active tool. Asking for the active tool itself restarts
// it.
int IToolManagerImp::Switch(ITool* tool, std::uint32_t temporary) {
  auto& s = *state_;
  const auto hold = StdRef<ITool>::Share(tool);
  auto endActive = [this, &s] {
    // Emptying `active` before the callbacks means that the old tool's reports are refused and
    // that a nested call cannot end it a second time.
    if (auto old = std::move(s.active)) {
      EraseFeedback(old.get());
      ResetFriends(s.FriendsOf(old.get()));
      SendReset(s.owner, this, kResetClearReadout);
      old->OnDeactivate();
    }
  };
  if (!temporary) {
    // Ended before the active tool and never resumed, since a plain start leaves nothing
    // underneath.
    if (auto old = std::move(s.suspended)) {
      s.DropFeedback(old.get());
      old->OnDeactivate();
    }
    endActive();
  } else if (s.suspended && s.suspended.get() == tool) {
    // Asking for the tool under the temporary one brings it back.
    return EndActive();
  } else if (s.suspended || s.active.get() == tool) {
    endActive();
  } else if (s.active) {
    auto& under = s.suspended;
    under = std::move(s.active);
    if (auto* kept = s.FindFeedback(under.get()); kept && kept->shown) {
      kept->shown = false;
      // The owner's callbacks may change the feedback vector, so the erase works from a copy while
      // the record itself stays for the resume.
      const State::Feedback old = *kept;
      SendKept(s.owner, this, under.get(), old.fixed, old.live ? &old.request : nullptr,
               kStageErase);
    }
    ResetFriends(s.FriendsOf(under.get()));
    under->OnSuspend();
  }
  // A callback above may have started another tool meanwhile.
  endActive();
  s.active = hold;
  ++s.activation;
  // Called last, when the tool is already the active one, so it may draw and notify from inside
  // OnActivate. Its answer becomes that of Activate.
  return tool->OnActivate(this);
}

int IToolManagerImp::EndActive() {
  auto& s = *state_;
  if (!s.active && !s.suspended) return kNo;
  if (auto old = std::move(s.active)) {
    EraseFeedback(old.get());
    ResetFriends(s.FriendsOf(old.get()));
    SendReset(s.owner, this, kResetClearReadout);
    old->OnDeactivate();
  }
  // A callback above may have started another tool; then the suspended one stays where it is.
  if (s.suspended && !s.active) {
    s.active = std::move(s.suspended);
    // Resuming counts as a start too, so a dispatch still running for the ended tool stops.
    ++s.activation;
    ITool* resumed = s.active.get();
    resumed->OnResume();
    // Looked up only after OnResume, which may itself add or drop records.
    if (auto* kept = s.FindFeedback(resumed); kept && !kept->shown) {
      kept->shown = true;
      const State::Feedback again = *kept;
      SendKept(s.owner, this, resumed, again.fixed, again.live ? &again.request : nullptr,
               kStageDraw);
    }
  }
  return kOk;
}

int IToolManagerImp::HasActiveTool() const {
  return state_->active ? kOk : kNo;
}
int IToolManagerImp::HasSuspendedTool() const {
  return state_->suspended ? kOk : kNo;
}

int IToolManagerImp::IsToolActive(ITool* tool) const {
  if (!tool) return kBadArgument;
  return state_->active.get() == tool ? kOk : kNo;
}

int IToolManagerImp::IsToolActiveByName(const char16_t* name) const {
  if (!name) return kBadArgument;
  return state_->active && state_->active->GetName() == name ? kOk : kNo;
}

int IToolManagerImp::IsToolSuspended(ITool* tool) const {
  if (!tool) return kBadArgument;
  return state_->suspended.get() == tool ? kOk : kNo;
}

int IToolManagerImp::IsToolIdle(ITool* tool) const {
  if (!tool) return kBadArgument;
  return tool->IsIdle() ? 1 : 0;
}

int IToolManagerImp::QueryToolState(ITool* tool) const {
  if (!tool) return kBadArgument;
  if (state_->suspended.get() == tool) return 0;
  if (state_->active.get() == tool && tool->IsIdle()) return 0;
  return 1;
}

// The copy's reference passes to the caller, who has to release it.
int IToolManagerImp::GetActiveTool(ITool** out) const {
  if (!out) return kBadArgument;
  *out = StdRef<ITool>(state_->active).detach();
  return kOk;
}

int IToolManagerImp::GetSuspendedTool(ITool** out) const {
  if (!out) return kBadArgument;
  *out = StdRef<ITool>(state_->suspended).detach();
  return kOk;
}

int IToolManagerImp::ProcessInputEvent(ToolRequestHeader* request) {
  // The size is checked against the header first, because Kind can be read only if the header is
  // complete.
  if (!request || request->Size < sizeof(ToolRequestHeader)) return kBadArgument;
  if (request->Size < RequiredSize(request->Kind)) return kBadArgument;
  auto& s = *state_;
  if (s.dispatchDepth > 0) {
    // Mouse and key requests keep their own size; longer notices cannot wait.
    const std::uint32_t kept =
        request->Kind <= kRequestKey ? RequiredSize(request->Kind) : request->Size;
    // A mouse request that declares 200 bytes is kept as its first 112, but a notice of 200 bytes
    // is refused because it does not fit a queue slot.
    if (kept > sizeof(State::QueuedRequest) || s.queue.size() >= kMaxQueued) return kWrongState;
    State::QueuedRequest copy{};
    std::memcpy(copy.data(), request, kept);
    // The copy must state the bytes it really holds, not the caller's longer size.
    reinterpret_cast<ToolRequestHeader*>(copy.data())->Size = kept;
    s.queue.push_back(copy);
    return kOk;
  }

  int answer;
  {
    State::Busy busy(s);
    // Works on the caller's own record, so a friend's change to the point is visible to the
    // caller; a queued request changes only in its copy.
    answer = s.Dispatch(request);
  }
  s.Drain();
  return answer;
}

int IToolManagerImp::Notify(ITool* tool, const ToolNotification* notification) {
  if (!tool || !notification || notification->Size() < ToolNotification::kPayload)
    return kBadArgument;
  if (state_->active.get() != tool) return kWrongState;
  if (!state_->owner) return kNo;
  // The owner may end the tool from this callback, and the reference keeps it alive until the call
  // returns.
  const auto hold = StdRef<ITool>::Share(tool);
  return state_->owner->OnToolNotify(this, tool, notification);
}

int IToolManagerImp::Draw(ITool* tool, ToolDrawRequest* request) {
  if (!tool || !request || request->Size() < ToolDrawRequest::kPayload) return kBadArgument;
  auto& s = *state_;
  if (s.active.get() != tool) return kWrongState;
  const auto hold = StdRef<ITool>::Share(tool);
  auto* kept = s.FindFeedback(tool);
  if (kept && kept->shown && kept->live) {
    ToolDrawRequest old = kept->request;
    SendDraw(s.owner, this, tool, old, kStageErase);
  }
  // The erase may have switched tools.
  if (s.active.get() != tool) return kWrongState;
  // Looked up again because the erase callback may have dropped or moved the record found above.
  State::Feedback& now = s.KeptFeedback(tool);
  request->SetCode(kStageDraw);
  // Stored before it is sent, so a callback that asks for the shown shape gets the new one. List
  // and Text are copied as pointers, so what they point to must last as long as the record.
  now.request = *request;
  now.live = true;
  now.shown = true;
  return SendDraw(s.owner, this, tool, *request, kStageDraw);
}

int IToolManagerImp::DrawFixed(ITool* tool, ToolDrawRequest* request) {
  if (!tool || !request || request->Size() < ToolDrawRequest::kPayload) return kBadArgument;
  auto& s = *state_;
  if (s.active.get() != tool) return kWrongState;
  const auto hold = StdRef<ITool>::Share(tool);
  request->SetCode(kStageDraw);
  // Nothing is erased here. After two fixed segments and one live shape, EraseFeedback sends three
  // erase requests: the segments in order, then the live shape.
  s.KeptFeedback(tool).fixed.push_back(*request);
  return SendDraw(s.owner, this, tool, *request, kStageDraw);
}

int IToolManagerImp::EraseFeedback(ITool* tool) {
  if (!tool) return kBadArgument;
  auto& s = *state_;
  auto* kept = s.FindFeedback(tool);
  if (!kept) return kNo;
  const State::Feedback last = *kept;
  // Dropped before the erase is sent, so a nested call finds nothing and does not erase twice. A
  // suspended tool's shapes are already off the screen and are just forgotten.
  s.DropFeedback(tool);
  if (last.shown)
    SendKept(s.owner, this, tool, last.fixed, last.live ? &last.request : nullptr, kStageErase);
  return kOk;
}

int IToolManagerImp::ToolWasReset(ITool* tool) {
  if (!tool) return kBadArgument;
  auto& s = *state_;
  // A suspended tool may reset and query the view, though it may not draw or notify.
  if (s.active.get() != tool && s.suspended.get() != tool) return kWrongState;
  EraseFeedback(tool);
  SendReset(s.owner, this, kResetClearReadout);
  return kOk;
}

int IToolManagerImp::QueryView(ITool* tool, ToolViewQuery* query) {
  if (!tool || !query || query->Size < sizeof(ToolRequestHeader)) return kBadArgument;
  auto& s = *state_;
  if (s.active.get() != tool && s.suspended.get() != tool) return kWrongState;
  if (!s.owner) return kNo;
  return s.owner->QueryView(this, tool, query);
}

int IToolManagerImp::RedrawFeedback() {
  auto& s = *state_;
  if (!s.active) return kNo;
  auto* kept = s.FindFeedback(s.active.get());
  if (!kept || !kept->shown) return kNo;
  const State::Feedback copy = *kept;
  return SendKept(s.owner, this, s.active.get(), copy.fixed, copy.live ? &copy.request : nullptr,
                  kStageDraw);
}

int IToolManagerImp::GetShownFeedback(ToolDrawRequest* out) const {
  if (!out) return kBadArgument;
  auto& s = *state_;
  const auto* kept = s.active ? s.FindFeedback(s.active.get()) : nullptr;
  // Fixed shapes are not reported here: a tool that has only those answers kNo.
  if (!kept || !kept->shown || !kept->live) return kNo;
  *out = kept->request;
  out->SetCode(kStageDraw);
  return kOk;
}

int IToolManagerImp::ResetActiveTool() {
  // The local reference keeps the tool alive if a callback during the reset ends it.
  const auto tool = state_->active;
  if (!tool) return kNo;
  return tool->Reset();
}

}  // namespace Utensa
