#pragma once
// What the rectified window's finished tools change in the project: control
// points and measures, vectors, grip drags, Z and elevation, the main
// polygon and the legend. Each change is one undo step (the main polygon too), made in the
// image's lists, in the drawing and on the undo stack; a commit that fails
// after the project changed takes its change back and records nothing.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/utensa/tool_records.h"

namespace velumo {

class TRectifiedImageForm;

namespace rctfd {

// Registers the commits with the window's tool host; their tool commands
// become available.
void InstallCommits(TRectifiedImageForm& form);
// Parts of it: the drawing tools and the main polygon; the grip drags and
// the Z and elevation tools.
void InstallVectorCommits(TRectifiedImageForm& form);
void InstallEditCommits(TRectifiedImageForm& form);

int OnGCPointToolDone(TRectifiedImageForm& form, const Utensa::ToolNotification& record);
int OnKMeasureToolDone(TRectifiedImageForm& form, const Utensa::ToolNotification& record);
int OnQueryMeasureToolDone(TRectifiedImageForm& form, const Utensa::ToolNotification& record);
int OnVectorToolDone(TRectifiedImageForm& form, std::u16string_view tool,
                     const Utensa::ToolNotification& record);
int OnMainPolygonToolDone(TRectifiedImageForm& form, const Utensa::ToolNotification& record);
int OnLegendToolDone(TRectifiedImageForm& form, const Utensa::ToolNotification& record);
int OnHandleMoved(TRectifiedImageForm& form, const Utensa::ToolNotification& record);
// kind 0 Z, 1 elevation: the selection's, or the window's default.
int OnSetZElevToolDone(TRectifiedImageForm& form, int kind, const Utensa::ToolNotification& record);
int OnSetZElevDefToolDone(TRectifiedImageForm& form, int kind,
                          const Utensa::ToolNotification& record);
// kind 0 Z, 1 elevation: the value every selected object the tool changes
// shares; none when they differ or none is selected.
std::optional<double> SelectionZElev(TRectifiedImageForm& form, int kind);

// A value of the window's settings; the fallback when the tag is missing.
double SettingReal(const TRectifiedImageForm& form, std::uint32_t tag, double fallback);
std::int32_t SettingInt(const TRectifiedImageForm& form, std::uint32_t tag, std::int32_t fallback);

}  // namespace rctfd
}  // namespace velumo
