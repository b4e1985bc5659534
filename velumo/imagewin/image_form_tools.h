#pragma once
// What the tool hosts of the source and rectified image windows do alike:
// make, name and register the window's tools with the snap friend on every
// tool that places points and the grip finder on "_select"; switch tools by
// name (the view tools run over another one and give way to it when they
// end); pass input to the tool manager (a press on a grip under "_select"
// starts "_handlemover"); keep the cursor in step with the active tool and
// its step; and answer the manager's calls: rubber bands go to the
// window's feedback painter, pan progress scrolls, select picks and
// windows, the zoom tools zoom. What differs, the window's tools and what
// their steps, progress and finished figures do, the derived host says.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/fondix/std_interface.h"
#include "platform/fondix/std_ref.h"
#include "platform/utensa/tool_manager.h"
#include "platform/utensa/tool_registry.h"

namespace Ferrux {
class CFerruxTool;
}

namespace velumo {

class TDrawingImageForm;
class TSrcImgFeedbackPainter;

class IImageFormTools : public virtual Utensa::IToolManagerOwner,
                        public virtual Fondix::IStdInterfaceImp {
 public:
  // A rubber band of a tool; answers the painter's result.
  using TFeedbackPainter = std::function<int(Utensa::ITool* tool, const Utensa::ToolDrawRequest&)>;
  // What a finished tool changes in the project; answers the commit's result.
  using TCommitHandler =
      std::function<int(Utensa::ITool* tool, const Utensa::ToolNotification& record)>;
  // The grip the handle mover found: its entity id and grip index.
  using TGripLookup = std::function<bool(std::uintptr_t* entity, std::uint32_t* grip)>;

  // The window's `toolCount` tools are made by CreateTools.
  IImageFormTools(TDrawingImageForm* form, std::size_t toolCount);
  ~IImageFormTools() override;

  int CreateTools() override;
  int DestroyTools() override;
  int ActivateTool(const char16_t* name, std::uint32_t temporary) override;
  int HandleInputEvent(Utensa::ToolRequestHeader* request) override;
  int OnToolReset(Utensa::IToolManager* source, const Utensa::ToolResetRecord* record) override;
  int OnToolNotify(Utensa::IToolManager* source, Utensa::ITool* tool,
                   const Utensa::ToolNotification* notification) override;
  int OnDrawRequest(Utensa::IToolManager* source, Utensa::ITool* tool,
                    const Utensa::ToolDrawRequest* request) override;
  int QueryView(Utensa::IToolManager* source, Utensa::ITool* tool,
                Utensa::ToolViewQuery* query) override;
  int GetToolManager(Utensa::IToolManager** out) override;
  int QueryOwnerFlag(std::uint32_t* out) override;

  void UpdateCursor();
  int OnToolStep(Utensa::ITool* tool, const Utensa::ToolNotification* record);
  virtual int OnToolProgress(Utensa::ITool* tool, const Utensa::ToolNotification* record) = 0;
  virtual int OnToolFinished(Utensa::ITool* tool, const Utensa::ToolNotification* record) = 0;
  // The clear-read-out reset; the base checks the record and answers 0.
  virtual int ClearLiveReadout(const Utensa::ToolResetRecord* record);
  int OnPanToolProgress(const Utensa::ToolNotification& record);
  int OnSelectToolDone(const Utensa::ToolNotification& record);
  int OnZoomWindowToolDone(Utensa::ITool* tool, const Utensa::ToolNotification& record);

  // The friend tools, set before CreateTools; either may be null.
  void SetFriendTools(Fondix::StdRef<Utensa::IFriendTool> snap,
                      Fondix::StdRef<Utensa::IFriendTool> handleMover, TGripLookup gripUnderCursor);
  // The friend tools drop the point or grip they hold.
  void ResetFriendTools();
  Utensa::IFriendTool* SnapFriend() const { return snapFriend_.get(); }
  Utensa::IFriendTool* HandleMover() const { return handleMover_.get(); }

  void SetFeedbackPainter(TFeedbackPainter painter) { painter_ = std::move(painter); }
  // The painter that keeps the selection window for its marching; it drops
  // it when a tool is switched, the selection picks or finishes.
  void SetRectKeeper(TSrcImgFeedbackPainter* keeper) { rectKeeper_ = keeper; }
  void DropRememberedRect();
  bool HasRememberedRect() const;

  Utensa::IToolManager* Manager() const { return manager_.get(); }
  Utensa::IToolRegistry* Registry() const { return registry_.get(); }
  // The window's tool of that name; null when none.
  Utensa::ITool* Tool(const char16_t* name) const;
  // The manager's active tool, or null.
  Utensa::ITool* ActiveTool() const;
  // Whether the named tool is the active one, or the one suspended under a
  // temporary tool.
  bool IsActive(const char16_t* name) const;
  bool IsSuspended(const char16_t* name) const;
  // The cursor number the active tool shows (0 arrow, -1 hidden).
  int CursorNumber() const { return cursor_; }

 protected:
  // How the window answers a rubber band of a kind.
  enum class TDrawAnswer { kIgnore, kPaint, kUnknown };

  // The window's tools in the order they are made and destroyed.
  virtual const char16_t* ToolName(std::size_t index) const = 0;
  virtual Ferrux::CFerruxTool* MakeTool(std::size_t index) const = 0;
  // The set-up of a tool once it is registered.
  virtual void SetUpRegisteredTool(std::size_t /*index*/, Ferrux::CFerruxTool* /*tool*/) const {}
  // The cursor of tool `index` at a step; kKeepCursor keeps the present one.
  virtual int StepCursor(std::size_t index, std::uint32_t step) const = 0;
  // Tools activated without dropping the selection.
  virtual bool KeepsSelection(const Utensa::ITool* tool) const = 0;
  // The window's unselect before a tool that does not keep the selection.
  virtual void UnselectAll() = 0;
  // What a tool switch clears in the window besides the feedback shape.
  virtual void ClearToolView() = 0;
  // After a tool switch, before the cursor follows.
  virtual void AfterToolSwitch(const char16_t* /*name*/) {}
  // What the window does at a tool's new step; answers the notification.
  virtual int OnStep(Utensa::ITool* tool, std::uint32_t step) = 0;
  virtual TDrawAnswer DrawAnswer(std::uint32_t kind) const = 0;
  // Tools whose pick aperture is the drag tools' one.
  virtual bool IsDragTool(const Utensa::ITool* tool) const = 0;
  // The select tool's window, its selection and the view after it.
  virtual int SelectInWindow(const Utensa::ToolNotification& record);

  // The derived host's destructor calls it while its own handlers live.
  void ShutDown();
  std::size_t ToolIndex(std::u16string_view name) const;
  std::size_t ToolCount() const { return tools_.size(); }
  // The select tool's pick, when its progress carries the pick flag.
  int PickSelect(const Utensa::ToolNotification& record);
  // The drawing's selected count; 0 when it cannot be read.
  unsigned SelectedCount() const;
  // The window's view after a selection change.
  void RefreshSelection();
  TDrawingImageForm* Window() const { return form_; }

 private:
  int CursorOf(Utensa::ITool* tool) const;

  TDrawingImageForm* form_;
  Fondix::StdRef<Utensa::IToolRegistry> registry_;
  Fondix::StdRef<Utensa::IToolManager> manager_;
  std::vector<Fondix::StdRef<Utensa::ITool>> tools_;
  Fondix::StdRef<Utensa::IFriendTool> snapFriend_;
  Fondix::StdRef<Utensa::IFriendTool> handleMover_;
  TGripLookup gripUnderCursor_;
  TFeedbackPainter painter_;
  TSrcImgFeedbackPainter* rectKeeper_ = nullptr;
  int cursor_ = 0;
};

}  // namespace velumo
