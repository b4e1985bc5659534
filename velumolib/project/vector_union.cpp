// Joining a polyline with another polyline or a line.
#include "velumolib/project/vector_union.h"

#include <array>

namespace VelumoLib {

using namespace VectorResult;

namespace {

// Squared distance in image coordinates; the root is not needed for comparing. World points and Z
// have no say.
double Distance2(const VelumoVectorVertex& a, const VelumoVectorVertex& b) {
  const double dx = a.ImagePt.x - b.ImagePt.x, dy = a.ImagePt.y - b.ImagePt.y;
  return dx * dx + dy * dy;
}

VelumoVectorVertex VertexAt(IVelumoVector* v, uint32_t index) {
  VelumoVectorVertex vtx{sizeof vtx, {}, {}, 0.0};
  v->GetVtx(index, &vtx);
  return vtx;
}

uint32_t CountOf(IVelumoVector* v) {
  uint32_t n = 0;
  v->GetVtxCount(&n);
  return n;
}

// The vector must have at least one vertex: with none, CountOf - 1 wraps to 0xFFFFFFFF. UnionWith
// checks this beforehand. A single vertex serves as both ends.
std::array<VelumoVectorVertex, 2> EndsOf(IVelumoVector* v) {
  return {VertexAt(v, 0), VertexAt(v, CountOf(v) - 1)};
}

}  // namespace

unsigned FindNearestPlineEnds(const VelumoVectorVertex ends1[2],
                              const VelumoVectorVertex ends2[2]) {
  struct Pair {
    int mine, theirs;
    unsigned code;
  };
  static constexpr Pair kPairs[] = {{0, 0, kEndsFirstFirst},
                                    {0, 1, kEndsFirstLast},
                                    {1, 0, kEndsLastFirst},
                                    {1, 1, kEndsLastLast}};
  unsigned best = kPairs[0].code;
  double bestD = Distance2(ends1[0], ends2[0]);
  for (const Pair& p : kPairs) {
    const double d = Distance2(ends1[p.mine], ends2[p.theirs]);
    // Strictly less, so on a tie the earlier pair stays. Receiver ends at x = 0 and 10 against 11
    // and 20, with equal y, give 121, 400, 1 and 100, so the receiver's last and the other's first
    // are chosen.
    if (d < bestD) {
      bestD = d;
      best = p.code;
    }
  }
  return best;
}

unsigned JoinPlinesAtEndsEx(IVelumoVector* receiver, IVelumoVector* other, uint32_t) {
  const auto mine = EndsOf(receiver);
  const auto theirs = EndsOf(other);
  const unsigned code = FindNearestPlineEnds(mine.data(), theirs.data());
  const uint32_t n = CountOf(other);
  // Codes 1 and 4 take the other's vertices first to last, 2 and 8 last to first.
  const bool forward = code == kEndsFirstFirst || code == kEndsLastFirst;
  const bool atStart = code == kEndsFirstFirst || code == kEndsFirstLast;
  // With receiver A B and other C D E, last-first gives A B C D E, first-first E D C A B,
  // first-last C D E A B and last-last A B E D C. Each insert at 0 pushes the earlier ones back,
  // so the vertex nearest the join must go in first.
  for (uint32_t k = 0; k < n; ++k) {
    const VelumoVectorVertex v = VertexAt(other, forward ? k : n - 1 - k);
    if (atStart)
      receiver->InsertVtx(0, &v);
    else
      receiver->AddVtx(&v, nullptr);
  }
  return kOk;
}

unsigned JoinPlinesAtEnds(IVelumoVector* receiver, IVelumoVector* other, uint32_t) {
  const auto mine = EndsOf(receiver);
  const std::array<VelumoVectorVertex, 2> line{VertexAt(other, 0), VertexAt(other, 1)};
  const unsigned code = FindNearestPlineEnds(mine.data(), line.data());
  // The line's end nearest the join comes next to the receiver.
  const bool inOrder = code == kEndsFirstLast || code == kEndsLastFirst;
  const VelumoVectorVertex& first = inOrder ? line[0] : line[1];
  const VelumoVectorVertex& second = inOrder ? line[1] : line[0];
  if (code == kEndsFirstFirst || code == kEndsFirstLast) {
    // Both inserts go to index 0, so second goes in first to end up between first and the
    // receiver's old start. For first-first with a line P Q and receiver A B this gives Q P A B,
    // with P beside A.
    receiver->InsertVtx(0, &second);
    receiver->InsertVtx(0, &first);
  } else {
    receiver->AddVtx(&first, nullptr);
    receiver->AddVtx(&second, nullptr);
  }
  return kOk;
}

// Grows this vector and only reads the other. The receiver must be a polyline and the other a
// polyline or a line, both of subtype 0.
unsigned IVelumoVectorImp::UnionWith(IVelumoVector* other, uint32_t mode) {
  if (!other) return kBadArg;
  if (!Record()) return kNoData;
  // A vector joined to itself would read the list it is growing.
  if (other->CastToTopInterface() == CastToTopInterface()) return kBadArg;
  VelumoVectorKind mine{}, theirs{};
  if (GetKind(&mine) != kOk || other->GetKind(&theirs) != kOk) return kNoData;
  if (mine.SubType != 0 || theirs.SubType != 0) return kNoData;
  const uint32_t have = static_cast<uint32_t>(Record()->Vertices.size());
  const uint32_t given = CountOf(other);
  if (mine.Kind == VVK_POLYLINE && theirs.Kind == VVK_POLYLINE) {
    if (have == 0 || given == 0) return kNoData;
    return JoinPlinesAtEndsEx(this, other, mode);
  }
  if (mine.Kind == VVK_POLYLINE && theirs.Kind == VVK_LINE) {
    // JoinPlinesAtEnds reads vertices 0 and 1 of the line without asking for its count.
    if (have == 0 || given < 2) return kNoData;
    return JoinPlinesAtEnds(this, other, mode);
  }
  // Two lines make no polyline in a line's record; a line receiving a
  // polyline would become a "line" of four vertices.
  if (mine.Kind == VVK_LINE && theirs.Kind == VVK_LINE) return kNoData;
  return kBadArg;
}

}  // namespace VelumoLib
