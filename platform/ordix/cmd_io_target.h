#pragma once
// What a running command asks of the user or reports: the program's side
// of the command manager. Prompts replace the prompt of the command line;
// lines and errors go to its output. Every operation answers 0.
#include <cstdint>

#include "platform/fondix/std_interface.h"
#include "platform/kartex/types.h"

namespace Ordix {

inline constexpr Fondix::Guid IID_ICmdIOTarget{"{9B2E4C10-5D7A-4F36-8E21-6A0C3B9D4E01}"};

// Codes of PrintError, with the meaning of their one argument.
enum TCmdError : std::uint32_t {
  kErrUnknownCommand = 0,    // no argument
  kErrBadNumber = 1,         // the field, from 1
  kErrPointCoordinates = 2,  // how many coordinates were given
  kErrUnexpectedInput = 3,   // no argument
  kErrNotAvailable = 4,      // no argument
  kErrAmbiguous = 5,         // how many commands or options match
  kErrOutOfRange = 6,        // the limit
  kErrEndedWithCode = 7,     // the code
  kErrPointExpected = 8,     // 1 when a number would do as well
  kErrNothingSelected = 9,   // no argument
};

class ICmdIOTarget : public virtual Fondix::IStdInterface {
 public:
  // The order of the operations is the interface's: keep it.
  virtual int ShowCommandPrompt() = 0;
  virtual int ShowQuestionPrompt() = 0;
  virtual int ShowPrompt(const char16_t* text) = 0;
  // The format holds one text conversion that receives the value's text.
  virtual int ShowPromptInt(const char16_t* format, std::int32_t value) = 0;
  virtual int ShowPromptReal4(const char16_t* format, double value) = 0;
  virtual int ShowPromptReal2(const char16_t* format, double value) = 0;
  virtual int ShowPromptPoint2D(const char16_t* format, const Kartex::T_POINT2D* point) = 0;
  virtual int ShowPromptPoint3D(const char16_t* format, const Kartex::T_POINT3D* point) = 0;
  virtual int PrintLine(const char16_t* text) = 0;
  virtual int PrintLines(std::uint32_t count, const char16_t* const* texts) = 0;
  virtual int PrintError(std::uint32_t code, std::int32_t argument) = 0;
  virtual int Reserved11(std::uint32_t, std::uint32_t) = 0;
  virtual int Reserved12(std::uint32_t, std::uint32_t, std::uint32_t) = 0;
  virtual int Reserved13(std::uint32_t, std::uint32_t) = 0;
  virtual int Reserved14(std::uint32_t, std::uint32_t) = 0;
};

}  // namespace Ordix
