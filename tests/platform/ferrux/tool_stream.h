#pragma once
// Drives a Ferrux tool through a real tool manager and records what the
// owner hears, as tokens and as copies of the records.
//
// Tokens: "S<step>" step, "F" finished, "P4"/"P5" progress, "E" the tool
// ended itself, "+<kind>"/"-<kind>" a shape drawn or erased, "R" a reset.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/fondix/std_interface.h"
#include "platform/fondix/std_ref.h"
#include "platform/tabrex/ptr_list.h"
#include "platform/utensa/tool_manager.h"

namespace FerruxTest {

using Utensa::ToolPoint;

// A cursor at device (x, y): drawing (x, -y), space offset so that the three
// coordinate sets can be told apart.
ToolPoint At(int x, int y);

// One input of a stream.
struct TInput {
  enum Kind { Press, Move, Release, Click, DoubleClick, Key } kind;
  int x = 0;
  int y = 0;
  std::uint32_t button = Utensa::kButtonLeft;  // the key code for Key
  bool shift = false;
};
TInput Press(int x, int y, std::uint32_t button = Utensa::kButtonLeft, bool shift = false);
TInput Move(int x, int y);
TInput Release(int x, int y, std::uint32_t button = Utensa::kButtonLeft);
// A typed point (simulated click).
TInput Click(int x, int y);
TInput DoubleClick(int x, int y);
TInput Key(std::uint32_t code);

struct TNotice {
  Utensa::ToolNotification record;
  std::uint32_t requestKind = 0xFFFFFFFF;  // of the request at 8; none when null
  std::vector<ToolPoint> list;             // list tools: the figure
  std::u16string text;
};

class CRecordingOwner : public Utensa::IToolManagerOwner, public Fondix::IStdInterfaceImp {
 public:
  CRecordingOwner();
  ~CRecordingOwner() override;

  int CreateTools() override { return 0; }
  int DestroyTools() override { return 0; }
  int ActivateTool(const char16_t*, std::uint32_t) override { return 21; }
  int HandleInputEvent(Utensa::ToolRequestHeader* request) override;
  int OnToolReset(Utensa::IToolManager* source, const Utensa::ToolResetRecord* record) override;
  int OnToolNotify(Utensa::IToolManager* source, Utensa::ITool* tool,
                   const Utensa::ToolNotification* notification) override;
  int OnDrawRequest(Utensa::IToolManager* source, Utensa::ITool* tool,
                    const Utensa::ToolDrawRequest* request) override;
  int QueryView(Utensa::IToolManager* source, Utensa::ITool* tool,
                Utensa::ToolViewQuery* query) override;
  int GetToolManager(Utensa::IToolManager** out) override;
  int QueryOwnerFlag(std::uint32_t* out) override;

  Utensa::IToolManagerImp& Manager() { return *manager_; }
  // Starts the tool (temporary 1 puts it over the active one).
  void Start(Utensa::ITool* tool, std::uint32_t temporary = 0);
  void Feed(const std::vector<TInput>& inputs);
  // The manager's answer: 0 when the tool consumed the input.
  int Feed(const TInput& input);
  // Tokens joined by blanks, then forgotten.
  std::string TakeTokens();
  // Starts the tool, feeds the stream and answers its tokens.
  std::string Run(Utensa::ITool* tool, const std::vector<TInput>& inputs);

  std::vector<TNotice> finished;
  std::vector<TNotice> progress;
  std::vector<Utensa::ToolDrawRequest> drawn;  // stage 4 only
  // The segments of the kind-10 shapes shown now (device x and y of each end).
  std::vector<std::array<int, 4>> shownLines;
  // Called inside every notification, after it was recorded.
  std::function<void(const Utensa::ToolNotification&)> onNotify;

 private:
  Fondix::StdRef<Utensa::IToolManagerImp> manager_;
  std::vector<std::string> tokens_;
};

// A new tool of class T, with the one reference.
template <class T>
Fondix::StdRef<Utensa::ITool> Make() {
  return Fondix::StdRef<Utensa::ITool>::Adopt(new T(0));
}

// Same device, drawing and space coordinates.
bool SamePoint(const ToolPoint& a, const ToolPoint& b);

}  // namespace FerruxTest
