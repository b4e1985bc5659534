#pragma once
// Recording many of the rectified drawing's entities into the window's
// display list on all cores: the entities are cut into contiguous ranges,
// each recorded on a worker of the pass pool into a part of its own,
// through a draw target, a view and a renderer of its own; the parts are
// then joined onto the list in drawing order (Vistra::IDisplayListImp::
// AppendParts), so that the list is the one a recording entity by entity
// makes.
//
// What the workers share they only read while the calling thread waits:
// the drawing's records and entity objects (each range its own; the
// skipped marks are written by the range's worker alone), the layer table,
// the shared line styles and text faces, the zoomer, the georeference
// (its matrices made before the workers start), the hatch registry (its
// figure room is per thread). Entities drawn with the GUI thread's fonts
// (the image-information block) are recorded on the calling thread into
// parts of their own, in their place.
#include <cstdint>

namespace Dravio {
class ICADDrawingImp;
}
namespace Vistra {
class IDisplayListImp;
}

namespace velumo {

class IRctfdImgDrawTargetImp;
class ISrcImgView;

// Fewer entities are recorded one after another: the parts cost more than
// they save.
inline constexpr unsigned kPartRecordMinEntities = 8192;

struct TPartRecordRequest {
  Dravio::ICADDrawingImp* Drawing = nullptr;
  // The window's target and view, whose settings the workers' copy.
  IRctfdImgDrawTargetImp* Target = nullptr;
  ISrcImgView* View = nullptr;
  // Entities First .. End - 1.
  unsigned First = 0, End = 0;
  // As ShowAddedEntities records them (no skipped marks), else as the
  // drawing's DisplayTo.
  bool Added = false;
  // Workers, 0: the pass pool's.
  unsigned Threads = 0;
  // Records even fewer than kPartRecordMinEntities in parts (tests).
  bool Always = false;
};

// Records the request's entities onto `list`'s selected list, which should
// be in bulk. False when it recorded nothing: too few entities, a drawing
// renderer that is not the program's, an entity without its object, or a
// part that relied on what it could not know; the caller then records them
// one after another.
bool RecordInParts(const TPartRecordRequest& request, Vistra::IDisplayListImp& list);

}  // namespace velumo
