#pragma once
// The ready-made handler that drives one window tool from the command line:
// it selects the tool, prompts for the tool's current step from the
// command's prompt messages (10 + step for points, 20 for a value, whose
// format shows the default; a text conversion more, first, shows the unit
// of coordinates; a Z command offers the selection's shared value), turns
// typed points into clicks of the window, and
// follows what the tool does, however its input arrives. A command on the
// selection ends at once, saying so, when nothing is selected.
#include "platform/haxel/tool_cmd_descriptor.h"
#include "platform/ordix/cmd_handler.h"

namespace Ferrux {
class ICADToolOffset;
}  // namespace Ferrux

namespace Utensa {
class ITool;
class IToolManager;
}  // namespace Utensa

namespace Haxel {

// Prompt messages of a command's section.
inline constexpr std::uint32_t kMsgDescription = 1;
inline constexpr std::uint32_t kMsgPointBase = 10;
inline constexpr std::uint32_t kMsgValue = 20;
// Said when the tool refuses a typed value (what the value must be).
inline constexpr std::uint32_t kMsgValueRefused = 21;

// Data values the handler asks its context for (QueryDataValue):
// how many objects are selected (std::uint32_t), for the commands that work
// on the selection; the name of the unit of typed coordinates
// (std::u16string), for the prompts with a text conversion.
inline constexpr char16_t kSelectedCountValue[] = u"SelectedCount";
inline constexpr char16_t kLengthUnitValue[] = u"LengthUnit";
// The value the selected objects share for the settings tag of a Z command
// (TSelectionValue, its tag filled in): not answered when they differ.
inline constexpr char16_t kSelectionValue[] = u"SelectionValue";
struct TSelectionValue {
  std::uint32_t tag = 0;
  double value = 0;
};

class CToolCmdHandler : public Ordix::ICmdHandlerImp {
 public:
  CToolCmdHandler(const Ordix::TCmdCtxRegEntry* entry, Ordix::ICmdProcessor* processor,
                  const TToolCmdDescriptor& descriptor);

  int Start(int passive) override;
  int DoStep() override;
  std::uint32_t Expects() const override;
  std::u16string GetOptions() const override;
  int OnPoint(const Kartex::T_POINT3D& point, int coordinates, int imageCoordinates) override;
  int OnValue(double value) override;
  int OnOption(std::size_t index) override;
  int OnEmptyInput() override;
  int OnCancel(int reason) override;
  int Poll() override;
  int WantsPassiveStart() override;

  const TToolCmdDescriptor& Descriptor() const { return descriptor_; }

 private:
  const char16_t* ToolName() const;
  Fondix::StdRef<Utensa::IToolManager> Manager() const;
  // The window's active tool, null without one.
  Fondix::StdRef<Utensa::ITool> ActiveTool() const;
  // 0 active, 1 suspended under a temporary tool, 2 neither.
  int ToolPlace() const;
  std::uint32_t ToolStep() const;
  // What the tool did: kHandlerGoesOn, or how the command ends.
  int Follow(bool& stepChanged);
  int AfterInput();
  bool ValueFirst() const;
  // The window's offset tool when this command drives one.
  Ferrux::ICADToolOffset* OffsetTool(Utensa::ITool* tool) const;
  // The offset waits for its through point or its distance.
  bool OffsetTakesValue() const;
  // The prompt of this step asks for a number (message 20).
  bool PromptsValue() const;
  std::uint32_t PointPrompt() const;
  double DefaultValue() const;
  bool StoreSettingsValue(double value);
  bool SendKey(std::uint32_t key);
  // False when the command works on the selection and the context says
  // nothing is selected.
  bool HasSelection() const;
  // The prompt with the unit of coordinates in its first text conversion,
  // when it has `kept` text conversions after it (left as they are).
  std::u16string WithUnit(const std::u16string& prompt, std::size_t kept) const;

  const TToolCmdDescriptor& descriptor_;
  std::uint32_t step_ = 0;
  bool valueGiven_ = false;
  bool lastActive_ = false;
};

}  // namespace Haxel
