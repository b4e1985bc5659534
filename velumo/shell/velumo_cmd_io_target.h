#pragma once
// The program's output target of the command manager: questions become
// the prompt of the shown command-line context, reports become lines of
// its output area. Default values are formatted here with fixed formats.
#include <QString>

#include "platform/ordix/cmd_io_target.h"

namespace velumo {

class IVelumoCmdIOTarget : public Ordix::ICmdIOTarget, public Fondix::IStdInterfaceImp {
 public:
  int ShowCommandPrompt() override;
  int ShowQuestionPrompt() override;
  int ShowPrompt(const char16_t* text) override;
  int ShowPromptInt(const char16_t* format, std::int32_t value) override;
  int ShowPromptReal4(const char16_t* format, double value) override;
  int ShowPromptReal2(const char16_t* format, double value) override;
  int ShowPromptPoint2D(const char16_t* format, const Kartex::T_POINT2D* point) override;
  int ShowPromptPoint3D(const char16_t* format, const Kartex::T_POINT3D* point) override;
  int PrintLine(const char16_t* text) override;
  int PrintLines(std::uint32_t count, const char16_t* const* texts) override;
  int PrintError(std::uint32_t code, std::int32_t argument) override;
  int Reserved11(std::uint32_t, std::uint32_t) override { return 0; }
  int Reserved12(std::uint32_t, std::uint32_t, std::uint32_t) override { return 0; }
  int Reserved13(std::uint32_t, std::uint32_t) override { return 0; }
  int Reserved14(std::uint32_t, std::uint32_t) override { return 0; }

  // The text PrintError shows for a code, empty when it shows none.
  static QString ErrorText(std::uint32_t code, std::int32_t argument);
};

}  // namespace velumo
