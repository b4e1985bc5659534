/*
 * Keeps a text, a default text and a font, and places the text along a base line. Pair works out
 * the two ends of that line from the points taken, plus the cursor while the figure is live.
 * MakeProgress and MakeFinished pass the pair to WriteRecord, and MakeFeedback turns it into the
 * shape on the screen. The setters for text and font erase that shape before they change what it
 * shows.
 */
#include "platform/ferrux/text_tool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace Ferrux {

using namespace Utensa;

namespace {

constexpr std::size_t kShapeFaceAt = 212;
constexpr std::size_t kShapeSize = 768;
// Rough width of a character in heights, for the one-point base line.
constexpr double kCharWidth = 0.6;

using TFontTail = std::array<std::uint8_t, sizeof(TTextFontBlock) - 4>;

}  // namespace

ICADToolTextImp::ICADToolTextImp(int) : CFerruxTool({.points = 2}) {
  font_.Size = sizeof font_;
  const std::u16string face = u"Arial";
  std::copy(face.begin(), face.end(), font_.Face);
  font_.Height = 12;
}

void ICADToolTextImp::BeforeChange() {
  if (Manager()) EraseFeedback();
}

int ICADToolTextImp::SetText(const char16_t* text) {
  BeforeChange();
  text_ = text ? text : u"";
  return kOk;
}

int ICADToolTextImp::SetDefaultText(const char16_t* text) {
  BeforeChange();
  defaultText_ = text ? text : u"";
  return kOk;
}

// A longer block is accepted, but only the first 544 bytes are copied, so Size is set to the size
// of the copy. The last Face unit is forced to zero to keep the name terminated whatever the owner
// passed.
int ICADToolTextImp::SetFontSettings(const TTextFontBlock* font) {
  if (!font || font->Size < sizeof(TTextFontBlock)) return kBadArgument;
  BeforeChange();
  font_ = *font;
  font_.Size = sizeof font_;
  font_.Face[255] = 0;
  return kOk;
}

int ICADToolTextImp::SetOptions(std::uint32_t options) {
  Reset();
  options_ = options;
  SetPointCount(options & kOptionOnePoint ? 1 : 2);
  return kOk;
}

// The pointer leads into a member string, so it holds only until that string is next set. Null
// means that neither text is set.
const char16_t* ICADToolTextImp::ShownText() const {
  if (!text_.empty()) return text_.c_str();
  return defaultText_.empty() ? nullptr : defaultText_.c_str();
}

// A live pair counts the cursor as the next point, so a two-point line shows once one point is
// taken, and a one-point text shows before any press. Returns false, with pair untouched, when
// there are too few points.
bool ICADToolTextImp::Pair(bool live, ToolPoint pair[2]) const {
  std::vector<ToolPoint> points(Points().begin(), Points().end());
  if (live) points.push_back(CurrentPoint());
  if (options_ & kOptionOnePoint) {
    if (points.empty()) return false;
    const ToolPoint& at = points.front();
    const char16_t* text = ShownText();
    // The length is an estimate in UTF-16 units: five of them at height 12 give 0.6 * 12 * 5 = 36.
    // An empty text counts as one, so the base line never shrinks to nothing for want of text.
    const std::size_t chars = text ? std::u16string_view(text).size() : 0;
    const double length =
        kCharWidth * font_.Height * static_cast<double>(std::max<std::size_t>(1, chars));
    pair[0] = at;
    pair[1] = at;
    pair[1].DrawingX += length;
    pair[1].SpaceX += length;
    return true;
  }
  if (points.size() < 2) return false;
  pair[0] = points[0];
  pair[1] = points[1];
  return true;
}

void ICADToolTextImp::WriteRecord(ToolNotification& notification, const ToolPoint pair[2],
                                  const std::size_t at[2]) const {
  ToolPoint unset{};
  InitVertexRecord(unset);
  // All four slots are filled with unset points first; the chosen pair then overwrites its two.
  for (const std::size_t offset : {kPairA[0], kPairA[1], kPairB[0], kPairB[1]})
    notification.SetPointAt(offset, unset);
  notification.Write<std::uint32_t>(kOptionsAt, options_);
  notification.SetPointAt(at[0], pair[0]);
  notification.SetPointAt(at[1], pair[1]);
  notification.Text = ShownText();
  TFontTail tail;
  std::memcpy(tail.data(), reinterpret_cast<const std::uint8_t*>(&font_) + 4, tail.size());
  notification.Write(kFontAt, tail);
}

bool ICADToolTextImp::MakeProgress(ToolNotification& notification) const {
  ToolPoint pair[2];
  if (!Pair(true, pair)) return false;
  WriteRecord(notification, pair, options_ & kOptionOnePoint ? kPairA : kPairB);
  return true;
}

void ICADToolTextImp::MakeFinished(ToolNotification& notification) {
  ToolPoint pair[2];
  if (!Pair(false, pair)) return;
  WriteRecord(notification, pair, options_ & kOptionOnePoint ? kPairB : kPairA);
}

bool ICADToolTextImp::MakeFeedback(ToolDrawRequest& request) const {
  ToolPoint pair[2];
  if (!Pair(true, pair)) return false;
  request.SetKind(kDrawText);
  request.SetSize(kShapeSize);
  WritePoints(request, std::span<const ToolPoint>(pair, 2));
  request.Text = ShownText();
  std::array<std::uint8_t, sizeof font_.Face> face;
  std::memcpy(face.data(), font_.Face, face.size());
  // The face takes 512 bytes from 212 and so ends at 724, where the height begins.
  request.Write(kShapeFaceAt, face);
  request.Write<std::int32_t>(724, static_cast<std::int32_t>(font_.Height));
  request.Write<std::int32_t>(732, font_.Bold ? 1 : 0);
  request.Write<std::uint8_t>(736, font_.Italic ? 1 : 0);
  request.Write<std::uint8_t>(744, font_.Underline ? 1 : 0);
  request.Write<std::int32_t>(748, static_cast<std::int32_t>(font_.Alignment));
  // Two points on the same spot give no direction: the text runs along +x,
  // as it is placed.
  const double dx = pair[0].DrawingX - pair[1].DrawingX, dy = pair[0].DrawingY - pair[1].DrawingY;
  // The angle runs from the second point back to the first: (0, 0) to (10, 0) gives atan2(0, -10),
  // which is pi. atan2(0, 0) would give 0, the opposite direction, so coincident points get pi
  // explicitly.
  request.Write<double>(752, dx == 0 && dy == 0 ? std::numbers::pi : std::atan2(dy, dx));
  request.Write<std::uint32_t>(760, kDrawFlagPaint);
  return true;
}

}  // namespace Ferrux
