#pragma once
// Tool manager of one window: one active tool, at most one suspended under
// a temporary tool, input routing through the tool's friend tools, and the
// calls back to the window's tool host (the owner).
//
// How it is used:
// - Set-up: registry and manager made with 0; SetOwner(host); tools named
//   (ITool::SetName) and registered (RegisterTool(tool, -1)); SetToolRegistry;
//   friends attached with AttachFriendTool(tool, friend, 0).
//   Tear-down: SetToolRegistry(null) (ends every tool and drops the friends),
//   unregister and free the tools, SetOwner(null).
// - Input: ProcessInputEvent(request). For the active tool, each friend's
//   HandleEvent(tool, request) runs first, in attach order (a snap friend
//   moves the request's point), then the tool's HandleEvent, then each
//   friend's HandleEvent(tool, null). A request that arrives while a dispatch
//   runs, or while a tool switch calls back (from a callback), is copied,
//   queued and dispatched when the outer call returns. A tool switched away during its own callback
//   is not called again for that request, and its later reports are refused (2).
// - Feedback: a tool never erases by itself. It calls Draw(tool, request):
//   the manager re-sends the tool's previous request with stage 3 (erase) to
//   the owner's OnDrawRequest, then the new one with stage 4 (draw), and
//   keeps a copy. Ending, suspending or resetting a tool erases its shape;
//   resuming draws it again. RedrawFeedback re-sends the active tool's copy
//   with stage 4 after the host cleared its overlay (scroll, zoom, resize).
//   A tool that changes the list a kept request points to erases first
//   (EraseFeedback). DrawFixed adds a shape that stays beside the changing
//   one (the fixed segments of a polyline): drawn once and kept, it goes and
//   comes back with the tool's other shapes.
// - Notifications: Notify(tool, notification) reaches the owner's
//   OnToolNotify: 2 step, 3 finished, 4 and 5 progress, 6 the tool ended
//   itself (the host then deactivates it; DeactivateTool sends nothing).
// - View: QueryView(tool, query) asks the owner for pick apertures (kind 0).
#include <cstdint>
#include <memory>

#include "platform/fondix/std_interface.h"
#include "platform/utensa/tool.h"
#include "platform/utensa/tool_records.h"
#include "platform/utensa/tool_registry.h"

