#pragma once
// Joining two polylines, or a polyline and a line, at their nearest ends.
#include <cstdint>

#include "velumolib/project/vector.h"

namespace VelumoLib {

// Which end of the receiving figure lies nearest to which end of the other.
inline constexpr unsigned kEndsFirstFirst = 1;
inline constexpr unsigned kEndsFirstLast = 2;
inline constexpr unsigned kEndsLastFirst = 4;
inline constexpr unsigned kEndsLastLast = 8;

// ends1: first and last vertex of the receiver; ends2: those of the other.
// Image points decide; on equal distances the earlier pair of
// (first, first), (first, last), (last, first), (last, last) wins.
unsigned FindNearestPlineEnds(const VelumoVectorVertex ends1[2], const VelumoVectorVertex ends2[2]);
// Adds the other polyline's vertices at the receiver's nearest end.
// The receiver must have at least one vertex, the other at least one.
unsigned JoinPlinesAtEndsEx(IVelumoVector* receiver, IVelumoVector* other, uint32_t mode);
// Adds the two points of a line (other) at the polyline's nearest end.
unsigned JoinPlinesAtEnds(IVelumoVector* receiver, IVelumoVector* other, uint32_t mode);

}  // namespace VelumoLib
