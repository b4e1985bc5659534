#include "platform/utensa/tool_registry.h"

#include <algorithm>
#include <vector>

#include "platform/fondix/std_ref.h"

namespace Utensa {

struct IToolRegistryImp::State {
  std::vector<Fondix::StdRef<ITool>> tools;

  auto Find(ITool* tool) {
    return std::find_if(tools.begin(), tools.end(),
                        [tool](const auto& t) { return t.get() == tool; });
  }
};

IToolRegistryImp::IToolRegistryImp(int) : state_(std::make_unique<State>()) {}
IToolRegistryImp::~IToolRegistryImp() = default;

int IToolRegistryImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IToolRegistry) {
    AddRef();
    *out = static_cast<IToolRegistry*>(this);
    return Fondix::kQIOk;
  }
  return IStdInterfaceImp::QueryInterface(iid, out);
}

int IToolRegistryImp::RegisterTool(ITool* tool, std::int32_t position) {
  if (!tool || tool->GetName().empty()) return kBadArgument;
  if (state_->Find(tool) != state_->tools.end()) return kWrongState;
  ITool* same = nullptr;
  if (FindTool(tool->GetName().c_str(), &same) == kOk) {
    same->Release();
    return kWrongState;
  }
  auto& tools = state_->tools;
  const auto at = position < 0 || static_cast<std::size_t>(position) >= tools.size()
                      ? tools.end()
                      : tools.begin() + position;
  tools.insert(at, Fondix::StdRef<ITool>::Share(tool));
  return kOk;
}

int IToolRegistryImp::UnregisterTool(ITool* tool) {
  if (!tool) return kBadArgument;
  const auto it = state_->Find(tool);
  if (it == state_->tools.end()) return kNo;
  state_->tools.erase(it);
  return kOk;
}

std::uint32_t IToolRegistryImp::GetToolCount() const {
  return static_cast<std::uint32_t>(state_->tools.size());
}

int IToolRegistryImp::GetToolAt(std::uint32_t index, ITool** out) const {
  if (!out) return kBadArgument;
  *out = nullptr;
  if (index >= state_->tools.size()) return kNo;
  *out = Fondix::StdRef<ITool>(state_->tools[index]).detach();
  return kOk;
}

int IToolRegistryImp::FindTool(const char16_t* name, ITool** out) const {
  if (!out) return kBadArgument;
  *out = nullptr;
  if (!name) return kBadArgument;
  for (const auto& tool : state_->tools) {
    if (tool->GetName() == name) {
      *out = Fondix::StdRef<ITool>(tool).detach();
      return kOk;
    }
  }
  return kNo;
}

}  // namespace Utensa
