/*
 * Gives a tool its common behaviour: it answers questions about its points, remembers the last
 * mouse point, and passes reports, draws and queries on to the manager that activated it. Events
 * end in Input, and each start, reset and end runs OnReset. Outside an activation there is no
 * manager, so the forwarding calls answer kWrongState.
 */
#include "platform/utensa/tool.h"
#include "platform/utensa/tool_manager.h"

namespace Utensa {

int IToolImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_ITool) {
    AddRef();
    *out = static_cast<ITool*>(this);
    return Fondix::kQIOk;
  }
  return IStdInterfaceImp::QueryInterface(iid, out);
}

int IToolImp::SetName(const char16_t* name) {
  if (!name) return kBadArgument;
  name_ = name;
  return kOk;
}

int IToolImp::GetStep(std::uint32_t* step) const {
  if (!step) return kBadArgument;
  *step = TakenPointCount();
  return kOk;
}

int IToolImp::GetInputState(std::uint32_t* state) const {
  if (!state) return kBadArgument;
  *state = static_cast<std::uint32_t>(IsIdle());
  return kOk;
}

int IToolImp::GetInputPoint(std::uint32_t index, ToolPoint* point) const {
  if (!point) return kBadArgument;
  const std::uint32_t count = TakenPointCount();
  // The index is turned round: with 3 points taken, index 0 asks for TakenPoint(3) and index 2 for
  // TakenPoint(1). The range test comes first so that the unsigned subtraction cannot wrap.
  const ToolPoint* taken = index < count ? TakenPoint(count - index) : nullptr;
  if (!taken) return kNo;
  *point = *taken;
  return kOk;
}

int IToolImp::GetCurrentPoint(std::uint32_t index, ToolPoint* point) const {
  if (!point) return kBadArgument;
  if (index != 0) return kNo;
  *point = current_;
  return kOk;
}

int IToolImp::Reset() {
  // The manager erases first, while OnReset has not yet touched any list the kept shapes point to.
  if (manager_) manager_->ToolWasReset(this);
  OnReset();
  return kOk;
}

int IToolImp::OnActivate(IToolManager* manager) {
  manager_ = manager;
  OnReset();
  return kOk;
}

int IToolImp::OnDeactivate() {
  // The manager pointer is cleared last, so OnReset still runs with it set.
  OnReset();
  manager_ = nullptr;
  return kOk;
}

int IToolImp::HandleEvent(ToolRequestHeader* request) {
  if (!request) return kBadArgument;
  // Kind and size are both tested before the cast; a key or short request leaves the last point as
  // it was.
  if (request->Kind <= kRequestClick && request->Size >= sizeof(MouseToolRequest))
    current_ = reinterpret_cast<const MouseToolRequest*>(request)->Point;
  return Input(request);
}

int IToolImp::Notify(ToolNotification& notification) {
  return manager_ ? manager_->Notify(this, &notification) : kWrongState;
}

int IToolImp::Notify(std::uint32_t code, const ToolRequestHeader* request) {
  ToolNotification notification(code, request);
  return Notify(notification);
}

int IToolImp::Draw(ToolDrawRequest& request) {
  return manager_ ? manager_->Draw(this, &request) : kWrongState;
}

int IToolImp::DrawFixed(ToolDrawRequest& request) {
  return manager_ ? manager_->DrawFixed(this, &request) : kWrongState;
}

int IToolImp::EraseFeedback() {
  return manager_ ? manager_->EraseFeedback(this) : kWrongState;
}

int IToolImp::QueryView(ToolViewQuery& query) {
  return manager_ ? manager_->QueryView(this, &query) : kWrongState;
}

int IToolImp::QueryTolerance(double* x, double* y) {
  ToolViewQuery query{};
  query.Size = sizeof query;
  query.Kind = kViewQueryTolerance;
  const int answer = QueryView(query);
  // A failed query leaves both outputs untouched.
  if (answer != kOk) return answer;
  if (x) *x = query.ToleranceX;
  if (y) *y = query.ToleranceY;
  return kOk;
}

}  // namespace Utensa
