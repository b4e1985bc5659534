#pragma once
// The tool host of a rectified-image window: makes, names and registers the
// window's view and selection tools and its two friend tools, switches
// tools by name (the view tools can run over another one and give way to it
// when they end), passes input to the tool manager and answers its calls:
// pan progress scrolls, select picks and windows, the zoom tools zoom, rubber
// bands go to the window's feedback painter. Tools of other families join
// the table as they are written.
#include <array>
#include <cstdint>
#include <functional>

#include "platform/fondix/std_interface.h"
#include "platform/fondix/std_ref.h"
#include "platform/utensa/tool_manager.h"
#include "platform/utensa/tool_registry.h"

namespace velumo {

class TRectifiedImageForm;

// The tools in the order they are made and destroyed.
inline constexpr const char16_t* kRctfdToolNames[] = {u"_zoomin", u"_zoomout", u"_zoomwindow",
                                                      u"_pan", u"_select"};
inline constexpr std::size_t kRctfdToolCount = std::size(kRctfdToolNames);

class IRctfdImgFormTools : public virtual Utensa::IToolManagerOwner,
                           public virtual Fondix::IStdInterfaceImp {
 public:
  // A rubber band of a tool; answers the painter's result.
  using TFeedbackPainter = std::function<int(Utensa::ITool* tool, const Utensa::ToolDrawRequest&)>;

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

  // The friend tools drop the point or grip they hold: snap, then grips.
  void ResetFriendTools();
  // The friend tools, set before CreateTools; either may be null. The snap
  // friend goes on every tool that places points, none of the view tools.
  void SetFriendTools(Fondix::StdRef<Utensa::IFriendTool> snap,
                      Fondix::StdRef<Utensa::IFriendTool> handleMover);
  void SetFeedbackPainter(TFeedbackPainter painter) { painter_ = std::move(painter); }

  Utensa::IToolManager* Manager() const { return manager_.get(); }
  // The tool of that name; null when none.
  Utensa::ITool* Tool(const char16_t* name) const;
  bool IsActive(const char16_t* name) const;
  bool IsSuspended(const char16_t* name) const;

 private:
  int OnToolFinished(Utensa::ITool* tool, const Utensa::ToolNotification& record);
  int OnPanProgress(const Utensa::ToolNotification& record);
  int OnSelectProgress(const Utensa::ToolNotification& record);
  int OnSelectDone(const Utensa::ToolNotification& record);
  int OnZoomDone(Utensa::ITool* tool, const Utensa::ToolNotification& record);
  // Picks (mode 0) or windows (mode 1) in the drawing.
  int Select(std::uint32_t mode, bool select, const Utensa::ToolPoint& a,
             const Utensa::ToolPoint& b);
  double Scale() const;
  void UpdateCursor();

  TRectifiedImageForm* form_;
  Fondix::StdRef<Utensa::IToolRegistry> registry_;
  Fondix::StdRef<Utensa::IToolManager> manager_;
  std::array<Fondix::StdRef<Utensa::ITool>, kRctfdToolCount> tools_;
  Fondix::StdRef<Utensa::IFriendTool> snapFriend_;
  Fondix::StdRef<Utensa::IFriendTool> handleMover_;
  TFeedbackPainter painter_;
};

}  // namespace velumo
