#pragma once
// The tool host of a source-image window, on the image windows' common
// host: its fifteen tools and their cursors, the rubber bands it paints,
// the drag tools' feedback dropped at each step, and one commit for every
// finished tool other than the view and selection tools.
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "platform/kartex/types.h"

#include "velumo/imagewin/image_form_tools.h"
#include "velumo/imagewin/image_tool_parts.h"

namespace velumo {

class TSourceImageForm;

// The tools in the order they are made and destroyed.
inline constexpr const char16_t* kSourceToolNames[] = {
    u"_zoomin",   u"_zoomout",        u"_zoomwindow", u"_pan",        u"_select",  u"_opticalaxis",
    u"_cadenteh", u"_cadentev",       u"_gcpoint",    u"_dmarkerarc", u"_v_xline", u"_dragmove",
    u"_dragcopy", u"_selectcroprect", u"_handlemover"};
inline constexpr std::size_t kSourceToolCount = std::size(kSourceToolNames);

class ISrcImgFormTools : public IImageFormTools {
 public:
  explicit ISrcImgFormTools(TSourceImageForm* form);
  ~ISrcImgFormTools() override;

  int OnToolFinished(Utensa::ITool* tool, const Utensa::ToolNotification* record) override;
  int OnToolProgress(Utensa::ITool* tool, const Utensa::ToolNotification* record) override;
  int OnSelectProgress(const Utensa::ToolNotification& record);

  Utensa::ITool* SelectTool() const { return Tool(u"_select"); }
  // The commit of a finished tool other than the view and selection tools;
  // 1 when it has none.
  void SetCommitHandler(TCommitHandler handler) { commit_ = std::move(handler); }
  // The precision point `index` of the tool's figure (0 the first) was
  // taken at, when the tool took it at `at`; else that of a point placed
  // now.
  double TakenPointPrecision(const Utensa::ITool* tool, std::size_t index,
                             const Kartex::T_POINT2D& at) const;

 protected:
  const char16_t* ToolName(std::size_t index) const override;
  Ferrux::CFerruxTool* MakeTool(std::size_t index) const override;
  int StepCursor(std::size_t index, std::uint32_t step) const override;
  bool KeepsSelection(const Utensa::ITool* tool) const override;
  void UnselectAll() override;
  void ClearToolView() override;
  int OnStep(Utensa::ITool* tool, std::uint32_t step) override;
  TDrawAnswer DrawAnswer(std::uint32_t kind) const override;
  bool IsDragTool(const Utensa::ITool* tool) const override;

 private:
  TSourceImageForm* Form() const;

  // Each point a tool took, with the precision of the view it was taken
  // in, until the tool drops it.
  struct TTakenPoint {
    Kartex::T_POINT2D at;
    double precision;
  };
  void NoteTakenPoints(Utensa::ITool* tool, std::uint32_t step);

  TCommitHandler commit_;
  std::unordered_map<const Utensa::ITool*, std::vector<TTakenPoint>> taken_;
};

}  // namespace velumo
