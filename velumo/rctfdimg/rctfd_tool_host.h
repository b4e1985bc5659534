#pragma once
// The tool host of a rectified-image window: makes, names and registers the
// window's 44 tools and its two friend tools (snap on every tool that places
// points, the grip finder on "_select"), switches tools by name (the view
// tools can run over another one and give way to it when they end), passes
// input to the tool manager (a press on a grip under "_select" starts
// "_handlemover"), keeps the cursor in step with the active tool and its
// step, and answers the manager's calls: steps and progress feed the live
// read-out, pan progress scrolls, select picks and windows, the zoom tools
// zoom, rubber bands go to the window's feedback painter and every other
// finished tool to its commit.
#include <array>
#include <cstdint>
#include <functional>

#include "platform/fondix/std_interface.h"
#include "platform/fondix/std_ref.h"
#include "platform/utensa/tool_manager.h"
#include "platform/utensa/tool_registry.h"
#include "velumo/rctfdimg/tools/rctfd_tool_table.h"

namespace velumo {

class TRectifiedImageForm;
class TSrcImgFeedbackPainter;

class IRctfdImgFormTools : public virtual Utensa::IToolManagerOwner,
                           public virtual Fondix::IStdInterfaceImp {
 public:
  // A rubber band of a tool; answers the painter's result.
  using TFeedbackPainter = std::function<int(Utensa::ITool* tool, const Utensa::ToolDrawRequest&)>;
  // What a finished tool changes in the project; answers the commit's result.
  using TCommitHandler =
      std::function<int(Utensa::ITool* tool, const Utensa::ToolNotification& record)>;
  // The crop rectangle in raster pixels: left, top, right, bottom.
  using TCropHandler = std::function<int(int left, int top, int right, int bottom)>;
  // The grip the handle mover found: its entity id and grip index.
  using TGripLookup = std::function<bool(std::uintptr_t* entity, std::uint32_t* grip)>;

  explicit IRctfdImgFormTools(TRectifiedImageForm* form);
  ~IRctfdImgFormTools() override;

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
  int OnToolProgress(Utensa::ITool* tool, const Utensa::ToolNotification* record);
  int OnToolFinished(Utensa::ITool* tool, const Utensa::ToolNotification* record);
  int ClearLiveReadout(const Utensa::ToolResetRecord* record);
  int OnSelectToolProgress(const Utensa::ToolNotification& record);
  int OnSelectToolDone(const Utensa::ToolNotification& record);
  int OnPanToolProgress(const Utensa::ToolNotification& record);
  int OnZoomWindowToolDone(Utensa::ITool* tool, const Utensa::ToolNotification& record);
  int OnCropToolDone(const Utensa::ToolNotification& record);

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

  // The commit of the named tool's finished figures; an empty handler
  // removes it. A tool without one answers 1 to its finished notification.
  void SetCommitHandler(const char16_t* name, TCommitHandler handler);
  bool HasCommitHandler(const char16_t* name) const;
  void SetCropHandler(TCropHandler handler) { crop_ = std::move(handler); }
  // The progress of the raster tools that paint or follow the pointer.
  void SetRasterProgressHandler(TCommitHandler handler) { rasterProgress_ = std::move(handler); }

  Utensa::IToolManager* Manager() const { return manager_.get(); }
  Utensa::IToolRegistry* Registry() const { return registry_.get(); }
  // The tool of that name among the 44; null when none.
  Utensa::ITool* Tool(const char16_t* name) const;
  // The manager's active tool, or null.
  Utensa::ITool* ActiveTool() const;
  // Whether the named tool is the active one, or the one suspended under a
  // temporary tool.
  bool IsActive(const char16_t* name) const;
  bool IsSuspended(const char16_t* name) const;
  // The cursor number the active tool shows (0 arrow, -1 hidden).
  int CursorNumber() const { return cursor_; }

  // A region of the raster picked by the raster selection tools or a
  // paste; a switch to any other tool drops it.
  bool RasterSelPresent() const { return rasterSelPresent_; }
  void SetRasterSelPresent(bool present) { rasterSelPresent_ = present; }

 private:
  // The window's view after a selection change.
  void RefreshSelection();
  unsigned SelectedCount() const;
  void ShowReadout(const Utensa::ToolPoint* a, const Utensa::ToolPoint* b, bool box);
  void ClearReadout() { ShowReadout(nullptr, nullptr, false); }
  int CursorOf(Utensa::ITool* tool) const;

  TRectifiedImageForm* form_;
  Fondix::StdRef<Utensa::IToolRegistry> registry_;
  Fondix::StdRef<Utensa::IToolManager> manager_;
  std::array<Fondix::StdRef<Utensa::ITool>, kRctfdToolCount> tools_;
  std::array<TCommitHandler, kRctfdToolCount> commits_;
  Fondix::StdRef<Utensa::IFriendTool> snapFriend_;
  Fondix::StdRef<Utensa::IFriendTool> handleMover_;
  TGripLookup gripUnderCursor_;
  TFeedbackPainter painter_;
  TCropHandler crop_;
  TCommitHandler rasterProgress_;
  TSrcImgFeedbackPainter* rectKeeper_ = nullptr;
  int cursor_ = 0;
  bool rasterSelPresent_ = false;
};

}  // namespace velumo