namespace Utensa {

inline constexpr Fondix::Guid IID_IToolManager{"{6C1F0A31-2E7B-4D59-8B14-3A9E5D2C7F04}"};
inline constexpr Fondix::Guid IID_IToolManagerOwner{"{6C1F0A31-2E7B-4D59-8B14-3A9E5D2C7F05}"};

class IToolManager;

// The window's tool host. The window calls the first four; the manager the rest.
class IToolManagerOwner : public virtual Fondix::IStdInterface {
 public:
  virtual int CreateTools() = 0;
  virtual int DestroyTools() = 0;
  // Null name ends the active tool.
  virtual int ActivateTool(const char16_t* name, std::uint32_t temporary) = 0;
  virtual int HandleInputEvent(ToolRequestHeader* request) = 0;
  // Code 0: clear the live read-out (record of 16 bytes); code 1: nothing.
  virtual int OnToolReset(IToolManager* source, const ToolResetRecord* record) = 0;
  virtual int OnToolNotify(IToolManager* source, ITool* tool,
                           const ToolNotification* notification) = 0;
  virtual int OnDrawRequest(IToolManager* source, ITool* tool, const ToolDrawRequest* request) = 0;
  virtual int QueryView(IToolManager* source, ITool* tool, ToolViewQuery* query) = 0;
  // The manager with a reference added.
  virtual int GetToolManager(IToolManager** out) = 0;
  virtual int QueryOwnerFlag(std::uint32_t* out) = 0;
};

// An owner with plain answers, for hosts that need only a few callbacks:
// the window's operations answer 21, the manager's callbacks 0 (a query
// view 21), no manager, and the last query writes 1.
class IToolManagerOwnerImp : public virtual IToolManagerOwner,
                             public virtual Fondix::IStdInterfaceImp {
 public:
  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  int CreateTools() override { return kNotImplemented; }
  int DestroyTools() override { return kNotImplemented; }
  int ActivateTool(const char16_t*, std::uint32_t) override { return kNotImplemented; }
  int HandleInputEvent(ToolRequestHeader*) override { return kNotImplemented; }
  int OnToolReset(IToolManager*, const ToolResetRecord*) override { return kOk; }
  int OnToolNotify(IToolManager*, ITool*, const ToolNotification*) override { return kOk; }
  int OnDrawRequest(IToolManager*, ITool*, const ToolDrawRequest*) override { return kOk; }
  int QueryView(IToolManager*, ITool*, ToolViewQuery*) override { return kNotImplemented; }
  int GetToolManager(IToolManager** out) override;
  int QueryOwnerFlag(std::uint32_t* out) override;

 protected:
  IToolManagerOwnerImp() = default;
};

// Answers: 0 done or yes, 1 no or nothing, 2 wrong state, 10 bad argument.
class IToolManager : public virtual Fondix::IStdInterface {
 public:
  // Not counted: the owner owns the manager.
  virtual int SetOwner(IToolManagerOwner* owner) = 0;
  virtual IToolManagerOwner* GetOwner() const = 0;
  // A new registry (or null) ends the active and suspended tools and drops
  // every friend attachment.
  virtual int SetToolRegistry(IToolRegistry* registry) = 0;
  virtual IToolRegistry* GetToolRegistry() const = 0;
  // The friend runs beside that tool, after the friends attached before it.
  virtual int AttachFriendTool(ITool* tool, IFriendTool* friendTool, std::uint32_t flags) = 0;
  virtual int DetachFriendTool(ITool* tool, IFriendTool* friendTool) = 0;

  // temporary 0: ends the active and any suspended tool, starts this one at
  // step 0. temporary 1: erases the active tool's feedback, suspends it and
  // starts this one; a second temporary replaces the first.
  virtual int Activate(ITool* tool, std::uint32_t temporary) = 0;
  // Ends the active tool; a suspended tool resumes with its feedback. 1 when
  // no tool is active.
  virtual int DeactivateTool() = 0;
  // 0 when a tool is active, 1 when none.
  virtual int HasActiveTool() const = 0;
  // 0 when a tool is suspended under a temporary one.
  virtual int HasSuspendedTool() const = 0;
  virtual int IsToolActive(ITool* tool) const = 0;
  virtual int IsToolActiveByName(const char16_t* name) const = 0;
  virtual int IsToolSuspended(ITool* tool) const = 0;
  // 0 idle, 1 in the middle of an operation; 10 for null.
  virtual int IsToolIdle(ITool* tool) const = 0;
  // 0 when the tool is suspended, or active and in the middle of an
  // operation; 1 otherwise.
  virtual int QueryToolState(ITool* tool) const = 0;
  // 0 and a counted reference, or 0 and null when no tool is active.
  virtual int GetActiveTool(ITool** out) const = 0;
  virtual int GetSuspendedTool(ITool** out) const = 0;
  // 0 when consumed; 10 for null or a request shorter than its kind needs
  // (mouse 112, key 28, any other kind 8). A request fed from a callback is
  // queued (answer 0); one that cannot be kept (over 112 bytes, or too many
  // waiting) answers 2.
  virtual int ProcessInputEvent(ToolRequestHeader* request) = 0;

