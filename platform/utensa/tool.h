#pragma once
// Tools and friend tools. A tool turns requests into points and reports
// back through its manager; a friend tool runs beside a tool and may move
// the request's point before the tool sees it.
#include <cstdint>
#include <string>

#include "platform/fondix/guid.h"
#include "platform/fondix/std_interface.h"
#include "platform/utensa/tool_records.h"

namespace Utensa {

class IToolManager;

inline constexpr Fondix::Guid IID_ITool{"{6C1F0A31-2E7B-4D59-8B14-3A9E5D2C7F01}"};
inline constexpr Fondix::Guid IID_IFriendTool{"{6C1F0A31-2E7B-4D59-8B14-3A9E5D2C7F02}"};

// Yes/no questions answer 0 for yes.
class ITool : public virtual Fondix::IStdInterface {
 public:
  // The name under which the registry finds the tool; set before registering.
  virtual int SetName(const char16_t* name) = 0;
  virtual const std::u16string& GetName() const = 0;
  virtual int SetFlag(std::uint32_t flag) = 0;
  virtual std::uint32_t GetFlag() const = 0;
  // Completed input steps: 0 before the first point.
  virtual int GetStep(std::uint32_t* step) const = 0;
  // 0 when no input is in progress.
  virtual int GetInputState(std::uint32_t* state) const = 0;
  // Points taken, counted back from the newest: index 0 is the last point
  // taken (a friend's reference point), 1 the one before. 0 when the point
  // exists, 1 when not.
  virtual int GetInputPoint(std::uint32_t index, ToolPoint* point) const = 0;
  // Index 0: the cursor of the last mouse request (where the pointer is).
  // 0 when the point exists, 1 for other indexes.
  virtual int GetCurrentPoint(std::uint32_t index, ToolPoint* point) const = 0;
  // Drops the points taken, back to step 0; the manager erases the feedback.
  virtual int Reset() = 0;
  // 0 idle, 1 in the middle of an operation (points taken, a drag, a floating state).
  virtual int IsIdle() const = 0;

  // Called by the manager only.
  // Start at step 0; the manager is the one to report to until OnDeactivate.
  virtual int OnActivate(IToolManager* manager) = 0;
  virtual int OnDeactivate() = 0;
  // A temporary tool goes on top; the tool keeps its points.
  virtual int OnSuspend() = 0;
  virtual int OnResume() = 0;
  // 0 when the request was consumed.
  virtual int HandleEvent(ToolRequestHeader* request) = 0;
};

class IFriendTool : public virtual Fondix::IStdInterface {
 public:
  // Called before the tool with the request (which the friend may change, as
  // a snap moves the point) and after it with null. The answer is ignored:
  // a friend never consumes a request.
  virtual int HandleEvent(ITool* tool, ToolRequestHeader* request) = 0;
  // Forget the last snap result (and hide what shows it).
  virtual int ResetSnap() = 0;
};

// Base of concrete tools: name, flag, the manager while active, the
// current pointer point, and the calls back to the manager.
class IToolImp : public virtual ITool, public virtual Fondix::IStdInterfaceImp {
 public:
  int QueryInterface(const Fondix::Guid& iid, void** out) override;

  int SetName(const char16_t* name) override;
  const std::u16string& GetName() const override { return name_; }
  int SetFlag(std::uint32_t flag) override {
    flag_ = flag;
    return kOk;
  }
  std::uint32_t GetFlag() const override { return flag_; }
  int GetStep(std::uint32_t* step) const override;
  int GetInputState(std::uint32_t* state) const override;
  int GetInputPoint(std::uint32_t index, ToolPoint* point) const override;
  int GetCurrentPoint(std::uint32_t index, ToolPoint* point) const override;
  // Erases the feedback through the manager, then OnReset.
  int Reset() override;
  int IsIdle() const override { return TakenPointCount() > 0 ? 1 : 0; }

  int OnActivate(IToolManager* manager) override;
  int OnDeactivate() override;
  int OnSuspend() override { return kOk; }
  int OnResume() override { return kOk; }
  // Keeps the cursor of a mouse request as the current point, then Input.
  int HandleEvent(ToolRequestHeader* request) override;

  IToolManager* Manager() const { return manager_; }
  const ToolPoint& CurrentPoint() const { return current_; }

 protected:
  IToolImp() = default;

  // The tool's own state: points taken so far, and the point of index i (1-based).
  virtual std::uint32_t TakenPointCount() const { return 0; }
  virtual const ToolPoint* TakenPoint(std::uint32_t /*index*/) const { return nullptr; }
  // Back to step 0.
  virtual void OnReset() {}
  // The request after the current point was kept; 0 when consumed.
  virtual int Input(ToolRequestHeader* request) = 0;

  // Reports through the manager; kWrongState when the tool is not active.
  int Notify(ToolNotification& notification);
  int Notify(std::uint32_t code, const ToolRequestHeader* request);
  int Draw(ToolDrawRequest& request);
  int DrawFixed(ToolDrawRequest& request);
  int EraseFeedback();
  int QueryView(ToolViewQuery& query);
  // Pick apertures in drawing units from the owner; 0 when answered.
  int QueryTolerance(double* x, double* y);
  // The tool ends itself: code 6, the owner deactivates it.
  int EndSelf(const ToolRequestHeader* request) { return Notify(kNotifyDone, request); }

 private:
  std::u16string name_;
  std::uint32_t flag_ = 0;
  IToolManager* manager_ = nullptr;
  ToolPoint current_{};
};

}  // namespace Utensa
