#pragma once
// The tool host of a source-image window: makes, names and registers the
// window's fifteen tools and its two friend tools, switches tools by name,
// passes input to the tool manager (a press on a grip under "_select"
// starts "_handlemover"), and answers the manager's calls: steps, progress
// (pan scrolls, select picks), finished tools, rubber bands, pick
// apertures. It keeps the paint surface's cursor in step with the tool.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/fondix/std_interface.h"
#include "platform/fondix/std_ref.h"
#include "platform/utensa/tool_manager.h"
#include "platform/utensa/tool_registry.h"
#include "velumo/imagewin/image_tool_parts.h"

namespace velumo {

class TSourceImageForm;
class TSrcImgFeedbackPainter;

// The tools in the order they are made and destroyed.
inline constexpr const char16_t* kSourceToolNames[] = {
    u"_zoomin",   u"_zoomout",        u"_zoomwindow", u"_pan",        u"_select",  u"_opticalaxis",
    u"_cadenteh", u"_cadentev",       u"_gcpoint",    u"_dmarkerarc", u"_v_xline", u"_dragmove",
    u"_dragcopy", u"_selectcroprect", u"_handlemover"};
inline constexpr std::size_t kSourceToolCount = std::size(kSourceToolNames);

class ISrcImgFormTools : public virtual Utensa::IToolManagerOwner,
                         public virtual Fondix::IStdInterfaceImp {
 public:
  // The commit of a finished tool other than the view and selection tools;
  // 1 when it has none.
  using TCommitHandler =
      std::function<int(Utensa::ITool* tool, const Utensa::ToolNotification& record)>;
  // A rubber band of a tool; answers the painter's result.
  using TFeedbackPainter = std::function<int(Utensa::ITool* tool, const Utensa::ToolDrawRequest&)>;

  explicit ISrcImgFormTools(TSourceImageForm* form);
  ~ISrcImgFormTools() override;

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
  int OnToolFinished(Utensa::ITool* tool, const Utensa::ToolNotification* record);
  int OnToolProgress(Utensa::ITool* tool, const Utensa::ToolNotification* record);
  int OnPanProgress(const Utensa::ToolNotification& record);
  int OnSelectProgress(const Utensa::ToolNotification& record);

  Utensa::IToolManager* Manager() const { return manager_.get(); }
  Utensa::IToolRegistry* Registry() const { return registry_.get(); }
  // The tool of that name among the fifteen; null when none.
  Utensa::ITool* Tool(const char16_t* name) const;
  Utensa::ITool* SelectTool() const { return Tool(u"_select"); }
  // The manager's active tool, or null.
  Utensa::ITool* ActiveTool() const;
  // Whether the named tool is the active one, or the one suspended under a
  // temporary tool.
  bool IsActive(const char16_t* name) const;
  bool IsSuspended(const char16_t* name) const;
  // The cursor number the active tool shows (0 arrow, -1 hidden).
  int CursorNumber() const { return cursor_; }

  void SetCommitHandler(TCommitHandler handler) { commit_ = std::move(handler); }
  void SetFeedbackPainter(TFeedbackPainter painter) { painter_ = std::move(painter); }
  // The friend tools: the snap friend on every drawing tool, the handle
  // mover on "_select". Either may be null. Set before CreateTools.
  // The grip the handle mover last found: its entity id and grip index.
  using TGripLookup = std::function<bool(std::uintptr_t* entity, std::uint32_t* grip)>;
  void SetFriendTools(Fondix::StdRef<Utensa::IFriendTool> snap,
                      Fondix::StdRef<Utensa::IFriendTool> handleMover, TGripLookup gripUnderCursor);
  Utensa::IFriendTool* SnapFriend() const { return snapFriend_.get(); }
  Utensa::IFriendTool* HandleMover() const { return handleMover_.get(); }

  // The painter that keeps the selection rectangle for blinking; it drops
  // it when a tool is switched, the selection picks or finishes.
  void SetRectKeeper(TSrcImgFeedbackPainter* keeper) { rectKeeper_ = keeper; }
  void DropRememberedRect();
  bool HasRememberedRect() const;

 private:
  int OnToolStep(Utensa::ITool* tool, const Utensa::ToolNotification* record);
  int OnSelectToolDone(const Utensa::ToolNotification& record);
  int OnZoomWindowToolDone(Utensa::ITool* tool, const Utensa::ToolNotification& record);
  int CursorOf(Utensa::ITool* tool) const;
  // The drawing's selected count; 0 when it cannot be read.
  unsigned SelectedCount() const;
  // The window's view after a selection change.
  void RefreshSelection();

  TSourceImageForm* form_;
  Fondix::StdRef<Utensa::IToolRegistry> registry_;
  Fondix::StdRef<Utensa::IToolManager> manager_;
  std::array<Fondix::StdRef<Utensa::ITool>, kSourceToolCount> tools_;
  Fondix::StdRef<Utensa::IFriendTool> snapFriend_;
  Fondix::StdRef<Utensa::IFriendTool> handleMover_;
  TGripLookup gripUnderCursor_;
  TCommitHandler commit_;
  TFeedbackPainter painter_;
  TSrcImgFeedbackPainter* rectKeeper_ = nullptr;
  int cursor_ = 0;
};

}  // namespace velumo
