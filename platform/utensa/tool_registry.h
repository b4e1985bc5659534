#pragma once
// The named tools of one window.
#include <cstdint>
#include <memory>

#include "platform/fondix/std_interface.h"
#include "platform/utensa/tool.h"

namespace Utensa {

inline constexpr Fondix::Guid IID_IToolRegistry{"{6C1F0A31-2E7B-4D59-8B14-3A9E5D2C7F03}"};

class IToolRegistry : public virtual Fondix::IStdInterface {
 public:
  // Adds a reference to the tool. position -1 appends, else inserts there.
  // 10 for null or a tool without a name, 2 when the name is taken (exact
  // match) or the tool is registered already.
  virtual int RegisterTool(ITool* tool, std::int32_t position) = 0;
  // Releases the registry's reference; 1 when the tool is not registered.
  virtual int UnregisterTool(ITool* tool) = 0;
  virtual std::uint32_t GetToolCount() const = 0;
  // 0 and a counted reference in *out; 1 and null past the end.
  virtual int GetToolAt(std::uint32_t index, ITool** out) const = 0;
  // 0 and a counted reference in *out; 1 and null for an unknown name.
  virtual int FindTool(const char16_t* name, ITool** out) const = 0;

  int AddTool(ITool* tool, std::int32_t position = -1) { return RegisterTool(tool, position); }
  int RemoveTool(ITool* tool) { return UnregisterTool(tool); }
  int GetTool(std::uint32_t index, ITool** out) const { return GetToolAt(index, out); }
};

class IToolRegistryImp : public virtual IToolRegistry, public virtual Fondix::IStdInterfaceImp {
 public:
  explicit IToolRegistryImp(int unused = 0);
  ~IToolRegistryImp() override;
  int QueryInterface(const Fondix::Guid& iid, void** out) override;

  int RegisterTool(ITool* tool, std::int32_t position) override;
  int UnregisterTool(ITool* tool) override;
  std::uint32_t GetToolCount() const override;
  int GetToolAt(std::uint32_t index, ITool** out) const override;
  int FindTool(const char16_t* name, ITool** out) const override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace Utensa
