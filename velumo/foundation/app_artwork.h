#pragma once
// The program's own pictures, drawn at start-up: the 77 tool cursors, the
// snap markers with their masks, and the tool-bar icons.
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <array>

namespace velumo {

inline constexpr int kCursorCount = 77;
inline constexpr int kSnapMarkerSlots = 64;
inline constexpr int kSnapMarkerCount = 13;
inline constexpr int kSnapMarkerSize = 20;

// Cursor numbers 1..77; another number gives the arrow.
void LoadCursors();
const QCursor& ProgramCursor(int number);
const char* CursorName(int number);

// Entry k of both tables belongs to one marker: the mask is ANDed into the
// window, then the image XORed. Entries 13..63 stay null.
extern std::array<QImage, kSnapMarkerSlots> SnapMarkerImages;
extern std::array<QImage, kSnapMarkerSlots> SnapMarkerMasks;
void LoadSnapMarkerBitmaps();

// The icon of a tool button or menu item, by control name; the caption's
// initials when no picture of ours stands for it.
QIcon ToolIcon(const char* controlName, const QString& caption);
// Whether a picture of ours stands for the control (else its icon shows
// the caption's initials).
bool HasToolPictogram(const char* controlName);
// The program icon.
QIcon AppIcon();
// Image k of the raster pencil's sizes (0 the finest, 10 the broadest):
// a dot that grows with k.
QIcon PencilSizeIcon(int k);

}  // namespace velumo
