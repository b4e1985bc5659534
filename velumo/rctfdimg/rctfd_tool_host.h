#pragma once
// The tool host of a rectified-image window, on the image windows' common
// host: its 44 tools, each with the cursor, selection, read-out and
// progress rules of its row in the tool table; steps and progress feed the
// live two-point read-out, the raster tools keep their picked region and
// report their strokes, the crop tool crops, and every other finished tool
// goes to its commit.
#include <array>
#include <cstdint>
#include <functional>

#include "velumo/imagewin/image_form_tools.h"
#include "velumo/rctfdimg/tools/rctfd_tool_table.h"

namespace velumo {

class TRectifiedImageForm;

class IRctfdImgFormTools : public IImageFormTools {
 public:
  // The crop rectangle in raster pixels: left, top, right, bottom.
  using TCropHandler = std::function<int(int left, int top, int right, int bottom)>;

  explicit IRctfdImgFormTools(TRectifiedImageForm* form);
  ~IRctfdImgFormTools() override;

  int OnToolProgress(Utensa::ITool* tool, const Utensa::ToolNotification* record) override;
  int OnToolFinished(Utensa::ITool* tool, const Utensa::ToolNotification* record) override;
  int ClearLiveReadout(const Utensa::ToolResetRecord* record) override;
  int OnSelectToolProgress(const Utensa::ToolNotification& record);
  int OnCropToolDone(const Utensa::ToolNotification& record);

  // The commit of the named tool's finished figures; an empty handler
  // removes it. A tool without one answers 1 to its finished notification.
  void SetCommitHandler(const char16_t* name, TCommitHandler handler);
  bool HasCommitHandler(const char16_t* name) const;
  void SetCropHandler(TCropHandler handler) { crop_ = std::move(handler); }
  // The progress of the raster tools that paint or follow the pointer.
  void SetRasterProgressHandler(TCommitHandler handler) { rasterProgress_ = std::move(handler); }

  // A region of the raster picked by the raster selection tools or a
  // paste; a switch to any other tool drops it.
  bool RasterSelPresent() const { return rasterSelPresent_; }
  void SetRasterSelPresent(bool present) { rasterSelPresent_ = present; }

 protected:
  const char16_t* ToolName(std::size_t index) const override;
  Ferrux::CFerruxTool* MakeTool(std::size_t index) const override;
  void SetUpRegisteredTool(std::size_t index, Ferrux::CFerruxTool* tool) const override;
  int StepCursor(std::size_t index, std::uint32_t step) const override;
  bool KeepsSelection(const Utensa::ITool* tool) const override;
  void UnselectAll() override;
  void ClearToolView() override;
  void AfterToolSwitch(const char16_t* name) override;
  int OnStep(Utensa::ITool* tool, std::uint32_t step) override;
  TDrawAnswer DrawAnswer(std::uint32_t kind) const override;
  bool IsDragTool(const Utensa::ITool* tool) const override;
  int SelectInWindow(const Utensa::ToolNotification& record) override;

 private:
  TRectifiedImageForm* Form() const;
  void ShowReadout(const Utensa::ToolPoint* a, const Utensa::ToolPoint* b, bool box);
  void ClearReadout() { ShowReadout(nullptr, nullptr, false); }

  std::array<TCommitHandler, kRctfdToolCount> commits_;
  TCropHandler crop_;
  TCommitHandler rasterProgress_;
  bool rasterSelPresent_ = false;
};

}  // namespace velumo
