/*
 * Ties the numeric commands of the rectified window to the names its tools are known by. A command
 * arrives as an id, its row in the table gives the tool name to start, and the same row says what
 * must be present for the command to be enabled and whether the georeference check comes first.
 * Having all this in one constant table means a new tool command is mostly a new id and a new row.
 * The lookup declared at the end answers null for an id that starts no tool, so its callers must
 * test the result.
 */
#pragma once
// Ids of the rectified window's tool commands and the tools they start.
#include <cstdint>

namespace velumo::rctcmd {

inline constexpr std::uint16_t kGCPointTool = 505, kKnownMeasureTool = 506;
inline constexpr std::uint16_t kQueryMeasureTool = 507;
inline constexpr std::uint16_t kDrawPoint = 551, kDrawLine = 552, kDrawPline = 553;
inline constexpr std::uint16_t kDrawPgon = 554, kDrawRect = 555, kDrawSquare = 556;
inline constexpr std::uint16_t kDrawSpline = 557;
inline constexpr std::uint16_t kDrawCircle2P = 579, kDrawCircle3P = 580, kDrawArc3P = 581;
inline constexpr std::uint16_t kDrawText = 582, kDrawHatch = 583, kDrawXLine = 584;
inline constexpr std::uint16_t kDrawFreeHand = 585, kDrawCpxPline = 586;
inline constexpr std::uint16_t kMainPolygon = 602, kImgInfosBlock = 604;
inline constexpr std::uint16_t kDragCopy = 652, kMirror = 653, kOffset = 654, kDragMove = 656;
inline constexpr std::uint16_t kRotate = 657, kScale = 658, kStretch = 659, kAlign = 671;
inline constexpr std::uint16_t kSetZ = 702, kSetZDefault = 703;
inline constexpr std::uint16_t kGeoReference = 905;

// A command that starts a tool by name, and what it needs to be enabled.
enum class TToolRoom : std::uint8_t {
  // The two rows with this value are the main polygon and the default Z, which need neither a
  // selection nor a list with room.
  kAlways,
  kGCPoints,
  kKnownMeasures,
  kComputedMeasures,
  kVectors,
  kSelection,
};
// The tool name is a key, not a label: `_setz` and `_setzdef` are spelt the same way where their
// commit handlers are installed, and a change on one side alone would part the command from its
// commit.
struct TToolCommand {
  std::uint16_t id;
  const char16_t* tool;
  TToolRoom room;
  // Goes through the georeference check of the vector commands.
  bool vector;
};

// Enabling and the georeference check are independent: the main polygon is enabled under kAlways
// yet has the check, while the kSelection rows skip it.
inline constexpr TToolCommand kToolCommands[] = {
    {kGCPointTool, u"_gcpoint", TToolRoom::kGCPoints, false},
    {kKnownMeasureTool, u"_add_k_measure", TToolRoom::kKnownMeasures, false},
    {kQueryMeasureTool, u"_query_measure", TToolRoom::kComputedMeasures, true},
    {kDrawXLine, u"_v_xline", TToolRoom::kVectors, true},
    {kDrawPoint, u"_v_point", TToolRoom::kVectors, true},
    {kDrawLine, u"_v_line", TToolRoom::kVectors, true},
    {kDrawPline, u"_v_pline", TToolRoom::kVectors, true},
    {kDrawSpline, u"_v_spline", TToolRoom::kVectors, true},
    {kDrawPgon, u"_v_pgon", TToolRoom::kVectors, true},
    {kDrawCpxPline, u"_v_cpxpline", TToolRoom::kVectors, true},
    {kDrawRect, u"_v_rect", TToolRoom::kVectors, true},
    {kDrawSquare, u"_v_square", TToolRoom::kVectors, true},
    {kDrawCircle2P, u"_v_circle2p", TToolRoom::kVectors, true},
    {kDrawCircle3P, u"_v_circle3p", TToolRoom::kVectors, true},
    {kDrawArc3P, u"_v_arc3p", TToolRoom::kVectors, true},
    {kDrawText, u"_v_text", TToolRoom::kVectors, true},
    {kDrawFreeHand, u"_v_freehand", TToolRoom::kVectors, true},
    {kMainPolygon, u"_v_wd_mainpgon", TToolRoom::kAlways, true},
    {kDragCopy, u"_dragcopy", TToolRoom::kSelection, false},
    {kDragMove, u"_dragmove", TToolRoom::kSelection, false},
    {kMirror, u"_mirror", TToolRoom::kSelection, false},
    {kRotate, u"_rotate", TToolRoom::kSelection, false},
    {kScale, u"_scale", TToolRoom::kSelection, false},
    {kStretch, u"_stretch", TToolRoom::kSelection, false},
    {kAlign, u"_align", TToolRoom::kSelection, false},
    {kOffset, u"_offset", TToolRoom::kSelection, false},
    {kSetZ, u"_setz", TToolRoom::kSelection, false},
    {kSetZDefault, u"_setzdef", TToolRoom::kAlways, false},
};

// The command that starts the tool; null when none does.
const TToolCommand* ToolCommandOf(std::uint16_t id);

}  // namespace velumo::rctcmd
