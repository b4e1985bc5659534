/*
 * Ties one image window to the command processor and to the shared command line. The constructor
 * fetches the window's tool manager, joins the root context and opens a command-line context keyed
 * by the window. Commands then reach the tools through ToolHost, either as a tool name or as a
 * click built from a typed point. Close undoes these ties once; from then on window_ is null, and
 * the methods that need it refuse or do nothing.
 */
#include "velumo/imagewin/image_cmd_ctx.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QMdiArea>
#include <QMdiSubWindow>

#include "dravio/model/drawing.h"
#include "platform/haxel/tool_cmd_handler.h"
#include "platform/ordix/cmd_io_target.h"
#include "platform/pixara/roto_trans.h"
#include "velumo/foundation/command_line.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/base_image_form.h"

namespace velumo {
namespace {

// Typed coordinates may be anything: the device pixel is clamped before
// it becomes an integer.
std::int32_t DevicePixel(double v) {
  // Infinities become 0, as NaN does, and not a limit. Finite values are clamped, then cut toward
  // zero: 3e9 gives 2147483647, and -2.7 gives -2.
  if (!std::isfinite(v)) return 0;
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  return std::int32_t(std::trunc(std::clamp(v, kMin, kMax)));
}

}  // namespace

// The rows are kept as a span, not copied, so the table must outlive the last call of
// RegisterImageCommands.
TImageCmdCtx::TImageCmdCtx(Ordix::ICmdProcessor* processor, TBaseImageForm* window,
                           std::span<const TImageCmdRow> rows)
    : processor_(processor), window_(window), rows_(rows) {
  // Without a tool host manager_ stays empty: "ToolManager" is then answered with kNo, and the end
  // of a command selects no tool.
  if (Utensa::IToolManagerOwner* host = ToolHost()) {
    Utensa::IToolManager* manager = nullptr;
    if (host->GetToolManager(&manager) == Utensa::kOk)
      manager_ = Fondix::StdRef<Utensa::IToolManager>::Adopt(manager);
  }
  if (AppRootCmdCtx) SetSuperCtx(AppRootCmdCtx);
  if (CmdLineContexts && window_) {
    CmdLineContexts->PushContext(window_);
    CmdLineContexts->SelectContext(window_);
  }
  // A new window is the active one; later the MDI area says which is.
  Activate();
  // The connection is bound to the window's life while the lambda holds this context, so Close has
  // to disconnect it: a context gone before its window would otherwise still be called.
  if (TFenzoMainForm* main = TFenzoMainForm::Instance())
    activation_ = QObject::connect(main->MdiArea(), &QMdiArea::subWindowActivated, window_,
                                   [this](QMdiSubWindow* sub) {
                                     if (sub && window_ && sub->widget() == window_)
                                       WindowActivated();
                                   });
}

TImageCmdCtx::~TImageCmdCtx() {
  Close();
}

Utensa::IToolManagerOwner* TImageCmdCtx::ToolHost() const {
  return window_ ? window_->ImageToolHost() : nullptr;
}

int TImageCmdCtx::QueryInterfaceByName(const char16_t* name, void** out) {
  // Cleared first, so the refusals below leave null. Both objects handed out here get a reference
  // of their own, which the caller must release.
  if (out) *out = nullptr;
  if (!name || !out) return Ordix::kBadArgument;
  const std::u16string_view n(name);
  if (n == u"ToolManager") {
    if (!manager_) return Ordix::kNo;
    manager_->AddRef();
    *out = static_cast<Utensa::IToolManager*>(manager_.get());
    return Ordix::kOk;
  }
  if (n == u"RotoTranslation") {
    Pixara::IGfxRotoTrans* rt = window_ ? window_->RotoTrans() : nullptr;
    if (!rt) return Ordix::kNo;
    rt->AddRef();
    *out = rt;
    return Ordix::kOk;
  }
  return ICmdContextImp::QueryInterfaceByName(name, out);
}

int TImageCmdCtx::QueryDataValue(const char16_t* name, void* out) {
  if (!name || !out) return Ordix::kBadArgument;
  // The name decides what out must point to: a std::uint32_t for the count, a std::u16string for
  // the length unit. Nothing checks it.
  if (std::u16string_view(name) == Haxel::kSelectedCountValue) {
    Dravio::ICADDrawing* drawing = window_ ? window_->Drawing() : nullptr;
    unsigned selected = 0;
    if (!drawing || drawing->GetSelectedCount(&selected) != 0) return Ordix::kNo;
    *static_cast<std::uint32_t*>(out) = selected;
    return Ordix::kOk;
  }
  // Typed points are image pixels unless a window says otherwise.
  if (std::u16string_view(name) == Haxel::kLengthUnitValue) {
    *static_cast<std::u16string*>(out) = GetMsg(msg::m23101).toStdU16String();
    return Ordix::kOk;
  }
  return ICmdContextImp::QueryDataValue(name, out);
}

int TImageCmdCtx::SelectTool(const char16_t* toolName, int flag) {
  Utensa::IToolManagerOwner* host = ToolHost();
  if (!host) return Ordix::kWrongState;
  // A grip is moved from a press on it; typed, the command has none.
  if (toolName && std::u16string_view(toolName) == u"_handlemover") return Ordix::kWrongState;
  return host->ActivateTool(toolName, std::uint32_t(flag));
}

int TImageCmdCtx::SimulateClick(const Kartex::T_POINT3D* point, int flag) {
  if (!point) return Ordix::kBadArgument;
  Utensa::IToolManagerOwner* host = ToolHost();
  if (!host) return Ordix::kWrongState;
  // Both positions start as the typed numbers and the flag says which one is given; the other is
  // mapped from it. With kClickImage, a typed (10.6, 20.2, 5) stays the drawing point, gives
  // device pixel (10, 20), and its x and y are mapped to space while z stays 5. Without a
  // RotoTrans both keep the typed numbers.
  Kartex::T_POINT2D image{point->x, point->y};
  Kartex::T_POINT3D world = *point;
  if (Pixara::IGfxRotoTrans* rt = window_->RotoTrans()) {
    if (flag & kClickImage) {
      Kartex::T_POINT2D space{};
      if (rt->MapDrawingToSpace(&image, &space) == 0) world = {space.x, space.y, point->z};
    } else {
      const Kartex::T_POINT2D space{world.x, world.y};
      rt->MapSpaceToDrawing(&space, &image);
    }
  }
  Utensa::MouseToolRequest request;
  Utensa::ToolRequest112_Init(request);
  request.Kind = Utensa::kRequestClick;
  request.Point.DeviceX = DevicePixel(image.x);
  request.Point.DeviceY = DevicePixel(image.y);
  request.Point.DrawingX = image.x;
  request.Point.DrawingY = image.y;
  request.Point.SpaceX = world.x;
  request.Point.SpaceY = world.y;
  request.Point.SpaceZ = world.z;
  request.Point.Flags = Utensa::kPointTyped | ((flag & kClickOwnZ) ? Utensa::kPointOwnZ : 0);
  request.Buttons = Utensa::kButtonLeft;
  request.RealEvent = 0;
  // A typed point is taken as typed: no snap left from the pointer.
  window_->ResetFriendTools();
  return host->HandleInputEvent(request.Header());
}

int TImageCmdCtx::CmdHandlerTerminated(const Ordix::TCmdCtxRegEntry*, int reason) {
  // A command that ended for another reason leaves the active tool alone.
  if (reason != Ordix::kReasonDone || !manager_) return Ordix::kOk;
  Utensa::ITool* active = nullptr;
  manager_->GetActiveTool(&active);
  // The state is read while the reference from GetActiveTool is still held; a tool in a state
  // other than 1 is left to go on.
  const bool idle = !active || manager_->QueryToolState(active) == 1;
  if (active) active->Release();
  if (idle) SelectTool(u"_select", 0);
  return Ordix::kOk;
}

int TImageCmdCtx::RegisterImageCommands() {
  if (!CmdMsgSet || closed_) return Ordix::kOk;
  for (const TImageCmdRow& row : rows_) {
    char16_t text[256];
    // A row without a text, or one whose registration fails, is passed over and the rest still
    // register, so kOk does not mean that every row did.
    if (CmdMsgSet->GetMsgText(row.registrationId, text, 256) != 0) continue;
    std::uint16_t id = 0;
    if (RegisterCmd(text, row.factory, row.toolName, row.registrationId, &id) == Ordix::kOk &&
        row.keepAlive)
      CreateAndKeepAlive(processor_, id);
  }
  return Ordix::kOk;
}

int TImageCmdCtx::UnregisterImageCommands() {
  return UnregisterAllCmds();
}

void TImageCmdCtx::ShowFirstPrompt(const QString& caption) {
  if (closed_ || !CmdLineContexts) return;
  // AddOutputLine names no window, so the window's context is selected first; SayLine does the
  // same.
  CmdLineContexts->SelectContext(window_);
  CmdLineContexts->AddOutputLine(caption);
  if (AppCmdIOTarget && !RunningHandler()) AppCmdIOTarget->ShowCommandPrompt();
}

void TImageCmdCtx::SayLine(const QString& line) {
  if (closed_ || !CmdLineContexts) return;
  CmdLineContexts->SelectContext(window_);
  CmdLineContexts->AddOutputLine(line);
}

bool TImageCmdCtx::EndCommandOnEscape() {
  if (closed_ || !processor_ || !RunningHandler()) return false;
  if (manager_ && manager_->HasSuspendedTool() == Utensa::kOk) return false;
  processor_->CancelCmd(this, Ordix::kReasonCancelled);
  // The prompt target is shared by the windows, so it is shown only if this context is still the
  // root's active one after the cancel.
  const Ordix::IRootCmdContext* root = processor_->GetRootCtx();
  if (AppCmdIOTarget && root && root->GetActiveCtx() == this) AppCmdIOTarget->ShowCommandPrompt();
  return true;
}

void TImageCmdCtx::WindowActivated() {
  if (closed_) return;
  if (CmdLineContexts) CmdLineContexts->SelectContext(window_);
  Activate();
}

void TImageCmdCtx::Close() {
  if (closed_) return;
  // Set before the steps below, so a second call, such as the destructor's after an explicit
  // Close, returns at once. window_ is cleared last because PopContext needs it as the key.
  closed_ = true;
  QObject::disconnect(activation_);
  if (CmdLineContexts && window_) CmdLineContexts->PopContext(window_);
  UnregisterAllCmds();
  if (ICmdContext* super = GetSuperCtx()) super->RemoveChildCtx(this);
  manager_.reset();
  window_ = nullptr;
}

}  // namespace velumo
