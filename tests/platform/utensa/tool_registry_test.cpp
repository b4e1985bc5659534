/*
 * Checks a tool registry and the fixed-layout records passed to tools. The registry test runs one
 * registry through registrations, a walk, lookups and removals, so later expectations depend on
 * the calls before them, and reference counts show who still holds a tool. The record tests mostly
 * fill memory with a marker byte before initialising it, then compare bytes or fields at given
 * offsets, so both written and untouched bytes become visible.
 */
#include "platform/utensa/tool_registry.h"

#include <gtest/gtest.h>

#include "platform/utensa/recording_host.h"

namespace {

using namespace utensa_test;
using Fondix::StdRef;
using Utensa::ITool;

TEST(ToolRegistryTest, RegisterFindAndWalk) {
  Log log;
  auto registry = Make<Utensa::IToolRegistryImp>(0);
  auto select = Make<LoggingTool>(log, u"_select");
  auto pan = Make<LoggingTool>(log, u"_pan");
  auto zoom = Make<LoggingTool>(log, u"_zoomin");
  auto twin = Make<LoggingTool>(log, u"_pan");
  auto unnamed = Make<LoggingTool>(log, u"");

  EXPECT_EQ(registry->RegisterTool(select.get(), -1), 0);
  EXPECT_EQ(registry->AddTool(pan.get()), 0);
  EXPECT_EQ(registry->RegisterTool(zoom.get(), 1), 0);  // inserted before _pan
  // Twin is a different object with the name _pan, so a duplicate is refused with 2 by its name,
  // just as pan itself is on the next line.
  EXPECT_EQ(registry->RegisterTool(twin.get(), -1), 2);
  EXPECT_EQ(registry->RegisterTool(pan.get(), -1), 2);
  EXPECT_EQ(registry->RegisterTool(unnamed.get(), -1), 10);
  EXPECT_EQ(registry->RegisterTool(nullptr, -1), 10);
  // One reference is the test's and one the registry's; the refused second registration took none.
  EXPECT_EQ(pan->GetRefCount(), 2u);

  const char* order[] = {"_select", "_zoomin", "_pan"};
  ITool* tool = nullptr;
  std::uint32_t i = 0;
  for (; registry->GetTool(i, &tool) == 0; ++i) {
    // GetTool hands out its own reference, so Adopt must take it over or the counts checked below
    // would be too high.
    auto hold = StdRef<ITool>::Adopt(tool);
    EXPECT_EQ(Narrow(tool->GetName()), order[i]);
  }
  EXPECT_EQ(i, 3u);
  // The failing call at index 3 clears the pointer, which otherwise would still hold _pan from the
  // previous pass.
  EXPECT_EQ(tool, nullptr);

  EXPECT_EQ(registry->FindTool(u"_pan", &tool), 0);
  EXPECT_EQ(tool, pan.get());
  EXPECT_EQ(pan->GetRefCount(), 3u);
  tool->Release();
  // Names match exactly.
  EXPECT_EQ(registry->FindTool(u"_PAN", &tool), 1);
  EXPECT_EQ(tool, nullptr);
  EXPECT_EQ(registry->FindTool(nullptr, &tool), 10);

  EXPECT_EQ(registry->RemoveTool(pan.get()), 0);
  EXPECT_EQ(registry->UnregisterTool(pan.get()), 1);
  EXPECT_EQ(pan->GetRefCount(), 1u);
  EXPECT_EQ(registry->FindTool(u"_pan", &tool), 1);
  // Removing pan freed its name, so the twin refused earlier now gets in and the count is back to
  // three.
  EXPECT_EQ(registry->RegisterTool(twin.get(), -1), 0);
  EXPECT_EQ(registry->GetToolCount(), 3u);
}

TEST(ToolRecordsTest, InitVertexRecordKeepsTheLibraryBytes) {
  Utensa::ToolPoint point;
  std::memset(&point, 0xAB, sizeof point);
  Utensa::InitVertexRecord(point);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&point);
  EXPECT_EQ(point.DeviceX, -1);
  EXPECT_EQ(point.DeviceY, -1);
  for (double v : {point.DrawingX, point.DrawingY, point.SpaceX, point.SpaceY, point.SpaceZ})
    EXPECT_EQ(v, 0.0);
  for (int i = 48; i < 64; ++i) EXPECT_EQ(bytes[i], 0xAB) << i;
  // Only the two low bits of this byte are cleared, so 0xAB becomes 0xA8.
  EXPECT_EQ(bytes[64], 0xAB & ~0x03);
  for (int i = 65; i < 68; ++i) EXPECT_EQ(bytes[i], 0xAB) << i;
  for (int i = 68; i < 96; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST(ToolRecordsTest, MouseAndKeyRequestsStartClean) {
  Utensa::MouseToolRequest mouse;
  std::memset(&mouse, 0xCD, sizeof mouse);
  Utensa::ToolRequest112_Init(mouse);
  EXPECT_EQ(mouse.Size, 112u);
  EXPECT_EQ(mouse.Kind, Utensa::kRequestClick);
  EXPECT_EQ(mouse.Point.DeviceX, -1);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&mouse);
  for (int i = 76; i < 112; ++i) EXPECT_EQ(bytes[i], 0) << i;

  const auto key = Utensa::MakeKeyToolRequest(0x01000004, true, false, true);
  const auto* k = reinterpret_cast<const std::uint8_t*>(&key);
  std::uint32_t word;
  std::memcpy(&word, k + 8, 4);
  EXPECT_EQ(word, 0x01000004u);
  std::memcpy(&word, k + 16, 4);
  EXPECT_EQ(word, 1u);
  std::memcpy(&word, k + 20, 4);
  EXPECT_EQ(word, 0u);
  std::memcpy(&word, k + 24, 4);
  EXPECT_EQ(word, 1u);

  Utensa::KeyToolRequest plain;
  std::memset(&plain, 0xEE, sizeof plain);
  Utensa::ToolRequest_Init(plain, 65, 7);
  EXPECT_EQ(plain.Size, 28u);
  EXPECT_EQ(plain.Kind, Utensa::kRequestKey);
  EXPECT_EQ(plain.Zero, 7u);
  EXPECT_EQ(plain.Shift + plain.Alt + plain.Ctrl, 0u);
}

TEST(ToolRecordsTest, OffsetRecordsGrowAndRefuseOverflow) {
  Utensa::ToolNotification text(Utensa::kNotifyFinished);
  EXPECT_EQ(text.Size(), 12u);
  EXPECT_EQ(text.Read<double>(12), 0.0);  // past the size: zero
  EXPECT_TRUE(text.Write<std::int32_t>(960, 2));
  EXPECT_EQ(text.Size(), 964u);  // the text layout's last field
  EXPECT_EQ(text.Read<std::int32_t>(960), 2);
  EXPECT_FALSE(text.Write<double>(964, 1.0));
  EXPECT_EQ(text.Read<double>(964), 0.0);

  Utensa::ToolDrawRequest grip(Utensa::kDrawGrip);
  Utensa::ToolPoint p{};
  p.DrawingX = 3.5;
  // The point's 96 bytes start at 12 and end at 108, where the next field goes; the last four-byte
  // write at 116 brings the size to 120.
  grip.SetPointAt(12, p);
  grip.Write<std::uint32_t>(108, 77);
  grip.Write<std::uint32_t>(112, 2);
  grip.Write<std::uint32_t>(116, Utensa::kDrawFlagPaint);
  EXPECT_EQ(grip.Size(), 120u);
  EXPECT_EQ(grip.Kind(), Utensa::kDrawGrip);
  double x;
  std::memcpy(&x, grip.Bytes.data() + 12 + 8, 8);
  EXPECT_EQ(x, 3.5);
}

}  // namespace
