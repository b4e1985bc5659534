/*
 * Turns short input descriptions into requests for a tool manager and records what the tool sends
 * back. Feed builds a key or mouse request and hands it to the manager; the answers come in
 * through the owner callbacks while that call still runs. The callbacks add tokens in order of
 * arrival and keep copies of the records. Start has to come before Feed and clears the tokens, but
 * not the records, which pile up over the owner's life.
 */
#include "tool_stream.h"

#include <algorithm>

namespace FerruxTest {

using namespace Utensa;

namespace {

std::string Token(char tag, std::uint32_t number) {
  std::string token(1, tag);
  token.append(std::to_string(number));
  return token;
}

}  // namespace

// At(10, 5) is device (10, 5), drawing (10, -5) and space (1010, 1995, 5). InitVertexRecord runs
// first, so that it cannot overwrite the coordinates.
ToolPoint At(int x, int y) {
  ToolPoint point{};
  InitVertexRecord(point);
  point.DeviceX = x;
  point.DeviceY = y;
  point.DrawingX = x;
  point.DrawingY = -y;
  point.SpaceX = x + 1000.0;
  point.SpaceY = -y + 2000.0;
  point.SpaceZ = 5.0;
  return point;
}

TInput Press(int x, int y, std::uint32_t button, bool shift) {
  return {TInput::Press, x, y, button, shift};
}
TInput Move(int x, int y) {
  return {TInput::Move, x, y};
}
TInput Release(int x, int y, std::uint32_t button) {
  return {TInput::Release, x, y, button};
}
TInput Click(int x, int y) {
  return {TInput::Click, x, y};
}
TInput DoubleClick(int x, int y) {
  return {TInput::DoubleClick, x, y};
}
TInput Key(std::uint32_t code) {
  return {TInput::Key, 0, 0, code};
}

CRecordingOwner::CRecordingOwner()
    : manager_(Fondix::StdRef<IToolManagerImp>::Adopt(new IToolManagerImp(0))) {
  manager_->SetOwner(this);
}

// A temporary tool may lie over another one, so the first call can bring the lower tool back and
// the second ends that. The owner is taken off last: erase requests sent meanwhile still arrive,
// and none can come after this object is gone.
CRecordingOwner::~CRecordingOwner() {
  manager_->DeactivateTool();
  manager_->DeactivateTool();
  manager_->SetOwner(nullptr);
}

void CRecordingOwner::Start(ITool* tool, std::uint32_t temporary) {
  manager_->Activate(tool, temporary);
  // Cleared after Activate, so the tokens of the activation itself are dropped along with older
  // ones.
  tokens_.clear();
}

int CRecordingOwner::Feed(const TInput& input) {
  if (input.kind == TInput::Key) {
    KeyToolRequest key = MakeKeyToolRequest(input.button, false, false, false);
    return manager_->ProcessInputEvent(&key);
  }
  MouseToolRequest request{};
  InitMouseToolRequest(request);
  // Indexed by TInput::Kind, so the order must follow that enum. Key needs no entry because it has
  // returned above. Click and DoubleClick share a request kind and differ in RealEvent: 0 for the
  // typed point, 1 for the double click.
  static constexpr std::uint32_t kKinds[] = {kRequestPress, kRequestMove, kRequestRelease,
                                             kRequestClick, kRequestClick};
  request.Kind = kKinds[input.kind];
  request.Point = At(input.x, input.y);
  // A move carries no button, even in the middle of a drag; the tool has to remember the press.
  request.Buttons = input.kind == TInput::Move ? 0 : input.button;
  request.Shift = input.shift ? 1 : 0;
  request.RealEvent = input.kind == TInput::Click ? 0 : 1;
  return manager_->ProcessInputEvent(&request);
}

void CRecordingOwner::Feed(const std::vector<TInput>& inputs) {
  for (const TInput& input : inputs) Feed(input);
}

std::string CRecordingOwner::TakeTokens() {
  std::string joined;
  for (const std::string& token : tokens_) joined += (joined.empty() ? "" : " ") + token;
  tokens_.clear();
  return joined;
}

std::string CRecordingOwner::Run(ITool* tool, const std::vector<TInput>& inputs) {
  Start(tool);
  Feed(inputs);
  return TakeTokens();
}

int CRecordingOwner::HandleInputEvent(ToolRequestHeader* request) {
  return manager_->ProcessInputEvent(request);
}

int CRecordingOwner::OnToolReset(IToolManager*, const ToolResetRecord*) {
  tokens_.push_back("R");
  return 0;
}

int CRecordingOwner::OnToolNotify(IToolManager*, ITool* tool,
                                  const ToolNotification* notification) {
  const std::uint32_t code = notification->Code();
  if (code == kNotifyStep) {
    std::uint32_t step = 0;
    tool->GetStep(&step);
    tokens_.push_back(Token('S', step));
  } else if (code == kNotifyFinished || code == kNotifyProgress || code == kNotifyProgressOther) {
    tokens_.push_back(code == kNotifyFinished ? std::string("F") : Token('P', code));
    TNotice notice;
    // Record, points and text are copied here so that a test can read them after the tool has gone
    // on to its next figure.
    notice.record = *notification;
    if (notification->Request) notice.requestKind = notification->Request->Kind;
    if (auto* list = const_cast<Tabrex::IPtrList*>(notification->List))
      for (unsigned i = 0; i < list->Count(); ++i)
        notice.list.push_back(*static_cast<const ToolPoint*>(list->ElementAt(i)));
    if (notification->Text) notice.text = notification->Text;
    (code == kNotifyFinished ? finished : progress).push_back(notice);
  } else if (code == kNotifyDone) {
    // The token goes in before DeactivateTool, which calls back into this owner and adds more: a
    // temporary pan over a line gives E R +10.
    tokens_.push_back("E");
    // As a host does: a tool that ends itself is deactivated.
    manager_->DeactivateTool();
  }
  if (onNotify) onNotify(*notification);
  return 0;
}

int CRecordingOwner::OnDrawRequest(IToolManager*, ITool*, const ToolDrawRequest* request) {
  const bool draw = request->Stage() == kStageDraw;
  tokens_.push_back(Token(draw ? '+' : '-', request->Kind()));
  if (draw) drawn.push_back(*request);
  // An erase removes one equal segment, found by its device coordinates, so a line drawn twice
  // stays shown until it is erased twice. An erase that matches nothing changes only tokens_.
  if (request->Kind() == Utensa::kDrawLine) {
    const ToolPoint a = request->PointAt(12), b = request->PointAt(108);
    const std::array<int, 4> line{a.DeviceX, a.DeviceY, b.DeviceX, b.DeviceY};
    if (draw) {
      shownLines.push_back(line);
    } else if (const auto it = std::find(shownLines.begin(), shownLines.end(), line);
               it != shownLines.end()) {
      shownLines.erase(it);
    }
  }
  return 0;
}

int CRecordingOwner::QueryView(IToolManager*, ITool*, ToolViewQuery* query) {
  query->ToleranceX = query->ToleranceY = 4.0;
  query->Third = 0.0;
  return 0;
}

int CRecordingOwner::GetToolManager(IToolManager** out) {
  if (!out) return 10;
  // The caller gets a reference of its own and has to release it.
  manager_->AddRef();
  *out = manager_.get();
  return 0;
}

int CRecordingOwner::QueryOwnerFlag(std::uint32_t* out) {
  if (out) *out = 1;
  return 0;
}

// Exact comparison works for points from At, whose coordinates are whole numbers. VertexType is
// left out.
bool SamePoint(const ToolPoint& a, const ToolPoint& b) {
  return a.DeviceX == b.DeviceX && a.DeviceY == b.DeviceY && a.DrawingX == b.DrawingX &&
         a.DrawingY == b.DrawingY && a.SpaceX == b.SpaceX && a.SpaceY == b.SpaceY &&
         a.SpaceZ == b.SpaceZ;
}

}  // namespace FerruxTest
