#pragma once
// The drawing's snap search: tries the enabled modes on each entity offered
// in list order, then sorts the results and puts an ortho result in front.
#include "dravio/render/entity_snapper.h"

namespace Dravio {

class ICADEntity;

class CSnapSearch {
 public:
  // 10 for a malformed request, else 0.
  static int Check(const CADFindSnapParms* p);

  // The request must have passed Check.
  CSnapSearch(ICADEntitySnapper* snapper, const CADFindSnapParms& p);

  // No more result fits: the walk must stop.
  bool Full() const { return results_->Count >= limit_; }
  // Tries the enabled modes on one visible record; the point nearest the
  // cursor is the entity's only result, the modes' priority deciding a
  // tie. 0, or the snapper's code that ends the walk.
  int Offer(CADEntityDataHdr* record, ICADEntity* entity);
  // Sorts by distance and priority and adds the ortho result.
  void Finish();

 private:
  int32_t Priority(const CADSnapResult& r) const;
  // a goes before b: nearer the cursor, or as near and of a higher priority.
  bool Before(const CADSnapResult& a, const CADSnapResult& b) const;
  void Sort();
  void AddOrtho();

  ICADEntitySnapper* snapper_;
  const CADFindSnapParms& p_;
  CADSnapResults* results_;
  // Never more results than the buffer holds, whatever MaxResults says.
  uint32_t limit_;
  // Distances that differ by less are a tie.
  double tie_;
};

}  // namespace Dravio
