/*
 * Stands in for the command line's output so that tests can compare what would have been shown.
 * The prompt, line and error calls turn their arguments into one ASCII string and pass it to Add,
 * which appends it to a public list and reports success. Tests clear that list between steps and
 * read the errors back through Errors, which finds them by their prefix.
 */
#pragma once
// An output target that writes what it is asked into a list of lines:
// "prompt: ...", "line: ...", "error: code arg".
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ordix/cmd_io_target.h"

namespace Ordix::testing {

// Each UTF-16 unit outside ASCII becomes one '?', so "CITTÀ" reads "CITT?" and a surrogate pair
// gives two.
inline std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? char(c) : '?';
  return out;
}

class RecordingIO : public ICmdIOTarget, public Fondix::IStdInterfaceImp {
 public:
  int ShowCommandPrompt() override { return Add("prompt: Command:"); }
  int ShowQuestionPrompt() override { return Add("prompt: ?"); }
  int ShowPrompt(const char16_t* text) override { return Add("prompt: " + Narrow(text)); }
  int ShowPromptInt(const char16_t* f, std::int32_t v) override {
    return Add("prompt: " + Narrow(f) + " " + std::to_string(v));
  }
  // The value replaces the first "%s": "R=%s" with 2.5 gives "R=2.5000". Without a "%s" the value
  // does not appear in the record.
  int ShowPromptReal4(const char16_t* f, double v) override {
    char value[64];
    std::snprintf(value, sizeof value, "%0.4f", v);
    std::string text = Narrow(f);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return Add("prompt: " + text);
  }
  // Appends the value with the six decimals of std::to_string and leaves the format text as it is.
  int ShowPromptReal2(const char16_t* f, double v) override {
    return Add("prompt: " + Narrow(f) + " " + std::to_string(v));
  }
  int ShowPromptPoint2D(const char16_t* f, const Kartex::T_POINT2D*) override {
    return Add("prompt: " + Narrow(f));
  }
  int ShowPromptPoint3D(const char16_t* f, const Kartex::T_POINT3D*) override {
    return Add("prompt: " + Narrow(f));
  }
  int PrintLine(const char16_t* text) override { return Add("line: " + Narrow(text)); }
  int PrintLines(std::uint32_t n, const char16_t* const* texts) override {
    for (std::uint32_t i = 0; i < n; ++i) PrintLine(texts[i]);
    return 0;
  }
  int PrintError(std::uint32_t code, std::int32_t arg) override {
    return Add("error: " + std::to_string(code) + " " + std::to_string(arg));
  }
  int Reserved11(std::uint32_t, std::uint32_t) override { return 0; }
  int Reserved12(std::uint32_t, std::uint32_t, std::uint32_t) override { return 0; }
  int Reserved13(std::uint32_t, std::uint32_t) override { return 0; }
  int Reserved14(std::uint32_t, std::uint32_t) override { return 0; }

  std::vector<std::string> lines;
  std::string Last() const { return lines.empty() ? std::string() : lines.back(); }
  // Cuts off the seven characters of "error: ", leaving "code arg", so "error: 5 2" comes back as
  // "5 2".
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.rfind("error: ", 0) == 0) out.push_back(l.substr(7));
    return out;
  }

 private:
  int Add(std::string line) {
    lines.push_back(std::move(line));
    return 0;
  }
};

}  // namespace Ordix::testing