  // Called by tools (2 when the tool is not the active one).
  virtual int Notify(ITool* tool, const ToolNotification* notification) = 0;
  virtual int Draw(ITool* tool, ToolDrawRequest* request) = 0;
  // Draws a shape that Draw does not replace.
  virtual int DrawFixed(ITool* tool, ToolDrawRequest* request) = 0;
  // Erases the tool's shapes and forgets them; 1 when it has none.
  virtual int EraseFeedback(ITool* tool) = 0;
  // The tool went back to step 0: erase, and the owner's OnToolReset code 0.
  virtual int ToolWasReset(ITool* tool) = 0;
  virtual int QueryView(ITool* tool, ToolViewQuery* query) = 0;
  // Re-sends the active tool's kept requests with stage 4.
  virtual int RedrawFeedback() = 0;
  // Resets the active tool (the host's Escape); 1 when none is active.
  virtual int ResetActiveTool() = 0;
  // A copy of the shape the active tool shows now (stage 4), for a host
  // that rebuilds its overlay itself; 1 when none is shown.
  virtual int GetShownFeedback(ToolDrawRequest* out) const = 0;

  int StartTool(ITool* tool, std::uint32_t temporary) { return Activate(tool, temporary); }
  int ActivateTool(ITool* tool, std::uint32_t temporary) { return Activate(tool, temporary); }
  int EndTool() { return DeactivateTool(); }
  int HasNoActiveTool() const { return HasActiveTool(); }
  int HasTemporaryTool() const { return HasSuspendedTool(); }
  int IsActiveTool(ITool* tool) const { return IsToolActive(tool); }
  int IsActiveToolByName(const char16_t* name) const { return IsToolActiveByName(name); }
  int IsSuspendedTool(ITool* tool) const { return IsToolSuspended(tool); }
  int SetRegistry(IToolRegistry* registry) { return SetToolRegistry(registry); }
  int DispatchEvent(ToolRequestHeader* request) { return ProcessInputEvent(request); }
  int ProcessInputEvent(MouseToolRequest* request) {
    return ProcessInputEvent(request ? request->Header() : nullptr);
  }
  int ProcessInputEvent(KeyToolRequest* request) {
    return ProcessInputEvent(request ? request->Header() : nullptr);
  }
  int DispatchEvent(MouseToolRequest* request) { return ProcessInputEvent(request); }
  int DispatchEvent(KeyToolRequest* request) { return ProcessInputEvent(request); }
};

class IToolManagerImp : public virtual IToolManager, public virtual Fondix::IStdInterfaceImp {
 public:
  explicit IToolManagerImp(int unused = 0);
  ~IToolManagerImp() override;
  int QueryInterface(const Fondix::Guid& iid, void** out) override;

  int SetOwner(IToolManagerOwner* owner) override;
  IToolManagerOwner* GetOwner() const override;
  int SetToolRegistry(IToolRegistry* registry) override;
  IToolRegistry* GetToolRegistry() const override;
  int AttachFriendTool(ITool* tool, IFriendTool* friendTool, std::uint32_t flags) override;
  int DetachFriendTool(ITool* tool, IFriendTool* friendTool) override;

  int Activate(ITool* tool, std::uint32_t temporary) override;
  int DeactivateTool() override;
  int HasActiveTool() const override;
  int HasSuspendedTool() const override;
  int IsToolActive(ITool* tool) const override;
  int IsToolActiveByName(const char16_t* name) const override;
  int IsToolSuspended(ITool* tool) const override;
  int IsToolIdle(ITool* tool) const override;
  int QueryToolState(ITool* tool) const override;
  int GetActiveTool(ITool** out) const override;
  int GetSuspendedTool(ITool** out) const override;
  int ProcessInputEvent(ToolRequestHeader* request) override;
  using IToolManager::ProcessInputEvent;

  int Notify(ITool* tool, const ToolNotification* notification) override;
  int Draw(ITool* tool, ToolDrawRequest* request) override;
  int DrawFixed(ITool* tool, ToolDrawRequest* request) override;
  int EraseFeedback(ITool* tool) override;
  int ToolWasReset(ITool* tool) override;
  int QueryView(ITool* tool, ToolViewQuery* query) override;
  int RedrawFeedback() override;
  int ResetActiveTool() override;
  int GetShownFeedback(ToolDrawRequest* out) const override;

 private:
  // The switches themselves; the public calls add the queue around them.
  int Switch(ITool* tool, std::uint32_t temporary);
  int EndActive();

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace Utensa
