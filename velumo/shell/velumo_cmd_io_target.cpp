/*
 * Turns the command manager's output calls into prompts and output lines of CmdEditorFrame.
 * Numbers and points first become text with fixed decimals, and PromptWith then puts that text
 * into the caller's format. The frame is looked up at each call; with none present the call shows
 * nothing and still returns 0. ErrorText picks a message without touching the frame, so it can be
 * used alone.
 */
#include "velumo/shell/velumo_cmd_io_target.h"

#include <array>
#include <string>

#include "platform/avvix/format_checked.h"
#include "velumo/foundation/messages.h"
#include "velumo/shell/cmd_editor_frame.h"

namespace velumo {
namespace {

// A null text becomes an empty string, so a null prompt clears the prompt and a null line prints
// as empty.
QString Q(const char16_t* text) {
  return text ? QString::fromStdU16String(text) : QString();
}

// The caller's format filled with the value's text as its one text.
int PromptWith(const char16_t* format, const std::u16string& valueText) {
  // The value goes in as one string, whatever its type, so the caller's format needs one text
  // field and not a numeric one. A null format is taken as empty.
  const std::array<Avvix::FormatArg, 1> args{valueText};
  const std::u16string prompt =
      Avvix::FormatChecked(format ? std::u16string_view(format) : std::u16string_view(), args);
  if (CmdEditorFrame) CmdEditorFrame->SetPrompt(QString::fromStdU16String(prompt));
  return 0;
}

// Joins the values with commas and no spaces: "%0.3f" with 1.5 and 2 gives 1.500,2.000.
std::u16string Fixed(const char* format, std::initializer_list<double> values) {
  std::u16string text;
  for (double v : values) {
    if (!text.empty()) text += u',';
    const std::array<Avvix::FormatArg, 1> arg{v};
    // The format is widened character by character, which holds for plain ASCII formats.
    text += Avvix::FormatChecked(
        std::u16string(format, format + std::char_traits<char>::length(format)), arg);
  }
  return text;
}

}  // namespace

int IVelumoCmdIOTarget::ShowCommandPrompt() {
  if (CmdEditorFrame) CmdEditorFrame->SetPrompt(GetCmdMsg(cmd::m110).ToQString());
  return 0;
}

int IVelumoCmdIOTarget::ShowQuestionPrompt() {
  if (CmdEditorFrame) CmdEditorFrame->SetPrompt(QStringLiteral("?"));
  return 0;
}

int IVelumoCmdIOTarget::ShowPrompt(const char16_t* text) {
  if (CmdEditorFrame) CmdEditorFrame->SetPrompt(Q(text));
  return 0;
}

int IVelumoCmdIOTarget::ShowPromptInt(const char16_t* format, std::int32_t value) {
  return PromptWith(format, QString::number(value).toStdU16String());
}

int IVelumoCmdIOTarget::ShowPromptReal4(const char16_t* format, double value) {
  return PromptWith(format, Fixed("%0.4f", {value}));
}

int IVelumoCmdIOTarget::ShowPromptReal2(const char16_t* format, double value) {
  return PromptWith(format, Fixed("%0.2f", {value}));
}

int IVelumoCmdIOTarget::ShowPromptPoint2D(const char16_t* format, const Kartex::T_POINT2D* point) {
  // A null point is replaced by a value-initialised one instead of being dereferenced.
  const Kartex::T_POINT2D p = point ? *point : Kartex::T_POINT2D{};
  return PromptWith(format, Fixed("%0.3f", {p.x, p.y}));
}

int IVelumoCmdIOTarget::ShowPromptPoint3D(const char16_t* format, const Kartex::T_POINT3D* point) {
  const Kartex::T_POINT3D p = point ? *point : Kartex::T_POINT3D{};
  return PromptWith(format, Fixed("%0.3f", {p.x, p.y, p.z}));
}

int IVelumoCmdIOTarget::PrintLine(const char16_t* text) {
  if (CmdEditorFrame) CmdEditorFrame->AddOutputLine(Q(text));
  return 0;
}

int IVelumoCmdIOTarget::PrintLines(std::uint32_t count, const char16_t* const* texts) {
  // A null array prints nothing, whatever the count.
  for (std::uint32_t i = 0; texts && i < count; ++i) PrintLine(texts[i]);
  return 0;
}

QString IVelumoCmdIOTarget::ErrorText(std::uint32_t code, std::int32_t argument) {
  switch (code) {
    case Ordix::kErrUnknownCommand:
      return GetCmdMsg(cmd::m120).ToQString();
    case Ordix::kErrBadNumber:
      return FormatCmdMsg(cmd::m121, argument).ToQString();
    case Ordix::kErrPointCoordinates:
      return FormatCmdMsg(cmd::m122, argument).ToQString();
    case Ordix::kErrUnexpectedInput:
      return GetCmdMsg(cmd::m123).ToQString();
    case Ordix::kErrNotAvailable:
      return GetCmdMsg(cmd::m126).ToQString();
    case Ordix::kErrAmbiguous:
      return FormatCmdMsg(cmd::m124, argument).ToQString();
    case Ordix::kErrOutOfRange:
      return FormatCmdMsg(cmd::m125, argument).ToQString();
    case Ordix::kErrEndedWithCode:
      return FormatCmdMsg(cmd::m127, argument).ToQString();
    case Ordix::kErrPointExpected:
      // Here the argument chooses between two messages; it is not put into the text.
      return GetMsg(argument != 0 ? msg::m23103 : msg::m23102);
    case Ordix::kErrNothingSelected:
      return GetMsg(msg::m23104);
    default:
      // PrintError adds no line for an unlisted code.
      return {};
  }
}

int IVelumoCmdIOTarget::PrintError(std::uint32_t code, std::int32_t argument) {
  const QString text = ErrorText(code, argument);
  if (!text.isEmpty() && CmdEditorFrame) CmdEditorFrame->AddOutputLine(text);
  return 0;
}

}  // namespace velumo
