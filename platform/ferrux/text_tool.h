#pragma once
// The text tool: a text placed along a base line of two points, or from one
// point with a horizontal base line, with the font the owner gives.
#include <string>

#include "platform/ferrux/ferrux_tool.h"

namespace Ferrux {

#pragma pack(push, 1)
// The font block the owner hands over (the text bar's font).
struct TTextFontBlock {
  std::uint32_t Size;  // 544
  char16_t Face[256];
  std::uint32_t Height;  // points
  std::uint32_t Width;
  std::uint32_t Bold;
  std::uint32_t Italic;
  std::uint32_t Fifth;
  std::uint32_t Underline;
  std::uint32_t Alignment;  // 0 left, 1 centre, 2 right
};
#pragma pack(pop)
static_assert(sizeof(TTextFontBlock) == 544);
static_assert(offsetof(TTextFontBlock, Height) == 516);
static_assert(offsetof(TTextFontBlock, Alignment) == 540);

class ICADToolText : public virtual Utensa::ITool {
 public:
  // The text of the next texts drawn; null or empty falls back to the default.
  virtual int SetText(const char16_t* text) = 0;
  // 10 for null or a block shorter than 544 bytes.
  virtual int SetFontSettings(const TTextFontBlock* font) = 0;
};

// Finished and progress payload: the option word at 12, pair A at 16 and
// 112, pair B at 216 and 312, the text (Text member, layout 416), then the
// font block from its face on (424 to 963). Option bit 0 set: one point.
// The reported pair is A in a finished record when bit 0 is clear and B
// when it is set; a progress record uses the other one. The pair not used
// holds unset points.
// Shape kind 50: base line at 12 and 108, text (layout 204), face at 212,
// height 724, bold 732, italic 736, underline 744, alignment 748, the angle
// from the second point to the first at 752 (pi when they coincide: the
// text runs along +x), flags at 760.
class ICADToolTextImp : public CFerruxTool, public ICADToolText {
 public:
  static constexpr std::uint32_t kOptionOnePoint = 0x1;
  static constexpr std::size_t kOptionsAt = 12;
  static constexpr std::size_t kPairA[2] = {16, 112};
  static constexpr std::size_t kPairB[2] = {216, 312};
  static constexpr std::size_t kFontAt = 424;
  static constexpr std::size_t kNotificationSize = 964;

  explicit ICADToolTextImp(int unused = 0);
  int SetText(const char16_t* text) override;
  int SetFontSettings(const TTextFontBlock* font) override;
  int SetDefaultText(const char16_t* text);
  int SetOptions(std::uint32_t options);
  std::uint32_t GetOptions() const { return options_; }
  const TTextFontBlock& FontSettings() const { return font_; }

 protected:
  bool MakeFeedback(ToolDrawRequest& request) const override;
  bool MakeProgress(ToolNotification& notification) const override;
  void MakeFinished(ToolNotification& notification) override;

 private:
  const char16_t* ShownText() const;
  // The base line: the two points, or one point and its horizontal run.
  bool Pair(bool live, ToolPoint pair[2]) const;
  void WriteRecord(ToolNotification& notification, const ToolPoint pair[2],
                   const std::size_t at[2]) const;
  // The kept shape names the text and font: it goes before they change.
  void BeforeChange();

  std::uint32_t options_ = 0;
  std::u16string text_;
  std::u16string defaultText_;
  TTextFontBlock font_{};
};

}  // namespace Ferrux
