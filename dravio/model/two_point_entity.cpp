/*
 * Gives lines and construction lines their grips and their parallel offset, all worked out from
 * two points. The middle grip is computed from the ends whenever it is read, and dragging it
 * becomes a shift of the whole entity. The offset only rewrites the vertex array it is given; the
 * class template that calls it sends the change afterwards.
 */
#include "dravio/model/two_point_entity.h"

#include "dravio/model/line_offset.h"

namespace Dravio {

namespace {

T_POINT2D XY(const CADEntityVertex& v) {
  return {v.x, v.y};
}

}  // namespace

int TwoPointHandleInfo(ICADEntityImp* entity, unsigned index, CADEntityHandleInfo* info) {
  if (!IsHandleInfo(info) || index > 2) return 10;
  T_POINT2D p[2];
  // Both ends are read before the record is filled, so a failing read returns with nothing written
  // to info.
  for (unsigned i = 0; i < 2; ++i) {
    int rc = entity->GetPoint(i, &p[i]);
    if (rc != 0) return rc;
  }
  T_POINT2D pos = index == 0 ? p[0] : index == 2 ? p[1] : plain::Mid(p[0], p[1]);
  CADEntityDataHdr* hdr = nullptr;
  entity->GetEntityData(&hdr);
  Fondix::DSStructInit(info);
  info->EntityID = hdr->ID;
  info->Index = index;
  info->Pos = pos;
  info->Kind = index == 1 ? CAD_HANDLE_MIDDLE : CAD_HANDLE_POINT;
  info->Z = hdr->Z;
  info->Elevation = hdr->ZElevation;
  info->Flags = CADHF_SET;
  // An end gets the opposite end as its only neighbour, not the middle; the middle gets both ends.
  if (index != 0) SetHandleNeighbour(info, 1, 0, p[0], CAD_HANDLE_POINT);
  if (index != 2) SetHandleNeighbour(info, 2, 2, p[1], CAD_HANDLE_POINT);
  return 0;
}

int TwoPointHandleMoved(ICADEntity* entity, const CADEntityHandleInfo* info) {
  if (!IsHandleInfo(info) || info->Index > 2) return 10;
  if (info->Index == 0) return entity->SetPoint(0, &info->Pos);
  if (info->Index == 2) return entity->SetPoint(1, &info->Pos);
  T_POINT2D p0, p1;
  int rc = entity->GetPoint(0, &p0);
  if (rc == 0) rc = entity->GetPoint(1, &p1);
  if (rc != 0) return rc;
  T_POINT2D m = plain::Mid(p0, p1);
  // With ends (0,0) and (4,2) the middle is (2,1), so a drag to (5,1) shifts the entity by (3,0).
  T_POINT2D d{info->Pos.x - m.x, info->Pos.y - m.y};
  return entity->ApplyDelta(&d);
}

int OffsetTwoPoints(CADEntityVertex* pts, const T_POINT2D& a, const T_POINT2D& b, int bySide) {
  Kartex::T_LINE2D line;
  double d = 0.0;
  Kartex::T_LINE2D moved;
  if (!line.From2P(XY(pts[0]), XY(pts[1])) || !OffsetDistance(line, a, b, bySide, &d) ||
      !OffsetLine(XY(pts[0]), XY(pts[1]), d, &moved))
    return 2;
  // The moved line is already complete here, so overwriting the first point cannot disturb the
  // second.
  for (unsigned i = 0; i < 2; ++i) {
    T_POINT2D p = XY(pts[i]);
    moved.ProjectPoint(&p, 3);
    pts[i].x = p.x;
    pts[i].y = p.y;
  }
  return 0;
}

}  // namespace Dravio
