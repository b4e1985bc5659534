#pragma once
// A change of a rectified window's selection as long work: the selection
// made (a unit an entity, through Filter where the walk takes one), then
// shown (the selection's properties, the entities' look, the view
// painted). Work that lasts shows its progress with a Cancel; cancelled,
// it puts back the selection it found, in its order, and shows that again.
//
//   TRctfdSelectionWork work(form);
//   drawing->Select(&params);  // params.Filter = &TRctfdSelectionWork::Filter
//   work.Show();
#include <vector>

#include "velumo/foundation/long_work_progress.h"

namespace Dravio {
class ICADDrawingImp;
class ICADEntity;
struct CADEntityDataHdr;
}  // namespace Dravio

namespace velumo {

class TRectifiedImageForm;

class TRctfdSelectionWork {
 public:
  explicit TRctfdSelectionWork(TRectifiedImageForm& form);
  ~TRctfdSelectionWork();
  TRctfdSelectionWork(const TRctfdSelectionWork&) = delete;
  TRctfdSelectionWork& operator=(const TRctfdSelectionWork&) = delete;

  // The drawing's filter of a selection walk: a unit an entity; once the
  // user cancelled, it takes no more.
  static int Filter(Dravio::ICADEntity* entity, void* work);
  // The selection made shown; false when the user cancelled, the selection
  // found at the start then back and shown.
  bool Show();

 private:
  void PutBack();

  TRectifiedImageForm& form_;
  Dravio::ICADDrawingImp* drawing_;
  std::vector<Dravio::CADEntityDataHdr*> before_;
  std::uint64_t entities_ = 0;
  std::uint64_t walked_ = 0;  // entities the filter saw
  TLongWorkProgress progress_;
  bool shown_ = false;
};

}  // namespace velumo
