/*
 * Tests that Report hands title and text to the installed procedure along with its user pointer,
 * and writes the text to standard error when none is installed.
 */
#include "velumolib/report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Received {
  int calls = 0;
  std::u16string title;
  std::u16string text;
};

void Receive(std::u16string_view title, std::u16string_view text, void* user) {
  auto* r = static_cast<Received*>(user);
  ++r->calls;
  r->title = title;
  r->text = text;
}

TEST(VelumoLibReport, InstalledProcedureReceivesTitleAndText) {
  Received received;
  VelumoLib::SetReportProc(&Receive, &received);
  VelumoLib::Report(u"Calcolo", u"Matrice singolare è");
  VelumoLib::Report(u"without title");
  // Uninstalled before received, whose address was registered, goes out of scope.
  VelumoLib::SetReportProc(nullptr, nullptr);
  EXPECT_EQ(received.calls, 2);
  EXPECT_TRUE(received.title == VelumoLib::kReportDefaultTitle);
  EXPECT_TRUE(received.text == u"without title");
}

TEST(VelumoLibReport, WithoutAProcedureTheTextGoesToStandardError) {
  VelumoLib::SetReportProc(nullptr, nullptr);
  testing::internal::CaptureStderr();
  VelumoLib::Report(u"Matrice singolare è");
  const std::string err = testing::internal::GetCapturedStderr();
  // The bytes C3 A8 are è in UTF-8, so the UTF-16 text must come out converted.
  EXPECT_NE(err.find("Matrice singolare \xC3\xA8"), std::string::npos) << err;
}

}  // namespace
