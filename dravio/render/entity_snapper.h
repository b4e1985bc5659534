#pragma once
// Snap routines of single entities for the drawing's snap search, and the
// records that cross between the caller, the search and the snapper. All
// distances are squared, in drawing units.
#include <cstdint>

#include "dravio/model/entity_data.h"
#include "platform/fondix/std_interface.h"
#include "platform/kartex/types.h"

namespace Tabrex {
class IRecList;
}

namespace Dravio {

class ICADDrawing;

// Snap mode codes: mode << 8 | option.
inline constexpr uint32_t CAD_SNAP_NODE = 0x100;
inline constexpr uint32_t CAD_SNAP_HANDLE = 0x200;
inline constexpr uint32_t CAD_SNAP_END = 0x300;
inline constexpr uint32_t CAD_SNAP_MIDDLE = 0x400;
inline constexpr uint32_t CAD_SNAP_QUADRANT = 0x500;
inline constexpr uint32_t CAD_SNAP_NEAREST = 0x600;
inline constexpr uint32_t CAD_SNAP_PERPENDICULAR = 0x700;
inline constexpr uint32_t CAD_SNAP_TANGENT = 0x800;
inline constexpr uint32_t CAD_SNAP_INTERSECTION = 0x900;
inline constexpr uint32_t CAD_SNAP_PARALLEL = 0xA00;
inline constexpr uint32_t CAD_SNAP_CENTRE = 0xB00;
inline constexpr uint32_t CAD_SNAP_ORTHO_90 = 0xC00;
inline constexpr uint32_t CAD_SNAP_ORTHO_H = 0xC01;
inline constexpr uint32_t CAD_SNAP_ORTHO_V = 0xC02;
inline constexpr uint32_t CAD_SNAP_ORTHO_45 = 0xC04;
inline constexpr uint32_t CAD_SNAP_ORTHO_5 = 0xC08;

// Known element kinds.
inline constexpr uint32_t CAD_SNAP_KE_CURSOR = 1;
inline constexpr uint32_t CAD_SNAP_KE_REFPOINT = 2;
inline constexpr uint32_t CAD_SNAP_KE_REFLINE = 3;
inline constexpr uint32_t CAD_SNAP_KE_ENTITYLIST = 5;

struct CADSnapEnableEntry {
  uint32_t Code;
  int32_t Priority;
  uint32_t Options;
};

struct CADSnapEnableParms {
  double Tolerance;
  uint8_t Reserved[120];
  uint32_t Count;
  const CADSnapEnableEntry* Entries;
};

struct CADSnapKnownElement {
  uint32_t Kind;
  T_POINT2D P1;
  T_POINT2D P2;
};

struct CADSnapKnownElems {
  T_POINT2D Cursor;
  uint32_t Count;
  const CADSnapKnownElement* Elements;
};

struct CADSnapResult {
  CADEntityRuntimeID_Dummy* EntityID;
  uint32_t Code;
  uint32_t ModeIndex;
  double Dist2;
  T_POINT2D Point;
  double Z;
  double ZElevation;
  uint32_t KnownIndex;
  int32_t Info;
  union {
    struct {
      CADEntityRuntimeID_Dummy* OtherID;
      uint32_t ExtKind;
      T_POINT2D ExtStart;
      T_POINT2D ExtEnd;
      T_POINT2D ExtMid;
    } Inter;
    struct {
      double BaseAngle;
      double SnapAngle;
      double RefDistance;
      T_POINT2D RefPoint;
    } Ortho;
  };
};

// The result buffer: Capacity results follow the header.
struct CADSnapResults {
  uint32_t Capacity;
  uint32_t Count;
  CADSnapResult Results[1];
};

// The request; Size must be sizeof(CADFindSnapParms).
struct CADFindSnapParms {
  uint32_t Size;
  void* EntityList;  // Tabrex::IPtrList of ICADEntity pointers, or null
  const CADSnapKnownElems* KnownElems;
  const CADSnapEnableParms* EnableParms;
  uint32_t MaxResults;
  CADSnapResults* Results;
  uint32_t OnlySelected;
  uint32_t UseList;
};

struct CADSnapParms {
  CADEntityDataHdr* Hdr;
  uint32_t ModeIndex;
  const CADSnapEnableParms* EnableParms;
  const CADSnapKnownElems* KnownElems;
  CADSnapResult* Result;
};

// The leading fields of a record of Snap2DPointsToXLines' point list.
struct CADSnapXLinePoint {
  T_POINT2D Source;
  T_POINT2D Snapped;
  double BestDist2;
  CADEntityRuntimeID_Dummy* XLineID;  // 0: on no construction line
};

class ICADEntitySnapper : public virtual Fondix::IStdDataInterface {
 public:
  // 0 and the entry's index when an entry has exactly this code, else 1
  // with index -1; 10 without enabled modes.
  virtual int CheckSnapEnabled(uint32_t code, const CADSnapEnableParms* enable,
                               uint32_t* index) = 0;
  // 0 with the first element of that kind, 1 when there is none, 10 for
  // missing arguments.
  virtual int GetKElent(const CADSnapKnownElems* known, uint32_t kind,
                        const CADSnapKnownElement** out, uint32_t* index) = 0;
  // 0 with the result filled, 1 when the entity yields nothing for the mode.
  virtual int SnapEntity(CADSnapParms* parms) = 0;
  // Pulls each point of a list of CADSnapXLinePoint records (or longer
  // records that start with one) onto the nearest construction line of the
  // drawing within the tolerance (a plain distance), onto the crossing of
  // two when a neighbouring point lies on the other; points that end up on
  // the same spot are merged. 0, 10 for missing arguments, or the
  // drawing's or list's error.
  virtual int Snap2DPointsToXLines(ICADDrawing* drawing, Tabrex::IRecList* points,
                                   double tolerance) = 0;
};

}  // namespace Dravio
