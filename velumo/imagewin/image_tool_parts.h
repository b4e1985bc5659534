#pragma once
// What the tool hosts of the image windows do alike: scroll with the pan
// tool, pick and window-select in the drawing with the select tool, zoom
// with the zoom tools, and tell tools apart by name.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>

#include "platform/utensa/tool_records.h"

namespace Dravio {
class ICADEntity;
}
namespace Ferrux {
class ICADToolHandPan;
}
namespace Utensa {
class ITool;
class IToolManagerOwner;
}  // namespace Utensa

namespace velumo {

class TBaseImageForm;
class IVelumoHandleMoverToolImp;

// Snap code of a grip in the snap state.
inline constexpr std::uint32_t kGripSnapCode = 0x200;
// Pick aperture of the tools, and of the drag tools, in device pixels.
inline constexpr double kPickAperturePx = 4.0;
inline constexpr double kDragAperturePx = 0.0001;
// Pick and window selections, in device pixels.
inline constexpr double kSelectTolerancePx = 3.0;
// Cursor numbers of the screen's table; kKeepCursor leaves it as it is.
inline constexpr int kKeepCursor = -2;
inline constexpr int kHiddenCursor = -1;
// "_select"'s cursors: adding, and dropping with Shift held.
inline constexpr int kSelectAddCursor = 1;
inline constexpr int kSelectSubCursor = 2;

bool ToolNamedOneOf(const Utensa::ITool* tool, std::initializer_list<std::u16string_view> names);
// Device pixels per drawing unit; 1 without a zoomer.
double ToolViewScale(const TBaseImageForm* form);

// The pan tool's progress: at step 0 the scroll positions are kept in the
// tool; at step 1 the view scrolls by the pointer's device offset from the
// press and shows at once. `hasDisplayList` asks for a repaint first.
int ToolPanProgress(TBaseImageForm& form, Ferrux::ICADToolHandPan& pan,
                    const Utensa::ToolNotification& record, bool hasDisplayList);

// The select tool's pick (its progress with the pick flag): adds the entity
// under the point, or drops it with Shift held at the press. 0 and
// `refresh` when the selection changed, 1 when not, else the drawing's
// code. A long press on an entity already selected (Shift not held) starts
// "_dragmove" through the host and hands it the press still held.
int ToolPickSelect(TBaseImageForm& form, Utensa::IToolManagerOwner& host,
                   const Utensa::ToolNotification& record, const std::function<void()>& refresh);
// The select tool's window (its finished record with the pick flag clear):
// adds what lies inside, or drops it with Shift held at the release. The
// filter, when given, sees each entity the window would take.
int ToolWindowSelect(TBaseImageForm& form, const Utensa::ToolNotification& record,
                     const std::function<void()>& refresh,
                     int (*filter)(Dravio::ICADEntity*, void*) = nullptr,
                     void* filterUser = nullptr);
// "_zoomin" and "_zoomout" about their point, "_zoomwindow" to its corners.
int ToolZoomDone(TBaseImageForm& form, const Utensa::ITool& tool,
                 const Utensa::ToolNotification& record);

// The grip the handle mover found under the cursor: its entity and index.
bool HandleMoverGrip(IVelumoHandleMoverToolImp& mover, std::uintptr_t* entity, std::uint32_t* grip);

}  // namespace velumo
